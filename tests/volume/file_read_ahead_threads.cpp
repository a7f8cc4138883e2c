// The files of a series read on workers ahead of the loop that takes them: each file comes back in
// its place with what its own load gives (missing, failed, loaded with its frames or lazily), with
// any number of workers, and a loop that stops early leaves the workers stopping with it.

#include "dicom/dicom_file.h"
#include "dicom/support/load_helpers.h"
#include "imaging/image_buffer.h"
#include "volume/file_read_ahead.h"
#include "volume/support/series_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Outcome = MCFileReadAhead::Outcome;

struct Files {
    kt::TempFolder tmp;
    std::vector<QString> paths;
    std::vector<Outcome> expected;

    // 40 files: every seventh missing, every eleventh not DICOM, the rest one-frame slices whose
    // first sample is their index.
    Files()
    {
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("F%1").arg(i);
            if (i % 7 == 3) {
                paths.push_back(tmp.path(name));
                expected.push_back(Outcome::Missing);
            } else if (i % 11 == 5) {
                paths.push_back(tmp.write(name, std::vector<uint8_t>(300, 0x41)));
                expected.push_back(Outcome::Failed);
            } else {
                kt::SliceOptions slice;
                slice.base = i;
                paths.push_back(tmp.write(name, kt::SliceBytes(slice)));
                expected.push_back(Outcome::Loaded);
            }
        }
    }
};

TEST(FileReadAheadThreads, EveryFileInItsPlace)
{
    Files files;
    ASSERT_TRUE(files.tmp.ok());
    for (const bool lazy : {false, true}) {
        for (const unsigned threads : {1u, 4u, 0u}) {
            SCOPED_TRACE(std::to_string(threads) + (lazy ? " lazy" : " decoded"));
            MCFileReadAhead ahead(files.paths, lazy, threads);
            for (size_t i = 0; i < files.paths.size(); ++i) {
                MCFileReadAhead::Result r = ahead.Take(i);
                ASSERT_EQ(int(r.outcome), int(files.expected[i])) << i;
                if (r.outcome != Outcome::Loaded) {
                    EXPECT_EQ(r.file, nullptr);
                    continue;
                }
                ASSERT_NE(r.file, nullptr);
                EXPECT_EQ(r.file->PeekFrame(0) != nullptr, !lazy) << i;
                const MCImage* frame = r.file->GetFrame(0);
                ASSERT_NE(frame, nullptr) << i;
                uint16_t first;
                std::memcpy(&first, frame->GetBits(), 2);
                EXPECT_EQ(first, uint16_t(i)) << i;
            }
        }
    }
}

TEST(FileReadAheadThreads, StoppingEarly)
{
    Files files;
    ASSERT_TRUE(files.tmp.ok());
    for (const size_t taken : {size_t(0), size_t(1), size_t(25)}) {
        MCFileReadAhead ahead(files.paths, false, 8);
        for (size_t i = 0; i < taken; ++i)
            EXPECT_EQ(int(ahead.Take(i).outcome), int(files.expected[i]));
    }
}

}  // namespace
