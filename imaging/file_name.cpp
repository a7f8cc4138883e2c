/*
 * Splits paths at the last slash and dot, and converts paths between QString and native byte
 * strings. Bytes that are not valid UTF-8 become lone low surrogates U+DC80..U+DCFF in the
 * QString. NativePath turns exactly those back into the bytes they came from, so a name that is
 * not valid UTF-8 survives the round trip.
 */
#include "imaging/file_name.h"

void MCFileName::Split()
{
    // The drive part is always cleared; only '/' separates folders.
    m_szDrive.clear();
    const qsizetype slash = m_strPath.lastIndexOf(u'/');
    m_szDir = slash < 0 ? QString() : m_strPath.left(slash + 1);
    const QString rest = slash < 0 ? m_strPath : m_strPath.mid(slash + 1);
    const qsizetype dot = rest.lastIndexOf(u'.');
    // "/a/b.tar.gz" splits into dir "/a/", name "b.tar" and extension ".gz". ".profile" gives an
    // empty name, with the whole part as the extension. A dot in a folder name is never found,
    // since only the part after the last slash is searched.
    m_szFname = dot < 0 ? rest : rest.left(dot);
    m_szExt = dot < 0 ? QString() : rest.mid(dot);
}

QString MCFileName::GetFileName()
{
    Split();
    return m_szFname + m_szExt;
}

QString MCFileName::GetFolder()
{
    Split();
    QString folder = m_szDrive + m_szDir;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString GetFileNameFromPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    // A path ending in '/' has an empty last part, so the whole path comes back: "/tmp/" stays
    // "/tmp/".
    return name.isEmpty() ? path : name;
}

namespace {

// Length of the valid UTF-8 sequence at s (at most n bytes available) and its code point; 0 when
// the bytes there do not start one (overlong forms, surrogates and values above U+10FFFF included).
int Utf8Sequence(const unsigned char* s, qsizetype n, char32_t& cp)
{
    // s[0] is read before any length check, so callers must pass n of at least 1.
    const unsigned char b0 = s[0];
    int len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // An overlong form such as C0 80 decodes to 0, below min 0x80, and is rejected like a
    // surrogate or an out-of-range value.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

QString PathFromNative(const char* bytes, qsizetype length)
{
    QString out;
    if (!bytes || length <= 0)
        return out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < length;) {
        char32_t cp = 0;
        const int len = Utf8Sequence(s + i, length - i, cp);
        if (len == 0) {
            // Only bytes 0x80..0xFF can fail here, since lower ones always decode, so the escape
            // lands in U+DC80..U+DCFF. For C3 28, the C3 becomes U+DCC3 and the 28 decodes next as
            // '('.
            out += QChar(char16_t(0xDC00 + s[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QString PathFromNative(const QByteArray& bytes) { return PathFromNative(bytes.constData(), bytes.size()); }

QByteArray NativePath(const QString& path)
{
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = path[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(c, path[i + 1].unicode()));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += char(c - 0xDC00);  // an escaped byte of the original name
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate outside the escape range has no byte to go back to, so it becomes
            // U+FFFD.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}
