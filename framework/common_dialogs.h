#pragma once
// The standard choosers: colour, font, files and folders, printer and page setup. Each one asks
// its hook first (tests answer there) and otherwise shows Qt's dialog.

#include "framework/hooks.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <optional>

class QPrinter;
class QWidget;

namespace fw {

// The chosen colour, or nothing when cancelled; choice.custom comes back as the user left it.
std::optional<QColor> chooseColor(QWidget* owner, ColorChoice& choice);
// Screen fonts, no effects.
std::optional<QFont> chooseFont(QWidget* owner, const QFont& initial);
// Chosen paths (one unless OpenMany); empty when cancelled. choice.filterIndex is updated.
QStringList chooseFiles(QWidget* owner, FileChoice& choice);
// offerPageRange false: the dialog offers no page range (the job prints every page).
bool printDialog(QWidget* owner, QPrinter& printer, bool offerPageRange = true);
// The print dialog as Print Setup, which chooses the printer and its settings and prints nothing:
// titled "Print Setup", its accept button OK, no page range. Answered by hooks().print as well.
bool printSetupDialog(QWidget* owner, QPrinter& printer);
bool pageSetupDialog(QWidget* owner, QPrinter& printer);
void showHelp(unsigned context);

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" -> Qt name filters whose patterns are the ones
// after each display text ("*.*" matches names without a dot too).
QStringList nameFilters(const QString& filter);

}  // namespace fw
