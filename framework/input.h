#pragma once
// Input state outside input events, cursors by resource id, timers by id, and the helpers of long
// operations that run on the UI thread.

#include <QCursor>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QStringList>
#include <functional>

class QObject;

namespace fw {

// The last global pointer position, modifiers and buttons the application saw (tracked from its
// input events once trackInput() ran; tools read these outside their own events).
void trackInput();
QPoint cursorPos();
Qt::KeyboardModifiers keyState();
Qt::MouseButtons buttonState();
// Synthetic input (tests) records its state here.
void noteInput(QPoint global, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);

// Cursor pictures drawn from rows of text: '#' black, '.' white, anything else transparent.
void registerCursor(int id, const QStringList& rows, int hotX, int hotY);
QCursor loadCursor(int id);      // arrow when the id is unknown
int cursorId(const QCursor& c);  // the id loadCursor made it from, 0 for others

// Timers delivered to onTimer(id) of the owner, which must derive from TimerTarget. Setting an id
// again restarts it with the new interval.
class TimerTarget {
public:
    virtual ~TimerTarget() = default;
    virtual void onTimer(int id) = 0;
};
void setTimer(QObject* owner, int id, int ms);
void killTimer(QObject* owner, int id);
bool timerActive(QObject* owner, int id);

// The wait cursor for the lifetime of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    // How many wait cursors are alive now.
    static int count();
};

// While a wait cursor is counted, shows the arrow for the lifetime of the object, so a box or
// dialog opened inside a long operation can be answered with an ordinary pointer. Nestable.
class WaitCursorLift {
public:
    WaitCursorLift();
    ~WaitCursorLift();
    WaitCursorLift(const WaitCursorLift&) = delete;
    WaitCursorLift& operator=(const WaitCursorLift&) = delete;

private:
    bool lifted_ = false;
};

// While one exists, every kind of user input is held back from the program, so a long operation
// that dispatches pending events is not re-entered by the user: mouse, keys, wheel, tablet, touch
// and gestures are dropped, shortcuts and menu accelerators run nothing, a dragged file is refused
// and a request to close a window (the window system's close box, Alt+F4) is refused. Still taking
// input: a modal box or dialog opened during the operation (a message it shows) and the window
// given as answerable (a progress window with a button), each with its popups. Nestable.
class LongTask {
public:
    explicit LongTask(QWidget* answerable = nullptr);
    ~LongTask();
    LongTask(const LongTask&) = delete;
    LongTask& operator=(const LongTask&) = delete;
    static bool running();

private:
    QPointer<QWidget> answerable_;
};

// Dispatches every pending event of the UI thread (paints, timers, posted commands). Returns 0.
int pumpMessages();

}  // namespace fw
