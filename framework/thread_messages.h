#pragma once
// Messages of worker threads. Only the UI thread shows message boxes; a worker that has something
// to tell the user records it in a ThreadMessages owned by the thread that started it, and that
// thread shows what was recorded once it has joined the workers:
//
//     fw::ThreadMessages messages;
//     std::thread a([&] { if (!build(0)) messages.record(QStringLiteral("There is not enough memory!    ")); });
//     std::thread b([&] { if (!build(1)) messages.record(QStringLiteral("There is not enough memory!    ")); });
//     a.join();
//     b.join();
//     messages.show();  // one box per distinct message, in the order first recorded
//
// fw::messageBox called on a worker shows nothing and is reported as a misuse (see hooks.h).

#include "framework/message_box.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

class QWidget;

namespace fw {

// True on the thread that runs the application's event loop (the process's first thread while
// there is no application object).
bool isUiThread();

class ThreadMessages {
public:
    ThreadMessages() = default;
    // Messages left unshown are shown here when this is the UI thread; elsewhere (a misuse) they are
    // reported rather than lost without a trace.
    ~ThreadMessages();
    ThreadMessages(const ThreadMessages&) = delete;
    ThreadMessages& operator=(const ThreadMessages&) = delete;

    // Any thread, any number of times.
    void record(const QString& text, Icon icon = Icon::Warning);
    bool empty() const;
    // The distinct texts recorded so far, in the order first recorded.
    QStringList texts() const;
    // UI thread, after the workers are joined: shows each distinct message once through
    // fw::messageBox (owned by owner, the main frame when null) and forgets them. Returns the
    // number of boxes shown.
    int show(QWidget* owner = nullptr);

private:
    struct Entry {
        QString text;
        Icon icon;
    };
    std::vector<Entry> take();
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

}  // namespace fw
