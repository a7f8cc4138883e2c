#pragma once
// The normalised float volume the 3D window reads: W x H x D samples scaled to 0..1, x fastest, then
// y, then the frames in display order. The document owns the samples; this is only a view of them.

#include <cstddef>
#include <cstdint>

struct MCVolumeSamples {
    const float* data = nullptr;
    uint32_t width = 0, height = 0, depth = 0;
    // Physical extents of the three axes divided by the largest of them.
    float extentX = 1.0f, extentY = 1.0f, extentZ = 1.0f;

    // A volume that can be read: samples present and no axis empty.
    bool valid() const { return data != nullptr && width > 0 && height > 0 && depth > 0; }
    std::size_t count() const
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(depth);
    }
};
