#pragma once
// The program's settings store: sections and keys under the maker's and the program's name.
// Reads of a missing key give the caller's default; values keep every character, trailing blanks
// included.
//
// The store has an explicit lifetime: main makes a ProfileStore before anything reads or writes
// settings and lets it go after everything that writes them (the application object deletes the
// user options, which write back on destruction, before it). The owner's destructor writes every
// change to storage and closes the store; a write after that is a misuse (fatal in debug builds,
// dropped in release builds) and a read gives the default. Without an owner (tools, tests) the
// store opens on first use and keeps what it holds until flush() or the next useIniFile().

#include <QByteArray>
#include <QString>

namespace fw {

class ProfileStore {
public:
    // The store under the current key (setKey; "Prelvinox", "Kelvane" by default).
    ProfileStore();
    // The store in one INI file.
    explicit ProfileStore(const QString& iniPath);
    // Writes every change to storage and closes the store.
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;
    // False once an owner has gone and no store was opened again.
    static bool isOpen();
};

class Profile {
public:
    // Settings go to QSettings(company, app) (the default is "Prelvinox", "Kelvane").
    static void setKey(const QString& company, const QString& app);
    // Settings go to one INI file instead (tests point this at a temporary file). Opens the store
    // again after an owner closed it.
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
