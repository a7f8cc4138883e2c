// Line files: the header and record checks, the rebuilding of circles and curves from what was read,
// then what the program does with loaded curves: crossings, pixels, and saving them again.

#include "volume/line_file.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

namespace {

// The reader bounds what one file may build (linefile::PathPointBudget), so inputs of a good size are
// safe: each must stay within that bound, which the run checks.
constexpr size_t kMaxInput = 1 << 16;
constexpr uint64_t kMaxCrossingWork = 1u << 20;

int32_t I32At(const uint8_t* data, size_t offset)
{
    return int32_t(uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
                   uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24);
}

uint64_t PathPoints(const MCCurveArray& curves)
{
    uint64_t n = 0;
    for (int c = 0; c < curves.GetCount(); ++c) {
        const MCCurve& curve = *curves.GetAt(c);
        for (int s = 0; s < curve.GetSegmentCount(); ++s)
            n += curve.GetSegment(s)->GetPathCount();
        for (int p = 0; p < curve.m_Paraxials.GetCount(); ++p)
            n += curve.m_Paraxials.GetAt(p)->GetPathCount();
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    MCCurveArray curves;
    const LineFileStatus status = ReadLineFile(buffer, curves);
    if (curves.GetCount() > 0 && !LineFileChangedCurves(status))
        __builtin_trap();  // curves added, yet the view would not be told
    // What was kept stays within what the stored frame size allows (the frame size sits at bytes 16
    // to 23 of the header; a file without a whole header adds nothing).
    const uint64_t budget = size >= 24 ? linefile::PathPointBudget(I32At(data, 16), I32At(data, 20)) : 0;
    if (PathPoints(curves) > budget)
        __builtin_trap();
    for (int c = 0; c < curves.GetCount(); ++c) {
        const MCCurve& curve = *curves.GetAt(c);
        MCPoint pixel;
        curve.GetPixel(curve.GetPixelCount() / 2, pixel);
        // A crossing costs curve pixels x line pixels: only small pairs, so one input stays fast.
        for (int p = 0; p < curve.m_Paraxials.GetCount() && p < 4; ++p) {
            const MCLine& line = *curve.m_Paraxials.GetAt(p);
            if (curve.GetPixelCount() * line.GetPathCount() <= kMaxCrossingWork)
                curve.FindCrossing(line, pixel);
        }
    }
    QByteArray again = WriteLineFileBytes(curves, 64, 64);
    QBuffer second(&again);
    if (second.open(QIODevice::ReadOnly)) {
        MCCurveArray reloaded;
        ReadLineFile(second, reloaded);
    }
    return 0;
}
