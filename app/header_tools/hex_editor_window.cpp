/*
 * Draws a byte buffer sixteen bytes a line, with an offset column, a hex pane and a character
 * pane, under a header strip of column digits painted outside the viewport. SetData points the
 * view at bytes it does not own and resets the cursor and the scroll range. Keys move a byte
 * cursor, and CursorMoved scrolls its line to the top and emits cursorChanged, after which the
 * owner reads the Get...Text getters for the byte under the cursor. A left click emits
 * cursorChanged with the clicked byte as cursor and clears the cursor again, so the owner must
 * read during the signal.
 */
#include "app/header_tools/hex_editor_window.h"

#include "framework/dc.h"
#include "framework/format.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace {

constexpr fw::ColorRef kWhite = fw::rgb(255, 255, 255);
constexpr fw::ColorRef kGrey = fw::rgb(224, 224, 224);
constexpr fw::ColorRef kCursorLine = fw::rgb(224, 224, 64);
constexpr fw::ColorRef kCursorText = fw::rgb(255, 0, 0);
constexpr fw::ColorRef kBlack = fw::rgb(0, 0, 0);
constexpr fw::ColorRef kHeaderFill = fw::rgb(238, 216, 128);
constexpr fw::ColorRef kHeaderLight = fw::rgb(255, 245, 164);
constexpr fw::ColorRef kHeaderDark[3] = {fw::rgb(214, 194, 115), fw::rgb(190, 172, 102),
                                         fw::rgb(142, 129, 76)};

// The window font: the system face at 8 points, as a logical font so measuring and drawing agree.
fw::LogFont WindowLogFont(const QFont& font)
{
    fw::LogFont lf;
    lf.faceName = font.family();
    lf.height = -std::max(1, QFontInfo(font).pixelSize());
    return lf;
}

// Bytes 32 to 122 show as themselves and every other byte as a dot; the character pane and the
// Char readout both use this rule.
QString CharOf(uint8_t b) { return b >= 32 && b <= 122 ? QString(QChar(b)) : QStringLiteral("."); }

template <typename T>
T ReadLE(const uint8_t* p)
{
    T v;
    // memcpy reads from any byte offset, so a cursor on an unaligned address needs no alignment.
    std::memcpy(&v, p, sizeof v);  // little-endian host
    return v;
}

}  // namespace

MCWndHexEditor::MCWndHexEditor(QWidget* parent) : QAbstractScrollArea(parent)
{
    m_Font = QApplication::font();
    m_Font.setPointSize(8);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click only names a byte to the owner: it neither takes the focus nor repaints.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(10);
    // The filter lets eventFilter swallow wheel events over the bar.
    verticalScrollBar()->installEventFilter(this);
    // A move of the bar shows the first line of its position; the cursor's own scrolling sets the
    // bar without that rounding.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int position) {
        if (!m_bSyncingBar)
            m_nTopLine = uint64_t(std::max(0, position)) * m_nScrollScale;
    });
    RecalcLayout();
}

MCWndHexEditor::~MCWndHexEditor() = default;

bool MCWndHexEditor::Create(QWidget* parent)
{
    if (!parent)
        return false;
    setParent(parent);
    setProperty("controlId", kControlId);
    setObjectName(QStringLiteral("ctl_%1").arg(kControlId));
    setGeometry(QRect());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RecalcLayout();
    show();
    return true;
}

void MCWndHexEditor::RecalcLayout()
{
    const fw::LogFont lf = WindowLogFont(m_Font);
    m_nFontPixels = -lf.height;
    const QFontMetrics fm(fw::makeFont(lf));
    const int h = fm.height();
    // The offset column is as wide as its widest label, eight hex digits with H and a colon.
    m_nOffsetWidth = fm.horizontalAdvance(QStringLiteral("FFFFFFFFH: "));
    m_nLineHeight = h + 4;
    m_nHexWidth = fm.horizontalAdvance(QStringLiteral(" 00 "));
    m_nHexHeight = h + 4;
    m_nCharWidth = fm.horizontalAdvance(QStringLiteral("0")) + 2;
    m_nCharHeight = h + 4;
    m_nHeaderHeight = m_nLineHeight;
    m_nOffsetLeft = 0;
    m_nOffsetRight = m_nOffsetWidth;
    for (int i = 0; i < 16; ++i) {
        const int hexLeft = m_nOffsetWidth + i * m_nHexWidth;
        m_HexCells[size_t(i)] = {hexLeft, hexLeft + m_nHexWidth};
        // The character pane starts 4 pixels past the sixteenth hex cell, the gap that DrawGrid
        // fills with four grey lines.
        const int charLeft = m_nOffsetWidth + 16 * m_nHexWidth + 4 + i * m_nCharWidth;
        m_CharCells[size_t(i)] = {charLeft, charLeft + m_nCharWidth};
    }
    // The header strip is kept as a top viewport margin, so viewport row 0 is the first byte line
    // and event() paints the strip above it.
    setViewportMargins(0, GetHeaderStripHeight(), 0, 0);
}

int MCWndHexEditor::ClientHeight() const
{
    // The usable height leaves out the frame and the header strip, and is never negative.
    return std::max(0, height() - 2 * frameWidth() - GetHeaderStripHeight());
}

// Only whole lines count: a 100-pixel client with 17-pixel lines gives 5.
uint64_t MCWndHexEditor::GetVisibleLines() const { return uint64_t(ClientHeight() / m_nLineHeight); }

uint64_t MCWndHexEditor::GetFirstLine() const
{
    if (m_nLineCount == 0)
        return 0;
    return std::min(m_nTopLine, m_nLineCount - 1);
}

void MCWndHexEditor::SetData(const uint8_t* data, uint64_t size)
{
    // A null pointer and a zero size are both turned into the same empty state.
    if (!data || size == 0) {
        data = nullptr;
        size = 0;
    }
    m_pData = data;
    m_nSize = size;
    // Lines round up: 33 bytes give 2 full lines plus 1 line of a single byte, 3 in all.
    m_nLineCount = size / 16 + (size % 16 ? 1 : 0);
    m_nCursor = kNone;
    m_nCursorLine = kNone;
    const uint64_t visible = GetVisibleLines();
    // The scroll range counts the lines that cannot be seen at once: 40 lines with 10 visible give
    // positions 0 to 30.
    m_nScrollMax = m_nLineCount >= visible ? m_nLineCount - visible : 0;
    m_nScrollScale = 1;
    // Above kScrollLimit each bar position stands for m_nScrollScale lines, which keeps the range
    // below about kScrollLimit; for a line count three times kScrollLimit the scale is 4 and the
    // range is about three quarters of kScrollLimit.
    if (m_nScrollMax > kScrollLimit) {
        m_nScrollScale = uint64_t(double(m_nLineCount) / double(kScrollLimit) + 1.0);
        m_nScrollMax = uint64_t(double(m_nLineCount) / double(m_nScrollScale) + 0.5);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(m_nScrollMax));
    bar->setValue(0);
    m_nTopLine = 0;
    setVerticalScrollBarPolicy(m_nScrollMax > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    viewport()->update();
}

// ---- value texts ----

uint64_t MCWndHexEditor::Remaining() const
{
    // Counts the bytes from the cursor to the end; no data, or a cursor at or past the end, gives
    // 0, and every getter then returns empty text.
    if (!HasData() || m_nCursor >= m_nSize)
        return 0;
    return m_nSize - m_nCursor;
}

QString MCWndHexEditor::GetCharText() const
{
    return Remaining() >= 1 ? CharOf(m_pData[m_nCursor]) : QString();
}

QString MCWndHexEditor::GetSByteText() const
{
    return Remaining() >= 1 ? QString::number(int(int8_t(m_pData[m_nCursor]))) : QString();
}

QString MCWndHexEditor::GetUByteText() const
{
    return Remaining() >= 1 ? QString::number(int(m_pData[m_nCursor])) : QString();
}

QString MCWndHexEditor::GetSShortText() const
{
    // Multi-byte values need that many bytes from the cursor: with 3 bytes left the short readouts
    // show, while the long, float and double ones stay empty.
    return Remaining() >= 2 ? QString::number(ReadLE<int16_t>(m_pData + m_nCursor)) : QString();
}

QString MCWndHexEditor::GetUShortText() const
{
    return Remaining() >= 2 ? QString::number(ReadLE<uint16_t>(m_pData + m_nCursor)) : QString();
}

QString MCWndHexEditor::GetLongText() const
{
    return Remaining() >= 4 ? QString::number(ReadLE<int32_t>(m_pData + m_nCursor)) : QString();
}

QString MCWndHexEditor::GetULongText() const
{
    return Remaining() >= 4 ? QString::number(ReadLE<uint32_t>(m_pData + m_nCursor)) : QString();
}

QString MCWndHexEditor::GetFloatText() const
{
    return Remaining() >= 4 ? fw::cfmt("%e", double(ReadLE<float>(m_pData + m_nCursor))) : QString();
}

QString MCWndHexEditor::GetDoubleText() const
{
    return Remaining() >= 8 ? fw::cfmt("%e", ReadLE<double>(m_pData + m_nCursor)) : QString();
}

QString MCWndHexEditor::GetStringText() const
{
    const uint64_t remaining = Remaining();
    // Collects the run of bytes from 32 to 121 that starts at the cursor, at most 255 of them.
    uint64_t run = 0;
    // 255 bytes are enough to know the run is too long.
    while (run < remaining && run < 255) {
        const uint8_t b = m_pData[m_nCursor + run];
        if (b < 32 || b > 121)
            break;
        ++run;
    }
    // Example: with 'A', 'B', 0 at the cursor the run is 2 and the text is AB; a run of 0 bytes or
    // of 255 such bytes gives empty text.
    if (run < 1 || run > 254)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(m_pData + m_nCursor), qsizetype(run));
}

QString MCWndHexEditor::GetPositionText() const
{
    return Remaining() >= 1 ? QString::number(m_nCursor) : QString();
}

// ---- hit test, mouse and keys ----

std::optional<uint64_t> MCWndHexEditor::HitTest(QPoint point)
{
    const int x = point.x();
    // Points on or left of the offset column's right edge, or above the viewport, name no byte.
    if (x <= m_nOffsetRight || point.y() < 0)
        return std::nullopt;
    // The line is counted from the first shown line, so the index can lie past the data, and the
    // getters then report nothing.
    const uint64_t line = GetFirstLine() + uint64_t(point.y() / m_nLineHeight);
    // The hex pane is tested first, then the character pane; a hit also records its pane in
    // m_nActivePane, and DrawBytes uses that to grey the cursor byte in the other pane.
    if (x < m_HexCells[15].second) {
        for (int i = 0; i < 16; ++i) {
            if (x >= m_HexCells[size_t(i)].first && x <= m_HexCells[size_t(i)].second) {
                m_nActivePane = 0;
                return line * 16 + uint64_t(i);
            }
        }
        return std::nullopt;
    }
    // The 4-pixel gap between the panes lies past m_HexCells[15] but before m_CharCells[0], so it
    // matches no cell.
    if (x < m_CharCells[15].second) {
        for (int i = 0; i < 16; ++i) {
            if (x >= m_CharCells[size_t(i)].first && x <= m_CharCells[size_t(i)].second) {
                m_nActivePane = 1;
                return line * 16 + uint64_t(i);
            }
        }
    }
    return std::nullopt;
}

void MCWndHexEditor::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const std::optional<uint64_t> hit = HitTest(e->position().toPoint());
    // The clicked byte is the cursor only for the length of the signal: the directly connected
    // owner reads it, then it is cleared, and without a cursor line nothing is highlighted or
    // scrolled.
    m_nCursor = HasData() && hit ? *hit : kNone;
    m_nCursorLine = kNone;
    e->accept();
    emit cursorChanged();
    m_nCursor = kNone;
}

void MCWndHexEditor::CursorMoved()
{
    // The cursor's line goes to the top, as far as the range lets it. A scroll position stands for
    // `scale` lines, so with a scale above the visible lines the position alone could leave the
    // cursor below the window: the top line is kept exact and the bar shows the position holding it.
    const uint64_t lastTop = m_nScrollScale == 1 ? m_nScrollMax : m_nLineCount - 1;
    m_nTopLine = std::min(m_nCursorLine, lastTop);
    m_bSyncingBar = true;
    verticalScrollBar()->setValue(int(std::min<uint64_t>(m_nTopLine / m_nScrollScale, INT32_MAX)));
    m_bSyncingBar = false;
    viewport()->update();
    emit cursorChanged();
}

void MCWndHexEditor::keyPressEvent(QKeyEvent* e)
{
    if (!HasData()) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    const uint64_t page = 16 * GetVisibleLines();
    const uint64_t last = m_nSize - 1;
    const uint64_t lastLine = m_nLineCount - 1;
    const bool hasCursor = m_nCursor != kNone && m_nCursor < m_nSize;
    // Keys that step from the cursor do nothing while there is none (after a click or before any key).
    switch (e->key()) {
    case Qt::Key_PageUp:
        if (!hasCursor)
            return;
        // Page Up stops at byte 0 and does not wrap the unsigned cursor.
        m_nCursor = m_nCursor <= page ? 0 : m_nCursor - page;
        m_nCursorLine = m_nCursor / 16;
        break;
    case Qt::Key_PageDown:
        // Without a cursor, Page Down goes to the last byte; Home and End also work without one.
        m_nCursor = hasCursor ? std::min(m_nCursor + page, last) : last;
        m_nCursorLine = std::min(m_nCursor / 16, lastLine);
        break;
    case Qt::Key_End:
        m_nCursor = last;
        m_nCursorLine = lastLine;
        break;
    case Qt::Key_Home:
        m_nCursor = 0;
        m_nCursorLine = 0;
        break;
    case Qt::Key_Left:
        if (!hasCursor || m_nCursor == 0)
            return;
        --m_nCursor;
        m_nCursorLine = m_nCursor / 16;
        break;
    case Qt::Key_Up:
        if (!hasCursor || m_nCursor < 16)
            return;
        m_nCursor -= 16;
        m_nCursorLine = m_nCursor / 16;
        break;
    case Qt::Key_Right:
        if (!hasCursor || m_nCursor == last)
            return;
        ++m_nCursor;
        m_nCursorLine = m_nCursor / 16;
        break;
    case Qt::Key_Down:
        // Down is refused only on the last line; from the line above it, a short last line is
        // reached by clamping: with 20 bytes, cursor 10 moves to 19.
        if (!hasCursor || m_nCursor / 16 >= lastLine)
            return;
        m_nCursor = std::min(m_nCursor + 16, last);
        m_nCursorLine = m_nCursor / 16;
        break;
    // Other keys, Tab among them, go to the base class.
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    CursorMoved();
}

// The wheel event is left unhandled, so it passes on to the parent.
void MCWndHexEditor::wheelEvent(QWheelEvent* e) { e->ignore(); }

bool MCWndHexEditor::eventFilter(QObject* watched, QEvent* e)
{
    // The wheel scrolls nothing, over the scroll bar either.
    if (watched == verticalScrollBar() && e->type() == QEvent::Wheel) {
        e->ignore();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

// Drawing reads m_nTopLine rather than moving pixels, so scrolling only repaints.
void MCWndHexEditor::scrollContentsBy(int, int) { viewport()->update(); }

void MCWndHexEditor::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    RecalcLayout();
}

// ---- painting ----

bool MCWndHexEditor::event(QEvent* e)
{
    // The header strip lies in the top viewport margin, outside the viewport that paintEvent
    // draws, so it is painted on the scroll area itself after the base class has handled the
    // paint.
    const bool done = QAbstractScrollArea::event(e);
    if (e->type() == QEvent::Paint) {
        QPainter painter(this);
        fw::DC dc(&painter);
        PaintHeader(dc, width());
    }
    return done;
}

void MCWndHexEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    fw::DC dc(&painter);
    PaintView(dc, viewport()->width(), viewport()->height());
}

void MCWndHexEditor::PaintHeader(fw::DC& dc, int width) const
{
    // Draws a raised strip: a light top and left edge, three darkening lines along the bottom, and
    // the digits 0 to F centred over each hex cell and each character cell, each with a short tick
    // below it.
    const int h = GetHeaderStripHeight();
    dc.FillSolidRect({0, 0, width, h}, kHeaderFill);
    dc.SelectPen({fw::Pen::Solid, 1, kHeaderLight});
    dc.MoveTo(0, 0);
    dc.LineTo(width, 0);
    dc.MoveTo(0, 0);
    dc.LineTo(0, h);
    for (int i = 0; i < 3; ++i) {
        dc.SelectPen({fw::Pen::Solid, 1, kHeaderDark[i]});
        dc.MoveTo(1, h - 2 + i);
        dc.LineTo(width, h - 2 + i);
    }
    fw::LogFont lf = WindowLogFont(m_Font);
    dc.SelectFont(lf);
    dc.SetBkMode(fw::Opaque);
    dc.SetBkColor(kHeaderFill);
    dc.SetTextColor(kBlack);
    dc.SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
    dc.SelectPen({fw::Pen::Solid, 1, kBlack});
    for (int i = 0; i < 16; ++i) {
        const QString digit = fw::cfmt("%X", unsigned(i));
        for (const auto& cell : {m_HexCells[size_t(i)], m_CharCells[size_t(i)]}) {
            const int centre = (cell.first + cell.second) / 2;
            dc.TextOut(centre, 2, digit);
            dc.MoveTo(centre, m_nHeaderHeight - 2);
            dc.LineTo(centre, m_nHeaderHeight);
        }
    }
    dc.SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
}

void MCWndHexEditor::PaintView(fw::DC& dc, int width, int height) const
{
    // The grey margins, offsets and grid are drawn even without data; the bytes and the highlight
    // only with it.
    dc.FillSolidRect({0, 0, width, height}, kWhite);
    dc.SelectFont(WindowLogFont(m_Font));
    DrawOffsets(dc, width, height);
    if (HasData()) {
        DrawHighlight(dc, height);
        DrawBytes(dc, height);
    }
}

void MCWndHexEditor::DrawGrid(fw::DC& dc, int height) const
{
    dc.SelectPen({fw::Pen::Solid, 1, kGrey});
    // A grey line after every fourth hex cell splits a line into four groups; the four lines after
    // the sixteenth cell fill the gap before the character pane.
    for (int i : {3, 7, 11}) {
        dc.MoveTo(m_HexCells[size_t(i)].second, 0);
        dc.LineTo(m_HexCells[size_t(i)].second, height);
    }
    for (int k = 0; k < 4; ++k) {
        dc.MoveTo(m_HexCells[15].second + k, 0);
        dc.LineTo(m_HexCells[15].second + k, height);
    }
}

void MCWndHexEditor::DrawOffsets(fw::DC& dc, int width, int height) const
{
    dc.FillSolidRect({0, 0, m_nOffsetRight, height}, kGrey);
    dc.FillSolidRect({m_CharCells[15].second, 0, width, height}, kGrey);
    DrawGrid(dc, height);
    if (!HasData())
        return;
    dc.SetBkMode(fw::Opaque);
    dc.SetBkColor(kGrey);
    dc.SetTextColor(kBlack);
    dc.SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
    const uint64_t first = GetFirstLine();
    // One offset label for each row down to the window's bottom, counted from the first shown
    // line.
    for (int y = 0, n = 0; y < height; y += m_nLineHeight, ++n) {
        const unsigned long long offset = (first + uint64_t(n)) * 16;
        dc.TextOut(m_nOffsetLeft, y + 2, fw::cfmt("%08llXH:", offset));
    }
}

void MCWndHexEditor::DrawHighlight(fw::DC& dc, int height) const
{
    if (m_nCursorLine == kNone)
        return;
    const uint64_t first = GetFirstLine();
    if (m_nCursorLine < first)
        return;
    const uint64_t row = m_nCursorLine - first;
    // The +1 lets a cursor line in a partly visible bottom row still be highlighted.
    if (row >= uint64_t(height / m_nLineHeight + 1))
        return;
    const int y = int(row) * m_nLineHeight;
    dc.FillSolidRect({m_nOffsetRight, y, m_CharCells[15].second, y + m_nLineHeight}, kCursorLine);
    // The fill covers that row's grid lines, so they are drawn again on top.
    DrawGrid(dc, height);
}

void MCWndHexEditor::DrawBytes(fw::DC& dc, int height) const
{
    dc.SetBkMode(fw::Opaque);
    dc.SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
    const uint64_t first = GetFirstLine();
    for (int y = 0, n = 0; y < height; y += m_nLineHeight, ++n) {
        const uint64_t line = first + uint64_t(n);
        // Stops after the last line and, inside it, after the last byte, so a short last line
        // leaves its remaining cells blank.
        if (line >= m_nLineCount)
            break;
        const bool onCursorLine = line == m_nCursorLine;
        for (int i = 0; i < 16; ++i) {
            const uint64_t index = line * 16 + uint64_t(i);
            if (index >= m_nSize)
                break;
            const uint8_t b = m_pData[index];
            const bool isCursor = index == m_nCursor;
            dc.SetTextColor(isCursor ? kCursorText : kBlack);
            const fw::ColorRef lineBk = onCursorLine ? kCursorLine : kWhite;
            const auto& hex = m_HexCells[size_t(i)];
            dc.SetBkColor(isCursor && m_nActivePane == 1 ? kGrey : lineBk);
            dc.TextOut((hex.first + hex.second) / 2, y + 2, fw::cfmt("%02X", unsigned(b)));
            const auto& ch = m_CharCells[size_t(i)];
            dc.SetBkColor(isCursor && m_nActivePane == 0 ? kGrey : lineBk);
            dc.TextOut((ch.first + ch.second) / 2, y + 2, CharOf(b));
        }
    }
    dc.SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
}
