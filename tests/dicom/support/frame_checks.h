#pragma once
// Helpers of the frame-decoding tests: fixture paths and comparing a decoded image with the
// expected values a fixture script wrote as .npy.

#include "npy_file.h"

#include "imaging/image_buffer.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <string>

namespace kt {

inline std::string FixturePath(const std::string& relative)
{
    return std::string(KELVANE_FIXTURE_DIR) + "/" + relative;
}

inline QString FixtureQPath(const std::string& relative)
{
    return QString::fromStdString(FixturePath(relative));
}

// Compares the pixels of `image` with frame `frame` of the array (frames first, or a single frame
// without a frame axis). Gray images compare sample by sample, colour images byte by byte (the
// array's last axis being the bytes of a pixel).
inline ::testing::AssertionResult ImageMatches(const MCImage* image, const NpyArray& expected, size_t frame)
{
    if (!image || !image->GetData())
        return ::testing::AssertionFailure() << "no image";
    const MCImageData* d = image->GetData();
    const size_t width = d->width(), height = d->height();
    const int bytesPerPixel = d->bitsPerPixel() / 8;
    const size_t first = expected.shape.size() == (bytesPerPixel >= 3 ? 4u : 3u) ? 1 : 0;
    if (expected.shape.size() < first + 2)
        return ::testing::AssertionFailure() << "expected array has too few axes";
    if (expected.shape[first] != height || expected.shape[first + 1] != width)
        return ::testing::AssertionFailure() << "size " << width << "x" << height << ", expected "
                                             << expected.shape[first + 1] << "x" << expected.shape[first];
    const size_t perPixel = expected.shape.size() > first + 2 ? expected.shape[first + 2] : 1;
    const size_t pixels = width * height;
    const size_t base = frame * pixels * perPixel;
    const unsigned char* bits = image->GetBits();
    size_t mismatches = 0;
    std::string firstMismatch;
    for (size_t i = 0; i < pixels * perPixel; ++i) {
        int64_t want = expected.at(base + i);
        int64_t got;
        if (bytesPerPixel == 2) {
            uint16_t v;
            std::memcpy(&v, bits + 2 * i, 2);
            got = d->isSigned() ? int64_t(int16_t(v)) : int64_t(v);
        } else {
            got = bits[i];
        }
        if (got != want) {
            if (!mismatches)
                firstMismatch =
                    "at " + std::to_string(i) + ": " + std::to_string(got) + " != " + std::to_string(want);
            ++mismatches;
        }
    }
    if (mismatches)
        return ::testing::AssertionFailure() << mismatches << " values differ, first " << firstMismatch;
    return ::testing::AssertionSuccess();
}

inline NpyArray LoadExpected(const std::string& relative)
{
    NpyArray a;
    std::string error;
    EXPECT_TRUE(ReadNpy(FixturePath(relative), a, &error)) << error;
    return a;
}

}  // namespace kt
