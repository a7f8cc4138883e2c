// Line files: the header and record checks, the rebuilding of circles and curves from what was read,
// then what the program does with loaded curves: crossings, pixels, and saving them again.

#include "volume/line_file.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

namespace {

// Every record may make a path of up to half a million points (a circle of radius 65535); a small
// input keeps one run's memory and time bounded.
constexpr size_t kMaxInput = 1024;
constexpr uint64_t kMaxCrossingWork = 1u << 20;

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
