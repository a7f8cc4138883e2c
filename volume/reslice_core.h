#pragma once
// Cutting the stack of axial frames along a pixel path: one image row per frame, one column per
// path point, by nearest pixel, then one bilinear stretch to true proportions. The line, curve and
// orthogonal reslices of the series all run through the one gather routine and the one target-size
// routine here, on a plain array of frame blocks, so they can be tested and timed without a loaded
// series and run on worker threads that only read.

#include "imaging/image_buffer.h"
#include "volume/image_point.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

class MCLine;

// The message shown where memory runs out: a reslice whose image cannot be allocated (or whose size
// the image buffer refuses), a curve that cannot be copied.
QString NotEnoughMemoryMessage();

// What the slice-to-pixel ratio is computed from, as the series finds it.
struct SliceRatioInput {
    bool hasPixelSpacing = false;  // a header with a pixel spacing exists
    double rowSpacing = 0;         // its row value; 0 counts as 1
    bool hasSliceSpacing = false;  // more than one file and the slice spacing was found
    double sliceSpacing = 0;
    bool hasThickness = false;  // Slice Thickness found
    double thickness = 0;
};
// slice spacing / row spacing, else thickness / row spacing, else 1. A result that is not finite
// or not positive (thickness 0 or negative, a garbage spacing) counts as 1.
double SliceRatioFrom(const SliceRatioInput& in);

// The stack as a reslice reads it: the frame blocks in display order (null where a frame has no
// image). The first frame that has one is the reference: every frame is taken to have its size and
// depth, and a frame that differs in width, height or depth is not read (its row keeps the fill).
struct ResliceStack {
    std::span<const MCImageData* const> frames;
    double ratio = 1;          // slice-to-pixel ratio
    int32_t windowCenter = 0;  // the window the result takes (the current frame's)
    int32_t windowWidth = 0;
};

// The reference frame of a stack: the first that has an image; null when none has.
const MCImageData* ReferenceFrame(std::span<const MCImageData* const> frames);

// Row i of `out` (width = path size, height = frame count, depth of the reference frame) gets frame
// i's pixels at the path points, 1 to 4 bytes a pixel, row stride the reference frame's width. A point outside the
// frame is not read and keeps what `out` holds. With a shear, row i is read at the points moved by
// (i * shearX / (n - 1), i * shearY / (n - 1)).
void GatherPath(MCImageData* out, std::span<const MCImageData* const> frames, std::span<const MCPoint> path,
                int32_t shearX = 0, int32_t shearY = 0);

struct ResliceSize {
    int64_t width = 0;
    int64_t height = 0;
};
// The true proportions of a reslice along the line: its geometric length (a circle's circumference)
// by [frameCount x ratio] (with the shear's length added as the other side of a right triangle).
// Computed in 64 bits; each side at least 1.
ResliceSize ResliceTargetSize(const MCLine& line, uint32_t frameCount, double ratio, int32_t shearX = 0,
                              int32_t shearY = 0);

enum class ResliceStatus {
    Done,
    Nothing,   // no frame with an image, no line or an empty path: null, nothing to say
    NoMemory,  // the result could not be allocated or its size was refused: null, tell the user
};

// The reslice along the line, owned by the caller, or null (see status). Sets the line's reslice
// width and height to the target size. With `resize` off the image keeps its sampled size (path
// count x frame count). Safe on any thread as long as nothing changes the stack or the line.
std::unique_ptr<MCImage> ResliceAlongLine(const ResliceStack& stack, MCLine& line, int32_t shearX,
                                          int32_t shearY, bool resize, ResliceStatus& status);

// The smallest and largest sample of an image (MCImage::GetSampleRange).
struct SampleRange {
    int32_t lo = 0;
    int32_t hi = 0;
};

// Images side by side, as the panoramic image joins its segments: a copy of the first (its header
// kept) on a canvas as wide as all of them and as high as the first, filled with 0xFF000000, the
// others written after it from row 0; with more than one image the range is recalculated, from
// `ranges` (one per image, when given and the images cover the canvas) without reading the joined
// samples. Null when there is nothing to join, or the canvas cannot be made (status NoMemory).
// With `capacity`, the block is made with room for an image that grows in place (JoinRoom of what
// it needs), taken before its pixels are first written, and `capacity` receives the bytes it holds.
std::unique_ptr<MCImage> JoinImages(std::span<const MCImage* const> images, ResliceStatus& status,
                                    std::span<const SampleRange> ranges = {}, size_t* capacity = nullptr);
// The bytes a joined image that needs `needed` is given when it is to grow in place: an eighth more,
// so that a rubber segment drawn out a little further does not move its block.
size_t JoinRoom(uint64_t needed);

// The panoramic image of a curve: the reslices of its segments side by side. `sliceSegment` makes
// one segment's reslice (null to skip it); each kept segment's horizontal scale becomes its image
// width / path count. Null when no segment gave an image; NoMemory when the joined copy failed.
std::unique_ptr<MCImage>
JoinCurveSegments(std::span<MCLine* const> segments,
                  const std::function<std::unique_ptr<MCImage>(MCLine&)>& sliceSegment,
                  ResliceStatus& status);

// Runs body(0) and body(1) on two threads and returns once both have finished.
void RunOnTwoThreads(const std::function<void(int)>& body);

// Two worker threads kept for the life of the object, so a drag step does not pay for starting
// and ending threads. Run hands body(0) and body(1) to the two workers and returns once both have
// finished; the calling thread only waits. One Run at a time (not reentrant, not from two
// threads). The destructor stops and joins the workers.
class ResliceWorkers {
public:
    ResliceWorkers();
    ~ResliceWorkers();
    ResliceWorkers(const ResliceWorkers&) = delete;
    ResliceWorkers& operator=(const ResliceWorkers&) = delete;

    void Run(const std::function<void(int)>& body);

private:
    void Loop(int index);

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    const std::function<void(int)>* m_pBody = nullptr;
    uint64_t m_nGeneration = 0;
    int m_nPending = 0;
    bool m_bStop = false;
    std::thread m_Threads[2];
};
