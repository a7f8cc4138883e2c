/*
 * Tests how a tag's value is split into the list of numbers a small dialog shows, and the dialog's
 * caption and label. ValuesOf is checked directly against each VR, and the dialog is driven
 * through the answering hooks, which read its list and press OK.
 */
#include "app/header_tools/numeric_value_dialog.h"
#include "header_test_support.h"

#include <QListWidget>
#include <gtest/gtest.h>

namespace {

// Builds a value from raw bytes, so zero bytes stay part of it.
std::string Bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

TEST(NumericValues, ValuesByVR)
{
    double half = 0.5;
    float quarter = 0.25f;
    const struct {
        const char* vr;
        std::string value;
        QStringList entries;
    } cases[] = {
        {"US", Bytes({1, 0, 2, 0, 0, 1}), {"1", "2", "256"}},
        {"SS", Bytes({0xFF, 0xFF}), {"-1"}},
        {"US", Bytes({0xFF, 0xFF}), {"65535"}},
        {"SL", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), {"-1"}},
        {"UL", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), {"4294967295"}},
        {"FD", std::string(reinterpret_cast<const char*>(&half), 8), {"0.500000"}},
        {"FL", std::string(reinterpret_cast<const char*>(&quarter), 4), {"0.250000"}},
        {"DS", "1.5\\2\\3 ", {"1.5", "2", "3"}},
        {"DS", "1\\\\2 ", {"1", "", "2"}},
        {"DS", "1\\2\\", {"1", "2"}},
        {"IS", " 12\\ 3 ", {"12", " 3"}},
        {"US", "", {}},
    };
    for (const auto& c : cases) {
        auto tag = kt::Tag(0x0018, 0x1000, c.vr, c.value);
        EXPECT_EQ(MCDlgTagNumberSmall::ValuesOf(*tag), c.entries) << c.vr << " " << c.value;
    }
    // An odd length of 5 bytes: two values, the rest ignored.
    auto odd = kt::Tag(0x0028, 0x0010, "US");
    // InitWithValue takes an odd length of 5; the fifth byte cannot form a US value.
    odd->InitWithValue(0x0028, 0x0010, 5, "\x01\x00\x02\x00\x03");
    odd->SetVR(u"US");
    EXPECT_EQ(MCDlgTagNumberSmall::ValuesOf(*odd), QStringList({"1", "2"}));
}

TEST(NumericValues, DroppedBytesListNothing)
{
    auto tag = kt::Tag(0x0028, 0x0010, "US", Bytes({1, 0, 2, 0}));
    // The length stays 4 while the bytes are gone, and ValuesOf then lists nothing rather than
    // reading past the data.
    tag->m_Data.FreeBytes();
    ASSERT_EQ(tag->GetLength(), 4u);
    EXPECT_TRUE(MCDlgTagNumberSmall::ValuesOf(*tag).isEmpty());
    auto text = kt::Tag(0x0018, 0x0050, "DS", "1.5\\2");
    text->m_Data.FreeBytes();
    EXPECT_TRUE(MCDlgTagNumberSmall::ValuesOf(*text).isEmpty());
}

TEST(NumericValues, LongDecimalStringListsItsNumbers)
{
    std::string value;
    QStringList expected;
    // Entries of 7 characters joined by backslashes: 7 + 8 × 18 = 151 passes 150, so 19 numbers
    // are built.
    for (int i = 0; value.size() < 150; ++i) {
        const std::string n = std::to_string(1000 + i) + ".25";
        value += (value.empty() ? "" : "\\") + n;
        expected << QString::fromStdString(n);
    }
    auto tag = kt::Tag(0x0018, 0x0050, "DS", value);
    EXPECT_EQ(MCDlgTagNumberSmall::ValuesOf(*tag), expected);
}

TEST(NumericValues, DialogCaptionLabelAndEntries)
{
    ht::Answers answers;
    QString caption, label;
    QStringList entries;
    answers.onDialog = [&](fw::Dialog& d) {
        auto& dlg = dynamic_cast<MCDlgTagNumberSmall&>(d);
        caption = dlg.windowTitle();
        label = dlg.GetDlgItemText(MCDlgTagNumberSmall::IDC_LABEL);
        for (int i = 0; i < dlg.List()->count(); ++i)
            entries << dlg.List()->item(i)->text();
        // OK is pressed inside the hook, so DoModal returns at once with IdOk.
        dlg.clickButton(fw::IdOk);
        return int(fw::IdOk);
    };
    auto ds = kt::Tag(0x0018, 0x0050, "DS", "1\\2 ");
    MCDlgTagNumberSmall dlg(ds.get());
    EXPECT_EQ(dlg.DoModal(), fw::IdOk);
    EXPECT_EQ(caption, "Desimal String");
    EXPECT_EQ(label, "Slice Thickness");
    EXPECT_EQ(entries, QStringList({"1", "2"}));
    EXPECT_EQ(MCDlgTagNumberSmall::CaptionOf("IS"), "Integer String");
    EXPECT_EQ(MCDlgTagNumberSmall::CaptionOf("FL"), "Floating Point Single");

    // Other VRs and no element end at once with -1, showing nothing.
    auto lo = kt::Tag(0x0010, 0x0020, "LO", "ID");
    MCDlgTagNumberSmall other(lo.get());
    EXPECT_EQ(other.DoModal(), -1);
    MCDlgTagNumberSmall none(nullptr);
    EXPECT_EQ(none.DoModal(), -1);
    // Only the DS dialog reached the dialog hook; the LO tag and the null element ended before
    // showing anything.
    EXPECT_EQ(answers.dialogs.size(), 1u);
}

}  // namespace
