#pragma once
// What the document asks of its view beyond the frame's view controls (views/frame_interface.h),
// found through fw::activeView(). A view without it (or none) makes the document skip the step.

#include <functional>

class MCViewLayout;

class MCDocViewControls {
public:
    virtual ~MCDocViewControls() = default;
    // Layouts, tools, zoom, reslices, volume and 3D pane for the series just opened.
    virtual void OnSeriesLoaded() = 0;
    // Destroys the 3D pane (window, caption, slider), so the volume it reads can be freed.
    virtual void DestroyPane3D() = 0;
    // The document turns the stack's display order (`turn`, told whether the view draws its
    // panoramic and paraxial pictures upside down: what was drawn on them lies in the rows shown);
    // every picture made from the stack shows the new order at once. A view that keeps no such
    // pictures only lets it happen.
    virtual void TurnFrameOrder(const std::function<void(bool upsideDown)>& turn) { turn(false); }
    // Layout of a view mode (2: the four-frames window); null when the view has no such layout.
    virtual MCViewLayout* GetLayout(int index) = 0;
    virtual int GetLayoutCount() const = 0;
    // Repaints without erasing.
    virtual void InvalidateView() = 0;
};

MCDocViewControls* DocViewControls();
