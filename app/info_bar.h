#pragma once
// The band above the view: one line of patient and study data of the loaded series on pale yellow,
// and at its right end a slider over the series' frames that moves the current frame.

#include <QFont>
#include <QString>
#include <QWidget>

class MCFrameDocument;
class QSlider;

class MCInfoBar : public QWidget {
public:
    static constexpr int kSliderId = 1000;
    static constexpr int kSliderWidth = 150;
    static constexpr int kBorderLeft = 6, kBorderRight = 6, kBorderTop = 4, kBorderBottom = 4;

    explicit MCInfoBar(QWidget* parent = nullptr);

    // Stores the document (not owned; null for none), sets the slider over its frames and rebuilds
    // the text.
    void SetDocument(MCFrameDocument* doc);
    MCFrameDocument* GetDocument() const { return m_pDoc; }
    // Moves the slider to the document's current frame without running the slider's command.
    void SyncSlider();
    // The line shown for a document (or null).
    static QString BuildText(const MCFrameDocument* doc);

    const QString& text() const { return m_strText; }
    QSlider* slider() const { return m_pSlider; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSliderMoved(int position);
    // Gives the keyboard back to the view (or the frame without one).
    void onScrollEnded();
    // Height of the text wrapped into width pixels.
    int textHeight(int width) const;

    QString m_strText;
    QFont m_font;
    QSlider* m_pSlider = nullptr;
    MCFrameDocument* m_pDoc = nullptr;
};
