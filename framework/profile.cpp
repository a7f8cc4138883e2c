#include "framework/profile.h"

#include <QSettings>
#include <memory>
#include <mutex>

namespace fw {
namespace {

struct Store {
    std::mutex lock;
    std::unique_ptr<QSettings> settings;
    QString company = QStringLiteral("Prelvinox");
    QString app = QStringLiteral("Kelvane");
    QString iniPath;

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
};

Store& store()
{
    static Store s;
    return s;
}

// QSettings reads '/' and '\' in a name as a group separator; sections and keys are flat names
// here, so those characters are escaped to keep "a/b" one key.
QString part(const QString& s)
{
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

}  // namespace

void Profile::setKey(const QString& company, const QString& app)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.settings.reset();
    s.company = company;
    s.app = app;
    s.iniPath.clear();
}

void Profile::useIniFile(const QString& path)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.settings.reset();
    s.iniPath = path;
}

int Profile::getInt(const QString& section, const QString& key, int def)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    QVariant v = s.get().value(name(section, key));
    if (!v.isValid())
        return def;
    bool ok = false;
    // Stored integers are 32-bit; a text value is read as a number where it is one.
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return def;
    return static_cast<int>(static_cast<quint32>(n));
}

void Profile::writeInt(const QString& section, const QString& key, int value)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.get().setValue(name(section, key), value);
}

QString Profile::getString(const QString& section, const QString& key, const QString& def)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    QVariant v = s.get().value(name(section, key));
    if (!v.isValid())
        return def;
    return v.toString();
}

void Profile::writeString(const QString& section, const QString& key, const QString& value)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.get().setValue(name(section, key), value);
}

bool Profile::getBinary(const QString& section, const QString& key, QByteArray& data)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    QVariant v = s.get().value(name(section, key));
    data.clear();
    if (!v.isValid())
        return false;
    data = v.toByteArray();
    return true;
}

void Profile::writeBinary(const QString& section, const QString& key, const QByteArray& data)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.get().setValue(name(section, key), data);
}

bool Profile::contains(const QString& section, const QString& key)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    return s.get().contains(name(section, key));
}

void Profile::remove(const QString& section, const QString& key)
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.get().remove(name(section, key));
}

void Profile::flush()
{
    Store& s = store();
    std::lock_guard g(s.lock);
    s.get().sync();
}

}  // namespace fw
