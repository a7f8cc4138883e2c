#pragma once
// The modal "Paraxial line properties" dialog: the distance between generated paraxial lines and
// their full length, both in pixels, with the equivalent in millimetres beside each where the series
// has a pixel spacing. The values come from the user options "Paraxial Distance" and "Paraxial
// Length" and go back there on OK.

#include "framework/dialog.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class MCImage;

// The up-down control of the dialog: two arrow buttons stacked, up above down. A press calls the
// handler with the change the control proposes: -1 for up, +1 for down.
class MCArrowPair : public QWidget {
public:
    explicit MCArrowPair(QWidget* parent = nullptr);
    void setHandler(std::function<void(int delta)> handler) { m_handler = std::move(handler); }
    void press(int delta);  // as a click on the up (-1) or down (+1) arrow
    QWidget* upButton() const { return m_pUp; }
    QWidget* downButton() const { return m_pDown; }

private:
    QWidget* m_pUp = nullptr;
    QWidget* m_pDown = nullptr;
    std::function<void(int)> m_handler;
};

// "(%.2f mm)" of a pixel count at `spacing` millimetres a pixel, the spacing taken to the nearest
// hundredth of a millimetre first.
QString ParaxialMillimetreLabel(double spacing, uint32_t pixels);

class MCDlgParaxialProperties : public fw::Dialog {
public:
    enum {
        IDD = 196,
        IDC_DISTANCE = 1059,
        IDC_DISTANCE_SPIN = 1060,
        IDC_LENGTH = 1061,
        IDC_LENGTH_SPIN = 1062,
        IDC_DISTANCE_LABEL = 1086,
        IDC_LENGTH_LABEL = 1087,
    };
    // Largest value stored on OK; a larger value typed into an edit is stored as this.
    static constexpr uint32_t kMaxStored = 65535;

    explicit MCDlgParaxialProperties(QWidget* parent = nullptr);

    // What the caller passes: both maxima the smaller of the current frame image's width and height,
    // 512 without an image; a spacing of 0 (or one that is not a positive number) as 1.0.
    static uint32_t MaximumFor(const MCImage* frameImage);
    static double SpacingOrOne(double spacing);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDeltaPosDistance(int delta);
    void OnDeltaPosLength(int delta);

    // Set by the caller before the dialog is shown.
    uint32_t m_nMaxLength = 512;
    uint32_t m_nMaxDistance = 512;
    QString m_strDistanceLabel;
    QString m_strLengthLabel;
    double m_dSpacing = 1.0;
    double m_dSpacing2 = 1.0;  // the second pixel-spacing value; not used by the dialog
    // The series has a pixel spacing. Without one the labels stay empty: the edits already count
    // pixels, and a figure in millimetres would be made up.
    bool m_bSpacingKnown = true;
    uint32_t m_nDistance = 0;
    uint32_t m_nLength = 0;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formatLabels();
    QString spacingLabel(uint32_t pixels) const;
};
