#pragma once
// The main view's own cursors, registered with the framework under their resource ids. The pictures
// are drawn here in code (32 x 32, black outline on white); the hot spots are the ones the tools aim
// with.

// Resource ids of the view's cursors.
enum ViewCursorId : int {
    kCursorPointingHand = 151,  // the move tool over an item
    kCursorZoomInGlass = 153,   // magnifier with a plus sign: the zoom window
    kCursorZoomOutGlass = 154,  // magnifier with a minus sign (registered, never chosen)
    kCursorEraser = 155,        // eraser outline
    kCursorEraserFilled = 156,  // filled eraser: an item under the eraser
    kCursorMagnifier = 157,     // plain magnifier: zoom in/out and dynamic zoom
    kCursorTextBeam = 158,      // text I-beam
    kCursorContrast = 159,      // half-filled sun: window/level
    kCursorOpenHand = 160,      // open hand: panning
    kCursorMoveArrows = 161,    // four-way arrows: the MPR cross
    kCursorRotate = 162,        // circular arrow (registered, never chosen)
};

// Registers every cursor above once; later calls do nothing.
void RegisterViewCursors();
