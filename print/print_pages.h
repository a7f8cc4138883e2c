#pragma once
// The report's pages: the page geometry in millimetres and its mapping onto a device, the paraxial
// grid and the page count, and the drawing of the layout page and the paraxial pages. The print
// view renders the pictures and reads the document, then hands them in here; everything below
// works from device metrics and an fw::DC, so a page draws on a QImage as it does on a printer.

#include "framework/dc.h"
#include "print/printer_metrics.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MCBitmap;
class QPrinter;
class QWidget;

// Said when a print command finds that the current frame gives no picture to print.
inline constexpr char kReportWithoutPicture[] =
    "Nothing was printed: the current image cannot be displayed. Move to an image that is shown and "
    "print again.";

// The printable box in millimetres: an origin and a size (not a right and a bottom).
struct PrintableMM {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PrintableMM&) const = default;
};

// A picture of the report, upright or with its rows stored bottom-up as a DIB keeps them.
struct PrintPicture {
    QImage image;
    bool bottomUp = false;
    bool isNull() const { return image.isNull() || image.width() <= 0 || image.height() <= 0; }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
};
// A bitmap's pixels as a picture. 8-, 24- and 32-bit DIBs are read in place, so the bitmap must
// outlive the picture; other depths are converted into a picture of their own. Null or an empty
// bitmap gives a null picture.
PrintPicture PictureOfBitmap(const MCBitmap* bitmap);

// The patient block's values, taken from the series' merged header; present is false when the
// series has none.
struct PatientValues {
    bool present = false;
    QString name, sex, id, birthDate, studyDate;
};

// The page placed on a context: page and box in its device units, the scale and the offsets that
// centre the page, and the content rectangle R.
struct PageMapping {
    fw::Rect page;  // (0, 0, Pw, Ph)
    PrintableMM box;
    double s = 1.0;
    int ox = 0, oy = 0;
    fw::Rect R;
};

// YYYYMMDD and any 10-character YYYY?MM?DD become DD/MM/YYYY; anything else stays as it is.
QString formatDicomDate(const QString& value);

// A context for measuring text only: a tiny image with a device's resolution.
class MeasureContext {
public:
    explicit MeasureContext(const DeviceMetrics& metrics);
    ~MeasureContext();
    fw::DC& dc() { return *dc_; }

private:
    QImage image_;
    std::unique_ptr<fw::DC> dc_;
};

class MCPrintPages {
public:
    virtual ~MCPrintPages() = default;

    // ---- geometry ----
    // The page and the printable box in whole millimetres from a printer's metrics.
    void GetPaperGeometry(const DeviceMetrics& printer);
    // m_rcPaperMM and m_rcPrintableMM in a context's device units.
    void MmToDevice(const DeviceMetrics& dc, fw::Rect& page, PrintableMM& box) const;
    // The page on a context: at true size on a printing context, else scaled into the client
    // area of m_Client (the view's window) and centred there.
    PageMapping MapPage(const DeviceMetrics& dc) const;
    // The header block's rectangle on a context; measures only.
    fw::Rect GetHeaderRect(fw::DC& dc, const DeviceMetrics& metrics) const;

    // ---- layout ----
    // Drops every picture; one page, page 1 current, no grid.
    void FreeImages();
    // The pages as laid out and the page shown, to be put back as they were.
    struct PageState {
        fw::Rect paperMM;
        PrintableMM printableMM;
        int pageCount = 0, currentPage = 0, rows = 0, columns = 0, cellWidth = 0, cellHeight = 0;
        bool paraxialsTrueSize = false;
    };
    PageState SavePageState() const;
    void RestorePageState(const PageState& state);
    // The paraxial grid and the page count for a context, once the pictures are in. rowSpacing
    // and columnSpacing are the merged header's pixel spacing; a value that is not positive and
    // finite means the header has none: a 6 x 6 grid whose pictures are fitted into their cells.
    void PlaceParaxials(fw::DC& dc, const DeviceMetrics& metrics, double rowSpacing, double columnSpacing);
    // The paraxial pictures a page shows, by index, page counted from 0 (page 0 is the layout
    // page, which shows the first row when the orthogonal row is off).
    std::vector<int> paraxialIndicesForPage(int page) const;

    // ---- drawing ----
    void DrawPageFrame(fw::DC& dc, const DeviceMetrics& metrics) const;
    void DrawLayoutPage(fw::DC& dc, const DeviceMetrics& metrics) const;
    void DrawParaxialPage(fw::DC& dc, const DeviceMetrics& metrics) const;
    // The page outline, then the current page.
    virtual void OnDraw(fw::DC& dc, const DeviceMetrics& metrics) const;

    // ---- rebuilding and printing ----
    using BuildLayoutFn = std::function<bool(fw::DC& dc, const DeviceMetrics& metrics)>;
    // The rebuild against the application's printer: counts and grid back to 0, then, when the
    // printer can be opened, the page geometry from it and buildLayout (the print view's layout)
    // on a context of its resolution that is not printing. False, with the previous pictures
    // kept and no page, when there is no printer.
    bool RecalcLayout(const BuildLayoutFn& buildLayout);

    // Lays the pages out for the printer's paper and orientation, builds the layout on its context
    // and prints every page of it in one job named "Kelvane", under the wait cursor; the current
    // page is the same afterwards. buildLayout is the print view's layout (pictures and grid) for
    // that context. False when the job could not start.
    bool PrintJob(QPrinter& printer, const BuildLayoutFn& buildLayout);
    // Makes the report's pictures before a job opens the printer; false when the report would hold
    // none of the study's pictures.
    using PreparePicturesFn = std::function<bool()>;
    // The print commands: the application's printer, the report's pictures (preparePictures, when
    // given), the print dialog (no page range; its choice becomes the application's printer) when
    // withDialog is set, the file of the PDF printer, then PrintJob. False when there is no
    // printer, there are no pictures to print (said in a message, and no page is printed), a
    // dialog was cancelled or the job could not start; a file that could not be written is named
    // in a message.
    bool Print(QWidget* owner, bool withDialog, const BuildLayoutFn& buildLayout,
               const PreparePicturesFn& preparePictures = {});
    // The PDF printer's file: "<patient>.pdf" in the user's documents folder (home without one).
    QString ProposedPdfName() const;
    QString ProposedPdfPath() const;
    // A job on the PDF printer without a file asks for one with a save dialog proposing
    // ProposedPdfPath. False when cancelled; true at once for any other printer.
    bool ChoosePdfFile(QWidget* owner, QPrinter& printer) const;

    // ---- inputs ----
    QString m_strCompany, m_strAddress, m_strPhone, m_strWebPage, m_strEmail;
    int m_bPrint3D = 0, m_bPrintSagittalCoronal = 0, m_bPrintParaxials = 0;
    PatientValues m_Patient;
    // The document's pixel spacing for drawing the paraxials at true size; 0 counts as 1.0 mm.
    double m_dRowSpacing = 1.0, m_dColumnSpacing = 1.0;
    // The view's client area (its size and the screen's resolution): what the preview and the
    // layout on a context that is not printing are scaled to.
    DeviceMetrics m_Client;
    PrintPicture m_AxialPicture, m_3DPicture, m_CoronalPicture, m_SagittalPicture, m_PanoramicPicture;
    std::vector<PrintPicture> m_ParaxialPictures;

    // ---- state ----
    fw::Rect m_rcPaperMM;
    PrintableMM m_rcPrintableMM;
    int m_nPageCount = 0;
    int m_nCurrentPage = 0;
    int m_nRows = 0, m_nColumns = 0;
    int m_nCellWidth = 0, m_nCellHeight = 0;
    int m_nSavedPage = 0;
    // The grid was laid out from a known pixel spacing: the paraxials print at their true size.
    // Without one they are fitted into their cells, on paper as in the preview.
    bool m_bParaxialsTrueSize = false;

private:
    struct Header;
    Header DrawHeader(fw::DC& dc, const DeviceMetrics& metrics, const PageMapping& map, int pageNumber) const;
    // The drawn size of a paraxial picture in a grid cell of cw x ch whose lines are p wide.
    QSize ParaxialSize(const PrintPicture& pic, const DeviceMetrics& metrics, double s, int cw, int ch,
                       int p) const;
};
