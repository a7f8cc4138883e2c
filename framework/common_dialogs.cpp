/*
 * Shows the standard choosers for colour, font, files and folders, printing and page setup. Each
 * one first hands the request to its hook from hooks() when that hook is set, and otherwise runs
 * Qt's non-native dialog. File filters arrive as one string of display|pattern pairs, which
 * nameFilters turns into Qt name filters before chooseFiles applies them. Print and Print Setup
 * share runPrintDialog; they differ only in whether a page range is offered and in the dialog's
 * title and accept button. Choices passed by reference carry state back to the caller: the custom
 * colours and the 1-based filter index.
 */
#include "framework/common_dialogs.h"

#include "framework/format.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace fw {

std::optional<QColor> chooseColor(QWidget* owner, ColorChoice& choice)
{
    if (hooks().color)
        return hooks().color(choice);
    // Custom colours are loaded into Qt's shared custom palette before the dialog opens. They are
    // read back afterwards whether or not the user accepted, so palette edits survive a cancel.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, toQColor(choice.custom[size_t(i)]));
    QColorDialog dlg(choice.initial, owner);
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    const bool ok = dlg.exec() == QDialog::Accepted;
    for (int i = 0; i < 16; ++i)
        choice.custom[size_t(i)] = fromQColor(QColorDialog::customColor(i));
    if (!ok)
        return std::nullopt;
    return dlg.selectedColor();
}

std::optional<QFont> chooseFont(QWidget* owner, const QFont& initial)
{
    if (hooks().font)
        return hooks().font(initial);
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, initial, owner, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok)
        return std::nullopt;
    return f;
}

QStringList nameFilters(const QString& filter)
{
    QStringList parts = filter.split(u'|');
    QStringList out;
    // The parts are walked in pairs, and an odd trailing part has no pattern and is dropped.
    // "A|B|C|D||" splits into A, B, C, D, "", "", so pairs start at 0 and 2. At index 4 the
    // display text is empty and the loop stops.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString display = parts[i];
        if (display.isEmpty())
            break;
        QStringList pats = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : pats) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // For "All Files (*.*)" the pattern becomes *, and the group "(*.*)" differs from "(*)",
        // so the filter becomes "All Files (*.*) (*)". For "Text (*.txt)" the group already equals
        // "(*.txt)", so the text is kept as it is.
        const QString joined = pats.join(u' ');
        // Qt reads the patterns from the last parenthesised group of the text.
        if (display.endsWith(u')') && display.mid(display.lastIndexOf(u'(')) == u'(' + joined + u')')
            out << display;
        else
            out << display + QStringLiteral(" (") + joined + u')';
    }
    return out;
}

QStringList chooseFiles(QWidget* owner, FileChoice& choice)
{
    if (hooks().file)
        return hooks().file(choice);
    QFileDialog dlg(owner, choice.title, choice.folder);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = nameFilters(choice.filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex is 1-based. A value of 0 or one past the list leaves the dialog's own
        // initial selection.
        if (choice.filterIndex >= 1 && choice.filterIndex <= filters.size())
            dlg.selectNameFilter(filters[choice.filterIndex - 1]);
    }
    switch (choice.mode) {
    case FileChoice::Mode::Open: dlg.setFileMode(QFileDialog::ExistingFile); break;
    case FileChoice::Mode::OpenMany: dlg.setFileMode(QFileDialog::ExistingFiles); break;
    case FileChoice::Mode::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!choice.defaultExt.isEmpty())
            dlg.setDefaultSuffix(choice.defaultExt);
        break;
    case FileChoice::Mode::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!choice.fileName.isEmpty())
        dlg.selectFile(choice.fileName);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    // Matching back by text works because setNameFilters received these same strings. With no
    // filters, indexOf finds nothing and filterIndex keeps its old value.
    const int idx = filters.indexOf(dlg.selectedNameFilter());
    if (idx >= 0)
        choice.filterIndex = idx + 1;
    return dlg.selectedFiles();
}

namespace {

enum class PrintDialogUse { Print, Setup };

bool runPrintDialog(QWidget* owner, QPrinter& printer, bool offerPageRange, PrintDialogUse use)
{
    // Without a page range, the printer is reset to all pages before either the hook or the dialog
    // sees it. A range left over from an earlier job therefore cannot carry into this one.
    if (!offerPageRange) {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
    if (hooks().print)
        return hooks().print(printer);
    QPrintDialog dlg(&printer, owner);
    if (!offerPageRange)
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (use == PrintDialogUse::Setup) {
        // Qt's dialog is made for a job: titled "Print", its accept button reads "Print". As Print
        // Setup it only chooses, so neither may promise a print. The accept button is the OK button
        // of the dialog's own button box (the properties dialog inside has a box of its own).
        dlg.setWindowTitle(QStringLiteral("Print Setup"));
        for (QDialogButtonBox* box : dlg.findChildren<QDialogButtonBox*>(Qt::FindDirectChildrenOnly))
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
                ok->setText(QStringLiteral("OK"));
    }
    return dlg.exec() == QDialog::Accepted;
}

}  // namespace

bool printDialog(QWidget* owner, QPrinter& printer, bool offerPageRange)
{
    return runPrintDialog(owner, printer, offerPageRange, PrintDialogUse::Print);
}

bool printSetupDialog(QWidget* owner, QPrinter& printer)
{
    // Setup always passes false, so opening it also clears any page range stored in the printer.
    return runPrintDialog(owner, printer, false, PrintDialogUse::Setup);
}

bool pageSetupDialog(QWidget* owner, QPrinter& printer)
{
    if (hooks().pageSetup)
        return hooks().pageSetup(printer);
    QPageSetupDialog dlg(&printer, owner);
    return dlg.exec() == QDialog::Accepted;
}

void showHelp(unsigned context)
{
    // No help file ships; the hook is where a help viewer would be attached.
    if (hooks().help)
        hooks().help(context);
}

}  // namespace fw
