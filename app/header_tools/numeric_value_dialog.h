#pragma once
// "Number": the values of one numeric element, one entry a value, so that a multi-valued element
// reads value by value. It only reads the element.

#include "framework/dialog.h"

#include <QString>
#include <QStringList>

class CDicomTag;
class QListWidget;

class MCDlgTagNumberSmall : public fw::Dialog {
public:
    enum { IDD = 34420, IDC_LIST = 33030, IDC_LABEL = 33091 };

    MCDlgTagNumberSmall(const CDicomTag* tag, QWidget* parent = nullptr);
    ~MCDlgTagNumberSmall() override;

    // The caption for a VR ("Signed Short" ... "Desimal String"); empty for a VR outside the table.
    static QString CaptionOf(const QString& vr);
    // The entries the element lists (what OnInitDialog appends).
    static QStringList ValuesOf(const CDicomTag& tag);

    QListWidget* List() const;
    bool OnInitDialog() override;
    void AddValue(const QString& text);

    QString m_strLabel;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    const CDicomTag* m_pTag;
};
