#pragma once
// Dialogs built from a control table by template id, with dialog data exchange. Places and sizes in
// the table are dialog units, scaled to pixels by the dialog font's base units.

#include "framework/commands.h"

#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace fw {

enum class Ctl {
    Static,
    Edit,
    MultiEdit,
    Button,
    DefButton,
    CheckBox,
    Radio,
    GroupBox,
    ComboList,
    ComboEdit,
    ListBox,
    Slider,
    Progress,
    Frame,
    Custom
};

// Style bits of a control.
enum CtlStyle : unsigned {
    GroupStart = 1,  // first radio button of a group
    Disabled = 2,
    Hidden = 4,
    ReadOnly = 8,  // edits
    Password = 16,
    NumberOnly = 32,
};

struct ControlDef {
    int id = -1;
    Ctl kind = Ctl::Static;
    QString text;
    int x = 0, y = 0, cx = 0, cy = 0;               // dialog units
    unsigned style = 0;                             // CtlStyle bits
    std::function<QWidget*(QWidget* parent)> make;  // Ctl::Custom

    ControlDef() = default;
    ControlDef(int id, Ctl kind, QString text, int x, int y, int cx, int cy, unsigned style = 0,
               std::function<QWidget*(QWidget*)> make = {})
        : id(id), kind(kind), text(std::move(text)), x(x), y(y), cx(cx), cy(cy), style(style),
          make(std::move(make))
    {}
    bool has(CtlStyle s) const { return (style & s) != 0; }
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    int cx = 0, cy = 0;  // dialog units
    QString fontFamily = QStringLiteral("MS Shell Dlg");
    int fontPoints = 8;
    std::vector<ControlDef> controls;
};

// Template store, filled by the owners of the dialogs (tables in the program's resources).
void registerDialogTemplate(const DialogTemplate& t);
const DialogTemplate* findDialogTemplate(int id);
// Every registered template id, ascending.
std::vector<int> dialogTemplateIds();

// Dialog-unit scaling: x pixels = x * baseX / 4, y pixels = y * baseY / 8, rounded.
struct DialogUnits {
    int baseX = 6, baseY = 13;
    static DialogUnits forFont(const QFont& font);
    QRect toPixels(int x, int y, int cx, int cy) const;
    int xToPixels(int x) const;
    int yToPixels(int y) const;
};

class DataExchange;

class Dialog : public QDialog, public CmdTarget {
public:
    Dialog(int templateId, QWidget* parent = nullptr);
    ~Dialog() override;
    int templateId() const { return templateId_; }

    // Runs OnInitDialog, then the modal loop (or hooks().dialog); returns the EndDialog result.
    int DoModal();
    void EndDialog(int result);
    bool ended() const { return ended_; }
    int result() const { return result_; }
    QWidget* GetDlgItem(int id) const;
    template <class W>
    W* item(int id) const
    {
        return qobject_cast<W*>(GetDlgItem(id));
    }
    // Control ids in creation order.
    std::vector<int> controlIds() const;
    // Runs DoDataExchange; false when a check failed (its message was shown, focus on the control).
    bool UpdateData(bool save = true);
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);
    const DialogUnits& units() const { return units_; }

    // Prepares the dialog without the modal loop (tests drive it after show()).
    void initialize();
    // Presses a button as the user would: OnOK, OnCancel or the mapped command.
    void clickButton(int id);

    // Control notifications other than button clicks.
    enum class Notify { Change, SelChange, DblClk, KillFocus, SetFocus, Scroll };
    void mapNotify(int id, Notify code, std::function<void()> handler);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Escape, the close box and Enter come here as the user's cancel and OK.
    void reject() override;
    void accept() override;

protected:
    virtual void DoDataExchange(DataExchange& dx);
    void closeEvent(QCloseEvent* e) override;

private:
    void build();
    void connectControl(int id, QWidget* w);
    void fire(int id, Notify code);
    int templateId_;
    bool initialized_ = false;
    bool ended_ = false;
    int result_ = 0;
    DialogUnits units_;
    std::map<int, QWidget*> items_;
    std::vector<int> order_;
    std::multimap<std::pair<int, int>, std::function<void()>> notify_;
};

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saving) : dialog_(dialog), saving(saving) {}
    Dialog& dialog_;
    const bool saving;
    bool failed() const { return failed_; }

    void text(int id, QString& v);
    void text(int id, int& v);
    void text(int id, double& v);
    void check(int id, int& v);  // 0, 1, 2
    void check(int id, bool& v);
    void radio(int firstId, int& v);  // index in the group of firstId, -1 = none
    void cbIndex(int id, int& v);
    void cbString(int id, QString& v);
    void slider(int id, int& v);
    // Checks of entered values: when a value is wrong the framework's message is shown.
    void maxChars(int id, const QString& v, int n);
    void minMax(int id, int v, int lo, int hi);
    void minMax(int id, double v, double lo, double hi);

    void fail(int id, const QString& message);

private:
    bool failed_ = false;
};

}  // namespace fw
