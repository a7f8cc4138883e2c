#pragma once
// The save-file dialog of the image exports: Qt's own (non-native) file dialog with a group
// "Compression" under its file list, whose quality slider, number field and spin are enabled
// while the selected file type names JPEG. The file types read as the program names them. The
// quality stays in the object for the caller.

#include <QAbstractSpinBox>
#include <QFileDialog>
#include <QFont>
#include <QString>
#include <functional>

class MCEditDisabled;
class QFrame;
class QGroupBox;
class QLabel;
class QSlider;

// Arrows only: each step is handed on as the up-down control's position change, where "up" is a
// step of -1.
class MCQualitySpin : public QAbstractSpinBox {
public:
    explicit MCQualitySpin(QWidget* parent = nullptr);
    std::function<void(int delta)> onDeltaPos;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

class MCSaveDialog : public QFileDialog {
public:
    // Save mode, overwrite prompt, default extension "bmp"; filter in the "Text|*.txt||" form.
    MCSaveDialog(const QString& fileName, const QString& filter, QWidget* parent);
    ~MCSaveDialog() override;

    // Where the dialog opens when not empty (the caller's initial folder).
    void SetInitialFolder(const QString& folder);
    // Asks fw::hooks().file first, else runs the dialog: fw::IdOk or fw::IdCancel. On OK the
    // path and m_nQuality hold the choice.
    int DoModal();
    QString GetPathName() const { return m_strPathName; }
    int GetFilterIndex() const { return m_nFilterIndex; }  // 1-based

    // Puts the controls in step with m_nQuality and the file type; DoModal calls it first.
    bool OnInitDialog();
    // A position change of the spin: "up" is a negative delta and raises the quality.
    void OnDeltaPosSpin(int delta);
    // The slider moved: its position becomes the quality.
    void OnHScroll();
    // Enables the group while the selected file type's text holds "JPEG" or "HTML".
    void UpdateCompressionControls();

    // The extension a name typed without one takes under the filter at that 1-based index: the
    // filter's first pattern's, "bmp" when it has none.
    static QString DefaultExtension(const QString& filter, int filterIndex);
    // The path with "." and that extension added unless its file name ends in an image type's
    // extension or one of the filter's: "CT.0001" and "DOE^J.R.-Panoramic-1" get it too.
    static QString WithDefaultExtension(const QString& path, const QString& filter, int filterIndex);
    // The typed name gets the type's extension as WithDefaultExtension gives it, then Qt's checks.
    void accept() override;

    int m_nQuality = 95;
    QGroupBox* m_GroupBox = nullptr;
    MCEditDisabled* m_QualityEdit = nullptr;
    QSlider* m_QualitySlider = nullptr;
    MCQualitySpin* m_QualitySpin = nullptr;
    QLabel* m_BetterLabel = nullptr;
    QLabel* m_SmallerLabel = nullptr;
    QFrame* m_EditFrame = nullptr;
    QFont m_Font;

private:
    int SelectedFilterIndex() const;
    void ShowQuality();
    void FollowFilter();

    QString m_strFileName;
    QString m_strFilter;
    QString m_strFolder;
    QString m_strPathName;
    QStringList m_NameFilters;
    int m_nFilterIndex = 1;
};
