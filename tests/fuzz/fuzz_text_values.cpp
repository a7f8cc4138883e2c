// Text values from a file: decoding under every character set, encoding back, and the element's
// value text and numbers for every VR. Byte 0 picks the character set, byte 1 the VR.
#include "dicom/charset.h"
#include "dicom/dicom_tag.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Byte 0 modulo the 12 entries picks one name, so every byte value selects some entry; the later
// names join several terms with backslashes.
const char* const kCharsets[] = {
    "",
    "ISO_IR 100",
    "ISO_IR 126",
    "ISO_IR 192",
    "GB18030",
    "ISO_IR 166",
    "\\ISO 2022 IR 87",
    "ISO 2022 IR 13\\ISO 2022 IR 87",
    "\\ISO 2022 IR 149",
    "ISO 2022 IR 6\\ISO 2022 IR 149\\ISO 2022 IR 87",
    "ISO_IR 13",
    "ISO_IR 144",
};
// Byte 1 modulo these 36 entries picks the VR given to the test element.
const char* const kVRs[] = {"",   "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                            "LT", "OB", "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL",
                            "UN", "US", "UT", "XX", "OD", "OF", "OL", "OV", "SV", "UV", "UC", "UR"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two bytes are needed for the selectors, and the rest becomes the value; inputs over 70000
    // bytes are skipped.
    if (size < 2 || size > 70000)
        return 0;
    const QString charset =
        QString::fromLatin1(kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])]);
    const QString vr = QString::fromLatin1(kVRs[data[1] % (sizeof kVRs / sizeof kVRs[0])]);
    const char* value = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;

    // The decoded text is encoded back under the same character set and decoded once more, this
    // time through the overload that takes no length.
    const QString text = DecodeDicomText(value, length, charset);
    const QByteArray again = EncodeDicomText(text, charset);
    (void)DecodeDicomText(again.constData(), charset);
    (void)DecodeWithCharset(value, length, charset);

    // A group-0011 element gets the chosen VR first; empty input skips SetValue, so the element
    // keeps no value.
    CDicomTag tag(0x0011, 0x1010);
    tag.SetVR(vr);
    if (length)
        tag.SetValue(value, uint32_t(length));
    (void)tag.GetValueText(charset);
    (void)tag.GetFullValueText(charset);
    (void)tag.GetInt();
    (void)tag.GetDouble();
    (void)tag.GetFloat();
    // The copy made from the element is compared with its source.
    CDicomTag copy(&tag);
    (void)CompareTags(&copy, &tag);
    (void)ParseIntegerString(std::string_view(value, length));
    (void)ParseDecimalString(std::string_view(value, length));
    // A group-0010 element built straight from the decoded text and the character set.
    CDicomTag fromText(0x0010, 0x0010, text, charset);
    (void)fromText.GetValueText(charset);
    return 0;
}
