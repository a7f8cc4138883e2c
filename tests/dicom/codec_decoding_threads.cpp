// Frames of different files decoded on several threads at once give the same bytes as one
// thread: no codec keeps state between calls.

#include "codec_fixture.h"

#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/jpeg_decoder.h"
#include "dicom/codecs/rle_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using codec_fixture::Case;

namespace {

// Decodes items[1], the first fragment after the offset table, into a zero-filled buffer of
// FrameSize bytes. The decoders' results are ignored, so a failed or partial decode still leaves a
// fixed buffer that the threaded runs must reproduce.
std::vector<uint8_t> DecodeOnce(const Case& c)
{
    std::vector<uint8_t> out(c.FrameSize(), 0);
    const std::vector<uint8_t>& s = c.items[1];
    const std::string compression = c.Text("compression");
    if (compression == "RLE") {
        RleFrameLayout layout;
        layout.pixels = uint64_t(c.Int("rows")) * uint64_t(c.Int("columns"));
        layout.bitsAllocated = c.Int("bits_allocated");
        layout.samplesPerPixel = c.Int("samples");
        // Interleaved only for multi-sample data with planar configuration 0. A case without a
        // samples key reads 0 and counts as not interleaved.
        layout.interleaved = c.Int("samples") > 1 && c.Int("planar") == 0;
        DecodeRleFragment(s, layout, out.data(), out.size());
    } else if (compression.rfind("JPEG2000", 0) == 0) {
        Jpeg2000Layout layout;
        layout.rows = c.Int("rows");
        layout.columns = c.Int("columns");
        layout.bitsAllocated = c.Int("bits_allocated");
        layout.samplesPerPixel = c.Int("samples");
        DecodeJpeg2000Codestream(s, layout, out.data(), out.size());
    } else {
        // Any name that is neither RLE nor starts with JPEG2000 goes to the JPEG decoder with
        // precision 8 for 8-bit allocation, 16 otherwise, and the colour flag false.
        int lines = 0;
        DecodeJpegMemory(s.data(), s.size(), c.Int("bits_allocated") == 8 ? 8 : 16, out.data(), out.size(),
                         false, &lines);
    }
    return out;
}

}  // namespace

TEST(CodecThreads, ConcurrentDecodingMatchesOneThread)
{
    const char* names[] = {"jpeg_lossless_sv1_mono16", "jpeg_baseline_rgb8", "jpeg_extended_mono12",
                           "jpeg_truncated",           "rle_mono16",         "j2k_lossless_mono16",
                           "j2k_lossless_rgb8"};
    std::vector<Case> cases;
    std::vector<std::vector<uint8_t>> expected;
    for (const char* name : names) {
        cases.push_back(codec_fixture::Load(name));
        ASSERT_TRUE(cases.back().loaded && cases.back().items.size() > 1)
            << "fixture missing: " << name << " (run scripts/make_fixtures)";
        // The reference bytes are produced on this thread before any worker starts, so the workers
        // only read cases and expected.
        expected.push_back(DecodeOnce(cases.back()));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // Threads start at different cases and step through them: with 7 cases, thread 2
                // in round 6 decodes case (2+6)%7 = 1, so several threads decode one case at once.
                const size_t k = size_t(t + round) % cases.size();
                if (DecodeOnce(cases[k]) != expected[k])
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
