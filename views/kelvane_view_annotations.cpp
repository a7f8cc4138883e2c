// Annotation and measurement tools of the main view and the annotation popup commands.
#include "views/kelvane_view.h"

bool CKelvaneView::ToolAnnotationText(int, QPoint) { return false; }
bool CKelvaneView::ToolAnnotationArrow(int, QPoint) { return false; }
bool CKelvaneView::ToolEraseAnnotation(int, QPoint) { return false; }
bool CKelvaneView::ToolMeasureDistance(int, QPoint) { return false; }
bool CKelvaneView::ToolMeasureAngle(int, QPoint) { return false; }
bool CKelvaneView::ToolMoveArrowEnd(int, QPoint) { return false; }
bool CKelvaneView::ToolMoveDistanceEnd(int, QPoint) { return false; }
bool CKelvaneView::ToolMoveAnglePoint(int, QPoint) { return false; }
bool CKelvaneView::ToolMoveAnnotation(int, QPoint) { return false; }
bool CKelvaneView::ShowAnnotationMenu(int, QPoint) { return false; }
MCAnnotationList* CKelvaneView::GetActiveAnnotationList() const { return nullptr; }
bool CKelvaneView::IsAnyAnnotationAtCursor() { return false; }
void CKelvaneView::MapAnnotationCommands() {}
