// A 512 x 512 frame rendered for export with a realistic load of overlays (a few dozen annotations,
// a three-segment curve with 40 paraxials), and the merge of a drawing surface into a 32-bit bitmap.

#include "bench/bench_support.h"
#include "imaging/bitmap.h"
#include "views/frame_overlays.h"
#include "volume/curve_geometry.h"
#include "volume/overlay_drawing.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Gives 64 in tiny runs and 512 otherwise; the frame size, the item layout and the curve all scale
// from it.
int side() { return kbench::BenchTiny() ? 64 : 512; }

// Every item shares the same label size, line width, colour and font, so items differ only in type
// and geometry; only Text and Angle items get a label string.
std::unique_ptr<MCAnnotation> Item(int type, std::vector<MCPoint> points, MCPoint offset)
{
    auto item = std::make_unique<MCAnnotation>(nullptr);
    item->m_nType = type;
    item->m_Points = std::move(points);
    item->m_ptOffset = offset;
    item->m_nLabelSize = 14;
    item->m_nLineWidth = 1;
    item->m_Color = {0, 255, 255, 0};
    item->m_pFont = std::make_unique<MCAnnotationFont>();
    item->m_pFont->faceName = QStringLiteral("Arial");
    item->m_pFont->weight = 400;
    if (type == MCAnnotation::Text || type == MCAnnotation::Angle)
        item->m_strText = QStringLiteral("Region 12.34");
    return item;
}

std::vector<std::unique_ptr<MCAnnotation>> Items(int n)
{
    std::vector<std::unique_ptr<MCAnnotation>> items;
    // Eight rows of four items make 32 annotations. At n = 512, s = 64 and row k lies at y = 64k +
    // 32, so the rows run from 32 to 480.
    const int s = n / 8;
    for (int k = 0; k < 8; ++k) {
        const int y = s * k + s / 2;
        // A text item has no points and is placed by its offset alone.
        items.push_back(Item(MCAnnotation::Text, {}, {s, y}));
        items.push_back(Item(MCAnnotation::Arrow, {{s, y}, {4 * s, y + s / 2}}, {}));
        items.push_back(Item(MCAnnotation::Distance, {{2 * s, y}, {7 * s, y + s / 3}}, {}));
        // An angle takes three points: two ends of a horizontal base and an apex s/2 above it.
        items.push_back(Item(MCAnnotation::Angle, {{4 * s, y}, {6 * s, y}, {5 * s, y - s / 2}}, {}));
    }
    return items;
}

void BM_RenderFrameImage(benchmark::State& state)
{
    const int n = side();
    QImage frame(n, n, QImage::Format_RGB32);
    frame.fill(qRgb(60, 60, 60));
    const auto items = Items(n);
    MCCurve curve;
    // Start gives two points and the two AddPoint calls add two more, so the curve has four points
    // and three segments.
    curve.Start({n / 8, n / 2}, {n / 2, n / 4});
    curve.AddPoint({7 * n / 8, n / 2});
    curve.AddPoint({7 * n / 8, 3 * n / 4});
    for (int k = 0; k < 40; ++k)
        curve.m_Paraxials.AddLine({n / 8 + k * n / 64, n / 4}, {n / 8 + k * n / 64, 3 * n / 4});
    MCCurveArray curves;
    curves.AddCopy(&curve);
    MCFrameRenderSources s;
    s.frameBitmap = &frame;
    s.annotations = items;
    s.curves = &curves;
    // All three overlay kinds are switched on, so every item and the curve is drawn.
    s.showTextsAndArrows = s.showMeasurements = s.showCurves = true;
    for (auto _ : state) {
        // A new output image is produced each iteration, so the allocation is timed along with the
        // drawing.
        auto out = RenderFrameImage(s);
        benchmark::DoNotOptimize(out->constBits());
    }
}

void BM_MergeOverlayBitmap(benchmark::State& state)
{
    const int n = side();
    MCBitmap bitmap(MCBitmap::CreateDib32(n, n));
    QImage overlay(n, n, QImage::Format_RGB32);
    overlay.fill(Qt::black);
    // Every seventh row is yellow, which gives 74 lit rows at n = 512 (rows 0 to 511 in steps of
    // 7).
    for (int y = 0; y < n; y += 7)
        for (int x = 0; x < n; ++x)
            overlay.setPixel(x, y, qRgb(255, 255, 0));
    for (auto _ : state) {
        MergeOverlayBitmap(bitmap, overlay);
        benchmark::DoNotOptimize(bitmap.GetBits());
    }
    // Counts all n × n bitmap pixels per merge, not only the lit ones.
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

}  // namespace

BENCHMARK(BM_RenderFrameImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeOverlayBitmap)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return kbench::RunWithApp(argc, argv); }
