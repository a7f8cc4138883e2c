#include "app/header_tools/export_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace header_tools {

bool WriteFileReplacing(const QString& path, const std::function<bool(QIODevice& file)>& write)
{
    if (path.isEmpty())
        return false;
    // A save file refuses to replace a file it may not write; the user asked to overwrite it.
    const QFileInfo old(path);
    const bool exists = old.exists() && old.isFile();
    const QFile::Permissions oldPermissions = exists ? QFile::permissions(path) : QFile::Permissions();
    const bool unlocked = exists && !(oldPermissions & QFile::WriteOwner) &&
                          QFile::setPermissions(path, oldPermissions | QFile::WriteOwner);
    QSaveFile file(path);
    // Unbuffered, so that every write reports what really reached the file: a buffered save file
    // loses a short write at its flush and commits the truncated file.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok)
        ok = write(file);
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok) {
        if (unlocked)
            QFile::setPermissions(path, oldPermissions);
        return false;
    }
    const QFile::Permissions now = QFile::permissions(path);
    if (!(now & QFile::WriteOwner))
        QFile::setPermissions(path, now | QFile::WriteOwner);
    return true;
}

}  // namespace header_tools
