/*
 * Draws a pale band of patient and study text that wraps to the band's width and reports the
 * height it needs, with a frame slider fixed at the right edge. SetDocument rebuilds the text and
 * ranges the slider over the document's frames. Moving the slider sets the active frame.
 * SyncSlider moves the slider back with its signals blocked, so no frame change runs. When a
 * scroll ends, the keyboard returns to the view.
 */
#include "app/info_bar.h"

#include "framework/app_windows.h"
#include "views/frame_interface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextLayout>
#include <cmath>
#include <functional>

namespace {
const QColor kBand(255, 233, 166);

// The frame slider reports the end of each scroll: the release of the mouse after a drag, a click or
// a held press on the track, and the release of a key that moved it.
class FrameSlider : public QSlider {
public:
    using QSlider::QSlider;
    std::function<void()> scrollEnded;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QSlider::mouseReleaseEvent(e);
        // Only a left-button release ends a scroll.
        if (e->button() == Qt::LeftButton && scrollEnded)
            scrollEnded();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        QSlider::keyReleaseEvent(e);
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Auto-repeat releases arrive while the key is still held, so only the final real
            // release ends the scroll.
            if (!e->isAutoRepeat() && scrollEnded)
                scrollEnded();
            break;
        default: break;
        }
    }
};

QString trimmed(const QString& s) { return s.trimmed(); }

// Lays text out in lines of width pixels; returns the lines' total height.
qreal layOut(QTextLayout& layout, qreal width)
{
    QTextOption opt;
    // Wrapping anywhere as a fallback breaks a word longer than the width instead of letting it
    // run past the edge.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A width below 1 is raised to 1, so a zero-width band still lays out lines.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height() + line.leading();
    }
    layout.endLayout();
    return y;
}
}  // namespace

MCInfoBar::MCInfoBar(QWidget* parent) : QWidget(parent), m_strText(QStringLiteral("no series loaded"))
{
    m_font = QApplication::font("QStatusBar");
    m_font.setPixelSize(15);
    m_font.setWeight(QFont::Normal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBand);
    pal.setColor(QPalette::Button, kBand);
    setPalette(pal);
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width lets the layout give the band as many lines as the text needs at its
    // current width.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);

    auto* slider = new FrameSlider(Qt::Horizontal, this);
    // The view keeps the keyboard between scrolls (Escape ends a curve there).
    slider->scrollEnded = [this] { onScrollEnded(); };
    m_pSlider = slider;
    m_pSlider->setObjectName(QStringLiteral("frameSlider"));
    m_pSlider->setProperty("controlId", kSliderId);
    m_pSlider->setTickPosition(QSlider::NoTicks);
    m_pSlider->setRange(0, 1);
    m_pSlider->setEnabled(false);
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { onSliderMoved(v); });
}

void MCInfoBar::SetDocument(MCFrameDocument* doc)
{
    m_pDoc = doc;
    int position = 0;
    {
        // Blocked so that setting the range and value does not reach onSliderMoved and change the
        // document's frame.
        const QSignalBlocker block(m_pSlider);
        // Only a document with more than one frame enables the slider; for example, 5 frames give
        // a range of 0 to 4.
        if (doc && doc->GetFrameCount() > 1) {
            m_pSlider->setEnabled(true);
            m_pSlider->setRange(0, doc->GetFrameCount() - 1);
            doc->ValidateCurrentFrame();
            position = doc->GetCurrentFrame();
        } else {
            m_pSlider->setEnabled(false);
            m_pSlider->setRange(0, 1);
        }
        m_pSlider->setValue(position);
    }
    const QString text = BuildText(doc);
    // Geometry and repaint are requested only on a changed text, since a new text can need a
    // different height.
    if (text != m_strText) {
        m_strText = text;
        updateGeometry();
        update();
    }
}

void MCInfoBar::SyncSlider()
{
    if (!m_pDoc)
        return;
    m_pDoc->ValidateCurrentFrame();
    const QSignalBlocker block(m_pSlider);
    m_pSlider->setValue(m_pDoc->GetCurrentFrame());
}

QString MCInfoBar::BuildText(const MCFrameDocument* doc)
{
    // A null document and one without header texts give the same line.
    if (!doc)
        return QStringLiteral("no series loaded");
    const std::optional<MCFrameDocument::HeaderTexts> h = doc->GetInfoHeader();
    if (!h)
        return QStringLiteral("no series loaded");
    QString name = h->patientName;
    // Carets between name parts become spaces, so "A^B" reads "A B".
    name.replace(QLatin1Char('^'), QLatin1Char(' '));
    name = trimmed(name);
    const QString id = trimmed(h->patientId), birth = trimmed(h->birthDate), sex = trimmed(h->sex),
                  study = trimmed(h->studyId), date = trimmed(h->studyDate);
    // An empty name shows Anonymous; sex, birth date and study date appear only when set, while an
    // empty ID or study ID shows --, for example "Anonymous, ID: --   Study ID: --, Frames: 1".
    QString s = name.isEmpty() ? QStringLiteral("Anonymous") : name;
    if (!sex.isEmpty())
        s += QStringLiteral(", ") + sex;
    if (!birth.isEmpty())
        s += QStringLiteral(", ") + birth;
    s += QStringLiteral(", ID: ") + (id.isEmpty() ? QStringLiteral("--") : id);
    s += QStringLiteral("   Study ID: ") + (study.isEmpty() ? QStringLiteral("--") : study);
    if (!date.isEmpty())
        s += QStringLiteral(", ") + date;
    s += QStringLiteral(", Frames: %1").arg(doc->GetFrameCount());
    return s;
}

int MCInfoBar::textHeight(int width) const
{
    QTextLayout layout(m_strText, m_font);
    return int(std::ceil(layOut(layout, width)));
}

int MCInfoBar::heightForWidth(int width) const
{
    return textHeight(width - kBorderLeft - kBorderRight) + kBorderTop + kBorderBottom;
}

QSize MCInfoBar::sizeHint() const
{
    // A zero width is replaced by 800 pixels for the height calculation.
    const int w = width() > 0 ? width() : 800;
    return {w, heightForWidth(w)};
}

QSize MCInfoBar::minimumSizeHint() const { return {kSliderWidth, heightForWidth(800)}; }

void MCInfoBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBand);
    const QRect r = rect().adjusted(kBorderLeft, kBorderTop, -kBorderRight, -kBorderBottom);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.setFont(m_font);
    p.setPen(palette().color(QPalette::ButtonText));
    QTextLayout layout(m_strText, m_font);
    const qreal total = layOut(layout, r.width());
    // Centred when the whole text fits; otherwise from the top, the last line that fits ending in an
    // ellipsis.
    const qreal top = total <= r.height() ? r.top() + (r.height() - total) / 2 : r.top();
    const QFontMetricsF fm(m_font);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal y = top + line.y();
        // The next line fits if its bottom lies within the inner rectangle; r.bottom() + 1 is the
        // first pixel row below it.
        const bool nextFits =
            i + 1 < layout.lineCount() &&
            top + layout.lineAt(i + 1).y() + layout.lineAt(i + 1).height() <= r.bottom() + 1;
        // When the next line would be cut, this line takes all the remaining text, elided to one
        // line, so the ellipsis ends the last visible line.
        if (i + 1 < layout.lineCount() && !nextFits) {
            const QString rest = m_strText.mid(line.textStart());
            const QString elided = fm.elidedText(rest, Qt::ElideRight, r.width());
            p.drawText(QPointF(r.left(), y + line.ascent()), elided);
            break;
        }
        line.draw(&p, QPointF(r.left(), top));
    }
}

void MCInfoBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() == 0 && height() == 0)
        return;
    const int y = kBorderTop;
    m_pSlider->setGeometry(width() - kSliderWidth, y, kSliderWidth, std::max(0, height() - y));
}

void MCInfoBar::onSliderMoved(int position)
{
    if (m_pDoc) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const int count = m_pDoc->GetFrameCount();
        // Clamped to the last frame; a count of 0 gives -1, and the range check then skips the
        // call.
        position = std::min(position, count - 1);
        if (position >= 0 && position < count)
            m_pDoc->SetActiveFrame(position);
        QGuiApplication::restoreOverrideCursor();
    }
}

void MCInfoBar::onScrollEnded()
{
    if (QWidget* view = fw::activeView())
        view->setFocus();
    else if (QWidget* frame = fw::mainFrame())
        frame->setFocus();
}
