// The idle refresh of the main window's commands (it runs every 250 ms): every action's update
// handler with a 400-frame document on the frame controls.
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "framework/commands.h"
#include "framework/profile.h"
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Frame count is settable, frame 0 is always current and setting the frame does nothing, so every
// refresh sees the same document state; the info header returns fixed texts so handlers that read
// it get a value rather than an empty optional.
class BenchDoc : public MCFrameDocument {
public:
    int frames = 400;
    int GetFrameCount() const override { return frames; }
    int GetCurrentFrame() const override { return 0; }
    void ValidateCurrentFrame() override {}
    void SetActiveFrame(int) override {}
    std::optional<HeaderTexts> GetInfoHeader() const override
    {
        return HeaderTexts{"A^B", "1", "", "", "", ""};
    }
};

// The command router and the application are set up and torn down around the timed loop, so only
// refreshAll is measured.
void BM_RefreshAll(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A function-local static, so it is made on the first run and kept for every later run, since
    // Qt allows one application object per process.
    static QApplication qapp(argc, argv);
    QTemporaryDir dir;
    // Its settings file lives in a directory removed when the run ends.
    CKelvaneApp app(dir.filePath("bench.ini"));
    app.InitInstance(false);
    BenchDoc doc;
    // Tiny mode gives 4 frames.
    doc.frames = kbench::BenchTiny() ? 4 : 400;
    // Point the frame controls at the document before timing so their update handlers have a
    // document to read, and detach it with nullptr before the document goes out of scope.
    app.frame()->UpdateFrameControls(&doc);
    for (auto _ : state)
        fw::CommandRouter::get().refreshAll();
    app.frame()->UpdateFrameControls(nullptr);
    app.ExitInstance();
    fw::CommandRouter::get().clear();
}
BENCHMARK(BM_RefreshAll)->Unit(benchmark::kMicrosecond);

}  // namespace

KBENCH_MAIN();
