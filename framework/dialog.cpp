/*
 * Builds Qt dialogs from registered control tables and runs them with data exchange between
 * controls and member values. registerDialogTemplate fills a locked map by id. A Dialog's
 * constructor looks up its template, picks the font, turns dialog units into pixels, and creates,
 * places and wires the controls, keeping each one that has an id in items_ and order_. Control
 * signals and focus changes reach notify_ handlers through fire, button clicks go to clickButton,
 * and DoModal runs OnInitDialog before the modal loop or the hook. DataExchange moves values one
 * way per pass, either loading them into controls or saving them out with checks, and the first
 * failure shows a message and stops the rest.
 */
#include "framework/dialog.h"
#include "framework/input.h"
#include "framework/resources.h"

#include "framework/format.h"
#include "framework/hooks.h"
#include "framework/message_box.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <cmath>
#include <mutex>

namespace fw {
namespace {

// Function-local statics give the lock and the store one instance each, created on first use.
std::mutex& templateLock()
{
    static std::mutex m;
    return m;
}
// Template store keyed by id; registering an id a second time replaces the earlier table.
std::map<int, DialogTemplate>& templates()
{
    static std::map<int, DialogTemplate> t;
    return t;
}

// Integer a*b/c rounded to nearest, halves away from zero.
int mulDiv(int a, int b, int c)
{
    // A zero divisor yields 0 instead of dividing.
    if (c == 0)
        return 0;
    // The product is taken in 64 bits, so a large coordinate times a base unit cannot overflow
    // before the division.
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::abs(static_cast<long long>(c)) / 2;
    const bool neg = (p < 0) != (c < 0);
    // Rounds the magnitude and then reapplies the sign: mulDiv(7, 6, 4) is (42 + 2) / 4 = 11 and
    // mulDiv(-7, 6, 4) is -11, for 10.5 and -10.5.
    const long long q = (std::abs(p) + half) / std::abs(static_cast<long long>(c));
    return static_cast<int>(neg ? -q : q);
}

// A label shows '&' as a mnemonic mark, which a plain QLabel would print.

class FocusWatcher : public QObject {
public:
    // Reports focus in (true) and out (false) of the watched control to the callback; the event
    // still reaches the control, because the base filter lets it through.
    FocusWatcher(QObject* parent, std::function<void(bool)> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            f_(true);
        else if (e->type() == QEvent::FocusOut)
            f_(false);
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(bool)> f_;
};

// The typing limit of an edit: what the user types, pastes or drops is cut to the limit, while text
// the program sets is taken whole (and caught by the length check when the dialog is saved).
class TypingLimit : public QObject {
public:
    // The limiter is parented to the edit, so it is destroyed with it; last_ starts as the current
    // text so that the first edit has something to compare against.
    explicit TypingLimit(QLineEdit* edit) : QObject(edit), edit_(edit), last_(edit->text())
    {
        setObjectName(QStringLiteral("fw_typing_limit"));
        connect(edit, &QLineEdit::textEdited, this, &TypingLimit::edited);
        // Emitted after textEdited, so last_ still holds the text before the user's edit there.
        connect(edit, &QLineEdit::textChanged, this, [this] { last_ = edit_->text(); });
    }
    // Reuses the limiter already attached to the edit, found by its object name, so repeated loads
    // only change limit and do not stack connections.
    static TypingLimit* of(QLineEdit* edit)
    {
        if (auto* t =
                edit->findChild<TypingLimit*>(QStringLiteral("fw_typing_limit"), Qt::FindDirectChildrenOnly))
            return t;
        return new TypingLimit(edit);
    }
    // Counted in UTF-16 units, the same way QString::size counts.
    int limit = 0;

private:
    void edited(const QString& now)
    {
        // Edits that stay within the limit, or that do not lengthen the text, pass untouched, so
        // the user can still shorten an over-long value the program set.
        if (now.size() <= limit || now.size() <= last_.size())
            return;
        // The edit replaced last_[p, last_.size() - q) by now[p, now.size() - q); of the new part
        // only what fits goes in.
        const QString& was = last_;
        // p and q are the lengths of the unchanged head and tail, and q is bounded so the two
        // never overlap. Example: limit 5, last_ "abcd", pasting "xyz" at the end gives now
        // "abcdxyz", p 4, q 0, room 1, so the text becomes "abcdx".
        qsizetype p = 0;
        while (p < was.size() && p < now.size() && was[p] == now[p])
            ++p;
        qsizetype q = 0;
        while (q < was.size() - p && q < now.size() - p && was[was.size() - 1 - q] == now[now.size() - 1 - q])
            ++q;
        const qsizetype kept = p + q;
        qsizetype room = std::max<qsizetype>(0, limit - kept);
        QString inserted = now.mid(p, now.size() - p - q);
        if (room < inserted.size()) {
            // Never half a surrogate pair.
            if (room > 0 && inserted[room - 1].isHighSurrogate())
                --room;
            inserted.truncate(room);
        }
        const QString fixed = now.left(p) + inserted + now.right(q);
        // setText emits textChanged, which updates last_, but not textEdited, so this does not
        // recurse; the cursor goes to the end of the part that was kept.
        edit_->setText(fixed);
        edit_->setCursorPosition(int(p + inserted.size()));
    }
    QLineEdit* edit_;
    QString last_;
};

}  // namespace

// Copies the table into the store under its id.
void registerDialogTemplate(const DialogTemplate& t)
{
    std::lock_guard g(templateLock());
    templates()[t.id] = t;
}

// Copies the keys while holding the lock, so the caller gets a snapshot.
std::vector<int> dialogTemplateIds()
{
    std::lock_guard g(templateLock());
    std::vector<int> ids;
    for (const auto& [id, t] : templates())
        ids.push_back(id);
    return ids;
}

// The returned pointer refers into the store after the lock is released; it is nullptr for an
// unknown id.
const DialogTemplate* findDialogTemplate(int id)
{
    std::lock_guard g(templateLock());
    auto it = templates().find(id);
    return it == templates().end() ? nullptr : &it->second;
}

// Takes the average character width over the 52 letters: cx / 26 is twice the average, and adding
// 1 before halving rounds it, so a 312-pixel string gives (12 + 1) / 2 = 6. The font height is the
// vertical base, and either value falls back to 6 or 13 when the metrics give nothing usable.
DialogUnits DialogUnits::forFont(const QFont& font)
{
    QFontMetrics fm(font);
    const int cx =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits u;
    u.baseX = (cx / 26 + 1) / 2;
    u.baseY = fm.height();
    if (u.baseX <= 0)
        u.baseX = 6;
    if (u.baseY <= 0)
        u.baseY = 13;
    return u;
}

int DialogUnits::xToPixels(int x) const { return mulDiv(x, baseX, 4); }
int DialogUnits::yToPixels(int y) const { return mulDiv(y, baseY, 8); }

// Both edges are scaled and the size is taken from their difference, so controls that touch in
// dialog units also touch in pixels despite rounding.
QRect DialogUnits::toPixels(int x, int y, int cx, int cy) const
{
    const int l = xToPixels(x), t = yToPixels(y);
    const int r = xToPixels(x + cx), b = yToPixels(y + cy);
    return QRect(l, t, r - l, b - t);
}

// The whole control tree is built here; OnInitDialog waits for initialize or DoModal.
Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) { build(); }

Dialog::~Dialog()
{
    // The controls outlive this part of the object: focus leaving one while the base class deletes
    // them must not call back into a dialog that is already gone.
    for (auto& [id, w] : items_) {
        // Iterates a copy of the child list, because deleting a child removes it from the
        // control's own list.
        const QObjectList children = w->children();
        for (QObject* c : children)
            if (dynamic_cast<FocusWatcher*>(c))
                delete c;
    }
}

void Dialog::build()
{
    const DialogTemplate* t = findDialogTemplate(templateId_);
    QFont f = QApplication::font();
    // The template's family applies only when that family is installed; otherwise the application
    // font's family stays, with the template's size.
    if (t) {
        if (QFontDatabase::hasFamily(t->fontFamily))
            f.setFamily(t->fontFamily);
        if (t->fontPoints > 0)
            f.setPointSize(t->fontPoints);
    }
    setFont(f);
    units_ = DialogUnits::forFont(f);
    // With no registered template the dialog still gets its font and units, but it stays empty and
    // untitled.
    if (!t)
        return;
    setWindowTitle(t->caption);
    setFixedSize(units_.toPixels(0, 0, t->cx, t->cy).size());

    // A new exclusive group starts at the first radio, after any non-radio control, or at a
    // GroupStart radio, so Radio, Radio, Static, Radio makes two groups.
    QButtonGroup* group = nullptr;
    bool lastWasRadio = false;
    std::vector<QWidget*> frames;
    for (const ControlDef& c : t->controls) {
        QWidget* w = nullptr;
        switch (c.kind) {
        case Ctl::Static: w = new QLabel(stripMnemonic(c.text), this); break;
        case Ctl::Edit: {
            auto* e = new QLineEdit(c.text, this);
            e->setReadOnly(c.has(ReadOnly));
            if (c.has(Password))
                e->setEchoMode(QLineEdit::Password);
            if (c.has(NumberOnly))
                e->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
            w = e;
            break;
        }
        case Ctl::MultiEdit: {
            auto* e = new QPlainTextEdit(c.text, this);
            e->setReadOnly(c.has(ReadOnly));
            w = e;
            break;
        }
        case Ctl::Button:
        case Ctl::DefButton: {
            auto* b = new QPushButton(c.text, this);
            b->setAutoDefault(c.kind == Ctl::DefButton);
            b->setDefault(c.kind == Ctl::DefButton);
            w = b;
            break;
        }
        case Ctl::CheckBox: w = new QCheckBox(c.text, this); break;
        case Ctl::Radio: {
            auto* r = new QRadioButton(c.text, this);
            if (!group || !lastWasRadio || c.has(GroupStart)) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
            }
            group->addButton(r);
            w = r;
            break;
        }
        case Ctl::GroupBox: w = new QGroupBox(stripMnemonic(c.text), this); break;
        case Ctl::ComboList:
        case Ctl::ComboEdit: {
            auto* cb = new QComboBox(this);
            cb->setEditable(c.kind == Ctl::ComboEdit);
            w = cb;
            break;
        }
        case Ctl::ListBox: w = new QListWidget(this); break;
        case Ctl::Slider: {
            // A control taller than it is wide becomes a vertical slider.
            auto* s = new QSlider(c.cy > c.cx ? Qt::Vertical : Qt::Horizontal, this);
            w = s;
            break;
        }
        case Ctl::Progress: {
            auto* p = new QProgressBar(this);
            p->setTextVisible(false);
            p->setRange(0, 100);
            p->setValue(0);
            w = p;
            break;
        }
        case Ctl::Frame: {
            auto* fr = new QFrame(this);
            fr->setFrameShape(QFrame::Box);
            w = fr;
            break;
        }
        case Ctl::Custom:
            // A custom control without a factory becomes a plain empty widget; one created under
            // another parent is moved to the dialog.
            w = c.make ? c.make(this) : new QWidget(this);
            if (w->parentWidget() != this)
                w->setParent(this);
            break;
        }
        lastWasRadio = c.kind == Ctl::Radio;
        if (c.kind == Ctl::GroupBox || c.kind == Ctl::Frame)
            frames.push_back(w);
        QRect r = units_.toPixels(c.x, c.y, c.cx, c.cy);
        // A combo box's height in a template includes its drop-down list.
        if (c.kind == Ctl::ComboList || c.kind == Ctl::ComboEdit)
            r.setHeight(w->sizeHint().height());
        w->setGeometry(r);
        w->setEnabled(!c.has(Disabled));
        if (c.has(Hidden))
            w->hide();
        // Every control carries its id as a property, even id -1, which gets no name, no lookup
        // entry and no notifications.
        w->setProperty("controlId", c.id);
        if (c.id != -1) {
            w->setObjectName(QStringLiteral("ctl_%1").arg(c.id));
            // A repeated id replaces the earlier control in lookups, while order_ lists the id
            // twice and both controls stay wired.
            items_[c.id] = w;
            order_.push_back(c.id);
            connectControl(c.id, w);
        }
    }
    // A template lists its group boxes and frames where it likes, often after the controls they
    // surround; a later sibling lies on top and would take their clicks. Frames go to the bottom,
    // in their own order.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        (*it)->lower();
}

// Each control kind maps its Qt signals onto notification codes; widgets not listed get only the
// focus notifications. textChanged, valueChanged and currentRowChanged also fire on changes the
// program makes, so loading values with UpdateData(false) raises those handlers.
void Dialog::connectControl(int id, QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        connect(b, &QAbstractButton::clicked, this, [this, id] { clickButton(id); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        connect(e, &QLineEdit::textChanged, this, [this, id] { fire(id, Notify::Change); });
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        connect(e, &QPlainTextEdit::textChanged, this, [this, id] { fire(id, Notify::Change); });
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // activated comes only from the user's choice, so a load through cbIndex raises no
        // SelChange for a combo box, unlike a list's currentRowChanged.
        connect(cb, &QComboBox::activated, this, [this, id] { fire(id, Notify::SelChange); });
        connect(cb, &QComboBox::editTextChanged, this, [this, id] { fire(id, Notify::Change); });
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        connect(lb, &QListWidget::currentRowChanged, this, [this, id] { fire(id, Notify::SelChange); });
        connect(lb, &QListWidget::itemDoubleClicked, this, [this, id] { fire(id, Notify::DblClk); });
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
        connect(s, &QSlider::valueChanged, this, [this, id] { fire(id, Notify::Scroll); });
    }
    // The watcher is a child of the control, so it goes away with it; the destructor removes these
    // watchers early.
    w->installEventFilter(
        new FocusWatcher(w, [this, id](bool in) { fire(id, in ? Notify::SetFocus : Notify::KillFocus); }));
}

// Several handlers may share an id and code; the multimap keeps them in the order they were
// mapped, and fire runs all of them in that order.
void Dialog::mapNotify(int id, Notify code, std::function<void()> handler)
{
    notify_.emplace(std::make_pair(id, int(code)), std::move(handler));
}

void Dialog::fire(int id, Notify code)
{
    auto [b, e] = notify_.equal_range(std::make_pair(id, int(code)));
    for (auto it = b; it != e; ++it)
        it->second();
}

// A command that onCmdMsg handles for this id takes the click; otherwise only IdOk and IdCancel
// have default actions, and other ids do nothing.
void Dialog::clickButton(int id)
{
    if (onCmdMsg(id, nullptr))
        return;
    if (id == IdOk)
        OnOK();
    else if (id == IdCancel)
        OnCancel();
}

// Runs OnInitDialog at most once until DoModal clears initialized_; ended_ is reset first so that
// an EndDialog called from OnInitDialog is seen afterwards.
void Dialog::initialize()
{
    if (initialized_)
        return;
    initialized_ = true;
    ended_ = false;
    OnInitDialog();
}

int Dialog::DoModal()
{
    // A dialog opened inside a long operation is answered with the ordinary pointer.
    WaitCursorLift lift;
    // Each run starts unended, with IdCancel as the default result.
    initialized_ = false;
    ended_ = false;
    result_ = IdCancel;
    initialize();
    // If OnInitDialog ended the dialog, its result is returned without showing anything.
    if (ended_)
        return result_;
    // A registered dialog hook replaces the modal loop; its return value counts only when nothing
    // called EndDialog.
    if (hooks().dialog) {
        const int r = hooks().dialog(*this);
        hide();
        return ended_ ? result_ : r;
    }
    exec();
    // When the loop closes without EndDialog, the result is IdCancel.
    if (!ended_)
        result_ = IdCancel;
    return result_;
}

void Dialog::EndDialog(int result)
{
    ended_ = true;
    result_ = result;
    // done() runs only while the dialog is shown; before the loop starts, DoModal reads ended_
    // instead.
    if (isVisible())
        QDialog::done(result);
}

QWidget* Dialog::GetDlgItem(int id) const
{
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

std::vector<int> Dialog::controlIds() const { return order_; }

bool Dialog::UpdateData(bool save)
{
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return !dx.failed();
}

// Labels and group boxes get the text without mnemonic marks, a non-editable combo box ignores it,
// other widgets take it as their window title, and an unknown id does nothing.
void Dialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* w = GetDlgItem(id);
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(stripMnemonic(text));
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(stripMnemonic(text));
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (cb->isEditable())
            cb->setEditText(text);
    } else if (w)
        w->setWindowTitle(text);
}

// An unknown id gives an empty string; a combo box gives its current text whether it is editable
// or not.
QString Dialog::GetDlgItemText(int id) const
{
    QWidget* w = GetDlgItem(id);
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->currentText();
    return w ? w->windowTitle() : QString();
}

// A value of 2 makes a check box tristate and partially checked, and any other nonzero value
// checks it. Other buttons, such as radios, are only checked or not.
void Dialog::CheckDlgButton(int id, int check)
{
    if (auto* c = qobject_cast<QCheckBox*>(GetDlgItem(id))) {
        if (check == 2)
            c->setTristate(true);
        c->setCheckState(check == 2 ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
    } else if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
        b->setChecked(check != 0);
    }
}

// The reverse of CheckDlgButton: 0, 1 or 2 for check boxes, 0 or 1 for other buttons, and 0 for
// anything else or an unknown id.
int Dialog::IsDlgButtonChecked(int id) const
{
    if (auto* c = qobject_cast<QCheckBox*>(GetDlgItem(id)))
        return c->checkState() == Qt::PartiallyChecked ? 2 : c->checkState() == Qt::Checked ? 1 : 0;
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
        return b->isChecked() ? 1 : 0;
    return 0;
}

void Dialog::EnableItem(int id, bool on)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(on);
}

void Dialog::ShowItem(int id, bool on)
{
    if (QWidget* w = GetDlgItem(id))
        w->setVisible(on);
}

// The default loads member values into the controls.
bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void Dialog::OnOK()
{
    // A failed check keeps the dialog open, with the message shown and focus on the control.
    if (!UpdateData(true))
        return;
    EndDialog(IdOk);
}

void Dialog::OnCancel() { EndDialog(IdCancel); }

void Dialog::DoDataExchange(DataExchange&) {}

// Routing these through the virtual handlers lets subclass overrides also govern keyboard and
// close-box endings.
void Dialog::reject() { OnCancel(); }

void Dialog::accept() { OnOK(); }

void Dialog::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

// ---- data exchange ----

void DataExchange::fail(int id, const QString& message)
{
    // Only the first failure of a pass is reported; failed_ also makes every later exchange call
    // in the same DoDataExchange return at once.
    if (failed_)
        return;
    failed_ = true;
    messageBox(&dialog_, message, Icon::Warning, MbOk);
    if (QWidget* w = dialog_.GetDlgItem(id)) {
        w->setFocus();
        // A line edit's text is selected so the user can retype it.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
    }
}

void DataExchange::text(int id, QString& v)
{
    if (failed_)
        return;
    if (saving)
        v = dialog_.GetDlgItemText(id);
    else
        dialog_.SetDlgItemText(id, v);
}

void DataExchange::text(int id, int& v)
{
    if (failed_)
        return;
    if (!saving) {
        dialog_.SetDlgItemText(id, QString::number(v));
        return;
    }
    bool ok = false;
    // Parsed as 64-bit and then range-checked, so 3000000000 fails instead of wrapping;
    // surrounding spaces are ignored, and an empty field fails.
    const long long n = dialog_.GetDlgItemText(id).trimmed().toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX) {
        fail(id, QStringLiteral("Please enter an integer."));
        return;
    }
    v = static_cast<int>(n);
}

void DataExchange::text(int id, double& v)
{
    if (failed_)
        return;
    if (!saving) {
        // Loads with up to 15 significant digits and saves in the C locale, so the decimal point
        // is '.' whatever the user's locale; infinities and NaN fail.
        dialog_.SetDlgItemText(id, cfmt("%.15g", v));
        return;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(dialog_.GetDlgItemText(id).trimmed(), &ok);
    if (!ok || !std::isfinite(d)) {
        fail(id, QStringLiteral("Please enter a number."));
        return;
    }
    v = d;
}

void DataExchange::check(int id, int& v)
{
    if (failed_)
        return;
    if (saving)
        v = dialog_.IsDlgButtonChecked(id);
    else
        dialog_.CheckDlgButton(id, v);
}

void DataExchange::check(int id, bool& v)
{
    int i = v ? 1 : 0;
    // Goes through the int form, so a partial check (2) saves as true.
    check(id, i);
    if (saving && !failed_)
        v = i != 0;
}

void DataExchange::radio(int firstId, int& v)
{
    if (failed_)
        return;
    // Nothing happens when firstId is not a radio button.
    auto* first = qobject_cast<QRadioButton*>(dialog_.GetDlgItem(firstId));
    if (!first)
        return;
    QButtonGroup* g = first->group();
    // Indices follow the group's button order, which is the order the template added them; a radio
    // outside any group counts as a group of one.
    QList<QAbstractButton*> buttons = g ? g->buttons() : QList<QAbstractButton*>{first};
    if (saving) {
        v = -1;
        // Saves the index of the checked button, or -1 when none is checked.
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                v = i;
        return;
    }
    if (v < 0 || v >= buttons.size()) {
        // Clearing an exclusive group needs the exclusivity off for a moment.
        if (g)
            g->setExclusive(false);
        for (auto* b : buttons)
            b->setChecked(false);
        if (g)
            g->setExclusive(true);
    } else {
        buttons[v]->setChecked(true);
    }
}

void DataExchange::cbIndex(int id, int& v)
{
    if (failed_)
        return;
    QWidget* w = dialog_.GetDlgItem(id);
    // Works on combo boxes and list widgets; a load out of range, such as 3 for two items, leaves
    // no selection (-1).
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        if (saving)
            v = cb->currentIndex();
        else
            cb->setCurrentIndex(v >= 0 && v < cb->count() ? v : -1);
    } else if (auto* lb = qobject_cast<QListWidget*>(w)) {
        if (saving)
            v = lb->currentRow();
        else
            lb->setCurrentRow(v >= 0 && v < lb->count() ? v : -1);
    }
}

void DataExchange::cbString(int id, QString& v)
{
    if (failed_)
        return;
    auto* cb = qobject_cast<QComboBox*>(dialog_.GetDlgItem(id));
    if (!cb)
        return;
    if (saving) {
        v = cb->currentText();
        return;
    }
    // Loading selects the first item that starts with the text, as a combo box's search does.
    int found = -1;
    // With items Apple and Banana, "ban" selects Banana; with no match the selection stays as it
    // was, and an editable combo box shows v itself either way.
    for (int i = 0; i < cb->count(); ++i)
        if (cb->itemText(i).startsWith(v, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    if (found >= 0)
        cb->setCurrentIndex(found);
    if (cb->isEditable())
        cb->setEditText(v);
}

void DataExchange::slider(int id, int& v)
{
    if (failed_)
        return;
    // QSlider clamps a loaded value into its range, so a later save can return a different value.
    if (auto* s = qobject_cast<QSlider*>(dialog_.GetDlgItem(id))) {
        if (saving)
            v = s->value();
        else
            s->setValue(v);
    }
}

void DataExchange::maxChars(int id, const QString& v, int n)
{
    if (failed_)
        return;
    if (!saving) {
        // Limits typing only: the text set by the program stays whole, so an over-long value
        // reaches the check below.
        QWidget* w = dialog_.GetDlgItem(id);
        QLineEdit* e = qobject_cast<QLineEdit*>(w);
        if (auto* cb = qobject_cast<QComboBox*>(w))
            e = cb->lineEdit();
        // A limit of 0 or less means 32767 characters.
        if (e)
            TypingLimit::of(e)->limit = n > 0 ? n : 32767;
        return;
    }
    // Saving checks v, the member value already read out by an earlier exchange, so this must
    // follow the text call for the same control; size counts UTF-16 units.
    if (v.size() > n)
        fail(id, cfmt("Please enter no more than %d characters.", n));
}

void DataExchange::minMax(int id, int v, int lo, int hi)
{
    if (failed_ || !saving)
        return;
    // Bounds are inclusive: lo 1 and hi 10 accept 1 and 10 and reject 0. Loading does nothing.
    if (v < lo || v > hi)
        fail(id, cfmt("Please enter an integer between %d and %d.", lo, hi));
}

void DataExchange::minMax(int id, double v, double lo, double hi)
{
    if (failed_ || !saving)
        return;
    if (v < lo || v > hi)
        fail(id, cfmt("Please enter a number between %.15g and %.15g.", lo, hi));
}

}  // namespace fw
