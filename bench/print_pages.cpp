// The report's pages: the paraxial grid of a layout (20 paraxials of a 512 x 512 x 400 series) and
// the drawing of the layout page and a paraxial page, in a preview window and at 300 dpi.

#include "bench/bench_support.h"
#include "print/print_pages.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

namespace {

int scale() { return kbench::BenchTiny() ? 16 : 1; }

QImage picture(int w, int h, QRgb c)
{
    QImage img(std::max(1, w / scale()), std::max(1, h / scale()), QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The pictures of a 512 x 512 x 400 series, doubled as the print view makes them: the axial frame,
// two orthogonal reslices, a panoramic image and 20 paraxials of 200 x 400 pixels.
MCPrintPages report(bool orthogonalRow)
{
    MCPrintPages pages;
    DeviceMetrics printer;
    printer.dpiX = printer.dpiY = 600;
    printer.horzRes = 4819;
    printer.vertRes = 6874;
    printer.physOffX = printer.physOffY = 71;
    pages.GetPaperGeometry(printer);
    pages.m_Client.horzRes = 600;
    pages.m_Client.vertRes = 820;
    pages.m_strCompany = QStringLiteral("Dental Imaging Centre");
    pages.m_strAddress = QStringLiteral("12 Harbour Road, 4000 Porton");
    pages.m_Patient = {true,
                       QStringLiteral("Doe^Jane"),
                       QStringLiteral("F"),
                       QStringLiteral("123456"),
                       QStringLiteral("19800101"),
                       QStringLiteral("20240131")};
    pages.m_bPrint3D = 1;
    pages.m_bPrintSagittalCoronal = orthogonalRow ? 1 : 0;
    pages.m_bPrintParaxials = 1;
    pages.m_AxialPicture = {picture(1024, 1024, qRgb(90, 90, 90)), true};
    pages.m_3DPicture = {picture(800, 800, qRgb(20, 20, 20)), true};
    pages.m_CoronalPicture = {picture(512, 400, qRgb(60, 60, 60)), true};
    pages.m_SagittalPicture = {picture(512, 400, qRgb(70, 70, 70)), true};
    pages.m_PanoramicPicture = {picture(2400, 800, qRgb(80, 80, 80)), true};
    for (int i = 0; i < 20; ++i)
        pages.m_ParaxialPictures.push_back({picture(400, 800, qRgb(100, 100, 100)), true});
    pages.m_dRowSpacing = pages.m_dColumnSpacing = 0.25;
    return pages;
}

// What a rebuild adds to rendering the pictures: a measuring context and the grid.
void BM_PlaceParaxials(benchmark::State& state)
{
    MCPrintPages pages = report(false);
    DeviceMetrics printer;
    printer.dpiX = printer.dpiY = 600;
    for (auto _ : state) {
        MeasureContext measure(printer);
        pages.PlaceParaxials(measure.dc(), printer, 0.25, 0.25);
        benchmark::DoNotOptimize(pages.m_nPageCount);
    }
}

// One repaint of the preview: page outline and the layout page (0) or the first paraxial page (1).
void BM_PreviewPaint(benchmark::State& state)
{
    MCPrintPages pages = report(false);
    QImage client(pages.m_Client.horzRes, pages.m_Client.vertRes, QImage::Format_RGB32);
    const DeviceMetrics m = MetricsOfDevice(client);
    {
        MeasureContext measure(m);
        pages.PlaceParaxials(measure.dc(), m, 0.25, 0.25);
    }
    pages.m_nCurrentPage = int(state.range(0));
    for (auto _ : state) {
        client.fill(qRgb(128, 128, 128));
        fw::DC dc(&client);
        pages.OnDraw(dc, m);
    }
}

// A printed page at 300 dpi on A4, drawn into an image: the layout page with the orthogonal row
// (0) or a full paraxial page (1).
void BM_PrintedPage(benchmark::State& state)
{
    MCPrintPages pages = report(state.range(0) == 0);
    DeviceMetrics m;
    m.dpiX = m.dpiY = 300 / scale();
    m.horzRes = 2409 / scale();
    m.vertRes = 3437 / scale();
    m.printing = true;
    QImage page(m.horzRes, m.vertRes, QImage::Format_RGB32);
    {
        MeasureContext measure(m);
        pages.PlaceParaxials(measure.dc(), m, 0.25, 0.25);
    }
    pages.m_nCurrentPage = int(state.range(0));
    for (auto _ : state) {
        page.fill(qRgb(255, 255, 255));
        fw::DC dc(&page);
        pages.OnDraw(dc, m);
    }
}

}  // namespace

BENCHMARK(BM_PlaceParaxials)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewPaint)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrintedPage)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return kbench::RunWithApp(argc, argv); }
