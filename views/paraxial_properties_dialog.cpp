/*
 * Builds and runs the paraxial properties dialog. A template registered once lays out two edits,
 * each with an arrow pair and a millimetre label, and data exchange moves the distance and length
 * between those edits and the dialog's members. OnInitDialog loads both values from
 * AppUserOptions. The arrows and the Up and Down keys step the values within the caller's maxima,
 * typing refreshes the labels live, and OnOK stores the values back capped at kMaxStored. Each
 * step first reads the edits with UpdateData(true), stops if a text is not an unsigned number, and
 * then writes the members back with UpdateData(false).
 */
#include "views/paraxial_properties_dialog.h"

#include "framework/format.h"
#include "framework/message_box.h"
#include "imaging/controls/user_options.h"
#include "imaging/image_buffer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// This is the factory the template calls for its two Custom controls.
QWidget* makeArrowPair(QWidget* parent) { return new MCArrowPair(parent); }

void registerTemplate()
{
    // The function-local static lambda runs only on the first call, so the template is registered
    // once however many dialogs are built.
    static const bool once = [] {
        using fw::Ctl;
        using D = MCDlgParaxialProperties;
        fw::DialogTemplate t;
        t.id = D::IDD;
        t.caption = QStringLiteral("Paraxial line properties");
        t.cx = 229;
        t.cy = 91;
        t.controls = {
            {-1, Ctl::Static, QStringLiteral("Distance between lines (pixels)"), 7, 10, 110, 8},
            {D::IDC_DISTANCE, Ctl::Edit, QString(), 121, 7, 40, 14},
            {D::IDC_DISTANCE_SPIN, Ctl::Custom, QString(), 156, 7, 11, 14, 0, makeArrowPair},
            {D::IDC_DISTANCE_LABEL, Ctl::Static, QString(), 169, 11, 53, 8},
            {-1, Ctl::Static, QStringLiteral("Length of lines (pixels)"), 7, 28, 110, 8},
            {D::IDC_LENGTH, Ctl::Edit, QString(), 121, 26, 40, 14},
            {D::IDC_LENGTH_SPIN, Ctl::Custom, QString(), 157, 26, 11, 14, 0, makeArrowPair},
            {D::IDC_LENGTH_LABEL, Ctl::Static, QString(), 169, 28, 53, 8},
            {1, Ctl::DefButton, QStringLiteral("OK"), 120, 70, 50, 14},
            {2, Ctl::Button, QStringLiteral("Cancel"), 172, 70, 50, 14},
        };
        fw::registerDialogTemplate(t);
        return true;
    }();
    (void)once;
}

// This is called inside the base-class initializer because the fw::Dialog constructor runs before
// this constructor's body, so the template must exist by then.
int registered(int id)
{
    registerTemplate();
    return id;
}

// The value of an edit's text: a number from 0 to 2^32 - 1, blanks around it allowed.
bool parseUnsigned(const QString& edit, uint32_t& v)
{
    const QString text = edit.trimmed();
    // Signs are rejected explicitly, so only bare digits pass. For example, " 42 " gives 42, "+5"
    // and "-5" fail, an empty text fails, and "4294967296" fails the range check.
    bool ok = !text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+'));
    const qulonglong n = ok ? text.toULongLong(&ok) : 0;
    if (!ok || n > 0xFFFFFFFFull)
        return false;
    // v is written only on success; callers rely on a failure leaving it untouched.
    v = uint32_t(n);
    return true;
}

// Exchange of an unsigned value with an edit: a text that is not such a number is reported and leaves
// the value as it was.
void exchangeUnsigned(fw::DataExchange& dx, int id, uint32_t& v)
{
    // Once an earlier field has failed, later exchanges are skipped so that the first report
    // stands.
    if (dx.failed())
        return;
    if (!dx.saving) {
        dx.dialog_.SetDlgItemText(id, QString::number(v));
        return;
    }
    if (!parseUnsigned(dx.dialog_.GetDlgItemText(id), v))
        dx.fail(id, QStringLiteral("Please enter a positive integer."));
}

// Example: value 511 with change +1 and range 1..512 gives 512; value 3 with change -5 gives 1.
uint32_t clampStep(uint32_t value, int64_t change, uint32_t lowest, uint32_t highest)
{
    // A maximum below the minimum, such as 0 from an empty frame, is raised to it, so std::clamp
    // always gets lowest <= highest.
    highest = std::max(highest, lowest);
    return uint32_t(std::clamp<int64_t>(int64_t(value) + change, lowest, highest));
}

}  // namespace

MCArrowPair::MCArrowPair(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto make = [this, layout](Qt::ArrowType arrow, int delta) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        // The buttons never take focus, so the keyboard focus stays in the edit. Auto-repeat turns
        // a held button into repeated clicks.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, delta] { press(delta); });
        layout->addWidget(b);
        return b;
    };
    m_pUp = make(Qt::UpArrow, -1);
    m_pDown = make(Qt::DownArrow, +1);
}

void MCArrowPair::press(int delta)
{
    // A press before setHandler has been called does nothing.
    if (m_handler)
        m_handler(delta);
}

QString ParaxialMillimetreLabel(double spacing, uint32_t pixels)
{
    // The spacing in hundredths of a millimetre; the product is taken in 64 bits so a long line on a
    // coarse spacing does not wrap.
    const double hundredths = spacing * 100.0 + 0.5;
    // Non-finite or huge products become 0, so the conversion to int64_t stays defined. Example:
    // spacing 0.3125 gives 31.75, truncated to 31 hundredths, and 100 pixels then gives "(31.00
    // mm)".
    const int64_t k = std::isfinite(hundredths) && std::fabs(hundredths) < 1e15 ? int64_t(hundredths) : 0;
    return fw::cfmt("(%.2f mm)", double(k * int64_t(pixels)) / 100.0);
}

MCDlgParaxialProperties::MCDlgParaxialProperties(QWidget* parent) : fw::Dialog(registered(IDD), parent)
{
    // If the control is not an MCArrowPair, dynamic_cast yields null and no handler is attached.
    if (auto* spin = dynamic_cast<MCArrowPair*>(GetDlgItem(IDC_DISTANCE_SPIN)))
        spin->setHandler([this](int delta) { OnDeltaPosDistance(delta); });
    if (auto* spin = dynamic_cast<MCArrowPair*>(GetDlgItem(IDC_LENGTH_SPIN)))
        spin->setHandler([this](int delta) { OnDeltaPosLength(delta); });
    // The up-down controls take the arrow keys of their edits.
    for (int id : {IDC_DISTANCE, IDC_LENGTH})
        if (QWidget* edit = GetDlgItem(id))
            edit->installEventFilter(this);
    // Each millimetre label follows the value in its edit as it is typed; a text that is not a
    // number leaves it as it was, and OK reports that text.
    const std::pair<int, int> labels[] = {{IDC_DISTANCE, IDC_DISTANCE_LABEL}, {IDC_LENGTH, IDC_LENGTH_LABEL}};
    for (const auto& [editId, labelId] : labels)
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(editId)))
            connect(edit, &QLineEdit::textChanged, this, [this, labelId](const QString& text) {
                // A valid text updates the label through spacingLabel, which yields an empty label
                // when the spacing is unknown.
                uint32_t pixels = 0;
                if (parseUnsigned(text, pixels))
                    SetDlgItemText(labelId, spacingLabel(pixels));
            });
}

uint32_t MCDlgParaxialProperties::MaximumFor(const MCImage* frameImage)
{
    // Both a missing image and an image without data give 512.
    if (!frameImage || !frameImage->GetData())
        return 512;
    return std::min(frameImage->GetWidth(), frameImage->GetHeight());
}

double MCDlgParaxialProperties::SpacingOrOne(double spacing)
{
    // NaN, infinities, zero and negatives all become 1.0.
    return std::isfinite(spacing) && spacing > 0.0 ? spacing : 1.0;
}

void MCDlgParaxialProperties::DoDataExchange(fw::DataExchange& dx)
{
    // Distance is exchanged before length, so a bad distance text stops the length exchange as
    // well.
    exchangeUnsigned(dx, IDC_DISTANCE, m_nDistance);
    exchangeUnsigned(dx, IDC_LENGTH, m_nLength);
    dx.text(IDC_DISTANCE_LABEL, m_strDistanceLabel);
    dx.text(IDC_LENGTH_LABEL, m_strLengthLabel);
}

QString MCDlgParaxialProperties::spacingLabel(uint32_t pixels) const
{
    return m_bSpacingKnown ? ParaxialMillimetreLabel(m_dSpacing, pixels) : QString();
}

void MCDlgParaxialProperties::formatLabels()
{
    m_strDistanceLabel = spacingLabel(m_nDistance);
    m_strLengthLabel = spacingLabel(m_nLength);
}

bool MCDlgParaxialProperties::OnInitDialog()
{
    if (AppUserOptions) {
        // Negative stored options become 0, and OnOK later turns a 0 into its default.
        m_nDistance = uint32_t(std::max(AppUserOptions->m_nParaxialDistance, 0));
        m_nLength = uint32_t(std::max(AppUserOptions->m_nParaxialLength, 0));
    }
    formatLabels();
    UpdateData(false);
    return true;
}

void MCDlgParaxialProperties::OnDeltaPosDistance(int delta)
{
    if (!UpdateData(true))
        return;
    // The delta is negated, so up (-1) adds one. Example: distance 7 with up gives 8, kept within
    // 1..m_nMaxDistance.
    m_nDistance = clampStep(m_nDistance, -int64_t(delta), 1, m_nMaxDistance);
    m_strDistanceLabel = spacingLabel(m_nDistance);
    UpdateData(false);
}

void MCDlgParaxialProperties::OnDeltaPosLength(int delta)
{
    if (!UpdateData(true))
        return;
    // Length moves in steps of two with a floor of 2. Example: 10 with down gives 8, and 3 with
    // down gives 1, which is raised to 2.
    m_nLength = clampStep(m_nLength, -2 * int64_t(delta), 2, m_nMaxLength);
    m_strLengthLabel = spacingLabel(m_nLength);
    UpdateData(false);
}

void MCDlgParaxialProperties::OnOK()
{
    // A text that is not a number keeps the dialog open with its report.
    if (!UpdateData(true))
        return;
    // A zero turns into a default: 1 for the distance, 10 for the length.
    if (m_nDistance == 0)
        m_nDistance = 1;
    if (m_nLength == 0)
        m_nLength = 10;
    // The maxima do not apply here, a typed value is stored as typed; the cap only keeps the options
    // in range of the int they are kept in and of the frame sizes a curve can have.
    m_nDistance = std::min(m_nDistance, kMaxStored);
    // After this cap, the int conversions below cannot go out of range.
    m_nLength = std::min(m_nLength, kMaxStored);
    if (AppUserOptions) {
        AppUserOptions->m_nParaxialDistance = int(m_nDistance);
        AppUserOptions->m_nParaxialLength = int(m_nLength);
    }
    EndDialog(fw::IdOk);
}

bool MCDlgParaxialProperties::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Only Up and Down on one of the two edits are consumed. Returning true hides them from
        // the edit, and every other event goes to the base filter.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // This uses the same sign convention as the arrow pair: up is -1, down is +1.
            const int delta = key == Qt::Key_Up ? -1 : +1;
            if (watched == GetDlgItem(IDC_DISTANCE)) {
                OnDeltaPosDistance(delta);
                return true;
            }
            if (watched == GetDlgItem(IDC_LENGTH)) {
                OnDeltaPosLength(delta);
                return true;
            }
        }
    }
    return fw::Dialog::eventFilter(watched, event);
}
