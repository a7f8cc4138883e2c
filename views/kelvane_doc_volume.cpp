// The normalised float volume the 3D window reads.
#include "views/kelvane_doc.h"

#include "dicom/dicom_file.h"
#include "framework/app_windows.h"
#include "framework/input.h"
#include "framework/stage_trace.h"
#include "imaging/controls/wait_progress.h"
#include "imaging/image_buffer.h"
#include "volume/frame_workers.h"
#include "volume/layer.h"
#include "volume/normalized_volume.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// One row of samples of type T scaled into floats, as (v - lo) * inv, or as (hi - v) * inv for a
// frame shown inverted; blocks of eight let the compiler use vector instructions at the default
// optimisation level.
template <class T, bool Inverted>
void ScaleRow(const unsigned char* src, float* dst, uint32_t cols, float lo, float hi, float inv)
{
    auto scale = [&](T v) { return (Inverted ? hi - float(v) : float(v) - lo) * inv; };
    uint32_t x = 0;
    for (; x + 8 <= cols; x += 8) {
        T v[8];
        std::memcpy(v, src + size_t(x) * sizeof(T), sizeof v);
        for (int k = 0; k < 8; ++k)
            dst[x + k] = scale(v[k]);
    }
    for (; x < cols; ++x) {
        T v;
        std::memcpy(&v, src + size_t(x) * sizeof(T), sizeof v);
        dst[x] = scale(v);
    }
}

template <class T>
void ScaleRow(const unsigned char* src, float* dst, uint32_t cols, float lo, float hi, float inv,
              bool inverted)
{
    if (inverted)
        ScaleRow<T, true>(src, dst, cols, lo, hi, inv);
    else
        ScaleRow<T, false>(src, dst, cols, lo, hi, inv);
}

// Writes the overlap of the frame with the w x h slab, each sample scaled as (v - lo) / (hi - lo),
// or (hi - v) / (hi - lo) for grey frames shown inverted (MONOCHROME1, where low values are the
// bright ones), so the surface and the threshold mean the same as for MONOCHROME2 data. The rest of
// the slab keeps its zeros. Reads no further than the frame's own pixels.
void FillSlab(float* slab, uint32_t w, uint32_t h, const MCImage& image, bool inverted, float lo, float hi,
              float r)
{
    const MCImageData* data = image.GetData();
    const unsigned char* bits = image.GetBits();
    if (!data || !bits)
        return;
    const uint32_t fw = image.GetWidth(), fh = image.GetHeight();
    const int depth = data->bitsPerPixel();
    const uint32_t bytes = depth == 8 ? 1 : depth == 16 ? 2 : depth == 24 ? 3 : depth == 32 ? 4 : 0;
    if (bytes == 0 || fw == 0 || fh == 0)
        return;
    // The pixels end where the block ends; a frame whose block is shorter than its size claims
    // is read only as far as whole rows go.
    const uint64_t available = image.GetDataSizeBytes() > uint64_t(bits - data->header)
                                   ? image.GetDataSizeBytes() - uint64_t(bits - data->header)
                                   : 0;
    const uint64_t rowBytes = uint64_t(fw) * bytes;
    const uint32_t rows = uint32_t(std::min<uint64_t>({fh, h, available / rowBytes}));
    const uint32_t cols = std::min(fw, w);
    const float inv = 1.0f / r;
    for (uint32_t y = 0; y < rows; ++y) {
        const unsigned char* src = bits + uint64_t(y) * rowBytes;
        float* dst = slab + uint64_t(y) * w;
        switch (depth) {
        case 8: ScaleRow<uint8_t>(src, dst, cols, lo, hi, inv, inverted); break;
        case 16:
            if (data->isSigned())
                ScaleRow<int16_t>(src, dst, cols, lo, hi, inv, inverted);
            else
                ScaleRow<uint16_t>(src, dst, cols, lo, hi, inv, inverted);
            break;
        default:  // colour: the grey of the three channels
            for (uint32_t x = 0; x < cols; ++x) {
                const unsigned char* p = src + uint64_t(x) * bytes;
                dst[x] = ((float(p[0]) + float(p[1]) + float(p[2])) / 3.0f - lo) * inv;
            }
            break;
        }
    }
}

}  // namespace

void MCVolumeBlockDeleter::operator()(float* p) const
{
    if (p)
        munmap(p, bytes);
}

bool CKelvaneDoc::BuildNormalizedVolume()
{
    const fw::Stage stage("volume");
    FreeVolume();
    ReleaseHiddenFrames();
    const uint32_t n = m_Series.GetFrameCount();
    const uint32_t w = uint32_t(std::max(GetImageWidth(), 0));
    const uint32_t h = uint32_t(std::max(GetImageHeight(), 0));
    const uint64_t count = uint64_t(n) * w * h;
    if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(float))
        return false;
    // Zeroed, so a frame without image leaves a black slab.
    const size_t bytes = size_t(count) * sizeof(float);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    // No huge pages asked for: where the page cache holds the free memory, the kernel compacts for
    // them at the first touch, which took longer than the whole build on ordinary pages.
    m_pVolume = std::unique_ptr<float[], MCVolumeBlockDeleter>(static_cast<float*>(block),
                                                               MCVolumeBlockDeleter{bytes});
    // The block may be the one the volume before had: the number tells the two apart.
    m_nVolumeIdentity = MCNewVolumeIdentity();
    m_nVolumeWidth = int(w);
    m_nVolumeHeight = int(h);

    fw::WaitCursor wait;
    std::vector<MCLayer*> layers(n, nullptr);
    for (uint32_t z = 0; z < n; ++z)
        if (MCSeriesFrame* frame = m_Series.GetDisplayFrame(z))
            layers[z] = frame->m_pLayer.get();
    // A file's range covers the frames decoded so far. Decoded on demand, a file of several frames
    // may have decoded only some of them yet; then its frames are read once for their range before
    // the fill. The open has mostly decoded every frame already (the reslices, or the count of the
    // frames that cannot be shown), and the file knows.
    auto rangeComplete = [](const CDicomFile& file) {
        for (uint32_t k = 0; k < file.GetFrameCount(); ++k)
            if (file.GetFrameOutcome(int(k)) == CDicomFile::FrameOutcome::NotTried)
                return false;
        return true;
    };
    const bool rangePass =
        m_Series.m_bOnDemand &&
        std::any_of(m_Series.m_Files.begin(), m_Series.m_Files.end(), [&](const auto& file) {
            return file && file->GetFrameCount() > 1 && !rangeComplete(*file);
        });
    MCDlgWaitProgress progress(fw::mainFrame());
    progress.Create(fw::mainFrame());
    progress.SetRange(0, int(rangePass ? 2 * n : n));
    int passBase = 0;
    auto step = [&](uint32_t done) {
        const uint32_t z = std::min(done, n - 1);
        progress.Step(QString::asprintf("Processing frame %d from %d...", int(z), int(n)),
                      passBase + int(z) + 1);
    };
    if (rangePass) {
        RunOnFrameWorkers(
            n,
            [&](uint32_t z) {
                if (MCLayer* layer = layers[z])
                    layer->ReadImage([](const MCImage&) {});
            },
            step);
        passBase = int(n);
    }

    int64_t lo = 268435455, hi = -268435455;
    const size_t files = std::min<size_t>(m_Series.m_Files.size(), n);
    for (size_t i = 0; i < files; ++i) {
        lo = std::min<int64_t>(lo, m_Series.m_Files[i]->GetMinPixelValue());
        hi = std::max<int64_t>(hi, m_Series.m_Files[i]->GetMaxPixelValue());
    }
    if (lo > hi)
        lo = hi = 0;
    float r = float(hi - lo);
    if (r == 0)
        r = 1.0f;

    // A frame is read as its layer holds it; one decoded on demand only for this is dropped again,
    // so the build needs a decoded frame per worker beyond the block.
    float* volume = m_pVolume.get();
    const uint64_t slabSize = uint64_t(w) * h;
    RunOnFrameWorkers(
        n,
        [&](uint32_t z) {
            // Each frame as the panes show it: inverted when its own file is MONOCHROME1.
            if (MCLayer* layer = layers[z])
                layer->ReadImage([&](const MCImage& image) {
                    FillSlab(volume + z * slabSize, w, h, image, layer->IsInverted(), float(lo), float(hi),
                             r);
                });
        },
        step);
    progress.DestroyWindow();
    return true;
}

void CKelvaneDoc::TurnVolume()
{
    if (!m_pVolume)
        return;
    // Each slab is made from its own frame alone, so where the frames keep the size the volume was
    // made at the slabs only change places; otherwise the volume is made again.
    const uint32_t n = m_Series.GetFrameCount();
    if (GetImageWidth() != m_nVolumeWidth || GetImageHeight() != m_nVolumeHeight) {
        BuildNormalizedVolume();
        return;
    }
    const fw::Stage stage("volume");
    const size_t slab = size_t(m_nVolumeWidth) * size_t(m_nVolumeHeight);
    float* volume = m_pVolume.get();
    RunOnFrameWorkers(
        n / 2,
        [&](uint32_t z) {
            float* a = volume + z * slab;
            std::swap_ranges(a, a + slab, volume + (n - 1 - z) * slab);
        },
        [](uint32_t) {});
    // A new volume to whoever kept something made from the old one (the 3D window's texture).
    m_nVolumeIdentity = MCNewVolumeIdentity();
}
