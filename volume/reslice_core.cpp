/*
 * Builds reslice images from a stack of frames. Each frame's pixels along a line's path become one
 * row, so the image is one column per path point and one row per frame. ResliceAlongLine gathers
 * those rows through GatherPath, then may stretch the result to the size ResliceTargetSize derives
 * from the line's length, the slice ratio and the shear. JoinImages and JoinCurveSegments set such
 * images side by side on one canvas. ResliceWorkers keeps two threads that each run one body per
 * Run call, given index 0 or 1.
 */
#include "volume/reslice_core.h"

#include "framework/stage_trace.h"
#include "imaging/image_block.h"
#include "volume/cross_lines.h"
#include "volume/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

QString NotEnoughMemoryMessage() { return QStringLiteral("There is not enough memory!    "); }

// The ratio of the slice step to the row spacing, by which the frame count is multiplied to get
// the reslice height. Slice spacing is preferred over thickness, and a row spacing of 0 counts as
// 1. For example, slice spacing 2.5 over row spacing 0.5 gives 5, so 40 frames make 200 rows.
double SliceRatioFrom(const SliceRatioInput& in)
{
    if (!in.hasPixelSpacing) {
        return 1.0;
    }
    const double row = in.rowSpacing == 0 ? 1.0 : in.rowSpacing;
    double ratio = 1.0;
    if (in.hasSliceSpacing) {
        ratio = in.sliceSpacing / row;
    } else if (in.hasThickness) {
        ratio = in.thickness / row;
    }
    // A garbage spacing or a thickness of 0 or below would give reslices of no or negative height.
    if (!std::isfinite(ratio) || ratio <= 0) {
        return 1.0;
    }
    return ratio;
}

// Returns the first non-null frame, or null for an empty or all-null span; every other frame is
// checked against its size and depth.
const MCImageData* ReferenceFrame(std::span<const MCImageData* const> frames)
{
    for (const MCImageData* frame : frames) {
        if (frame) {
            return frame;
        }
    }
    return nullptr;
}

namespace {

// A frame the gather may read: present and of the size and depth of the reference frame.
bool Readable(const MCImageData* frame, const MCImageData* first)
{
    return frame && frame->width() == first->width() && frame->height() == first->height() &&
           frame->bitsPerPixel() == first->bitsPerPixel();
}

// B is the pixel size in bytes, fixed at compile time so each memcpy has a constant length. Frame
// i fills output row i, and unreadable frames and points with offset -1 leave the output as it
// was.
template <size_t B>
void GatherRows(unsigned char* out, std::span<const MCImageData* const> frames, const int64_t* offsets,
                size_t count)
{
    const MCImageData* first = ReferenceFrame(frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        unsigned char* dst = out + i * count * B;
        if (!Readable(frames[i], first)) {
            continue;
        }
        const unsigned char* src = MCImage::GetDataBits(frames[i]);
        // The next frame's points are requested while this frame's are copied: every point is a
        // cache miss of its own (the path crosses rows), and the frames are separate blocks.
        const unsigned char* next = i + 1 < frames.size() && Readable(frames[i + 1], first)
                                        ? MCImage::GetDataBits(frames[i + 1])
                                        : nullptr;
        for (size_t j = 0; j < count; ++j) {
            const int64_t o = offsets[j];
            if (o >= 0) {
                if (next) {
                    __builtin_prefetch(next + size_t(o) * B);
                }
                std::memcpy(dst + j * B, src + size_t(o) * B, B);
            }
        }
    }
}

// The rare sheared form: every row moves the points, so each is tested against the frame anew.
void GatherSheared(unsigned char* out, std::span<const MCImageData* const> frames,
                   std::span<const MCPoint> path, int32_t shearX, int32_t shearY, size_t bytes)
{
    const MCImageData* first = ReferenceFrame(frames);
    const int64_t w = first->width(), h = first->height();
    const int64_t n1 = int64_t(frames.size()) - 1;
    for (size_t i = 0; i < frames.size(); ++i) {
        unsigned char* dst = out + i * path.size() * bytes;
        if (!Readable(frames[i], first)) {
            continue;
        }
        const unsigned char* src = MCImage::GetDataBits(frames[i]);
        // Frame i is shifted by i/(n-1) of the shear, truncated: with shearX 10 over 5 frames,
        // frame 2 moves 5 and frame 3 moves 7. A single frame (n1 of 0) is not shifted, which also
        // avoids dividing by zero.
        const int64_t dx = n1 > 0 ? int64_t(i) * shearX / n1 : 0;
        const int64_t dy = n1 > 0 ? int64_t(i) * shearY / n1 : 0;
        for (size_t j = 0; j < path.size(); ++j) {
            const int64_t x = path[j].x + dx, y = path[j].y + dy;
            // The shift can push any point off the frame, so each is bounds-checked per frame.
            if (x >= 0 && x < w && y >= 0 && y < h) {
                std::memcpy(dst + j * bytes, src + size_t(y * w + x) * bytes, bytes);
            }
        }
    }
}

}  // namespace

// Writes nothing unless out is exactly path.size() wide and frames.size() tall, has the reference
// depth, and that depth is a whole 1 to 4 bytes.
void GatherPath(MCImageData* out, std::span<const MCImageData* const> frames, std::span<const MCPoint> path,
                int32_t shearX, int32_t shearY)
{
    const MCImageData* first = ReferenceFrame(frames);
    if (!out || !first || path.empty()) {
        return;
    }
    const size_t bytes = first->bitsPerPixel() / 8u;
    if (first->bitsPerPixel() % 8 != 0 || bytes < 1 || bytes > 4 ||
        out->bitsPerPixel() != first->bitsPerPixel() || out->width() != path.size() ||
        out->height() != frames.size()) {
        return;
    }
    unsigned char* dst = MCImage::GetDataBits(out);
    if (shearX != 0 || shearY != 0) {
        GatherSheared(dst, frames, path, shearX, shearY, bytes);
        return;
    }
    // Each point's place in a frame once, -1 outside; the rows then only copy.
    const int64_t w = first->width(), h = first->height();
    std::vector<int64_t> offsets(path.size());
    for (size_t j = 0; j < path.size(); ++j) {
        const int64_t x = path[j].x, y = path[j].y;
        // A linear pixel index, for example point (10, 3) in a 512-wide frame gives 3*512+10 =
        // 1546.
        offsets[j] = x >= 0 && x < w && y >= 0 && y < h ? y * w + x : -1;
    }
    // Picks the fixed-size copy loop: a 24-bit frame gives bytes 3 and GatherRows<3>.
    switch (bytes) {
    case 1: GatherRows<1>(dst, frames, offsets.data(), path.size()); break;
    case 2: GatherRows<2>(dst, frames, offsets.data(), path.size()); break;
    case 3: GatherRows<3>(dst, frames, offsets.data(), path.size()); break;
    case 4: GatherRows<4>(dst, frames, offsets.data(), path.size()); break;
    default: break;
    }
}

// For a circle the width is the circumference; for a line it is the diagonal with both end pixels
// counted. From (0,0) to (3,4), dx is 4 and dy is 5, about 6.4 before rounding. The height is the
// hypotenuse of the scaled frame count and the shear length: 40 frames at ratio 5 with shear
// (30,40) gives sqrt(200²+50²), about 206. Both are held to at least 1.
ResliceSize ResliceTargetSize(const MCLine& line, uint32_t frameCount, double ratio, int32_t shearX,
                              int32_t shearY)
{
    ResliceSize s;
    if (line.m_nKind == MCLine::Circle && line.m_nRadius != 0) {
        s.width = RoundSize64(double(line.m_nRadius) * 2 * 3.141592653589793);
    } else {
        const double dx = double(line.m_x1) - line.m_x0 + 1;
        const double dy = double(line.m_y1) - line.m_y0 + 1;
        s.width = RoundSize64(std::sqrt(dx * dx + dy * dy));
    }
    const double rows = double(RoundSize64(double(frameCount) * ratio));
    const double shear = double(RoundSize64(std::sqrt(double(shearX) * shearX + double(shearY) * shearY)));
    s.height = RoundSize64(std::sqrt(rows * rows + shear * shear));
    s.width = std::max<int64_t>(s.width, 1);
    s.height = std::max<int64_t>(s.height, 1);
    return s;
}

std::unique_ptr<MCImage> ResliceAlongLine(const ResliceStack& stack, MCLine& line, int32_t shearX,
                                          int32_t shearY, bool resize, ResliceStatus& status)
{
    status = ResliceStatus::Nothing;
    const MCImageData* first = ReferenceFrame(stack.frames);
    // The frame count becomes the image height, so it must fit in 32 bits.
    if (!first || line.GetPathCount() == 0 || stack.frames.size() > std::numeric_limits<uint32_t>::max()) {
        return nullptr;
    }
    const int bits = first->bitsPerPixel();
    const uint32_t c = line.GetPathCount();
    const uint32_t n = uint32_t(stack.frames.size());
    std::unique_ptr<MCImage> image(MCImage::Create(c, n, bits, uint32_t(first->minimum())));
    if (!image || !image->GetData()) {
        status = ResliceStatus::NoMemory;
        return nullptr;
    }
    MCImageData* d = image->GetData();
    // Only the first three bytes of each of the 256 palette entries are copied; each entry's
    // fourth byte keeps what the new image was made with.
    if (bits == 8) {
        for (int e = 0; e < 256; ++e) {
            std::memcpy(d->palette() + 4 * e, first->palette() + 4 * e, 3);
        }
    } else if (bits == 16 && first->isSigned()) {
        d->setSigned(1);
    }
    GatherPath(d, stack.frames, line.Path(), shearX, shearY);
    d->setWindowCenter(stack.windowCenter);
    d->setWindowWidth(stack.windowWidth);
    MCImage::RecalcMinMax(d);

    const ResliceSize target = ResliceTargetSize(line, n, stack.ratio, shearX, shearY);
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // The line keeps the target size even where no image of that size could exist (held at the
    // 32-bit limit); only the resize itself is refused then.
    line.m_nResliceWidth = int32_t(std::min(target.width, kMax));
    line.m_nResliceHeight = int32_t(std::min(target.height, kMax));
    // The resize is done only when the target differs from the gathered c by n size.
    if (resize && (target.width != c || target.height != n)) {
        if (target.width > kMax || target.height > kMax) {
            status = ResliceStatus::NoMemory;
            return nullptr;
        }
        MCImageData* sized = MCImage::ResizeBilinear(d, int(target.width), int(target.height));
        if (!sized) {
            status = ResliceStatus::NoMemory;
            return nullptr;
        }
        image->SetData(sized);
    }
    status = ResliceStatus::Done;
    return image;
}

// The needed size plus an eighth, capped at the 32-bit maximum: 800000 bytes gives 900000.
size_t JoinRoom(uint64_t needed)
{
    return size_t(std::min<uint64_t>(needed + needed / 8, std::numeric_limits<uint32_t>::max()));
}

// The width is the sum of the parts' widths, and the height is the first nonzero height among
// them. A width or height above the 32-bit limit, or parts of mixed bit depth, returns null with
// NoMemory.
std::unique_ptr<MCImage> JoinImages(std::span<const MCImage* const> images, ResliceStatus& status,
                                    std::span<const SampleRange> ranges, size_t* capacity)
{
    const fw::Stage stage("join");
    status = ResliceStatus::Nothing;
    int64_t total = 0;
    int64_t height = 0;
    for (const MCImage* image : images) {
        total += image->GetWidth();
        if (height == 0) {
            height = image->GetHeight();
        }
    }
    if (images.empty() || total == 0 || height == 0) {
        return nullptr;
    }
    if (total > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max()) {
        status = ResliceStatus::NoMemory;
        return nullptr;
    }
    bool rowsCovered = true;
    for (size_t k = 1; k < images.size(); ++k) {
        if (images[k]->GetData()->bitsPerPixel() != images[0]->GetData()->bitsPerPixel()) {
            status = ResliceStatus::NoMemory;
            return nullptr;
        }
        // rowsCovered holds only when every later part is exactly as tall as the canvas.
        rowsCovered = rowsCovered && images[k]->GetHeight() == uint32_t(height);
    }
    // The first image on a canvas as wide as all of them; where the others cover the rest, the
    // canvas is not filled first, as every pixel is written once. Its own range would be set again
    // below: it is not read for it.
    auto joined = std::make_unique<MCImage>(*images[0]);
    MCImageData* canvas = nullptr;
    if (joined->GetData()) {
        // When parts are shorter, ResizeDataCanvas keeps the first image's pixels on the canvas,
        // so copying starts at the second part (first is 1 below).
        canvas = rowsCovered ? MCImage::CreateCanvasData(joined->GetData(), int(total), int(height))
                             : MCImage::ResizeDataCanvas(joined->GetData(), int(total), int(height),
                                                         0xFF000000u, images.size() == 1);
    }
    if (!canvas) {
        status = ResliceStatus::NoMemory;
        return nullptr;
    }
    // *capacity reports the block's byte size. That is the grown size only if
    // ResizeImageBlockMemory succeeds, otherwise the canvas's own size.
    if (capacity) {
        // The room is taken while the canvas is still unwritten: growing a block whose pages were
        // written moves them, and the first write to each moved page costs a fault (25 ms for a
        // long panoramic on some machines) in the middle of a drag.
        const uint64_t size = MCImage::GetDataSize(canvas);
        *capacity = size_t(size);
        const size_t room = JoinRoom(size);
        if (room > size)
            if (void* grown = ResizeImageBlockMemory(canvas, room)) {
                canvas = static_cast<MCImageData*>(grown);
                *capacity = room;
            }
    }
    joined->SetData(canvas);
    MCImageData* d = joined->GetData();
    const size_t bytes = d->bitsPerPixel() / 8u;
    unsigned char* t = MCImage::GetDataBits(d);
    // Row by row through the canvas, each part's row after the one before it: the canvas is written
    // front to back once.
    const size_t first = rowsCovered ? 0 : 1;
    for (int64_t i = 0; i < height; ++i) {
        // Widths 300, 200 and 100 give a total of 600. Row i of the third part starts at
        // i*600+500.
        int64_t column = first == 0 ? 0 : images[0]->GetWidth();
        for (size_t k = first; k < images.size(); ++k) {
            const MCImageData* src = images[k]->GetData();
            const int64_t sw = src->width();
            // A shorter part skips the rows below its own height.
            if (i < int64_t(src->height())) {
                std::memcpy(t + size_t((i * total + column) * int64_t(bytes)),
                            MCImage::GetDataBits(src) + size_t(i * sw) * bytes, size_t(sw) * bytes);
            }
            column += sw;
        }
    }
    if (images.size() == 1 && rowsCovered) {
        MCImage::RecalcMinMax(d);
    }
    if (images.size() > 1) {
        // The extremes of the parts are those of the whole when the parts cover it; where the canvas
        // shows through, its samples are read.
        if (rowsCovered && ranges.size() == images.size()) {
            // For example, part ranges -100..400 and 0..1200 combine to -100..1200, with no pass
            // over the pixels.
            int32_t lo = ranges[0].lo, hi = ranges[0].hi;
            for (const SampleRange& r : ranges) {
                lo = std::min(lo, r.lo);
                hi = std::max(hi, r.hi);
            }
            MCImage::SetSampleRange(d, lo, hi);
        } else {
            MCImage::RecalcMinMax(d);
        }
    }
    status = ResliceStatus::Done;
    return joined;
}

// Slices each non-null segment through the callback and records its horizontal scale: 150 pixels
// from 100 path points gives 1.5. The segment images are owned by kept until JoinImages returns,
// and no ranges are passed, so several parts have their extremes recalculated.
std::unique_ptr<MCImage>
JoinCurveSegments(std::span<MCLine* const> segments,
                  const std::function<std::unique_ptr<MCImage>(MCLine&)>& sliceSegment, ResliceStatus& status)
{
    status = ResliceStatus::Nothing;
    std::vector<std::unique_ptr<MCImage>> kept;
    std::vector<const MCImage*> parts;
    for (MCLine* segment : segments) {
        if (!segment) {
            continue;
        }
        std::unique_ptr<MCImage> image = sliceSegment(*segment);
        if (image && segment->GetPathCount() != 0) {
            segment->m_dHorizontalScale = double(image->GetWidth()) / segment->GetPathCount();
            parts.push_back(image.get());
            kept.push_back(std::move(image));
        }
    }
    return JoinImages(parts, status);
}

// Starts two fresh threads per call. Capturing body by reference holds because both are joined
// before returning.
void RunOnTwoThreads(const std::function<void(int)>& body)
{
    std::thread first([&] { body(0); });
    std::thread second([&] { body(1); });
    first.join();
    second.join();
}

// If the second thread cannot start, the first is stopped and joined before rethrowing. Destroying
// a still-joinable std::thread would end the program.
ResliceWorkers::ResliceWorkers()
{
    m_Threads[0] = std::thread(&ResliceWorkers::Loop, this, 0);
    try {
        m_Threads[1] = std::thread(&ResliceWorkers::Loop, this, 1);
    } catch (...) {
        {
            std::lock_guard lock(m_Mutex);
            m_bStop = true;
        }
        m_Wake.notify_all();
        m_Threads[0].join();
        throw;
    }
}

ResliceWorkers::~ResliceWorkers()
{
    {
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Wake.notify_all();
    for (std::thread& t : m_Threads) {
        t.join();
    }
}

// Bumping the generation wakes each worker once for this call. The body pointer stays valid
// because Run waits until both workers have decremented m_nPending.
void ResliceWorkers::Run(const std::function<void(int)>& body)
{
    std::unique_lock lock(m_Mutex);
    m_pBody = &body;
    m_nPending = 2;
    ++m_nGeneration;
    lock.unlock();
    m_Wake.notify_all();
    lock.lock();
    m_Done.wait(lock, [this] { return m_nPending == 0; });
    m_pBody = nullptr;
}

// seen starts at 0 and Run increments the generation before waking, so the first Run is always
// noticed. Stop is checked before a new generation and wins over it. The lock is released while
// the body runs so both workers run at once, and the worker that brings m_nPending to 0 wakes Run.
void ResliceWorkers::Loop(int index)
{
    uint64_t seen = 0;
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [&] { return m_bStop || m_nGeneration != seen; });
        if (m_bStop) {
            return;
        }
        seen = m_nGeneration;
        const std::function<void(int)>* body = m_pBody;
        lock.unlock();
        (*body)(index);
        lock.lock();
        if (--m_nPending == 0) {
            m_Done.notify_one();
        }
    }
}
