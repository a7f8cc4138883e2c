/*
 * Shows the elements of one item of a sequence element in a report list; the item is picked from a
 * combo of 1-based item numbers. The caller sets m_pSequenceTag before the dialog opens, and
 * OnInitDialog then fills the combo, which in turn fills the list. The hide check boxes and the
 * combo re-read their state through DoDataExchange and refill the list. A double click opens a
 * viewer with the charset the list last used.
 */
#include "app/header_tools/sequence_list_dialog.h"

#include "app/header_tools/dialog_templates.h"
#include "app/header_tools/element_rows.h"
#include "app/header_tools/element_viewers.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "framework/format.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

namespace {

int registerFirst()
{
    header_tools::RegisterDialogTemplates();
    return MCDlgSQListTag::IDD;
}

const QColor kRed(196, 0, 0);
const QColor kGroupLengthBack(223, 223, 223);

}  // namespace

MCDlgSQListTag::MCDlgSQListTag(const CDicomHeader& header, const QString& charset, QWidget* parent)
    : fw::Dialog(registerFirst(), parent), m_Header(header), m_strCharset(charset)
{
    // Both check boxes share one handler, since either change needs the same re-read and refill.
    mapCommand(IDC_HIDE_ZERO, [this] { OnHideFields(); });
    mapCommand(IDC_HIDE_PRIVATE, [this] { OnHideFields(); });
    mapNotify(IDC_ITEMS, Notify::SelChange, [this] { OnItemChange(); });
    connect(List(), &QTreeWidget::itemDoubleClicked, this, [this] { OnDblClkList(); });
    // Finds the static caption beside the item combo by its text and right-aligns it.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == QLatin1String("Block:"))
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

MCDlgSQListTag::~MCDlgSQListTag() = default;

QTreeWidget* MCDlgSQListTag::List() const { return item<QTreeWidget>(IDC_LIST); }
QComboBox* MCDlgSQListTag::Items() const { return item<QComboBox>(IDC_ITEMS); }

void MCDlgSQListTag::DoDataExchange(fw::DataExchange& dx)
{
    dx.check(IDC_HIDE_ZERO, m_bHideZeroLength);
    dx.check(IDC_HIDE_PRIVATE, m_bHidePrivate);
    dx.cbIndex(IDC_ITEMS, m_nItem);
}

bool MCDlgSQListTag::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    header_tools::SetUpReportList(List(), {60, 60, 130, 30, 50, 150});
    if (m_pSequenceTag)
        FillItems();
    return true;
}

void MCDlgSQListTag::FillItems()
{
    QComboBox* items = Items();
    items->clear();
    if (m_pSequenceTag)
        for (size_t i = 0; i < m_pSequenceTag->GetChildCount(); ++i)
            items->addItem(fw::cfmt("%0d", int(i + 1)));
    // Selection resets to the first item; with no items, index -1 leaves the combo blank and
    // FillList stops at its range check.
    m_nItem = 0;
    UpdateData(false);
    items->setCurrentIndex(items->count() > 0 ? 0 : -1);
    FillList();
}

bool MCDlgSQListTag::IsGroupLengthRow(uint16_t, uint16_t element) { return element == 0x0000; }

bool MCDlgSQListTag::IsUnknownTagRow(uint16_t group, uint16_t element)
{
    // An element whose group and element numbers alone yield no VR counts as unknown.
    const CDicomTag probe(group, element);
    return probe.GetVR().isEmpty();
}

void MCDlgSQListTag::FillList()
{
    QTreeWidget* list = List();
    list->clear();
    // m_nItem comes from the combo through DoDataExchange and can be negative when nothing is
    // selected.
    if (!m_pSequenceTag || m_nItem < 0 || size_t(m_nItem) >= m_pSequenceTag->GetChildCount())
        return;
    const CDicomTag* itemTag = m_pSequenceTag->GetChild(size_t(m_nItem));
    // An item without elements still shows one empty row.
    if (!itemTag || itemTag->GetChildCount() == 0) {
        header_tools::AppendRow(list, {}, std::nullopt);
        return;
    }
    // An item's own character set holds for its values, for later fills and for nested lists.
    for (size_t i = 0; i < itemTag->GetChildCount(); ++i) {
        const CDicomTag* tag = itemTag->GetChild(i);
        // (0008,0005) is the Specific Character Set; only the first one found counts, and an empty
        // value keeps the current charset.
        if (tag && tag->GetGroup() == 0x0008 && tag->GetElement() == 0x0005) {
            const QString charset = tag->GetValueText(QString());
            if (!charset.isEmpty())
                m_strCharset = charset;
            break;
        }
    }
    for (size_t i = 0; i < itemTag->GetChildCount(); ++i) {
        const CDicomTag* tag = itemTag->GetChild(i);
        if (!tag)
            continue;
        // Zero length here means both the long and the short length fields are 0.
        if (m_bHideZeroLength && tag->m_Data.m_nLongLength == 0 && tag->m_Data.m_nShortLength == 0)
            continue;
        // Odd group numbers are private groups.
        if (m_bHidePrivate && (tag->GetGroup() & 1))
            continue;
        QTreeWidgetItem* row = header_tools::AppendRow(list, header_tools::RowTexts(*tag, m_strCharset),
                                                       std::make_pair(tag->GetGroup(), tag->GetElement()));
        // Group-length rows get red text on grey; unknown tags get a red fourth column on white;
        // all other rows keep the default colours.
        if (IsGroupLengthRow(tag->GetGroup(), tag->GetElement())) {
            for (int c = 0; c < header_tools::kColumnCount; ++c) {
                row->setForeground(c, kRed);
                row->setBackground(c, kGroupLengthBack);
            }
        } else if (IsUnknownTagRow(tag->GetGroup(), tag->GetElement())) {
            for (int c = 0; c < header_tools::kColumnCount; ++c) {
                row->setForeground(c, c == 3 ? kRed : QColor(Qt::black));
                row->setBackground(c, QColor(Qt::white));
            }
        }
    }
}

void MCDlgSQListTag::OnHideFields()
{
    UpdateData(true);
    FillList();
    List()->setFocus();
}

void MCDlgSQListTag::OnItemChange()
{
    UpdateData(true);
    if (m_pSequenceTag)
        FillList();
}

void MCDlgSQListTag::OnDblClkList()
{
    const auto key = header_tools::RowKey(header_tools::SelectedRow(List()));
    if (!key || !m_pSequenceTag || m_nItem < 0)
        return;
    // The element is looked up again through the header, because the row keeps only its group and
    // element.
    const CDicomTag* tag =
        CDicomHeader::FindTagInItem(m_pSequenceTag, size_t(m_nItem), key->first, key->second);
    if (!tag)
        return;
    header_tools::ViewerContext context;
    context.parent = this;
    context.header = &m_Header;
    // Passes on any charset the shown item set, so nested lists decode with it.
    context.charset = m_strCharset;
    context.numbersFromText = false;
    context.emptySequenceText = QString::fromLatin1(kEmptySequence);
    header_tools::OpenElementViewer(context, *tag);
}
