/*
 * Tests the input helpers: timers that call a TimerTarget with their id until killed, cursors
 * built from rows of characters, and input tracking. With tracking on, the last mouse position,
 * modifiers and buttons are recorded, a LongTask drops input except to a modal window, and a
 * WaitCursor sets an override cursor for its scope.
 */
#include "framework/input.h"
#include "framework/support/qt_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace fw;

namespace {

struct Ticker : QObject, TimerTarget {
    std::vector<int> ticks;
    // Records each timer id in the order it arrives.
    void onTimer(int id) override { ticks.push_back(id); }
};

TEST(Timers, DeliverTheirIdUntilKilled)
{
    fwtest::app();
    Ticker t;
    setTimer(&t, 7, 1);
    setTimer(&t, 9, 1);
    EXPECT_TRUE(timerActive(&t, 7));
    QElapsedTimer clock;
    clock.start();
    // Spins the event loop until timer 7 has fired twice and timer 9 at least once, giving up
    // after five seconds; each pass waits up to 50 ms for events.
    while ((std::count(t.ticks.begin(), t.ticks.end(), 7) < 2 ||
            std::count(t.ticks.begin(), t.ticks.end(), 9) < 1) &&
           clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(std::count(t.ticks.begin(), t.ticks.end(), 7), 2);
    EXPECT_GE(std::count(t.ticks.begin(), t.ticks.end(), 9), 1);
    killTimer(&t, 7);
    killTimer(&t, 9);
    EXPECT_FALSE(timerActive(&t, 7));
    t.ticks.clear();
    // After both timers are killed, no further ticks arrive.
    QApplication::processEvents();
    EXPECT_TRUE(t.ticks.empty());
}

TEST(Cursors, DrawnFromRowsWithTheirHotSpot)
{
    fwtest::app();
    // "#" draws black and "." draws white, both opaque; the hot spot is column 1, row 2.
    registerCursor(151, {QStringLiteral("#.."), QStringLiteral(".#."), QStringLiteral("..#")}, 1, 2);
    QCursor c = loadCursor(151);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(1, 2));
    const QImage img = c.pixmap().toImage();
    EXPECT_EQ(img.pixel(0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(img.pixel(1, 0), qRgba(255, 255, 255, 255));
    QWidget w;
    w.setCursor(c);
    // cursorId recovers the registered id from a widget's cursor; a standard cursor gives 0.
    EXPECT_EQ(cursorId(w.cursor()), 151);
    EXPECT_EQ(cursorId(QCursor(Qt::ArrowCursor)), 0);
    // An id that was never registered falls back to the arrow cursor.
    EXPECT_EQ(loadCursor(4711).shape(), Qt::ArrowCursor);
}

struct Clicks : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(InputState, TracksTheLastEventAndBlocksInputDuringLongTasks)
{
    fwtest::app();
    // Tracking must be on before the events, or the state queries below would have nothing to
    // report.
    trackInput();
    Clicks w;
    w.resize(50, 50);
    w.show();
    auto press = [&](QPoint local, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(local), QPointF(w.mapToGlobal(local)), Qt::LeftButton,
                      Qt::LeftButton, mods);
        QApplication::sendEvent(&w, &e);
    };
    press(QPoint(10, 12), Qt::ShiftModifier);
    EXPECT_EQ(w.presses, 1);
    // cursorPos is in global coordinates, taken from the event's global point.
    EXPECT_EQ(cursorPos(), w.mapToGlobal(QPoint(10, 12)));
    EXPECT_EQ(keyState(), Qt::ShiftModifier);
    EXPECT_EQ(buttonState(), Qt::LeftButton);
    {
        LongTask busy;
        EXPECT_TRUE(LongTask::running());
        press(QPoint(1, 1), Qt::NoModifier);
        EXPECT_EQ(w.presses, 1);  // dropped
        // While a task runs, pumping messages handles none.
        EXPECT_EQ(pumpMessages(), 0);
        // A modal window opened during the task (a message) still takes its input.
        Clicks box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &box);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
        EXPECT_EQ(box.presses, 1);
        box.hide();
    }
    EXPECT_FALSE(LongTask::running());
    press(QPoint(2, 2), Qt::ControlModifier);
    EXPECT_EQ(w.presses, 2);
    EXPECT_EQ(keyState(), Qt::ControlModifier);
    // noteInput sets the tracked state directly, without an event.
    noteInput(QPoint(300, 400), Qt::AltModifier);
    EXPECT_EQ(cursorPos(), QPoint(300, 400));
    EXPECT_EQ(keyState(), Qt::AltModifier);
    {
        WaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The override cursor is removed when the WaitCursor goes out of scope.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
