// The data dictionary (rows, first-row-wins, group folding), the modality table and the generator
// that makes the dictionary table.
#include "dicom/dicom_tag.h"
#include "dicom/dictionary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <set>

// gtest uses this overload when a QString comparison fails, so the failure message shows the text
// in quotes rather than the object's raw bytes.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Checks named rows of the shared dictionary: ordinary tags, keys whose later row or second VR
// must not show through, and group-length rows in several groups.
TEST(Dictionary, NamedRows)
{
    struct Case {
        uint16_t group, element;
        const char* name;
        const char* vr;
    } cases[] = {
        {0x0002, 0x0000, "Group Length", "UL"},
        {0x0002, 0x0001, "File Meta Information Version", "OB"},
        {0x0028, 0x0400, "Transform Label", "LO"},  // the first of its two rows
        {0x0028, 0x0403, "Sequence of Compressed Data", "LO"},
        {0x0018, 0x9022, "Blood Signal Nulling", "CS"},
        {0x7FE0, 0x0010, "Frame Data", "OB"},  // never the second VR
        {0x0020, 0x0013, "Image Number", "IS"},
        {0x0008, 0x0023, "Image Date", "DA"},
        {0x0008, 0x0033, "Image Time", "TM"},
        {0x0008, 0x002A, "Acquisition Datetime", "DT"},
        {0x5200, 0x9229, "Functional Groups Sequence Shared", "SQ"},
        {0x0028, 0x3006, "LUT Data", "US"},
        {0x0008, 0x1000, "Network ID", "AT"},
        {0x0028, 0x0104, "Smallest Valid Pixel Value", "SS"},
        {0x0028, 0x0106, "Smallest Image Pixel Value", "US"},
        {0x6000, 0x3000, "Overlay Data", "OW"},
        {0x5000, 0x3000, "Curve Data", "OW"},
        {0x5400, 0x1010, "Waveform Data", "OB"},
        {0x0010, 0x0010, "Patient's Name", "PN"},
        {0x0008, 0x0000, "Group Length", "UL"},
        {0x7FE0, 0x0000, "Group Length", "UL"},
    };
    // One shared instance, taken once by reference and read by every case below.
    const CDicomDictionary& dictionary = TheDicomDictionary();
    for (const Case& c : cases) {
        // The failure message carries group and element in hex, so a failing case can be found in
        // the table at once.
        EXPECT_EQ(dictionary.LookupName(c.group, c.element), QString::fromLatin1(c.name))
            << std::hex << c.group << "," << c.element;
        EXPECT_EQ(dictionary.LookupVR(c.group, c.element), QString::fromLatin1(c.vr))
            << std::hex << c.group << "," << c.element;
    }
}

// The key count is taken before and after 200 misses in each of two groups, so an equal count
// shows that a failed look-up adds nothing to the map.
TEST(Dictionary, MissingKeysLeaveTheMapAlone)
{
    const CDicomDictionary& dictionary = TheDicomDictionary();
    const size_t keys = dictionary.GetKeyCount();
    // More than 2000 distinct keys, yet fewer keys than rows, because rows that share a key
    // collapse into one entry.
    EXPECT_GT(keys, 2000u);
    EXPECT_LT(keys, dictionary.GetRowCount());  // some keys stand twice in the table
    // Groups 0009 and 0011 are absent from the table's group list in the table test, so every
    // look-up here must miss, by name, by VR and by Find.
    for (uint16_t element = 0; element < 200; ++element) {
        EXPECT_TRUE(dictionary.LookupName(0x0011, element).isEmpty());
        EXPECT_TRUE(dictionary.LookupVR(0x0009, element).isEmpty());
        EXPECT_EQ(dictionary.Find(0x0011, element), nullptr);
    }
    EXPECT_EQ(dictionary.GetKeyCount(), keys);

    // Loading keeps the first row of a key; loading twice gives the same map.
    CDicomDictionary again;
    // A separately built dictionary, loaded twice: the second Load must succeed without adding or
    // changing keys.
    ASSERT_TRUE(again.Load());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetKeyCount(), keys);
    // The first-row rule also holds in this fresh map, not only in the shared one.
    EXPECT_EQ(again.LookupName(0x0028, 0x0402), "Number of Transform Steps");
}

// Repeating groups resolve to their base group's rows: 6002, 60FE and 6F00 read the 6000 rows, and
// 5402 and 54FF read the 5400 rows, while 5002 and 7002 stay unresolved.
TEST(Dictionary, GroupFolding)
{
    struct Case {
        uint16_t group, element;
        const char* name;
        const char* vr;
    } cases[] = {
        {0x6002, 0x3000, "Overlay Data", "OW"},
        {0x60FE, 0x0010, "Overlay Rows", "US"},
        {0x6F00, 0x0010, "Overlay Rows", "US"},
        {0x5402, 0x1010, "Waveform Data", "OB"},
        {0x54FF, 0x0100, "Waveform Sequence", "SQ"},
        {0x5002, 0x3000, "", ""},  // curves are not folded
        {0x7002, 0x0010, "", ""},
        {0x0009, 0x0000, "", ""},  // a plain look-up has no element-0000 rule
    };
    // Each case is checked on three paths, the two free functions and the name a CDicomTag built
    // from the pair reports, so all three must fold alike.
    for (const Case& c : cases) {
        EXPECT_EQ(GetDictionaryName(c.group, c.element), QString::fromLatin1(c.name)) << std::hex << c.group;
        EXPECT_EQ(GetDictionaryVR(c.group, c.element), QString::fromLatin1(c.vr)) << std::hex << c.group;
        CDicomTag tag(c.group, c.element);
        EXPECT_EQ(tag.GetName(), QString::fromLatin1(c.name));
    }
    // Base groups come back unchanged, and so do 5F00 and 7000.
    EXPECT_EQ(FoldDictionaryGroup(0x5400), 0x5400);
    EXPECT_EQ(FoldDictionaryGroup(0x6000), 0x6000);
    EXPECT_EQ(FoldDictionaryGroup(0x5F00), 0x5F00);
    EXPECT_EQ(FoldDictionaryGroup(0x7000), 0x7000);

    // A tag made as (0009,0000) is a group length without a row.
    CDicomTag groupLength(0x0009, 0x0000);
    // Unlike the plain look-up, which gives empty text for (0009,0000), building a tag fills in
    // Group Length and UL for element 0000.
    EXPECT_EQ(groupLength.m_strName, "Group Length");
    EXPECT_EQ(groupLength.GetVR(), "UL");
}

// Walks every row of the generated table: its group must be in the list below, its element within
// that group's bounds, and its VR exactly two characters.
TEST(DictionaryTable, RowsWithinTheirGroupsAndRules)
{
    // One group of the table with the lowest and highest element it may hold; the list must match
    // the table's groups one for one.
    struct Range {
        uint16_t group, first, last;
    } ranges[] = {
        {0x0002, 0x0000, 0x0102}, {0x0004, 0x0000, 0x1600}, {0x0008, 0x0000, 0x9237},
        {0x0010, 0x0000, 0x4000}, {0x0012, 0x0010, 0x0072}, {0x0018, 0x0000, 0xA003},
        {0x0020, 0x0000, 0x9536}, {0x0022, 0x0001, 0x0058}, {0x0028, 0x0000, 0x9474},
        {0x0032, 0x0000, 0x4000}, {0x0038, 0x0000, 0x4000}, {0x003A, 0x0004, 0x0223},
        {0x0040, 0x0000, 0xDB73}, {0x0050, 0x0000, 0x0020}, {0x0054, 0x0000, 0x1401},
        {0x0060, 0x3000, 0x3020}, {0x0070, 0x0001, 0x0405}, {0x0072, 0x0002, 0x0718},
        {0x0088, 0x0000, 0x0912}, {0x0100, 0x0000, 0x0426}, {0x0400, 0x0000, 0x0565},
        {0x2000, 0x0000, 0x0510}, {0x2010, 0x0000, 0x0520}, {0x2020, 0x0000, 0x0140},
        {0x2030, 0x0000, 0x0020}, {0x2040, 0x0000, 0x0100}, {0x2050, 0x0000, 0x0500},
        {0x2100, 0x0000, 0x0500}, {0x2110, 0x0000, 0x0099}, {0x2120, 0x0010, 0x0070},
        {0x2130, 0x0010, 0x00C0}, {0x3002, 0x0002, 0x0032}, {0x3004, 0x0001, 0x0074},
        {0x3006, 0x0002, 0x00C8}, {0x300A, 0x0002, 0x02D6}, {0x300C, 0x0002, 0x00F0},
        {0x300E, 0x0002, 0x0008}, {0x4008, 0x0000, 0x4000}, {0x4FFE, 0x0000, 0x0001},
        {0x5000, 0x0000, 0x3000}, {0x5200, 0x9229, 0x9230}, {0x5400, 0x0100, 0x1010},
        {0x6000, 0x0000, 0x3000}, {0x7FE0, 0x0000, 0x0010},
    };
    // A linear search over the 44 ranges; it returns null for a group not in the list.
    auto rangeOf = [&](uint16_t group) -> const Range* {
        for (const Range& r : ranges)
            if (r.group == group)
                return &r;
        return nullptr;
    };
    std::set<uint16_t> groupsSeen;
    int secondVRs = 0;
    for (size_t i = 0; i < DicomDictionaryTableSize; ++i) {
        const DicomDictionaryEntry& row = DicomDictionaryTable[i];
        const Range* range = rangeOf(row.group);
        // ASSERT rather than EXPECT, because the lines that follow dereference range.
        ASSERT_NE(range, nullptr) << "row " << i << " group " << std::hex << row.group;
        EXPECT_GE(row.element, range->first) << "row " << i;
        EXPECT_LE(row.element, range->last) << "row " << i;
        EXPECT_EQ(std::strlen(row.vr), 2u) << "row " << i;
        EXPECT_LT(std::strlen(row.name), sizeof row.name);
        // A row with an empty vr2 (first byte zero) has one VR; only rows with a second VR are
        // counted.
        if (row.vr2[0])
            ++secondVRs;
        groupsSeen.insert(row.group);
    }
    // Equal sizes mean every listed group has at least one row, since the ASSERT above already
    // rules out groups that are not in the list.
    EXPECT_EQ(groupsSeen.size(), sizeof ranges / sizeof ranges[0]);
    EXPECT_EQ(secondVRs, 24);
    // Every group whose range starts at 0000 has its group-length row.
    for (const Range& r : ranges)
        if (r.first == 0x0000) {
            // Only ranges that start at element 0000, such as 0002 or 0008, are checked; groups
            // such as 0012, which start at 0010, are skipped.
            EXPECT_EQ(TheDicomDictionary().LookupName(r.group, 0x0000), "Group Length")
                << std::hex << r.group;
            EXPECT_EQ(TheDicomDictionary().LookupVR(r.group, 0x0000), "UL") << std::hex << r.group;
        }
    // The file meta rows stand twice at the start; the last row is the pixel data.
    ASSERT_GE(DicomDictionaryTableSize, 4u);
    // Indexes 2 and 3 must already be group 0002 rows; the size ASSERT keeps these reads within
    // the table.
    EXPECT_EQ(DicomDictionaryTable[2].group, 0x0002);
    EXPECT_EQ(DicomDictionaryTable[2].element, 0x0000);
    EXPECT_EQ(DicomDictionaryTable[3].element, 0x0001);
    // The pixel data row keeps OW as its second VR, while the first-row look-up answers OB (see
    // NamedRows).
    const DicomDictionaryEntry& last = DicomDictionaryTable[DicomDictionaryTableSize - 1];
    EXPECT_EQ(last.group, 0x7FE0);
    EXPECT_EQ(last.element, 0x0010);
    EXPECT_STREQ(last.vr2, "OW");
    // Second VRs as the table keeps them.
    struct Two {
        uint16_t group, element;
        const char* vr;
        const char* vr2;
    } twos[] = {
        {0x0028, 0x0104, "SS", "US"}, {0x0028, 0x0111, "US", "SS"}, {0x0060, 0x3006, "US", "SS"},
        {0x5000, 0x200C, "OW", "OB"}, {0x5400, 0x0112, "OB", "OW"}, {0x0028, 0x3006, "US", ""},
    };
    // Find returns the stored row, so vr and vr2 are compared as the table holds them: (0028,0104)
    // has SS then US, (0028,0111) the reverse, and (0028,3006) no second VR.
    for (const Two& t : twos) {
        const DicomDictionaryEntry* row = TheDicomDictionary().Find(t.group, t.element);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->vr, t.vr);
        EXPECT_STREQ(row->vr2, t.vr2);
    }
}

// The committed table is what the generator makes from the installed data dictionary.
TEST(DictionaryTable, GeneratorReproducesTheCommittedTable)
{
    // The generator writes into a temporary directory, which QTemporaryDir removes when the test
    // ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("dictionary_table.cpp");
    QProcess generator;
    generator.start("/usr/bin/python3", {QString(KELVANE_SOURCE_DIR) + "/scripts/gen_dictionary", out});
    // Waits at most 120000 ms; a script that hangs fails this ASSERT instead of blocking the run.
    ASSERT_TRUE(generator.waitForFinished(120000));
    // On a non-zero exit, the script's stderr becomes the failure message.
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    QFile made(out);
    QFile committed(QString(KELVANE_SOURCE_DIR) + "/dicom/dictionary_table.cpp");
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    // A byte-for-byte comparison, so line endings and whitespace differences fail as well.
    EXPECT_TRUE(made.readAll() == committed.readAll());
}

// The modality table has 56 entries; entry 0 is empty in every field, code 41 appears at two
// indexes with different descriptions, and no entry uses code 55.
TEST(ModalityTable, EntriesAndExtensionMatching)
{
    const auto* table = CDicomModality::DicomModalityTable;
    // ASSERT, because the reads up to index 55 rely on exactly 56 entries.
    ASSERT_EQ(CDicomModality::kEntryCount, 56);
    EXPECT_EQ(table[0].code, 0);
    EXPECT_STREQ(table[0].modality, "");
    EXPECT_STREQ(table[0].description, "");
    EXPECT_STREQ(table[0].sopClassUid, "");
    EXPECT_STREQ(table[2].modality, "CT");
    EXPECT_STREQ(table[2].sopClassUid, "1.2.840.10008.5.1.4.1.1.2");
    EXPECT_EQ(table[8].code, 41);
    EXPECT_STREQ(table[8].description, "Structured Reports");
    EXPECT_EQ(table[9].code, 36);
    EXPECT_STREQ(table[9].modality, "PR");
    EXPECT_EQ(table[42].code, 41);
    EXPECT_STREQ(table[42].description, "SR Document");
    EXPECT_STREQ(table[25].modality, "RTIMAGE");
    EXPECT_STREQ(table[55].modality, "FS");
    EXPECT_STREQ(table[55].description, "Fundoscopy (retired)");
    EXPECT_STREQ(table[18].description, "Positron emission tomography (PET)");
    for (int i = 0; i < CDicomModality::kEntryCount; ++i)
        EXPECT_NE(table[i].code, 55);

    // The folder scan's use: the first entry whose modality equals the extension, case ignored.
    auto accepted = [&](const char* extension) {
        // Because entry 0's modality is the empty string, an empty extension is accepted, while an
        // extension matching no modality is rejected.
        for (int i = 0; i < CDicomModality::kEntryCount; ++i)
            if (QString::fromLatin1(table[i].modality)
                    .compare(QString::fromLatin1(extension), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(accepted("ct"));
    EXPECT_TRUE(accepted("Mr"));
    EXPECT_TRUE(accepted("rtdose"));
    EXPECT_TRUE(accepted(""));
    EXPECT_FALSE(accepted("xyz"));
    EXPECT_FALSE(accepted("dcmx"));
    (void)TheDicomModality();
    (void)TheDicomLib();
}
