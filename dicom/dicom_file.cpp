// A DICOM file with its frames: loading, the frame array and when frames are decoded.

#include "dicom/dicom_file.h"

#include "imaging/image_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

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
    m_bHaveRange = other->m_bHaveRange;
}

CDicomFile::~CDicomFile() { Clear(); }

// ---- the frame array ---------------------------------------------------------------------------

bool CDicomFile::MakeFrameArray(uint32_t count)
{
    FreeFrameArray();
    // A frame count beyond the file's size cannot be right: every frame takes some of its bytes.
    if (count > 0 && m_nInputSize > 0 && int64_t(count) > m_nInputSize)
        return false;
    try {
        m_Frames.resize(count);
        m_FrameTrials.resize(count);
    } catch (const std::bad_alloc&) {
        FreeFrameArray();
        return false;
    }
    m_bFrameArray = true;
    m_bOwnsFrames = true;
    return true;
}

void CDicomFile::DeleteFrameImages()
{
    for (auto& frame : m_Frames)
        frame.reset();
}

void CDicomFile::FreeFrameArray()
{
    std::vector<std::unique_ptr<MCImage>>().swap(m_Frames);
    std::vector<FrameTrial>().swap(m_FrameTrials);
    m_bFrameArray = false;
}

void CDicomFile::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Reset();
    FreeFrameArray();
    m_bOwnsFrames = true;
    m_nMinPixelValue = m_nMaxPixelValue = 0;
    m_bHaveRange = false;
    m_NativeFrames = NativeFrames();
    m_EncapsulatedFrames = EncapsulatedFrames();
}

// ---- loads ---------------------------------------------------------------------------------------

bool CDicomFile::Load(const QString& path, bool decodeAllFrames) { return LoadWith(path, decodeAllFrames); }

bool CDicomFile::Load(std::span<const uint8_t> bytes, bool decodeAllFrames)
{
    return LoadWith(bytes, decodeAllFrames);
}

bool CDicomFile::LoadFirstFrame(const QString& path) { return LoadFirstFrameWith(path); }

bool CDicomFile::LoadFirstFrame(std::span<const uint8_t> bytes) { return LoadFirstFrameWith(bytes); }

template <class Source>
bool CDicomFile::LoadWith(const Source& source, bool decodeAllFrames)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Clear();
    m_bDecodeAllFrames = decodeAllFrames;
    if (!LoadFull(source)) {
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
    // Native frames decoded on demand read their own bytes from the file again.
    if (IsNativeCompressionName(GetCompressionName()))
        KeepNativeFrameLayout();
    else
        KeepEncapsulatedFrameLayout();
    // One native frame is read again from the file whenever it is decoded, so its bytes need not
    // stay in memory.
    if (count == 1 && std::strcmp(GetCompressionName(), kCompressionNone) == 0)
        RemoveTag(0x7FE0, 0x0010);
    m_bPixelDataResident = false;
    DetectFileKind();
    return true;
}

template <class Source>
bool CDicomFile::LoadFirstFrameWith(const Source& source)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Clear();
    if (!LoadFirstFrameOnly(source))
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
    if (!m_bFrameArray || index < 0 || index >= m_nNumberOfFrames || size_t(index) >= m_Frames.size())
        return nullptr;
    if (!m_Frames[size_t(index)])
        DecodeFrame(index);
    return m_Frames[size_t(index)].get();
}

bool CDicomFile::DecodeFrame(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_bFrameArray || index < 0 || index >= m_nNumberOfFrames || size_t(index) >= m_Frames.size())
        return false;
    if (m_Frames[size_t(index)])
        return true;
    // A frame that cannot be had fails at once when asked again: the paints of its black pane and
    // the commands' update rules ask often, and the same bytes would fail the same way. One that ran
    // out of memory is decoded again only once memory may be there for it: an image was freed since
    // (a frame released, a series closed), or the open gives it its last try (AllowMemoryRetry).
    FrameTrial& trial = m_FrameTrials[size_t(index)];
    if (IsLastingFailure(trial.failure))
        return false;
    const uint64_t freed = MCImage::ImagesFreed();
    if (trial.failure == FrameFailure::NoMemory && trial.imagesFreedAtFailure == freed)
        return false;
    FrameFailure why = FrameFailure::None;
    std::unique_ptr<MCImage> image;
    ++trial.decodings;
    try {
        image = DecodeOneFrame(index, why);
    } catch (const std::bad_alloc&) {
        image.reset();
        why = FrameFailure::NoMemory;
    }
    // After a first-frame load the other frames fail for want of their bytes, not for what they are.
    const bool partial = m_bFirstFrameOnly && index > 0;
    if (image) {
        trial.decodes = true;
        trial.failure = FrameFailure::None;
    } else if (!partial) {
        trial.failure = why;
        trial.imagesFreedAtFailure = freed;
    }
    m_Frames[size_t(index)] = std::move(image);
    return m_Frames[size_t(index)] != nullptr;
}

CDicomFile::FrameOutcome CDicomFile::GetFrameOutcome(int index, FrameFailure* why) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (why)
        *why = FrameFailure::None;
    if (index < 0 || size_t(index) >= m_FrameTrials.size())
        return FrameOutcome::NotTried;
    const FrameTrial& trial = m_FrameTrials[size_t(index)];
    if (trial.decodes)
        return FrameOutcome::Decodes;
    if (why)
        *why = trial.failure;
    return IsLastingFailure(trial.failure) ? FrameOutcome::Fails : FrameOutcome::NotTried;
}

void CDicomFile::AllowMemoryRetry(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (index >= 0 && size_t(index) < m_FrameTrials.size())
        m_FrameTrials[size_t(index)].imagesFreedAtFailure = kNoFailureMark;
}

uint32_t CDicomFile::GetFrameDecodings(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return index >= 0 && size_t(index) < m_FrameTrials.size() ? m_FrameTrials[size_t(index)].decodings : 0;
}

std::unique_ptr<MCImage> CDicomFile::TakeFrame(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!GetFrame(index))
        return nullptr;
    return std::move(m_Frames[size_t(index)]);
}

std::vector<std::unique_ptr<MCImage>> CDicomFile::TakeFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (size_t i = 0; i < m_Frames.size(); ++i)
        GetFrame(int(i));
    std::vector<std::unique_ptr<MCImage>> taken(m_Frames.size());
    for (size_t i = 0; i < m_Frames.size(); ++i)
        taken[i] = std::move(m_Frames[i]);
    m_bOwnsFrames = false;
    return taken;
}

bool CDicomFile::DecodeAllFrames()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const uint32_t count = m_nNumberOfFrames > 0 ? uint32_t(m_nNumberOfFrames) : 0;
    if (!MakeFrameArray(count))
        return false;
    const uint32_t n = m_bFirstFrameOnly ? std::min<uint32_t>(count, 1) : count;
    const int depth = GetFrameDepth();
    // Every frame is decoded anew, so the file's range is taken anew from them.
    m_nMinPixelValue = m_nMaxPixelValue = 0;
    m_bHaveRange = false;
    const char* name = GetCompressionName();

    try {
        if (HasDecodablePixelDescription())
            DecodeFramesAtLoad(n, depth, name);
    } catch (const std::bad_alloc&) {
        // The frames that failed are tried again one by one below.
    }
    FinishDecodeAll();
    return true;
}

void CDicomFile::DecodeFramesAtLoad(uint32_t n, int depth, const char* name)
{
    // A frame that fails here is fetched again below, which tells why.
    FrameFailure why = FrameFailure::None;
    if (IsNativeCompressionName(name)) {
        for (uint32_t i = 0; i < n; ++i) {
            m_Frames[i] = DecodeNativeFrame(int(i), depth, why);
            m_FrameTrials[i].decodes = m_Frames[i] != nullptr;
        }
        return;
    }
    // Each compressed frame goes from its codec straight into its image. The first frame that
    // fails ends this pass, as a failing codec ends the all-frames form; the frames after it get
    // their second chance from the one-frame form when the frames are fetched.
    for (uint32_t i = 0; i < n; ++i) {
        m_Frames[i] = DecodeCompressedFrame(int(i), depth, why);
        if (!m_Frames[i])
            break;
        m_FrameTrials[i].decodes = true;
    }
}

void CDicomFile::FinishDecodeAll()
{
    // Every frame is fetched once; a missing one gets a second chance with the one-frame decoder.
    bool complete = true;
    for (size_t i = 0; i < m_Frames.size() && complete; ++i)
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
    if (r == 0 || r == 1)
        return true;
    const int mode = IsPaletteColor() ? 0 : 1;
    bool all = true;
    for (auto& frame : m_Frames) {
        MCImage* image = frame.get();
        if (!image)
            continue;
        const double height = double(image->GetHeight()) * r + 0.5;
        const int newHeight = height < 1 ? 1 : height > double(INT32_MAX) ? INT32_MAX : int(height);
        if (!image->Resize(int(image->GetWidth()), newHeight, mode)) {
            // Out of memory: the image lost its data, so the frame is gone.
            frame.reset();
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
    if (index < 0 || size_t(index) >= m_Frames.size())
        return nullptr;
    return m_Frames[size_t(index)].get();
}

void CDicomFile::FreeFrame(int index)
{
    std::unique_ptr<MCImage> image;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (index >= 0 && size_t(index) < m_Frames.size())
        image = std::move(m_Frames[size_t(index)]);
}

uint32_t CDicomFile::GetFrameCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return uint32_t(m_Frames.size());
}

bool CDicomFile::HasFrameArray() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_bFrameArray;
}

bool CDicomFile::OwnsFrames() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_bOwnsFrames;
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
