#pragma once
// What the benchmarks of the whole application share: the Qt application made as the program makes
// it (shared OpenGL contexts, the OpenGL 3D window), CKelvaneApp with its main frame and view shown,
// the series to open, the program's stage marks gathered into times, and the moments the main
// window was last put on the screen.
//
// The series: the folder named by KELVANE_BENCH_SERIES (the dental phantom of 400 slices of
// 512 x 512), else a synthetic series of that size written for the run, 4 slices of 32 x 32 under
// KELVANE_BENCH_TINY=1. Needs an X display with OpenGL 3.3 core (scripts/test runs the *_gl
// benchmarks under xvfb-run).
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "bench/bench_run.h"
#include "bench/synthetic_series.h"
#include "dicom/dicom_dir.h"
#include "framework/hooks.h"
#include "framework/stage_trace.h"
#include "views/kelvane_doc.h"
#include "views/kelvane_view.h"
#include "volume/render3d/wnd3d.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kbench {

using Clock = std::chrono::steady_clock;

inline double MsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Events handled, sleeping while there are none, until done() or two minutes passed; false on the
// time-out.
template <class Done>
bool WaitUntil(Done done)
{
    // Wakes the wait at least every few milliseconds, so done() is asked even when nothing happens.
    QTimer tick;
    tick.start(2);
    const Clock::time_point limit = Clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The times of the program's stages. On the UI thread each stage counts its own time only (a stage
// inside another is taken out of the outer one), so the stages and "other" add up to the wall
// time; on the worker threads each stage counts its whole time, added over the threads.
class StageTimes {
public:
    void Start()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Ui = std::this_thread::get_id();
        m_Own.clear();
        m_Workers.clear();
        m_Stacks.clear();
        m_Start = Clock::now();
    }
    // Called on the UI thread at the end of each of its stages.
    std::function<void(const std::string& name)> onUiEnd;

    void Mark(const char* name, bool begin)
    {
        const Clock::time_point now = Clock::now();
        const std::thread::id thread = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            Record(thread, name, begin, now);
        }
        if (!begin && thread == m_Ui && onUiEnd)
            onUiEnd(name);
    }

private:
    void Record(std::thread::id thread, const char* name, bool begin, Clock::time_point now)
    {
        std::vector<Open>& stack = m_Stacks[thread];
        if (begin) {
            stack.push_back({name, now, 0.0});
            return;
        }
        if (stack.empty())
            return;
        const Open open = stack.back();
        stack.pop_back();
        const double whole = MsBetween(open.begin, now);
        if (thread == m_Ui) {
            m_Own[open.name] += whole - open.inner;
            if (!stack.empty())
                stack.back().inner += whole;
        } else if (stack.empty()) {
            m_Workers[open.name] += whole;
        }
    }

public:
    std::map<std::string, double> OwnTimes() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Own;
    }
    std::map<std::string, double> Workers() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Workers;
    }

private:
    struct Open {
        std::string name;
        Clock::time_point begin;
        double inner;
    };
    mutable std::mutex m_Mutex;
    std::thread::id m_Ui;
    Clock::time_point m_Start;
    std::map<std::string, double> m_Own;
    std::map<std::string, double> m_Workers;
    std::map<std::thread::id, std::vector<Open>> m_Stacks;
};

// The application object of the benchmarks: it tells when a top-level window has been put on the
// screen (the end of an update request, to the window or to its top-level widget: every dirty
// widget painted, the 3D window rendered, the whole composed and flushed).
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Gets the top-level widget.
    std::function<void(QWidget*)> onWindowShown;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool update = event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose;
        const bool result = QApplication::notify(receiver, event);
        if (update && onWindowShown) {
            QWidget* top = nullptr;
            if (auto* window = qobject_cast<QWindow*>(receiver))
                top = QWidget::find(window->winId());
            else if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow())
                top = static_cast<QWidget*>(receiver);
            if (top)
                onWindowShown(top);
        }
        return result;
    }
};

inline void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The series the benchmark opens, as a study tree of one series.
class BenchSeries {
public:
    BenchSeries()
    {
        const char* folder = std::getenv("KELVANE_BENCH_SERIES");
        if (folder && *folder && !BenchTiny()) {
            m_Folder = QString::fromLocal8Bit(folder);
        } else {
            m_Synthetic = std::make_unique<SyntheticSeries>(400, 512, 512);
            m_Folder = QString::fromStdString(m_Synthetic->folder());
        }
    }
    // A fresh tree each time: the document copies it anyway.
    void Fill(CDicomDir& tree) const
    {
        tree.RemoveAll();
        tree.BuildFromFolder(m_Folder, false, QString(), false);
        if (tree.m_Patients.empty())
            Fail("no series in the benchmark's folder");
    }
    QString folder() const { return m_Folder; }

private:
    std::unique_ptr<SyntheticSeries> m_Synthetic;
    QString m_Folder;
};

// The program as main makes it, with its window shown, and the stage marks gathered.
class AppSession {
public:
    AppSession()
    {
        m_Settings = std::make_unique<QTemporaryDir>();
        fw::hooks().messageBox = [](const QString& text, fw::Icon, int) {
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return 1;
        };
        SetWindow3DFactory(&MCWnd3D::Make);
        m_App = std::make_unique<CKelvaneApp>(m_Settings->filePath(QStringLiteral("kelvane.ini")));
        if (!m_App->InitInstance(true))
            Fail("the application did not start");
        // The window up and drawn before anything is timed.
        Settle(1000);
        fw::setStageSink([this](const char* name, bool begin) { m_Stages.Mark(name, begin); });
    }
    ~AppSession() { fw::setStageSink({}); }

    CKelvaneApp& app() { return *m_App; }
    CKelvaneDoc& doc() { return *m_App->document(); }
    CKelvaneView& view() { return *m_App->view(); }
    CMainFrame& frame() { return *m_App->frame(); }
    StageTimes& stages() { return m_Stages; }

    // Events handled for `ms`.
    static void Settle(int ms)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        WaitUntil([&] { return Clock::now() >= end; });
    }

private:
    std::unique_ptr<QTemporaryDir> m_Settings;
    std::unique_ptr<CKelvaneApp> m_App;
    StageTimes m_Stages;
};

// main() of an application benchmark: the application made as the program's main makes it.
inline int RunAppBenchmarks(int argc, char** argv)
{
    MCWnd3D::ConfigureApplication();
    static int qtArgc = 1;
    static char name[] = "bench";
    static char* qtArgv[] = {name, nullptr};
    // Never destroyed: the process ends right after the benchmarks (see bench_support.h).
    auto* app = new BenchApplication(qtArgc, qtArgv);
    (void)app;
    std::setlocale(LC_NUMERIC, "C");
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        Fail("needs an X display with OpenGL 3.3 core (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    return RunBenchmarks(argc, argv);
}

inline BenchApplication& App() { return *static_cast<BenchApplication*>(QCoreApplication::instance()); }

}  // namespace kbench
