/*
 * Tests for the DICOM element list dialog. The dialog is built over a header or a file, and
 * initialize fills a tree with one row per element, which helpers find by group and element. Tabs
 * and the hide flags narrow the rows, a double-click opens a viewer chosen by the element's VR, OK
 * returns the selected row's value, and Export writes every element as UTF-16 text. Each test's
 * ht::Answers records the dialogs, messages, file choices and help requests the dialog makes, and
 * supplies the answers to them.
 */
#include "app/header_tools/element_list_dialog.h"
#include "app/header_tools/element_rows.h"
#include "app/header_tools/list_opener.h"
#include "dicom/header_dump.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"
#include "header_test_support.h"
#include "views/header_list_opener.h"

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using ht::Tags;
using kt::Tag;

namespace {

// Ten elements in the order given. They include a group length (0010,0000), element 0001 of a
// group, a private creator (0011,0010) and two empty private elements, so both hide flags have
// rows to act on.
std::unique_ptr<CDicomFile> PatientSet()
{
    return ht::DataSet(
        Tags(Tag(0x0008, 0x0050, "SH", "ACC1"), Tag(0x0008, 0x0060, "CS", "CT"),
             Tag(0x0010, 0x0000, "UL", std::string("\x0C\0\0\0", 4)), Tag(0x0010, 0x0001, "LO", "x"),
             Tag(0x0010, 0x0010, "PN", "Doe^JX"), Tag(0x0011, 0x0010, "LO", "PRIV"),
             Tag(0x0011, 0x1001, "LO"), Tag(0x0020, 0x0013, "IS", "7"),
             Tag(0x0028, 0x0010, "US", std::string("\x02\x00", 2)), Tag(0x0029, 0x1000, "OB")));
}

// Pixel data is left out of the list and out of the header copy. This holds for a dialog built
// over the file and over a bare header made from it.
TEST(ElementList, CopyLeavesThePixelDataOut)
{
    ht::Answers answers;
    kt::TempFolder tmp;
    kt::DicomBytes b = kt::Part10("1.2.840.10008.1.2.1");
    kt::AddSixElements(b);
    b.elementU16(0x0028, 0x0010, "US", {2}).elementU16(0x0028, 0x0011, "US", {2});
    b.element(0x7FE0, 0x0010, "OW", std::vector<uint8_t>(8, 1));
    CDicomFile file;
    ASSERT_TRUE(file.Load(tmp.write("a.dcm", b.bytes()), false));
    ASSERT_NE(file.FindTag(0x7FE0, 0x0010), nullptr);
    // From a file and from a bare header alike.
    CDicomHeader bare(&file);
    for (const CDicomHeader* source : std::vector<const CDicomHeader*>{&file, &bare}) {
        MCDlgListTags dlg(source, QString());
        dlg.initialize();
        // 0028,0011 is a row that stays, checked next to the pixel data row that goes.
        EXPECT_NE(ht::RowOf(dlg.List(), 0x0028, 0x0011), nullptr);
        EXPECT_EQ(ht::RowOf(dlg.List(), 0x7FE0, 0x0010), nullptr);
        EXPECT_EQ(dlg.GetHeaderCopy()->FindTag(0x7FE0, 0x0010), nullptr);
    }
}

TEST(ElementList, TabsAndHideFlags)
{
    ht::Answers answers;
    auto set = PatientSet();
    MCDlgListTags dlg(set.get(), QString());
    dlg.initialize();
    EXPECT_EQ(dlg.windowTitle(), "DICOM Tags");
    ASSERT_EQ(dlg.Tabs()->count(), 5);
    EXPECT_EQ(dlg.Tabs()->tabText(3), "Physician");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 10);
    // Group lengths and element 0001 show under All only.
    EXPECT_NE(ht::RowOf(dlg.List(), 0x0010, 0x0000), nullptr);
    dlg.Tabs()->setCurrentIndex(1);
    // Tab 1 shows only 0008,0050 and 0010,0010 of the ten elements. Tab 4 shows 0020,0013 and
    // 0028,0010.
    EXPECT_EQ(ht::Keys(dlg.List()), QStringList({"0008,0050", "0010,0010"}));
    dlg.Tabs()->setCurrentIndex(4);
    EXPECT_EQ(ht::Keys(dlg.List()), QStringList({"0020,0013", "0028,0010"}));
    dlg.Tabs()->setCurrentIndex(0);

    struct Case {
        int zero, priv;
        QStringList hidden;
    };
    // Hide-zero removes the two empty private elements. Hide-private also removes the private
    // creator. Both flags together hide the same three, because every zero-length element here is
    // private.
    const Case cases[] = {
        {1, 0, {"0011,1001", "0029,1000"}},
        {0, 1, {"0011,0010", "0011,1001", "0029,1000"}},
        {1, 1, {"0011,0010", "0011,1001", "0029,1000"}},
    };
    for (const Case& c : cases) {
        dlg.CheckDlgButton(MCDlgListTags::IDC_HIDE_ZERO, c.zero);
        dlg.CheckDlgButton(MCDlgListTags::IDC_HIDE_PRIVATE, c.priv);
        // CheckDlgButton only sets the box states. A single click on the zero box is enough even
        // in the case where only the private flag is on, so the handler reads both flags.
        dlg.clickButton(MCDlgListTags::IDC_HIDE_ZERO);
        const QStringList keys = ht::Keys(dlg.List());
        EXPECT_EQ(keys.size(), 10 - c.hidden.size()) << c.zero << c.priv;
        for (const QString& k : c.hidden)
            EXPECT_FALSE(keys.contains(k)) << k.toStdString();
    }
    // An empty even-group element is hidden with the zero-length flag.
    auto empty = ht::DataSet(Tags(Tag(0x0008, 0x0050, "SH"), Tag(0x0010, 0x0010, "PN", "A")));
    MCDlgListTags other(empty.get(), QString());
    other.initialize();
    other.CheckDlgButton(MCDlgListTags::IDC_HIDE_ZERO, 1);
    other.clickButton(MCDlgListTags::IDC_HIDE_ZERO);
    EXPECT_EQ(ht::Keys(other.List()), QStringList({"0010,0010"}));
}

// Column 2 holds the description, 3 the VR, 4 the length and 5 the value. For the two bytes given,
// the length column reads 2 and the value reads 512 (trimmed of padding). An undefined-length
// sequence shows FFFFFFFF as its length.
TEST(ElementList, RowTexts)
{
    ht::Answers answers;
    auto seq = kt::Container(0x0008, 0x1140, "SQ", kt::kUndefined);
    auto set = ht::DataSet(Tags(Tag(0x0008, 0x0060, "CS", "CT"), std::move(seq),
                                Tag(0x0028, 0x0010, "US", std::string("\x00\x02", 2))));
    MCDlgListTags dlg(set.get(), QStringLiteral("/data/x.dcm"));
    // m_strCaption set before initialize becomes the window title.
    dlg.m_strCaption = QStringLiteral("/data/x.dcm");
    dlg.initialize();
    EXPECT_EQ(dlg.windowTitle(), "/data/x.dcm");
    QTreeWidgetItem* row = ht::RowOf(dlg.List(), 0x0028, 0x0010);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(2), "Rows");
    EXPECT_EQ(row->text(3), "US");
    EXPECT_EQ(row->text(4), "2");
    EXPECT_EQ(row->text(5).trimmed(), "512");
    EXPECT_EQ(ht::RowOf(dlg.List(), 0x0008, 0x1140)->text(4), "FFFFFFFF");
    EXPECT_EQ(dlg.List()->headerItem()->text(2), "Tag Description");
}

// The library gives no value text of 128 bytes or more, so the cut is checked on the rule itself.
TEST(ElementList, LongValueTextsAreCutAt8192)
{
    // A text of 8191 characters passes unchanged. At 8192 or more it becomes 8191 characters: 8188
    // characters followed by "...". For example, 9000 characters become 8191.
    EXPECT_EQ(header_tools::CutValueText(QString(8191, 'a')), QString(8191, 'a'));
    EXPECT_EQ(header_tools::CutValueText(QString(8192, 'b')), QString(8188, 'b') + "...");
    EXPECT_EQ(header_tools::CutValueText(QString(9000, 'c')).size(), 8191);
}

// The element named by m_nTagGroup and m_nTagElement before initialize is selected, and made
// current, whenever the shown tab contains it. Tab 1 does not contain 0020,0013, so nothing is
// selected there.
TEST(ElementList, PreselectionFollowsTheTab)
{
    ht::Answers answers;
    auto set = PatientSet();
    MCDlgListTags dlg(set.get(), QString());
    dlg.m_nTagGroup = 0x0020;
    dlg.m_nTagElement = 0x0013;
    dlg.initialize();
    dlg.Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(dlg.List()->selectedItems().isEmpty());
    dlg.Tabs()->setCurrentIndex(0);
    ASSERT_EQ(dlg.List()->selectedItems().size(), 1);
    EXPECT_EQ(dlg.List()->selectedItems().first(), ht::RowOf(dlg.List(), 0x0020, 0x0013));
    EXPECT_EQ(dlg.List()->currentItem(), dlg.List()->selectedItems().first());
}

TEST(ElementList, DoubleClickOpensTheViewerByVR)
{
    // Builds an element with the given VR and length that holds one item containing one element.
    auto withItem = [](const char* vr, uint32_t length) {
        auto t = kt::Container(0x0009, 0x1010, vr, length);
        auto item = kt::Container(0xFFFE, 0xE000, "", kt::kUndefined);
        kt::AddChild(item.get(), Tag(0x0008, 0x0060, "CS", "CT"));
        kt::AddChild(t.get(), std::move(item));
        return t;
    };
    struct Case {
        const char* name;
        std::unique_ptr<CDicomTag> tag;
        bool explicitVR;
        int dialog;  // template id, 0: none
        QString message;
    };
    // SQ, and UN or OB of undefined length, open template 186; an empty sequence shows a message
    // instead. OB of undefined length opens 186 only in an implicit-VR set and 187 in an explicit
    // one. Defined-length UN and an empty VR open 187, IS and FD open 34420, and LO opens nothing.
    Case cases[] = {
        {"SQ with items", withItem("SQ", kt::kUndefined), true, 186, {}},
        {"SQ without items", kt::Container(0x0009, 0x1010, "SQ", kt::kUndefined), true, 0,
         "The sequence is empty"},
        {"UN undefined", withItem("UN", kt::kUndefined), true, 186, {}},
        {"UN defined", Tag(0x0009, 0x1010, "UN", "abcd"), true, 187, {}},
        {"OB undefined, implicit", withItem("OB", kt::kUndefined), false, 186, {}},
        {"OB undefined, explicit", withItem("OB", kt::kUndefined), true, 187, {}},
        {"empty VR", Tag(0x0009, 0x1010, "", "ab"), true, 187, {}},
        {"IS", Tag(0x0009, 0x1010, "IS", "1\\2"), true, 34420, {}},
        {"FD", Tag(0x0009, 0x1010, "FD", std::string(8, '\0')), true, 34420, {}},
        {"LO", Tag(0x0009, 0x1010, "LO", "text"), true, 0, {}},
    };
    for (Case& c : cases) {
        ht::Answers answers;
        // The second argument picks explicit or implicit VR for the data set, which the two OB
        // cases depend on.
        auto set = ht::DataSet(Tags(std::move(c.tag)), c.explicitVR);
        MCDlgListTags dlg(set.get(), QString());
        dlg.initialize();
        dlg.OnDblClkList();  // no row selected: nothing
        EXPECT_TRUE(answers.dialogs.empty());
        ht::Select(dlg.List(), ht::RowOf(dlg.List(), 0x0009, 0x1010));
        dlg.OnDblClkList();
        EXPECT_EQ(answers.dialogs, c.dialog ? std::vector<int>{c.dialog} : std::vector<int>{}) << c.name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(answers.messages.empty()) << c.name;
        } else {
            ASSERT_EQ(answers.messages.size(), 1u) << c.name;
            EXPECT_EQ(answers.messages[0].text, c.message);
            EXPECT_EQ(answers.messages[0].icon, fw::Icon::None);
        }
    }
}

// OK strips one leading and one trailing quote from the selected value, if present. Quotes inside
// the value stay, so "a\"b\"cd" comes back unchanged. OK also hands back the row's group and
// element, and it ends the dialog with IdOk.
TEST(ElementList, OkHandsBackTheRowWithoutQuotes)
{
    const struct {
        std::string value;
        QString picked;
    } cases[] = {
        // Even lengths, so that no pad blank follows the quotes.
        {"\"ab\"", "ab"}, {"\"abc", "abc"}, {"abc\"", "abc"}, {"a\"b\"cd", "a\"b\"cd"}, {"\"\"", ""},
    };
    for (const auto& c : cases) {
        ht::Answers answers;
        auto set = ht::DataSet(Tags(Tag(0x0008, 0x0060, "CS", "CT"), Tag(0x0010, 0x0010, "PN", c.value)));
        MCDlgListTags dlg(set.get(), QString());
        dlg.initialize();
        ht::Select(dlg.List(), ht::RowOf(dlg.List(), 0x0010, 0x0010));
        dlg.clickButton(fw::IdOk);
        EXPECT_TRUE(dlg.ended());
        EXPECT_EQ(dlg.result(), fw::IdOk);
        EXPECT_EQ(dlg.m_strTagValue, c.picked) << c.value;
        EXPECT_EQ(dlg.m_nTagGroup, 0x0010);
        EXPECT_EQ(dlg.m_nTagElement, 0x0010);
    }
    // Without a selected row the fields keep what they held.
    ht::Answers answers;
    auto set = PatientSet();
    MCDlgListTags dlg(set.get(), QString());
    // Values set before initialize that name no row (0011,1005 is not in PatientSet) stay as they
    // were after OK.
    dlg.m_nTagGroup = 0x0011;
    dlg.m_nTagElement = 0x1005;
    dlg.initialize();
    dlg.clickButton(fw::IdOk);
    EXPECT_EQ(dlg.result(), fw::IdOk);
    EXPECT_TRUE(dlg.m_strTagValue.isEmpty());
    EXPECT_EQ(dlg.m_nTagGroup, 0x0011);
    EXPECT_EQ(dlg.m_nTagElement, 0x1005);
}

// Once the opener is installed, OpenHeaderList runs the element list with the request's caption
// and preselected element. It returns the dialog's result and puts the chosen value into the
// request. A request without a header returns 0.
TEST(ElementList, OpenerRunsTheListForTheViews)
{
    ht::Answers answers;
    InstallHeaderListOpener();
    auto set = PatientSet();
    answers.onDialog = [](fw::Dialog& d) {
        auto& list = dynamic_cast<MCDlgListTags&>(d);
        EXPECT_EQ(list.windowTitle(), "/s/a.dcm");
        EXPECT_EQ(header_tools::SelectedRow(list.List()), ht::RowOf(list.List(), 0x0010, 0x0010));
        list.clickButton(fw::IdOk);
        return int(fw::IdOk);
    };
    HeaderListRequest request;
    request.header = set.get();
    request.caption = QStringLiteral("/s/a.dcm");
    request.tagGroup = 0x0010;
    request.tagElement = 0x0010;
    EXPECT_EQ(OpenHeaderList(request), fw::IdOk);
    EXPECT_EQ(answers.dialogs, std::vector<int>{185});
    EXPECT_EQ(request.tagValue, "Doe^JX");
    HeaderListRequest none;
    EXPECT_EQ(OpenHeaderList(none), 0);
    // Clears the installed opener so later tests start without it.
    HeaderListOpenerSlot() = nullptr;
}

TEST(ElementList, DefaultExportName)
{
    // Only the last suffix is dropped, so "a.b.c" keeps "a.b". A name starting with a dot is kept
    // whole. The folder is ignored, and "-Header.txt" is added.
    EXPECT_EQ(MCDlgListTags::DefaultExportName("/d/a.b.c"), "a.b-Header.txt");
    EXPECT_EQ(MCDlgListTags::DefaultExportName("/d/abc"), "abc-Header.txt");
    EXPECT_EQ(MCDlgListTags::DefaultExportName("/d/.hidden"), ".hidden-Header.txt");
    EXPECT_EQ(MCDlgListTags::DefaultExportName("a.dcm"), "a-Header.txt");
}

// Builds the expected export: each top-level element's tree text for the given charset, encoded as
// UTF-16 little-endian after an FF FE byte order mark. Each code unit is written low byte first;
// for example, U+00FC gives FC 00.
QByteArray ExpectedExport(const CDicomHeader& header, const QString& charset)
{
    QString text;
    for (const auto& tag : header.GetTags())
        AppendTagTreeText(text, tag.get(), -1, charset);
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Returns an empty array if the file cannot be opened.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ElementList, ExportWritesEveryElementAndReplacesTheFile)
{
    ht::Answers answers;
    QTemporaryDir dir;
    auto seq = kt::Container(0x0008, 0x1140, "SQ", kt::kUndefined);
    auto item = kt::Container(0xFFFE, 0xE000, "", kt::kUndefined);
    kt::AddChild(item.get(), Tag(0x0008, 0x1150, "UI", "1.2"));
    kt::AddChild(seq.get(), std::move(item));
    auto set =
        ht::DataSet(Tags(Tag(0x0008, 0x0005, "CS", "ISO_IR 100"), Tag(0x0008, 0x0060, "CS", "CT"),
                         std::move(seq), Tag(0x0010, 0x0010, "PN", "M\xFCller"), Tag(0x0011, 0x1001, "LO")));
    MCDlgListTags dlg(set.get(), dir.path() + "/study/a.b.dcm");
    dlg.initialize();
    // Tab and hide flags narrow the list, not the export.
    dlg.Tabs()->setCurrentIndex(1);
    dlg.CheckDlgButton(MCDlgListTags::IDC_HIDE_PRIVATE, 1);
    dlg.clickButton(MCDlgListTags::IDC_HIDE_PRIVATE);

    const QString target = dir.path() + "/out.txt";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The old file is made read-only. After the export it is writable, which shows the export
    // replaced the file instead of writing into the old one.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup);
    answers.chosenFile = {target};
    dlg.clickButton(MCDlgListTags::IDC_EXPORT);
    ASSERT_EQ(answers.files.size(), 1u);
    EXPECT_EQ(answers.files[0].fileName, "a.b-Header.txt");
    // The file dialog proposes the folder of the dialog's path, with a trailing slash, and the
    // name from DefaultExportName.
    EXPECT_EQ(answers.files[0].folder, dir.path() + "/study/");
    EXPECT_EQ(answers.files[0].filter, "Text Files (*.txt)|*.txt||");
    EXPECT_EQ(answers.files[0].mode, fw::FileChoice::Mode::Save);
    EXPECT_TRUE(answers.messages.empty());
    const QByteArray written = ReadAll(target);
    ASSERT_TRUE(written.startsWith("\xFF\xFE"));
    EXPECT_EQ(written, ExpectedExport(*dlg.GetHeaderCopy(), "ISO_IR 100"));
    EXPECT_TRUE(QFile::permissions(target) & QFile::WriteOwner);
    // Only out.txt is left in the folder, so the export leaves no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"out.txt"}));

    // Cancel writes nothing.
    answers.chosenFile = {};
    dlg.clickButton(MCDlgListTags::IDC_EXPORT);
    EXPECT_EQ(ReadAll(target), written);
}

// If writing fails, an error message is shown, the old file keeps its content, and no other file
// is left behind.
TEST(ElementList, FailedExportKeepsTheOldFile)
{
    ht::Answers answers;
    QTemporaryDir dir;
    std::string big(4000, 'x');
    auto set = ht::DataSet(Tags(Tag(0x0008, 0x0060, "CS", "CT"), Tag(0x0008, 0x0081, "ST", big),
                                Tag(0x0010, 0x0010, "PN", "Doe")));
    MCDlgListTags dlg(set.get(), QString());
    dlg.initialize();
    const QString target = dir.path() + "/old.txt";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    answers.chosenFile = {target};
    // Writes past 64 bytes fail (even for root), so the new file cannot be completed.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring the
    // signal makes the write fail instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    dlg.clickButton(MCDlgListTags::IDC_EXPORT);
    // The limit and the handler are restored right after the click, before any check writes
    // output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(answers.messages.size(), 1u);
    // The message text is compared with its trailing blanks, exactly as the dialog gives it.
    EXPECT_EQ(answers.messages[0].text, "The file could not be created    ");
    EXPECT_EQ(answers.messages[0].icon, fw::Icon::Error);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.txt"}));
}

TEST(ElementList, HelpAndEmptyDialog)
{
    ht::Answers answers;
    // With no header, the list is empty, Help still sends its help id, and Export does nothing,
    // not even opening the file dialog.
    MCDlgListTags dlg(nullptr, QString());
    dlg.initialize();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    dlg.clickButton(MCDlgListTags::IDC_HELP);
    EXPECT_EQ(answers.help, std::vector<unsigned>{0x1806F});
    dlg.clickButton(MCDlgListTags::IDC_EXPORT);
    EXPECT_TRUE(answers.files.empty());
}

}  // namespace
