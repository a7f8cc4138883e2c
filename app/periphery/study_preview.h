#pragma once
// The series preview (template 182): the files of a series one at a time, the first frame of the
// chosen one with its corner texts on the "Image" tab and its top-level elements on the "Header"
// tab. The dialog stores nothing.

#include "framework/dialog.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CDicomDirSeries;
class CDicomFile;
class CDicomHeader;
class CDicomTag;
class MCBitmap;
class QLineEdit;
class QSlider;
class QTabBar;
class QTreeWidget;

namespace periphery {

inline constexpr int kPreviewTemplate = 182;
inline constexpr int kPreviewSlider = 1002;
inline constexpr int kPreviewNumber = 1003;
inline constexpr int kPreviewSpin = 1004;
inline constexpr int kPreviewTabs = 1005;
inline constexpr int kPreviewImage = 1006;
inline constexpr int kPreviewList = 1007;
inline constexpr int kPreviewColumnCount = 5;

// Where a picture of `image` size is drawn in an area: scaled by the smaller of
// (area height - 2) / height and (area width - 2) / width, truncated, and centred (at 0 on a side
// the picture is not smaller than). Empty for a picture without width or height.
QRect PreviewFitRect(QSize area, QSize image);

// The file number after the spin button proposes `delta` (the up arrow proposes -1): current -
// delta, kept within 1..n (0 when n is 0). Any delta is safe.
int StepFileNumber(int current, int delta, int n);

// The window centre in modality units: stored centre x slope + intercept, rounded, when the data
// set has a rescale (a slope of 0 counts as 1); else the stored centre.
int PreviewWindowCentre(const CDicomHeader& header);

// The five columns of an element's row: "%04X, %04X", dictionary name, VR, length ("%d", or
// "FFFFFFFF" for an undefined length) and the value text cut to 8188 characters and "..." when
// longer than 8191.
std::array<QString, kPreviewColumnCount> PreviewRowTexts(const CDicomTag& tag, const QString& charset);

}  // namespace periphery

// The spin button: two arrows. The up arrow proposes a change of -1, the down arrow +1 (the
// position of an up-down control whose up arrow lowers it); the arrow keys do the same.
class MCSpinArrows : public QWidget {
public:
    explicit MCSpinArrows(QWidget* parent = nullptr);
    std::function<void(int delta)> onDelta;
    // Presses an arrow as the user would.
    void Step(bool up);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The image area: paints what its owner renders for its size. It takes no clicks.
class MCPreviewArea : public QWidget {
public:
    explicit MCPreviewArea(QWidget* parent = nullptr);
    std::function<QImage(QSize)> render;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class MCDlgStudyPreview : public fw::Dialog {
public:
    // The caller shows it modally and destroys it. Without a parent the active window owns it.
    explicit MCDlgStudyPreview(CDicomDirSeries* series, QWidget* parent = nullptr);
    ~MCDlgStudyPreview() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Reads file m_nFileNumber (its first frame), refills the list and repaints the area.
    void ReadFile();
    int ImageCount() const;
    // The area's picture at the given size: black, the preview fitted, the corner texts over it.
    QImage RenderArea(QSize size) const;
    // The picture made from the preview bitmap (null without one).
    const QImage& PreviewPicture() const { return m_Picture; }

    CDicomDirSeries* m_pSeries = nullptr;  // not owned
    std::unique_ptr<CDicomFile> m_pFile;
    std::unique_ptr<MCBitmap> m_pPreview;
    int m_nFileNumber = 0;  // 1-based; 0 for a series without images

    MCPreviewArea* m_Image = nullptr;
    QTreeWidget* m_List = nullptr;
    QSlider* m_Slider = nullptr;
    QLineEdit* m_Edit = nullptr;
    MCSpinArrows* m_Spin = nullptr;
    QTabBar* m_Tabs = nullptr;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    void FillHeaderList();
    void FreeFile();
    void OnSliderMoved();
    void OnSliderReleased();
    void OnSpinDelta(int delta);
    void OnTabChanged(int index);

    QImage m_Picture;
    bool m_bMovingSlider = false;  // the dialog itself is setting the slider
};
