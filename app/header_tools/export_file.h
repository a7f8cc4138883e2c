#pragma once
// Writing an export file so that it replaces an earlier one only once the new one is whole.

#include <QString>

#include <functional>

class QIODevice;

namespace header_tools {

// Writes the file through a temporary beside it and renames it over the old one. A read-only old
// file is replaced too; the new file is left writable. On any failure the old file stays as it was
// and the result is false.
bool WriteFileReplacing(const QString& path, const std::function<bool(QIODevice& file)>& write);

}  // namespace header_tools
