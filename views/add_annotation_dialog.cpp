/*
 * Sets up and runs the annotation dialog. A template registered once supplies the controls. The
 * constructor seeds m_AnnotationItem from the application's annotation style and the active
 * image's size, and OnInitDialog pushes the text and the apply-to-all flag into the controls. The
 * font, colour and header handlers edit the item directly. m_lfFont mirrors the item's font for
 * the font chooser, and OnOK copies the typed text into the item before closing.
 */
#include "views/add_annotation_dialog.h"

#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "framework/app_windows.h"
#include "framework/common_dialogs.h"
#include "framework/message_box.h"
#include "framework/numeric.h"
#include "imaging/controls/color_dialog.h"
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/header_list_opener.h"
#include "views/kelvane_doc.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cmath>

namespace {

void registerTemplate()
{
    // The static initializer runs its lambda once per process, on the first dialog built.
    // Coordinates are given in dialog units, and -1 marks controls that are never addressed.
    static const bool once = [] {
        using fw::Ctl;
        using D = MCDlgAddAnnotation;
        fw::DialogTemplate t;
        t.id = D::IDD;
        t.caption = QStringLiteral("Add Annotation");
        t.cx = 240;
        t.cy = 115;
        t.controls = {
            {-1, Ctl::Frame, QString(), 7, 7, 226, 82},
            {-1, Ctl::Static, QStringLiteral("Annotation"), 12, 25, 80, 8},
            {D::IDC_ANNOTATION_TEXT, Ctl::Edit, QString(), 12, 36, 144, 14},
            {-1, Ctl::Frame, QString(), 160, 7, 1, 63},
            {D::IDC_FROM_HEADER, Ctl::Button, QStringLiteral("From Header..."), 166, 11, 61, 14},
            {-1, Ctl::Frame, QString(), 160, 30, 73, 1},
            {D::IDC_FONT, Ctl::Button, QStringLiteral("Font..."), 166, 35, 61, 14},
            {D::IDC_COLOR, Ctl::Button, QStringLiteral("Color..."), 166, 51, 61, 14},
            {-1, Ctl::Frame, QString(), 7, 69, 226, 1},
            {D::IDC_APPLY_TO_ALL, Ctl::CheckBox, QStringLiteral("Apply to all frames"), 12, 75, 103, 8},
            {fw::IdOk, Ctl::DefButton, QStringLiteral("OK"), 77, 94, 50, 14},
            {fw::IdCancel, Ctl::Button, QStringLiteral("Cancel"), 130, 94, 50, 14},
            {D::IDC_HELP_BUTTON, Ctl::Button, QStringLiteral("Help..."), 183, 94, 50, 14},
        };
        fw::registerDialogTemplate(t);
        return true;
    }();
    (void)once;
}

// Called in the base-class initializer, so the template exists before fw::Dialog looks up IDD.
int registered(int id)
{
    registerTemplate();
    return id;
}

// The height of a chosen font in device units of a `dpi` display, negative as a character height;
// 0 for a font without a size.
int DeviceHeight(const QFont& font, int dpi)
{
    // A pixel size wins; otherwise points are converted to device units. For example, 12 pt at 96
    // dpi gives -lround(12*96/72) = -16.
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    if (font.pointSizeF() > 0.0)
        return -int(std::lround(font.pointSizeF() * dpi / 72.0));
    return 0;
}

int VerticalDpi(const QWidget* w)
{
    // Falls back to 96 when there is no widget or the reported dpi is not positive.
    const int dpi = w ? w->logicalDpiY() : 0;
    return dpi > 0 ? dpi : 96;
}

}  // namespace

MCDlgAddAnnotation::MCDlgAddAnnotation(QWidget* parent, CKelvaneDoc* doc)
    : fw::Dialog(registered(IDD), parent), m_pDoc(doc)
{
    m_ctlApplyToAll = item<QCheckBox>(IDC_APPLY_TO_ALL);
    m_ctlAnnotationText = item<QLineEdit>(IDC_ANNOTATION_TEXT);
    mapCommand(IDC_FONT, [this] { OnFont(); });
    mapCommand(IDC_FROM_HEADER, [this] { OnFromHeader(); });
    mapCommand(IDC_APPLY_TO_ALL, [this] { OnApplyToAll(); });
    mapCommand(IDC_COLOR, [this] { OnColor(); });
    mapCommand(IDC_HELP_BUTTON, [this] { OnHelp(); });

    MCAnnotation& item = m_AnnotationItem;
    // Creates the font object if it is missing, so later steps may dereference m_pFont.
    if (!item.m_pFont)
        item.m_pFont = std::make_unique<MCAnnotationFont>();
    // Without application state, the item keeps its defaults.
    if (const MCAppState* app = AppState()) {
        // The face name is cut to kFaceNameChars - 1 characters; the same limit applies in OnFont.
        item.m_pFont->faceName = app->GetAnnoFontName().left(MCAnnotationFont::kFaceNameChars - 1);
        item.m_nLabelSize = app->m_nAnnoFontHeight;
        item.m_Color = ColorBytesFromColorRef(fw::ColorRef(app->m_clrAnno));
        // Bold maps to weight 800; anything else gets 400.
        item.m_pFont->weight = app->m_bAnnoBold ? 800 : 400;
        item.m_pFont->italic = app->m_bAnnoItalic ? 1 : 0;
        item.m_pFont->underline = app->m_bAnnoUnderline ? 1 : 0;
    }
    item.m_pFont->angle = 0.0;

    // Starts from a blank LogFont. Height holds points, the same value as m_nLabelSize.
    m_lfFont = fw::LogFont{};
    m_lfFont.height = item.m_nLabelSize;
    m_lfFont.weight = item.m_pFont->weight;
    m_lfFont.italic = item.m_pFont->italic != 0;
    m_lfFont.underline = item.m_pFont->underline != 0;
    m_lfFont.faceName = item.m_pFont->faceName;

    if (m_pDoc) {
        if (MCImage* image = m_pDoc->GetActiveOrFirstImage()) {
            item.m_nImageWidth = int32_t(image->GetWidth());
            item.m_nImageHeight = int32_t(image->GetHeight());
            // A label size of 0 means the style gives no height. UpdateFontSize then runs, after
            // the image size it may use has been stored.
            if (item.m_nLabelSize == 0)
                item.UpdateFontSize();
        }
    }
}

void MCDlgAddAnnotation::DoDataExchange(fw::DataExchange& dx)
{
    dx.text(IDC_ANNOTATION_TEXT, m_strAnnotationText);
    // Limits the text to kMaxTextChars (64) characters.
    dx.maxChars(IDC_ANNOTATION_TEXT, m_strAnnotationText, kMaxTextChars);
    dx.check(IDC_APPLY_TO_ALL, m_bApplyToAllFrames);
}

void MCDlgAddAnnotation::FocusText(bool selectAll)
{
    if (!m_ctlAnnotationText)
        return;
    // Selects the whole text, with the cursor at its end, only when asked and the text is not
    // empty.
    if (selectAll && !m_ctlAnnotationText->text().isEmpty()) {
        m_ctlAnnotationText->selectAll();
        m_ctlAnnotationText->end(true);
    }
    m_ctlAnnotationText->setFocus();
}

bool MCDlgAddAnnotation::OnInitDialog()
{
    // Without a document the dialog closes at once with -1.
    if (!m_pDoc) {
        EndDialog(-1);
        return false;
    }
    setWindowTitle(m_strDialogTitle);
    m_strAnnotationText = m_AnnotationItem.m_strText.value_or(QString());
    // The apply-to-all box is enabled only for multi-frame documents. Its value comes from the
    // document's flag.
    EnableItem(IDC_APPLY_TO_ALL, m_pDoc->GetFrameCount() > 1);
    m_bApplyToAllFrames = m_pDoc->m_bApplyAnnotationsToAll ? 1 : 0;
    // Pushes the members into the controls.
    UpdateData(false);
    if (!m_strAnnotationText.isEmpty() && m_ctlAnnotationText) {
        m_ctlAnnotationText->selectAll();
        m_ctlAnnotationText->end(true);
    }
    // The font dialog starts from the item's own font: an edited item may differ from the
    // current style the constructor took.
    if (const MCAnnotationFont* font = m_AnnotationItem.m_pFont.get()) {
        m_lfFont.weight = font->weight;
        m_lfFont.italic = font->italic != 0;
        m_lfFont.underline = font->underline != 0;
        m_lfFont.faceName = font->faceName;
    }
    // Height is taken from the item even when the item has no font object.
    m_lfFont.height = m_AnnotationItem.m_nLabelSize;
    EnableItem(IDC_FROM_HEADER, true);
    FocusText(false);
    return false;
}

void MCDlgAddAnnotation::OnFont()
{
    const int dpi = VerticalDpi(this);
    fw::LogFont lf = m_lfFont;
    // Converts points to negative device units for the chooser. For example, 12 pt at 96 dpi gives
    // -MulDiv(12,96,72) = -16.
    lf.height = -fw::MulDiv(m_lfFont.height, dpi, 72);
    if (const std::optional<QFont> chosen = fw::chooseFont(this, fw::makeFont(lf))) {
        // A font without a size keeps the size the item has.
        const int height = DeviceHeight(*chosen, dpi);
        // Converts back to points: -16 at 96 dpi gives -MulDiv(-16,72,96) = 12. When the chosen
        // font has no size, height is 0 and the previous points stay.
        const int points = height < 0 ? -fw::MulDiv(height, 72, dpi) : m_lfFont.height;
        m_lfFont.height = points;
        m_lfFont.weight = chosen->weight();
        m_lfFont.italic = chosen->italic();
        m_lfFont.underline = chosen->underline();
        m_lfFont.faceName = chosen->family().left(MCAnnotationFont::kFaceNameChars - 1);
        // The item's font is set from m_lfFont, so both describe the same font afterwards.
        MCAnnotation& item = m_AnnotationItem;
        item.m_nLabelSize = points;
        if (!item.m_pFont)
            item.m_pFont = std::make_unique<MCAnnotationFont>();
        item.m_pFont->weight = m_lfFont.weight;
        item.m_pFont->italic = m_lfFont.italic ? 1 : 0;
        item.m_pFont->underline = m_lfFont.underline ? 1 : 0;
        item.m_pFont->faceName = m_lfFont.faceName;
    }
    // Focus returns to the text box whether or not a font was chosen.
    FocusText(false);
}

void MCDlgAddAnnotation::OnFromHeader()
{
    if (!m_pDoc)
        return;
    HeaderListRequest request;
    request.parent = fw::mainFrame();
    request.header = m_pDoc->GetActiveHeader();
    request.caption = m_pDoc->GetPathName();
    // An item already linked to a header tag has that tag preselected in the list.
    if (m_AnnotationItem.m_bHeaderLinked && m_AnnotationItem.m_pHeaderTag) {
        request.tagGroup = m_AnnotationItem.m_pHeaderTag->GetGroup();
        request.tagElement = m_AnnotationItem.m_pHeaderTag->GetElement();
    }
    // Only OK together with a non-empty value changes the text; otherwise nothing changes.
    if (OpenHeaderList(request) == fw::IdOk && !request.tagValue.isEmpty()) {
        m_strAnnotationText = request.tagValue;
        m_AnnotationItem.SetText(m_strAnnotationText);
        // Group and element numbers outside 0..0xFFFF are not treated as a tag, so the narrowing
        // casts below stay in range.
        const bool known = request.tagGroup >= 0 && request.tagGroup <= 0xFFFF && request.tagElement >= 0 &&
                           request.tagElement <= 0xFFFF;
        const CDicomFile* merged = m_pDoc->m_Series.m_pMergedHeader.get();
        // A link is made only when the merged header exists, the tag holds a text value and the
        // tag is found. Otherwise the text is copied without a link.
        if (known && merged && IsTextValueTag(uint16_t(request.tagGroup), uint16_t(request.tagElement))) {
            if (const CDicomTag* tag =
                    merged->FindTag(uint16_t(request.tagGroup), uint16_t(request.tagElement)))
                m_AnnotationItem.LinkHeaderTag(*tag);
        }
        // Writes the control directly because UpdateData is not called here. The whole text is
        // then selected, so typing replaces it.
        SetDlgItemText(IDC_ANNOTATION_TEXT, m_strAnnotationText);
        FocusText(true);
        return;
    }
    FocusText(false);
}

// Only toggles the member. OnOK reads the check box itself, so its state is what counts in the
// end.
void MCDlgAddAnnotation::OnApplyToAll() { m_bApplyToAllFrames = m_bApplyToAllFrames ? 0 : 1; }

void MCDlgAddAnnotation::OnColor()
{
    // Converts between the item's colour bytes and a ColorRef. Cancelling leaves the colour
    // unchanged.
    if (const std::optional<fw::ColorRef> chosen =
            MCColorDialog::Choose(this, ColorRefFromColorBytes(m_AnnotationItem.m_Color)))
        m_AnnotationItem.m_Color = ColorBytesFromColorRef(*chosen);
}

void MCDlgAddAnnotation::OnHelp() { fw::showHelp(kHelpContext); }

void MCDlgAddAnnotation::OnOK()
{
    // When validation fails, the dialog stays open and the item is untouched.
    if (!UpdateData(true))
        return;
    m_bApplyToAllFrames = IsDlgButtonChecked(IDC_APPLY_TO_ALL);
    m_AnnotationItem.SetText(m_strAnnotationText);
    fw::Dialog::OnOK();
}
