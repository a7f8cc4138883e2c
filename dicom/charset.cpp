/*
 * Maps DICOM Specific Character Set terms to code pages and converts value bytes to and from
 * QString through iconv, with native-order UTF-16 as the wide side. DecodeDicomText and
 * EncodeDicomText split a value at '=' into up to three component groups when the character set is
 * multi-valued, giving each group the code page of its own value; otherwise one code page from
 * GetCharsetCodePage covers the whole value. All paths end in CodePageToWide or WideToCodePage.
 * These take pure ASCII on a fast path, and otherwise use a per-thread cached iconv converter
 * whose shift state they reset, growing their buffer on E2BIG. Code page 949 also has its
 * designation escapes removed before decoding and inserted after encoding, and a failed allocation
 * is caught and returned as a null result.
 */
#include "dicom/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

// Row order matters because GetCharsetCodePage matches by substring and takes the first row that
// matches. "ISO_IR 138" contains "ISO_IR 13" and "ISO_IR 148" contains "ISO_IR 14", so the longer
// terms must stay above the shorter ones or they would resolve to 932.
const CharsetCodePageRow CharsetCodePageTable[kCharsetCodePageRows] = {
    {"ISO_IR 126", "ISO 2022 IR 126", 28597}, {"ISO_IR 100", "ISO 2022 IR 100", 28591},
    {"ISO_IR 101", "ISO 2022 IR 101", 28592}, {"ISO_IR 109", "ISO 2022 IR 109", 28593},
    {"ISO_IR 110", "ISO 2022 IR 110", 28594}, {"ISO_IR 148", "ISO 2022 IR 148", 28599},
    {"ISO_IR 127", "ISO 2022 IR 127", 28596}, {"ISO_IR 138", "ISO 2022 IR 138", 28598},
    {"ISO_IR 144", "ISO 2022 IR 144", 28595}, {"ISO_IR 149", "ISO 2022 IR 149", 949},
    {"ISO_IR 192", "ISO 2022 IR 192", 65001}, {"GB18030", nullptr, 54936},
    {"ISO_IR 166", "ISO 2022 IR 166", 874},   {"ISO_IR 13", "ISO 2022 IR 13", 932},
    {"ISO_IR 14", "ISO 2022 IR 14", 932},     {"ISO_IR 87", "ISO 2022 IR 87", 50222},
    {"ISO_IR 159", "ISO 2022 IR 159", 50222},
};

namespace {

constexpr char kEsc = 0x1B;
constexpr int kKoreanCodePage = 949;

// Gives the iconv encoding name for a code page number; it is the only place code pages become
// names that iconv can open.
const char* IconvName(int codePage)
{
    switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 50222: return "ISO-2022-JP-3";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return "WINDOWS-1252";  // code page 0 and anything unknown: the ANSI code page
    }
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// UTF-16 in the host's byte order, so the converter's output bytes are QChar units as they lie in
// memory, and QChar data can be fed in directly.
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

// Converters are opened once per thread and code page (opening one costs far more than a short
// conversion); an iconv_t carries shift state, so it is never shared between threads.
class ConverterCache {
public:
    ~ConverterCache()
    {
        for (int i = 0; i < m_nCount; ++i)
            iconv_close(m_Slots[i].cd);
    }
    // Lookup is a linear scan keyed on the pair (code page, direction). A failed iconv_open is not
    // stored, so an unsupported code page is tried again on every call. When all 16 slots are
    // full, the oldest slot is closed and the remaining slots shift down one place.
    iconv_t Get(int codePage, bool toWide)
    {
        for (int i = 0; i < m_nCount; ++i)
            if (m_Slots[i].codePage == codePage && m_Slots[i].toWide == toWide)
                return m_Slots[i].cd;
        iconv_t cd =
            toWide ? iconv_open(kUtf16, IconvName(codePage)) : iconv_open(IconvName(codePage), kUtf16);
        if (cd == iconv_t(-1))
            return cd;
        if (m_nCount == kSlots) {  // full: drop the oldest
            iconv_close(m_Slots[0].cd);
            std::memmove(m_Slots, m_Slots + 1, sizeof(Slot) * (kSlots - 1));
            --m_nCount;
        }
        m_Slots[m_nCount++] = Slot{codePage, toWide, cd};
        return cd;
    }

private:
    struct Slot {
        int codePage;
        bool toWide;
        iconv_t cd;
    };
    static constexpr int kSlots = 16;
    Slot m_Slots[kSlots] = {};
    int m_nCount = 0;
};

iconv_t Converter(int codePage, bool toWide)
{
    // Each thread has its own cache, whose destructor closes that thread's converters when the
    // thread exits.
    thread_local ConverterCache cache;
    return cache.Get(codePage, toWide);
}

// ESC counts as non-ASCII here, so ISO-2022 escape sequences never take the Latin-1 fast path and
// always reach iconv.
bool IsPlainAscii(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 || c == 0x1B)
            return false;
    }
    return true;
}

QString Trimmed(const QString& text) { return text.trimmed(); }

// The values of a multi-valued Specific Character Set: value 1 before the first '\'; values 2 and 3
// split at a second '\' or both the whole rest; an empty value takes the one before it.
struct CharsetValues {
    int codePage[3];
};

// Precondition: the charset contains '\' and does not start with it (UsesComponentGroups), so
// `first` is positive and v1 is never empty. Example: "ISO 2022 IR 6\ISO 2022 IR 87" gives v1 "ISO
// 2022 IR 6", which matches no row and so gives 0; v2 and v3 are both "ISO 2022 IR 87", giving
// 50222.
CharsetValues SplitCharset(const QString& charset)
{
    const qsizetype first = charset.indexOf(u'\\');
    const QStringView whole(charset);
    QStringView v1 = whole.left(first);
    QStringView rest = whole.mid(first + 1);
    QStringView v2 = rest;
    QStringView v3 = rest;
    const qsizetype second = rest.indexOf(u'\\');
    if (second >= 0) {
        v2 = rest.left(second);
        v3 = rest.mid(second + 1);
    }
    if (v2.isEmpty())
        v2 = v1;
    if (v3.isEmpty())
        v3 = v2;
    return CharsetValues{{GetCharsetCodePage(v1), GetCharsetCodePage(v2), GetCharsetCodePage(v3)}};
}

// A charset with an empty first value, such as "\ISO 2022 IR 87", returns false. The whole value
// is then converted with the single code page found anywhere in the charset.
bool UsesComponentGroups(bool valueHasEquals, const QString& trimmedCharset)
{
    return valueHasEquals && trimmedCharset.contains(u'\\') && !trimmedCharset.startsWith(u'\\');
}

QString DecodeWithCharsetTrimmed(const char* bytes, size_t count, const QString& charset)
{
    const int codePage = GetCharsetCodePage(charset);
    if (codePage != kKoreanCodePage)
        return CodePageToWide(codePage, bytes, count);
    // Korean: every ESC that has at least four bytes after it goes, with the three bytes after it
    // (the designation ESC $ ) C); an ESC among the last four bytes of the value stays.
    std::string kept;
    kept.reserve(count);
    // Example: for 8 bytes ESC $ ) C A B C D, j=0 has 8 > 4 bytes left, so j becomes 3, the loop's
    // ++j moves it to 4, and only "ABCD" is kept. An ESC with exactly three bytes after it has
    // count - j == 4 and is kept.
    for (size_t j = 0; j < count; ++j) {
        if (bytes[j] == kEsc && count - j > 4) {
            j += 3;
            continue;
        }
        kept.push_back(bytes[j]);
    }
    return CodePageToWide(codePage, kept.data(), kept.size());
}

size_t TerminatedLength(const char* bytes, size_t count)
{
    const void* nul = std::memchr(bytes, 0, count);
    return nul ? size_t(static_cast<const char*>(nul) - bytes) : count;
}

}  // namespace

// Each row is tested in both of its forms before the next row is tried. The table order therefore
// decides the result, not where a term sits in the charset: "ISO 2022 IR 6\ISO 2022 IR 149" gives
// 949.
int GetCharsetCodePage(QStringView charset)
{
    if (charset.isEmpty())
        return 0;
    for (const CharsetCodePageRow& row : CharsetCodePageTable) {
        if (charset.contains(QLatin1StringView(row.text)))
            return row.codePage;
        if (row.text2 && charset.contains(QLatin1StringView(row.text2)))
            return row.codePage;
    }
    return 0;
}

QString CodePageToWide(int codePage, const char* bytes, size_t count)
{
    if (!bytes || count == 0)
        return QString();
    // Both the fast path and iconv see only the bytes before the first NUL.
    count = TerminatedLength(bytes, count);
    try {
        if (IsPlainAscii(bytes, count))
            return QString::fromLatin1(bytes, qsizetype(count));
        iconv_t cd = Converter(codePage, true);
        if (cd == iconv_t(-1))
            return QString();
        // Calling iconv with null input returns the cached converter to its initial shift state,
        // so a previous call that stopped mid-sequence cannot change how this value decodes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);

        // One UTF-16 unit per byte is enough for every code page but a few combining sequences;
        // the buffer grows when it is not.
        QString out(qsizetype(count) + 8, Qt::Uninitialized);
        char* inPtr = const_cast<char*>(bytes);
        size_t inLeft = count;
        size_t used = 0;  // in UTF-16 units
        while (true) {
            char* outPtr = reinterpret_cast<char*>(out.data() + used);
            // iconv counts in bytes while `out` counts in UTF-16 units, hence the factor of 2 here
            // and the division by 2 below. `used` is recomputed from what is left, so it stays
            // correct after the buffer grows.
            size_t outLeft = (size_t(out.size()) - used) * 2;
            const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            used = size_t(out.size()) - outLeft / 2;
            if (rc != size_t(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            // An invalid byte (EILSEQ) or a cut sequence at the end (EINVAL) shows as U+FFFD and the
            // rest of the value still converts.
            if (used >= size_t(out.size()))
                out.resize(out.size() * 2 + 16);
            out[qsizetype(used++)] = QChar(0xFFFD);
            // EILSEQ skips one byte and carries on. EINVAL, a truncated sequence at the end, stops
            // here because nothing follows it, and any other errno also stops.
            if (errno != EILSEQ || inLeft == 0)
                break;
            ++inPtr;
            --inLeft;
        }
        out.truncate(qsizetype(used));
        // The result is also cut at a U+0000 that the converter produced.
        const qsizetype nul = out.indexOf(QChar(0));
        if (nul >= 0)
            out.truncate(nul);
        return out;
    } catch (const std::bad_alloc&) {
        return QString();
    }
}

QByteArray WideToCodePage(int codePage, QStringView text)
{
    try {
        if (text.isEmpty())
            return QByteArray("");
        bool ascii = true;
        for (QChar c : text)
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii)
            return text.toLatin1();

        iconv_t cd = Converter(codePage, false);
        if (cd == iconv_t(-1))
            return QByteArray("");
        // The shift state is reset here for the same reason as in CodePageToWide.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);

        QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
        char* inPtr = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
        size_t inLeft = size_t(text.size()) * 2;
        size_t used = 0;
        bool flushing = false;
        while (true) {
            char* outPtr = out.data() + used;
            size_t outLeft = size_t(out.size()) - used;
            // The final call returns the converter to its initial state (ISO-2022 ends in ASCII).
            const size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                       : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            used = size_t(out.size()) - outLeft;
            // A successful pass over the input is followed by one flush pass that writes the bytes
            // returning to the initial state. Only the second success ends the loop.
            if (rc != size_t(-1)) {
                if (flushing)
                    break;
                flushing = true;
                continue;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            // A character the code page lacks becomes '?', written in the initial shift state.
            outPtr = out.data() + used;
            outLeft = size_t(out.size()) - used;
            // The '?' has to come after the return to the initial state, or it would be read in
            // whatever shift state was active. If even that sequence does not fit, the buffer
            // grows and the loop retries from the top.
            if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1)) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            used = size_t(out.size()) - outLeft;
            if (used >= size_t(out.size()))
                out.resize(out.size() * 2 + 16);
            out[qsizetype(used++)] = '?';
            // Skip the character: a surrogate pair is one character.
            size_t skip = 2;
            // The unit is read in native order, matching kUtf16. Example: U+1F600 is D83D DE00, so
            // 4 bytes are skipped and one '?' stands for the whole pair.
            if (inLeft >= 4) {
                char16_t unit;
                std::memcpy(&unit, inPtr, 2);
                if (unit >= 0xD800 && unit < 0xDC00) {
                    char16_t low;
                    std::memcpy(&low, inPtr + 2, 2);
                    if (low >= 0xDC00 && low < 0xE000)
                        skip = 4;
                }
            }
            if (inLeft < skip)
                skip = inLeft;
            inPtr += skip;
            inLeft -= skip;
            // If the skipped character was the last one, no further conversion call is made, so
            // the loop moves straight to the flush.
            if (inLeft == 0)
                flushing = true;
        }
        out.truncate(qsizetype(used));
        return out;
    } catch (const std::bad_alloc&) {
        return QByteArray();
    }
}

QString DecodeWithCharset(const char* bytes, size_t count, const QString& charset)
{
    if (!bytes)
        return QString();
    // The pointer-and-count overload stops at count or at the first NUL; the overload below relies
    // on strlen.
    return DecodeWithCharsetTrimmed(bytes, TerminatedLength(bytes, count), charset);
}

QString DecodeWithCharset(const char* bytes, const QString& charset)
{
    if (!bytes)
        return QString();
    return DecodeWithCharsetTrimmed(bytes, std::strlen(bytes), charset);
}

QString DecodeDicomText(const char* bytes, size_t count, const QString& charset)
{
    if (!bytes)
        return QString();
    count = TerminatedLength(bytes, count);
    try {
        const QString set = Trimmed(charset);
        // The presence of the first '=' decides the path; its position also ends group 0.
        const char* firstEq = static_cast<const char*>(std::memchr(bytes, '=', count));
        if (!UsesComponentGroups(firstEq != nullptr, set))
            return DecodeWithCharsetTrimmed(bytes, count, set);

        const CharsetValues values = SplitCharset(set);
        const char* end = bytes + count;
        // With no second '=', group 2 starts and ends at `end` and stays empty. Any third or later
        // '=' remains inside group 2's bytes. Each group is decoded with its own value's code
        // page, straight through CodePageToWide.
        const char* groupStart[3] = {bytes, firstEq + 1, end};
        const char* groupEnd[3] = {firstEq, end, end};
        const char* secondEq =
            static_cast<const char*>(std::memchr(firstEq + 1, '=', size_t(end - firstEq - 1)));
        if (secondEq) {
            groupEnd[1] = secondEq;
            groupStart[2] = secondEq + 1;
        }
        QString group[3];
        for (int i = 0; i < 3; ++i)
            if (groupEnd[i] > groupStart[i])
                group[i] =
                    CodePageToWide(values.codePage[i], groupStart[i], size_t(groupEnd[i] - groupStart[i]));
        QString result = group[0];
        result += u'=';
        result += group[1];
        // A trailing '=' is kept even when group 2 is empty: "A=B=" decodes back to "A=B=", and
        // "A=B" stays "A=B".
        if (!group[2].isEmpty()) {
            result += u'=';
            result += group[2];
        } else if (secondEq) {
            result += u'=';
        }
        return result;
    } catch (const std::bad_alloc&) {
        return QString();
    }
}

QString DecodeDicomText(const char* bytes, const QString& charset)
{
    if (!bytes)
        return QString();
    return DecodeDicomText(bytes, std::strlen(bytes), charset);
}

QByteArray EncodeWithCharset(const QString& text, const QString& charset)
{
    const int codePage = GetCharsetCodePage(charset);
    QByteArray bytes = WideToCodePage(codePage, text);
    // A null result means out of memory. Only Korean values of two bytes or more get designations.
    if (bytes.isNull() || codePage != kKoreanCodePage || bytes.size() < 2)
        return bytes;
    try {
        // Korean: the designation ESC $ ) C goes after the first '=' and after every later '^' or
        // '=' that something follows (after every '^' when there is no '='); never in front of the
        // first group.
        static const char kDesignation[4] = {kEsc, '$', ')', 'C'};
        const qsizetype firstEq = bytes.indexOf('=');
        // Without '=', scanning starts at byte 1 so that byte 0 is never preceded by a
        // designation. Example: "A=B^C" becomes "A=" ESC$)C "B^" ESC$)C "C", and "A^B" becomes
        // "A^" ESC$)C "B". A trailing '^' gets nothing because no byte follows it.
        const qsizetype start = firstEq >= 0 ? firstEq + 1 : 1;
        QByteArray out;
        out.reserve(bytes.size() + 32);
        out.append(bytes.constData(), start);
        for (qsizetype j = start; j < bytes.size(); ++j) {
            // The test reads the input bytes, so designations already added to `out` never change
            // which positions get one. A byte that is already ESC is assumed to start its own
            // designation.
            const char before = bytes[j - 1];
            if ((before == '^' || before == '=') && bytes[j] != kEsc)
                out.append(kDesignation, 4);
            out.append(bytes[j]);
        }
        return out;
    } catch (const std::bad_alloc&) {
        return QByteArray();
    }
}

QByteArray EncodeDicomText(const QString& text, const QString& charset)
{
    try {
        const QString set = Trimmed(charset);
        // The count of '=' sets how many separators are written back. With two or more, the third
        // and later '=' stay inside group 2 and are encoded with value 3's code page.
        const qsizetype equals = text.count(u'=');
        if (!UsesComponentGroups(equals > 0, set))
            return EncodeWithCharset(text, set);

        const CharsetValues values = SplitCharset(set);
        const qsizetype firstEq = text.indexOf(u'=');
        const qsizetype secondEq = text.indexOf(u'=', firstEq + 1);
        const QStringView whole(text);
        QStringView group[3] = {whole.left(firstEq),
                                secondEq >= 0 ? whole.mid(firstEq + 1, secondEq - firstEq - 1)
                                              : whole.mid(firstEq + 1),
                                secondEq >= 0 ? whole.mid(secondEq + 1) : QStringView()};
        QByteArray result("");
        for (int i = 0; i < 3; ++i) {
            if (!group[i].isEmpty()) {
                const QByteArray part = WideToCodePage(values.codePage[i], group[i]);
                // A null part means memory ran out, and the whole result becomes null. An empty
                // part, where nothing converted, is simply appended.
                if (part.isNull())
                    return QByteArray();
                result += part;
            }
            // Separators are written even around empty groups: "A==" encodes as group "A" followed
            // by "==".
            if ((i == 0 && equals >= 1) || (i == 1 && equals >= 2))
                result += '=';
        }
        return result;
    } catch (const std::bad_alloc&) {
        return QByteArray();
    }
}
