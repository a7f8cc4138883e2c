/*
 * Tracks the last pointer position, modifiers and buttons through one application-wide event
 * filter, builds bitmap cursors from rows of text, runs numbered timers per owner object, and
 * counts live wait cursors and long tasks. The filter is installed by the first call of tracker().
 * It records input state from every event. While the LongTask count is above zero, it also
 * swallows user input and window closes aimed at anything outside the answerable windows and any
 * modal window opened during the task. Timers live in a TimerHost child of the owner, which maps
 * Qt timer ids back to the caller's ids. Cursor pictures are registered as text and built into
 * QCursor objects once, on first load.
 */
#include "framework/input.h"

#include <QBasicTimer>
#include <QBitmap>
#include <QCoreApplication>
#include <QEvent>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <map>
#include <vector>

namespace fw {
namespace {

// The one record read by cursorPos, keyState and buttonState and written by the filter and
// noteInput; longTasks counts the LongTask objects alive now, nested ones included.
struct InputState {
    QPoint pos;
    // False until a pointer event or noteInput sets pos; until then cursorPos asks QCursor::pos
    // instead.
    bool seen = false;
    Qt::KeyboardModifiers mods;
    Qt::MouseButtons buttons;
    int longTasks = 0;
    // Windows that keep taking input during the task (a progress window with a button).
    std::vector<QPointer<QWidget>> answerable;
    // The modal window already open when the outermost task began: it is part of what the task
    // blocks, unlike a box the task itself raises.
    QPointer<QWidget> modalAtStart;
};

InputState& state()
{
    static InputState s;
    return s;
}

// Event types treated as user input and dropped during a long task unless their target still takes
// input; Close is handled separately in the filter.
bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove: return true;
    default: return false;
    }
}

// w or one of its owners, popups and owned windows included.
bool within(const QWidget* root, const QWidget* w)
{
    // Walks the parent chain upward from w, so a widget counts as within itself, and a null w
    // gives false.
    for (; w; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

bool widgetTakesInput(const QWidget* w)
{
    const InputState& s = state();
    for (const QPointer<QWidget>& a : s.answerable)
        if (a && within(a, w))
            return true;
    // A modal box or dialog opened during the task (an error message) takes input.
    QWidget* modal = QApplication::activeModalWidget();
    // The modal window that was open when the outermost task began is excluded, so it stays
    // blocked like the rest of the program.
    return modal && modal != s.modalAtStart && within(modal, w);
}

// Whether input addressed to o may go on while a long task runs.
bool takesInput(QObject* o)
{
    if (o->isWidgetType())
        return widgetTakesInput(static_cast<QWidget*>(o));
    // A QWindow is mapped back to the top-level widget that owns it; a window no top-level widget
    // owns is blocked.
    if (o->isWindowType()) {
        // The window-system side of a widget window: the widget decides.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == o)
                return widgetTakesInput(w);
        return false;
    }
    // Shortcuts reach actions and shortcut objects, not the window they belong to.
    if (auto* a = qobject_cast<QAction*>(o)) {
        // An action may take input when any widget it is attached to does.
        for (QObject* owner : a->associatedObjects())
            if (owner->isWidgetType() && widgetTakesInput(static_cast<QWidget*>(owner)))
                return true;
        return false;
    }
    // A shortcut follows its parent, a parentless shortcut is blocked, and so is any other kind of
    // object.
    if (auto* sc = qobject_cast<QShortcut*>(o))
        return sc->parent() && takesInput(sc->parent());
    return false;
}

// A window the user can close (not a popup or a tooltip, which close themselves).
bool isUserWindow(QObject* o)
{
    Qt::WindowType type;
    if (o->isWindowType())
        type = static_cast<QWindow*>(o)->type();
    else if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
        type = static_cast<QWidget*>(o)->windowType();
    else
        return false;
    // Only plain windows and dialogs count, so closes of popups and tooltips are never held back.
    return type == Qt::Window || type == Qt::Dialog;
}

class Tracker : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        InputState& s = state();
        // State is recorded first for every event, including events then blocked, so cursorPos
        // still follows the pointer while a task runs.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            s.pos = m->globalPosition().toPoint();
            s.seen = true;
            s.mods = m->modifiers();
            // Wheel events below leave buttons as they were; key events update only the modifiers.
            s.buttons = m->buttons();
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: s.mods = static_cast<QKeyEvent*>(e)->modifiers(); break;
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(e);
            s.pos = w->globalPosition().toPoint();
            s.seen = true;
            s.mods = w->modifiers();
            break;
        }
        default: break;
        }
        if (s.longTasks > 0) {
            if (isUserInput(e->type()) && !takesInput(o)) {
                // Left unaccepted: a drag is refused, a shortcut runs nothing.
                e->ignore();
                // Returning true ends delivery here, so the target never receives the event.
                return true;
            }
            // Closing a window under the running operation is refused; the user may close it once
            // the operation has ended.
            if (e->type() == QEvent::Close && isUserWindow(o) && !takesInput(o)) {
                e->ignore();
                return true;
            }
        }
        // Every other event goes on to its target unchanged.
        return QObject::eventFilter(o, e);
    }
};

Tracker* tracker()
{
    // The QPointer goes null if the filter is deleted, so a later call can make a new one. With no
    // application object, nothing is made and null is returned.
    static QPointer<Tracker> t;
    if (!t && QCoreApplication::instance()) {
        t = new Tracker;
        // Moved so that the filter lives in the application's thread even when the first caller
        // runs on another thread.
        t->moveToThread(QCoreApplication::instance()->thread());
        QCoreApplication::instance()->installEventFilter(t);
    }
    return t;
}

// key is the pixmap's cache key; cursorId compares it to map a cursor back to its id.
struct CursorDef {
    QCursor cursor;
    qint64 key = 0;
};
// Rows and hot spots are kept apart from the built cursors, so that registering an id again can
// drop only the cached cursor.
std::map<int, QStringList>& cursorRows()
{
    static std::map<int, QStringList> m;
    return m;
}
std::map<int, std::pair<int, int>>& cursorHot()
{
    static std::map<int, std::pair<int, int>> m;
    return m;
}
std::map<int, CursorDef>& cursorCache()
{
    static std::map<int, CursorDef> m;
    return m;
}

// Child object of the timer owner holding that owner's timers, keyed by the caller's id; as a
// child it is deleted together with the owner.
class TimerHost : public QObject {
public:
    explicit TimerHost(QObject* owner) : QObject(owner), owner_(owner)
    {
        setObjectName(QStringLiteral("fw_timers"));
    }
    std::map<int, QBasicTimer> timers;
    QObject* owner_;

protected:
    void timerEvent(QTimerEvent* e) override
    {
        // Linear search from Qt's timer id back to the caller's id; an owner that is not a
        // TimerTarget receives nothing.
        for (auto& [id, t] : timers) {
            if (t.timerId() == e->timerId()) {
                if (auto* target = dynamic_cast<TimerTarget*>(owner_))
                    target->onTimer(id);
                return;
            }
        }
    }
};

// Looks for an existing host among the owner's direct children and makes one only when make is
// true, so queries and kills never create a host.
TimerHost* host(QObject* owner, bool make)
{
    if (!owner)
        return nullptr;
    for (QObject* c : owner->children())
        if (auto* h = dynamic_cast<TimerHost*>(c))
            return h;
    return make ? new TimerHost(owner) : nullptr;
}

}  // namespace

void trackInput() { tracker(); }

QPoint cursorPos()
{
    tracker();
    if (!state().seen)
        return QCursor::pos();
    return state().pos;
}

Qt::KeyboardModifiers keyState()
{
    tracker();
    return state().mods;
}

Qt::MouseButtons buttonState()
{
    tracker();
    return state().buttons;
}

void noteInput(QPoint global, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    InputState& s = state();
    s.pos = global;
    s.seen = true;
    s.mods = mods;
    s.buttons = buttons;
}

// Dropping the cached cursor makes the next loadCursor rebuild it from the new rows.
void registerCursor(int id, const QStringList& rows, int hotX, int hotY)
{
    cursorRows()[id] = rows;
    cursorHot()[id] = {hotX, hotY};
    cursorCache().erase(id);
}

// Each id is built once and then served from the cache. Example: rows "#." and "#" give a 2x2
// picture with black at (0,0), white at (1,0), black at (0,1), and transparent at (1,1), because
// the second row is shorter.
QCursor loadCursor(int id)
{
    auto c = cursorCache().find(id);
    if (c != cursorCache().end())
        return c->second.cursor;
    auto r = cursorRows().find(id);
    if (r == cursorRows().end())
        return QCursor(Qt::ArrowCursor);
    const QStringList& rows = r->second;
    int w = 0;
    for (const QString& row : rows)
        w = std::max(w, int(row.size()));
    const int h = int(rows.size());
    // The width is the longest row; an empty row list still yields a 1x1 transparent image.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < int(rows[y].size()); ++x) {
            const QChar ch = rows[y][x];
            if (ch == u'#')
                img.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (ch == u'.')
                img.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    QPixmap pm = QPixmap::fromImage(img);
    // Reached only for registered ids, which always have a hot spot stored beside their rows.
    const auto [hx, hy] = cursorHot()[id];
    CursorDef def{QCursor(pm, hx, hy), pm.cacheKey()};
    cursorCache()[id] = def;
    return def.cursor;
}

int cursorId(const QCursor& c)
{
    // Shape cursors are never made by loadCursor; bitmap cursors match only by the cache key of
    // the pixmap loadCursor built.
    if (c.shape() != Qt::BitmapCursor)
        return 0;
    const qint64 key = c.pixmap().cacheKey();
    for (const auto& [id, def] : cursorCache())
        if (def.key == key)
            return id;
    return 0;
}

void setTimer(QObject* owner, int id, int ms)
{
    TimerHost* h = host(owner, true);
    if (!h)
        return;
    // Setting an existing id reuses its QBasicTimer, whose start restarts it with the new
    // interval.
    h->timers[id].start(ms, h);
}

void killTimer(QObject* owner, int id)
{
    if (TimerHost* h = host(owner, false)) {
        auto it = h->timers.find(id);
        if (it != h->timers.end()) {
            it->second.stop();
            // The entry is erased as well as stopped, so timerActive reports false and the map
            // does not grow.
            h->timers.erase(it);
        }
    }
}

bool timerActive(QObject* owner, int id)
{
    TimerHost* h = host(owner, false);
    if (!h)
        return false;
    auto it = h->timers.find(id);
    return it != h->timers.end() && it->second.isActive();
}

namespace {
// Number of live WaitCursor objects; WaitCursorLift reads it to decide whether to push an arrow.
int waitCursors = 0;
}

int WaitCursor::count() { return waitCursors; }

WaitCursorLift::WaitCursorLift()
{
    // Pushes an arrow only when a wait cursor is counted and a GUI application exists; lifted_
    // makes the destructor pop exactly what was pushed.
    if (waitCursors > 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        lifted_ = true;
    }
}

WaitCursorLift::~WaitCursorLift()
{
    if (lifted_)
        QGuiApplication::restoreOverrideCursor();
}

WaitCursor::WaitCursor()
{
    ++waitCursors;
    // Each WaitCursor pushes one override cursor and its destructor pops one, so nested objects
    // unwind in order.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    --waitCursors;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

LongTask::LongTask(QWidget* answerable) : answerable_(answerable)
{
    tracker();
    InputState& s = state();
    // Only the outermost task records the modal window already open; nested tasks keep that first
    // window.
    if (s.longTasks++ == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()))
        s.modalAtStart = QApplication::activeModalWidget();
    if (answerable)
        s.answerable.emplace_back(answerable);
}

LongTask::~LongTask()
{
    InputState& s = state();
    // Removes one matching entry only, so the same window given by two nested tasks stays
    // answerable for the outer one.
    if (answerable_) {
        for (auto it = s.answerable.begin(); it != s.answerable.end(); ++it)
            if (*it == answerable_) {
                s.answerable.erase(it);
                break;
            }
    }
    // Windows that went during the task leave null entries.
    std::erase_if(s.answerable, [](const QPointer<QWidget>& w) { return w.isNull(); });
    // When the outermost task ends, all lists are cleared so the next task starts fresh.
    if (--s.longTasks == 0) {
        s.answerable.clear();
        s.modalAtStart = nullptr;
    }
}

bool LongTask::running() { return state().longTasks > 0; }

int pumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}

}  // namespace fw
