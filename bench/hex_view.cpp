// One paint of the hex view: only the visible lines are formatted, so a 64 MiB value paints as fast
// as a 64 KiB one that fills the window too (64 bytes fill four lines of it).
#include "app/header_tools/hex_editor_window.h"
#include "bench/bench_support.h"
#include "framework/dc.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

using kbench::App;

void PaintHexView(benchmark::State& state)
{
    App();
    const bool tiny = kbench::BenchTiny();
    const size_t size = tiny ? size_t(state.range(0)) / 1024 + 64 : size_t(state.range(0));
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31);
    MCWndHexEditor view;
    view.resize(600, 500);
    view.SetData(bytes.data(), bytes.size());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QImage image(600, 500 - view.GetHeaderStripHeight(), QImage::Format_RGB32);
    for (auto _ : state) {
        fw::DC dc(&image);
        view.PaintView(dc, image.width(), image.height());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::to_string(size) + " bytes");
}
BENCHMARK(PaintHexView)->Arg(64)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

KBENCH_MAIN();
