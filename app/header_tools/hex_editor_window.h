#pragma once
// A block of bytes as a classic hex dump: an offset column, sixteen hex cells and sixteen character
// cells a line, under a column header. It never changes the bytes. A click or a key that moves the
// cursor announces itself through cursorChanged (a direct call), while the cursor still stands on
// the byte meant, so the owner reads the value texts there; a click clears the cursor again after.

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace fw {
class DC;
}

class MCWndHexEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kControlId = 1000;
    static constexpr int kCursorNotify = 31001;  // the owner's command for cursorChanged
    static constexpr uint64_t kNone = UINT64_MAX;
    static constexpr uint64_t kScrollLimit = 32736;  // scroll positions at most

    explicit MCWndHexEditor(QWidget* parent = nullptr);
    ~MCWndHexEditor() override;

    // Makes the window a child of the owner with control id 1000, scroll bar hidden, layout measured.
    bool Create(QWidget* parent);
    // Shows the bytes (kept by pointer: the caller keeps them alive and unchanged); null or 0 shows
    // an empty window. Cursor none, scrolled to the top.
    void SetData(const uint8_t* data, uint64_t size);
    void RecalcLayout();

    // Value texts of the byte at the cursor and the bytes after it; empty without data or when the
    // cursor is not below the size (or too few bytes remain for the type).
    QString GetCharText() const;
    QString GetSByteText() const;
    QString GetUByteText() const;
    QString GetSShortText() const;
    QString GetUShortText() const;
    QString GetLongText() const;
    QString GetULongText() const;
    QString GetFloatText() const;
    QString GetDoubleText() const;
    QString GetStringText() const;
    QString GetPositionText() const;

    // The byte under a point of the viewport (not compared with the size); sets the active pane.
    std::optional<uint64_t> HitTest(QPoint point);

    // Draws the lines area (the viewport's picture) and the header strip.
    void PaintView(fw::DC& dc, int width, int height) const;
    void PaintHeader(fw::DC& dc, int width) const;

    uint64_t GetSize() const { return m_nSize; }
    uint64_t GetLineCount() const { return m_nLineCount; }
    uint64_t GetCursor() const { return m_nCursor; }
    uint64_t GetCursorLine() const { return m_nCursorLine; }
    int GetActivePane() const { return m_nActivePane; }
    uint64_t GetScrollScale() const { return m_nScrollScale; }
    uint64_t GetScrollMaximum() const { return m_nScrollMax; }
    uint64_t GetFirstLine() const;
    uint64_t GetVisibleLines() const;
    int GetLineHeight() const { return m_nLineHeight; }
    int GetHeaderStripHeight() const { return m_nHeaderHeight + 2; }
    int GetOffsetWidth() const { return m_nOffsetWidth; }
    std::pair<int, int> GetHexCell(int i) const { return m_HexCells[size_t(i)]; }
    std::pair<int, int> GetCharCell(int i) const { return m_CharCells[size_t(i)]; }

signals:
    void cursorChanged();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int ClientHeight() const;
    void DrawOffsets(fw::DC& dc, int width, int height) const;
    void DrawGrid(fw::DC& dc, int height) const;
    void DrawHighlight(fw::DC& dc, int height) const;
    void DrawBytes(fw::DC& dc, int height) const;
    // Scrolls the cursor line to the top, repaints and announces the cursor.
    void CursorMoved();
    bool HasData() const { return m_pData && m_nSize > 0; }
    uint64_t Remaining() const;  // bytes from the cursor to the end; 0 without a valid cursor

    const uint8_t* m_pData = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nLineCount = 0;
    uint64_t m_nCursor = kNone;
    uint64_t m_nCursorLine = kNone;
    int m_nActivePane = 0;  // 0 hex cells, 1 character cells
    QFont m_Font;
    int m_nFontPixels = 11;
    int m_nOffsetWidth = 0;
    int m_nLineHeight = 1;
    int m_nHexWidth = 0;
    int m_nHexHeight = 0;
    int m_nCharWidth = 0;
    int m_nCharHeight = 0;
    int m_nHeaderHeight = 0;
    int m_nOffsetLeft = 0;
    int m_nOffsetRight = 0;
    std::array<std::pair<int, int>, 16> m_HexCells{};
    std::array<std::pair<int, int>, 16> m_CharCells{};
    uint64_t m_nScrollScale = 1;
    uint64_t m_nScrollMax = 0;
    uint64_t m_nTopLine = 0;  // the first line shown
    bool m_bSyncingBar = false;
};
