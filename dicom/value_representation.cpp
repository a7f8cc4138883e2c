#include "dicom/value_representation.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr VRCharset kNone = VRCharset::None;
constexpr VRCharset kDecoded = VRCharset::Decoded;
constexpr VRCharset kRecoded = VRCharset::Recoded;

// Sorted by the letters, for the binary search below.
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

}  // namespace

const VRInfo* FindVRInfo(char first, char second)
{
    const char key[2] = {first, second};
    const VRInfo* end = std::end(kTable);
    const VRInfo* it = std::lower_bound(std::begin(kTable), end, key, [](const VRInfo& row, const char* k) {
        return std::memcmp(row.letters, k, 2) < 0;
    });
    return it != end && std::memcmp(it->letters, key, 2) == 0 ? it : nullptr;
}

const VRInfo* FindVRInfo(QStringView vr)
{
    if (vr.size() != 2 || vr[0].unicode() >= 0x80 || vr[1].unicode() >= 0x80)
        return nullptr;
    return FindVRInfo(char(vr[0].unicode()), char(vr[1].unicode()));
}

const VRInfo* VRInfoTable(int& count)
{
    count = int(std::size(kTable));
    return kTable;
}
