#pragma once
// The program's settings store: sections and keys under the maker's and the program's name.
// Reads of a missing key give the caller's default; values keep every character, trailing blanks
// included.

#include <QByteArray>
#include <QString>

namespace fw {

class Profile {
public:
    // Settings go to QSettings(company, app) (the default is "Prelvinox", "Kelvane").
    static void setKey(const QString& company, const QString& app);
    // Settings go to one INI file instead (tests point this at a temporary file).
    static void useIniFile(const QString& path);

    static int getInt(const QString& section, const QString& key, int def);
    static void writeInt(const QString& section, const QString& key, int value);
    static QString getString(const QString& section, const QString& key, const QString& def = {});
    static void writeString(const QString& section, const QString& key, const QString& value);
    // False (and data left empty) when the key is missing.
    static bool getBinary(const QString& section, const QString& key, QByteArray& data);
    static void writeBinary(const QString& section, const QString& key, const QByteArray& data);
    static bool contains(const QString& section, const QString& key);
    static void remove(const QString& section, const QString& key);
    // Writes pending changes to storage now.
    static void flush();
};

}  // namespace fw
