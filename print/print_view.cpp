#include "print/print_view.h"

#include "dicom/dicom_file.h"
#include "framework/profile.h"
#include "imaging/bitmap.h"
#include "imaging/controls/app_helpers.h"
#include "views/kelvane_doc.h"
#include "volume/overlay_drawing.h"

#include <QImage>
#include <QPrinter>

namespace {

MCCurvePrintPictures& curvePictures()
{
    static MCCurvePrintPictures pictures;
    return pictures;
}

const QString kInfo = QStringLiteral("Info");
const QString kLayout = QStringLiteral("Print Layout");

// A picture of a bitmap that the view keeps; null stays null.
PrintPicture keep(std::unique_ptr<MCBitmap>& slot, std::unique_ptr<MCBitmap> bitmap)
{
    slot = std::move(bitmap);
    return PictureOfBitmap(slot.get());
}

// The frame as the user sees it, twice its size, resampled bilinearly; null without a picture.
std::unique_ptr<MCBitmap> doubledFrame(CKelvaneDoc& doc)
{
    std::unique_ptr<QImage> frame = doc.RenderFrame(uint32_t(doc.GetCurrentFrame()));
    if (!frame || frame->isNull())
        return nullptr;
    MCBitmap bitmap(frame.get());
    const unsigned char* dib = bitmap.GetDib();
    if (!dib)
        return nullptr;
    const long long w = MCBitmap::GetDibWidth(dib), h = MCBitmap::GetDibHeight(dib);
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768)
        return nullptr;
    unsigned char* doubled = MCBitmap::ResizeBilinear(dib, int(2 * w), int(2 * h));
    if (!doubled)
        return nullptr;
    return std::make_unique<MCBitmap>(doubled);
}

PatientValues patientOf(const CDicomFile* header)
{
    PatientValues v;
    if (!header)
        return v;
    v.present = true;
    v.name = header->GetPatientName();
    v.sex = header->GetPatientSex();
    v.id = header->GetPatientID();
    v.birthDate = header->GetPatientBirthDate();
    v.studyDate = header->GetStudyDate();
    return v;
}

}  // namespace

void SetCurvePrintPictures(MCCurvePrintPictures pictures) { curvePictures() = std::move(pictures); }
const MCCurvePrintPictures& CurvePrintPictures() { return curvePictures(); }

MCPrintSettings MCPrintSettings::Load()
{
    using fw::Profile;
    MCPrintSettings s;
    s.company = Profile::getString(kInfo, QStringLiteral("Company"), QStringLiteral("Sample Dental Clinic"));
    s.address = Profile::getString(kInfo, QStringLiteral("Address"),
                                   QStringLiteral("1 Sample Street, 12345 Sampletown"));
    s.phone = Profile::getString(kInfo, QStringLiteral("Phone"),
                                 QStringLiteral("Phone: +00 123 456 789  Fax: +00 123 456 780"));
    s.webPage = Profile::getString(kInfo, QStringLiteral("Web Page"), QStringLiteral("www.example.com"));
    s.email = Profile::getString(kInfo, QStringLiteral("e-mail"), QStringLiteral("info@example.com"));
    s.print3D = Profile::getInt(kLayout, QStringLiteral("Print 3D Image"), 1);
    s.printSagittalCoronal = Profile::getInt(kLayout, QStringLiteral("Print Sagittal Coronal"), 1);
    s.printParaxials = Profile::getInt(kLayout, QStringLiteral("Print Paraxial Images"), 1);
    return s;
}

MCPrintView::MCPrintView(CKelvaneDoc* doc) : m_pDocument(doc) {}

MCPrintView::~MCPrintView() { FreeImages(); }

void MCPrintView::ApplySettings(const MCPrintSettings& s)
{
    m_strCompany = s.company;
    m_strAddress = s.address;
    m_strPhone = s.phone;
    m_strWebPage = s.webPage;
    m_strEmail = s.email;
    m_bPrint3D = s.print3D;
    m_bPrintSagittalCoronal = s.printSagittalCoronal;
    m_bPrintParaxials = s.printParaxials;
}

MCPrintPages::BuildLayoutFn MCPrintView::layoutFn()
{
    return [this](fw::DC& dc, const DeviceMetrics& m) { return BuildLayout(dc, m); };
}

void MCPrintView::Recalc()
{
    RecalcLayout(layoutFn());
    if (m_Invalidate)
        m_Invalidate();
}

void MCPrintView::FreeImages()
{
    // The pictures read the bitmaps in place: they go first.
    MCPrintPages::FreeImages();
    m_pAxialBitmap.reset();
    m_pCoronalBitmap.reset();
    m_pSagittalBitmap.reset();
    m_pPanoramicBitmap.reset();
    m_p3DBitmap.reset();
    m_ParaxialBitmaps.clear();
}

bool MCPrintView::BuildLayout(fw::DC& dc, const DeviceMetrics& m)
{
    if (RenderPictures(RenderFramePicture()) != Pictures::All)
        return false;
    PlaceGrid(dc, m);
    return true;
}

std::unique_ptr<MCBitmap> MCPrintView::RenderFramePicture()
{
    if (!m_pDocument)
        return nullptr;
    m_pDocument->ValidateCurrentFrame();
    return doubledFrame(*m_pDocument);
}

MCPrintView::Pictures MCPrintView::RenderPictures(std::unique_ptr<MCBitmap> frame)
{
    FreeImages();
    CKelvaneDoc* doc = m_pDocument;
    if (!doc || !frame)
        return Pictures::None;

    m_AxialPicture = keep(m_pAxialBitmap, std::move(frame));
    m_Patient = patientOf(doc->m_Series.m_pMergedHeader.get());
    doc->GetPixelSpacing(&m_dRowSpacing, &m_dColumnSpacing);

    if (m_ViewPictures.capture3D)
        m_3DPicture = keep(m_p3DBitmap, m_ViewPictures.capture3D());
    if (m_ViewPictures.coronal)
        m_CoronalPicture = keep(m_pCoronalBitmap, m_ViewPictures.coronal());
    if (m_ViewPictures.sagittal)
        m_SagittalPicture = keep(m_pSagittalBitmap, m_ViewPictures.sagittal());

    const MCCurvePrintPictures& curve = CurvePrintPictures();
    m_PanoramicPicture =
        keep(m_pPanoramicBitmap, curve.panoramic ? curve.panoramic(*doc) : doc->RenderPanoramicBitmap(true));
    if (!m_pPanoramicBitmap)
        return Pictures::WithoutCurve;
    if (curve.paraxials)
        m_ParaxialBitmaps = curve.paraxials(*doc);
    else
        doc->RenderParaxialBitmaps(m_ParaxialBitmaps, true);
    for (const auto& b : m_ParaxialBitmaps)
        m_ParaxialPictures.push_back(PictureOfBitmap(b.get()));
    return Pictures::All;
}

void MCPrintView::PlaceGrid(fw::DC& dc, const DeviceMetrics& m)
{
    // The grid's cells are the paraxials' physical size only where the merged header gives a pixel
    // spacing and the slices lie at a known distance (a paraxial's height crosses them); otherwise
    // the grid is 6 x 6.
    const CDicomFile* merged = m_pDocument ? m_pDocument->m_Series.m_pMergedHeader.get() : nullptr;
    double rowSpacing = 0, columnSpacing = 0;
    if (!merged || !merged->GetPixelSpacing(rowSpacing, columnSpacing) ||
        !m_pDocument->GetResliceSpacing().known)
        rowSpacing = columnSpacing = 0;
    PlaceParaxials(dc, m, rowSpacing, columnSpacing);
}

void MCPrintView::OnDraw(fw::DC& dc, const DeviceMetrics& m) const
{
    if (m_pDocument) {
        MCPrintPages::OnDraw(dc, m);
        return;
    }
    DrawPageFrame(dc, m);
}

bool MCPrintView::PrintReport(QWidget* owner, bool withDialog)
{
    // The pictures do not depend on the printer: they are made before it is opened for the job, so
    // a report without the frame picture starts no job at all, and the job lays them out. Making
    // them drops the pages shown and the job lays them out for its own sheet: the pages, grid and
    // page a preview shows are put back after the job, or after a dialog was cancelled. A report
    // refused for want of the frame picture drops nothing: the preview keeps the pictures its pages
    // show.
    const PageState shown = SavePageState();
    Pictures made = Pictures::None;
    const bool ok = Print(
        owner, withDialog,
        [this, &made](fw::DC& dc, const DeviceMetrics& m) {
            if (made != Pictures::All)
                return false;
            PlaceGrid(dc, m);
            return true;
        },
        [this, &made] {
            std::unique_ptr<MCBitmap> frame = RenderFramePicture();
            if (!frame)
                return false;
            made = RenderPictures(std::move(frame));
            return made != Pictures::None;
        });
    RestorePageState(shown);
    if (m_Invalidate)
        m_Invalidate();
    return ok;
}

bool MCPrintView::OnFilePrint(QWidget* owner) { return PrintReport(owner, true); }

bool MCPrintView::OnFilePrintDirect(QWidget* owner) { return PrintReport(owner, false); }
