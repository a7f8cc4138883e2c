#pragma once
// The report of the loaded series as pages: the print view renders its pictures from the document
// and the main view at every rebuild, lays them out for a printer and prints or previews them. It
// has no window of its own; PrintPreviewWidget shows it, and a direct print uses one on the stack.

#include "print/print_pages.h"

#include <functional>
#include <memory>
#include <vector>

class CKelvaneDoc;
class MCBitmap;
class QWidget;

// The pictures the print view takes from the main view: the 3D capture and the two orthogonal
// reslices with their captions. Each may give null; an empty function counts as null.
struct MCViewPictures {
    std::function<std::unique_ptr<MCBitmap>()> capture3D;
    std::function<std::unique_ptr<MCBitmap>()> coronal;
    std::function<std::unique_ptr<MCBitmap>()> sagittal;
};

// The current curve's pictures for print, both at twice their size: the panoramic picture (null
// without a current curve) and one paraxial picture per paraxial line, in the curve's order. The
// document renders them; a function set here is asked in its place (tests, benchmarks).
struct MCCurvePrintPictures {
    std::function<std::unique_ptr<MCBitmap>(CKelvaneDoc& doc)> panoramic;
    std::function<std::vector<std::unique_ptr<MCBitmap>>(CKelvaneDoc& doc)> paraxials;
};
void SetCurvePrintPictures(MCCurvePrintPictures pictures);
const MCCurvePrintPictures& CurvePrintPictures();

// The five header lines and the three layout options, as stored under "Info" and "Print Layout".
struct MCPrintSettings {
    QString company, address, phone, webPage, email;
    int print3D = 1, printSagittalCoronal = 1, printParaxials = 1;

    // The stored values, with the sample defaults where none is stored.
    static MCPrintSettings Load();
};

class MCPrintView : public MCPrintPages {
public:
    explicit MCPrintView(CKelvaneDoc* doc = nullptr);
    ~MCPrintView() override;
    MCPrintView(const MCPrintView&) = delete;
    MCPrintView& operator=(const MCPrintView&) = delete;

    void SetDocument(CKelvaneDoc* doc) { m_pDocument = doc; }
    CKelvaneDoc* GetDocument() const { return m_pDocument; }
    // The header lines and options into the view.
    void ApplySettings(const MCPrintSettings& settings);

    // Rebuilds the layout against the application's printer, then repaints through m_Invalidate.
    // Without a printer nothing is laid out and the previous pictures stay.
    void Recalc();
    // Renders the pictures and computes the paraxial grid and page count for a context. False
    // without a document, a frame picture or a panoramic picture (one page then).
    bool BuildLayout(fw::DC& dc, const DeviceMetrics& metrics);
    // What rendering the pictures came to: nothing of the study (no document or no frame
    // picture), the report without the curve's pictures (no panoramic picture), or every picture.
    enum class Pictures { None, WithoutCurve, All };
    // Every picture dropped; one page, page 1 current, no grid.
    void FreeImages();
    // The page outline and, with a document, the current page.
    void OnDraw(fw::DC& dc, const DeviceMetrics& metrics) const override;

    // The print command with the print dialog, and the one without it on the application's
    // printer. Every page of a layout built for the printer is printed; the current page is the
    // same afterwards. False when there is no printer, the current frame gives no picture (the
    // user is told and no page is printed), the dialog was cancelled or the job did not start.
    bool OnFilePrint(QWidget* owner);
    bool OnFilePrintDirect(QWidget* owner);

    // Where the main view's pictures come from; empty without a main view.
    MCViewPictures m_ViewPictures;
    // Asks the window showing the view to repaint; may be empty.
    std::function<void()> m_Invalidate;

    // The pictures' own storage; the pictures of the pages read it in place.
    std::unique_ptr<MCBitmap> m_pAxialBitmap, m_pCoronalBitmap, m_pSagittalBitmap, m_pPanoramicBitmap,
        m_p3DBitmap;
    std::vector<std::unique_ptr<MCBitmap>> m_ParaxialBitmaps;

private:
    BuildLayoutFn layoutFn();
    // The current frame at twice its size; null without a document or a picture of the frame.
    std::unique_ptr<MCBitmap> RenderFramePicture();
    // The pictures and the patient block from the document and the main view, the old ones dropped;
    // frame is the frame picture (null: nothing of the study).
    Pictures RenderPictures(std::unique_ptr<MCBitmap> frame);
    // The paraxial grid and the page count for a context, once the pictures are in.
    void PlaceGrid(fw::DC& dc, const DeviceMetrics& metrics);
    bool PrintReport(QWidget* owner, bool withDialog);
    CKelvaneDoc* m_pDocument = nullptr;
};
