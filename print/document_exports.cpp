/*
 * Implements CKelvaneDoc's panoramic and paraxial pictures, its image export commands and the
 * paraxial dialog command, along with the conversion to a 24-bit picture that these exports share.
 * Pictures are drawn by an MCDlgViewParaxial built from CollectCurve's input and are doubled in
 * size for print. Exports turn a bitmap into an MCImage through MCBitmap::ToImage, then into a
 * QImage through CreateGdiplusBitmap, and write it with SaveWithImageEncoder once a save dialog
 * has named the file. InstallDocumentExports binds the four command ids to these handlers and
 * their update handlers through lambdas that hold the document's raw address.
 */
#include "print/document_exports.h"

#include "dicom/dicom_file.h"
#include "framework/app_windows.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "imaging/bitmap.h"
#include "imaging/file_name.h"
#include "imaging/image_buffer.h"
#include "print/image_export.h"
#include "print/save_as_image.h"
#include "print/save_dialog.h"
#include "views/kelvane_doc.h"
#include "views/view_paraxial_dialog.h"
#include "volume/curve_geometry.h"
#include "volume/dicom_series.h"
#include "volume/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What the renderers need of the document. The pictures are drawn by the paraxial images dialog's
// own renderers, so the dialog, export and print show one drawing; only the reslices a picture
// needs are made (the strip needs the crossings, not the paraxial images).
MCParaxialImagesInput CollectCurve(CKelvaneDoc& doc, bool panoramic, bool paraxials)
{
    // With no active header the monochrome flag passed below is false.
    const CDicomFile* header = doc.GetActiveHeader();
    double rowSpacing = 1.0, columnSpacing = 1.0;
    // When the spacing is unknown, the 1.0 defaults stay, and hasSpacing is passed along with
    // them.
    const bool hasSpacing = doc.GetPixelSpacing(&rowSpacing, &columnSpacing);
    MCParaxialImagesInput in =
        CollectParaxialImages(&doc.m_Series, header && header->IsMonochrome1(),
                              MCPixelSpacing::FromRowColumn(rowSpacing, columnSpacing, hasSpacing),
                              hasSpacing, panoramic, paraxials);
    // heightsKnown is set after collection, from the document's reslice spacing.
    in.heightsKnown = doc.GetResliceSpacing().known;
    return in;
}

// The picture resampled bilinearly to twice its width and height; null when that fails.
std::unique_ptr<MCBitmap> Doubled(const MCBitmap& bitmap)
{
    const uint32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // The 0x3FFFFFFF limit keeps the doubled size within int: 2 × 0x3FFFFFFF = 0x7FFFFFFE.
    if (!bitmap.GetDib() || w == 0 || h == 0 || w > 0x3FFFFFFF || h > 0x3FFFFFFF)
        return nullptr;
    unsigned char* dib = MCBitmap::ResizeBilinear(bitmap.GetDib(), int(2 * w), int(2 * h));
    if (!dib)
        return nullptr;
    return std::make_unique<MCBitmap>(dib);
}

// A rendered bitmap as the 24-bit picture the encoders write: through an image with the default
// window of an RGB image, the same path for every export. Null on any failure.
QImage ExportPicture(const MCBitmap* bitmap)
{
    if (!bitmap || !bitmap->GetDib())
        return {};
    // The image made from the DIB is owned here and freed once the picture has been made from it.
    std::unique_ptr<MCImage> image(MCBitmap::ToImage(bitmap->GetDib()));
    return image ? CreateGdiplusBitmap(image.get(), false) : QImage();
}

QWidget* MainWindow() { return fw::mainFrame(); }

}  // namespace

QImage CreateGdiplusBitmap(const MCImage* image, bool invert)
{
    const MCImageData* data = image ? image->GetData() : nullptr;
    if (!data)
        return {};
    const int bits = data->bitsPerPixel();
    const uint32_t width = data->width(), height = data->height();
    const unsigned char* pixels = image->GetBits();
    // The rows are packed, so width × height × bytes per pixel plus the pixel offset must fit in
    // the image's data. The 0x7FFFFFFF limits let the sizes pass to QImage as int.
    if ((bits != 24 && bits != 32) || width == 0 || height == 0 || !pixels || width > 0x7FFFFFFF ||
        height > 0x7FFFFFFF ||
        uint64_t(width) * height * uint64_t(bits / 8) + MCImage::GetPixelOffset(data) >
            image->GetDataSizeBytes())
        return {};

    // The window spans a = centre - half + 1 to b = centre + half. For centre 128 and width 256
    // this is 1..256. After the adjustments below, sample 0 maps to 0, 128 to 127 and 255 to 254.
    const int64_t centre = data->windowCenter(), halfWidth = int64_t(data->windowWidth()) / 2;
    const int64_t m0 = data->minimum(), m1 = data->maximum();
    const int64_t a = centre - halfWidth + 1, b = centre + halfWidth;
    // The lower bound is held below the stored maximum, and the upper bound is held above the
    // stored minimum.
    int64_t lower = std::min(std::min(a, b), m1 - 1);
    int64_t upper = std::max(a, b);
    // Equal bounds are pulled apart by one so that the scale below has a span.
    if (upper == lower)
        ++upper;
    upper = std::max(upper, m0 + 1);
    // When both bounds end at 0, the stored range from minimum to maximum serves as the window
    // instead.
    if (lower == 0 && upper == 0) {
        lower = m0;
        upper = m1;
    }
    // Each channel is one byte, so a 256-entry table covers every sample value.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        double level = 0;
        if (upper != lower)
            level = std::trunc(double(v - lower) / double(upper - lower) * 255.0 + 0.5);
        const int l = int(std::clamp(level, 0.0, 255.0));
        // Inversion is applied after clamping, so it always maps within 0..255.
        table[v] = uint8_t(invert ? 255 - l : l);
    }

    QImage out(int(width), int(height), QImage::Format_RGB888);
    if (out.isNull())
        return {};
    // n is 3 or 4. The fourth byte of 32-bit data is stepped over and never read.
    const int n = bits / 8;
    for (uint32_t y = 0; y < height; ++y) {
        // The source rows are taken as packed, width × n bytes apart, which matches the size check
        // above.
        const unsigned char* src = pixels + size_t(y) * width * size_t(n);
        unsigned char* dst = out.scanLine(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            // The same table serves all three channels, and their byte order is copied as stored.
            dst[3 * x] = table[src[n * x]];
            dst[3 * x + 1] = table[src[n * x + 1]];
            dst[3 * x + 2] = table[src[n * x + 2]];
        }
    }
    return out;
}

ExportSource GetExportSource(CKelvaneDoc& doc)
{
    ExportSource source;
    const CDicomFile* file = doc.GetActiveHeader();
    source.path = file ? file->GetPathName() : QString();
    // Without a header, or with an empty path, the name is "Untitled", whose folder is empty, as
    // the header says.
    if (source.path.isEmpty())
        source.path = QStringLiteral("Untitled");
    source.folder = MCFileName(source.path).GetFolder();
    source.patient = CleanFileNamePart(file ? file->GetPatientName() : QString());
    return source;
}

// ---- the members -------------------------------------------------------------------------------

int CKelvaneDoc::GetParaxialCount() const
{
    const MCCurve* curve = m_Series.m_Curves.GetCurrent();
    // No current curve means no paraxials.
    return curve ? curve->m_Paraxials.GetCount() : 0;
}

std::unique_ptr<MCBitmap> CKelvaneDoc::RenderPanoramicBitmap(bool forPrint)
{
    if (!m_Series.m_Curves.GetCurrent())
        return nullptr;
    // Only the panoramic is requested here, not the paraxial images.
    MCDlgViewParaxial renderer(CollectCurve(*this, true, false));
    std::unique_ptr<MCBitmap> bitmap = renderer.RenderPanoramic();
    if (!bitmap || !bitmap->GetDib())
        return nullptr;
    // Doubled returns null on failure, so a print picture can be null even after a successful
    // render.
    return forPrint ? Doubled(*bitmap) : std::move(bitmap);
}

void CKelvaneDoc::RenderParaxialBitmaps(std::vector<std::unique_ptr<MCBitmap>>& bitmaps, bool forPrint)
{
    if (!m_Series.m_Curves.GetCurrent())
        return;
    MCDlgViewParaxial renderer(CollectCurve(*this, false, true));
    std::vector<std::unique_ptr<MCBitmap>> rendered;
    renderer.RenderParaxials(rendered);
    for (auto& bitmap : rendered) {
        if (forPrint)
            bitmap = Doubled(*bitmap);
        if (bitmap && bitmap->GetDib())
            bitmaps.push_back(std::move(bitmap));
    }
}

void CKelvaneDoc::OnSaveAsImage()
{
    const CDicomFile* file = GetActiveHeader();
    // RunSaveAsImage gets a callback that renders the active frame. A null frame becomes a null
    // QImage.
    RunSaveAsImage(MainWindow(), file ? file->GetPathName() : QString(), [this] {
        std::unique_ptr<QImage> picture = RenderActiveFrame();
        return picture ? std::move(*picture) : QImage();
    });
}

void CKelvaneDoc::OnViewParaxials()
{
    MCDlgViewParaxial dlg(CollectCurve(*this, true, true), MainWindow());
    dlg.DoModal();
}

void CKelvaneDoc::OnExportPanoramic()
{
    QImage picture;
    {
        std::unique_ptr<MCBitmap> bitmap = RenderPanoramicBitmap(false);
        picture = ExportPicture(bitmap.get());
    }
    // A failed render is reported before any name is asked for.
    if (picture.isNull()) {
        fw::messageBox(MainWindow(), QString::fromLatin1(kPanoramicExportFailed), fw::Icon::Error, fw::MbOk);
        return;
    }
    const ExportSource source = GetExportSource(*this);
    // The patient's name is appended, never substituted into: a '%' in it stays a '%'.
    const QString name = source.patient + QStringLiteral("-Panoramic-") +
                         QString::number(m_Series.m_Curves.GetCurrentIndex() + 1);
    MCSaveDialog dlg(name, QString::fromLatin1(kExportImageFilter), MainWindow());
    // The dialog starts at quality 95. SaveWithImageEncoder applies the quality only to JPEG.
    dlg.m_nQuality = 95;
    // An empty folder, as for "Untitled", leaves the dialog's own starting folder.
    if (!source.folder.isEmpty())
        dlg.SetInitialFolder(source.folder);
    if (dlg.DoModal() != fw::IdOk)
        return;
    // JPEG 2000 and names outside the table write nothing here, and say so.
    QString why;
    if (!SaveWithImageEncoder(dlg.GetPathName(), picture, dlg.m_nQuality, &why))
        fw::messageBox(MainWindow(), SaveFailedMessage(dlg.GetPathName(), why), fw::Icon::Error, fw::MbOk);
}

void CKelvaneDoc::OnExportParaxials()
{
    const ExportSource source = GetExportSource(*this);
    MCSaveDialog dlg(source.patient + QStringLiteral("-Paraxial"), QString::fromLatin1(kExportImageFilter),
                     MainWindow());
    dlg.m_nQuality = 95;
    if (!source.folder.isEmpty())
        dlg.SetInitialFolder(source.folder);
    if (dlg.DoModal() != fw::IdOk)
        return;
    // The files go where the user chose, named after the patient: never into the source folder,
    // which may be a read-only disc or hold files of that name already.
    const QString chosen = dlg.GetPathName();
    const QString folder = MCFileName(chosen).GetFolder();
    // The extension keeps the case the user typed. With patient part X and the name "out.PNG", the
    // third file is X-Paraxial-3.PNG.
    const QString extension = GetImageExtension(chosen);
    // No picture is made for a type the export cannot write.
    if (const QString why = WhyNoImageEncoder(chosen); !why.isEmpty()) {
        fw::messageBox(MainWindow(), SaveFailedMessage(chosen, why), fw::Icon::Error, fw::MbOk);
        return;
    }

    // Rendering happens only after the type check, so nothing is drawn for a type that will be
    // refused.
    std::vector<std::unique_ptr<MCBitmap>> bitmaps;
    RenderParaxialBitmaps(bitmaps, false);
    QString failedPath, why;
    {
        fw::WaitCursor wait;
        for (size_t i = 0; i < bitmaps.size() && failedPath.isEmpty(); ++i) {
            QImage picture = ExportPicture(bitmaps[i].get());
            // Each bitmap is freed as soon as its picture exists, so only one converted picture is
            // held at a time.
            bitmaps[i].reset();
            if (picture.isNull()) {
                fw::messageBox(MainWindow(), QString::fromLatin1(kParaxialExportFailed), fw::Icon::Error,
                               fw::MbOk);
                // A picture that fails is reported and skipped. The later files keep their own
                // numbers, so that number is missing from the set.
                continue;
            }
            // GetFolder keeps the trailing '/', so the name can be joined to it directly.
            const QString path =
                folder + source.patient + QStringLiteral("-Paraxial-") + QString::number(i + 1) + extension;
            // The next files would fail for the same reason: the export stops at the first.
            if (!SaveWithImageEncoder(path, picture, dlg.m_nQuality, &why))
                failedPath = path;
        }
    }
    if (!failedPath.isEmpty())
        fw::messageBox(MainWindow(), SaveFailedMessage(failedPath, why), fw::Icon::Error, fw::MbOk);
}

void CKelvaneDoc::OnUpdateSaveAsImage(fw::CmdUI& ui) { ui.Enable(GetActiveImage() != nullptr); }

void CKelvaneDoc::OnUpdateViewParaxials(fw::CmdUI& ui) { ui.Enable(GetParaxialCount() > 0); }

// The panoramic export is enabled whenever any curve exists. With no current curve the render
// returns null and the failure message appears.
void CKelvaneDoc::OnUpdateExportPanoramic(fw::CmdUI& ui) { ui.Enable(m_Series.m_Curves.GetCount() > 0); }

void InstallDocumentExports(CKelvaneDoc& doc)
{
    CKelvaneDoc* d = &doc;
    d->mapCommand(
        kCmdSaveAsImage, [d] { d->OnSaveAsImage(); }, [d](fw::CmdUI& ui) { d->OnUpdateSaveAsImage(ui); });
    d->mapCommand(
        kCmdViewParaxials, [d] { d->OnViewParaxials(); },
        [d](fw::CmdUI& ui) { d->OnUpdateViewParaxials(ui); });
    // The paraxial export shares View Paraxials' update handler, so both are enabled only while
    // the current curve has paraxial images.
    d->mapCommand(
        kCmdExportParaxials, [d] { d->OnExportParaxials(); },
        [d](fw::CmdUI& ui) { d->OnUpdateViewParaxials(ui); });
    d->mapCommand(
        kCmdExportPanoramic, [d] { d->OnExportPanoramic(); },
        [d](fw::CmdUI& ui) { d->OnUpdateExportPanoramic(ui); });
}
