/*
 * Supplies test helpers. TempFolder::write creates parent folders before writing bytes. Part10
 * builds the preamble and meta group. AddSixElements appends ordinary elements. ValueString
 * returns a parsed element's value bytes.
 */
#include "dicom/support/load_helpers.h"

#include "dicom/dicom_tag.h"

#include <QDir>
#include <QFileInfo>

namespace kt {

QString TempFolder::write(const QString& name, const std::vector<uint8_t>& bytes) const
{
    const QString full = path(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    writeFileBytes(full.toStdString(), bytes);
    return full;
}

DicomBytes Part10(const std::string& transferSyntax)
{
    DicomBytes b(true, true);
    b.preamble();
    std::string ts = transferSyntax;
    // An odd-length UID gets a trailing NUL, so "1.2" (3 bytes) becomes 4 bytes.
    if (ts.size() % 2)
        ts.push_back('\0');
    b.element(0x0002, 0x0001, "OB", std::vector<uint8_t>{0x00, 0x01});
    b.element(0x0002, 0x0010, "UI", ts);
    return b;
}

void AddSixElements(DicomBytes& b)
{
    // The UIDs end in NUL and "Study " and "Doe^J " end in a space, so every value length is even.
    b.element(0x0008, 0x0016, "UI", std::string("1.2.3.4\0", 8));
    b.element(0x0008, 0x0018, "UI", std::string("1.2.3.4.5\0", 10));
    b.element(0x0008, 0x0060, "CS", "CT");
    b.element(0x0008, 0x1030, "LO", "Study ");
    b.element(0x0010, 0x0010, "PN", "Doe^J ");
    b.element(0x0010, 0x0020, "LO", "ID01");
}

std::string ValueString(const CDicomTag* tag)
{
    // A null tag or a tag without value bytes yields an empty string.
    if (!tag || !tag->GetBytes())
        return std::string();
    return std::string(reinterpret_cast<const char*>(tag->GetBytes()), tag->GetLength());
}

}  // namespace kt
