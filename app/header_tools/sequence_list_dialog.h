#pragma once
// "SQ Tag List": the elements of one item of a sequence, the item picked under "Block:". Nested
// sequences open another list over this one, to any depth. It only reads the elements it is given.

#include "framework/dialog.h"

#include <QString>

class CDicomHeader;
class CDicomTag;
class QComboBox;
class QTreeWidget;

class MCDlgSQListTag : public fw::Dialog {
public:
    enum { IDD = 186, IDC_ITEMS = 1026, IDC_LIST = 1007, IDC_HIDE_ZERO = 1022, IDC_HIDE_PRIVATE = 1023 };
    static constexpr const char* kEmptySequence = "The sequence is empty    ";

    // The header outlives the dialog; charset is the Specific Character Set the values start with.
    MCDlgSQListTag(const CDicomHeader& header, const QString& charset, QWidget* parent = nullptr);
    ~MCDlgSQListTag() override;

    QTreeWidget* List() const;
    QComboBox* Items() const;
    const QString& GetCharset() const { return m_strCharset; }

    bool OnInitDialog() override;
    void FillItems();
    void FillList();
    void OnHideFields();
    void OnItemChange();
    void OnDblClkList();

    static bool IsGroupLengthRow(uint16_t group, uint16_t element);
    static bool IsUnknownTagRow(uint16_t group, uint16_t element);

    const CDicomTag* m_pSequenceTag = nullptr;
    int m_bHideZeroLength = 0;
    int m_bHidePrivate = 0;
    int m_nItem = 0;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    const CDicomHeader& m_Header;
    QString m_strCharset;
};
