#pragma once
// The colour chooser shared by the program's dialogs. Its 16 custom colours are kept in the settings
// section "Custom Colors" (keys "0".."15"; white when missing) and survive between runs.

#include "framework/format.h"

#include <optional>

class QWidget;

// The process-wide custom colours: what the settings hold, and the array handed to the dialog.
struct MCCustomColorTable {
    fw::ColorRef stored[16];
    fw::ColorRef dialog[16];
};
extern MCCustomColorTable CustomColorTable;
// Set until the table has been read from the settings.
extern bool CustomColorsNotLoaded;

enum : unsigned { CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2 };

class MCColorDialog {
public:
    explicit MCColorDialog(fw::ColorRef initial = 0, unsigned flags = 0, QWidget* parent = nullptr);
    virtual ~MCColorDialog() = default;

    // Runs the chooser, then saves the changed custom colours; returns IdOk or IdCancel.
    int DoModal();
    fw::ColorRef GetColor() const { return m_cc.rgbResult; }

    static void LoadCustomColors();
    static void SaveCustomColors();

    // The whole usual sequence: load the table once, open with the colour, return the choice.
    static std::optional<fw::ColorRef> Choose(QWidget* owner, fw::ColorRef initial);

    struct {
        QWidget* hwndOwner = nullptr;
        fw::ColorRef rgbResult = 0;
        fw::ColorRef* lpCustColors = nullptr;  // 16 entries
        unsigned Flags = 0;
    } m_cc;
};
