#pragma once
// The modal dialog in which the user writes or edits the text of a text annotation, takes it from a
// header element if wanted, and chooses its font and colour. It never touches an annotation list: it
// fills its own item, which the caller reads after OK together with the "Apply to all frames" check.

#include "framework/dc.h"
#include "framework/dialog.h"
#include "volume/annotation.h"

#include <QString>

class CKelvaneDoc;
class QCheckBox;
class QLineEdit;

class MCDlgAddAnnotation : public fw::Dialog {
public:
    enum {
        IDD = 184,
        IDC_HELP_BUTTON = 1014,
        IDC_FONT = 1015,
        IDC_COLOR = 1016,
        IDC_ANNOTATION_TEXT = 1017,
        IDC_FROM_HEADER = 1018,
        IDC_APPLY_TO_ALL = 1019,
    };
    static constexpr int kMaxTextChars = 64;
    static constexpr unsigned kHelpContext = 0x20000 + IDD;

    // A new text item in the current annotation style, sized for the document's active image.
    MCDlgAddAnnotation(QWidget* parent, CKelvaneDoc* doc);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnFont();
    void OnFromHeader();
    void OnApplyToAll();
    void OnColor();
    void OnHelp();

    QCheckBox* m_ctlApplyToAll = nullptr;
    QLineEdit* m_ctlAnnotationText = nullptr;
    QString m_strAnnotationText;
    int m_bApplyToAllFrames = 0;
    MCAnnotation m_AnnotationItem{MCAnnotation::Text};
    QString m_strDialogTitle = QStringLiteral("Add Annotation");
    CKelvaneDoc* m_pDoc = nullptr;
    // The font handed to the font dialog; its height is kept in points between the dialogs.
    fw::LogFont m_lfFont;

protected:
    void DoDataExchange(fw::DataExchange& dx) override;

private:
    void FocusText(bool selectAll);
};
