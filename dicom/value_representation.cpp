/*
 * Holds one constant row per value representation, plus a 26×26 letter-pair index built at compile
 * time. FindVRInfo turns two upper-case letters into a row with a single array read, and
 * VRInfoTable hands out the same rows for iteration.
 */
#include "dicom/value_representation.h"

#include <iterator>

namespace {

constexpr VRCharset kNone = VRCharset::None;
constexpr VRCharset kDecoded = VRCharset::Decoded;
constexpr VRCharset kRecoded = VRCharset::Recoded;

// In alphabetical order.
constexpr VRInfo kTable[] = {
    // letters, long length, swap unit, pad byte, shown as, character set
    {"AE", false, 0, ' ', VRShow::Text, kDecoded},
    {"AS", false, 0, ' ', VRShow::Text, kDecoded},
    {"AT", false, 2, 0, VRShow::Tag, kNone},
    {"CS", false, 0, ' ', VRShow::Text, kDecoded},
    {"DA", false, 0, ' ', VRShow::Text, kDecoded},
    {"DS", false, 0, ' ', VRShow::Text, kDecoded},
    {"DT", false, 0, ' ', VRShow::Text, kDecoded},
    {"FD", false, 8, -1, VRShow::Float, kNone},
    {"FL", false, 4, -1, VRShow::Float, kNone},
    {"IS", false, 0, ' ', VRShow::Text, kDecoded},
    {"LO", false, 0, ' ', VRShow::Text, kRecoded},
    {"LT", false, 0, ' ', VRShow::Text, kRecoded},
    {"OB", true, 0, 0, VRShow::Binary, kNone},
    {"OD", true, 8, 0, VRShow::Binary, kNone},
    {"OF", true, 4, 0, VRShow::Binary, kNone},
    {"OL", true, 4, 0, VRShow::Binary, kNone},
    {"OV", true, 8, 0, VRShow::Binary, kNone},
    {"OW", true, 2, 0, VRShow::Binary, kNone},
    {"PN", false, 0, ' ', VRShow::Text, kRecoded},
    {"SH", false, 0, ' ', VRShow::Text, kRecoded},
    {"SL", false, 4, -1, VRShow::Signed, kNone},
    {"SQ", true, 0, -1, VRShow::Sequence, kNone},
    {"SS", false, 2, -1, VRShow::Signed, kNone},
    {"ST", false, 0, ' ', VRShow::Text, kRecoded},
    {"SV", true, 8, -1, VRShow::Signed, kNone},
    {"TM", false, 0, ' ', VRShow::Text, kDecoded},
    {"UC", true, 0, ' ', VRShow::Text, kRecoded},
    {"UI", false, 0, 0, VRShow::Text, kDecoded},
    {"UL", false, 4, -1, VRShow::Unsigned, kNone},
    {"UN", true, 0, -1, VRShow::Text, kDecoded},
    {"UR", true, 0, ' ', VRShow::Text, VRCharset::Raw},
    {"US", false, 2, -1, VRShow::Unsigned, kNone},
    {"UT", true, 0, ' ', VRShow::Text, kRecoded},
    {"UV", true, 8, -1, VRShow::Unsigned, kNone},
};

// Derived from the array, so a new row is picked up by the index and by VRInfoTable without
// further edits.
constexpr int kCount = int(std::size(kTable));

// Row of every pair of upper-case letters (-1: none), so a look-up is one index, not a search:
// the reader and the element model ask for every element they touch.
struct LetterIndex {
    // int8_t is wide enough because the row numbers run from 0 to kCount - 1 (34 rows) and -1
    // marks an empty slot.
    int8_t row[26 * 26];
    // row() zero-initialises the array first, as a constexpr constructor needs, before the loop
    // sets every slot to -1. Each row is stored at (first - 'A') * 26 + (second - 'A'); for "OB"
    // that is 14 * 26 + 1 = 365. If two rows had the same letters, the later one would win.
    constexpr LetterIndex() : row()
    {
        for (int i = 0; i < 26 * 26; ++i)
            row[i] = -1;
        for (int i = 0; i < kCount; ++i)
            row[(kTable[i].letters[0] - 'A') * 26 + (kTable[i].letters[1] - 'A')] = int8_t(i);
    }
};
// Evaluated at compile time, so it is ready before any other static code can call FindVRInfo.
constexpr LetterIndex kIndex;

}  // namespace

const VRInfo* FindVRInfo(char first, char second)
{
    // Keeps the index within 0..675; lower-case letters give null.
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z')
        return nullptr;
    const int row = kIndex.row[(first - 'A') * 26 + (second - 'A')];
    return row < 0 ? nullptr : &kTable[row];
}

const VRInfo* FindVRInfo(QStringView vr)
{
    // Non-ASCII code units are rejected before narrowing. Otherwise U+0141 would narrow to 0x41,
    // 'A', and match a real row.
    if (vr.size() != 2 || vr[0].unicode() >= 0x80 || vr[1].unicode() >= 0x80)
        return nullptr;
    return FindVRInfo(char(vr[0].unicode()), char(vr[1].unicode()));
}

const VRInfo* VRInfoTable(int& count)
{
    count = kCount;
    return kTable;
}
