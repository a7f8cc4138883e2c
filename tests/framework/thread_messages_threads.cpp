/*
 * Tests ThreadMessages, which collects messages recorded on worker threads and shows them later
 * from the test's own thread. It also tests what messageBox does when called off that thread. The
 * fixture's messageBox hook records each shown text and icon. Its misuse hook collects reports
 * under a mutex, since workers may report at the same time.
 */
#include "framework/hooks.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"
#include "framework/thread_messages.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace fw;

namespace {

class WorkerMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwtest::app();
        resetHooks();
        hooks().messageBox = [this](const QString& text, Icon icon, int) {
            shown << text;
            icons.push_back(icon);
            return int(IdOk);
        };
        hooks().misuse = [this](Misuse what, const QString& detail) {
            std::lock_guard g(lock);
            misuses.emplace_back(what, detail);
        };
    }
    void TearDown() override { resetHooks(); }
    QStringList shown;
    std::vector<Icon> icons;
    std::mutex lock;
    std::vector<std::pair<Misuse, QString>> misuses;
};

TEST_F(WorkerMessages, TheJoiningThreadShowsWhatTheWorkersRecorded)
{
    const QString memory = QStringLiteral("There is not enough memory!    ");
    ThreadMessages messages;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            // Thread 3 records this text before "other", so the memory message is always recorded
            // first, however the threads run.
            messages.record(memory, Icon::Error);
            if (i == 3)
                messages.record(QStringLiteral("other"));
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_TRUE(shown.isEmpty());  // nothing while the workers ran
    // show returns how many boxes it showed: two distinct texts out of five records.
    EXPECT_EQ(messages.show(), 2);
    // One box per distinct message, however many workers hit it.
    EXPECT_EQ(shown, (QStringList{memory, QStringLiteral("other")}));
    // "other" was recorded without an icon and is shown with Icon::Warning.
    EXPECT_EQ(icons, (std::vector<Icon>{Icon::Error, Icon::Warning}));
    // show empties the collection, so a second call finds nothing and returns 0.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(messages.show(), 0);
    EXPECT_TRUE(misuses.empty());
}

TEST_F(WorkerMessages, LeftUnshownTheyAreShownWhenTheRecordGoes)
{
    {
        ThreadMessages messages;
        // The join ensures the record is done before the destructor runs at the end of the scope.
        std::thread([&] { messages.record(QStringLiteral("late")); }).join();
    }
    // Destroying messages showed the one it still held.
    EXPECT_EQ(shown, QStringList{QStringLiteral("late")});
}

TEST_F(WorkerMessages, AMessageBoxOnAWorkerShowsNothingAndIsReported)
{
    int plain = 0, question = 0;
    std::thread([&] {
        plain = messageBox(nullptr, QStringLiteral("from a worker"), Icon::Error, MbOk);
        question = messageBox(nullptr, QStringLiteral("continue?"), Icon::Question, MbYesNo);
    }).join();
    EXPECT_TRUE(shown.isEmpty());  // not even the test's box hook was asked
    // Off the UI thread, messageBox returns without asking: IdOk for an MbOk box, IdCancel for a
    // yes/no question.
    EXPECT_EQ(plain, IdOk);
    EXPECT_EQ(question, IdCancel);
    ASSERT_EQ(misuses.size(), 2u);
    // Each call off the UI thread is reported as MessageOffUiThread, with the message text as the
    // detail.
    EXPECT_EQ(misuses[0], std::make_pair(Misuse::MessageOffUiThread, QStringLiteral("from a worker")));
    EXPECT_EQ(misuses[1].second, QStringLiteral("continue?"));
    // The UI thread still shows its own.
    EXPECT_EQ(messageBox(nullptr, QStringLiteral("here"), Icon::Information, MbOk), IdOk);
    EXPECT_EQ(shown, QStringList{QStringLiteral("here")});
}

}  // namespace
