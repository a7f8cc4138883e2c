#include "volume/line_file.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

QString LineFileFilter() { return QStringLiteral("Curved MPR File (*.mpr)|*.mpr||"); }
QString LineFileExtension() { return QStringLiteral("mpr"); }

QString LineFileMessage(LineFileStatus status)
{
    switch (status) {
    case LineFileStatus::Ok: return {};
    case LineFileStatus::CannotCreate: return QStringLiteral("The file could not be created    ");
    case LineFileStatus::InvalidType: return QStringLiteral("Invalid file type    ");
    case LineFileStatus::PartialHeader:
    case LineFileStatus::PartialCurve:
    case LineFileStatus::TooLarge: return QStringLiteral("The file contains partial content    ");
    }
    return {};
}

bool LineFileChangedCurves(LineFileStatus status)
{
    return status == LineFileStatus::Ok || status == LineFileStatus::PartialCurve;
}

uint64_t linefile::PathPointBudget(int32_t frameWidth, int32_t frameHeight)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return 0;
    return std::min(kMaxPathPoints, uint64_t(frameWidth) * uint64_t(frameHeight) * kPathPointsPerFramePixel);
}

QString DefaultLineFileName(const QString& documentTitle)
{
    QString name = documentTitle;
    for (QChar& c : name) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '<':
        case '>':
        case '*':
        case '?':
        case '|':
        case '"': c = QLatin1Char(' '); break;
        default: break;
        }
    }
    return name + QStringLiteral(".mpr");
}

// ---- writing ----

namespace {

void putU32(QByteArray& out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

void putI32(QByteArray& out, int32_t v) { putU32(out, uint32_t(v)); }

void putF64(QByteArray& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU32(out, uint32_t(bits & 0xFFFFFFFFu));
    putU32(out, uint32_t(bits >> 32));
}

void putRecord(QByteArray& out, const MCLine& line)
{
    putI32(out, line.m_x0);
    putI32(out, line.m_y0);
    putI32(out, line.m_x1);
    putI32(out, line.m_y1);
    out.append(char(line.m_nKind));
    putI32(out, line.m_nRadius);
    putF64(out, line.m_dHorizontalScale);
    putI32(out, line.m_nId);
}

}  // namespace

namespace {

std::vector<const MCCurve*> CurvesOf(const MCCurveArray& curves)
{
    std::vector<const MCCurve*> list;
    list.reserve(size_t(std::max(curves.GetCount(), 0)));
    for (int c = 0; c < curves.GetCount(); ++c)
        list.push_back(curves.GetAt(c));
    return list;
}

}  // namespace

QByteArray WriteLineFileBytes(const MCCurveArray& curves, int32_t frameWidth, int32_t frameHeight)
{
    const std::vector<const MCCurve*> list = CurvesOf(curves);
    return WriteLineFileBytes(std::span<const MCCurve* const>(list), frameWidth, frameHeight);
}

QByteArray WriteLineFileBytes(std::span<const MCCurve* const> curves, int32_t frameWidth, int32_t frameHeight)
{
    uint32_t count = 0;
    for (const MCCurve* curve : curves)
        count += curve != nullptr;
    QByteArray out;
    putI32(out, linefile::kSignature);
    putI32(out, linefile::kVersion);
    putI32(out, linefile::kThirdField);
    putU32(out, count);
    putI32(out, frameWidth);
    putI32(out, frameHeight);
    for (const MCCurve* c : curves) {
        if (!c)
            continue;
        const MCCurve& curve = *c;
        putU32(out, uint32_t(curve.GetSegmentCount()));
        for (int s = 0; s < curve.GetSegmentCount(); ++s)
            putRecord(out, *curve.GetSegment(s));
        putU32(out, uint32_t(curve.m_Paraxials.GetCount()));
        for (int p = 0; p < curve.m_Paraxials.GetCount(); ++p)
            putRecord(out, *curve.m_Paraxials.GetAt(p));
    }
    return out;
}

namespace {

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A new file beside the target that no one else holds: O_EXCL on a name made unique per process and
// call; the mode 0666 goes through the umask as for any new file.
int createTemporary(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    // A short hidden name in the target's folder, so a target name near the length limit still works.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + ".mpr-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

LineFileStatus SaveLineFile(const QString& path, const MCCurveArray& curves, int32_t frameWidth,
                            int32_t frameHeight)
{
    try {
        const std::vector<const MCCurve*> list = CurvesOf(curves);
        return SaveLineFile(path, std::span<const MCCurve* const>(list), frameWidth, frameHeight);
    } catch (const std::bad_alloc&) {
        return LineFileStatus::CannotCreate;
    }
}

LineFileStatus SaveLineFile(const QString& path, std::span<const MCCurve* const> curves, int32_t frameWidth,
                            int32_t frameHeight)
{
    QByteArray bytes;
    try {
        bytes = WriteLineFileBytes(curves, frameWidth, frameHeight);
    } catch (const std::bad_alloc&) {
        return LineFileStatus::CannotCreate;
    }
    const std::string target = QFile::encodeName(path).toStdString();
    if (target.empty())
        return LineFileStatus::CannotCreate;
    std::string temporary;
    const int fd = createTemporary(target, temporary);
    if (fd < 0)
        return LineFileStatus::CannotCreate;
    const bool written = writeAll(fd, bytes.constData(), size_t(bytes.size()));
    const bool closed = ::close(fd) == 0;
    // rename replaces the target even when it is read-only, and the old file stays until the new
    // one is complete.
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return LineFileStatus::CannotCreate;
    }
    return LineFileStatus::Ok;
}

// ---- reading ----

namespace {

class FieldReader {
public:
    explicit FieldReader(QIODevice& device) : device_(device) {}

    bool bytes(unsigned char* out, qint64 n)
    {
        qint64 got = 0;
        while (got < n) {
            const qint64 r = device_.read(reinterpret_cast<char*>(out) + got, n - got);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    }
    bool u32(uint32_t& v)
    {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool i32(int32_t& v)
    {
        uint32_t u;
        if (!u32(u))
            return false;
        v = int32_t(u);
        return true;
    }
    bool u8(uint8_t& v) { return bytes(&v, 1); }
    bool f64(double& v)
    {
        uint32_t lo, hi;
        if (!u32(lo) || !u32(hi))
            return false;
        const uint64_t bits = uint64_t(lo) | (uint64_t(hi) << 32);
        std::memcpy(&v, &bits, 8);
        return true;
    }

private:
    QIODevice& device_;
};

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// One record built into a line the way the loader of the program builds it: a circle from its centre
// and radius clamped to the stored frame, otherwise a straight segment between the stored ends. Null
// for a short or out-of-bounds record.
std::unique_ptr<MCLine> readRecord(FieldReader& in, int32_t frameWidth, int32_t frameHeight)
{
    int32_t x0, y0, x1, y1, radius, id;
    uint8_t kind;
    double scale;
    if (!in.i32(x0) || !in.i32(y0) || !in.i32(x1) || !in.i32(y1) || !in.u8(kind) || !in.i32(radius) ||
        !in.f64(scale) || !in.i32(id))
        return nullptr;
    using namespace linefile;
    if (!inRange(x0, kMinCoordinate, kMaxCoordinate) || !inRange(y0, kMinCoordinate, kMaxCoordinate))
        return nullptr;
    // A circle's second point (its top) is written but never read back: it lies above the frame when
    // the circle does, so only a straight segment's end is checked.
    if (kind == 0 &&
        (!inRange(x1, kMinCoordinate, kMaxCoordinate) || !inRange(y1, kMinCoordinate, kMaxCoordinate)))
        return nullptr;
    // A circle wider than the frame cannot lie across it; its path alone would cost four points per
    // pixel of radius.
    if (!inRange(radius, 0, std::min(kMaxRadius, std::max(frameWidth, frameHeight))))
        return nullptr;
    if (!std::isfinite(scale) || scale <= 0.0)
        scale = 1.0;
    std::unique_ptr<MCLine> line;
    if (kind != 0)
        line = MCLine::MakeCircle({x0, y0}, radius, frameWidth - 1, frameHeight - 1);
    else
        line = std::make_unique<MCLine>(MCPoint{x0, y0}, MCPoint{x1, y1}, 1.0, 1.0);
    line->m_dHorizontalScale = scale;
    line->m_nId = id;
    return line;
}

enum class CurveRead { Ok, Short, TooLarge };

uint64_t PathPoints(const MCCurve& curve)
{
    uint64_t n = 0;
    for (int s = 0; s < curve.GetSegmentCount(); ++s)
        n += curve.GetSegment(s)->GetPathCount();
    for (int p = 0; p < curve.m_Paraxials.GetCount(); ++p)
        n += curve.m_Paraxials.GetAt(p)->GetPathCount();
    return n;
}

// One curve; Short on a short or damaged field (the curve is then discarded), TooLarge as soon as
// its paths would take the points already used past the budget.
CurveRead readCurve(FieldReader& in, int32_t frameWidth, int32_t frameHeight, uint64_t used, uint64_t budget,
                    MCCurve& curve)
{
    auto spend = [&](const MCLine& line) {
        used += line.GetPathCount();
        return used <= budget;
    };
    // The counts only bound the loops: every record is read before anything is kept of it.
    uint32_t segments = 0;
    if (!in.u32(segments))
        return CurveRead::Short;
    for (uint32_t i = 0; i < segments; ++i) {
        std::unique_ptr<MCLine> line = readRecord(in, frameWidth, frameHeight);
        if (!line)
            return CurveRead::Short;
        if (!spend(*line))
            return CurveRead::TooLarge;
        curve.AppendSegment(std::move(line));
    }
    uint32_t paraxials = 0;
    if (!in.u32(paraxials))
        return CurveRead::Short;
    for (uint32_t i = 0; i < paraxials; ++i) {
        std::unique_ptr<MCLine> line = readRecord(in, frameWidth, frameHeight);
        if (!line)
            return CurveRead::Short;
        if (!spend(*line))
            return CurveRead::TooLarge;
        curve.m_Paraxials.AddCopy(line.get());
    }
    return CurveRead::Ok;
}

}  // namespace

LineFileStatus ReadLineFile(QIODevice& device, MCCurveArray& curves)
{
    try {
        FieldReader in(device);
        int32_t signature, version, third;
        if (!in.i32(signature) || signature != linefile::kSignature || !in.i32(version) ||
            version != linefile::kVersion || !in.i32(third) || third != linefile::kThirdField)
            return LineFileStatus::InvalidType;
        uint32_t count = 0;
        int32_t width = 0, height = 0;
        if (!in.u32(count) || !in.i32(width) || !in.i32(height))
            return LineFileStatus::PartialHeader;
        if (!inRange(width, 1, linefile::kMaxFrameSize) || !inRange(height, 1, linefile::kMaxFrameSize))
            return LineFileStatus::PartialHeader;
        // A file past the budget is refused whole: the curves it added so far go again.
        const int firstAdded = curves.GetCount();
        const int previousCurrent = curves.GetCurrentIndex();
        auto refuse = [&] {
            while (curves.GetCount() > firstAdded)
                curves.RemoveAt(curves.GetCount() - 1);
            curves.SetCurrentIndex(previousCurrent);
            return LineFileStatus::TooLarge;
        };
        const uint64_t budget = linefile::PathPointBudget(width, height);
        uint64_t used = 0;
        for (uint32_t c = 0; c < count; ++c) {
            MCCurve curve;
            switch (readCurve(in, width, height, used, budget, curve)) {
            case CurveRead::Short: return LineFileStatus::PartialCurve;
            case CurveRead::TooLarge: return refuse();
            case CurveRead::Ok: break;
            }
            // What stays is the series' copy, whose later segments are built anew: it is what counts.
            if (curves.AddCopy(&curve)) {
                used += PathPoints(*curves.GetAt(curves.GetCount() - 1));
                if (used > budget)
                    return refuse();
            }
        }
        return LineFileStatus::Ok;
    } catch (const std::bad_alloc&) {
        // Memory ran out inside a curve: the curves added so far stay, as after a short read.
        return LineFileStatus::PartialCurve;
    }
}

LineFileStatus LoadLineFile(const QString& path, MCCurveArray& curves)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LineFileStatus::CannotCreate;
    return ReadLineFile(file, curves);
}
