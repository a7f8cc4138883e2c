// The document headless: opening a series from a study tree (title, order, window ranges, extents,
// failures), the frames and their commands, window and level, the header of a display index and
// the normalised volume. The main frame and the view are recording fakes.

#include "views/kelvane_doc.h"

#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "framework/app_windows.h"
#include "framework/commands.h"
#include "framework/hooks.h"
#include "framework/input.h"
#include "imaging/controls/wait_progress.h"
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/doc_interfaces.h"
#include "volume/annotation.h"
#include "volume/layer.h"
#include "volume/series_frame.h"
#include "views/frame_interface.h"
#include "views/header_list_opener.h"
#include "views/support/doc_series.h"
#include "views/support/view_harness.h"
#include "views/view_layout.h"
#include "volume/support/series_files.h"
#include "volume/options_scope.h"
#include "tests/common/codec_writers.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Aligned allocations of one size refused on request, from whichever thread asks: the next one
// only, or every one while g_refuseEveryAligned is set. OpenJPEG takes the buffers of its images so,
// and the test picks one by its size. Every other call goes on to the allocator this one stands in
// front of (the C library's, or the address sanitizer's).
namespace {
// The size of the aligned allocation to refuse, or zero for none. In the one-shot mode the refusal
// itself sets it back to zero, so only the first matching call fails.
std::atomic<size_t> g_refuseAlignedOfSize{0};
// While set, every call of the armed size is refused and the size is left in place. The test has
// to clear both this and the size afterwards, or later tests would meet the same refusals.
std::atomic<bool> g_refuseEveryAligned{false};
// The number of refusals made so far. Tests zero it before an open and then check it, to show that
// the refusal really reached the decoder.
std::atomic<int> g_refusedAligned{0};
}  // namespace

// This is defined in the test program under the C library's own name, so aligned allocations from
// the libraries it links, OpenJPEG's among them, reach this function before the real allocator.
extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    using Next = int (*)(void**, size_t, size_t);
    // RTLD_NEXT finds the next definition of the same name in lookup order, which is the allocator
    // this one stands in front of. Being a function-local static, it is looked up once, and that
    // first lookup is thread-safe.
    static const Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "posix_memalign"));
    // This holds the value that compare_exchange_strong expects. If the armed size equals this
    // request's size, the swap to zero succeeds for exactly one caller, even when OpenJPEG's
    // threads ask at the same moment.
    size_t refused = size;
    // A zero-size request is never refused. Without that guard, the disarmed state (zero) would
    // match a zero-size request in either mode, and in the one-shot mode the exchange of 0 for 0
    // would succeed.
    const bool refuse =
        size > 0 && (g_refuseEveryAligned ? g_refuseAlignedOfSize == size
                                          : g_refuseAlignedOfSize.compare_exchange_strong(refused, 0));
    if (refuse) {
        ++g_refusedAligned;
        // posix_memalign reports failure through its return value, not errno, and leaves *out
        // untouched, so ENOMEM alone is what the decoder sees.
        return ENOMEM;
    }
    return next(out, alignment, size);
}

namespace {

// A lossless JPEG of a frame of the writer's size (64 x 48) whose samples rise from 0 to `top`, at
// the 16-bit precision a coder of whole words writes.
std::vector<uint8_t> LosslessJpeg16(int top)
{
    // 64 x 48 matches the frame size that DocSeriesWriter gives its slices, so the stream fits the
    // frame it is placed in.
    const int w = 64, h = 48;
    std::vector<uint16_t> pixels(size_t(w * h));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(int(i) * top / (w * h - 1));
    return kcommon::EncodeJpegLossless16(pixels.data(), w, h);
}

// A baseline JPEG of 64 x 48 colour pixels, 8 bits a sample.
std::vector<uint8_t> BaselineJpegColour()
{
    // The picture is one flat colour, so any JPEG plugin encodes it without trouble, and only its
    // colour layout matters to the tests.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // This yields an empty vector if the buffer cannot open or Qt has no JPEG writer. The caller
    // asserts that the result is non-empty before building cases on it.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPG"))
        return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// This stands in as the main frame and records each control call as a string, in order, so tests
// can compare the whole sequence of an open against an expected list.
class FakeFrame : public QWidget, public MCFrameControls {
public:
    void UpdateFrameControls(MCFrameDocument* doc) override
    {
        // A null document is recorded as -1, keeping it apart from an open document that has zero
        // frames ("update:0").
        calls.push_back("update:" + std::to_string(doc ? doc->GetFrameCount() : -1));
    }
    void SyncFrameControls() override { calls.push_back("sync"); }
    void SetZoomComboValue(double) override {}
    // Every title the document pushes to the frame is kept, and tests compare the last one with
    // GetTitle().
    void SetDocumentTitle(const QString& title) override { titles.push_back(title); }
    std::vector<std::string> calls;
    std::vector<QString> titles;
};

// This stands in as the active view. It has three layouts, of which index 2 is built as the
// four-frames window that the navigation, release and volume tests scroll through m_nFirstFrame.
class FakeView : public QWidget, public MCDocViewControls, public MCViewControls {
public:
    FakeView()
    {
        // Every layout gets the same 400 x 400 rectangle, so the panes built from it have a size
        // to lay out in.
        for (auto& l : layouts)
            l.m_rcLayout = fw::Rect(0, 0, 400, 400);
        // Layout 2 becomes a 2 x 2 grid. Rebuild has to come after rows and columns are set so
        // that GetPaneCount() reports four.
        layouts[2].m_nRows = 2;
        layouts[2].m_nColumns = 2;
        layouts[2].Rebuild();
    }
    void OnSeriesLoaded() override { calls.push_back("loaded"); }
    void DestroyPane3D() override { calls.push_back("destroy3d"); }
    MCViewLayout* GetLayout(int index) override
    {
        // Any index outside 0..2 yields null, as a document asking for a layout the view lacks
        // would get.
        return index >= 0 && index < 3 ? &layouts[index] : nullptr;
    }
    int GetLayoutCount() const override { return 3; }
    int GetViewMode() const override { return mode; }
    void SetViewMode(int m) override { mode = m; }
    void SetZoomAllPanes(double) override {}
    void ResetToolState() override {}
    // This counts redraw requests, so tests can check that an edit asks the view to repaint, and
    // how many times.
    void InvalidateView() override { ++invalidations; }
    MCViewLayout layouts[3];
    std::vector<std::string> calls;
    int mode = 0;
    int invalidations = 0;
};

class KelvaneDoc : public ::testing::Test {
protected:
    // Each test starts from fresh hooks. The message-box hook records the text and answers 1, so
    // no dialog blocks the run and tests can count messages and compare their exact wording.
    void SetUp() override
    {
        fw::resetHooks();
        fw::hooks().messageBox = [this](const QString& text, fw::Icon, int) {
            messages.push_back(text);
            return 1;
        };
        // The fakes are installed as the process-wide main frame and view before any document
        // call, because an open reports to whatever frame and view are set at that moment.
        fw::setMainFrame(&frame);
        fw::setActiveView(&view);
        SetAppState(&app);
        // The input state is cleared, so a Ctrl held in another test cannot turn a window change
        // into a current-frame-only edit.
        fw::noteInput(QPoint(), Qt::NoModifier);
    }
    // The global pointers are cleared in TearDown because the fake frame, view and app state die
    // with the fixture, and a later test must not reach them.
    void TearDown() override
    {
        fw::setMainFrame(nullptr);
        fw::setActiveView(nullptr);
        SetAppState(nullptr);
        fw::noteInput(QPoint(), Qt::NoModifier);
        fw::resetHooks();
    }
    // This writes the slices as files into the tree and opens its first series. It reports success
    // only if at least one frame was loaded, so a failed write or an empty open both come back
    // false.
    bool Open(const std::vector<kt::DocSlice>& slices, const kt::DocSeriesNames& names = {})
    {
        if (!writer.Write(tree, slices, names))
            return false;
        doc->OpenSeries(tree, 0, 0, 0);
        return doc->GetFrameCount() > 0;
    }
    // Slice i gets the location first + i*step; for example, Stack(3, -50, 30) gives -50, -20 and
    // 10. Every other field keeps DocSlice's defaults.
    std::vector<kt::DocSlice> Stack(int count, double first = 0, double step = 1)
    {
        std::vector<kt::DocSlice> slices(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            slices[size_t(i)].sliceLocation = std::to_string(first + i * step);
        return slices;
    }
    // The marker sample of the frame shown at a display index.
    int Marker(uint32_t index)
    {
        // GetFrameImage takes a display index, so after any inversion the marker read here belongs
        // to whichever file is now shown at that position.
        MCImage* image = doc->m_Series.GetFrameImage(index);
        if (!image)
            return -1;
        uint16_t v;
        // Only the first 16-bit sample is read. memcpy avoids an unaligned or type-punned read of
        // the image bytes.
        std::memcpy(&v, image->GetBits(), 2);
        return v;
    }

    OptionsScope options;
    MCAppState app;
    FakeFrame frame;
    FakeView view;
    // Some tests replace this document with a new one so that each iteration starts without the
    // state of the previous open.
    std::unique_ptr<CKelvaneDoc> doc = std::make_unique<CKelvaneDoc>();
    kt::DocSeriesWriter writer;
    CDicomDir tree;
    std::vector<QString> messages;
};

TEST_F(KelvaneDoc, StartsEmptyWithOptions)
{
    // The options are set before the document is built because the document takes its apply-to-all
    // flags from them at construction, as the next expectations show.
    options->m_bApplyWindowToAll = false;
    options->m_bApplyAnnotationsToAll = true;
    CKelvaneDoc fresh;
    EXPECT_EQ(fresh.GetTitle(), "Untitled");
    EXPECT_EQ(fresh.m_bApplyWindowToAll, 0);
    EXPECT_EQ(fresh.m_bApplyAnnotationsToAll, 1);
    EXPECT_EQ(fresh.GetNormalizedVolume(), nullptr);
    EXPECT_EQ(fresh.GetExtentX(), 1.0f);
    EXPECT_EQ(fresh.GetActiveImage(), nullptr);
    EXPECT_EQ(fresh.GetActiveHeader(), nullptr);
    EXPECT_EQ(fresh.GetImageWidth(), 0);
    EXPECT_EQ(fresh.GetWindowCenter(0), 0);
    EXPECT_EQ(fresh.GetMprLine(0), nullptr);
    double r = 0, c = 0;
    // With no series there is no spacing. The call returns false and still writes 1.0 into the
    // output values.
    EXPECT_FALSE(fresh.GetPixelSpacing(&r, &c));
    EXPECT_EQ(r, 1.0);
    // Navigation on an empty document must do nothing, so the active frame stays 0 even after
    // SetActiveFrame(5).
    fresh.OnNextFrame();
    fresh.OnPreviousFrame();
    fresh.SetActiveFrame(5);
    EXPECT_EQ(fresh.GetActiveFrame(), 0u);
    EXPECT_FALSE(fresh.BuildNormalizedVolume());
    EXPECT_EQ(fresh.RenderActiveFrame(), nullptr);
}

TEST_F(KelvaneDoc, RenderActiveFrameAtImageSize)
{
    ASSERT_TRUE(Open(Stack(2)));
    // The rendered image is at the frame's own pixel size, 64 x 48, and does not depend on any
    // view size.
    const std::unique_ptr<QImage> image = doc->RenderActiveFrame();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(64, 48));
}

TEST_F(KelvaneDoc, Titles)
{
    struct Case {
        const char* what;
        int files;
        kt::DocSeriesNames names;
        QString title;
    };
    // The title joins the patient name and the series description with " - ", keeping the
    // description's trailing space. A blank description gives way to the third name, both blank
    // leave the patient name alone, and a single file is titled by its file name.
    const Case cases[] = {
        {"series description", 2, {"DOE^JOHN", "CBCT ", "Study"}, "DOE^JOHN - CBCT "},
        {"blank series description", 2, {"DOE^JOHN", "   ", "CBCT"}, "DOE^JOHN - CBCT"},
        {"patient alone", 2, {"DOE^JOHN", "", " "}, "DOE^JOHN"},
        {"one image", 1, {"DOE^JOHN", "CBCT", "Study"}, "IM0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDicomDir t;
        kt::DocSeriesWriter w;
        ASSERT_TRUE(w.Write(t, Stack(c.files), c.names));
        doc->OpenSeries(t, 0, 0, 0);
        EXPECT_EQ(doc->GetTitle(), c.title);
        EXPECT_EQ(frame.titles.back(), c.title);
        // The path name is the folder root followed by the title, so each case also checks the
        // path the document reports.
        EXPECT_EQ(doc->GetPathName(), w.folder.root() + c.title);
    }
}

TEST_F(KelvaneDoc, OneImageTitleIsItsRelativePathAndPathNameHasNoSeparators)
{
    ASSERT_TRUE(writer.folder.ok());
    // The name of the one file includes a subfolder, so the title carries a separator.
    const QString name = QStringLiteral("IMG/0001.dcm");
    writer.folder.write(name, writer.Bytes(kt::DocSlice{}, 0));
    kt::BuildSeriesTree(tree, writer.folder.root(), {name});
    doc->OpenSeries(tree, 0, 0, 0);
    EXPECT_EQ(doc->GetTitle(), name);
    // In the path name the separator is replaced by a space, so the path stays a single name under
    // the root while the title keeps the relative path.
    EXPECT_EQ(doc->GetPathName(), writer.folder.root() + "IMG 0001.dcm");
}

TEST_F(KelvaneDoc, RisingLocationsInvertTheOrder)
{
    struct Case {
        double first, step;
        bool inverted;
    };
    // Locations -50, -20 and 10 rise, so the display order reverses the files and the marker of
    // display 0 is file 2's. Equal locations (step 0) and falling ones (10, -20, -50) keep the
    // file order.
    for (const Case& c : {Case{-50, 30, true}, Case{5, 0, false}, Case{10, -30, false}}) {
        SCOPED_TRACE(c.first);
        CDicomDir t;
        kt::DocSeriesWriter w;
        ASSERT_TRUE(w.Write(t, Stack(3, c.first, c.step)));
        doc->OpenSeries(t, 0, 0, 0);
        ASSERT_EQ(doc->GetFrameCount(), 3);
        EXPECT_EQ(Marker(0), c.inverted ? 2 : 0);
        EXPECT_EQ(Marker(2), c.inverted ? 0 : 2);
    }
}

TEST_F(KelvaneDoc, OpenHandsOverToViewAndFrame)
{
    ASSERT_TRUE(Open(Stack(3)));
    // During an open the document first has the view drop its 3D pane and only then announces the
    // load. The frame is updated once with 0 frames and again with the 3 loaded.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"destroy3d", "loaded"}));
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"update:0", "update:3"}));
    ASSERT_TRUE(doc->GetInfoHeader());
    EXPECT_EQ(doc->GetInfoHeader()->patientName, "DOE^JOHN");
}

TEST_F(KelvaneDoc, WindowRangesMerged)
{
    ASSERT_TRUE(Open(Stack(2)));
    // The two frames get different ranges: lowest centre 0 and -1000, highest centre 255 and 3000,
    // lowest width 0 and 1, highest width 256 and 4000.
    doc->m_Series.GetDisplayFrame(0)->m_Window = WindowLevelState{40, 40, 0, 255, 100, 100, 0, 256};
    doc->m_Series.GetDisplayFrame(1)->m_Window = WindowLevelState{50, 50, -1000, 3000, 80, 80, 1, 4000};
    // Merging gives every frame the union of the ranges: -1000..3000 for the centre and 0..4000
    // for the width.
    doc->MergeWindowRanges();
    for (uint32_t i = 0; i < 2; ++i) {
        const WindowLevelState& w = doc->m_Series.GetDisplayFrame(i)->m_Window;
        EXPECT_EQ(w.lowestCentre, -1000);
        EXPECT_EQ(w.highestCentre, 3000);
        EXPECT_EQ(w.lowestWidth, 0);
        EXPECT_EQ(w.highestWidth, 4000);
    }
    // Only the ranges are merged, so each frame's own centre, 40 for frame 0, is left as it was.
    EXPECT_EQ(doc->m_Series.GetDisplayFrame(0)->m_Window.centre, 40);
}

TEST_F(KelvaneDoc, Extents)
{
    // Two 512 x 512 slices 60 apart at 0.3 mm spacing give 153.6 mm in x and y and 60 mm in depth.
    std::vector<kt::DocSlice> slices = Stack(2, 0, 60);
    for (auto& s : slices) {
        s.rows = s.columns = 512;
        s.pixelSpacing = "0.3\\0.3";
    }
    ASSERT_TRUE(Open(slices));
    EXPECT_FLOAT_EQ(doc->GetExtentX(), 1.0f);
    EXPECT_FLOAT_EQ(doc->GetExtentY(), 1.0f);
    // The extents are scaled so that the largest side is 1: 153.6/153.6 = 1 for x and y, and
    // 60/153.6 = 0.390625 for z.
    EXPECT_FLOAT_EQ(doc->GetExtentZ(), 0.390625f);
}

TEST_F(KelvaneDoc, ExtentsOfOneMultiFrameFile)
{
    struct Case {
        const char* what;
        std::optional<std::string> thickness;
        float x, y, z;
    };
    // 64 x 48 at 0.5 mm: 32 x 24 mm; 5 frames 2 mm apart: 8 mm.
    const Case cases[] = {
        {"from the slice thickness", "2.0", 1.0f, 0.75f, 0.25f},
        {"neither spacing nor thickness", std::nullopt, 1.0f, 1.0f, 1.0f},
    };
    // With the slice thickness, the extents are 32/32 = 1, 24/32 = 0.75 and 8/32 = 0.25. With
    // neither spacing nor thickness every extent falls back to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::DocSlice s;
        s.frames = 5;
        s.sliceLocation = "20";
        s.sliceThickness = c.thickness;
        CDicomDir t;
        kt::DocSeriesWriter w;
        ASSERT_TRUE(w.Write(t, {s}));
        doc->OpenSeries(t, 0, 0, 0);
        ASSERT_EQ(doc->GetFrameCount(), 5);
        EXPECT_FLOAT_EQ(doc->GetExtentX(), c.x);
        EXPECT_FLOAT_EQ(doc->GetExtentY(), c.y);
        EXPECT_FLOAT_EQ(doc->GetExtentZ(), c.z);
    }
}

// A damaged Slice Location counts as missing: the order and the extents are those of the same
// series without it, and finite.
TEST_F(KelvaneDoc, DamagedSliceLocationCountsAsMissing)
{
    struct Case {
        const char* what;
        size_t file;
        const char* value;
        int frames;
    };
    const Case cases[] = {
        {"first 1e999", 0, "1e999", 1},
        {"first NaN", 0, "NaN", 1},
        {"last -1e300", 2, "-1e300", 1},
        {"last 1e999, three-frame files", 2, "1e999", 3},
        {"last NaN, three-frame files", 2, "NaN", 3},
    };
    struct Seen {
        float x, y, z;
        int marker;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens the same series twice, once with the chosen file's location removed and
        // once with the damaged value, and records what the two opens show, for comparison.
        auto open = [&](std::optional<std::string> location) {
            std::vector<kt::DocSlice> slices = Stack(3, 0, 10);
            for (auto& s : slices)
                s.frames = c.frames;
            // Only one file is changed. With three-frame files, nine frames are ordered, so a
            // wrong reading of that location would move a whole file's frames.
            slices[c.file].sliceLocation = location;
            CDicomDir t;
            kt::DocSeriesWriter w;
            EXPECT_TRUE(w.Write(t, slices));
            doc->OpenSeries(t, 0, 0, 0);
            EXPECT_EQ(doc->GetFrameCount(), 3 * c.frames);
            return Seen{doc->GetExtentX(), doc->GetExtentY(), doc->GetExtentZ(), Marker(0)};
        };
        const Seen missing = open(std::nullopt);
        const Seen damaged = open(std::string(c.value));
        // A parsed 1e999 would be infinite and NaN has no order. The extents must stay finite, and
        // equal to those of the open without the location.
        EXPECT_TRUE(std::isfinite(damaged.x) && std::isfinite(damaged.y) && std::isfinite(damaged.z))
            << damaged.x << " " << damaged.y << " " << damaged.z;
        EXPECT_EQ(damaged.x, missing.x);
        EXPECT_EQ(damaged.y, missing.y);
        EXPECT_EQ(damaged.z, missing.z);
        // The marker of display 0 shows that the order, not just the extents, is the same as
        // without the location.
        EXPECT_EQ(damaged.marker, missing.marker);
    }
}

TEST_F(KelvaneDoc, FailedSecondOpenLeavesTheDocumentEmpty)
{
    // A good series is loaded first, with rising locations, so the failed open has state to clear.
    ASSERT_TRUE(Open(Stack(3, -50, 30)));
    const QString title = doc->GetTitle();
    CDicomDir missing;
    // The tree names files that were never written, so reading them fails.
    kt::BuildSeriesTree(missing, writer.folder.root(),
                        {QStringLiteral("nothing1"), QStringLiteral("nothing2")});
    doc->OpenSeries(missing, 0, 0, 0);
    EXPECT_EQ(doc->GetFrameCount(), 0);
    EXPECT_EQ(doc->GetActiveImage(), nullptr);
    EXPECT_EQ(doc->GetExtentZ(), 1.0f);
    // After the failed open, the frames, the active image and the z extent are reset, but the
    // title of the earlier series stays, and a message is shown.
    EXPECT_EQ(doc->GetTitle(), title);
    EXPECT_FALSE(messages.empty());
}

TEST_F(KelvaneDoc, FramelessSeriesLeavesTheDocumentOpenWithOneMessage)
{
    kt::DocSlice s;
    // Slices with no pixel data and zero rows and columns give a series with nothing to show. The
    // write's result is not checked, because such slices are still written as files.
    s.rows = s.columns = 0;
    s.noPixels = true;
    writer.Write(tree, {s, s});
    messages.clear();
    doc->OpenSeries(tree, 0, 0, 0);
    EXPECT_EQ(doc->GetFrameCount(), 0);
    ASSERT_EQ(messages.size(), 1u);
    // Exactly one message is shown, with the text word for word, including its trailing spaces.
    // The main frame is still the fake afterwards.
    EXPECT_EQ(messages[0], "The series holds no image that can be displayed.    ");
    EXPECT_EQ(fw::mainFrame(), &frame);
}

TEST_F(KelvaneDoc, SeriesThatCannotBeDecodedSaysWhyAndLeavesTheDocumentEmpty)
{
    struct Case {
        const char* name;
        int bits;
        std::optional<std::string> transferSyntax;
        std::vector<uint8_t> fragment;
        QString message;
        // These members have defaults, so most cases can leave out the stored bits, photometric
        // interpretation and bits allocated in their brace lists.
        std::optional<int> bitsStored = std::nullopt;
        std::string photometric = "MONOCHROME2";
        std::optional<int> bitsAllocated = std::nullopt;
    };
    const std::vector<uint8_t> garbage{0x12, 0x34, 0x56, 0x78};
    // 64 x 48 words of the value 100 are RLE-coded as 16-bit samples for the 12-bit case.
    const std::vector<uint16_t> words(64 * 48, 100);
    const std::vector<uint8_t> rle = kcommon::EncodeRle16(words.data(), words.size());
    // RLE of 16-bit RGB: six segments, the high and the low bytes of each colour.
    std::vector<uint8_t> rleColour16(64, 0);
    // The first word of the 64-byte RLE header is the segment count, here 6. Each of the next six
    // words is the offset at which its segment starts.
    rleColour16[0] = 6;
    for (int s = 0; s < 6; ++s) {
        // The offset is the buffer's size before the segment is appended, so the first segment
        // starts at 64, just after the header.
        const uint32_t offset = uint32_t(rleColour16.size());
        std::memcpy(&rleColour16[size_t(4 + 4 * s)], &offset, 4);
        // Each segment is 64 x 48 bytes of its own index value, PackBits-coded and appended to the
        // buffer.
        kcommon::PackBits(std::vector<uint8_t>(64 * 48, uint8_t(s)), rleColour16);
    }
    // Colour whose two chroma components have half the rows and columns.
    const std::vector<uint8_t> subsampled = kcommon::EncodeJ2k(64, 48, 8, false,
                                                               {{1, 1, std::vector<int>(64 * 48, 90)},
                                                                {2, 2, std::vector<int>(32 * 24, 128)},
                                                                {2, 2, std::vector<int>(32 * 24, 128)}});
    ASSERT_FALSE(subsampled.empty());
    const std::vector<uint8_t> jpegColour = BaselineJpegColour();
    ASSERT_FALSE(jpegColour.empty());
    const Case cases[] = {
        {"JPEG-LS", 16, "1.2.840.10008.1.2.4.80", garbage,
         "The series cannot be displayed: its image compression (JPEG-LS Lossless) is not supported.    "},
        {"MPEG-2", 8, "1.2.840.10008.1.2.4.100", garbage,
         "The series cannot be displayed: its image compression (transfer syntax 1.2.840.10008.1.2.4.100) "
         "is not supported.    "},
        {"one bit",
         1,
         std::nullopt,
         {},
         "The series cannot be displayed: its pixel format (Bits Allocated 1) is not supported.    "},
        {"broken JPEG",
         8,
         "1.2.840.10008.1.2.4.50",
         {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00},
         "The series cannot be displayed: its image data could not be decoded (damaged or incomplete).    "},
        // Sound data in formats the reader does not handle: the precision rule refuses a stream of
        // whole 16-bit words for Bits Stored 8, and the frame decoder has no path for HSV.
        {"JPEG of 16-bit words for Bits Stored 8", 16, "1.2.840.10008.1.2.4.70", LosslessJpeg16(200),
         "The series cannot be displayed: its pixel format (Bits Stored 8) is not supported.    ", 8},
        {"HSV",
         8,
         std::nullopt,
         {},
         "The series cannot be displayed: its pixel format (Photometric Interpretation HSV) is not "
         "supported.    ",
         std::nullopt,
         "HSV"},
        // RLE segments have no layout for 12-bit words or for colour of 16-bit samples, and the
        // JPEG 2000 reader does not upsample: it is the subsampling that is refused, not RGB.
        {"RLE of 12 bits allocated", 16, "1.2.840.10008.1.2.5", rle,
         "The series cannot be displayed: its pixel format (Bits Allocated 12) is not supported.    ", 12,
         "MONOCHROME2", 12},
        {"RLE of 16-bit colour", 24, "1.2.840.10008.1.2.5", rleColour16,
         "The series cannot be displayed: its pixel format (Samples per Pixel 3) is not supported.    ",
         std::nullopt, "RGB", 16},
        // Nor do the JPEG frames: 8-bit colour slices whose Bits Allocated was set to 16.
        {"JPEG of colour in 16-bit words", 24, "1.2.840.10008.1.2.4.50", jpegColour,
         "The series cannot be displayed: its pixel format (Samples per Pixel 3) is not supported.    ", 8,
         "RGB", 16},
        {"JPEG 2000 of subsampled colour", 24, "1.2.840.10008.1.2.4.90", subsampled,
         "The series cannot be displayed: its pixel format (subsampled colour components) is not "
         "supported.    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first opens a good series, so the test checks that a failed open clears what
        // was loaded. The recorders are then cleared, so that only the failed open's calls and
        // messages are counted.
        ASSERT_TRUE(Open(Stack(3, -50, 30)));
        view.calls.clear();
        frame.calls.clear();
        messages.clear();
        std::vector<kt::DocSlice> slices = Stack(3);
        // All three slices get the same broken settings, so no frame of the series can be decoded.
        for (kt::DocSlice& s : slices) {
            s.bits = c.bits;
            s.bitsStored = c.bitsStored;
            s.bitsAllocated = c.bitsAllocated;
            s.photometric = c.photometric;
            s.transferSyntax = c.transferSyntax;
            s.fragment = c.fragment;
        }
        kt::DocSeriesWriter other;
        CDicomDir bad;
        ASSERT_TRUE(other.Write(bad, slices));
        doc->OpenSeries(bad, 0, 0, 0);
        // As after any failed open: nothing loaded, nothing handed to the view, the reason said once.
        EXPECT_EQ(doc->GetFrameCount(), 0);
        EXPECT_EQ(doc->GetActiveImage(), nullptr);
        EXPECT_EQ(doc->GetExtentZ(), 1.0f);
        // The view never hears "loaded", and the frame's last update reports 0 frames, as after
        // any failed open.
        EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "loaded"), 0);
        ASSERT_FALSE(frame.calls.empty());
        EXPECT_EQ(frame.calls.back(), "update:0");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
    }
}

// Frames that cannot be shown in a series of good ones: the series opens on its first picture,
// and one message says how many frames show black and why, whether decoded at load or on demand.
// Those frames hold the series' window, so a window set on one starts where the series stands.
TEST_F(KelvaneDoc, SeriesWithSomeUndecodableFramesOpensOnAPictureAndSaysHowManyAndWhy)
{
    const std::vector<uint8_t> garbage{0x12, 0x34, 0x56, 0x78};
    // These lambdas break one slice in one of three ways; the cases apply them to the files at the
    // positions they list.
    auto jpegLs = [&](kt::DocSlice& s) {
        s.transferSyntax = "1.2.840.10008.1.2.4.80";
        s.fragment = garbage;
    };
    auto brokenJpeg = [](kt::DocSlice& s) {
        s.bits = 8;
        s.transferSyntax = "1.2.840.10008.1.2.4.50";
        s.fragment = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00};
    };
    auto wordsForBitsStored8 = [](kt::DocSlice& s) {
        s.bitsStored = 8;
        s.transferSyntax = "1.2.840.10008.1.2.4.70";
        s.fragment = LosslessJpeg16(200);
    };
    struct Case {
        const char* name;
        // Files by position; the locations rise, so the last file is shown first.
        std::vector<std::pair<size_t, std::function<void(kt::DocSlice&)>>> broken;
        uint32_t opensOn;
        QString message;
    };
    // The locations 0..4 rise, so file 4 is shown at display 0 and file 3 at display 1. With those
    // broken, the series opens on 1 or 2. In "three for two reasons", files 1 and 0 fall at the
    // end, so it opens on 1.
    const Case cases[] = {
        {"the first shown",
         {{4, jpegLs}},
         1,
         "1 of the 5 images of the series cannot be displayed and is shown black: its image compression "
         "(JPEG-LS Lossless) is not supported.    "},
        {"two at the front",
         {{4, jpegLs}, {3, jpegLs}},
         2,
         "2 of the 5 images of the series cannot be displayed and are shown black: their image compression "
         "(JPEG-LS Lossless) is not supported.    "},
        {"three for two reasons",
         {{4, brokenJpeg}, {1, jpegLs}, {0, jpegLs}},
         1,
         "3 of the 5 images of the series cannot be displayed and are shown black: 1 because its image "
         "data could not be decoded (damaged or incomplete), 2 because their image compression (JPEG-LS "
         "Lossless) is not supported.    "},
        {"a precision the reader refuses",
         {{4, wordsForBitsStored8}},
         1,
         "1 of the 5 images of the series cannot be displayed and is shown black: its pixel format (Bits "
         "Stored 8) is not supported.    "},
    };
    for (const bool onDemand : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDemand ? ", on demand" : ", at load"));
            std::vector<kt::DocSlice> slices = Stack(5);
            for (const auto& [file, breakIt] : c.broken)
                breakIt(slices[file]);
            kt::DocSeriesWriter other;
            CDicomDir t;
            ASSERT_TRUE(other.Write(t, slices));
            // Reporting zero available memory makes the series decode on demand, while 1e9 has it
            // decode at load, as the check of m_bOnDemand below confirms.
            doc->m_Series.SetAvailableMemoryProvider([onDemand] { return onDemand ? 0.0 : 1e9; });
            messages.clear();
            doc->OpenSeries(t, 0, 0, 0);
            ASSERT_EQ(doc->GetFrameCount(), 5);
            ASSERT_EQ(doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
            // The series opens on the first display index that has a picture, not on 0.
            EXPECT_EQ(doc->GetActiveFrame(), c.opensOn);
            EXPECT_NE(doc->GetActiveImage(), nullptr);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);

            // Display 0 is broken in every case, so it has no image, yet its window equals the
            // window of the frame the series opened on.
            doc->SetActiveFrame(0);
            EXPECT_EQ(doc->GetActiveImage(), nullptr);
            EXPECT_EQ(doc->GetActiveWindowCenter(), doc->GetWindowCenter(c.opensOn));
            EXPECT_EQ(doc->GetActiveWindowWidth(), doc->GetWindowWidth(c.opensOn));
        }
    }
}

// A decoder that runs out of memory says nothing of the frame: it is decoded again when memory is
// back, and no message calls it damaged. OpenJPEG is refused one buffer once during the open: a
// component's samples, or a code block's samples on one of the threads OpenJPEG starts of its own
// (OPJ_NUM_THREADS), where its error handler is called on that thread.
TEST_F(KelvaneDoc, FrameWhoseDecoderRanOutOfMemoryIsTriedAgainAndNotCalledDamaged)
{
    struct Case {
        const char* name;
        int imageRows;  // of the codestream, for the frame's 48
        size_t refused;
        const char* threads;  // OPJ_NUM_THREADS, or none
    };
    // 64*48*4 = 12288 bytes is a whole component of 32-bit samples. 32*25*4 = 3200 bytes is one
    // code block of the 64 x 50 stream.
    const Case cases[] = {
        {"a component's samples", 48, 64 * 48 * sizeof(int32_t), nullptr},
        // Cut from an image of 64 x 50 in two resolutions, each band is one code block of 32 x 25
        // whose samples are decoded into a buffer of their own.
        {"a code block's samples on OpenJPEG's threads", 50, 32 * 25 * sizeof(int32_t), "4"},
    };
    for (const Case& c : cases) {
        std::vector<int> ramp(size_t(64 * c.imageRows));
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int(i % 1000);
        std::vector<kt::DocSlice> slices = Stack(3);
        for (kt::DocSlice& s : slices) {
            s.transferSyntax = "1.2.840.10008.1.2.4.90";
            // Every slice carries the same stream, so the single refused allocation hits exactly
            // one frame and the other two decode normally.
            s.fragment = kcommon::EncodeJ2k(64, unsigned(c.imageRows), 16, false, {{1, 1, ramp}});
            ASSERT_FALSE(s.fragment.empty());
        }
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onDemand ? ", on demand" : ", at load"));
            kt::DocSeriesWriter w;
            CDicomDir t;
            ASSERT_TRUE(w.Write(t, slices));
            doc->m_Series.SetAvailableMemoryProvider([onDemand] { return onDemand ? 0.0 : 1e9; });
            messages.clear();
            if (c.threads)
                setenv("OPJ_NUM_THREADS", c.threads, 1);
            g_refusedAligned = 0;
            // The refusal is armed only for the open and disarmed right after, so the retry that
            // follows is not refused again.
            g_refuseAlignedOfSize = c.refused;
            doc->OpenSeries(t, 0, 0, 0);
            g_refuseAlignedOfSize = 0;
            unsetenv("OPJ_NUM_THREADS");
            // Exactly one refusal shows that one allocation was cut. No message, and a frame image
            // at every index, show that the frame was decoded again rather than marked as damaged.
            EXPECT_EQ(g_refusedAligned, 1);
            ASSERT_EQ(doc->GetFrameCount(), 3);
            EXPECT_EQ(doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
            EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
            for (uint32_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                ASSERT_NE(doc->m_Series.GetFrameImage(i), nullptr);
                // Each frame's window equals frame 0's, so the re-decoded frame got the same
                // window as the others.
                EXPECT_EQ(doc->GetWindowCenter(i), doc->GetWindowCenter(0));
                EXPECT_EQ(doc->GetWindowWidth(i), doc->GetWindowWidth(0));
            }
            EXPECT_GT(doc->GetWindowWidth(0), 900);
        }
    }
}

// Memory that stays short through the whole open, its last try included, is named as memory, not
// as damaged data: when no frame shows and when one of three does not. The frame is not decoded
// again at each paint or update of the Print command, only once memory has been given back (an
// image freed); then it shows. Every buffer of a component's samples is refused.
TEST(FrameMemory, MemoryThatStaysShortIsNamedAndNotDecodedAtEveryPaint)
{
    // This is the same 0..999 ramp as above, coded once and placed in every compressed slice.
    std::vector<int> ramp(64 * 48);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int(i % 1000);
    const std::vector<uint8_t> j2k = kcommon::EncodeJ2k(64, 48, 16, false, {{1, 1, ramp}});
    ASSERT_FALSE(j2k.empty());
    struct Case {
        const char* name;
        std::vector<size_t> compressed;  // the slices in JPEG 2000; the others are native
        QString message;
    };
    const Case cases[] = {
        {"no frame shows",
         {0, 1, 2},
         "The series cannot be displayed: its image data could not be decoded (not enough memory).    "},
        {"one of three",
         {1},
         "1 of the 3 images of the series cannot be displayed and is shown black: its image data could not "
         "be decoded (not enough memory).    "},
    };
    for (const Case& c : cases) {
        // On demand is tried first, so the release-and-retry part runs before the at-load pass.
        for (const bool onDemand : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (onDemand ? ", on demand" : ", at load"));
            std::vector<kt::DocSlice> slices = kt::ViewHarness::Stack(3);
            for (const size_t k : c.compressed) {
                slices[k].transferSyntax = "1.2.840.10008.1.2.4.90";
                slices[k].fragment = j2k;
            }
            kt::ViewHarness h;
            h.doc->m_Series.SetAvailableMemoryProvider([onDemand] { return onDemand ? 0.0 : 1e9; });
            g_refusedAligned = 0;
            // Every allocation of a whole component's samples is refused, through every retry of
            // the open.
            g_refuseAlignedOfSize = 64 * 48 * sizeof(int32_t);
            g_refuseEveryAligned = true;
            const bool opened = h.Open(slices);
            EXPECT_GT(g_refusedAligned, 0);
            EXPECT_EQ(h.messages, std::vector<QString>{c.message})
                << QStringList(h.messages.begin(), h.messages.end()).join(u'\n').toStdString();
            // With every slice compressed, the open fails. Both flags are cleared before the next
            // iteration, because nothing later in this pass would clear them.
            if (c.compressed.size() == slices.size()) {
                EXPECT_FALSE(opened);
                g_refuseEveryAligned = false;
                g_refuseAlignedOfSize = 0;
                continue;
            }
            ASSERT_TRUE(opened);
            ASSERT_EQ(h.doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
            // The middle slice is shown in the middle, whichever way the stack is ordered.
            const int64_t shownAt = 1;
            const CDicomFile& file = *h.doc->m_Series.GetDisplayFrame(shownAt)->m_pFile;
            double location = 0;
            ASSERT_TRUE(MCDicomSeries::ReadSliceLocation(&file, location));
            ASSERT_EQ(location, 1.0);
            FrameFailure why = FrameFailure::None;
            // A frame stopped by memory is recorded as not tried, with the reason NoMemory, unlike
            // damaged data.
            EXPECT_EQ(file.GetFrameOutcome(0, &why), CDicomFile::FrameOutcome::NotTried);
            EXPECT_EQ(why, FrameFailure::NoMemory);
            // The number of decodings is taken here, so the paints below can be shown to add none.
            const uint32_t decodings = file.GetFrameDecodings(0);

            h.doc->SetActiveFrame(int(shownAt));
            h.Flush();
            // Print queries are routed to the harness view, whose print state follows the frame on
            // screen.
            fw::CommandRouter::get().setRoute([&h] { return std::vector<fw::CmdTarget*>{h.view}; });
            // Five repaints and five Print queries while memory is still short must leave Print
            // disabled and the decode count unchanged.
            for (int k = 0; k < 5; ++k) {
                h.Repaint();
                EXPECT_FALSE(fw::CommandRouter::get().query(kCmdFilePrint).enabled);
            }
            EXPECT_EQ(file.GetFrameDecodings(0), decodings);

            // Memory comes back; a frame released gives it back to the program.
            g_refuseEveryAligned = false;
            g_refuseAlignedOfSize = 0;
            // Only in on-demand mode is another frame's layer released. That gives memory back, so
            // the next Print query decodes the frame once more and enables Print.
            if (onDemand) {
                MCSeriesFrame* other = h.doc->m_Series.GetDisplayFrame(shownAt == 0 ? 1 : 0);
                ASSERT_NE(other->GetImage(), nullptr);
                other->m_pLayer->Release();
                EXPECT_TRUE(fw::CommandRouter::get().query(kCmdFilePrint).enabled);
                EXPECT_EQ(file.GetFrameDecodings(0), decodings + 1);
            }
            // The route is cleared so that the lambda holding the harness does not outlive it.
            fw::CommandRouter::get().clear();
        }
    }
}

// One file of six frames whose first cannot be decoded: its frames take the window and range of the
// first that can, decoded on demand as at load, and the series opens on that frame in that window.
TEST_F(KelvaneDoc, MultiFrameFileWhoseFirstFrameCannotBeDecodedOpensOnTheSameWindowInBothModes)
{
    std::vector<kt::DocSlice> slices(1);
    kt::DocSlice& slice = slices[0];
    slice.frames = 6;
    slice.transferSyntax = "1.2.840.10008.1.2.4.70";
    // All six frames carry a 0..4000 ramp, then frame 0 gets bytes that cannot be decoded.
    slice.frameFragments.assign(6, LosslessJpeg16(4000));
    slice.frameFragments[0] = {0x12, 0x34, 0x56, 0x78};
    struct Opened {
        uint32_t frame = 0;
        std::vector<int32_t> windows;  // centre and width of every frame
        int32_t lowestCentre = 0, highestCentre = 0, highestWidth = 0;
    };
    // The same file is opened once at load and once on demand. The active frame, every frame's
    // window and the active ranges are recorded, so the two modes can be compared field by field.
    auto open = [&](bool onDemand) {
        SCOPED_TRACE(onDemand ? "on demand" : "at load");
        Opened opened;
        kt::DocSeriesWriter w;
        CDicomDir t;
        EXPECT_TRUE(w.Write(t, slices));
        doc->m_Series.SetAvailableMemoryProvider([onDemand] { return onDemand ? 0.0 : 1e9; });
        messages.clear();
        doc->OpenSeries(t, 0, 0, 0);
        EXPECT_EQ(doc->GetFrameCount(), 6);
        EXPECT_EQ(doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
        EXPECT_EQ(messages, (std::vector<QString>{
                                "1 of the 6 images of the series cannot be displayed and is shown black: its "
                                "image data could not be decoded (damaged or incomplete).    "}));
        opened.frame = doc->GetActiveFrame();
        for (uint32_t i = 0; i < 6; ++i) {
            opened.windows.push_back(doc->GetWindowCenter(i));
            opened.windows.push_back(doc->GetWindowWidth(i));
        }
        opened.lowestCentre = doc->GetActiveLowestCenter();
        opened.highestCentre = doc->GetActiveHighestCenter();
        opened.highestWidth = doc->GetActiveHighestWidth();
        return opened;
    };
    const Opened atLoad = open(false);
    const Opened onDemand = open(true);
    EXPECT_EQ(atLoad.frame, 1u);
    ASSERT_EQ(atLoad.windows.size(), 12u);
    // windows[2] and windows[3] are frame 1's centre and width. The range 0..4000 gives centre
    // 2000 and width 4001, and the broken frame 0 takes the same window.
    EXPECT_EQ(atLoad.windows[2], 2000);
    EXPECT_EQ(atLoad.windows[3], 4001);
    EXPECT_EQ(onDemand.frame, atLoad.frame);
    EXPECT_EQ(onDemand.windows, atLoad.windows);
    EXPECT_EQ(onDemand.lowestCentre, atLoad.lowestCentre);
    EXPECT_EQ(onDemand.highestCentre, atLoad.highestCentre);
    EXPECT_EQ(onDemand.highestWidth, atLoad.highestWidth);
}

// The phantom's top slices hold a narrow range of values: a stored window more than twice as wide
// as the frame's range falls back to the range (the frame decoder's window rule), while the
// slices below keep the stored window.
TEST_F(KelvaneDoc, StoredWindowWiderThanTwiceTheFrameRangeShowsTheRange)
{
    std::vector<kt::DocSlice> slices(2);
    // The two slices hold ranges of 1150 and 2284 values. With intercept -1000, the stored window
    // is centre 500, width 3000.
    slices[0].pixels = {0, 1149};  // a range of 1150 values
    slices[1].pixels = {0, 2283};  // 2284
    for (kt::DocSlice& s : slices) {
        s.windowCenter = "500";
        s.windowWidth = "3000";
        s.rescaleIntercept = "-1000";
        s.rescaleSlope = "1";
    }
    ASSERT_TRUE(Open(slices));
    EXPECT_EQ(doc->GetWindowCenter(0), 500);
    // 3000 is more than 2 x 1150 = 2300, so the width falls back to the range, 1150. The centre
    // stays at 500.
    EXPECT_EQ(doc->GetWindowWidth(0), 1150);
    EXPECT_EQ(doc->GetWindowCenter(1), 500);
    // 3000 does not exceed 2 x 2284 = 4568, so the second slice keeps the stored window.
    EXPECT_EQ(doc->GetWindowWidth(1), 3000);
}

TEST_F(KelvaneDoc, NavigationAndUpdateRules)
{
    // The locations 10..6 fall, so the files stay in order.
    ASSERT_TRUE(Open(Stack(5, 10, -1)));
    // Given a CmdUI, onCmdMsg only reports whether the command is enabled. Given null, as at the
    // next-frame command below, it runs the command.
    auto enabled = [&](int id) {
        fw::CmdUI ui;
        ui.id = id;
        EXPECT_TRUE(doc->onCmdMsg(id, &ui));
        return ui.enabled;
    };
    EXPECT_FALSE(enabled(kCmdPreviousFrame));
    EXPECT_FALSE(enabled(kCmdFirstFrame));
    EXPECT_TRUE(enabled(kCmdNextFrame));
    doc->OnPreviousFrame();
    EXPECT_EQ(doc->GetActiveFrame(), 0u);
    doc->onCmdMsg(kCmdNextFrame, nullptr);
    EXPECT_EQ(doc->GetActiveFrame(), 1u);
    // An index past the end is clamped to the last frame, 4, and the commands toward the end are
    // then disabled.
    doc->SetActiveFrame(100);
    EXPECT_EQ(doc->GetActiveFrame(), 4u);
    EXPECT_FALSE(enabled(kCmdNextFrame));
    EXPECT_FALSE(enabled(kCmdLastFrame));
    doc->OnNextFrame();
    EXPECT_EQ(doc->GetActiveFrame(), 4u);
    // A step at the end changes no frame but still syncs the frame controls.
    EXPECT_EQ(frame.calls.back(), "sync");
    EXPECT_TRUE(enabled(kCmdInvertFrameOrder));
    EXPECT_TRUE(enabled(kCmdDicomHeader));
    // Mode 2 is the four-frames layout, so a jump to the first frame also scrolls its window back
    // to 0.
    view.mode = 2;
    doc->OnFirstFrame();
    EXPECT_EQ(doc->GetActiveFrame(), 0u);
    EXPECT_EQ(view.layouts[2].m_nFirstFrame, 0);
    doc->OnLastFrame();
    EXPECT_EQ(doc->GetActiveFrame(), 4u);
}

TEST_F(KelvaneDoc, FourFramesWindowFollowsTheCurrentFrame)
{
    ASSERT_TRUE(Open(Stack(12, 20, -1)));
    ASSERT_EQ(view.layouts[2].GetPaneCount(), 4);
    struct Case {
        int first, to, expected;
    };
    // The window starts at 4 and shows 4..7. A move to 3 scrolls it so it starts at 3, and a move
    // to 8 scrolls it so 8 is last (8 - 3 = 5). Moves to 6 or 7 stay inside, so it does not move.
    for (const Case& c : {Case{4, 3, 3}, Case{4, 8, 5}, Case{4, 6, 4}, Case{4, 7, 4}}) {
        view.layouts[2].m_nFirstFrame = c.first;
        doc->SetActiveFrame(c.to);
        EXPECT_EQ(view.layouts[2].m_nFirstFrame, c.expected) << c.first << " to " << c.to;
    }
}

TEST_F(KelvaneDoc, ReleaseHiddenFramesKeepsTheWindowAndOneAfter)
{
    // A hundred 8 x 8 slices are all decoded at load, so every bitmap exists before the release.
    std::vector<kt::DocSlice> slices(100);
    for (auto& s : slices)
        s.rows = s.columns = 8;
    ASSERT_TRUE(Open(slices));
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_NE(doc->m_Series.GetFrameBitmap(i), nullptr);
    view.layouts[2].m_nFirstFrame = 10;
    // With the window at 10, only frames 10..13 and the one after, 14, keep their bitmaps.
    doc->ReleaseHiddenFrames();
    for (uint32_t i = 0; i < 100; ++i) {
        const bool kept = doc->m_Series.GetDisplayFrame(i)->m_pLayer->PeekBitmap() != nullptr;
        EXPECT_EQ(kept, i >= 10 && i <= 14) << i;
    }
}

TEST_F(KelvaneDoc, WindowLevelThroughRescale)
{
    std::vector<kt::DocSlice> slices = Stack(3);
    for (auto& s : slices) {
        // With slope 2 and intercept -1024, the shown value is 2v - 1024, so the stored centre
        // 1000 appears as 976.
        s.rescaleSlope = "2";
        s.rescaleIntercept = "-1024";
    }
    ASSERT_TRUE(Open(slices));
    for (uint32_t i = 0; i < 3; ++i) {
        WindowLevelState& w = doc->m_Series.GetDisplayFrame(i)->m_Window;
        // The ranges are widened so that the values set below are not clamped.
        w.lowestCentre = -5000;
        w.highestCentre = 5000;
        w.lowestWidth = 1;
        w.highestWidth = 5000;
        w.centre = 1000;
    }
    EXPECT_EQ(doc->GetWindowCenter(0), 976);
    // Input is turned back into stored values: centre (976 + 1024)/2 = 1000 and width 400/2 = 200,
    // applied to every frame because apply-to-all is on.
    doc->SetWindowLevel(976, 400);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc->m_Series.GetDisplayFrame(i)->m_Window.centre, 1000);
        EXPECT_EQ(doc->m_Series.GetDisplayFrame(i)->m_Window.width, 200);
    }
    // Ctrl: the current frame only, apply-to-all notwithstanding.
    ASSERT_EQ(doc->m_bApplyWindowToAll, 1);
    doc->SetActiveFrame(1);
    fw::noteInput(QPoint(), Qt::ControlModifier);
    // With Ctrl down, only frame 1 changes: (1176 + 1024)/2 = 1100.
    doc->SetWindowLevel(1176, 400);
    EXPECT_EQ(doc->m_Series.GetDisplayFrame(0)->m_Window.centre, 1000);
    EXPECT_EQ(doc->m_Series.GetDisplayFrame(1)->m_Window.centre, 1100);
    EXPECT_EQ(doc->m_Series.GetDisplayFrame(2)->m_Window.centre, 1000);
    EXPECT_GT(view.invalidations, 0);
}

TEST_F(KelvaneDoc, HeaderFollowsTheFrameShownAfterInversion)
{
    // The locations fall, so display 0 shows file 0, and no reslice frames exist yet.
    ASSERT_TRUE(Open(Stack(3, 10, -1)));
    EXPECT_EQ(doc->GetActiveHeader(), doc->m_Series.m_Files[0].get());
    EXPECT_EQ(doc->m_Series.m_pResliceFrames[0], nullptr);
    // Inverting makes display 0 show file 2 (marker 2), builds the reslices for the new order, and
    // makes the header follow the frame now shown.
    doc->onCmdMsg(kCmdInvertFrameOrder, nullptr);
    EXPECT_EQ(Marker(0), 2);
    // The orthogonal reslices are rebuilt for the new order.
    EXPECT_NE(doc->m_Series.m_pResliceFrames[0], nullptr);
    EXPECT_NE(doc->m_Series.m_pResliceFrames[1], nullptr);
    EXPECT_EQ(doc->GetActiveHeader(), doc->m_Series.m_Files[2].get());
    EXPECT_EQ(doc->GetFrameHeader(2), doc->m_Series.m_Files[0].get());

    HeaderListRequest seen;
    // A hook stands in for the header list dialog and records the request. It is cleared after the
    // call so no later test sees it.
    HeaderListOpenerSlot() = [&](HeaderListRequest& r) {
        seen = r;
        return 1;
    };
    doc->OnDicomHeader();
    HeaderListOpenerSlot() = {};
    EXPECT_EQ(seen.header, doc->m_Series.m_Files[2].get());
    EXPECT_EQ(seen.caption, doc->GetPathName());
}

// ---- volume ----

TEST_F(KelvaneDoc, VolumeScalesOverTheFileRanges)
{
    std::vector<kt::DocSlice> slices(3);
    // The ranges over all the files span 0..3000. Each 2 x 4 slice is one slab of 8 values.
    const std::vector<std::vector<int>> pixels = {
        {0, 1000, 500, 500, 500, 500, 500, 500},
        {100, 3000, 1500, 1500, 1500, 1500, 1500, 1500},
        {50, 2000, 60, 60, 60, 60, 60, 60},
    };
    for (size_t i = 0; i < 3; ++i) {
        slices[i].rows = 2;
        slices[i].columns = 4;
        slices[i].pixels = pixels[i];
    }
    ASSERT_TRUE(Open(slices));
    ASSERT_TRUE(doc->BuildNormalizedVolume());
    const float* v = doc->GetNormalizedVolume();
    ASSERT_NE(v, nullptr);
    // v[0] = 0/3000 = 0, v[9] = 3000/3000 = 1, v[10] = 1500/3000 = 0.5, and v[23], file 2's last
    // sample, is 60/3000 = 0.02.
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[8 + 1], 1.0f);
    EXPECT_FLOAT_EQ(v[8 + 2], 0.5f);
    EXPECT_FLOAT_EQ(v[23], 0.02f);
}

// One multi-frame file (a CBCT export) whose frames peak at different values: the volume is scaled
// over every frame, so no sample runs past 1 and the densest one is the top of the range.
TEST_F(KelvaneDoc, VolumeOfOneMultiFrameFileScalesOverEveryFrame)
{
    kt::DocSlice s;
    s.rows = 2;
    s.columns = 4;
    s.frames = 3;
    // The frames peak at 1000, 3000 and 2000. Scaled over all three together, the range is
    // 0..3000.
    s.framePixels = {
        {0, 1000, 500, 500, 500, 500, 500, 500},
        {100, 3000, 1500, 1500, 1500, 1500, 1500, 1500},
        {50, 2000, 60, 60, 60, 60, 60, 60},
    };
    // Decoded on demand, the volume scales over every frame's range, not only the first's.
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "decoded on demand" : "decoded at load");
        // Each mode gets a fresh document, so the memory provider is set before the open.
        doc = std::make_unique<CKelvaneDoc>();
        if (onDemand)
            doc->m_Series.SetAvailableMemoryProvider([] { return 0.0; });
        ASSERT_TRUE(Open({s}));
        ASSERT_EQ(doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
        ASSERT_TRUE(doc->BuildNormalizedVolume());
        const float* v = doc->GetNormalizedVolume();
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(*std::min_element(v, v + 24), 0.0f);
        EXPECT_FLOAT_EQ(*std::max_element(v, v + 24), 1.0f);
        EXPECT_FLOAT_EQ(v[8 + 1], 1.0f);
        EXPECT_FLOAT_EQ(v[8 + 2], 0.5f);
        // Frame 2's peak is 2000/3000 of the range, not 1, so the scale did not stop at any one
        // frame's range.
        EXPECT_FLOAT_EQ(v[16 + 1], 2000.0f / 3000.0f);
    }
}

// Invert Frame Order turns the volume too: afterwards it is the volume a build in the new order
// gives, under a new identity, whether the frames all have the volume's size (its slabs change
// places) or the first frame shown now has another size (it is built again).
TEST_F(KelvaneDoc, InvertedVolumeIsTheVolumeOfTheNewOrder)
{
    for (const bool oneSize : {true, false}) {
        SCOPED_TRACE(oneSize ? "frames of one size" : "the first frame larger");
        std::vector<kt::DocSlice> slices(3);
        for (size_t i = 0; i < slices.size(); ++i) {
            slices[i].rows = 2;
            slices[i].columns = 4;
            // Each slice differs in two samples, so swapped slabs can be told apart. The locations
            // 10, 9 and 8 fall, keeping the file order.
            slices[i].pixels = {int(i) * 100, 1000, 7, 300, int(i) * 10, 5, 900, 2};
            slices[i].sliceLocation = std::to_string(10 - int(i));
        }
        if (!oneSize) {
            // When the first file is larger (6 x 3), the volume takes the width of the frame shown
            // first, 6, until inversion brings a 4-wide frame to the front.
            slices[0].rows = 3;
            slices[0].columns = 6;
        }
        doc = std::make_unique<CKelvaneDoc>();
        ASSERT_TRUE(Open(slices));
        ASSERT_TRUE(doc->BuildNormalizedVolume());
        ASSERT_EQ(doc->GetImageWidth(), oneSize ? 4 : 6);
        const uint64_t before = doc->GetVolumeIdentity();
        doc->onCmdMsg(kCmdInvertFrameOrder, nullptr);
        ASSERT_EQ(doc->GetImageWidth(), 4);
        ASSERT_NE(doc->GetNormalizedVolume(), nullptr);
        // The inverted volume gets a new identity that is not 0.
        EXPECT_NE(doc->GetVolumeIdentity(), before);
        EXPECT_NE(doc->GetVolumeIdentity(), 0u);
        // This covers the three slabs of 4 x 2 samples: 24 values.
        const size_t count = size_t(doc->GetImageWidth()) * size_t(doc->GetImageHeight()) * 3;
        const std::vector<float> turned(doc->GetNormalizedVolume(), doc->GetNormalizedVolume() + count);
        ASSERT_TRUE(doc->BuildNormalizedVolume());
        // A fresh build in the new order gives the same values as the turned volume.
        EXPECT_EQ(turned, std::vector<float>(doc->GetNormalizedVolume(), doc->GetNormalizedVolume() + count));
    }
}

TEST_F(KelvaneDoc, VolumeOfSignedSamples)
{
    std::vector<kt::DocSlice> slices(2);
    for (auto& s : slices) {
        s.rows = 2;
        s.columns = 2;
        s.signedPixels = true;
        // The signed range -1024..3071 spans 4095.
        s.pixels = {-1024, 3071, 0, 1000};
    }
    ASSERT_TRUE(Open(slices));
    ASSERT_TRUE(doc->BuildNormalizedVolume());
    const float* v = doc->GetNormalizedVolume();
    // v[0] = 0 and v[1] = 1 at the range's ends, and v[6], the 0 of the second slice, is (0 +
    // 1024)/4095.
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    EXPECT_FLOAT_EQ(v[6], 1024.0f / 4095.0f);
}

// MONOCHROME1 frames show low values bright: the volume of such a series is that of the MONOCHROME2
// series whose stored values are inverted (v2 = K - v) and so shows the same picture, whether all
// its files are MONOCHROME1 or only some, each frame following its own file. Every file holds 0
// and K, so the ranges of both series are 0..K.
TEST_F(KelvaneDoc, VolumeOfMonochrome1FramesIsThatOfTheSamePictureInMonochrome2)
{
    constexpr int kTop = 3000;
    const std::vector<std::vector<int>> pictures = {
        {0, kTop, 100, 2000, 1500, 700, 2999, 1},
        {kTop, 0, 50, 60, 2500, 3, 1234, 1000},
        {0, kTop, 2222, 1111, 0, 42, 1800, 900},
    };
    const struct {
        const char* what;
        int bits;
        std::vector<bool> monochrome1;  // per file
    } cases[] = {
        {"all MONOCHROME1", 16, {true, true, true}},
        {"mixed", 16, {true, false, true}},
        {"8-bit, mixed", 8, {false, true, true}},
    };
    for (const auto& c : cases) {
        const int top = c.bits == 8 ? 255 : kTop;
        // The stored series writes top - v, and marks the file MONOCHROME1, for the files listed
        // in `monochrome1`. The other series writes v in MONOCHROME2.
        auto series = [&](bool asStored) {
            std::vector<kt::DocSlice> slices(pictures.size());
            for (size_t i = 0; i < slices.size(); ++i) {
                slices[i].rows = 2;
                slices[i].columns = 4;
                slices[i].bits = c.bits;
                slices[i].sliceLocation = std::to_string(i);
                for (int v : pictures[i]) {
                    // For 8 bits the pictures are rescaled to 0..255; for example, 3000 becomes
                    // 255 and 2999 becomes 2999*255/3000 = 254.
                    v = v * top / kTop;
                    slices[i].pixels.push_back(asStored && c.monochrome1[i] ? top - v : v);
                }
                if (asStored && c.monochrome1[i])
                    slices[i].photometric = "MONOCHROME1";
            }
            return slices;
        };
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (onDemand ? ", decoded on demand" : ", decoded at load"));
            std::vector<float> volumes[2];
            for (const bool asStored : {false, true}) {
                doc = std::make_unique<CKelvaneDoc>();
                if (onDemand)
                    doc->m_Series.SetAvailableMemoryProvider([] { return 0.0; });
                ASSERT_TRUE(Open(series(asStored)));
                ASSERT_EQ(doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
                ASSERT_TRUE(doc->BuildNormalizedVolume());
                const float* v = doc->GetNormalizedVolume();
                ASSERT_NE(v, nullptr);
                volumes[asStored].assign(v, v + 24);
            }
            // Both series build the same volume, and sample 1, at the top of picture 0, is 1.
            EXPECT_EQ(volumes[1], volumes[0]);
            EXPECT_EQ(volumes[0][1], 1.0f);
        }
    }
}

TEST_F(KelvaneDoc, VolumeFrameWithoutImageLeavesZeros)
{
    std::vector<kt::DocSlice> slices(3);
    for (int i = 0; i < 3; ++i) {
        slices[size_t(i)].rows = 2;
        slices[size_t(i)].columns = 2;
        slices[size_t(i)].pixels = {0, 100 * (i + 1), 50, 50};
    }
    ASSERT_TRUE(Open(slices));
    // Dropping display 1's layer leaves that frame with no image. Its slab, v[4..7], stays at
    // zero.
    doc->m_Series.GetDisplayFrame(1)->m_pLayer.reset();
    ASSERT_TRUE(doc->BuildNormalizedVolume());
    const float* v = doc->GetNormalizedVolume();
    // The files still span 0..300, so v[1] = 100/300 and v[9] = 300/300 = 1.
    EXPECT_FLOAT_EQ(v[1], 100.0f / 300.0f);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(v[i], 0.0f);
    EXPECT_FLOAT_EQ(v[9], 1.0f);
}

TEST_F(KelvaneDoc, VolumeOfOtherDepthsAndFlatRange)
{
    struct Case {
        const char* what;
        int bits;
        std::vector<int> pixels;
        std::vector<float> expected;  // the first frame's samples
    };
    // For 8-bit samples, 51/255 = 0.2. The 24-bit case checks only that the values are finite. A
    // flat 500 gives a zero span, and its samples come out 0 rather than NaN.
    const Case cases[] = {
        {"8-bit", 8, {0, 255, 51, 102}, {0.0f, 1.0f, 0.2f, 0.4f}},
        {"24-bit", 24, {0, 255, 51, 102}, {}},
        {"flat", 16, {500, 500, 500, 500}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<kt::DocSlice> slices(2);
        for (auto& s : slices) {
            s.rows = 2;
            s.columns = 2;
            s.bits = c.bits;
            s.pixels = c.pixels;
        }
        CDicomDir t;
        kt::DocSeriesWriter w;
        ASSERT_TRUE(w.Write(t, slices));
        doc->OpenSeries(t, 0, 0, 0);
        ASSERT_EQ(doc->GetFrameCount(), 2);
        ASSERT_TRUE(doc->BuildNormalizedVolume());
        const float* v = doc->GetNormalizedVolume();
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isfinite(v[i])) << i;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-6) << i;
    }
}

TEST_F(KelvaneDoc, VolumeSlabsFollowTheDisplayOrderInBothModes)
{
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "decoded on demand" : "decoded at load");
        doc = std::make_unique<CKelvaneDoc>();
        if (onDemand)
            doc->m_Series.SetAvailableMemoryProvider([] { return 0.0; });
        CDicomDir t;
        kt::DocSeriesWriter w;
        // Rising locations: the display order is the files' reversed. Markers 0..39, fill 100.
        ASSERT_TRUE(w.Write(t, Stack(40)));
        doc->OpenSeries(t, 0, 0, 0);
        ASSERT_EQ(doc->GetFrameCount(), 40);
        ASSERT_EQ(doc->m_Series.m_bOnDemand, onDemand ? 1 : 0);
        ASSERT_TRUE(doc->BuildNormalizedVolume());
        const float* v = doc->GetNormalizedVolume();
        float lo = 1e9f, hi = -1e9f;
        // The expected scale is taken from the files' own minimum and maximum.
        for (const auto& file : doc->m_Series.m_Files) {
            lo = std::min(lo, float(file->GetMinPixelValue()));
            hi = std::max(hi, float(file->GetMaxPixelValue()));
        }
        const size_t slab = 64 * 48;
        for (uint32_t z = 0; z < 40; ++z) {
            EXPECT_FLOAT_EQ(v[z * slab], (float(39 - z) - lo) / (hi - lo)) << z;
            EXPECT_FLOAT_EQ(v[z * slab + slab - 1], (100.0f - lo) / (hi - lo)) << z;
        }
    }
}

// A volume built again, or the next series' one, may lie where the one before lay: each gets a
// number of its own, and none is left once the volume goes.
TEST_F(KelvaneDoc, EveryVolumeBuiltHasAnIdentityOfItsOwn)
{
    // With no volume built yet, the identity is 0.
    EXPECT_EQ(doc->GetVolumeIdentity(), 0u);
    std::vector<uint64_t> seen;
    ASSERT_TRUE(Open(Stack(3)));
    for (int series = 0; series < 2; ++series) {
        if (series > 0) {
            // Opening the next series drops the volume, and its identity goes back to 0.
            ASSERT_TRUE(Open(Stack(3)));
            EXPECT_EQ(doc->GetNormalizedVolume(), nullptr);
            EXPECT_EQ(doc->GetVolumeIdentity(), 0u);
        }
        for (int build = 0; build < 2; ++build) {
            ASSERT_TRUE(doc->BuildNormalizedVolume());
            const uint64_t id = doc->GetVolumeIdentity();
            EXPECT_NE(id, 0u);
            // Two builds per series across two series give four identities, none of them 0 and no
            // two the same.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << series << "," << build;
            seen.push_back(id);
        }
    }
}

TEST_F(KelvaneDoc, VolumeKeepsTheShownFramesDecoded)
{
    // Zero memory forces on-demand decoding for the 12 frames.
    doc->m_Series.SetAvailableMemoryProvider([] { return 0.0; });
    ASSERT_TRUE(Open(Stack(12)));
    ASSERT_EQ(doc->m_Series.m_bOnDemand, 1);
    MCSeriesFrame* shown = doc->m_Series.GetDisplayFrame(doc->GetActiveFrame());
    ASSERT_NE(shown->GetBitmap(), nullptr);
    ASSERT_TRUE(doc->BuildNormalizedVolume());
    // Read for the volume, the frame on the screen is not decoded and drawn again at the next paint,
    // nor are the others of the four-frames window (and the one after it); the rest, decoded only
    // for the volume, are not kept.
    EXPECT_NE(shown->m_pLayer->PeekBitmap(), nullptr);
    for (uint32_t z = 0; z < 12; ++z) {
        const MCLayer* layer = doc->m_Series.GetDisplayFrame(z)->m_pLayer.get();
        // Frames 0..4, the four-frames window at 0 and the one after it, keep their images. The
        // others, decoded only for the volume, are released.
        EXPECT_EQ(layer->PeekImage() != nullptr, z <= 4) << z;
    }
}

TEST_F(KelvaneDoc, VolumeProgressTextThroughTheDialog)
{
    std::vector<kt::DocSlice> slices(100);
    for (auto& s : slices)
        s.rows = s.columns = 4;
    ASSERT_TRUE(Open(slices));
    QString last;
    QTimer spy;
    // A zero-interval timer fires whenever the event loop runs during the build. Each time, it
    // saves the text of the progress dialog if that dialog is visible.
    QObject::connect(&spy, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<MCDlgWaitProgress*>(w); d && d->isVisible())
                last = d->m_strText;
    });
    spy.start(0);
    ASSERT_TRUE(doc->BuildNormalizedVolume());
    spy.stop();
    EXPECT_EQ(last, "Processing frame 99 from 100...");
}

// ---- annotations ----

MCAnnotation Prepared(int type, std::vector<MCPoint> points, const QString& text = {})
{
    // Points are set in the order given, and the text only when it is not empty.
    MCAnnotation item(type);
    for (size_t i = 0; i < points.size(); ++i)
        item.SetPoint(int(i), points[i]);
    if (!text.isEmpty())
        item.SetText(text);
    return item;
}

int SelectedCount(CKelvaneDoc& doc)
{
    // This counts selected items across all frames, since apply-to-all selects one on every frame.
    int count = 0;
    for (uint32_t i = 0; i < uint32_t(doc.GetFrameCount()); ++i)
        for (const auto& a : doc.m_Series.GetDisplayFrame(i)->m_Annotations.GetItems())
            count += a->m_bSelected;
    return count;
}

TEST_F(KelvaneDoc, TextOnAllFramesSharesOneId)
{
    std::vector<kt::DocSlice> slices(50);
    for (auto& s : slices)
        s.rows = s.columns = 8;
    ASSERT_TRUE(Open(slices));
    const MCAnnotation text = Prepared(MCAnnotation::Text, {{2, 2}}, "note");
    const int before = view.invalidations;
    // Adding to all frames asks the view for one repaint, and every frame's copy carries the
    // prepared item's id.
    doc->AddTextAnnotation(text, true);
    EXPECT_EQ(view.invalidations, before + 1);
    for (uint32_t i = 0; i < 50; ++i) {
        MCSeriesFrame* f = doc->m_Series.GetDisplayFrame(i);
        ASSERT_EQ(doc->GetFrameAnnotationCount(f), 1);
        EXPECT_EQ(f->m_Annotations.GetItem(0)->m_nId, text.m_nId);
    }
    // With apply-to-all on, one selection selects the item on all 50 frames. With it off, only
    // frame 7's stays selected, so the earlier selection on the others is cleared.
    for (int all : {1, 0}) {
        doc->m_bApplyAnnotationsToAll = all;
        doc->SetActiveFrame(7);
        MCSeriesFrame* f = doc->GetActiveFrameRecord();
        doc->SelectAnnotation(f, f->m_Annotations.GetItem(0));
        EXPECT_EQ(SelectedCount(*doc), all ? 50 : 1);
    }
    EXPECT_EQ(doc->FindAnnotation(text.m_nId)->m_nId, text.m_nId);
    // Deleting by id leaves no annotation anywhere, and the id is no longer found.
    doc->DeleteAnnotation(doc->GetActiveFrameRecord(), text.m_nId);
    EXPECT_EQ(doc->GetAnnotationCount(), 0);
    EXPECT_EQ(doc->FindAnnotation(text.m_nId), nullptr);
}

TEST_F(KelvaneDoc, ArrowBandAndTwoPointAngle)
{
    ASSERT_TRUE(Open(Stack(2)));
    MCSeriesFrame* f = doc->GetActiveFrameRecord();
    // For a level arrow from x = 10 to 110 at y = 10, the hit band spans 20 in y and is centred on
    // the line: top + bottom = 20 gives y = 0 to 20.
    const MCAnnotation* arrow = doc->AddArrowToFrame(f, Prepared(MCAnnotation::Arrow, {{10, 10}, {110, 10}}));
    ASSERT_NE(arrow, nullptr);
    int top = 1000, bottom = -1000;
    for (const MCPoint& p : arrow->m_HitBand) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    EXPECT_EQ(bottom - top, 20);
    EXPECT_EQ(top + bottom, 20);

    MCAnnotation angle = Prepared(MCAnnotation::Angle, {{10, 10}, {30, 10}});
    // An angle given two points gets a third point, (0, 0), and keeps the prepared id.
    const MCAnnotation* added = doc->AddAngleToFrame(f, angle);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->GetPointCount(), 3);
    EXPECT_EQ(added->GetPoint(2), MCPoint(0, 0));
    EXPECT_EQ(added->m_nId, angle.m_nId);
    EXPECT_EQ(doc->GetAnnotationCount(), 2);
    // A null frame adds nothing and returns null.
    EXPECT_EQ(doc->AddArrowToFrame(nullptr, angle), nullptr);
}

TEST_F(KelvaneDoc, DistanceToolKeepsOtherFramesFirstDistanceSelected)
{
    ASSERT_TRUE(Open(Stack(3)));
    std::vector<int32_t> firstIds;
    for (uint32_t i = 1; i < 3; ++i) {
        MCSeriesFrame* f = doc->m_Series.GetDisplayFrame(i);
        // Frames 1 and 2 each get two distances, and the id of the first one on each is kept.
        firstIds.push_back(
            doc->AddDistanceToFrame(f, Prepared(MCAnnotation::Distance, {{1, 1}, {20, 1}}))->m_nId);
        doc->AddDistanceToFrame(f, Prepared(MCAnnotation::Distance, {{1, 5}, {20, 5}}));
    }
    doc->SetActiveFrame(0);
    // The active frame 0 holds no distance, so searching for frame 1's id there finds nothing.
    EXPECT_EQ(doc->FindAnnotation(firstIds[0]), nullptr);
    // On each of the other frames the first distance is selected and the second is not.
    doc->SelectFirstAnnotationOfType(MCAnnotation::Distance);
    for (uint32_t i = 1; i < 3; ++i) {
        const auto& items = doc->m_Series.GetDisplayFrame(i)->m_Annotations.GetItems();
        EXPECT_EQ(items[0]->m_bSelected, 1);
        EXPECT_EQ(items[0]->m_nId, firstIds[i - 1]);
        EXPECT_EQ(items[1]->m_bSelected, 0);
    }
}

TEST_F(KelvaneDoc, SelectionCopiesStyleAndColourIntoAppState)
{
    ASSERT_TRUE(Open(Stack(2)));
    MCSeriesFrame* f = doc->GetActiveFrameRecord();
    MCAnnotation text = Prepared(MCAnnotation::Text, {{2, 2}}, "red");
    text.SetFont(QStringLiteral("Serif"), 0, 0);
    // The colour bytes are given blue first, so {0, 0, 255, 0} yields 0x000000FF in the app state,
    // and {255, 0, 0, 0} yields 0x00FF0000.
    text.m_Color = MCColorBytes{0, 0, 255, 0};
    text.m_pFont->weight = 700;
    text.m_nLabelSize = 18;
    // Adding the text selects it, and its colour, font name, label size (18) and bold weight (700)
    // are copied into the app state.
    doc->AddTextToFrame(f, text, true);
    EXPECT_EQ(app.m_clrAnno, 0x000000FF);
    EXPECT_EQ(app.m_strAnnoFontName, "Serif");
    EXPECT_EQ(app.m_nAnnoFontHeight, 18);
    EXPECT_EQ(app.m_bAnnoBold, 1);

    MCAnnotation arrow = Prepared(MCAnnotation::Arrow, {{10, 10}, {50, 10}});
    arrow.m_Color = MCColorBytes{255, 0, 0, 0};  // blue
    // Selecting the arrow copies its colour but keeps the text's font name and height.
    doc->AddArrowToFrame(f, arrow);
    EXPECT_EQ(app.m_clrAnno, 0x00FF0000);
    EXPECT_EQ(app.m_strAnnoFontName, "Serif");
    EXPECT_EQ(app.m_nAnnoFontHeight, 18);

    // Edits reach the selected item only.
    MCAnnotation edited = Prepared(MCAnnotation::Arrow, {{10, 20}, {50, 20}});
    // The edit replaces the points of the selected arrow, at index 1, and leaves the text item at
    // index 0 as it was.
    doc->UpdateAnnotation(edited);
    EXPECT_EQ(f->m_Annotations.GetItem(1)->GetPoint(0), MCPoint(10, 20));
    EXPECT_EQ(f->m_Annotations.GetItem(0)->m_nType, MCAnnotation::Text);
    EXPECT_EQ(f->m_Annotations.GetItem(0)->m_strText, QStringLiteral("red"));
}

}  // namespace
