/*
 * Holds one frame's image and a cached bitmap made from it, with one mutex guarding both. Each
 * public method locks the mutex and then calls an unlocked helper (ImageLocked, MakeBitmapLocked);
 * the helpers never lock, because std::mutex cannot be locked twice by the same thread. The image
 * is either lent by the caller or taken out of the source file on first use and owned through
 * m_pOwnedImage. Every fetch writes the layer's colour map and window into the image. The bitmap
 * stays cached until FreeBitmap or Release drops it.
 */
#include "volume/layer.h"

#include "dicom/dicom_file.h"
#include "framework/stage_trace.h"
#include "imaging/image_buffer.h"
#include "volume/frame_bitmap.h"
#include "volume/frame_handover.h"

MCLayer::MCLayer(CDicomFile* source, MCImage* image, bool invert)
    : m_pImage(image), m_bInvert(invert), m_pSource(source)
{}

// m_pImage starts null, so the first ImageLocked call decodes the frame. The inversion comes from
// the file's MONOCHROME1 flag rather than from the caller.
MCLayer::MCLayer(CDicomFile* source, int sourceFrame)
    : m_bInvert(source && source->IsMonochrome1()), m_pSource(source), m_nSourceFrame(sourceFrame),
      m_bOwnsImage(true)
{}

MCLayer::~MCLayer() = default;

MCImage* MCLayer::GetImage()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return ImageLocked();
}

// The caller must already hold m_Mutex. GetImage, ReadImage and the bitmap paths all take it
// first.
MCImage* MCLayer::ImageLocked()
{
    if (!m_pImage) {
        if (!m_pSource)
            return nullptr;
        // An on-demand layer takes the frame out of the file: the file's entry must not keep a
        // pointer to an image this layer deletes at the next window change.
        if (m_bOwnsImage) {
            m_pOwnedImage = TakeFileFrame(*m_pSource, m_nSourceFrame);
            m_pImage = m_pOwnedImage.get();
        } else {
            // A layer that does not own its image keeps the file's own pointer, and the file stays
            // its owner.
            m_pImage = m_pSource->GetFrame(m_nSourceFrame);
        }
        if (!m_pImage)
            return nullptr;
    }
    // Written only when they differ, so that readers of an image already set up never race with
    // a write of the same values.
    if (m_pImage->GetColorMap() != m_nColorMap)
        m_pImage->SetColorMap(m_nColorMap);
    if (MCImageData* data = m_pImage->GetData()) {
        if (data->windowCenter() != m_Window.centre)
            data->setWindowCenter(m_Window.centre);
        if (data->windowWidth() != m_Window.width)
            data->setWindowWidth(m_Window.width);
    }
    return m_pImage;
}

bool MCLayer::ReadImage(const std::function<void(const MCImage&)>& use)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // When an on-demand layer holds no image yet, a temporary copy is decoded and destroyed on
    // return. m_pImage stays null, so a released layer does not start holding memory again.
    if (!m_pImage && m_bOwnsImage && m_pSource) {
        const std::unique_ptr<MCImage> copy = TakeFileFrame(*m_pSource, m_nSourceFrame);
        if (!copy)
            return false;
        use(*copy);
        return true;
    }
    const MCImage* image = ImageLocked();
    if (!image)
        return false;
    use(*image);
    return true;
}

bool MCLayer::MakeBitmap()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return MakeBitmapLocked();
}

bool MCLayer::MakeBitmapLocked()
{
    if (m_pBitmap)
        return true;
    const fw::Stage stage("bitmaps");
    const MCImage* image = ImageLocked();
    if (!image)
        return false;
    // A paletted image is converted to 24 bits on a copy, so the held image keeps its palette. If
    // ConvertTo24 returns 0, no bitmap is made and the call yields false.
    if (MCImage::HasColorPalette(image->GetData())) {
        MCImage copy(*image);
        if (copy.ConvertTo24() != 0)
            m_pBitmap = CreateBitmapFromImage(m_pSource, &copy, m_bInvert, false);
    } else {
        m_pBitmap = CreateBitmapFromImage(m_pSource, image, m_bInvert, false);
    }
    return m_pBitmap != nullptr;
}

QImage* MCLayer::GetBitmap(const std::function<void(QImage&, const MCImage&)>& finish)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_pBitmap)
        return m_pBitmap.get();
    if (!MakeBitmapLocked())
        return nullptr;
    // finish runs only on a newly built bitmap and only while the lock is held, so no other thread
    // can get the pointer before it has been drawn into.
    if (finish && m_pImage)
        finish(*m_pBitmap, *m_pImage);
    return m_pBitmap.get();
}

QImage* MCLayer::PeekBitmap() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The pointer stays valid only until the next FreeBitmap or Release, because the lock is
    // dropped on return.
    return m_pBitmap.get();
}

void MCLayer::SetWindow(const WindowLevelState& state)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The state is also kept in m_Window, so an image decoded later gets this window from
    // ImageLocked.
    m_Window = state;
    if (m_pImage) {
        if (MCImageData* data = m_pImage->GetData()) {
            data->setWindowCenter(state.centre);
            data->setWindowWidth(state.width);
        }
    }
}

void MCLayer::FreeBitmap()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pBitmap.reset();
}

// A layer with a caller-owned image keeps its pointer. An on-demand layer drops both pointers, and
// its next GetImage decodes the frame again.
void MCLayer::Release()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pBitmap.reset();
    if (m_pSource && m_bOwnsImage) {
        m_pImage = nullptr;
        m_pOwnedImage.reset();
    }
}
