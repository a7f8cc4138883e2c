/*
 * Keeps one process-wide settings store behind a mutex and reaches it through static Profile reads
 * and writes and ProfileStore owner objects. The QSettings object is made on first access, from
 * the INI path when one is set and from the company and application key otherwise. Each owner
 * increments a count; when the last one goes, the store syncs, drops the QSettings object and is
 * marked closed. From then on, reads give defaults and writes report a misuse. setKey and
 * useIniFile sync and drop the current object, so the next access opens the new location.
 */
#include "framework/profile.h"

#include "framework/hooks.h"

#include <QSettings>
#include <memory>
#include <mutex>

namespace fw {
namespace {

// owners counts live ProfileStore objects; closed is set only by the last of them and cleared by
// any constructor, setKey or useIniFile.
struct Store {
    std::mutex lock;
    std::unique_ptr<QSettings> settings;
    QString company = QStringLiteral("Prelvinox");
    QString app = QStringLiteral("Kelvane");
    QString iniPath;
    int owners = 0;
    bool closed = false;  // the last owner went

    // Called with the lock held; recreates the QSettings object after close() has reset it.
    QSettings& get()
    {
        if (!settings) {
            if (!iniPath.isEmpty())
                settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
            else
                settings = std::make_unique<QSettings>(company, app);
        }
        return *settings;
    }
    void close()
    {
        if (settings)
            settings->sync();
        settings.reset();
    }
};

// Never destroyed: whatever runs during the process's exit finds the store, closed or not, and no
// static destructor writes settings back behind the owner's back.
Store& store()
{
    static Store* s = new Store;
    return *s;
}

// QSettings reads '/' and '\' in a name as a group separator; sections and keys are flat names
// here, so those characters are escaped to keep "a/b" one key.
QString part(const QString& s)
{
    // Example: section "a/b" and key "50%" become "a%2Fb/50%25"; escaping '%' as well keeps a
    // literal "%2F" in a name distinct from an escaped '/'.
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'\\')
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

QString name(const QString& section, const QString& key) { return part(section) + u'/' + part(key); }

// Reads give the default once the store is closed.
template <class R, class F>
R read(R def, F f)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    if (s.closed)
        return def;
    return f(s.get());
}

template <class F>
void write(const QString& section, const QString& key, F f)
{
    Store& s = store();
    {
        // The lock is released before the misuse report, so a misuse hook that touches the
        // settings does not block on this non-recursive mutex.
        std::lock_guard g(s.lock);
        if (!s.closed) {
            f(s.get());
            return;
        }
    }
    reportMisuse(Misuse::ProfileAfterClose, section + u'/' + key);
}

}  // namespace

ProfileStore::ProfileStore()
{
    Store& s = store();
    std::lock_guard g(s.lock);
    // Syncs and drops any store opened without an owner, then reopens; this also reopens a store
    // an earlier owner closed.
    s.close();
    s.closed = false;
    ++s.owners;
}

ProfileStore::ProfileStore(const QString& iniPath)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.close();
    s.iniPath = iniPath;
    s.closed = false;
    ++s.owners;
}

ProfileStore::~ProfileStore()
{
    Store& s = store();
    std::lock_guard g(s.lock);
    // A non-last owner going only syncs; the store stays open for the remaining owners.
    if (--s.owners > 0) {
        s.get().sync();
        return;
    }
    s.close();
    s.closed = true;
}

bool ProfileStore::isOpen()
{
    Store& s = store();
    std::lock_guard g(s.lock);
    return !s.closed;
}

void Profile::setKey(const QString& company, const QString& app)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.close();
    s.company = company;
    s.app = app;
    s.iniPath.clear();
    s.closed = false;
}

void Profile::useIniFile(const QString& path)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.close();
    s.iniPath = path;
    s.closed = false;
}

int Profile::getInt(const QString& section, const QString& key, int def)
{
    return read(def, [&](QSettings& st) {
        QVariant v = st.value(name(section, key));
        if (!v.isValid())
            return def;
        bool ok = false;
        // Stored integers are 32-bit; a text value is read as a number where it is one.
        qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return def;
        // The cast through quint32 keeps the low 32 bits: a stored 4294967295 reads back as -1,
        // the same as a stored -1.
        return static_cast<int>(static_cast<quint32>(n));
    });
}

void Profile::writeInt(const QString& section, const QString& key, int value)
{
    write(section, key, [&](QSettings& st) { st.setValue(name(section, key), value); });
}

QString Profile::getString(const QString& section, const QString& key, const QString& def)
{
    return read(def, [&](QSettings& st) {
        QVariant v = st.value(name(section, key));
        return v.isValid() ? v.toString() : def;
    });
}

void Profile::writeString(const QString& section, const QString& key, const QString& value)
{
    write(section, key, [&](QSettings& st) { st.setValue(name(section, key), value); });
}

bool Profile::getBinary(const QString& section, const QString& key, QByteArray& data)
{
    // Cleared before the read, so data is empty both for a missing key and for a closed store.
    data.clear();
    return read(false, [&](QSettings& st) {
        QVariant v = st.value(name(section, key));
        if (!v.isValid())
            return false;
        data = v.toByteArray();
        return true;
    });
}

void Profile::writeBinary(const QString& section, const QString& key, const QByteArray& data)
{
    write(section, key, [&](QSettings& st) { st.setValue(name(section, key), data); });
}

bool Profile::contains(const QString& section, const QString& key)
{
    return read(false, [&](QSettings& st) { return st.contains(name(section, key)); });
}

void Profile::remove(const QString& section, const QString& key)
{
    write(section, key, [&](QSettings& st) { st.remove(name(section, key)); });
}

void Profile::flush()
{
    Store& s = store();
    std::lock_guard g(s.lock);
    if (!s.closed)
        s.get().sync();
}

}  // namespace fw
