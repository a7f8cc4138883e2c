// Inputs that once broke the reader, kept so they stay fixed.
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/header_dump.h"
#include "dicom/support/load_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// Items hold elements, never value bytes of their own.
void ExpectItemsWithoutBytes(const CDicomTag* tag)
{
    for (size_t i = 0; i < tag->GetChildCount(); ++i) {
        const CDicomTag* child = tag->GetChild(i);
        if (tag->GetVR() == QLatin1String("SQ")) {
            EXPECT_EQ(child->GetBytes(), nullptr)
                << "item " << i << " of (" << std::hex << tag->m_nGroup << "," << tag->m_nElement << ")";
        }
        ExpectItemsWithoutBytes(child);
    }
}

// A sequence of undefined length whose "item" key is (gggg,0000): the element used to keep the
// default 4-byte group-length value while taking the item's length of 24, so dumping or writing
// it read past the block.
TEST(ReaderRegression, ItemKeyedAsGroupLengthKeepsBytesAndLengthInStep)
{
    const std::vector<uint8_t> input = FromHex(
        "460000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000ffffffffffff"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000001800910000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000");
    kt::TempFolder dir;
    ASSERT_TRUE(dir.ok());
    const QString path = dir.write(QStringLiteral("group_length_item.dcm"), input);
    CDicomHeader header;
    header.LoadHeaderInMemory(path);  // success or failure both fine; what was read must be sound
    QString text;
    for (size_t i = 0; i < header.GetSize(); ++i) {
        ExpectItemsWithoutBytes(header.GetAt(i));
        AppendTagTreeText(text, header.GetAt(i), 0, QString());
    }
}

}  // namespace
