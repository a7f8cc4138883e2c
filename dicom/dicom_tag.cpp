/*
 * Holds, reads and normalizes DICOM element values and the element tree built from them. CTagData
 * owns one value block and keeps its size in a 16-bit short field or a 32-bit long field.
 * CDicomTag adds the key, the VR text and the name taken from the dictionary, and a list of owned
 * children that point back to their parent. A value enters through CTagData::Assign, which copies
 * it and may append a pad byte, and then PadValue fixes its length for its VR. Readers such as
 * ValueText, GetInt and GetFloat use the VRInfo row of the VR to decide how to read the bytes. The
 * free functions at the end parse DS and IS text in the C locale, swap byte order and answer
 * questions about a key from the dictionary.
 */
#include "dicom/dicom_tag.h"

#include "dicom/charset.h"
#include "dicom/dictionary.h"
#include "dicom/value_representation.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>
#include <string>

// ---------------------------------------------------------------------------------------------
// Value byte blocks

void* AllocTagBytes(size_t count) noexcept { return std::malloc(count ? count : 1); }
// The blocks come from malloc, so each must be released with free and never with delete. A request
// for zero bytes asks for one byte, so an empty value still gets a block that can be freed.
void FreeTagBytes(void* block) noexcept { std::free(block); }
TagBytes MakeTagBytes(size_t count) noexcept { return TagBytes(static_cast<uint8_t*>(AllocTagBytes(count))); }

namespace {

// Two ASCII letters packed for switching on a VR; 0 for anything else.
constexpr uint16_t Vr(char a, char b) { return uint16_t((uint8_t(a) << 8) | uint8_t(b)); }

// Returns the two characters packed as Vr does, or 0 when the text is not exactly two ASCII
// characters. With upper set, lower-case ASCII letters are folded first, so "ds" and "DS" give the
// same code. Without it, "ds" gives a code that matches no upper-case case label.
uint16_t VrCode(QStringView vr, bool upper)
{
    if (vr.size() != 2)
        return 0;
    char16_t a = vr[0].unicode();
    char16_t b = vr[1].unicode();
    if (upper) {
        if (a >= u'a' && a <= u'z')
            a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z')
            b = char16_t(b - 32);
    }
    // The check comes after the case folding because only folded ASCII letters can match the
    // constants made by Vr.
    if (a >= 0x80 || b >= 0x80)
        return 0;
    return Vr(char(a), char(b));
}

// The static is built on the first call and then shared, so every group length element reuses one
// QString and no new text is made.
const QString& GroupLengthName()
{
    static const QString name = QStringLiteral("Group Length");
    return name;
}

const QString& TextUL()
{
    static const QString ul = QStringLiteral("UL");
    return ul;
}

// Returns true for an empty view. A non-ASCII character also makes it return false, so the caller
// goes through toUpper and no Unicode letter is left unfolded.
bool IsUpperAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            return false;
        else if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Converts a double to i32 truncating toward zero; values out of range clamp (NaN gives 0).
int32_t TruncateToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Gives the value as text up to its first NUL. For example, the bytes "AB\0\0" give "AB". An
// undefined length, an empty value or a value with no block gives an empty view with a null data
// pointer.
std::string_view TextOf(const CTagData& data)
{
    const uint32_t length = data.GetLength();
    if (!data.HasBytes() || length == 0 || length == kUndefinedLength)
        return {};
    const char* p = reinterpret_cast<const char*>(data.GetBytes());
    const void* nul = std::memchr(p, 0, length);
    return std::string_view(p, nul ? size_t(static_cast<const char*>(nul) - p) : size_t(length));
}

bool IsDecimalChar(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// memcpy reads the value even when p is not aligned for T. The bytes are read in host byte order.
template <typename T>
T ReadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The byte PadValue appends to an odd value of this VR, or -1 when it appends none.
int AppendedPadByte(QStringView vr)
{
    const VRInfo* info = FindVRInfo(vr);
    return info ? info->padByte : -1;
}

// Matches pixel data in group 0x7FE0 under its three element numbers. ValueText shows these
// elements as a placeholder and never decodes them.
bool IsPixelDataKey(uint16_t group, uint16_t element)
{
    return group == 0x7FE0 && (element == 0x0010 || element == 0x0008 || element == 0x0009);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VR classes

bool IsTextVR(QStringView vr)
{
    // A VR that has no row in the table counts as text, so a VR this table does not know is read
    // as characters and not as numbers.
    const VRInfo* info = FindVRInfo(vr);
    return !info || info->show == VRShow::Text;
}

bool IsDSVR(QStringView vr) { return VrCode(vr, true) == Vr('D', 'S'); }
bool IsISVR(QStringView vr) { return VrCode(vr, true) == Vr('I', 'S'); }
bool IsFLVR(QStringView vr) { return VrCode(vr, true) == Vr('F', 'L'); }
bool IsFDVR(QStringView vr) { return VrCode(vr, true) == Vr('F', 'D'); }
bool IsFloatVR(QStringView vr)
{
    const uint16_t c = VrCode(vr, true);
    return c == Vr('F', 'L') || c == Vr('F', 'D');
}
bool Is16BitIntegerVR(QStringView vr)
{
    const uint16_t c = VrCode(vr, true);
    return c == Vr('U', 'S') || c == Vr('S', 'S');
}
bool Is32BitIntegerVR(QStringView vr)
{
    const uint16_t c = VrCode(vr, true);
    return c == Vr('S', 'L') || c == Vr('U', 'L');
}
bool IsBinaryIntegerVR(QStringView vr) { return Is16BitIntegerVR(vr) || Is32BitIntegerVR(vr); }
bool IsATVR(QStringView vr) { return VrCode(vr, true) == Vr('A', 'T'); }

// ---------------------------------------------------------------------------------------------
// CDicomVR

void CDicomVR::Set(QStringView text)
{
    // Two ASCII characters take the interned path, so the VRs of the standard share one text. Any
    // other text is stored upper-cased.
    if (text.size() == 2) {
        const char16_t a = text[0].unicode();
        const char16_t b = text[1].unicode();
        if (a < 0x80 && b < 0x80) {
            SetAscii(char(a), char(b));
            return;
        }
    }
    m_strVR = text.toString().toUpper();
}

void CDicomVR::Set(const QString& text)
{
    // A two-character text goes through the view overload so that it can reach the interned texts.
    // Longer text is copied only when it has a character that toUpper would change.
    if (text.size() == 2) {
        Set(QStringView(text));
        return;
    }
    m_strVR = IsUpperAscii(text) ? text : text.toUpper();
}

void CDicomVR::SetAscii(char first, char second)
{
    if (first >= 'a' && first <= 'z')
        first = char(first - 32);
    if (second >= 'a' && second <= 'z')
        second = char(second - 32);
    // The VRs of the standard share one text each, so elements read from a file allocate none.
    struct Interned {
        int count = 0;
        // text[i] is built from rows[i], so a row's offset from the start of the table is also its
        // index in text.
        const VRInfo* rows = VRInfoTable(count);
        std::vector<QString> text;
        Interned()
        {
            text.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                text.push_back(QString::fromLatin1(rows[i].letters, 2));
        }
    };
    static const Interned interned;
    if (const VRInfo* info = FindVRInfo(first, second)) {
        // The index is the distance of the found row from the start of the table that VRInfoTable
        // returned. This holds only while FindVRInfo returns rows of that same table.
        m_strVR = interned.text[size_t(info - interned.rows)];
        return;
    }
    const char key[2] = {first, second};
    m_strVR = QString::fromLatin1(key, 2);
}

const QString& CDicomVR::GetFallback() const
{
    static const QString un = QStringLiteral("UN");
    static const QString none;
    // Returns "UN" when the VR is flagged as unknown, and a shared empty string otherwise.
    return m_bFallbackUnknown ? un : none;
}

void CDicomVR::SetGroupLengthVR() { m_strVR = TextUL(); }

bool CDicomVR::Equals(QStringView text) const
{
    // The size check lets a text of the wrong length fail before any upper-case copy is made.
    // Otherwise the text is compared after upper-casing, so "ob" equals a stored "OB".
    if (text.size() != m_strVR.size())
        return false;
    return m_strVR == text.toString().toUpper();
}

// ---------------------------------------------------------------------------------------------
// CTagData

void CTagData::FreeBytes() { m_pBytes.reset(); }

void CTagData::Clear()
{
    m_pBytes.reset();
    m_nShortLength = 0;
    m_nLongLength = 0;
}

// Takes ownership of the block and sets both length fields exactly as given. Nothing checks that
// the block is as large as the lengths say.
void CTagData::Adopt(uint16_t shortLength, uint32_t longLength, TagBytes block)
{
    m_pBytes = std::move(block);
    m_nShortLength = shortLength;
    m_nLongLength = longLength;
}

TagBytes CTagData::ReleaseBytes() { return std::move(m_pBytes); }

bool CTagData::Assign(const void* bytes, uint32_t count, bool useLong, int padByte)
{
    // Padding happens only when a pad byte is given and the count is odd and not kUndefinedLength.
    // For example, count 3 with pad ' ' makes a 4-byte block whose last byte is a blank, and the
    // stored length is 4.
    const bool pad = padByte >= 0 && (count & 1u) != 0 && count != kUndefinedLength;
    TagBytes block = MakeTagBytes(size_t(count) + (pad ? 1 : 0));
    // When allocation fails the value is emptied and not left half set, so afterwards the lengths
    // and the block agree.
    if (!block) {
        Clear();
        return false;
    }
    if (count)
        std::memcpy(block.get(), bytes, count);
    if (pad)
        block[count++] = uint8_t(padByte);
    m_pBytes = std::move(block);
    // A length that does not fit 16 bits goes to the long field, so a long value keeps its length.
    if (useLong || count > 0xFFFFu) {
        m_nLongLength = count;
        m_nShortLength = 0;
    } else {
        m_nShortLength = uint16_t(count);
        m_nLongLength = 0;
    }
    return true;
}

// The lengths are copied even when no bytes are copied, so a source with an undefined length or no
// block keeps its length with no block.
bool CTagData::CopyFrom(const CTagData& source)
{
    if (&source == this)
        return true;
    m_pBytes.reset();
    m_nShortLength = source.m_nShortLength;
    m_nLongLength = source.m_nLongLength;
    const uint32_t length = source.GetLength();
    if (source.HasBytes() && length != 0 && length != kUndefinedLength) {
        TagBytes block = MakeTagBytes(length);
        if (!block) {
            Clear();
            return false;
        }
        std::memcpy(block.get(), source.m_pBytes.get(), length);
        m_pBytes = std::move(block);
    }
    return true;
}

// A long length that is already set wins over the short one, and the short field is zeroed in any
// case. For example, short 6 and long 0 become short 0 and long 6.
void CTagData::MoveShortToLong()
{
    if (m_nShortLength != 0) {
        if (m_nLongLength == 0)
            m_nLongLength = m_nShortLength;
        m_nShortLength = 0;
    }
}

// Builds a new block, copies min(old, new) bytes and fills the rest with fill, so growing from 5
// to 8 with ' ' adds three blanks. A shrink cuts the end off. The old block is released only after
// the copy.
bool CTagData::Resize(uint32_t newLength, uint8_t fill)
{
    const uint32_t length = GetLength();
    TagBytes block = MakeTagBytes(newLength);
    if (!block) {
        Clear();
        return false;
    }
    const uint32_t kept = std::min(length, newLength);
    if (kept && m_pBytes)
        std::memcpy(block.get(), m_pBytes.get(), kept);
    if (newLength > kept)
        std::memset(block.get() + kept, fill, newLength - kept);
    m_pBytes = std::move(block);
    // The long field is kept once it is in use, and it is also used when the new length passes 16
    // bits. Otherwise only the short field changes.
    if (m_nLongLength != 0 || newLength > 0xFFFFu) {
        m_nLongLength = newLength;
        m_nShortLength = 0;
    } else {
        m_nShortLength = uint16_t(newLength);
    }
    return true;
}

bool CTagData::PadEven(uint8_t pad)
{
    const uint32_t length = GetLength();
    // An even length, a zero or undefined length, or a value with no block is left as it is and
    // counts as success.
    if (length == 0 || length == kUndefinedLength || !m_pBytes || (length & 1u) == 0)
        return true;
    return Resize(length + 1, pad);
}

bool CTagData::PadEvenBlank() { return PadEven(' '); }
bool CTagData::PadEvenNul() { return PadEven(0); }

bool CTagData::FixDateLength()
{
    const uint32_t length = GetLength();
    // Lengths of 8 and 10 are kept. For example, 6 grows to 8 with blanks, 9 grows to 10, and 12
    // is cut to 10, because Resize keeps only the first newLength bytes.
    if (length == 0 || length == kUndefinedLength || !m_pBytes || length == 8 || length == 10)
        return true;
    // A short date is completed with blanks, which any date parser stops at.
    return Resize(length < 8 ? 8 : 10, ' ');
}

bool CTagData::PadEvenLong(uint8_t pad)
{
    // An empty value stays in its current length field. Any other value is moved to the long field
    // before padding.
    if (GetLength() == 0)
        return true;
    MoveShortToLong();
    return PadEven(pad);
}

bool CTagData::PadEvenLongNul() { return PadEvenLong(0); }

bool CTagData::PadUid(uint8_t pad)
{
    if (!PadEven(pad))
        return false;
    const uint32_t length = GetLength();
    if (length == 0 || length == kUndefinedLength || !m_pBytes)
        return true;
    // Every byte that is not a digit, NUL, blank, '+', '-' or '.' becomes '0'. For example, "1.2a"
    // becomes "1.20". The even padding is done first, so the pad byte is checked as well.
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = m_pBytes[i];
        if (!((c >= '0' && c <= '9') || c == 0 || c == ' ' || c == '+' || c == '-' || c == '.'))
            m_pBytes[i] = '0';
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// CDicomTag: construction and keys

CDicomTag::CDicomTag() = default;

CDicomTag::CDicomTag(uint16_t group, uint16_t element) { Init(group, element); }

CDicomTag::CDicomTag(uint16_t group, const uint8_t (&groupLength)[4])
{
    InitWithValue(group, 0x0000, 4, groupLength);
}

// The text is trimmed, and the untrimmed text is used only when trimming leaves nothing. The byte
// length comes from qstrlen, so the value ends at the first NUL in the encoded bytes. If encoding
// gives a null array, the element keeps only its key, VR and name.
CDicomTag::CDicomTag(uint16_t group, uint16_t element, const QString& text, const QString& charset)
{
    const QString trimmed = text.trimmed();
    // A VR whose repertoire is the default one is written as it is, whatever the set says.
    const VRInfo* info = FindVRInfo(GetDictionaryVR(group, element));
    const bool raw = info && info->charset == VRCharset::Raw;
    const QByteArray bytes = EncodeDicomText(trimmed.isEmpty() ? text : trimmed, raw ? QString() : charset);
    if (bytes.isNull())
        Init(group, element);
    else
        InitWithValue(group, element, uint32_t(qstrlen(bytes.constData())), bytes.constData());
}

CDicomTag::CDicomTag(const CDicomTag* source)
{
    if (source)
        CopyFrom(source);
}

CDicomTag::~CDicomTag() { Reset(); }

// Reset runs first, so the element's value, children and parent link are dropped before the new
// key is set.
void CDicomTag::Init(uint16_t group, uint16_t element)
{
    Reset();
    m_nGroup = group;
    m_nElement = element;
    // Element 0x0000 of any group is taken as a group length. It is given VR UL, the shared name
    // and a 4-byte zero value, and the dictionary is not used for it.
    if (element == 0x0000) {
        m_VR.SetGroupLengthVR();
        m_strName = GroupLengthName();
        static const uint8_t zero[4] = {0, 0, 0, 0};
        m_Data.Assign(zero, 4, false);
        return;
    }
    // One search for both texts; a key without a row leaves them as they are.
    // Dictionary VRs are upper case already, so the text is shared as it is.
    TheDicomDictionary().Lookup(FoldDictionaryGroup(group), element, m_VR.m_strVR, m_strName);
}

// Returns true when there are no bytes or the length is zero, and the element then keeps only its
// key. Otherwise it returns false when the copy fails or when padding leaves the length at zero.
bool CDicomTag::InitWithValue(uint16_t group, uint16_t element, uint32_t length, const void* bytes)
{
    Init(group, element);
    if (!bytes || length == 0)
        return true;
    // The pad byte goes into the copy at once; PadValue then finds an even length.
    if (!m_Data.Assign(bytes, length, UsesLongLength(), AppendedPadByte(m_VR.Get())))
        return false;
    PadValue();
    return m_Data.GetLength() != 0;
}

// Frees the value block and the children, then Clear resets every other field, the parent link
// among them.
void CDicomTag::Reset()
{
    m_Data.FreeBytes();
    m_Children.clear();
    Clear();
}

void CDicomTag::Clear()
{
    m_nGroup = 0;
    m_nElement = 0;
    m_VR.m_strVR.clear();
    m_VR.m_bFallbackUnknown = false;
    m_strName.clear();
    m_Data.Clear();
    m_nFileOffset = 0;
    // The list owns its children, so emptying it releases whatever is still there.
    m_Children.clear();
    m_pParent = nullptr;
}

// Copying from null returns false, and copying from itself returns true and changes nothing.
// Children are deep-copied, each copy points back to this element, and an allocation that fails in
// one child does not stop the rest. The result is false when any part failed.
bool CDicomTag::CopyFrom(const CDicomTag* source)
{
    if (!source || source == this)
        return source != nullptr;
    Reset();
    m_nGroup = source->m_nGroup;
    m_nElement = source->m_nElement;
    m_strName = source->m_strName;
    m_VR = source->m_VR;
    m_nFileOffset = source->m_nFileOffset;
    bool ok = m_Data.CopyFrom(source->m_Data);
    try {
        m_Children.reserve(source->m_Children.size());
        for (const auto& child : source->m_Children) {
            auto copy = std::make_unique<CDicomTag>();
            ok = copy->CopyFrom(child.get()) && ok;
            copy->m_pParent = this;
            m_Children.push_back(std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The copy takes the source's parent link, but the parent's child list does not include the
    // copy.
    m_pParent = source->m_pParent;
    return ok;
}

// A key that the dictionary does not find leaves the VR as it was. Group lengths always get UL,
// with no lookup.
void CDicomTag::LookupVR()
{
    if (m_nElement == 0x0000) {
        m_VR.SetGroupLengthVR();
        return;
    }
    const CDicomDictionary& dictionary = TheDicomDictionary();
    const uint16_t folded = FoldDictionaryGroup(m_nGroup);
    if (dictionary.Find(folded, m_nElement))
        m_VR.Set(dictionary.LookupVR(folded, m_nElement));
}

void CDicomTag::LookupName()
{
    if (m_nElement == 0x0000) {
        m_strName = GroupLengthName();
        return;
    }
    const CDicomDictionary& dictionary = TheDicomDictionary();
    const uint16_t folded = FoldDictionaryGroup(m_nGroup);
    if (dictionary.Find(folded, m_nElement))
        m_strName = dictionary.LookupName(folded, m_nElement);
}

void CDicomTag::SetVR(QStringView text) { m_VR.Set(text); }

QString CDicomTag::GetName() const { return GetDictionaryName(m_nGroup, m_nElement); }

// Any element in group 0xFFFE uses the long length, whatever its VR. Any other element uses it
// only when its VR row says so, so a VR not in the table uses the short length.
bool CDicomTag::UsesLongLength() const
{
    if (m_nGroup == 0xFFFE)
        return true;
    const VRInfo* info = FindVRInfo(m_VR.Get());
    return info && info->longLength;
}

// ---------------------------------------------------------------------------------------------
// CDicomTag: values

bool CDicomTag::SetValue(const void* bytes, uint32_t length)
{
    if (!bytes || length == 0)
        return false;
    // Copied before the old bytes go, so a value set from its own bytes stays intact.
    CTagData value;
    // When Assign fails it clears the temporary, so the value adopted here is empty. The old bytes
    // are then gone and false is returned. ReplaceValue instead keeps the old value on that
    // failure.
    const bool copied = value.Assign(bytes, length, UsesLongLength(), AppendedPadByte(m_VR.Get()));
    m_Data.Adopt(value.m_nShortLength, value.m_nLongLength, value.ReleaseBytes());
    if (!copied)
        return false;
    PadValue();
    return m_Data.GetLength() != 0;
}

void CDicomTag::ReplaceValue(uint32_t length, const void* bytes)
{
    if (!bytes || length == 0)
        return;
    CTagData value;
    if (!value.Assign(bytes, length, UsesLongLength(), AppendedPadByte(m_VR.Get())))
        return;  // the old value stays
    m_Data.Adopt(value.m_nShortLength, value.m_nLongLength, value.ReleaseBytes());
    PadValue();
}

void CDicomTag::SetRawValue(uint16_t shortLength, uint32_t longLength, TagBytes block)
{
    m_Data.Adopt(shortLength, longLength, std::move(block));
}

// The caller gets a block of length + 1 bytes that ends in a NUL. If there is no block the result
// is all zeros. A null block comes back only when allocation fails.
TagBytes CDicomTag::GetValueAnsi() const
{
    const uint32_t length = GetLength();
    // An undefined length has no bytes to give; the caller still gets an empty terminated text.
    const size_t size = length == kUndefinedLength ? 1 : size_t(length) + 1;
    if (!m_Data.HasBytes() || length == kUndefinedLength) {
        TagBytes block = MakeTagBytes(size);
        if (block)
            std::memset(block.get(), 0, size);
        return block;
    }
    TagBytes block = MakeTagBytes(size);
    if (!block)
        return block;
    std::memcpy(block.get(), m_Data.GetBytes(), length);
    block[length] = 0;
    return block;
}

namespace {

// Each number is followed by a blank, and NumberList puts a backslash between numbers. For
// example, the US values 1 and 2 give "1 \2 ".
void AppendInt(std::string& out, long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    out.push_back(' ');
}

void AppendUnsigned(std::string& out, unsigned long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    out.push_back(' ');
}

// Six fixed decimals, so 1.5 becomes "1.500000". The 400-byte buffer holds the longest finite
// double in this format. If to_chars fails, only the blank is written.
void AppendFixed(std::string& out, double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    out.push_back(' ');
}

template <typename T, typename Append>
QString NumberList(const uint8_t* bytes, uint32_t length, Append append)
{
    if (!bytes)
        return QString();
    // Bytes left over after the last whole T are not read. For example, 5 bytes of US give two
    // numbers.
    const uint32_t count = length / sizeof(T);
    std::string out;
    out.reserve(size_t(count) * 8);
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            out.push_back('\\');
        append(out, ReadAs<T>(bytes + size_t(i) * sizeof(T)));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace

QString CDicomTag::GetValueText(const QString& charset) const { return ValueText(charset, false); }

QString CDicomTag::GetFullValueText(const QString& charset) const { return ValueText(charset, true); }

// With whole false, a text value of 128 bytes or more is shown as a placeholder. The full text
// comes only from GetFullValueText.
QString CDicomTag::ValueText(const QString& charset, bool whole) const
{
    const uint32_t length = GetLength();
    if (length == 0)
        return QString();
    // Pixel data is frames, not a value anyone reads as text.
    if (IsPixelDataKey(m_nGroup, m_nElement))
        return QStringLiteral("(Frame Data)");
    const uint8_t* bytes = m_Data.GetBytes();
    const QString& vr = m_VR.Get();
    const VRInfo* info = FindVRInfo(vr);

    auto asText = [&]() -> QString {
        if (length >= 128 && !whole)
            return QStringLiteral("(Long Size Data)");
        const std::string_view text = TextOf(m_Data);
        // A URL's repertoire is the default one: no set applies to it.
        const bool raw = info && info->charset == VRCharset::Raw;
        return DecodeDicomText(text.data() ? text.data() : "", text.size(), raw ? QString() : charset);
    };

    // With no VR, a value of 1, 2, 4 or 8 bytes that has any byte below 0x20 or above 200 is shown
    // as a number from GetInt. Every other value with no VR is decoded as text.
    if (vr.isEmpty()) {
        if (bytes && (length == 1 || length == 2 || length == 4 || length == 8)) {
            for (uint32_t i = 0; i < length; ++i)
                if (bytes[i] < 0x20 || bytes[i] > 200)
                    return QString::number(GetInt());
        }
        return asText();
    }
    if (!info || info->show == VRShow::Text)
        return asText();

    switch (info->show) {
    case VRShow::Unsigned:
        switch (info->swapUnit) {
        case 2:
            return NumberList<uint16_t>(bytes, length, [](std::string& o, uint16_t v) { AppendInt(o, v); });
        case 4:
            // Shown as signed 32-bit numbers, as the rest of the program has always read them.
            return NumberList<uint32_t>(bytes, length,
                                        [](std::string& o, uint32_t v) { AppendInt(o, int32_t(v)); });
        // Rows with a swap unit other than 2 or 4 are read as 64-bit units.
        default:
            return NumberList<uint64_t>(bytes, length,
                                        [](std::string& o, uint64_t v) { AppendUnsigned(o, v); });
        }
    case VRShow::Signed:
        switch (info->swapUnit) {
        case 2: return NumberList<int16_t>(bytes, length, [](std::string& o, int16_t v) { AppendInt(o, v); });
        case 4: return NumberList<int32_t>(bytes, length, [](std::string& o, int32_t v) { AppendInt(o, v); });
        default:
            return NumberList<int64_t>(bytes, length, [](std::string& o, int64_t v) { AppendInt(o, v); });
        }
    case VRShow::Float:
        if (info->swapUnit == 4)
            return NumberList<float>(bytes, length, [](std::string& o, float v) { AppendFixed(o, v); });
        return NumberList<double>(bytes, length, [](std::string& o, double v) { AppendFixed(o, v); });
    case VRShow::Tag: {
        // An AT value shorter than one tag shows nothing rather than reading past its bytes.
        if (!bytes || length < 4 || length == kUndefinedLength)
            return QString();
        // In host byte order the low 16 bits are the first stored word. It is shown as the group,
        // and the high word is shown as the element.
        const uint32_t key = ReadAs<uint32_t>(bytes);
        return QString::asprintf("%04X, %04X", unsigned(key & 0xFFFFu), unsigned(key >> 16));
    }
    case VRShow::Sequence: return QStringLiteral("(Sequence Data)");
    default: return QString::number(GetInt());
    }
}

// A binary integer, or a value with no VR, is read by its byte length. Lengths 1, 2 and 4 are
// sign-extended, so a US value of 0xFFFF gives -1, and any other length gives 0. Other VRs are
// parsed from their text.
int32_t CDicomTag::GetInt() const
{
    const QString& vr = m_VR.Get();
    if (vr.isEmpty() || IsBinaryIntegerVR(vr)) {
        const uint8_t* bytes = m_Data.GetBytes();
        if (!bytes)
            return 0;
        switch (GetLength()) {
        case 1: return int8_t(bytes[0]);
        case 2: return ReadAs<int16_t>(bytes);
        case 4: return ReadAs<int32_t>(bytes);
        default: return 0;
        }
    }
    return GetIntFromText();
}

int32_t CDicomTag::GetIntFromText() const
{
    const QString& vr = m_VR.Get();
    if (IsISVR(vr))
        return ParseIntegerString(TextOf(m_Data));
    if (IsDSVR(vr))
        return TruncateToInt(ParseDecimalString(TextOf(m_Data)));
    return 0;
}

// Only FL and FD values of exactly 4 or 8 bytes give a number. A multi-valued value, or a value
// whose length does not match, gives 0.0.
double CDicomTag::GetFloat() const
{
    if (!IsFloatVR(m_VR.Get()) || !m_Data.HasBytes())
        return 0.0;
    switch (GetLength()) {
    case 4: return double(ReadAs<float>(m_Data.GetBytes()));
    case 8: return ReadAs<double>(m_Data.GetBytes());
    default: return 0.0;
    }
}

// Only a DS value is parsed. Its first value is read, up to the first character that a decimal
// cannot contain.
double CDicomTag::GetDouble() const
{
    if (!IsDSVR(m_VR.Get()))
        return 0.0;
    return ParseDecimalString(TextOf(m_Data));
}

void CDicomTag::PadValue()
{
    // The case of the VR is not folded here, so these branches catch only upper-case VR text. Each
    // of the six listed VRs uses its own rule and skips the general steps below.
    switch (VrCode(m_VR.Get(), false)) {
    case Vr('A', 'S'): m_Data.PadEvenBlank(); return;
    case Vr('A', 'T'): m_Data.PadEvenNul(); return;
    case Vr('D', 'A'): m_Data.FixDateLength(); return;
    case Vr('O', 'B'): m_Data.PadEvenLong(0); return;
    case Vr('O', 'W'): m_Data.PadEvenLongNul(); return;
    case Vr('U', 'I'): m_Data.PadUid(0); return;
    default: break;
    }
    const VRInfo* info = FindVRInfo(m_VR.Get());
    if (!info)
        return;
    // A VR of the long form keeps its length in the long field.
    if (info->longLength && m_Data.GetLength() != 0 && m_Data.m_nShortLength != 0) {
        if (m_Data.m_nLongLength == 0)
            m_Data.m_nLongLength = m_Data.m_nShortLength;
        m_Data.m_nShortLength = 0;
    }
    if (info->padByte >= 0)
        m_Data.PadEven(uint8_t(info->padByte));
}

// ---------------------------------------------------------------------------------------------
// CDicomTag: children

bool CDicomTag::AddChild(CDicomTag* child) { return AddChild(std::unique_ptr<CDicomTag>(child)); }

// On success, ownership passes to this element and the child's parent is set. When the push fails,
// the unique_ptr still holds the child and frees it.
bool CDicomTag::AddChild(std::unique_ptr<CDicomTag> child)
{
    if (!child)
        return false;
    try {
        child->m_pParent = this;
        m_Children.push_back(std::move(child));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Children are keyed by group << 16 | element. A child with the same key is overwritten by a copy
// of source. A new key is placed before the first larger key, so a list that is sorted stays
// sorted. For example, (0008,0020) goes between (0008,0010) and (0010,0020).
bool CDicomTag::SetChild(const CDicomTag* source)
{
    if (!source)
        return false;
    const uint32_t wanted = (uint32_t(source->m_nGroup) << 16) | source->m_nElement;
    auto order = [](const CDicomTag& t) { return (uint32_t(t.m_nGroup) << 16) | t.m_nElement; };
    for (auto& child : m_Children) {
        if (order(*child) == wanted) {
            const bool ok = child->CopyFrom(source);
            child->m_pParent = this;  // the copy stays in this element's list
            return ok;
        }
    }
    try {
        auto copy = std::make_unique<CDicomTag>(source);
        copy->m_pParent = this;
        auto at = std::find_if(m_Children.begin(), m_Children.end(),
                               [&](const std::unique_ptr<CDicomTag>& c) { return order(*c) > wanted; });
        m_Children.insert(at, std::move(copy));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Free functions

QString GetDictionaryVR(uint16_t group, uint16_t element)
{
    return TheDicomDictionary().LookupVR(FoldDictionaryGroup(group), element);
}

QString GetDictionaryName(uint16_t group, uint16_t element)
{
    return TheDicomDictionary().LookupName(FoldDictionaryGroup(group), element);
}

// Two null pointers, or one null pointer, compare as unequal. Children are compared in list order
// and recursively. The bytes are compared only after key, VR, length and child count all match.
bool CompareTags(const CDicomTag* a, const CDicomTag* b)
{
    if (!a || !b)
        return false;
    if (a->m_nGroup != b->m_nGroup || a->m_nElement != b->m_nElement || a->GetVR() != b->GetVR() ||
        a->GetLength() != b->GetLength() || a->m_Children.size() != b->m_Children.size())
        return false;
    for (size_t i = 0; i < a->m_Children.size(); ++i)
        if (!CompareTags(a->m_Children[i].get(), b->m_Children[i].get()))
            return false;
    const uint32_t length = a->GetLength();
    // An undefined or zero length, or a missing block on either side, counts as equal once the
    // lengths match.
    if (length == 0 || length == kUndefinedLength || !a->GetBytes() || !b->GetBytes())
        return true;
    return std::memcmp(a->GetBytes(), b->GetBytes(), length) == 0;
}

bool IsTextValueTag(uint16_t group, uint16_t element)
{
    // Group 0x0028, group lengths and (0002,0010) are never shown as text. A key with no VR in the
    // dictionary is not shown as text either.
    if (group == 0x0028 || element == 0x0000 || (group == 0x0002 && element == 0x0010))
        return false;
    const QString vr = GetDictionaryVR(group, element);
    if (vr.isEmpty())
        return false;
    // Opaque bytes, items and unknown values have no text to show.
    const VRInfo* info = FindVRInfo(vr);
    if (!info)
        return true;
    return info->show != VRShow::Binary && info->show != VRShow::Sequence && vr != u"UN";
}

// Every group length and (0028,0008) must stay; any other element can be removed.
bool IsTagRemovable(uint16_t group, uint16_t element)
{
    return element != 0x0000 && !(group == 0x0028 && element == 0x0008);
}

bool IsTagEditable(uint16_t group, uint16_t element)
{
    // Group lengths are never editable. In group 0x0002 four elements are locked, in group 0x0028
    // nine are locked, and in group 0x7FE0 only element 0x0010 is locked.
    if (element == 0x0000)
        return false;
    switch (group) {
    case 0x0002: return !(element == 0x0001 || element == 0x0010 || element == 0x0012 || element == 0x0013);
    case 0x0028:
        switch (element) {
        case 0x0002:
        case 0x0004:
        case 0x0008:
        case 0x0010:
        case 0x0011:
        case 0x0100:
        case 0x0101:
        case 0x0102:
        case 0x0103: return false;
        default: return true;
        }
    case 0x7FE0: return element != 0x0010;
    default: return true;
    }
}

// Only the leading run of characters a decimal can contain is parsed. For example, "12.5\3" parses
// as 12.5. strtod_l with the C locale reads '.' as the decimal point whatever the process locale
// is.
double ParseDecimalString(std::string_view text)
{
    size_t cut = 0;
    while (cut < text.size() && IsDecimalChar(text[cut]))
        ++cut;
    // strtod in the C locale on a terminated copy: the caller's text is left alone.
    char small[64];
    std::string large;
    char* copy = small;
    // A run of 64 characters or more is copied into a std::string. A shorter run is copied into
    // the stack buffer, so it needs no heap.
    if (cut >= sizeof small) {
        large.assign(text.data(), cut);
        copy = large.data();
    } else {
        if (cut != 0)  // an empty view may carry a null pointer, which memcpy must not see
            std::memcpy(small, text.data(), cut);
        small[cut] = 0;
    }
    // The C locale is made once, on the first call, and is then reused by every later call.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(copy, nullptr, cLocale);
}

double ParseDecimalString(const char* text)
{
    return text ? ParseDecimalString(std::string_view(text)) : 0.0;
}

// Blanks are skipped and the run of digits, blanks and '-' is kept. Any '+', '.', 'E' or 'e' in
// that run sends the whole text to the decimal parser and then truncates it. For example, "1.9"
// gives 1, and "+5" goes the same way and gives 5.
int32_t ParseIntegerString(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    text.remove_prefix(start);
    size_t end = 0;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if ((c >= '0' && c <= '9') || c == ' ' || c == '-')
            continue;
        if (c == '+' || c == '.' || c == 'E' || c == 'e')
            return TruncateToInt(ParseDecimalString(text));
        break;
    }
    text = text.substr(0, end);
    // "%d": blanks, an optional sign, at least one digit.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    // The value is capped at 2147483648 while digits are read, so a long string cannot overflow.
    // The clamp then maps "3000000000" to 2147483647, and "-2147483649" becomes -2147483648.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    return int32_t(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

int32_t ParseIntegerString(const char* text) { return text ? ParseIntegerString(std::string_view(text)) : 0; }

// memcpy lets p be unaligned. Each swap reverses the byte order in place, so calling it twice
// gives back the original bytes.
void SwapBytes16(void* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

void SwapBytes32(void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

void SwapBytes64(void* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The result keeps the trailing slash. For example, "a/b/c.dcm" gives "a/b/". Only '/' counts as a
// separator, and a path without one gives an empty string.
QString GetFolderOfPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The text is put into composed form (NFC) before conversion, so a base letter with a combining
// accent is converted as the single precomposed character.
QByteArray WideToAnsiStatic(const QString& text)
{
    return WideToCodePage(0, text.normalized(QString::NormalizationForm_C));
}
