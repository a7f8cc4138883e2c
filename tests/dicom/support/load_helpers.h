#pragma once
// Small helpers for reader and load tests: a temporary folder to write byte inputs into, a meta
// group, and a handful of ordinary elements so a data set passes the six-element minimum.

#include "dicom/support/dicom_bytes.h"

#include <QString>
#include <QTemporaryDir>

#include <string>
#include <vector>

class CDicomTag;

namespace kt {

class TempFolder {
public:
    TempFolder() { m_dir.setAutoRemove(true); }
    bool ok() const { return m_dir.isValid(); }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString root() const { return m_dir.path() + QLatin1Char('/'); }
    // Writes the bytes to name (sub-folders are made); the full path.
    QString write(const QString& name, const std::vector<uint8_t>& bytes) const;

private:
    QTemporaryDir m_dir;
};

// Preamble, "DICM" and a meta group in explicit VR little endian with the transfer syntax given
// (padded with a NUL to even length). The form is left at explicit VR little endian.
DicomBytes Part10(const std::string& transferSyntax);

// Six ordinary elements of groups 0008 and 0010 in the current form of b.
void AddSixElements(DicomBytes& b);

// The text of a string value of a parsed element.
std::string ValueString(const CDicomTag* tag);

}  // namespace kt
