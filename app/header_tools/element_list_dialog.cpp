/*
 * Implements the tag list dialog. The constructor registers the templates before the base dialog
 * is built and takes a copy of the data set. OnInitDialog recreates the five tabs and fills the
 * list. A tab change or a hide box calls FillList again, which filters each top-level tag through
 * TabAdmits and the two flags and reselects the remembered pick. A double click opens the viewer
 * for the row's element. Export writes every tag as UTF-16 text, and OK stores the selected row's
 * key and value text for the caller.
 */
#include "app/header_tools/element_list_dialog.h"

#include "app/header_tools/dialog_templates.h"
#include "app/header_tools/element_rows.h"
#include "app/header_tools/element_viewers.h"
#include "app/header_tools/export_file.h"
#include "dicom/dicom_file.h"
#include "dicom/header_dump.h"
#include "framework/app_windows.h"
#include "framework/common_dialogs.h"
#include "framework/message_box.h"
#include "imaging/file_name.h"

#include <QIODevice>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <new>

namespace {

// Called in the base-class initializer so the templates exist before fw::Dialog is built from IDD.
// Any call in the constructor body would run after the base.
int registerFirst()
{
    header_tools::RegisterDialogTemplates();
    return MCDlgListTags::IDD;
}

// A copy of the data set without group 7FE0, so the pixel data is neither copied nor listed.
std::unique_ptr<CDicomHeader> CopyWithoutPixelData(const CDicomHeader* source)
{
    if (!source)
        return nullptr;
    // A CDicomFile is handed to CDicomFile's own constructor. The tag-by-tag copy below serves
    // every other kind of header.
    if (const auto* file = dynamic_cast<const CDicomFile*>(source))
        return std::make_unique<CDicomFile>(file);
    auto copy = std::make_unique<CDicomFile>();
    // Null entries and group 7FE0 are skipped. If an allocation fails, the tags copied so far are
    // kept.
    try {
        for (const auto& tag : source->GetTags())
            if (tag && tag->GetGroup() != 0x7FE0)
                copy->AppendTag(std::make_unique<CDicomTag>(tag.get()));
    } catch (const std::bad_alloc&) {
        // What was copied is listed.
    }
    // The encoding flags are set after the loop, so even a partial copy keeps the source's flags.
    copy->m_bPart10 = source->m_bPart10;
    copy->m_bExplicitVR = source->m_bExplicitVR;
    copy->m_bLittleEndian = source->m_bLittleEndian;
    copy->m_bGroupLengths = source->m_bGroupLengths;
    return copy;
}

// Packs an element into one number, with the group in the high 16 bits. For example, Key(0x0010,
// 0x0020) is 0x00100020, so a table lookup compares single values.
constexpr uint32_t Key(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }

constexpr uint32_t kStudyTags[] = {
    Key(0x0008, 0x0020), Key(0x0008, 0x0021), Key(0x0008, 0x0030), Key(0x0008, 0x1030), Key(0x0008, 0x103E),
    Key(0x0020, 0x000D), Key(0x0020, 0x000E), Key(0x0020, 0x0010), Key(0x0020, 0x1070), Key(0x0032, 0x000A),
    Key(0x0032, 0x000C), Key(0x0032, 0x0012), Key(0x0032, 0x0032), Key(0x0032, 0x0033), Key(0x0032, 0x0034),
    Key(0x0032, 0x0035), Key(0x0032, 0x1000), Key(0x0032, 0x1001), Key(0x0032, 0x1010), Key(0x0032, 0x1011),
    Key(0x0032, 0x1020), Key(0x0032, 0x1021), Key(0x0032, 0x1030), Key(0x0032, 0x1040), Key(0x0032, 0x1041),
    Key(0x0032, 0x1050), Key(0x0032, 0x1051), Key(0x0032, 0x1055), Key(0x0032, 0x4000)};
constexpr uint32_t kPhysicianTags[] = {Key(0x0008, 0x0090), Key(0x0008, 0x0092), Key(0x0008, 0x0094),
                                       Key(0x0008, 0x1048), Key(0x0008, 0x1050), Key(0x0008, 0x1060),
                                       Key(0x0008, 0x1070), Key(0x0032, 0x1032)};
constexpr uint32_t kImageTags[] = {Key(0x0008, 0x0008), Key(0x0008, 0x0023), Key(0x0008, 0x0033),
                                   Key(0x0020, 0x0013)};

// Linear search; the tables hold 29, 8 and 4 keys.
template <size_t N>
bool Holds(const uint32_t (&keys)[N], uint32_t key)
{
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

}  // namespace

MCDlgListTags::MCDlgListTags(const CDicomHeader* header, const QString& pathName, QWidget* parent)
    : fw::Dialog(registerFirst(), parent), m_pHeader(CopyWithoutPixelData(header)), m_strPathName(pathName)
{
    // Both hide boxes go to the same handler, because the list depends on both flags.
    mapCommand(IDC_HIDE_ZERO, [this] { OnHideFields(); });
    mapCommand(IDC_HIDE_PRIVATE, [this] { OnHideFields(); });
    mapCommand(IDC_HELP, [this] { OnHelp(); });
    mapCommand(IDC_EXPORT, [this] { OnExportText(); });
    connect(List(), &QTreeWidget::itemDoubleClicked, this, [this] { OnDblClkList(); });
    // Ignored while OnInitDialog rebuilds the tabs, so removing and adding tabs does not trigger
    // refills.
    connect(Tabs(), &QTabBar::currentChanged, this, [this] {
        if (!m_bFillingTabs)
            OnTabChange();
    });
}

MCDlgListTags::~MCDlgListTags() = default;

QTreeWidget* MCDlgListTags::List() const { return item<QTreeWidget>(IDC_LIST); }
QTabBar* MCDlgListTags::Tabs() const { return item<QTabBar>(IDC_TABS); }

// Tab 0 admits everything. The other tabs reject elements 0000 and 0001 in any group. For example,
// (0010,0010) shows on tab 1 by its group, (0008,0050) shows there by key, and (0028,0010) shows
// on tab 4. An index outside 0 to 4 admits nothing.
bool MCDlgListTags::TabAdmits(int tab, uint16_t group, uint16_t element)
{
    if (tab == 0)
        return true;
    if (element == 0x0000 || element == 0x0001)
        return false;
    const uint32_t key = Key(group, element);
    switch (tab) {
    case 1: return group == 0x0010 || key == Key(0x0008, 0x0050);
    case 2: return Holds(kStudyTags, key);
    case 3: return Holds(kPhysicianTags, key);
    case 4: return group == 0x0028 || Holds(kImageTags, key);
    default: return false;
    }
}

// Drops the text from the last dot of the file name on. For example, "a.b.c" gives
// "a.b-Header.txt". For ".x" the base would be empty, so the whole file name is used
// (".x-Header.txt"), and an empty file name falls back to the whole path.
QString MCDlgListTags::DefaultExportName(const QString& pathName)
{
    const QString fileName = GetFileNameFromPath(pathName);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString base = dot >= 0 ? fileName.left(dot) : fileName;
    if (base.isEmpty())
        base = fileName;
    if (base.isEmpty())
        base = pathName;
    return base + QStringLiteral("-Header.txt");
}

void MCDlgListTags::DoDataExchange(fw::DataExchange& dx)
{
    dx.check(IDC_HIDE_ZERO, m_bHideZeroLength);
    dx.check(IDC_HIDE_PRIVATE, m_bHidePrivate);
}

bool MCDlgListTags::OnInitDialog()
{
    fw::Dialog::OnInitDialog();
    QTabBar* tabs = Tabs();
    {
        // The flag stays set until all five tabs exist. The tab indices must match the cases in
        // TabAdmits.
        m_bFillingTabs = true;
        while (tabs->count() > 0)
            tabs->removeTab(0);
        for (const char* text : {"All", "Patient", "Study", "Physician", "Image"})
            tabs->addTab(QString::fromLatin1(text));
        tabs->setCurrentIndex(0);
        m_bFillingTabs = false;
    }
    // Set by hand because the suppressed signal did not run OnTabChange for tab 0.
    m_nTab = 0;
    header_tools::SetUpReportList(List(), {60, 60, 230, 40, 80, 250});
    FillList();
    List()->setFocus();
    // A caption set by the caller before the dialog opens replaces the template's caption.
    if (!m_strCaption.isEmpty())
        setWindowTitle(m_strCaption);
    return false;
}

void MCDlgListTags::FillList()
{
    QTreeWidget* list = List();
    list->clear();
    if (!m_pHeader)
        return;
    const QString charset = m_pHeader->GetSpecificCharacterSet();
    QTreeWidgetItem* remembered = nullptr;
    for (const auto& tag : m_pHeader->GetTags()) {
        if (!tag)
            continue;
        const uint16_t group = tag->GetGroup(), element = tag->GetElement();
        if (!TabAdmits(m_nTab, group, element))
            continue;
        // Zero length means both the long and the short length are 0. Private elements are those
        // with an odd group, for example 0009.
        if (m_bHideZeroLength && tag->m_Data.m_nLongLength == 0 && tag->m_Data.m_nShortLength == 0)
            continue;
        if (m_bHidePrivate && (group & 1))
            continue;
        QTreeWidgetItem* row = header_tools::AppendRow(list, header_tools::RowTexts(*tag, charset),
                                                       std::make_pair(group, element));
        // The pick held in m_nTagGroup and m_nTagElement (set by OnOK or by the caller) is
        // reselected and scrolled into view after each refill. -1 means there is no pick.
        if (m_nTagGroup >= 0 && m_nTagElement >= 0 && m_nTagGroup == group && m_nTagElement == element)
            remembered = row;
    }
    if (remembered) {
        list->setCurrentItem(remembered);
        remembered->setSelected(true);
        list->scrollToItem(remembered);
    }
}

void MCDlgListTags::OnTabChange()
{
    // Clamped so that an index of -1 (no current tab) still selects a valid tab.
    m_nTab = std::clamp(Tabs()->currentIndex(), 0, kTabCount - 1);
    FillList();
    List()->setFocus();
}

void MCDlgListTags::OnHideFields()
{
    // Reads the check boxes into the two flags before the list is rebuilt.
    UpdateData(true);
    FillList();
    List()->setFocus();
}

void MCDlgListTags::OnDblClkList()
{
    const auto key = header_tools::RowKey(header_tools::SelectedRow(List()));
    if (!key || !m_pHeader)
        return;
    const CDicomTag* tag = m_pHeader->FindTag(key->first, key->second);
    if (!tag)
        return;
    header_tools::ViewerContext context;
    context.parent = this;
    context.header = m_pHeader.get();
    context.charset = m_pHeader->GetSpecificCharacterSet();
    // Lets IS and DS elements open the numeric viewer (see ChooseViewer).
    context.numbersFromText = true;
    context.emptySequenceText = QStringLiteral("The sequence is empty");
    header_tools::OpenElementViewer(context, *tag);
}

void MCDlgListTags::OnHelp()
{
    fw::showHelp(kHelpContext);
    List()->setFocus();
}

void MCDlgListTags::OnExportText()
{
    if (!m_pHeader)
        return;
    fw::FileChoice choice;
    choice.mode = fw::FileChoice::Mode::Save;
    choice.fileName = DefaultExportName(m_strPathName);
    choice.folder = GetFolderOfPath(m_strPathName);
    choice.filter = QStringLiteral("Text Files (*.txt)|*.txt||");
    const QStringList chosen = fw::chooseFiles(fw::mainFrame(), choice);
    if (chosen.isEmpty())
        return;
    // The character set comes from the top-level (0008,0005) element and is read once for the
    // whole export.
    const CDicomTag* charsetTag = m_pHeader->FindTag(0x0008, 0x0005);
    const QString charset = charsetTag ? charsetTag->GetValueText(QString()) : QString();
    const bool written = header_tools::WriteFileReplacing(chosen.first(), [&](QIODevice& file) {
        // The first bytes are FF FE, the UTF-16 little-endian byte order mark. A short write or a
        // failed dump returns false, which leads to the error box below.
        if (file.write("\xFF\xFE", 2) != 2)
            return false;
        // Every top-level element, whatever the tab and the hide flags; the character set starts
        // afresh for each.
        for (const auto& tag : m_pHeader->GetTags())
            if (tag && !DumpTagTree(&file, tag.get(), -1, charset))
                return false;
        return true;
    });
    if (!written)
        fw::messageBox(this, QStringLiteral("The file could not be created    "), fw::Icon::Error);
}

void MCDlgListTags::OnOK()
{
    // Only a row that carries a key changes the pick; without one, the earlier pick stays. The
    // base OnOK runs either way.
    if (const QTreeWidgetItem* row = header_tools::SelectedRow(List())) {
        const auto key = header_tools::RowKey(row);
        // The text is cut to 511 characters first, then one leading and one trailing quote are
        // removed. For example, "ABC" in quotes becomes ABC.
        QString text = row->text(5).left(kPickTextLimit);
        if (text.startsWith(QLatin1Char('"')))
            text.remove(0, 1);
        if (text.endsWith(QLatin1Char('"')))
            text.chop(1);
        if (key) {
            m_strTagValue = text;
            m_nTagGroup = key->first;
            m_nTagElement = key->second;
        }
    }
    fw::Dialog::OnOK();
}
