/*
 * Builds a text listing of an element tree and writes it as UTF-16LE bytes. Each element that is
 * not an item gets one line: tabs for its depth, its (group,element) key in hex, its name padded
 * or cut to a fixed width, then VR, length and a decoded value. After its line come its children,
 * one level deeper. Items (group FFFE) print no line, and their children stay at the item's depth.
 * The whole text is built in a QString first, then converted and written once to a FILE or a
 * QIODevice.
 */
#include "dicom/header_dump.h"

#include "dicom/dicom_tag.h"

#include <QIODevice>

#include <cstring>

namespace {

// Width of the name field. A name of 48 or more characters keeps its first 45 and gains "...", so
// every name fills exactly 48; a 50-character name prints as 45 characters plus "...".
constexpr int kNameColumn = 48;

template <typename T>
T readValue(const uint8_t* p)
{
    T v;
    // Copies through memcpy so a value at any byte offset can be read; the bytes are taken in host
    // order.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void appendFormatted(QString& out, const char* format, auto value)
{
    // "%f" of the largest double has over 300 digits.
    char buf[512];
    // snprintf cuts anything longer than the buffer, so the appended text is at most 511
    // characters.
    std::snprintf(buf, sizeof buf, format, value);
    out += QLatin1StringView(buf);
}

// Numeric values in the machine order the element model keeps them, as many whole values as fit.
template <typename T, typename Shown>
void appendValues(QString& out, const uint8_t* bytes, uint32_t length, const char* format)
{
    // Trailing bytes that do not make a whole value are dropped: a US value of length 7 prints 3
    // numbers. Each number is followed by the space in its format.
    const uint32_t count = length / sizeof(T);
    for (uint32_t i = 0; i < count; ++i)
        appendFormatted(out, format, Shown(readValue<T>(bytes + size_t(i) * sizeof(T))));
}

void appendValueText(QString& out, const CDicomTag& tag, const QString& charset)
{
    const uint8_t* bytes = tag.GetBytes();
    // With no value bytes the line gets no "Value:" field at all.
    if (!bytes)
        return;
    const QString& vr = tag.GetVR();
    uint32_t length = tag.GetLength();
    // An undefined length counts as zero, so numeric VRs print "Value: " and no numbers.
    if (length == kUndefinedLength)
        length = 0;

    // Shows at most the first four bytes as unpadded lowercase hex, joined by commas: bytes 0A 00
    // print as "a,0".
    if (vr == u"OW") {
        out += u"Value: ";
        // A short value shows only the bytes it has.
        const uint32_t shown = length < 4 ? length : 4;
        for (uint32_t i = 0; i < shown; ++i) {
            if (i)
                out += u',';
            appendFormatted(out, "%x", unsigned(bytes[i]));
        }
    } else if (vr == u"US") {
        out += u"Value: ";
        appendValues<uint16_t, int>(out, bytes, length, "%d ");
    } else if (vr == u"SS") {
        out += u"Value: ";
        appendValues<int16_t, int>(out, bytes, length, "%d ");
    } else if (vr == u"UL" || vr == u"SL") {
        out += u"Value: ";
        appendValues<int32_t, int>(out, bytes, length, "%d ");
    } else if (vr == u"FL") {
        out += u"Value: ";
        appendValues<float, double>(out, bytes, length, "%f ");
    } else if (vr == u"FD") {
        out += u"Value: ";
        appendValues<double, double>(out, bytes, length, "%f ");
    } else {
        // Every other VR is decoded as text with the active character set. Empty text leaves out
        // the "Value:" label.
        const QString text = tag.GetValueText(charset);
        if (!text.isEmpty()) {
            out += u"Value: ";
            out += text;
        }
    }
}

void appendLine(QString& out, const CDicomTag& tag, int depth, const QString& charset)
{
    // Writes depth + 1 tabs, so a top-level element at depth -1 gets none.
    for (int i = 0; i < depth + 1; ++i)
        out += u'\t';
    char key[16];
    // "(GGGG,EEEE)" plus a tab is 12 characters, which fits the 16-byte buffer with its
    // terminator.
    std::snprintf(key, sizeof key, "(%04X,%04X)\t", unsigned(tag.GetGroup()), unsigned(tag.GetElement()));
    out += QLatin1StringView(key);

    QString name = tag.GetName();
    if (name.isEmpty())
        name = QStringLiteral("<Unknown Tag>");
    if (name.size() >= kNameColumn)
        name = name.left(kNameColumn - 3) + QStringLiteral("...");
    else
        name = name.leftJustified(kNameColumn, u' ');
    out += name;
    out += u'\t';

    out += u"VR: ";
    out += tag.GetVR();
    out += u'\t';

    // An undefined length prints as FFFFFFFF; any other length prints in decimal.
    if (tag.m_Data.m_nLongLength == kUndefinedLength)
        out += u"Length: FFFFFFFF\t";
    else
        appendFormatted(out, "Length: %d\t", int(tag.GetLength()));
    out += u' ';

    appendValueText(out, tag, charset);
    // Every line ends in CR LF, including the last.
    out += u"\r\n";
}

}  // namespace

void AppendTagTreeText(QString& out, const CDicomTag* tag, int depth, const QString& charset)
{
    if (!tag)
        return;
    int childDepth = depth;
    // Items print no line and keep their children at the same depth as the item.
    if (tag->GetGroup() != 0xFFFE) {
        appendLine(out, *tag, depth, charset);
        childDepth = depth + 1;
    }

    // Elements inside an item are decoded with the item's own (0008,0005) when it has one, else
    // with the set that holds where the item stands: items inherit their data set's set.
    QString childCharset = charset;
    // Only direct children are searched, and the first (0008,0005) found wins. It is read with an
    // empty character set, and is itself then listed under the set it declares.
    for (const auto& child : tag->m_Children) {
        if (child && child->GetGroup() == 0x0008 && child->GetElement() == 0x0005) {
            childCharset = child->GetValueText(QString());
            break;
        }
    }
    for (const auto& child : tag->m_Children)
        if (child)
            AppendTagTreeText(out, child.get(), childDepth, childCharset);
}

namespace {

QByteArray utf16le(const QString& text)
{
    // Each UTF-16 code unit becomes two bytes, low byte first. No byte-order mark is added.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* p = bytes.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *p++ = char(u & 0xFF);
        *p++ = char(u >> 8);
    }
    return bytes;
}

}  // namespace

bool DumpTagTree(FILE* file, const CDicomTag* tag, int depth, const QString& charset)
{
    if (!tag)
        return true;
    // A null element is checked first, so a null element with a null file still returns true.
    if (!file)
        return false;
    QString text;
    AppendTagTreeText(text, tag, depth, charset);
    const QByteArray bytes = utf16le(text);
    // Succeeds only when every byte was written.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
}

bool DumpTagTree(FILE* file, const CDicomHeader*, const CDicomTag* tag, int depth, const QString& charset)
{
    // The data set argument is ignored.
    return DumpTagTree(file, tag, depth, charset);
}

bool DumpTagTree(QIODevice* file, const CDicomTag* tag, int depth, const QString& charset)
{
    if (!tag)
        return true;
    if (!file)
        return false;
    QString text;
    AppendTagTreeText(text, tag, depth, charset);
    const QByteArray bytes = utf16le(text);
    // A failed write returns -1, which never equals the size, so it reports false.
    return file->write(bytes) == bytes.size();
}
