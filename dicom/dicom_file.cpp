// A DICOM file with its frames: loading, the frame array and when frames are decoded.

#include "dicom/dicom_file.h"

#include "imaging/image_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool IsNativeName(const char* name)
{
    return std::strcmp(name, kCompressionNone) == 0 || std::strcmp(name, kCompressionUnknown) == 0;
}

}  // namespace

CDicomFile::CDicomFile() = default;

CDicomFile::CDicomFile(const CDicomFile* other)
{
    if (!other)
        return;
    std::lock_guard<std::recursive_mutex> otherLock(other->m_Mutex);
    try {
        for (const auto& tag : other->GetTags()) {
            if (!tag || tag->GetGroup() == 0x7FE0)
                continue;
            AppendTag(std::make_unique<CDicomTag>(tag.get()));
        }
    } catch (const std::bad_alloc&) {
        // What was copied stays; the pixel-module values are derived from it below.
    }
    Fill(m_Tags);
    m_bPart10 = other->m_bPart10;
    m_bExplicitVR = other->m_bExplicitVR;
    m_bLittleEndian = other->m_bLittleEndian;
    m_bGroupLengths = other->m_bGroupLengths;
    ApplyTransferSyntax();
    m_bWindowPresent = other->m_bWindowPresent;
    m_Window = other->m_Window;
    m_bDecodeAllFrames = other->m_bDecodeAllFrames;
    m_bDecodeOnDemand = other->m_bDecodeOnDemand;
    m_nMinPixelValue = other->m_nMinPixelValue;
    m_nMaxPixelValue = other->m_nMaxPixelValue;
}

CDicomFile::~CDicomFile() { Clear(); }

// ---- the frame array ---------------------------------------------------------------------------

bool CDicomFile::MakeFrameArray(uint32_t count)
{
    FreeFrameArray();
    if (count == 0)
        return true;
    // A frame count beyond the file's size cannot be right: every frame takes some of its bytes.
    if (m_nInputSize > 0 && int64_t(count) > m_nInputSize)
        return false;
    m_pFrames = static_cast<MCImage**>(std::calloc(count, sizeof(MCImage*)));
    if (!m_pFrames)
        return false;
    m_nFrameCount = count;
    return true;
}

void CDicomFile::DeleteFrameImages()
{
    if (!m_pFrames)
        return;
    for (uint32_t i = 0; i < m_nFrameCount; ++i) {
        if (m_bOwnsFrames)
            delete m_pFrames[i];
        m_pFrames[i] = nullptr;
    }
}

void CDicomFile::FreeFrameArray()
{
    DeleteFrameImages();
    std::free(m_pFrames);
    m_pFrames = nullptr;
    m_nFrameCount = 0;
}

void CDicomFile::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Reset();
    FreeFrameArray();
}

// ---- loads ---------------------------------------------------------------------------------------

bool CDicomFile::Load(const QString& path, bool decodeAllFrames)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Clear();
    m_bDecodeAllFrames = decodeAllFrames;
    if (!LoadFull(path)) {
        Clear();
        return false;
    }
    if (decodeAllFrames && !DecodeAllFrames()) {
        Clear();
        return false;
    }
    DetectFileKind();
    return true;
}

bool CDicomFile::LoadLazy(const QString& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Clear();
    if (!LoadFull(path)) {
        Clear();
        return false;
    }
    m_bDecodeAllFrames = false;
    m_bDecodeOnDemand = true;
    const uint32_t count = m_nNumberOfFrames > 0 ? uint32_t(m_nNumberOfFrames) : 0;
    if (!MakeFrameArray(count))
        return false;
    // One native frame is read again from the file whenever it is decoded, so its bytes need not
    // stay in memory.
    if (count == 1 && std::strcmp(GetCompressionName(), kCompressionNone) == 0)
        RemoveTag(0x7FE0, 0x0010);
    m_bPixelDataResident = false;
    DetectFileKind();
    return true;
}

bool CDicomFile::LoadFirstFrame(const QString& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Clear();
    if (!LoadFirstFrameOnly(path))
        return false;
    if (!DecodeAllFrames())
        return false;
    DetectFileKind();
    return true;
}

// ---- frames --------------------------------------------------------------------------------------

MCImage* CDicomFile::GetFrame(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // The index must name an entry the array really holds, whatever the data set says.
    if (!m_pFrames || index < 0 || index >= m_nNumberOfFrames || uint32_t(index) >= m_nFrameCount)
        return nullptr;
    if (!m_pFrames[index])
        DecodeFrame(index);
    return m_pFrames[index];
}

bool CDicomFile::DecodeFrame(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pFrames || index < 0 || index >= m_nNumberOfFrames || uint32_t(index) >= m_nFrameCount)
        return false;
    if (m_pFrames[index])
        return true;
    MCImage* image = nullptr;
    try {
        const int depth = GetFrameDepth();
        const char* name = GetCompressionName();
        image = IsNativeName(name) ? DecodeNativeFrame(index, depth) : DecodeCompressedFrame(index, depth);
    } catch (const std::bad_alloc&) {
        image = nullptr;
    }
    m_pFrames[index] = image;
    return image != nullptr;
}

bool CDicomFile::DecodeAllFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const uint32_t count = m_nNumberOfFrames > 0 ? uint32_t(m_nNumberOfFrames) : 0;
    if (!MakeFrameArray(count))
        return false;
    const uint32_t n = m_bFirstFrameOnly ? std::min<uint32_t>(count, 1) : count;
    const int depth = GetFrameDepth();
    const char* name = GetCompressionName();

    try {
        DecodeFramesAtLoad(n, depth, name);
    } catch (const std::bad_alloc&) {
        // The frames that failed are tried again one by one below.
    }
    FinishDecodeAll();
    return true;
}

void CDicomFile::DecodeFramesAtLoad(uint32_t n, int depth, const char* name)
{
    if (IsNativeName(name)) {
        for (uint32_t i = 0; i < n; ++i)
            m_pFrames[i] = DecodeNativeFrame(int(i), depth);
    } else {
        bool decoded = false;
        if (std::strcmp(name, kCompressionJpeg) == 0 || std::strcmp(name, kCompressionJpegLossless) == 0)
            decoded = DecodeJpegFrames();
        else if (std::strcmp(name, kCompressionJpeg2000Lossless) == 0 ||
                 std::strcmp(name, kCompressionJpeg2000Lossy) == 0)
            decoded = DecodeJpeg2000Frames();
        else if (std::strcmp(name, kCompressionRle) == 0)
            decoded = DecodeRleFrames();
        // The all-frames decoders leave the decoded frames in the frame list.
        const auto* pixelData = dynamic_cast<const CDicomTag7FE0*>(FindTag(0x7FE0, 0x0010));
        if (decoded && pixelData) {
            for (uint32_t i = 0; i < n; ++i)
                m_pFrames[i] = DecodeFrameBytes(pixelData->GetFrameBuffer(i),
                                                pixelData->GetFrameBufferLength(i), depth, true);
        }
    }
}

void CDicomFile::FinishDecodeAll()
{
    // Every frame is fetched once; a missing one gets a second chance with the one-frame decoder.
    bool complete = true;
    for (uint32_t i = 0; i < m_nFrameCount && complete; ++i)
        complete = GetFrame(int(i)) != nullptr;
    // Frames fetched late are corrected too, so that all frames of the file keep one size.
    if (complete)
        complete = ApplyPixelAspectRatio();
    if (complete)
        RemoveTag(0x7FE0, 0x0010);
    else
        SwitchToOnDemand();
}

bool CDicomFile::ApplyPixelAspectRatio()
{
    const double r = m_dPixelAspectRatio;
    if (r == 0 || r == 1 || !m_pFrames)
        return true;
    const int mode = IsPaletteColor() ? 0 : 1;
    bool all = true;
    for (uint32_t i = 0; i < m_nFrameCount; ++i) {
        MCImage* image = m_pFrames[i];
        if (!image)
            continue;
        const double height = double(image->GetHeight()) * r + 0.5;
        const int newHeight = height < 1 ? 1 : height > double(INT32_MAX) ? INT32_MAX : int(height);
        if (!image->Resize(int(image->GetWidth()), newHeight, mode)) {
            // Out of memory: the image lost its data, so the frame is gone.
            delete image;
            m_pFrames[i] = nullptr;
            all = false;
        }
    }
    return all;
}

void CDicomFile::SwitchToOnDemand()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_bDecodeAllFrames = false;
    m_bPixelDataResident = true;
    m_bDecodeOnDemand = true;
    DeleteFrameImages();
}

MCImage* CDicomFile::PeekFrame(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pFrames || index < 0 || uint32_t(index) >= m_nFrameCount)
        return nullptr;
    return m_pFrames[index];
}

MCImage* CDicomFile::DetachFrame(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_pFrames || index < 0 || uint32_t(index) >= m_nFrameCount)
        return nullptr;
    MCImage* image = m_pFrames[index];
    m_pFrames[index] = nullptr;
    return image;
}

void CDicomFile::FreeFrame(int index) { delete DetachFrame(index); }

uint32_t CDicomFile::GetFrameCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_nFrameCount;
}

bool CDicomFile::HasFrameArray() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_pFrames != nullptr;
}

int32_t CDicomFile::GetMinPixelValue() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_nMinPixelValue;
}

int32_t CDicomFile::GetMaxPixelValue() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_nMaxPixelValue;
}
