#pragma once
// "DICOM Tags": the top-level elements of a data set, narrowed by five tabs and two hide flags, with
// the viewers of sequences, byte strings and numbers, and an export of the whole data set as UTF-16
// text. It doubles as a picker: OK hands back the selected row's element and value text. It works
// on its own copy of the data set (without the pixel data), taken when it is built.

#include "framework/dialog.h"

#include <QString>

#include <cstdint>
#include <memory>

class CDicomHeader;
class QTabBar;
class QTreeWidget;

class MCDlgListTags : public fw::Dialog {
public:
    enum {
        IDD = 185,
        IDC_TABS = 1005,
        IDC_LIST = 1007,
        IDC_HIDE_ZERO = 1022,
        IDC_HIDE_PRIVATE = 1023,
        IDC_EXPORT = 1024,
        IDC_HELP = 1014,
    };
    static constexpr unsigned kHelpContext = 0x1806F;
    static constexpr int kTabCount = 5;
    static constexpr int kPickTextLimit = 511;

    // header: the data set to list (null: an empty list); pathName: the file it stands for, which
    // names the export.
    MCDlgListTags(const CDicomHeader* header, const QString& pathName, QWidget* parent = nullptr);
    ~MCDlgListTags() override;

    // Whether a tab shows the element.
    static bool TabAdmits(int tab, uint16_t group, uint16_t element);
    // "a.b-Header.txt" for ".../a.b.c".
    static QString DefaultExportName(const QString& pathName);
    // The copy of the data set the dialog lists; null without a header.
    const CDicomHeader* GetHeaderCopy() const { return m_pHeader.get(); }

    QTreeWidget* List() const;
    QTabBar* Tabs() const;

    bool OnInitDialog() override;
    void OnOK() override;
    void FillList();
    void OnTabChange();
    void OnHideFields();
    void OnDblClkList();
    void OnHelp();
    void OnExportText();

    int m_bHideZeroLength = 0;
    int m_bHidePrivate = 0;
    QString m_strTagValue;
    int m_nTagGroup = -1;
    int m_nTagElement = -1;
    QString m_strCaption;
    int m_nTab = 0;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    std::unique_ptr<CDicomHeader> m_pHeader;
    QString m_strPathName;
    bool m_bFillingTabs = false;
};
