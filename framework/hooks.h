#pragma once
// Every modal piece of the user interface can be answered by a test through these hooks. An empty
// hook means "show the real thing".

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QPrinter;

namespace fw {

enum class Icon;
class Dialog;

struct FileChoice {
    enum class Mode { Open, OpenMany, Save, Folder };
    Mode mode = Mode::Open;
    QString title;
    QString folder;       // starting folder
    QString fileName;     // proposed name (save)
    QString filter;       // "Text (*.txt)|*.txt|All Files (*.*)|*.*|" style, display texts kept
    QString defaultExt;   // without the dot; added to a saved name that has none
    int filterIndex = 1;  // 1-based, in and out
    // Compression quality 1..100 of an image save dialog, in and out; 0 where there is none.
    int quality = 0;
};

struct ColorChoice {
    QColor initial;
    // The 16 custom colours as 0x00BBGGRR; the dialog may change them.
    std::array<std::uint32_t, 16> custom{};
};

// Mistakes of the program's own code that the framework catches: debug builds stop there, release
// builds log them and carry on safely.
enum class Misuse {
    MessageOffUiThread,  // fw::messageBox called from a worker thread; detail = the message text
    MessageNotShown,     // a ThreadMessages went with messages nobody showed; detail = the texts
    ProfileAfterClose,   // a settings write after the store's owner went; detail = section/key
};

struct Hooks {
    std::function<int(const QString& text, Icon icon, int buttons)> messageBox;
    // Answers every box with its caption as well; when set it is asked in place of messageBox.
    std::function<int(const QString& caption, const QString& text, Icon icon, int buttons)>
        captionedMessageBox;
    // Set by tests that provoke a misuse on purpose: it is handed here (from the thread that made
    // it, so the hook must be thread-safe) instead of stopping a debug build.
    std::function<void(Misuse what, const QString& detail)> misuse;
    // Returns the chosen command id, 0 for none.
    std::function<int(int menuId, QPoint global)> popup;
    // Runs after OnInitDialog; drives the dialog and returns its result (EndDialog inside wins).
    std::function<int(Dialog& dialog)> dialog;
    std::function<std::optional<QColor>(ColorChoice& choice)> color;
    std::function<std::optional<QFont>(const QFont& initial)> font;
    // Chosen paths; empty = cancelled. May change choice.filterIndex.
    std::function<QStringList(FileChoice& choice)> file;
    std::function<bool(QPrinter& printer)> print;
    std::function<bool(QPrinter& printer)> pageSetup;
    std::function<void(unsigned context)> help;
    // Receives what fw::openUrl would hand to the desktop (a web address, a "mailto:" text).
    std::function<bool(const QString& url)> openUrl;
};

Hooks& hooks();
// Clears every hook (tests call it between cases).
void resetHooks();

// Reports a misuse: to hooks().misuse when set; otherwise logged, and fatal in debug builds.
void reportMisuse(Misuse what, const QString& detail);

}  // namespace fw
