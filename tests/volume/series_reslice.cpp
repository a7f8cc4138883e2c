// The series' reslices on in-memory series whose pixels encode (frame, x, y): the line and curve
// reslices through the frame records, the orthogonal reslices with their cross lines and cursors,
// and the memory message of a reslice that cannot be made.

#include "dicom/dicom_file.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"
#include "framework/hooks.h"
#include "framework/support/qt_app.h"
#include "imaging/image_buffer.h"
#include "volume/cross_lines.h"
#include "volume/dicom_series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Each sample encodes its frame and place, for example frame 7, x 5, y 12 gives 7000 + 768 + 5 =
// 7773, so a reslice sample shows which frame and pixel it was taken from.
uint16_t Code16(int f, int x, int y) { return uint16_t(f * 1000 + y * 64 + x); }

// Builds one w x h 16-bit frame in row-major order, each pixel coded by Code16, with a fixed
// window of 500/1000.
std::unique_ptr<MCImage> Frame(int f, int w, int h)
{
    std::unique_ptr<MCImage> img(MCImage::Create(uint32_t(w), uint32_t(h), 16));
    uint16_t* p = reinterpret_cast<uint16_t*>(img->GetBits());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = Code16(f, x, y);
    img->GetData()->setWindowCenter(500);
    img->GetData()->setWindowWidth(1000);
    // Min and max are recomputed after the pixels are written: the fill test reads minimum() of
    // frame 0, which is Code16(0, 0, 0) = 0.
    MCImage::RecalcMinMax(img->GetData());
    return img;
}

// A merged header with the pixel spacing and the Slice Thickness given (each left out when empty).
std::unique_ptr<CDicomFile> Header(const std::string& spacing, const std::string& thickness)
{
    kt::DicomBytes b = kt::Part10("1.2.840.10008.1.2.1");
    kt::AddSixElements(b);
    if (!thickness.empty())
        b.element(0x0018, 0x0050, "DS", thickness);
    if (!spacing.empty())
        b.element(0x0028, 0x0030, "DS", spacing);
    auto file = std::make_unique<CDicomFile>();
    // A header that does not parse gives nullptr, and the callers assert on that before they use
    // it.
    if (!file->Load(b.bytes(), false))
        return nullptr;
    return file;
}

class SeriesReslice : public ::testing::Test {
protected:
    // The message box hook records each text and answers 1, so a refused reslice can be counted
    // without a dialog.
    void SetUp() override
    {
        fwtest::app();
        fw::resetHooks();
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return 1;
        };
    }
    void TearDown() override { fw::resetHooks(); }

    // n frame records of w x h without files: no header, so the slice ratio is 1.
    void Fill(int n, int w, int h)
    {
        // Record f is shown at display position f and is marked valid; m_bLoaded is set by hand
        // because no file is loaded.
        for (int f = 0; f < n; ++f) {
            series.m_Frames.push_back(std::make_unique<MCSeriesFrame>(Frame(f, w, h)));
            series.m_FrameOrder.push_back({f, 1});
        }
        series.m_bLoaded = 1;
    }

    MCDicomSeries series;
    std::vector<QString> messages;
};

TEST_F(SeriesReslice, LineSamplesEveryFrameInDisplayOrder)
{
    Fill(6, 32, 24);
    // With display 0 and 5 swapped, the rows must follow m_FrameOrder and not the record order.
    std::swap(series.m_FrameOrder[0], series.m_FrameOrder[5]);  // display 0 shows record 5
    series.m_nCurrentFrame = 2;
    // Only the current display frame gets window 300/200, so the check below shows the reslice
    // takes its window from that frame and not from the 500/1000 of the others.
    series.GetDisplayFrame(2)->SetWindowLevel(300, 200);
    EXPECT_DOUBLE_EQ(1.0, series.GetSliceRatio());
    // The vertical line from (3,4) to (3,9) covers 6 pixels; with a ratio of 1, the 6 frames give
    // a 6 x 6 reslice, one row per frame.
    MCLine line({3, 4}, {3, 9});
    std::unique_ptr<MCImage> out = series.ResliceLine(&line, 0, 0);
    ASSERT_TRUE(out);
    ASSERT_EQ(6u, out->GetWidth());
    ASSERT_EQ(6u, out->GetHeight());
    const uint16_t* p = reinterpret_cast<const uint16_t*>(out->GetBits());
    for (int i = 0; i < 6; ++i) {
        const int record = series.m_FrameOrder[size_t(i)].m_nFrame;
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(Code16(record, 3, 4 + j), p[i * 6 + j]);
    }
    EXPECT_EQ(series.GetDisplayFrame(2)->m_Window.centre, out->GetData()->windowCenter());
    EXPECT_EQ(series.GetDisplayFrame(2)->m_Window.width, out->GetData()->windowWidth());
    // The line keeps the size of the reslice last built along it.
    EXPECT_EQ(6, line.m_nResliceWidth);
    EXPECT_EQ(6, line.m_nResliceHeight);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SeriesReslice, NothingWithoutFramesOrLine)
{
    // With no frames, even a valid line gives nothing.
    MCLine line({0, 0}, {3, 3});
    EXPECT_FALSE(series.ResliceLine(&line, 0, 0));
    Fill(3, 8, 8);
    EXPECT_FALSE(series.ResliceLine(nullptr, 0, 0));
    EXPECT_FALSE(series.ResliceCurve(nullptr));
    MCCurve empty;
    EXPECT_FALSE(series.ResliceCurve(&empty));
    // None of these null results posts a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(SeriesReslice, CurveOfSegmentsSideBySide)
{
    Fill(4, 64, 64);
    MCCurve curve;
    // The two segments run along row 10 and then down column 41.
    ASSERT_TRUE(curve.Start({2, 10}, {41, 10}));
    ASSERT_TRUE(curve.AddPoint({41, 40}));
    std::unique_ptr<MCImage> pano = series.ResliceCurve(&curve);
    ASSERT_TRUE(pano);
    int64_t total = 0;
    for (int i = 0; i < curve.GetSegmentCount(); ++i) {
        const MCLine* s = curve.GetSegment(i);
        total += s->m_nResliceWidth;
        EXPECT_DOUBLE_EQ(double(s->m_nResliceWidth) / s->GetPathCount(), s->m_dHorizontalScale);
    }
    // The panorama lays the segments' reslices side by side: its width is the sum of their widths,
    // and it has one row for each of the 4 frames.
    EXPECT_EQ(uint32_t(total), pano->GetWidth());
    EXPECT_EQ(4u, pano->GetHeight());
}

TEST_F(SeriesReslice, OrthoBuildsBothReslicesAndTheirLines)
{
    Fill(20, 40, 30);
    series.m_nCurrentFrame = 6;
    series.SetOrthoMpr(10, 12, 0, 0, 0, false);
    ASSERT_EQ(6, series.m_CrossLines.GetCount());
    EXPECT_EQ(MCPoint(0, 12), series.m_CrossLines.GetAt(0)->GetStart());
    EXPECT_EQ(MCPoint(39, 12), series.m_CrossLines.GetAt(0)->GetEnd());
    EXPECT_EQ(MCPoint(10, 0), series.m_CrossLines.GetAt(1)->GetStart());
    ASSERT_TRUE(series.m_pResliceFrames[0]);
    ASSERT_TRUE(series.m_pResliceFrames[1]);
    MCImage* sag = series.m_pResliceFrames[0]->GetImage();
    ASSERT_TRUE(sag);
    EXPECT_EQ(40u, sag->GetWidth());  // len (0,12)-(39,12) = [sqrt(40^2 + 1)]
    EXPECT_EQ(20u, sag->GetHeight());
    const uint16_t* p = reinterpret_cast<const uint16_t*>(sag->GetBits());
    // Row 7 is record 7 because the order is unchanged, and column 5 along row 12 gives Code16(7,
    // 5, 12).
    EXPECT_EQ(Code16(7, 5, 12), p[7 * 40 + 5]);
    // The reslice cursor is the x scaled from the image width to the reslice width, 40 * 10 / 40 =
    // 10; m_Cursor[3] holds the current frame.
    EXPECT_EQ(40 * 10 / 40, series.m_Cursor[2]);
    EXPECT_EQ(6, series.m_Cursor[3]);
    EXPECT_EQ(30 * 12 / 30, series.m_Cursor[4]);

    // The cursor rows follow the current frame; lines 2..5 and the reslices stay.
    const MCPoint line2 = series.m_CrossLines.GetAt(2)->GetStart();
    const MCImage* kept = series.m_pResliceFrames[0]->GetImage();
    series.m_nCurrentFrame = 11;
    series.UpdateOrthoCursor();
    EXPECT_EQ(11, series.m_Cursor[3]);
    EXPECT_EQ(11, series.m_Cursor[5]);
    EXPECT_EQ(line2, series.m_CrossLines.GetAt(2)->GetStart());
    // The same pointer shows the reslice was not rebuilt.
    EXPECT_EQ(kept, series.m_pResliceFrames[0]->GetImage());

    // Quick: the sampled size, path count x frames.
    series.SetOrthoMpr(10, 12, 30, 0, 0, true);
    ASSERT_TRUE(series.m_pResliceFrames[0]);
    EXPECT_EQ(series.m_CrossLines.GetAt(0)->GetPathCount(),
              series.m_pResliceFrames[0]->GetImage()->GetWidth());
    EXPECT_EQ(20u, series.m_pResliceFrames[0]->GetImage()->GetHeight());
    // A quick build also makes the bitmap.
    EXPECT_TRUE(series.m_pResliceFrames[0]->GetBitmap());

    // Reset puts the cursor at the image centre: 40 / 2 = 20 and 30 / 2 = 15.
    series.ResetOrthoMpr();
    EXPECT_EQ(20, series.m_Cursor[0]);
    EXPECT_EQ(15, series.m_Cursor[1]);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SeriesReslice, OrthoWithoutCurrentImageKeepsTheOldLines)
{
    Fill(5, 16, 16);
    series.SetOrthoMpr(4, 4, 0, 0, 0, true);
    ASSERT_EQ(6, series.m_CrossLines.GetCount());
    // Frame 99 does not exist, so the second call builds no reslice and keeps the six lines and
    // cursor x 4 from the first call.
    series.m_nCurrentFrame = 99;
    series.SetOrthoMpr(8, 8, 45, 0, 0, true);
    EXPECT_FALSE(series.m_pResliceFrames[0]);
    EXPECT_FALSE(series.m_pResliceFrames[1]);
    EXPECT_EQ(6, series.m_CrossLines.GetCount());
    EXPECT_EQ(4, series.m_Cursor[0]);
}

TEST_F(SeriesReslice, FrameOfAnotherSizeOrWithoutImageKeepsTheFill)
{
    Fill(4, 16, 16);
    // Record 2 is 8 x 40 instead of 16 x 16, and record 3 has no image.
    series.m_Frames[2] = std::make_unique<MCSeriesFrame>(Frame(2, 8, 40));
    series.m_Frames[3] = std::make_unique<MCSeriesFrame>(std::unique_ptr<MCImage>());
    MCLine line({0, 5}, {15, 5});
    std::unique_ptr<MCImage> out = series.ResliceLine(&line, 0, 0);
    ASSERT_TRUE(out);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(out->GetBits());
    // Rows from a frame that cannot be sampled hold the minimum of display frame 0, which here is
    // 0.
    const uint16_t fill = uint16_t(series.GetFrameImage(0)->GetData()->minimum());
    for (int j = 0; j < 16; ++j) {
        // Row 1, from a frame of the right size, is still sampled along row 5.
        EXPECT_EQ(Code16(1, j, 5), p[16 + j]);
        EXPECT_EQ(fill, p[2 * 16 + j]);
        EXPECT_EQ(fill, p[3 * 16 + j]);
    }
}

TEST_F(SeriesReslice, SliceRatioFromTheMergedHeader)
{
    Fill(3, 8, 8);
    struct Case {
        const char* spacing;
        const char* thickness;
        double ratio;
    } cases[] = {
        {"0.25\\0.25", "1.0 ", 4.0}, {"0.25\\0.25", "", 1.0},  {"", "1.0 ", 1.0},
        {"0\\0.5 ", "2.0 ", 1.0},    {"0.5\\0.5 ", "0 ", 1.0}, {"0.5\\0.5 ", "-3", 1.0},
    };
    for (const Case& c : cases) {
        series.m_pMergedHeader = Header(c.spacing, c.thickness);
        ASSERT_TRUE(series.m_pMergedHeader);
        EXPECT_DOUBLE_EQ(c.ratio, series.GetSliceRatio()) << c.spacing << " / " << c.thickness;
    }
    // Once the series is not loaded, the ratio is 1 whatever the header says.
    series.m_bLoaded = 0;
    EXPECT_DOUBLE_EQ(1.0, series.GetSliceRatio());
}

TEST_F(SeriesReslice, RefusedResliceGivesOneMessagePerFailure)
{
    Fill(4, 16, 16);
    series.m_pMergedHeader = Header("1\\1 ", "1e9 ");  // 4e9 rows
    ASSERT_TRUE(series.m_pMergedHeader);
    MCLine line({0, 0}, {15, 15});
    EXPECT_FALSE(series.ResliceLine(&line, 0, 0));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(QStringLiteral("There is not enough memory!    "), messages[0]);
    messages.clear();
    // The full build stretches both orthogonal reslices by the same ratio, so each one fails on
    // its own.
    series.SetOrthoMpr(8, 8, 0, 0, 0, false);
    EXPECT_FALSE(series.m_pResliceFrames[0]);
    EXPECT_FALSE(series.m_pResliceFrames[1]);
    EXPECT_EQ(2u, messages.size());  // both reslices refused, each told once
    messages.clear();
    series.SetOrthoMpr(8, 8, 0, 0, 0, true);  // quick needs no stretch
    EXPECT_TRUE(series.m_pResliceFrames[0]);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
