// The frame picture of a 512 x 512 16-bit CT frame, and drawing it with its corner texts into an
// 844 x 967 pane, as the view paints a frame pane.

#include "bench/bench_support.h"
#include "dicom/dicom_header.h"
#include "imaging/image_buffer.h"
#include "views/frame_drawing.h"
#include "volume/frame_bitmap.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Gives 16 in tiny runs and 512 otherwise; frame(), the pixel count and the draw scale all follow
// it.
uint32_t side() { return kbench::BenchTiny() ? 16 : 512; }

std::unique_ptr<MCImage> frame()
{
    const uint32_t n = side();
    std::vector<uint16_t> px(size_t(n) * n);
    // The fixed seed makes every run draw the same frame.
    std::mt19937 rng(3);
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            const double dx = x - n / 2.0, dy = y - n / 2.0;
            // This is the disc of radius n/2; at n = 512, points within 256 pixels of the centre.
            const bool inside = dx * dx + dy * dy < n * n / 4.0;
            // Inside values run from -800 to 2199 (rng() % 3000 gives 0 to 2999), outside ones are
            // -2000; the int16_t cast stores these signed values as their 16-bit patterns.
            px[size_t(y) * n + x] = uint16_t(int16_t(inside ? -800 + int(rng() % 3000) : -2000));
        }
    }
    auto img = std::make_unique<MCImage>(px.data(), n, n, 16, true, 400, 2000);
    // The minimum and maximum match the generated range: -2000 outside the disc and 2199 at the
    // top inside it.
    img->GetData()->setMinimum(-2000);
    img->GetData()->setMaximum(2199);
    return img;
}

std::unique_ptr<CDicomHeader> header()
{
    auto h = std::make_unique<CDicomHeader>();
    const struct {
        uint16_t group, element;
        const char* text;
    } elements[] = {
        {0x0008, 0x0020, "20240101"}, {0x0008, 0x0060, "CT"},       {0x0008, 0x0070, "Acme"},
        {0x0008, 0x0080, "Clinic"},   {0x0008, 0x0090, "Dr^Who"},   {0x0008, 0x1090, "X1"},
        {0x0010, 0x0010, "Doe^Jane"}, {0x0010, 0x0030, "19800101"}, {0x0010, 0x0040, "F"},
        {0x0018, 0x0050, "0.25"},     {0x0018, 0x0060, "90"},       {0x0018, 0x1100, "80.0"},
        {0x0018, 0x1120, "0"},        {0x0018, 0x1150, "12"},       {0x0018, 0x1151, "8"},
        {0x0020, 0x0010, "S1"},       {0x0020, 0x0013, "7"},        {0x0020, 0x0037, "1\\0\\0\\0\\1\\0"},
    };
    // Each table row becomes one text element, appended in table order.
    for (const auto& e : elements)
        h->AppendTag(std::make_unique<CDicomTag>(e.group, e.element, QString::fromLatin1(e.text), QString()));
    // Pixel Padding Value -2000, signed.
    auto padding = std::make_unique<CDicomTag>(uint16_t(0x0028), uint16_t(0x0120));
    padding->SetVR(u"SS");
    const int16_t pad = -2000;
    // The value is the raw 2 bytes of the int16_t, in the host's byte order.
    padding->SetValue(&pad, 2);
    h->AppendTag(std::move(padding));
    // Fill runs after all appends, so it sees the padding element along with the text elements.
    h->Fill(h->GetTags());
    return h;
}

void BM_CreateBitmapFromImage(benchmark::State& state)
{
    auto img = frame();
    auto h = header();
    for (auto _ : state) {
        // The picture is recreated on every iteration, so each one pays for the full conversion.
        auto picture = CreateBitmapFromImage(h.get(), img.get(), false);
        benchmark::DoNotOptimize(picture->constBits());
    }
    // Counts pixels: 512 × 512 = 262,144 per iteration at full size.
    state.SetItemsProcessed(int64_t(state.iterations()) * side() * side());
}

// The picture scaled into the pane's 844 x 844 image area, then the seventeen corner texts.
void BM_DrawImageWithTexts(benchmark::State& state)
{
    auto img = frame();
    auto h = header();
    auto picture = CreateBitmapFromImage(h.get(), img.get(), false);
    // The 844 × 844 image area placed at y = 61 ends at 905, which leaves room within the
    // 967-pixel pane.
    QImage pane(844, 967, QImage::Format_RGB32);
    const int n = int(side());
    // Arg 1 draws the corner texts and Arg 0 leaves them out, so the difference between the two
    // runs is the texts' cost.
    const bool texts = state.range(0) != 0;
    for (auto _ : state) {
        // A new painter each iteration, so starting and ending the paint is timed with the
        // drawing.
        QPainter p(&pane);
        // The whole n × n source is drawn at 844.0 / n, so a 512-pixel frame is scaled by about
        // 1.65.
        DrawImage(&p, 4, h.get(), 400, 2000, 0, 61, 844, 844, 0, 0, n, n, picture.get(), texts, 844.0 / n);
    }
}

}  // namespace

BENCHMARK(BM_CreateBitmapFromImage)->Unit(benchmark::kMicrosecond);
// Qt may scale on worker threads: the CPU time counts the whole process.
BENCHMARK(BM_DrawImageWithTexts)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return kbench::RunWithApp(argc, argv); }
