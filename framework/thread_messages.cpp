/*
 * Collects worker messages under one mutex and shows them on the UI thread. Duplicates of text and
 * icon are dropped. show takes the whole list before showing any box, and the destructor shows
 * whatever is left, or reports it as a misuse when it runs off the UI thread.
 */
#include "framework/thread_messages.h"

#include "framework/app_windows.h"
#include "framework/hooks.h"

#include <QCoreApplication>
#include <QThread>
#include <unistd.h>

namespace fw {

bool isUiThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    // Without an application object, the first thread is the one whose thread id equals the
    // process id, as on Linux.
    return ::gettid() == ::getpid();
}

ThreadMessages::~ThreadMessages()
{
    if (empty())
        return;
    if (isUiThread())
        show();
    else
        reportMisuse(Misuse::MessageNotShown, texts().join(u'\n'));
}

void ThreadMessages::record(const QString& text, Icon icon)
{
    std::lock_guard g(lock_);
    // The same text with the same icon is kept once, at its first position.
    for (const Entry& e : entries_)
        if (e.text == text && e.icon == icon)
            return;
    entries_.push_back({text, icon});
}

bool ThreadMessages::empty() const
{
    std::lock_guard g(lock_);
    return entries_.empty();
}

QStringList ThreadMessages::texts() const
{
    std::lock_guard g(lock_);
    QStringList out;
    for (const Entry& e : entries_)
        out << e.text;
    return out;
}

std::vector<ThreadMessages::Entry> ThreadMessages::take()
{
    std::lock_guard g(lock_);
    return std::exchange(entries_, {});
}

int ThreadMessages::show(QWidget* owner)
{
    if (!isUiThread()) {
        reportMisuse(Misuse::MessageOffUiThread, texts().join(u'\n'));
        return 0;
    }
    // Taking the list first means no box runs while the lock is held.
    const std::vector<Entry> all = take();
    for (const Entry& e : all)
        messageBox(owner ? owner : mainFrame(), e.text, e.icon, MbOk);
    return static_cast<int>(all.size());
}

}  // namespace fw
