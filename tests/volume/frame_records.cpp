// Frame records and their layers: window limits and changes, label sizes, and the overlay planes
// burnt into the bitmap, probed pixel by pixel.

#include "dicom/dicom_file.h"
#include "dicom/support/load_helpers.h"
#include "imaging/image_buffer.h"
#include "volume/frame_handover.h"
#include "volume/overlay_display.h"
#include "volume/series_frame.h"
#include "volume/support/series_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr QRgb kMagenta = 0xFFFF00FFu;

// Spreads lo..hi linearly over the pixels, index 0 at lo and the last at hi; the products are
// 64-bit so wide ranges on large images cannot overflow. RecalcMinMax then sets the range from the
// samples, for example -1000 and 3000 for the 16 x 4 ramp.
std::unique_ptr<MCImage> SignedRamp(int width, int height, int lo, int hi)
{
    std::vector<int16_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = int16_t(lo + int64_t(hi - lo) * int64_t(i) / int64_t(pixels.size() - 1));
    auto image =
        std::make_unique<MCImage>(pixels.data(), uint32_t(width), uint32_t(height), 16, true, 1000, 4000);
    MCImage::RecalcMinMax(image->GetData());
    return image;
}

TEST(FrameRecord, LimitsFromTheImage)
{
    // The expected limits follow the ramp: centres from its minimum -1000 to its maximum 3000,
    // widths from 1 to 8001, while the current and initial values come from the image's own window
    // of 1000 / 4000.
    MCSeriesFrame record(SignedRamp(16, 4, -1000, 3000));
    EXPECT_EQ(record.m_Window.centre, 1000);
    EXPECT_EQ(record.m_Window.initialCentre, 1000);
    EXPECT_EQ(record.m_Window.lowestCentre, -1000);
    EXPECT_EQ(record.m_Window.highestCentre, 3000);
    EXPECT_EQ(record.m_Window.width, 4000);
    EXPECT_EQ(record.m_Window.initialWidth, 4000);
    EXPECT_EQ(record.m_Window.lowestWidth, 1);
    EXPECT_EQ(record.m_Window.highestWidth, 8001);
    EXPECT_EQ(record.m_nImageWidth, 16);
    EXPECT_EQ(record.m_nImageHeight, 4);
    EXPECT_EQ(record.m_Region.m_nWidth, 16);
    ASSERT_NE(record.m_pLayer, nullptr);
    EXPECT_EQ(record.m_pLayer->m_strName, QStringLiteral("Background"));
    EXPECT_EQ(record.m_pLayer->GetWindow(), record.m_Window);
    // A record built from an image alone starts with one history entry that has no header, and its
    // layer shows that entry's image.
    EXPECT_EQ(record.m_ImageHistory.size(), 1u);
    EXPECT_EQ(record.m_ImageHistory[0].header, nullptr);
    EXPECT_EQ(record.m_pLayer->PeekImage(), record.m_ImageHistory[0].image.get());
}

TEST(FrameRecord, SetWindowLevel)
{
    struct Case {
        const char* what;
        int32_t centre, width;
        int32_t expectCentre, expectWidth;
        bool keepsBitmap;
    };
    // An out-of-range centre or width is dropped on its own while the other value is still
    // applied, the bounds themselves are accepted, and any real change throws the bitmap away;
    // only an unchanged window keeps it.
    const std::vector<Case> cases = {
        {"both in range", 500, 100, 500, 100, false},
        {"centre above the highest changes only the width", 3001, 100, 1000, 100, false},
        {"centre below the lowest", -1001, 100, 1000, 100, false},
        {"width 0 is below the lowest", 500, 0, 500, 4000, false},
        {"width above the highest", 500, 8002, 500, 4000, false},
        {"bounds are inside", -1000, 8001, -1000, 8001, false},
        {"equal values keep the bitmap", 1000, 4000, 1000, 4000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MCSeriesFrame record(SignedRamp(16, 4, -1000, 3000));
        const WindowLevelState before = record.m_Window;
        QImage* bitmap = record.GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->format(), QImage::Format_RGB32);
        EXPECT_TRUE(record.m_WindowHistory.empty());
        record.SetWindowLevel(c.centre, c.width);
        EXPECT_EQ(record.m_Window.centre, c.expectCentre);
        EXPECT_EQ(record.m_Window.width, c.expectWidth);
        EXPECT_EQ(record.m_pLayer->GetWindow(), record.m_Window);
        const MCImageData* data = record.m_pLayer->PeekImage()->GetData();
        EXPECT_EQ(data->windowCenter(), c.expectCentre);
        EXPECT_EQ(data->windowWidth(), c.expectWidth);
        EXPECT_EQ(record.m_pLayer->PeekBitmap() != nullptr, c.keepsBitmap);
        // The state before the first change is entry 0; later calls add nothing.
        ASSERT_EQ(record.m_WindowHistory.size(), 1u);
        EXPECT_EQ(record.m_WindowHistory[0], before);
        EXPECT_EQ(record.m_nWindowHistoryCurrent, 0);
        // After the first entry, SetWindowLevel adds nothing more; only the explicit push appends,
        // and it is expected to report 1.
        record.SetWindowLevel(0, 10);
        EXPECT_EQ(record.m_WindowHistory.size(), 1u);
        EXPECT_EQ(record.PushWindowHistory(), 1);
    }
}

TEST(FrameRecord, AnnotationFontSize)
{
    // Default options: sizing by width, factor 40.
    struct Case {
        int width;
        int size;
    };
    // Sizes stop at 96 for wide images (4000 would give 100 at factor 40) and never fall below 1
    // for tiny ones.
    for (const Case& c : std::vector<Case>{{512, 14}, {4000, 96}, {30, 1}, {40, 1}, {480, 12}, {3840, 96}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(AnnotationFontSizeForWidth(c.width), c.size);
    }
    // A 512-wide record takes the same size as the free function and stores it as its default
    // label size.
    MCSeriesFrame record(SignedRamp(512, 2, 0, 10));
    EXPECT_EQ(record.GetAnnotationFontSize(), 14);
    EXPECT_EQ(record.m_Annotations.m_nDefaultLabelSize, 14);
}

// ---- overlays ---------------------------------------------------------------------------------------

class Overlays : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.ok()); }
    // The overlay toggle is set through a free function rather than through a record, so it is put
    // back on after each test to keep one test's setting out of the next.
    void TearDown() override { SetShowOverlays(true); }

    // A file of 8 x 8 frames with the overlays given, loaded with every frame decoded.
    CDicomFile& Load(std::vector<kt::OverlayOptions> overlays, int frames = 1)
    {
        kt::SliceOptions slice;
        slice.frames = frames;
        slice.pixels = {0};
        slice.overlays = std::move(overlays);
        // The name is numbered by the count of files already loaded, so several loads in one test
        // write distinct files. The files are kept alive in the fixture because the records made
        // from them point back at them.
        const QString path = tmp.write("OV" + QString::number(files.size()), kt::SliceBytes(slice));
        files.push_back(std::make_unique<CDicomFile>());
        EXPECT_TRUE(files.back()->Load(path, true));
        return *files.back();
    }
    static std::unique_ptr<MCSeriesFrame> Record(CDicomFile& file, int k)
    {
        return std::make_unique<MCSeriesFrame>(&file, TakeFileFrame(file, k), k);
    }
    // The bitmap's pixels that are magenta, as (x, y) pairs.
    static std::vector<std::pair<int, int>> Burnt(MCSeriesFrame& record)
    {
        std::vector<std::pair<int, int>> out;
        const QImage* bitmap = record.GetBitmap();
        // A record with no bitmap reports no burnt pixels, the same as a bitmap without overlays.
        if (!bitmap)
            return out;
        for (int y = 0; y < bitmap->height(); ++y)
            for (int x = 0; x < bitmap->width(); ++x)
                if (bitmap->pixel(x, y) == kMagenta)
                    out.emplace_back(x, y);
        return out;
    }
    // An overlay that sets the one bit of (x, y) in a plane of the given size.
    static kt::OverlayOptions Dot(uint16_t group, int x, int y, uint16_t rows = 8, uint16_t columns = 8)
    {
        kt::OverlayOptions o;
        o.group = group;
        o.rows = rows;
        o.columns = columns;
        // The plane is rows * columns bits rounded up to whole bytes, with bit t = y * columns + x
        // held in byte t / 8 at bit t % 8, lowest bit first: (2, 2) in 8 columns is t = 18, byte
        // 2, mask 0x04.
        o.data.assign((size_t(rows) * columns + 7) / 8, 0);
        const size_t t = size_t(y) * columns + size_t(x);
        o.data[t / 8] = uint8_t(1u << (t % 8));
        return o;
    }

    kt::TempFolder tmp;
    std::vector<std::unique_ptr<CDicomFile>> files;
};

using Pixels = std::vector<std::pair<int, int>>;

TEST_F(Overlays, GroupsWalkedUntilTheFirstGap)
{
    // Groups are walked in steps of two from 0x6000, so 0x6004 without 0x6002 is never reached,
    // while 0x6000 and 0x6002 are both drawn.
    CDicomFile& file = Load({Dot(0x6000, 1, 2), Dot(0x6004, 5, 6)});
    EXPECT_EQ(Burnt(*Record(file, 0)), (Pixels{{1, 2}}));
    CDicomFile& both = Load({Dot(0x6000, 1, 2), Dot(0x6002, 5, 6)});
    EXPECT_EQ(Burnt(*Record(both, 0)), (Pixels{{1, 2}, {5, 6}}));
}

TEST_F(Overlays, ImageFrameOrigin)
{
    kt::OverlayOptions third = Dot(0x6000, 3, 3);
    // With an origin of 3 the single-frame overlay belongs to frame index 2 only; without one, the
    // overlay is drawn on every frame, as frame 1 of the second file shows.
    third.frameOrigin = 3;
    CDicomFile& file = Load({third}, 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Burnt(*Record(file, k)), k == 2 ? (Pixels{{3, 3}}) : Pixels{});
    }
    CDicomFile& every = Load({Dot(0x6000, 3, 3)}, 2);
    EXPECT_EQ(Burnt(*Record(every, 1)), (Pixels{{3, 3}}));
}

TEST_F(Overlays, TypesAndSizes)
{
    struct Case {
        const char* what;
        kt::OverlayOptions overlay;
        bool drawn;
    };
    kt::OverlayOptions lower = Dot(0x6000, 2, 2);
    lower.type = "g ";
    kt::OverlayOptions leading = Dot(0x6000, 2, 2);
    leading.type = " G";
    kt::OverlayOptions roi = Dot(0x6000, 2, 2);
    roi.type = "R ";
    // The type is matched without regard to case or a leading blank, R planes are not burnt, and a
    // plane with more rows than the 8 x 8 image is skipped while a smaller one is drawn from the
    // origin.
    const std::vector<Case> cases = {
        {"G", Dot(0x6000, 2, 2), true},
        {"lower-case g", lower, true},
        {"blank then G", leading, true},
        {"R", roi, false},
        {"larger than the image", Dot(0x6000, 2, 2, 9, 8), false},
        {"smaller than the image", Dot(0x6000, 2, 2, 4, 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDicomFile& file = Load({c.overlay});
        EXPECT_EQ(Burnt(*Record(file, 0)), c.drawn ? (Pixels{{2, 2}}) : Pixels{});
    }
}

TEST_F(Overlays, ToggleOff)
{
    CDicomFile& file = Load({Dot(0x6000, 1, 1)});
    auto record = Record(file, 0);
    SetShowOverlays(false);
    EXPECT_TRUE(Burnt(*record).empty());
    // A bitmap already made follows the toggle both ways, without waiting for a window change.
    SetShowOverlays(true);
    EXPECT_EQ(Burnt(*record), (Pixels{{1, 1}}));
    SetShowOverlays(false);
    EXPECT_TRUE(Burnt(*record).empty());
    // A window change while overlays are off rebuilds the bitmap still without them.
    record->SetWindowLevel(record->m_Window.centre, record->m_Window.width + 1);
    EXPECT_TRUE(Burnt(*record).empty());
    SetShowOverlays(true);
    EXPECT_EQ(Burnt(*record), (Pixels{{1, 1}}));
}

TEST_F(Overlays, ShortOverlayDataIsNotReadPastItsEnd)
{
    // An 8 x 8 plane needs 8 bytes; the value holds 2, all bits set: rows 0 and 1 only.
    kt::OverlayOptions shortPlane;
    shortPlane.rows = shortPlane.columns = 8;
    // Two bytes of all-set bits give 16 pixels, the first two rows, and nothing past the value's
    // end may add more.
    shortPlane.data = {0xFF, 0xFF};
    CDicomFile& file = Load({shortPlane});
    Pixels expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            expected.emplace_back(x, y);
    EXPECT_EQ(Burnt(*Record(file, 0)), expected);
}

TEST_F(Overlays, RedrawnAfterAWindowChange)
{
    CDicomFile& file = Load({Dot(0x6000, 4, 5)});
    auto record = Record(file, 0);
    EXPECT_EQ(Burnt(*record), (Pixels{{4, 5}}));
    record->SetWindowLevel(record->m_Window.centre, record->m_Window.width + 1);
    // The window change drops the bitmap, and the next GetBitmap rebuilds it with the overlay
    // burnt in again.
    EXPECT_EQ(record->m_pLayer->PeekBitmap(), nullptr);
    EXPECT_EQ(Burnt(*record), (Pixels{{4, 5}}));
}

TEST(ResliceRecord, HasNoOverlaysAndOwnsItsImage)
{
    MCSeriesFrame record(SignedRamp(8, 8, 0, 100));
    // A record made from an image alone has no file and its layer no source, so no overlays can be
    // read for it.
    EXPECT_EQ(record.m_pFile, nullptr);
    EXPECT_EQ(record.m_pLayer->GetSource(), nullptr);
    ASSERT_NE(record.GetBitmap(), nullptr);
    record.SetWindowLevel(10, 20);
    EXPECT_NE(record.m_pLayer->PeekImage(), nullptr);  // not on demand: the image stays
}

TEST(EmptyRecord, WithoutFile)
{
    // With neither file nor image no layer is made and both getters give null, yet SetWindowLevel
    // still records the starting state as history entry 0.
    MCSeriesFrame record(nullptr, nullptr, 0);
    EXPECT_EQ(record.m_pLayer, nullptr);
    EXPECT_EQ(record.GetBitmap(), nullptr);
    EXPECT_EQ(record.GetImage(), nullptr);
    record.SetWindowLevel(1, 1);
    EXPECT_EQ(record.m_WindowHistory.size(), 1u);
}

}  // namespace
