// The line file: exact bytes, round trips, the header and curve failures with their messages, the
// loader's rebuilding rules, saving through a temporary file, and crafted records that must neither
// crash nor allocate from their counts.

#include "volume/line_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <vector>

namespace {

// Little-endian field builder for crafted files.
struct Bytes {
    // The bytes built so far; every builder below appends to the end and returns the builder, so
    // whole files can be chained in one expression.
    QByteArray b;
    // Appends the four bytes lowest first; the cast to uint32_t keeps the two's-complement
    // pattern, so -1 becomes four 0xFF bytes.
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // Same bit pattern as i32, so 0xFFFFFFFF and -1 produce identical bytes; the separate name
    // only marks counts in the crafted files.
    Bytes& u32(uint32_t v) { return i32(int32_t(v)); }
    Bytes& u8(uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    // Writes the IEEE bits of the double as two little-endian words, low word first, giving the 8
    // little-endian bytes the reader expects for a segment's scale.
    Bytes& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return i32(int32_t(bits & 0xFFFFFFFFu)).i32(int32_t(bits >> 32));
    }
    // 24 bytes: signature 6578, version 100, a third field of 1, the curve count at offset 12,
    // then frame width and height at offsets 16 and 20.
    Bytes& header(uint32_t curves, int32_t w = 64, int32_t h = 64)
    {
        return i32(6578).i32(100).i32(1).u32(curves).i32(w).i32(h);
    }
    // One 33-byte record: four ends (16), kind byte (1), radius (4), scale (8), id (4). The
    // defaults give kind 0, scale 1.0 and id -1; the crafted circles below pass kind 1 with a
    // radius.
    Bytes& record(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t kind = 0, int32_t radius = 0,
                  double scale = 1.0, int32_t id = -1)
    {
        return i32(x0).i32(y0).i32(x1).i32(y1).u8(kind).i32(radius).f64(scale).i32(id);
    }
};

// Runs the reader on an in-memory device, so these tests touch no file; the reader appends to
// curves rather than clearing them.
LineFileStatus read(const QByteArray& bytes, MCCurveArray& curves)
{
    // QBuffer needs a non-const QByteArray pointer, hence the local copy of the const input.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadLineFile(buffer, curves);
}

// Two segments (0,10)-(20,10), (21,11)-(40,30) and three paraxials generated on segment 0.
void twoSegmentCurve(MCCurve& c)
{
    // Start makes segment 0 from (0,10) to (20,10); AddPoint adds segment 1 ending at (40,30).
    ASSERT_TRUE(c.Start({0, 10}, {20, 10}));
    ASSERT_TRUE(c.AddPoint({40, 30}));
    c.GenerateParaxials(c.GetSegment(0), 64, 64, 10, 5);  // path indices 0, 10, 20
    // Three paraxials make the first curve 4 + 2*33 + 4 + 3*33 = 173 bytes, a size the byte-count
    // tests below rely on.
    ASSERT_EQ(c.m_Paraxials.GetCount(), 3);
}

// Reads a little-endian unsigned value at off; callers keep off + 4 within the array.
uint32_t u32At(const QByteArray& b, int off)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(b[off + i])) << (8 * i);
    return v;
}

// Returns an empty array when the file cannot be opened, so a missing file never equals the
// expected bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(LineFile, BytesOfOneCurve)
{
    MCCurveArray curves;
    MCCurve c;
    twoSegmentCurve(c);
    ASSERT_TRUE(curves.AddCopy(&c));
    curves.GetAt(0)->GetSegment(1)->m_dHorizontalScale = 1.5;
    // The 512 and 400 passed here are stored as the header's width and height, checked at offsets
    // 16 and 20.
    const QByteArray b = WriteLineFileBytes(curves, 512, 400);
    // Header 24, segment count 4, two records 66, paraxial count 4, three records 99.
    ASSERT_EQ(b.size(), 24 + 4 + 66 + 4 + 99);  // 197
    EXPECT_EQ(u32At(b, 0), 6578u);
    EXPECT_EQ(u32At(b, 4), 100u);
    EXPECT_EQ(u32At(b, 8), 1u);
    // Offset 12 is the curve count, one curve here.
    EXPECT_EQ(u32At(b, 12), 1u);
    EXPECT_EQ(u32At(b, 16), 512u);
    EXPECT_EQ(u32At(b, 20), 400u);
    EXPECT_EQ(u32At(b, 24), 2u);  // segments
    // The second segment's record: ends, kind, radius, scale 1.5, id -1.
    const int s1 = 28 + 33;
    EXPECT_EQ(u32At(b, s1), 21u);
    EXPECT_EQ(u32At(b, s1 + 8), 40u);
    EXPECT_EQ(u32At(b, s1 + 12), 30u);
    // Within a record the kind byte sits at 16, the radius at 17, the scale at 21 and the id at
    // 29.
    EXPECT_EQ(uint8_t(b[s1 + 16]), 0);
    double scale;
    std::memcpy(&scale, b.constData() + s1 + 21, 8);
    EXPECT_EQ(scale, 1.5);
    // The id -1 is stored as all ones.
    EXPECT_EQ(u32At(b, s1 + 29), 0xFFFFFFFFu);
    // The paraxial count follows the two segment records, at 28 + 66.
    EXPECT_EQ(u32At(b, 28 + 66), 3u);           // paraxials
    // Paraxials are written with the id of the segment they were generated on, here segment 0.
    EXPECT_EQ(u32At(b, 28 + 66 + 4 + 29), 0u);  // first paraxial's id: segment 0
}

TEST(LineFile, RoundTripKeepsGeometryAndAClampedCircle)
{
    MCCurveArray curves;
    MCCurve a;
    twoSegmentCurve(a);
    ASSERT_TRUE(curves.AddCopy(&a));
    curves.GetAt(0)->GetSegment(0)->m_dHorizontalScale = 2.0;
    curves.GetAt(0)->GetSegment(1)->m_dHorizontalScale = 1.5;
    // A circle-first curve whose top lies above the frame: its stored top point is negative.
    MCCurve circle;
    // The last two arguments bound the path; a radius of 20 around (10,5) reaches above row 0.
    circle.AppendSegment(MCLine::MakeCircle({10, 5}, 20, 63, 63));
    circle.m_Paraxials.AddCopy(MCLine::MakeCircle({30, 30}, 3, 63, 63).get());
    ASSERT_TRUE(curves.AddCopy(&circle));

    MCCurveArray loaded;
    // Frame 64 x 64, so on loading the circle's path is rebuilt within 63 x 63, the same bound as
    // the original.
    ASSERT_EQ(read(WriteLineFileBytes(curves, 64, 64), loaded), LineFileStatus::Ok);
    ASSERT_EQ(loaded.GetCount(), 2);
    // After loading, the current index points at the last curve read.
    EXPECT_EQ(loaded.GetCurrentIndex(), 1);
    const MCCurve& la = *loaded.GetAt(0);
    ASSERT_EQ(la.GetSegmentCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(la.GetSegment(i)->GetStart(), a.GetSegment(i)->GetStart());
        EXPECT_EQ(la.GetSegment(i)->GetEnd(), a.GetSegment(i)->GetEnd());
    }
    // The first segment is copied with its scale; later ones are rebuilt by AddPoint, whose new
    // segment starts at 1.0 until the next reslicing writes it.
    EXPECT_EQ(la.GetSegment(0)->m_dHorizontalScale, 2.0);
    EXPECT_EQ(la.GetSegment(1)->m_dHorizontalScale, 1.0);
    ASSERT_EQ(la.m_Paraxials.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(la.m_Paraxials.GetAt(i)->GetStart(), a.m_Paraxials.GetAt(i)->GetStart());
        EXPECT_EQ(la.m_Paraxials.GetAt(i)->m_nId, 0);
    }
    const MCLine& lc = *loaded.GetAt(1)->GetSegment(0);
    EXPECT_EQ(lc.m_nKind, MCLine::Circle);
    EXPECT_EQ(lc.GetStart(), MCPoint(10, 5));
    EXPECT_EQ(lc.m_nRadius, 20);
    const auto expected = MCLine::MakeCircle({10, 5}, 20, 63, 63);
    // The circle is rebuilt from centre and radius, so equal paths show the loader clamps to width
    // - 1 and height - 1 exactly as MakeCircle did here.
    ASSERT_EQ(lc.GetPathCount(), expected->GetPathCount());
    EXPECT_TRUE(std::equal(lc.Path().begin(), lc.Path().end(), expected->Path().begin()));
    EXPECT_EQ(loaded.GetAt(1)->m_Paraxials.GetAt(0)->m_nKind, MCLine::Circle);
}

TEST(LineFile, CircleIsClampedToTheStoredFrame)
{
    MCCurveArray curves;
    MCCurve circle;
    circle.AppendSegment(MCLine::MakeCircle({30, 30}, 25, 1000, 1000));
    ASSERT_TRUE(curves.AddCopy(&circle));
    MCCurveArray loaded;
    // The circle was made against a 1000-pixel bound but is stored with frame 40 x 50; on loading,
    // every point must stay within 39 and 49.
    ASSERT_EQ(read(WriteLineFileBytes(curves, 40, 50), loaded), LineFileStatus::Ok);
    for (const MCPoint& p : loaded.GetAt(0)->GetSegment(0)->Path()) {
        EXPECT_LE(p.x, 39);
        EXPECT_LE(p.y, 49);
    }
}

TEST(LineFile, LaterSegmentsFollowTheAddPointRule)
{
    // After an inserted point two segments share the joint (10,0); the loaded copy starts the second
    // one pixel after it.
    MCCurve c;
    ASSERT_TRUE(c.Start({0, 0}, {20, 0}));
    c.InsertPoint(c.GetSegment(0));
    ASSERT_EQ(c.GetSegmentCount(), 2);
    ASSERT_EQ(c.GetSegment(1)->GetStart(), MCPoint(10, 0));
    // The saved records hold the shared joint.
    Bytes b;
    // One curve: segment count 2, the two records sharing (10,0), then a paraxial count of 0.
    b.header(1).u32(2).record(0, 0, 10, 0).record(10, 0, 20, 0).u32(0);
    MCCurveArray loaded;
    ASSERT_EQ(read(b.b, loaded), LineFileStatus::Ok);
    EXPECT_EQ(loaded.GetAt(0)->GetSegment(1)->GetStart(), MCPoint(11, 0));
    EXPECT_EQ(loaded.GetAt(0)->GetSegment(1)->GetEnd(), MCPoint(20, 0));
}

TEST(LineFile, HeaderFailures)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        LineFileStatus status;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), LineFileStatus::InvalidType},
        {"short signature", Bytes().i32(6578).b.left(3), LineFileStatus::InvalidType},
        {"version 101", Bytes().i32(6578).i32(101).i32(1).u32(0).i32(64).i32(64).b,
         LineFileStatus::InvalidType},
        {"third field 2", Bytes().i32(6578).i32(100).i32(2).u32(0).i32(64).i32(64).b,
         LineFileStatus::InvalidType},
        {"no count", Bytes().i32(6578).i32(100).i32(1).b, LineFileStatus::PartialHeader},
        {"short height", Bytes().header(0).b.left(22), LineFileStatus::PartialHeader},
        {"width 0", Bytes().header(0, 0, 64).b, LineFileStatus::PartialHeader},
        {"height 65536", Bytes().header(0, 64, 65536).b, LineFileStatus::PartialHeader},
        {"negative width", Bytes().header(0, -5, 64).b, LineFileStatus::PartialHeader},
        {"no curves", Bytes().header(0, 65535, 1).b, LineFileStatus::Ok},
    };
    for (const Case& c : cases) {
        MCCurveArray curves;
        EXPECT_EQ(read(c.bytes, curves), c.status) << c.name;
        // Holds for the Ok case too, since a count of 0 adds nothing.
        EXPECT_EQ(curves.GetCount(), 0) << c.name;
        // No failing header status may claim the curves changed, so a caller never redraws after a
        // rejected header.
        EXPECT_FALSE(LineFileChangedCurves(c.status) && c.status != LineFileStatus::Ok) << c.name;
    }
}

TEST(LineFile, MessagesKeepTheirBlanks)
{
    // Ok has no message; the other texts end in four blanks, kept as they are.
    EXPECT_EQ(LineFileMessage(LineFileStatus::Ok), QString());
    EXPECT_EQ(LineFileMessage(LineFileStatus::CannotCreate),
              QStringLiteral("The file could not be created    "));
    EXPECT_EQ(LineFileMessage(LineFileStatus::InvalidType), QStringLiteral("Invalid file type    "));
    EXPECT_EQ(LineFileMessage(LineFileStatus::PartialHeader),
              QStringLiteral("The file contains partial content    "));
    EXPECT_EQ(LineFileMessage(LineFileStatus::PartialCurve),
              QStringLiteral("The file contains partial content    "));
    EXPECT_TRUE(LineFileChangedCurves(LineFileStatus::Ok));
    // PartialCurve shares its text with PartialHeader but, unlike it, reports changed curves,
    // because the curves read before the cut were added.
    EXPECT_TRUE(LineFileChangedCurves(LineFileStatus::PartialCurve));
    EXPECT_FALSE(LineFileChangedCurves(LineFileStatus::PartialHeader));
    EXPECT_EQ(LineFileFilter(), QStringLiteral("Curved MPR File (*.mpr)|*.mpr||"));
    EXPECT_EQ(LineFileExtension(), QStringLiteral("mpr"));
}

TEST(LineFile, TruncationInsideTheSecondCurveKeepsTheFirst)
{
    MCCurveArray curves;
    MCCurve c;
    twoSegmentCurve(c);
    curves.AddCopy(&c);
    curves.AddCopy(&c);
    const QByteArray full = WriteLineFileBytes(curves, 64, 64);
    // Each copy is 173 bytes after the 24-byte header.
    ASSERT_EQ(full.size(), 24 + 2 * 173);
    // Cuts: 2 bytes into the second curve's segment count, 7 bytes into its second segment, and
    // one byte before the end of its last paraxial.
    for (int cut : {24 + 173 + 2, 24 + 173 + 4 + 40, 24 + 173 + 4 + 66 + 4 + 98}) {
        MCCurveArray loaded;
        EXPECT_EQ(read(full.left(cut), loaded), LineFileStatus::PartialCurve) << cut;
        EXPECT_EQ(loaded.GetCount(), 1) << cut;
        // The first curve is kept and becomes the current one.
        EXPECT_EQ(loaded.GetCurrentIndex(), 0) << cut;
    }
}

TEST(LineFile, LoadingTwiceDoublesTheCurves)
{
    MCCurveArray curves;
    MCCurve c;
    twoSegmentCurve(c);
    curves.AddCopy(&c);
    const QByteArray bytes = WriteLineFileBytes(curves, 64, 64);
    MCCurveArray loaded;
    ASSERT_EQ(read(bytes, loaded), LineFileStatus::Ok);
    ASSERT_EQ(read(bytes, loaded), LineFileStatus::Ok);
    // The second read appends a copy rather than replacing, and the current index moves to it.
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetCurrentIndex(), 1);
}

TEST(LineFile, CurveWithAnUnsetEndIsLeftOutQuietly)
{
    Bytes b;
    b.header(4);
    b.u32(1).record(0, 0, 10, 10).u32(0);
    // An end of -1 means unset: such a curve has no path and is dropped without an error; an end
    // of -2 fails the file instead, as the damaged-record test shows.
    b.u32(2).record(0, 20, 10, 20).record(11, 20, -1, 20).u32(0);            // later end unset: no path
    // An unset first start drops the whole curve, paraxial included.
    b.u32(1).record(-1, 5, 30, 5).u32(1).record(5, 0, 5, 30, 0, 0, 1.0, 0);  // first start unset
    b.u32(1).record(0, 40, 20, 40).u32(0);
    MCCurveArray loaded;
    ASSERT_EQ(read(b.b, loaded), LineFileStatus::Ok);
    // Of four curves only the first and the fourth remain, and the status stays Ok.
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetAt(0)->GetSegment(0)->GetStart(), MCPoint(0, 0));
    EXPECT_EQ(loaded.GetAt(1)->GetSegment(0)->GetStart(), MCPoint(0, 40));
}

TEST(LineFile, DamagedRecordsReadAsShort)
{
    struct Case {
        const char* name;
        Bytes bytes;
        LineFileStatus status;
        int curves;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    std::vector<Case> cases;
    // A kind-1 record with an out-of-range radius makes the curve short; nothing of it is kept.
    cases.push_back({"radius 2^31-1", Bytes().header(1).u32(1).record(10, 10, 10, 0, 1, big).u32(0),
                     LineFileStatus::PartialCurve, 0});
    cases.push_back({"radius -1", Bytes().header(1).u32(1).record(10, 10, 10, 0, 1, -1).u32(0),
                     LineFileStatus::PartialCurve, 0});
    // A circle is never wider than the stored frame's larger side.
    cases.push_back({"radius 65535 on a small frame",
                     Bytes().header(1, 8, 8).u32(1).record(3, 3, 3, 0, 1, 65535).u32(0),
                     LineFileStatus::PartialCurve, 0});
    // A radius equal to the frame's larger side, 8 on an 8 x 6 frame, is the largest accepted.
    cases.push_back({"radius of the frame's larger side",
                     Bytes().header(1, 8, 6).u32(1).record(3, 3, 3, 0, 1, 8).u32(0), LineFileStatus::Ok, 1});
    // Only one curve follows the huge count, so reading stops at the end of the data with that one
    // curve kept.
    cases.push_back({"curve count 0xFFFFFFFF", Bytes().header(0xFFFFFFFFu).u32(1).record(0, 0, 5, 5).u32(0),
                     LineFileStatus::PartialCurve, 1});
    // A huge segment count with one record present ends the data inside the curve, which is then
    // dropped.
    cases.push_back({"segment count 0xFFFFFFFF", Bytes().header(1).u32(0xFFFFFFFFu).record(0, 0, 5, 5),
                     LineFileStatus::PartialCurve, 0});
    cases.push_back({"paraxial count 0xFFFFFFFF",
                     Bytes().header(1).u32(1).record(0, 0, 5, 5).u32(0xFFFFFFFFu).record(0, 0, 5, 5),
                     LineFileStatus::PartialCurve, 0});
    // Coordinates run from 0 to 65535, with -1 reserved for unset: 65536, -2 and INT32_MIN all
    // fail, while the 65535 case below is kept.
    cases.push_back({"x0 65536", Bytes().header(1).u32(1).record(65536, 0, 5, 5).u32(0),
                     LineFileStatus::PartialCurve, 0});
    cases.push_back(
        {"y1 -2", Bytes().header(1).u32(1).record(0, 0, 5, -2).u32(0), LineFileStatus::PartialCurve, 0});
    cases.push_back({"x1 INT_MIN", Bytes().header(1).u32(1).record(0, 0, INT32_MIN, 5).u32(0),
                     LineFileStatus::PartialCurve, 0});
    cases.push_back({"coordinates 65535 kept",
                     Bytes().header(1).u32(1).record(65535, 65535, 65530, 65535).u32(0), LineFileStatus::Ok,
                     1});
    // A curve with no segments and no paraxials still counts as a curve.
    cases.push_back({"empty curve", Bytes().header(1).u32(0).u32(0), LineFileStatus::Ok, 1});
    for (Case& c : cases) {
        MCCurveArray loaded;
        EXPECT_EQ(read(c.bytes.b, loaded), c.status) << c.name;
        EXPECT_EQ(loaded.GetCount(), c.curves) << c.name;
    }
}

TEST(LineFile, PathsPastTheFramesBudgetRefuseTheWholeFile)
{
    // An 8 x 8 frame allows 16 x 64 = 1024 path points: a first curve of one 64-point segment, then
    // one of a 64-point segment and 14 or 15 paraxials of 64 points each.
    EXPECT_EQ(linefile::PathPointBudget(8, 8), 1024u);
    // Large frames are capped at kMaxPathPoints rather than growing with their area.
    EXPECT_EQ(linefile::PathPointBudget(4096, 4096), linefile::kMaxPathPoints);
    auto file = [](int paraxials) {
        Bytes b;
        // The first curve is one segment from x 0 to 63: 64 path points.
        b.header(2, 8, 8).u32(1).record(0, 0, 63, 0).u32(0);
        b.u32(1).record(0, 1, 63, 1).u32(uint32_t(paraxials));
        // Each paraxial spans x 0 to 63 on its own row: another 64 points.
        for (int i = 0; i < paraxials; ++i)
            b.record(0, 2 + i, 63, 2 + i);
        return b.b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        LineFileStatus status;
        int curves;
    };
    // A small file whose paths would be huge: 51 circles of radius 65535 on a frame that size, in
    // 1,715 bytes.
    Bytes circles;
    circles.header(1, 65535, 65535).u32(51);
    for (int i = 0; i < 51; ++i)
        circles.record(32767, 32767, 32767, 0, 1, 65535);
    circles.u32(0);
    // 24 header + 4 segment count + 51 x 33 records + 4 paraxial count = 1715.
    ASSERT_EQ(circles.b.size(), 1715);
    const Case cases[] = {
        {"64 + 64 + 14 x 64 points, the whole budget", file(14), LineFileStatus::Ok, 3},
        {"one paraxial more", file(15), LineFileStatus::TooLarge, 1},
        {"51 circles of radius 65535", circles.b, LineFileStatus::TooLarge, 1},
    };
    MCCurve before;
    ASSERT_TRUE(before.Start({1, 1}, {5, 1}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A curve that was there before stays, and so does the current index.
        MCCurveArray loaded;
        ASSERT_TRUE(loaded.AddCopy(&before));
        EXPECT_EQ(read(c.bytes, loaded), c.status);
        EXPECT_EQ(loaded.GetCount(), c.curves);
        // When refused, the current index stays on the curve that was there; when accepted it
        // moves to the last one loaded, index 2.
        EXPECT_EQ(loaded.GetCurrentIndex(), c.curves - 1);
    }
    EXPECT_EQ(LineFileMessage(LineFileStatus::TooLarge),
              QStringLiteral("The file contains partial content    "));
    // TooLarge shares the partial-content text but changes no curves.
    EXPECT_FALSE(LineFileChangedCurves(LineFileStatus::TooLarge));
}

TEST(LineFile, ScaleThatIsNotAPositiveNumberReadsAsOne)
{
    for (double scale : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         0.0, -2.0, 2.5}) {
        MCCurveArray loaded;
        Bytes b;
        b.header(1).u32(1).record(0, 0, 9, 0, 0, 0, scale, 7).u32(0);
        ASSERT_EQ(read(b.b, loaded), LineFileStatus::Ok);
        const MCLine& s = *loaded.GetAt(0)->GetSegment(0);
        // NaN, infinity, 0 and -2 read as 1.0; NaN compares unequal to 2.5, so it too expects 1.0.
        EXPECT_EQ(s.m_dHorizontalScale, scale == 2.5 ? 2.5 : 1.0) << scale;
        // The id is read as written whatever the scale.
        EXPECT_EQ(s.m_nId, 7);
    }
}

TEST(LineFile, DefaultNameReplacesReservedCharacters)
{
    EXPECT_EQ(DefaultLineFileName(QStringLiteral("a: b")), QStringLiteral("a  b.mpr"));
    // Nine reserved characters become nine blanks before the x.
    EXPECT_EQ(DefaultLineFileName(QStringLiteral("\\/:<>*?|\"x")), QStringLiteral("         x.mpr"));
    // An empty name still gets the extension.
    EXPECT_EQ(DefaultLineFileName(QString()), QStringLiteral(".mpr"));
}

TEST(LineFile, SaveAndLoadFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MCCurveArray curves;
    MCCurve c;
    twoSegmentCurve(c);
    curves.AddCopy(&c);
    const QString path = dir.filePath(QStringLiteral("lines.mpr"));

    // Over a read-only file of the same name: replaced.
    writeFile(path, QByteArray("old"));
    // Owner and group may only read, yet the save below must still replace the file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    ASSERT_EQ(SaveLineFile(path, curves, 64, 64), LineFileStatus::Ok);
    EXPECT_EQ(fileBytes(path), WriteLineFileBytes(curves, 64, 64));
    // The listing includes hidden files, so a temporary file left behind would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("lines.mpr")});

    // Loading opens read-only: a read-only file loads.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    MCCurveArray loaded;
    EXPECT_EQ(LoadLineFile(path, loaded), LineFileStatus::Ok);
    EXPECT_EQ(loaded.GetCount(), 1);

    // A name at the length limit of a folder entry still saves.
    const QString longName = dir.filePath(QString(251, QLatin1Char('a')) + QStringLiteral(".mpr"));
    EXPECT_EQ(SaveLineFile(longName, curves, 64, 64), LineFileStatus::Ok);
    EXPECT_EQ(fileBytes(longName), WriteLineFileBytes(curves, 64, 64));

    // A load that cannot open its file reports CannotCreate too.
    EXPECT_EQ(LoadLineFile(dir.filePath(QStringLiteral("missing.mpr")), loaded),
              LineFileStatus::CannotCreate);
    EXPECT_EQ(SaveLineFile(dir.filePath(QStringLiteral("no/such/folder.mpr")), curves, 64, 64),
              LineFileStatus::CannotCreate);
}

TEST(LineFile, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MCCurveArray curves;
    MCCurve c;
    twoSegmentCurve(c);
    curves.AddCopy(&c);
    const QString path = dir.filePath(QStringLiteral("lines.mpr"));
    writeFile(path, QByteArray("old content"));

    // A write that fails half-way (the file-size limit below the file's size).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without ignoring SIGXFSZ, exceeding the limit would end the test process instead of failing
    // the write.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const LineFileStatus status = SaveLineFile(path, curves, 64, 64);
    // The limit and handler are restored before any assertion, so a failing check cannot leave
    // them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, LineFileStatus::CannotCreate);
    // The old content survives and no temporary file remains beside it.
    EXPECT_EQ(fileBytes(path), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("lines.mpr")});

    // A rename that fails: the target is a folder, which stays with its content.
    const QString folder = dir.filePath(QStringLiteral("folder.mpr"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    // A folder with content cannot be replaced by the save; the folder and what it holds remain,
    // and the listing still shows only lines.mpr.
    EXPECT_EQ(SaveLineFile(folder, curves, 64, 64), LineFileStatus::CannotCreate);
    EXPECT_TRUE(QDir(folder + QStringLiteral("/inside")).exists());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("lines.mpr")});
}

}  // namespace

namespace {

// The seeds written by the fixture script with Python's struct module: an oracle for the byte layout
// that shares no code with the writer above.
TEST(LineFile, FilesWrittenByTheFixtureScript)
{
    // The fixture folder comes from the build's KELVANE_FIXTURE_DIR definition.
    const QString dir = QStringLiteral(KELVANE_FIXTURE_DIR "/line_file_seeds/");
    struct Row {
        const char* file;
        LineFileStatus status;
        int curves;
    };
    const Row rows[] = {
        {"one_curve.mpr", LineFileStatus::Ok, 1},
        {"two_curves_and_circle.mpr", LineFileStatus::Ok, 3},
        {"unset_end.mpr", LineFileStatus::Ok, 1},
        {"truncated.mpr", LineFileStatus::PartialCurve, 1},
        {"version_101.mpr", LineFileStatus::InvalidType, 0},
        {"big_counts.mpr", LineFileStatus::PartialCurve, 0},
        {"big_radius.mpr", LineFileStatus::PartialCurve, 0},
    };
    for (const Row& r : rows) {
        const QString path = dir + QLatin1String(r.file);
        ASSERT_TRUE(QFile::exists(path)) << r.file;
        MCCurveArray curves;
        EXPECT_EQ(LoadLineFile(path, curves), r.status) << r.file;
        EXPECT_EQ(curves.GetCount(), r.curves) << r.file;
    }
    MCCurveArray curves;
    // The first curve matches the ends of the curve built by twoSegmentCurve.
    ASSERT_EQ(LoadLineFile(dir + QStringLiteral("two_curves_and_circle.mpr"), curves), LineFileStatus::Ok);
    const MCCurve& first = *curves.GetAt(0);
    ASSERT_EQ(first.GetSegmentCount(), 2);
    EXPECT_EQ(first.GetSegment(0)->GetStart(), MCPoint(0, 10));
    EXPECT_EQ(first.GetSegment(0)->GetEnd(), MCPoint(20, 10));
    EXPECT_EQ(first.GetSegment(1)->GetEnd(), MCPoint(40, 30));
    ASSERT_EQ(first.m_Paraxials.GetCount(), 3);
    EXPECT_EQ(first.m_Paraxials.GetAt(2)->GetStart(), MCPoint(20, 5));
    EXPECT_EQ(first.m_Paraxials.GetAt(2)->m_nId, 0);
    const MCLine& circle = *curves.GetAt(1)->GetSegment(0);
    EXPECT_EQ(circle.m_nKind, MCLine::Circle);
    EXPECT_EQ(circle.GetStart(), MCPoint(10, 5));
    EXPECT_EQ(circle.m_nRadius, 20);
    // Three curves were read, so the current index is the last one, 2.
    EXPECT_EQ(curves.GetCurrentIndex(), 2);
}

}  // namespace
