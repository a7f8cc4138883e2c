#pragma once
// The arithmetic of the view's pane operations, as functions of one pane or layout: the fit zooms,
// client points to image pixels and back, the pane under a point, panning, centring and the zoom of
// a zoom band. The view's members add their own checks (a document, an active image) around them.

#include "views/view_layout.h"

#include <QPoint>

#include <optional>

// Limits of the zoom commands and of the zoom band; their step.
inline constexpr double kMinZoom = 0.2;
inline constexpr double kMaxZoom = 8.0;
inline constexpr double kZoomStep = 0.2;
double ClampZoom(double zoom);

// Fit zooms, truncated toward zero to three decimals and never below kMinFitZoom; 1.0 when the
// image size they divide by is 0. The fit leaves a 2-pixel margin on every side; the width and
// height fits use the pane's width + 1 and height + 1.
double PaneFitZoom(const MCViewPane& pane);
double PaneFitWidthZoom(const MCViewPane& pane);
double PaneFitHeightZoom(const MCViewPane& pane);

// Client point to image pixel through the destination and source origins and the pane's zoom
// (+0.5, truncated toward zero), and back.
void ClientToImage(const MCViewPane& pane, QPoint& point);
// The same, then raised to 0 and lowered to the image's last column and row.
void ClientToImageClamped(const MCViewPane& pane, QPoint& point);
void ImageToClient(const MCViewPane& pane, int& x, int& y);

// Index of the first pane whose rectangle strictly contains the point (edges are outside), or -1.
int PaneFromPoint(const MCViewLayout& layout, QPoint point);

// Shifts the source window by (dx, dy) client-drag pixels along each axis where the image is wider
// (higher) than the pane at its zoom, stopping at the image's edges; a positive dx moves the window
// toward smaller x. The destination does not change.
void PanPaneSource(MCViewPane& pane, int dx, int dy);

// The pan that brings an image point to the pane's centre after the source window has been centred
// on the image: (W / 2 - x, H / 2 - y).
QPoint CenterPaneStep(const MCViewPane& pane, QPoint imagePoint);

// Centre of a zoom band: ((int)(width x 0.5 + left), (int)(height x 0.5 + top)).
QPoint ZoomBandCentre(const fw::Rect& band);
// The zoom that makes the band fill the active pane: the smaller of pane width / band width and
// pane height / band height times the pane's zoom, less 0.005, written with two decimals and read
// back, in single precision, clamped to kMinZoom..kMaxZoom. None for a band of zero width or height.
std::optional<double> ZoomBandZoom(const MCViewPane& active, const fw::Rect& band);
