/*
 * Keeps one displayed frame record: each constructor hands its image to InitFromImage, which sets
 * size, region, default label size and m_Window, and then passes that window to the layer. The
 * image and window histories trim their redo tail before appending, so a push after stepping back
 * drops the later entries. SetWindowLevel keeps m_Window and the layer's window in step and
 * releases the cached bitmap. GetBitmap then has the layer rebuild it, with the file's overlay
 * planes burnt in. An on-demand record keeps no image history; its layer decodes the frame from
 * the file by index.
 */
#include "volume/series_frame.h"

#include "dicom/dicom_file.h"
#include "imaging/controls/user_options.h"
#include "imaging/image_buffer.h"
#include "volume/overlay_display.h"
#include "volume/window_level.h"

namespace {

constexpr const char kBackground[] = "Background";

// Magenta in a 32-bit RGB scanline word.
constexpr QRgb kOverlayColour = 0xFFFF00FFu;

}  // namespace

// With sizing by width off (type or factor 0) the annotation font height is returned. Otherwise x
// = width / factor is clamped to 1..96, and the larger entry of the first neighbouring pair of
// kLabelSizes that brackets x is taken. Example: 512 / 40 gives 12.8, so the result is the pair
// entry just above 12.8.
int32_t AnnotationFontSizeForWidth(int32_t imageWidth)
{
    int fontSizeType = 1;
    int fontSizeFactor = 40;
    int annoHeight = MCOptionsFont().lfHeight;
    // Without a user options object the defaults above apply.
    if (const MCUserOptions* u = AppUserOptions) {
        fontSizeType = u->m_nFontSizeType;
        fontSizeFactor = u->m_nFontSizeFactor;
        annoHeight = u->m_AnnoFont.lfHeight;
    }
    if (fontSizeType == 0 || fontSizeFactor == 0)
        return annoHeight;
    const double x = double(imageWidth) / double(fontSizeFactor);
    if (x <= 1.0)
        return 1;
    if (x >= 96.0)
        return 96;
    for (size_t i = 0; i + 1 < kLabelSizes.size(); ++i) {
        if (kLabelSizes[i] <= x && x <= kLabelSizes[i + 1])
            return kLabelSizes[i + 1];
    }
    // No bracketing pair found: the largest size.
    return 96;
}

// ---- construction ------------------------------------------------------------------------------

MCSeriesFrame::MCSeriesFrame(CDicomFile* file, std::unique_ptr<MCImage> image, int frameIndex,
                             std::shared_ptr<const CDicomHeader> headerCopy)
{
    // A null file leaves an empty record: no header copy, no layer, no history.
    if (!file)
        return;
    m_pFile = file;
    m_pHeaderCopy = headerCopy ? std::move(headerCopy) : std::make_shared<const CDicomHeader>(file);
    if (!image)
        return;
    MCImage* shown = image.get();
    // The history now owns the image; `shown`, taken before the move, still points at it for the
    // layer. With the current index at -1 the new entry 0 gets no header.
    PushImageHistory(std::move(image));
    m_pLayer = std::make_unique<MCLayer>(file, shown, file->IsMonochrome1());
    m_pLayer->m_strName = QLatin1String(kBackground);
    m_nFrameIndex = frameIndex;
    InitFromImage(*shown);
    m_pLayer->SetWindow(m_Window);
}

MCSeriesFrame::MCSeriesFrame(MCOnDemandFrame, CDicomFile* file, const MCImage* sample, int frameIndex)
{
    // Set first so PushImageHistory and TrimImageHistory do nothing for this record.
    m_bOnDemand = true;
    if (!file)
        return;
    m_pFile = file;
    m_pLayer = std::make_unique<MCLayer>(file, frameIndex);
    m_pLayer->m_strName = QLatin1String(kBackground);
    m_nFrameIndex = frameIndex;
    // Without a sample the size stays 0 and m_Window keeps its default.
    if (sample) {
        InitFromImage(*sample);
        m_pLayer->SetWindow(m_Window);
    }
}

MCSeriesFrame::MCSeriesFrame(std::unique_ptr<MCImage> image, bool invert)
{
    if (!image)
        return;
    MCImage* shown = image.get();
    PushImageHistory(std::move(image));
    m_pLayer = std::make_unique<MCLayer>(nullptr, shown, invert);
    m_pLayer->m_strName = QLatin1String(kBackground);
    InitFromImage(*shown);
    m_pLayer->SetWindow(m_Window);
}

MCSeriesFrame::~MCSeriesFrame()
{
    // The layer points into the image history: it goes first.
    m_pLayer.reset();
    m_ImageHistory.clear();
}

void MCSeriesFrame::InitFromImage(const MCImage& image)
{
    m_nImageWidth = int32_t(image.GetWidth());
    m_nImageHeight = int32_t(image.GetHeight());
    m_Annotations.SetImageSize(m_nImageWidth, m_nImageHeight);
    m_Region.Reset(m_nImageWidth, m_nImageHeight);
    // Reads m_nImageWidth, so the width must be stored before this line.
    m_Annotations.m_nDefaultLabelSize = GetAnnotationFontSize();
    m_Window = WindowStateFromImage(image);
}

int32_t MCSeriesFrame::GetAnnotationFontSize() const { return AnnotationFontSizeForWidth(m_nImageWidth); }

// ---- histories -----------------------------------------------------------------------------------

void MCSeriesFrame::PushImageHistory(std::unique_ptr<MCImage> image)
{
    if (m_bOnDemand)
        return;
    TrimImageHistory();
    std::unique_ptr<CDicomHeader> header;
    // A new entry copies the tags of the current entry's header when it has one; otherwise its
    // header stays null.
    if (m_nImageHistoryCurrent >= 0) {
        const CDicomHeader* current = m_ImageHistory[size_t(m_nImageHistoryCurrent)].header.get();
        if (current) {
            header = std::make_unique<CDicomHeader>();
            for (const auto& tag : current->GetTags())
                header->SetTag(tag.get());
        }
    }
    m_ImageHistory.push_back({std::move(image), std::move(header)});
    m_nImageHistoryCurrent = int16_t(m_ImageHistory.size() - 1);
}

void MCSeriesFrame::TrimImageHistory()
{
    if (m_bOnDemand || m_ImageHistory.empty())
        return;
    // Keeps entries 0 to the current one.
    m_ImageHistory.resize(size_t(m_nImageHistoryCurrent + 1));
}

int32_t MCSeriesFrame::PushWindowHistory()
{
    // Returns the index of the entry just pushed.
    TrimWindowHistory();
    m_WindowHistory.push_back(m_Window);
    m_nWindowHistoryCurrent = int32_t(m_WindowHistory.size() - 1);
    return m_nWindowHistoryCurrent;
}

void MCSeriesFrame::TrimWindowHistory() { m_WindowHistory.resize(size_t(m_nWindowHistoryCurrent + 1)); }

void MCSeriesFrame::FreeWindowHistory()
{
    m_WindowHistory.clear();
    // Frees the storage, not just the entries.
    m_WindowHistory.shrink_to_fit();
    m_nWindowHistoryCurrent = -1;
}

// ---- window and bitmap ---------------------------------------------------------------------------

void MCSeriesFrame::SetWindowLevel(int32_t centre, int32_t width)
{
    // Records the state before the first change as entry 0, so it can be returned to.
    if (m_WindowHistory.empty())
        PushWindowHistory();
    // A frame without a picture still follows the series' window, so stepping off it and the
    // reslices, which take the current frame's window, show what the user set there.
    if (!m_pLayer) {
        ApplyWindowLevel(m_Window, centre, width);
        return;
    }
    const WindowLevelState& shown = m_pLayer->GetWindow();
    // An unchanged window keeps the cached bitmap.
    if (centre == shown.centre && width == shown.width)
        return;
    ApplyWindowLevel(m_Window, centre, width);
    m_pLayer->SetWindow(m_Window);
    // Drops the bitmap so the next GetBitmap builds it under the new window.
    m_pLayer->Release();
}

QImage* MCSeriesFrame::GetBitmap()
{
    if (!m_pLayer)
        return nullptr;
    const int k = m_nFrameIndex;
    // Only a record of a file can have overlays; its bitmap follows the toggle. Window changes are
    // not the only thing that makes a cached bitmap stale.
    const bool overlays = GetShowOverlays();
    // Only file records are rebuilt for the toggle; a bitmap made under the other setting is freed
    // here.
    if (m_pFile && m_bBitmapOverlays.load() != overlays && m_pLayer->PeekBitmap())
        m_pLayer->FreeBitmap();
    return m_pLayer->GetBitmap([this, k, overlays](QImage& bitmap, const MCImage& image) {
        // Records which setting the bitmap now being built was made under.
        m_bBitmapOverlays.store(overlays);
        if (overlays)
            BurnOverlays(bitmap, image, k);
    });
}

void MCSeriesFrame::Release()
{
    if (m_pLayer)
        m_pLayer->Release();
}

// ---- overlays --------------------------------------------------------------------------------------

void MCSeriesFrame::DrawOverlays(int k)
{
    if (!m_pLayer)
        return;
    const MCImage* image = m_pLayer->GetImage();
    // MakeBitmap builds the bitmap first so there is something to burn into.
    if (!image || !m_pLayer->MakeBitmap())
        return;
    if (QImage* bitmap = m_pLayer->PeekBitmap()) {
        BurnOverlays(*bitmap, *image, k);
        // Stores the current setting; BurnOverlays drew nothing when it is off.
        m_bBitmapOverlays.store(GetShowOverlays());
    }
}

void MCSeriesFrame::BurnOverlays(QImage& bitmap, const MCImage& image, int k) const
{
    if (!GetShowOverlays() || !m_pFile)
        return;
    const CDicomFile& file = *m_pFile;
    const int64_t imageWidth = image.GetWidth();
    const int64_t imageHeight = image.GetHeight();
    // Overlay groups are the even groups 0x6000 to 0x6096; the walk ends at the first group
    // without a type element, so a later group after a gap is not read.
    for (uint32_t g = 0x6000; g < 0x6098; g += 2) {
        const uint16_t group = uint16_t(g);
        const CDicomTag* type = file.FindTag(group, 0x0040);
        if (!type)
            break;
        const QString text = type->GetValueText(QString()).toUpper();
        // Only graphics planes ("G", a space allowed on either side) are drawn.
        if (text != QLatin1String("G") && text != QLatin1String("G ") && text != QLatin1String(" G"))
            continue;
        const CDicomTag* columnsTag = file.FindTag(group, 0x0011);
        const CDicomTag* rowsTag = file.FindTag(group, 0x0010);
        const int64_t columns = columnsTag ? columnsTag->GetInt() : 0;
        const int64_t rows = rowsTag ? rowsTag->GetInt() : 0;
        const CDicomTag* origin = file.FindTag(group, 0x0051);
        // The origin element is 1-based; without it the plane is taken as belonging to frame k.
        const int64_t frame = origin ? int64_t(origin->GetInt()) - 1 : int64_t(k);
        const CDicomTag* data = file.FindTag(group, 0x3000);
        // A plane larger than the image, without data, or of another frame is skipped.
        if (imageWidth < columns || imageHeight < rows || !data || frame != k)
            continue;
        // The bitmap is the image's size; a bit past the end of the value counts as clear.
        const uint8_t* bits = data->GetBytes();
        const uint64_t bitCount = bits ? uint64_t(data->GetLength()) * 8u : 0u;
        if (rows > bitmap.height() || columns > bitmap.width())
            continue;
        for (int64_t j = 0; j < rows; ++j) {
            auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(int(j)));
            for (int64_t c = 0; c < columns; ++c) {
                // Bits run row by row, lowest bit of each byte first. Example: 512 columns, row 1,
                // column 3 gives t = 515, byte 64, bit 3.
                const uint64_t t = uint64_t(j) * uint64_t(columns) + uint64_t(c);
                if (t >= bitCount)
                    break;
                // A set bit paints the pixel magenta; a clear bit leaves it as it was.
                if (bits[t >> 3] & (1u << (t & 7)))
                    line[c] = kOverlayColour;
            }
        }
    }
}
