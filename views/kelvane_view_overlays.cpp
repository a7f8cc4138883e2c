// The overlays drawn over the panes: annotations, measurements, curves, paraxial lines, the MPR cross
// lines and the zoom window's rubber band.
#include "views/kelvane_view.h"

void CKelvaneView::DrawTextAnnotations(fw::DC&, int, int) {}
void CKelvaneView::DrawArrows(fw::DC&, int, int) {}
void CKelvaneView::DrawDistances(fw::DC&, int, int) {}
void CKelvaneView::DrawAngles(fw::DC&, int, int) {}
void CKelvaneView::DrawTextAnnotation(fw::DC&, int, MCAnnotation*) {}
void CKelvaneView::DrawArrow(fw::DC&, int, MCAnnotation*) {}
void CKelvaneView::DrawDistance(fw::DC&, int, MCAnnotation*) {}
void CKelvaneView::DrawAngle(fw::DC&, int, MCAnnotation*) {}
void CKelvaneView::DrawAllTextAnnotations(fw::DC&) {}
void CKelvaneView::DrawAllArrows(fw::DC&) {}
void CKelvaneView::DrawAllDistances(fw::DC&) {}
void CKelvaneView::DrawAllAngles(fw::DC&) {}
void CKelvaneView::DrawPanoramicCurves(fw::DC&) {}
void CKelvaneView::DrawParaxialLines(fw::DC&) {}
void CKelvaneView::DrawCurveCrossing(fw::DC&, int) {}
void CKelvaneView::DrawOrthoMprLines(fw::DC&, int) {}
void CKelvaneView::DrawRubberBand(fw::DC&) {}
