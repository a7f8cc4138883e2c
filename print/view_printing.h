#pragma once
// Connects the main view's print commands to printing: Print (the stored header and options, the
// print dialog, no preview), Print Preview (the preview dialog, modal) and the print preparation
// (the print dialog on the application's printer). Called once at start-up.

class CKelvaneView;
struct MCViewPictures;

void InstallViewPrinting();
// The 3D capture and the orthogonal reslice pictures of a main view.
MCViewPictures PicturesOfView(CKelvaneView* view);
