// Loading a series from a study tree: file order, missing files, the merged header, decoding on
// demand, the current file under a reversed order and the slice spacing.

#include "dicom/dicom_file.h"
#include "dicom/support/load_helpers.h"
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "imaging/controls/wait_progress.h"
#include "imaging/image_buffer.h"
#include "volume/dicom_series.h"
#include "volume/support/series_files.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

class SeriesLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        fw::resetHooks();
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return 1;
        };
        ASSERT_TRUE(tmp.ok());
    }
    void TearDown() override { fw::resetHooks(); }

    // Writes the files and points the series' tree at them (names in tree order).
    std::vector<QString> Write(const std::vector<kt::SliceOptions>& slices, const QString& prefix = "IM")
    {
        std::vector<QString> names;
        for (size_t i = 0; i < slices.size(); ++i) {
            const QString name = prefix + QString::number(i);
            tmp.write(name, kt::SliceBytes(slices[i]));
            names.push_back(name);
        }
        return names;
    }
    bool Load(const std::vector<QString>& names)
    {
        kt::BuildSeriesTree(series.m_StudyTree, tmp.root(), names);
        return series.LoadFiles(0, 0, 0);
    }
    // The file names of the loaded files in their order.
    std::vector<QString> FileOrder() const
    {
        std::vector<QString> out;
        for (const auto& f : series.m_Files)
            out.push_back(f->GetFileName());
        return out;
    }

    kt::TempFolder tmp;
    MCDicomSeries series;
    std::vector<QString> messages;
};

kt::SliceOptions Numbered(std::optional<std::string> number)
{
    kt::SliceOptions s;
    s.instanceNumber = std::move(number);
    return s;
}

TEST_F(SeriesLoad, InstanceNumberOrder)
{
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> numbers;
        std::vector<int> order;  // tree positions in load order
    };
    const std::vector<Case> cases = {
        {"sorted numerically", {"3", "1", "2"}, {1, 2, 0}},
        {"one missing keeps the tree order", {"3", std::nullopt, "2"}, {0, 1, 2}},
        {"one empty keeps the tree order", {"3", "", "2"}, {0, 1, 2}},
        {"blank keeps the tree order", {"3", "  ", "2"}, {0, 1, 2}},
        {"numbers, not texts", {"10", "9"}, {1, 0}},
        {"exchange sort puts the second 2 first", {"2", "2", "1"}, {2, 1, 0}},
        {"white space and sign", {" +4", "-1 ", "3"}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kt::SliceOptions> slices;
        for (const auto& n : c.numbers)
            slices.push_back(Numbered(n));
        const std::vector<QString> names = Write(slices, QString::fromLatin1(c.what).left(8).remove(' '));
        ASSERT_TRUE(Load(names));
        std::vector<QString> expected;
        for (int i : c.order)
            expected.push_back(names[size_t(i)]);
        EXPECT_EQ(FileOrder(), expected);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(SeriesLoad, ProgressCountsFromZero)
{
    const std::vector<QString> names = Write({Numbered("1"), Numbered("2"), Numbered("3")});
    // The load pumps events between files: a timer of no delay sees each text the window shows.
    std::vector<QString> texts;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = dynamic_cast<MCDlgWaitProgress*>(w);
            // The window's own text until the first step is left out.
            if (progress && progress->isVisible() && progress->m_strText.startsWith("Opening") &&
                (texts.empty() || texts.back() != progress->m_strText))
                texts.push_back(progress->m_strText);
        }
    });
    probe.start();
    ASSERT_TRUE(Load(names));
    probe.stop();
    EXPECT_EQ(texts, (std::vector<QString>{"Opening file 0 from 3...", "Opening file 1 from 3...",
                                           "Opening file 2 from 3..."}));
}

TEST_F(SeriesLoad, InstanceNumberSaturates)
{
    const std::vector<QString> names =
        Write({Numbered("99999999999"), Numbered("-99999999999"), Numbered("5")});
    ASSERT_TRUE(Load(names));
    EXPECT_EQ(FileOrder(), (std::vector<QString>{names[1], names[2], names[0]}));
}

TEST_F(SeriesLoad, MissingFiles)
{
    const std::vector<QString> good = Write({Numbered("1"), Numbered("2")}, "GOOD");
    ASSERT_TRUE(Load(good));
    ASSERT_EQ(series.GetFrameCount(), 2u);

    // None exists: the series loaded before stays.
    EXPECT_FALSE(Load({"gone1", "gone2"}));
    EXPECT_EQ(messages, (std::vector<QString>{"DICOM File(s) not found"}));
    EXPECT_EQ(series.GetFrameCount(), 2u);
    EXPECT_TRUE(series.IsLoaded());
    EXPECT_EQ(series.m_StudyTree.GetSelectedSeries()->m_Images.size(), 2u);

    // The second of three missing.
    messages.clear();
    const std::vector<QString> three = Write({Numbered("1"), Numbered("2"), Numbered("3")}, "THREE");
    EXPECT_TRUE(Load({three[0], "missing", three[2]}));
    EXPECT_EQ(messages, (std::vector<QString>{"1 file(s) not found    "}));
    EXPECT_EQ(series.GetFileCount(), 2u);
    EXPECT_EQ(series.GetFrameCount(), 2u);

    // A file that is there but is not DICOM could not be read; it was found.
    messages.clear();
    tmp.write("junk", std::vector<uint8_t>(300, 'x'));
    EXPECT_TRUE(Load({three[0], "junk", three[2]}));
    EXPECT_EQ(messages, (std::vector<QString>{"1 file(s) could not be read (damaged or incomplete)    "}));

    // Nor can one cut short inside its Pixel Data. With a file missing too, one box tells both.
    messages.clear();
    std::vector<uint8_t> cut = kt::SliceBytes(Numbered("2"));
    cut.resize(cut.size() - 10);
    tmp.write("cut", cut);
    EXPECT_TRUE(Load({three[0], "cut", three[2]}));
    EXPECT_EQ(messages, (std::vector<QString>{"1 file(s) could not be read (damaged or incomplete)    "}));
    EXPECT_EQ(series.GetFileCount(), 2u);
    messages.clear();
    EXPECT_TRUE(Load({"missing", "cut", three[2]}));
    EXPECT_EQ(messages, (std::vector<QString>{"1 file(s) not found    \n"
                                              "1 file(s) could not be read (damaged or incomplete)    "}));

    // Files exist but none loads: an empty series.
    messages.clear();
    tmp.write("junk2", std::vector<uint8_t>(10, 0));
    EXPECT_FALSE(Load({"junk", "junk2"}));
    EXPECT_EQ(messages, (std::vector<QString>{"DICOM file(s) not found    "}));
    EXPECT_FALSE(series.IsLoaded());
    EXPECT_EQ(series.GetFileCount(), 0u);
    EXPECT_EQ(series.GetFrameCount(), 0u);
    EXPECT_EQ(series.m_pMergedHeader, nullptr);
}

TEST_F(SeriesLoad, MergedHeaderOfTwoFiles)
{
    kt::SliceOptions a = Numbered("1");
    kt::SliceOptions b = Numbered("2");
    b.sopInstance = a.sopInstance;  // identical but for the Instance Number
    ASSERT_TRUE(Load(Write({a, b})));
    const CDicomFile* merged = series.m_pMergedHeader.get();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->FindTag(0x0020, 0x0013), nullptr);
    EXPECT_NE(merged->FindTag(0x0010, 0x0010), nullptr);
    EXPECT_EQ(merged->FindTag(0x7FE0, 0x0010), nullptr);
    const CDicomTag* frames = merged->FindTag(0x0028, 0x0008);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(kt::ValueString(frames), "2 ");
}

TEST_F(SeriesLoad, OneMultiFrameFile)
{
    kt::SliceOptions s = Numbered("1");
    s.frames = 40;
    s.rows = s.columns = 4;
    ASSERT_TRUE(Load(Write({s})));
    ASSERT_EQ(series.GetFrameCount(), 40u);
    ASSERT_EQ(series.m_FrameOrder.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(series.m_FrameOrder[size_t(i)].m_nFrame, i);
        EXPECT_EQ(series.m_FrameOrder[size_t(i)].m_bValid, 1);
        EXPECT_EQ(series.m_Frames[size_t(i)]->m_nFrameIndex, i);
    }
    // Each record shows its own frame.
    const MCImage* last = series.GetFrameImage(39);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(last->GetBits())[0], 3900);
    // One header copy for all records of the file.
    EXPECT_EQ(series.m_Frames[0]->m_pHeaderCopy, series.m_Frames[39]->m_pHeaderCopy);
    EXPECT_FALSE(series.m_Files[0]->OwnsFrames());
    const CDicomFile* merged = series.m_pMergedHeader.get();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(kt::ValueString(merged->FindTag(0x0028, 0x0008)), "40");
    EXPECT_EQ(merged->FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_NE(merged->FindTag(0x0020, 0x0013), nullptr);
    EXPECT_EQ(series.m_nCurrentFile, 0);
    EXPECT_EQ(series.m_nCurrentFrame, 0u);
}

TEST_F(SeriesLoad, OnDemandChosenThroughTheMemoryProvider)
{
    kt::SliceOptions a = Numbered("1");
    a.frames = 2;
    kt::SliceOptions b = Numbered("2");
    b.base = 1000;
    const std::vector<QString> names = Write({a, b});
    series.SetAvailableMemoryProvider([] { return 0.0; });
    ASSERT_TRUE(Load(names));
    EXPECT_EQ(series.m_bOnDemand, 1);
    ASSERT_EQ(series.GetFrameCount(), 3u);
    for (const auto& f : series.m_Files)
        EXPECT_EQ(f->PeekFrame(0), nullptr);
    for (const auto& r : series.m_Frames) {
        ASSERT_NE(r->m_pLayer, nullptr);
        EXPECT_EQ(r->m_pLayer->PeekImage(), nullptr);
        EXPECT_EQ(r->m_nImageWidth, 8);  // from frame 0, decoded for this only
        EXPECT_TRUE(r->m_ImageHistory.empty());
    }

    MCImage* image = series.GetFrameImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(image->GetBits())[0], 100);
    EXPECT_EQ(series.m_Files[0]->PeekFrame(1), nullptr);  // taken over by the layer
    ASSERT_NE(series.GetFrameBitmap(2), nullptr);

    MCSeriesFrame& record = *series.m_Frames[1];
    const WindowLevelState before = record.m_Window;
    record.SetWindowLevel(before.centre + 1, before.width);
    EXPECT_EQ(record.m_pLayer->PeekImage(), nullptr);
    EXPECT_EQ(record.m_pLayer->PeekBitmap(), nullptr);
    ASSERT_NE(series.GetFrameImage(1), nullptr);
    EXPECT_EQ(series.GetFrameImage(1)->GetData()->windowCenter(), before.centre + 1);

    // The next series fits: loaded normally.
    series.SetAvailableMemoryProvider([] { return 1.0e9; });
    ASSERT_TRUE(Load(names));
    EXPECT_EQ(series.m_bOnDemand, 0);
    EXPECT_NE(series.m_Frames[0]->m_pLayer->PeekImage(), nullptr);
    EXPECT_FALSE(series.m_Frames[0]->m_bOnDemand);
}

// Old 12-bit files may carry overlay planes above the High Bit: the series shows the stored bits
// alone, so its frames, the files' ranges and the records' windows are those of the same series
// without them (no bright band, no window thousands wide), loaded whole or on demand.
TEST_F(SeriesLoad, BitsAboveTheHighBitAreNotPartOfTheSamples)
{
    auto slices = [](uint16_t junk) {
        std::vector<kt::SliceOptions> out;
        for (int s = 0; s < 2; ++s) {
            kt::SliceOptions o = Numbered(std::to_string(s + 1));
            o.sopInstance = "1.2.3.4." + std::to_string(s + 5);
            o.bitsStored = 12;
            o.highBit = 11;
            for (int i = 0; i < 64; ++i) {
                const int value = 100 + s * 500 + i * 55;  // up to 4065
                o.pixels.push_back(int16_t(uint16_t(value | (i / 8 == 2 || i / 8 == 3 ? junk : 0))));
            }
            out.push_back(o);
        }
        return out;
    };
    struct Seen {
        std::vector<uint16_t> samples;
        std::vector<int32_t> numbers;  // per file its range, per record its window and image range
        bool operator==(const Seen&) const = default;
    };
    auto seen = [this] {
        Seen out;
        for (size_t i = 0; i < series.GetFrameCount(); ++i) {
            const MCImage* image = series.GetFrameImage(int64_t(i));
            EXPECT_NE(image, nullptr);
            if (!image)
                continue;
            const uint16_t* bits = reinterpret_cast<const uint16_t*>(image->GetBits());
            out.samples.insert(out.samples.end(), bits, bits + 64);
            const MCSeriesFrame& record = *series.m_Frames[i];
            out.numbers.insert(out.numbers.end(),
                               {record.m_Window.centre, record.m_Window.width,
                                image->GetData()->windowCenter(), image->GetData()->windowWidth(),
                                image->GetData()->minimum(), image->GetData()->maximum()});
        }
        for (const auto& f : series.m_Files)
            out.numbers.insert(out.numbers.end(), {f->GetMinPixelValue(), f->GetMaxPixelValue()});
        return out;
    };
    int run = 0;
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "decoded at load");
        series.SetAvailableMemoryProvider([onDemand] { return onDemand ? 0.0 : 1.0e9; });
        ASSERT_TRUE(Load(Write(slices(0), "CLEAN" + QString::number(run))));
        ASSERT_EQ(series.m_bOnDemand, onDemand ? 1 : 0);
        const Seen want = seen();
        ASSERT_EQ(want.samples.size(), 128u);
        EXPECT_EQ(*std::max_element(want.samples.begin(), want.samples.end()), 4065);
        ASSERT_TRUE(Load(Write(slices(0xF000), "BAND" + QString::number(run++))));
        const Seen got = seen();
        EXPECT_EQ(got.samples, want.samples);
        EXPECT_EQ(got.numbers, want.numbers);
    }
}

TEST_F(SeriesLoad, CurrentFileFollowsTheFrameShown)
{
    kt::SliceOptions one = Numbered("1");
    kt::SliceOptions three = Numbered("2");
    three.frames = 3;
    ASSERT_TRUE(Load(Write({one, three})));
    ASSERT_EQ(series.GetFrameCount(), 4u);
    series.m_nCurrentFrame = 0;
    series.UpdateCurrentFile();
    EXPECT_EQ(series.m_nCurrentFile, 0);
    std::reverse(series.m_FrameOrder.begin(), series.m_FrameOrder.end());
    series.UpdateCurrentFile();
    EXPECT_EQ(series.m_nCurrentFile, 1);
    series.m_nCurrentFrame = 3;
    series.UpdateCurrentFile();
    EXPECT_EQ(series.m_nCurrentFile, 0);

    for (auto& e : series.m_FrameOrder)
        e.m_bValid = 0;
    series.m_FrameOrder[2].m_bValid = 1;
    series.SelectFirstValidFrame();
    EXPECT_EQ(series.m_nCurrentFrame, 2u);
    EXPECT_EQ(series.m_nCurrentFile, 1);
}

TEST_F(SeriesLoad, SliceSpacing)
{
    struct Case {
        const char* what;
        std::vector<std::optional<std::string>> locations;
        std::vector<std::optional<std::string>> positions;
        bool ok;
        double spacing;
    };
    const std::vector<Case> cases = {
        {"locations", {"10.0", "20", "30", "40.0"}, {}, true, 10.0},
        {"equal locations", {"10", "10", "10", "10"}, {}, false, 0},
        {"positions", {}, {"0\\0\\0", "0\\0\\10", "0\\0\\20", "0\\0\\30"}, true, 10.0},
        {"positions with blanks", {}, {" 0\\ 0\\-5", "", "", "3\\4\\-5"}, true, 5.0 / 3.0},
        {"nothing", {}, {}, false, 0},
        // The step between most neighbours, not the ends' distance shared out: a repeated place, a
        // gap and a frame off the stack's line do not set it.
        {"a location repeated", {"0", "3", "3", "6", "9"}, {}, true, 3.0},
        {"a gap", {"0", "3", "6", "36", "39"}, {}, true, 3.0},
        {"a position off the line",
         {},
         {"-100\\0\\50", "0\\0\\0", "0\\0\\3", "0\\0\\6", "0\\0\\9"},
         true,
         3.0},
        {"a file without a location between", {"0", "", "6", "9"}, {}, true, 3.0},
        {"every file sent twice", {"0", "0", "3", "3", "6", "6", "9", "9"}, {}, true, 3.0},
        // One source that gives no spacing leaves it to the other.
        {"one location, positions apart",
         {"0", "0", "0", "0"},
         {"0\\0\\0", "0\\0\\3", "0\\0\\6", "0\\0\\9"},
         true,
         3.0},
        // A localizer among them does not matter, but one step apart from places all equal is no
        // spacing.
        {"one location, positions apart but a localizer",
         {"0", "0", "0", "0", "0"},
         {"-100\\0\\50", "0\\0\\0", "0\\0\\3", "0\\0\\6", "0\\0\\9"},
         true,
         3.0},
        // ... measured as it would be alone: a series sent twice, or two or three echoes, keeps its
        // spacing whether its files give one Slice Location or none.
        {"one location, positions given twice",
         {"0", "0", "0", "0", "0", "0", "0", "0"},
         {"0\\0\\0", "0\\0\\0", "0\\0\\3", "0\\0\\3", "0\\0\\6", "0\\0\\6", "0\\0\\9", "0\\0\\9"},
         true,
         3.0},
        {"one location, positions given three times",
         {"0", "0", "0", "0", "0", "0", "0", "0", "0"},
         {"0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\3", "0\\0\\3", "0\\0\\3", "0\\0\\6", "0\\0\\6", "0\\0\\6"},
         true,
         3.0},
        {"positions given three times",
         {},
         {"0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\3", "0\\0\\3", "0\\0\\3", "0\\0\\6", "0\\0\\6", "0\\0\\6"},
         true,
         3.0},
        // Files that mostly lie at one place are no stack, with a Slice Location or without.
        {"one position but a localizer's",
         {},
         {"0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\100"},
         false,
         0},
        {"one location, one position but a localizer's",
         {"0", "0", "0", "0", "0"},
         {"0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\100"},
         false,
         0},
        {"one position, one location but a localizer's",
         {"", "5", "5", "5", "105"},
         {"0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\0", "0\\0\\0"},
         false,
         0},
        // A damaged location counts as missing: the other files' locations decide, else the
        // positions, or nothing does.
        {"1e999 location", {"1e999", "20", "30", "40"}, {}, true, 10.0},
        {"damaged position", {}, {"0\\0\\0", "0\\0\\10", "1e999\\0\\20", "0\\0\\30"}, true, 10.0},
        {"NaN location, positions", {"0", "", "", "NaN"}, {"0\\0\\0", "", "", "0\\0\\30"}, true, 10.0},
        {"-1e300 location, positions", {"-1e300", "", "", "40"}, {"0\\0\\0", "", "", "0\\0\\30"}, true, 10.0},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kt::SliceOptions> slices(std::max({size_t(4), c.locations.size(), c.positions.size()}));
        for (size_t i = 0; i < slices.size(); ++i) {
            slices[i].instanceNumber = std::to_string(i + 1);
            if (i < c.locations.size())
                slices[i].sliceLocation = c.locations[i];
            if (i < c.positions.size() && c.positions[i] && !c.positions[i]->empty())
                slices[i].imagePosition = c.positions[i];
        }
        ASSERT_TRUE(Load(Write(slices, "SP" + QString::number(run++) + "_")));
        double spacing = -1;
        EXPECT_EQ(series.GetSliceSpacing(spacing), c.ok);
        if (c.ok) {
            EXPECT_NEAR(spacing, c.spacing, 1e-6);
        } else {
            EXPECT_EQ(spacing, -1);  // the caller's default stays
        }
    }
    // One file: no gap to divide by.
    ASSERT_TRUE(Load(Write({Numbered("1")}, "ONE")));
    double spacing = -1;
    EXPECT_FALSE(series.GetSliceSpacing(spacing));
    EXPECT_EQ(spacing, -1);
}

TEST_F(SeriesLoad, ClearKeepsTreeAndFreesEverythingElse)
{
    ASSERT_TRUE(Load(Write({Numbered("1"), Numbered("2")})));
    series.m_Cursor[3] = 5;
    series.m_Angles[1] = 30;
    series.Clear();
    EXPECT_FALSE(series.IsLoaded());
    EXPECT_EQ(series.GetFileCount(), 0u);
    EXPECT_EQ(series.GetFrameCount(), 0u);
    EXPECT_TRUE(series.m_FrameOrder.empty());
    EXPECT_EQ(series.m_Cursor[3], 0);
    EXPECT_EQ(series.m_Angles[1], 0);
    EXPECT_EQ(series.m_StudyTree.m_Patients.size(), 1u);
    EXPECT_EQ(series.GetFrameImage(0), nullptr);
    EXPECT_EQ(series.GetFrameBitmap(0), nullptr);
}

}  // namespace
