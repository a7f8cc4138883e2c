// The panoramic and paraxial images of the current curve, the curve and paraxial line tools, the line
// commands and the OrthoMPR cross tool of the main view.
#include "views/kelvane_view.h"

#include "imaging/image_buffer.h"

void CKelvaneView::RebuildPanoramic() {}
void CKelvaneView::RebuildParaxial() {}
void CKelvaneView::RebuildLiveParaxial() {}
void CKelvaneView::RebuildCurveImages() {}
void CKelvaneView::FreeCurveImages()
{
    m_pParaxialImage.reset();
    m_pLiveParaxialImage.reset();
    m_pPanoramicImage.reset();
    m_pParaxialBitmap.reset();
    m_pLiveParaxialBitmap.reset();
    m_pPanoramicBitmap.reset();
}
bool CKelvaneView::ToolParaxialLine(int, QPoint) { return false; }
bool CKelvaneView::ToolVerticalLiveParaxial(int, QPoint) { return false; }
bool CKelvaneView::ToolAngularLiveParaxial(int, QPoint) { return false; }
bool CKelvaneView::ToolPanoramicLine(int, QPoint) { return false; }
bool CKelvaneView::ToolEditCurvePoint(int, QPoint) { return false; }
bool CKelvaneView::ToolEditParaxialEnd(int, QPoint) { return false; }
bool CKelvaneView::ToolOrthoMpr(int, QPoint) { return false; }
bool CKelvaneView::FinishParaxialLine(int, QPoint) { return false; }
bool CKelvaneView::OnCurveRightClick(int, QPoint) { return false; }
bool CKelvaneView::IsNearOrthoCross(QPoint) const { return false; }
bool CKelvaneView::CancelCurveDrawing() { return false; }
bool CKelvaneView::UndoCurvePoint() { return false; }
void CKelvaneView::MapCurveCommands() {}
