// The loads over the native fixture set: every transfer syntax gives the same elements and the
// stored pixel values of the fixture's .npy; and every file of pydicom's test set loads or fails
// cleanly.

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/support/load_helpers.h"
#include "dicom/support/npy_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

namespace {

QString Native(const char* name)
{
    // KELVANE_FIXTURE_DIR is a string literal, joined to the folder name at compile time.
    return QStringLiteral(KELVANE_FIXTURE_DIR "/native/") + QLatin1String(name);
}

CDicomTag7FE0* PixelData(const CDicomHeader& h)
{
    // Null when there is no (7FE0,0010) element or when it is not a CDicomTag7FE0.
    return dynamic_cast<CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
}

// The frames concatenated.
std::vector<uint8_t> Frames(const CDicomHeader& h)
{
    std::vector<uint8_t> all;
    const CDicomTag7FE0* pixel = PixelData(h);
    if (!pixel)
        return all;
    // Frame buffers are appended in index order, so a multi-frame file compares byte for byte with
    // a single .npy array.
    for (size_t i = 0; i < pixel->GetFrameBufferCount(); ++i)
        all.insert(all.end(), pixel->GetFrameBuffer(i),
                   pixel->GetFrameBuffer(i) + pixel->GetFrameBufferLength(i));
    return all;
}

}  // namespace

TEST(LoadFixtures, EverySyntaxGivesTheSameElementsAndPixels)
{
    NpyArray expected;
    std::string error;
    // The .npy belongs to the explicit little-endian file, and all three syntaxes are held to its
    // bytes.
    ASSERT_TRUE(ReadNpy((QStringLiteral(KELVANE_FIXTURE_DIR) + "/native/ct16_explicit_le.npy").toStdString(),
                        expected, &error))
        << error;
    struct Case {
        const char* file;
        bool explicitVR;
        bool little;
        bool part10;
    };
    const Case cases[] = {
        {"ct16_explicit_le.dcm", true, true, true},
        {"ct16_implicit_le.dcm", false, true, true},
        {"ct16_explicit_be.dcm", true, false, true},
    };
    // The same CT image is stored in three transfer syntaxes. Each must load to the same matrix,
    // rescale, patient name and pixels, and report its own VR, byte order and Part 10 flags.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CDicomHeader h;
        ASSERT_TRUE(h.LoadFull(Native(c.file)));
        EXPECT_EQ(h.m_bExplicitVR, c.explicitVR);
        EXPECT_EQ(h.m_bLittleEndian, c.little);
        EXPECT_EQ(h.m_bPart10, c.part10);
        EXPECT_EQ(h.m_nRows, 48);
        EXPECT_EQ(h.m_nColumns, 64);
        EXPECT_EQ(h.m_nBitsAllocated, 16);
        EXPECT_EQ(h.m_dRescaleIntercept, -1024.0);
        EXPECT_EQ(kt::ValueString(h.FindTag(0x0010, 0x0010)), "Fixture^Patient ");
        ASSERT_EQ(PixelData(h)->GetFrameBufferCount(), 1u);
        EXPECT_EQ(Frames(h), expected.bytes);  // 16-bit words in the machine's (little) order
        // 48*64*2 = 6,144 frame bytes plus 48*64*3 = 9,216, so 15,360 plus the file's input size.
        EXPECT_EQ(h.m_nMemoryEstimate, int64_t(48 * 64 * 2 + 48 * 64 * 3) + h.m_nInputSize);

        CDicomHeader header;
        ASSERT_TRUE(header.LoadHeader(Native(c.file)));
        EXPECT_EQ(header.FindTag(0x7FE0, 0x0010), nullptr);
        // The header load stops before the pixel data, so it holds exactly one element fewer. It
        // still gives the same memory estimate as the full load.
        EXPECT_EQ(header.GetSize() + 1, h.GetSize());
        EXPECT_EQ(header.m_nFileKind, kFileKindImage);
        EXPECT_EQ(header.m_nMemoryEstimate, h.m_nMemoryEstimate);
    }
}

TEST(LoadFixtures, BareDataSets)
{
    CDicomHeader h;
    // LoadBareDataSet reads the pixel module values but keeps no pixel data element.
    ASSERT_TRUE(h.LoadBareDataSet(Native("bare_implicit_le.dcm")));
    EXPECT_EQ(h.m_nFileKind, kFileKindBareDataSet);
    EXPECT_EQ(h.m_nRows, 48);
    EXPECT_EQ(h.FindTag(0x7FE0, 0x0010), nullptr);
    ASSERT_TRUE(h.LoadBareDataSet(Native("series_template.dcm")));
    // The template has only two elements, below the six-element minimum the other loads require.
    EXPECT_EQ(h.GetSize(), 2u);

    // Without a preamble the explicit forms are found by the VR at offset 4 and the byte probes.
    for (const char* name : {"bare_explicit_le.dcm", "bare_explicit_be.dcm", "bare_implicit_le.dcm"}) {
        SCOPED_TRACE(name);
        CDicomHeader full;
        ASSERT_TRUE(full.LoadFull(Native(name)));
        EXPECT_FALSE(full.m_bPart10);
        EXPECT_EQ(full.m_nColumns, 64);
        EXPECT_EQ(kt::ValueString(full.FindTag(0x0010, 0x0020)), "FIX001");
        NpyArray expected;
        // All three bare files, whatever their syntax, are compared against the implicit file's
        // .npy.
        ASSERT_TRUE(ReadNpy(
            (QStringLiteral(KELVANE_FIXTURE_DIR) + "/native/bare_implicit_le.npy").toStdString(), expected));
        EXPECT_EQ(Frames(full), expected.bytes);
    }
}

TEST(LoadFixtures, FrameCutsOfThePixelVariants)
{
    struct Case {
        const char* name;
        size_t frames;
        size_t frameBytes;
        // Cases marked false are checked only for frame count and buffer lengths, not against a
        // .npy.
        bool compareWithNpy;
    };
    const Case cases[] = {
        {"mono8", 1, 48 * 64, true},
        {"ct16_signed", 1, 48 * 64 * 2, true},
        {"mono1_16", 1, 48 * 64 * 2, true},
        {"rgb_planar0", 1, 48 * 64 * 3, true},
        {"rgb_planar1", 1, 48 * 64 * 3, false},
        {"ybr_full", 1, 48 * 64 * 3, true},
        {"ybr_full_422", 1, 48 * 64 * 2, false},
        {"palette8_lut16", 1, 48 * 64, true},
        {"palette16", 1, 48 * 64 * 2, true},
        {"multiframe3", 3, 48 * 64 * 2, true},
        {"multiframe3_8", 3, 48 * 64, true},
        {"packed12", 1, 48 * 64 * 3 / 2, false},
        {"aspect_2_1", 1, 100 * 100 * 2, true},
        {"overlay", 1, 48 * 64 * 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDicomHeader h;
        ASSERT_TRUE(h.LoadFull(Native((std::string(c.name) + ".dcm").c_str())));
        const CDicomTag7FE0* pixel = PixelData(h);
        ASSERT_NE(pixel, nullptr);
        ASSERT_EQ(pixel->GetFrameBufferCount(), c.frames);
        for (size_t i = 0; i < c.frames; ++i)
            EXPECT_EQ(pixel->GetFrameBufferLength(i), c.frameBytes);
        if (c.compareWithNpy) {
            NpyArray expected;
            ASSERT_TRUE(ReadNpy(
                (QStringLiteral(KELVANE_FIXTURE_DIR "/native/") + c.name + ".npy").toStdString(), expected));
            EXPECT_EQ(Frames(h), expected.bytes);
        }
        CDicomHeader first;
        // LoadFirstFrameOnly keeps a single buffer, and it must equal the full load's first frame.
        // For the three-frame cases the other two are not read.
        ASSERT_TRUE(first.LoadFirstFrameOnly(Native((std::string(c.name) + ".dcm").c_str())));
        ASSERT_EQ(PixelData(first)->GetFrameBufferCount(), 1u);
        EXPECT_EQ(0,
                  std::memcmp(PixelData(first)->GetFrameBuffer(0), pixel->GetFrameBuffer(0), c.frameBytes));
    }
}

TEST(LoadFixtures, HeaderLoadsOfFileAndMemoryAgree)
{
    // For every native fixture, LoadHeader and LoadHeaderInMemory must agree on success. Where
    // both succeed, their elements must compare equal tag by tag.
    QDirIterator it(QStringLiteral(KELVANE_FIXTURE_DIR "/native"), {QStringLiteral("*.dcm")}, QDir::Files);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        CDicomHeader file, memory;
        const bool a = file.LoadHeader(path);
        const bool b = memory.LoadHeaderInMemory(path);
        EXPECT_EQ(a, b);
        if (!a || !b)
            continue;
        ++count;
        ASSERT_EQ(file.GetSize(), memory.GetSize());
        for (size_t i = 0; i < file.GetSize(); ++i)
            EXPECT_TRUE(CompareTags(file.GetAt(i), memory.GetAt(i)));
    }
    EXPECT_GE(count, 29);  // all but the deflated file and the two-element template
}

// Every file of pydicom's packaged test set loads or fails, under the address sanitizer too.
TEST(LoadFixtures, PydicomTestFilesLoadOrFailCleanly)
{
    // This is the installed python3-pydicom package's data folder. The test fails outright when
    // the folder is missing rather than skipping.
    const QString folder = QStringLiteral("/usr/lib/python3/dist-packages/pydicom/data/test_files");
    ASSERT_TRUE(QFileInfo(folder).isDir()) << "python3-pydicom is not installed";
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    int files = 0, loaded = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        CDicomHeader h;
        // All five loads run on one header in turn, each replacing what the previous one left. A
        // file counts as loaded if any of them returns true.
        bool any = false;
        any |= h.LoadHeader(path);
        any |= h.LoadHeaderInMemory(path);
        any |= h.LoadFirstFrameOnly(path);
        any |= h.LoadFull(path);
        any |= h.LoadBareDataSet(path);
        if (any)
            ++loaded;
        // The copy is taken of whatever the last load left, even after a failure, and must hold as
        // many elements.
        CDicomHeader copy(&h);
        EXPECT_EQ(copy.GetSize(), h.GetSize());
    }
    EXPECT_GT(files, 50);
    // More than half of the files must load by at least one of the five routes.
    EXPECT_GT(loaded, files / 2);
}
