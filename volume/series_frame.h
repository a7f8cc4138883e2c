#pragma once
// One displayed frame of the loaded series (or one reslice image): where it comes from, its image
// layer, region, annotations, its window/level with the limits the user may move within, and the
// histories of its images and windows.
//
// Ownership: a frame decoded at load and a reslice image belong to image-history entry 0 (the layer
// only points at them); an on-demand record's layer owns the image it decodes and no image history
// is kept. The file is not owned. Records of one file may share one immutable header copy.

#include "dicom/pixel_module.h"
#include "volume/annotation_list.h"
#include "volume/layer.h"
#include "volume/region.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CDicomFile;
class CDicomHeader;
class MCImage;

// Marks the constructor of a record whose frame is decoded on first use.
struct MCOnDemandFrame {};

class MCSeriesFrame {
public:
    // A frame decoded at load: the record owns `image` (null: a frame that could not be decoded,
    // and the record has no layer). `headerCopy` is the file's data set as copied once for all the
    // file's records; without one the record copies the file itself. A null file: an empty record.
    MCSeriesFrame(CDicomFile* file, std::unique_ptr<MCImage> image, int frameIndex,
                  std::shared_ptr<const CDicomHeader> headerCopy = {});
    // A frame decoded on first use. `sample` (the file's frame 0, not kept) gives the record its
    // size and window; without it the record starts from the default window.
    MCSeriesFrame(MCOnDemandFrame, CDicomFile* file, const MCImage* sample, int frameIndex);
    // A reslice image: no file, owned through image-history entry 0. `invert`: shown inverted, as
    // the frames of a MONOCHROME1 series are.
    explicit MCSeriesFrame(std::unique_ptr<MCImage> image, bool invert = false);
    ~MCSeriesFrame();
    MCSeriesFrame(const MCSeriesFrame&) = delete;
    MCSeriesFrame& operator=(const MCSeriesFrame&) = delete;

    // Takes centre and width (stored units) where they lie within their limits; the first call saves
    // the state before it as window-history entry 0. A change drops the bitmap, and the decoded
    // image of an on-demand record.
    void SetWindowLevel(int32_t centre, int32_t width);
    // The bitmap with the file's overlays burnt in, built on first use; owned by the layer. Null
    // without layer or when none can be made. A bitmap made under the other setting of the overlay
    // display toggle is made again, so the toggle shows at the next paint, print or export.
    QImage* GetBitmap();
    // The image through the layer (decoded on first use); null without layer.
    MCImage* GetImage() { return m_pLayer ? m_pLayer->GetImage() : nullptr; }
    // Drops the cached bitmap and the decoded image of an on-demand layer.
    void Release();

    // Burns the file's overlay planes of frame k into the layer's bitmap.
    void DrawOverlays(int k);
    // Label size of new annotations for the image width.
    int32_t GetAnnotationFontSize() const;

    void PushImageHistory(std::unique_ptr<MCImage> image);
    void TrimImageHistory();
    int32_t PushWindowHistory();
    void TrimWindowHistory();
    void FreeWindowHistory();

    struct ImageHistoryEntry {
        std::unique_ptr<MCImage> image;
        std::unique_ptr<CDicomHeader> header;  // null for entry 0
    };

    int32_t m_nFrameIndex = 0;      // the frame's index in its file
    CDicomFile* m_pFile = nullptr;  // not owned; null for reslice records
    int32_t m_nFileIndex = -1;      // index of the file in the series, -1 outside a series
    std::shared_ptr<const CDicomHeader> m_pHeaderCopy;  // decoded-at-load records only
    std::unique_ptr<MCLayer> m_pLayer;                  // null when the record has no image
    MCRegion m_Region;
    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
    MCAnnotationList m_Annotations;
    std::vector<ImageHistoryEntry> m_ImageHistory;
    int16_t m_nImageHistoryCurrent = -1;
    WindowLevelState m_Window;
    std::vector<WindowLevelState> m_WindowHistory;
    int32_t m_nWindowHistoryCurrent = -1;
    bool m_bOnDemand = false;

private:
    void InitFromImage(const MCImage& image);
    // The overlay planes of frame k drawn into a bitmap of the image.
    void BurnOverlays(QImage& bitmap, const MCImage& image, int k) const;

    // Whether the layer's bitmap was made with the overlays burnt in (set with the bitmap, which
    // a worker may build).
    std::atomic<bool> m_bBitmapOverlays{false};
};

// The label size list walk for an image width: the options' FontSizeType and FontSizeFactor, or
// the annotation font height when sizing by width is off.
int32_t AnnotationFontSizeForWidth(int32_t imageWidth);
