#pragma once
// The normalised float volume the 3D window reads: W x H x D samples scaled to 0..1, x fastest, then
// y, then the frames in display order. The document owns the samples; this is only a view of them.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct MCVolumeSamples {
    const float* data = nullptr;
    uint32_t width = 0, height = 0, depth = 0;
    // Physical extents of the three axes divided by the largest of them.
    float extentX = 1.0f, extentY = 1.0f, extentZ = 1.0f;
    // Which volume the samples are, from MCNewVolumeIdentity when the owner made them; 0 for samples
    // that nobody named. A freed block can come back at the same address for the next volume of its
    // size, so only this tells two volumes apart: whatever is kept for a volume (its texture, its
    // surfaces) is found again by it, and never for samples without one.
    uint64_t identity = 0;

    // A volume that can be read: samples present and no axis empty.
    bool valid() const { return data != nullptr && width > 0 && height > 0 && depth > 0; }
    std::size_t count() const
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(depth);
    }
};

// A number no other volume of the process has had or will have; never 0.
inline uint64_t MCNewVolumeIdentity()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
