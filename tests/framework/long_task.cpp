/*
 * Tests that a LongTask keeps the user's input from reaching the main window, and which windows
 * may still answer. The fixture builds a main window with a counting Pane and a Ctrl+O action.
 * sendAll delivers a shortcut, a wheel, a tablet press and a drag and drop to the window's
 * QWindow, the way the window system would. Each test first checks that the input gets through
 * without a task. Then it checks that, during the task, nothing arrives and a close request is
 * refused, while a progress widget given to the task, a message box raised during it, and later
 * input all work.
 */
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// The central widget of the main window: counts what reaches it.
struct Pane : QWidget {
    // Counts only what reaches the pane's own handlers.
    int wheels = 0, tablets = 0, drops = 0;
    // Without this, drag enter events would not reach the pane, and the baseline drop would fail.
    Pane() { setAcceptDrops(true); }
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        e->accept();
    }
    void tabletEvent(QTabletEvent* e) override
    {
        ++tablets;
        e->accept();
    }
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        ++drops;
        e->acceptProposedAction();
    }
};

class LongTaskInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        trackInput();
        pane = new Pane;
        frame.setCentralWidget(pane);
        open = new QAction(QStringLiteral("Open"), &frame);
        open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
        frame.addAction(open);
        // opened counts every time the shortcut runs the action.
        QObject::connect(open, &QAction::triggered, [this] { ++opened; });
        frame.resize(300, 200);
        frame.show();
        frame.activateWindow();
        // Shortcuts only fire in the active window, so the test waits until the frame is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    }

    // Everything the window system hands the program, through the main window's window.
    void sendAll()
    {
        QWindow* win = frame.windowHandle();
        // Events go to the frame's QWindow, so positions are in frame coordinates.
        const QPointF at = pane->mapTo(&frame, QPoint(20, 20));
        QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
        QWheelEvent wheel(at, frame.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(win, &wheel);
        QTabletEvent tablet(QEvent::TabletPress, QPointingDevice::primaryPointingDevice(), at,
                            frame.mapToGlobal(at), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                            Qt::LeftButton);
        QApplication::sendEvent(win, &tablet);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/one.dcm"))});
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(win, &enter);
        // Read before the drop, since the drop only lands if the enter was accepted.
        dragAccepted = enter.isAccepted();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(win, &drop);
    }

    // Declared first so it is initialized first: members are initialized in declaration order, so
    // the application exists before frame is constructed.
    bool appMade = (fwtest::app(), true);
    QMainWindow frame;
    Pane* pane = nullptr;
    QAction* open = nullptr;
    int opened = 0;
    bool dragAccepted = false;
};

TEST_F(LongTaskInput, NothingTheUserDoesReachesTheProgram)
{
    sendAll();
    ASSERT_EQ(opened, 1);
    ASSERT_EQ(pane->wheels, 1);
    ASSERT_EQ(pane->tablets, 1);
    ASSERT_TRUE(dragAccepted);
    ASSERT_EQ(pane->drops, 1);
    {
        LongTask busy;
        sendAll();
        EXPECT_EQ(opened, 1) << "a shortcut ran its command";
        EXPECT_EQ(pane->wheels, 1);
        EXPECT_EQ(pane->tablets, 1);
        // During the task the drag enter is refused, so no drop follows.
        EXPECT_FALSE(dragAccepted);
        EXPECT_EQ(pane->drops, 1);
        // The window system's close request (the close box, Alt+F4) is refused.
        EXPECT_FALSE(frame.windowHandle()->close());
        EXPECT_TRUE(frame.isVisible());
    }
    sendAll();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(pane->wheels, 2);
    EXPECT_EQ(pane->drops, 2);
    // With the task over, the close request goes through and hides the frame.
    EXPECT_TRUE(frame.windowHandle()->close());
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(LongTaskInput, ABoxTheOperationRaisesAndTheAnswerableWindowTakeInput)
{
    QWidget progress;
    auto* layout = new QVBoxLayout(&progress);
    auto* stop = new QPushButton(QStringLiteral("Stop"));
    layout->addWidget(stop);
    int stops = 0;
    QObject::connect(stop, &QPushButton::clicked, [&] { ++stops; });
    progress.show();

    // The progress widget is passed to the task, so its Stop button still takes clicks.
    LongTask busy(&progress);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    // The box answers to its keys (should it not, it is taken down after a while so the test ends).
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Escape);
    });
    bool forced = false;
    // A fallback that hides the box after three seconds; forced shows whether it was needed.
    QTimer::singleShot(3000, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            forced = true;
            box->hide();
        }
    });
    // Escape answers the Yes/No box with IdNo.
    EXPECT_EQ(messageBox(&frame, QStringLiteral("Nothing to do.    "), Icon::Question, MbYesNo), IdNo);
    EXPECT_FALSE(forced);
}

TEST_F(LongTaskInput, AModalDialogOpenBeforeTheOperationIsBlockedLikeTheRest)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(ok);
    int oks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    {
        LongTask busy;
        QTest::mouseClick(ok, Qt::LeftButton);
        // The dialog was already modal before the task began, but it is blocked all the same.
        EXPECT_EQ(oks, 0);  // pressing OK again would start the operation again
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(oks, 1);
}

}  // namespace
