/*
 * Gives one place for the small text rules, maps Transfer Syntax UIDs to compression names, fills
 * CPixelModule from a parsed element list, and keeps the Pixel Data element's per-frame buffers.
 * Fill passes the elements in list order to ApplyTag, so the pixel representation must be met
 * before the (0028,0104)–(0028,0111) elements whose VR it sets. LoadPalettes relies on the same
 * order: a descriptor has to come before its table for the entry count to be derived. GetPalette8
 * then turns each stored table into a caller-owned byte per entry. CDicomTag7FE0 keeps its buffer
 * and length vectors the same length so that an index means the same frame in both.
 */
#include "dicom/pixel_module.h"

#include <QLatin1String>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <limits>
#include <new>

// ---------------------------------------------------------------------------------------------
// Text helpers shared with the attribute accessors.

namespace {

// A fixed set of six characters, so the result does not depend on the process locale the way
// isspace can.
bool IsDicomWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDicomWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

// Built once, on first use, and kept for the life of the process, so every decimal conversion
// reads '.' as the point whatever locale the program has set.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

}  // namespace

std::string_view TrimDicomWhiteSpace(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    // Skips from both ends; an empty or all-blank text gives an empty view, and " 1.5\t" gives
    // "1.5".
    while (first < last && IsDicomWhiteSpace(text[first]))
        ++first;
    while (last > first && IsDicomWhiteSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

QString TrimDicomWhiteSpace(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsDicomWhiteSpace(text[first]))
        ++first;
    while (last > first && IsDicomWhiteSpace(text[last - 1]))
        --last;
    // Nothing was trimmed, so the argument itself is returned and no new string is made.
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}

// For a text VR the result views the tag's own bytes and is valid only while that value is
// unchanged; for other VRs it views storage, which must outlive the result.
std::string_view RawTrimmedText(const CDicomTag* tag, std::string& storage)
{
    if (!tag)
        return {};
    const QString& vr = tag->GetVR();
    if (!vr.isEmpty() && IsTextVR(vr)) {
        // The element's text without a character set is its bytes up to the first NUL; code page 0
        // keeps ASCII as it is, and every text compared against here is ASCII.
        const uint32_t length = tag->GetLength();
        if (length == 0)
            return {};
        const char* bytes = reinterpret_cast<const char*>(tag->GetBytes());
        if (!bytes)
            return {};
        // strnlen stops at the first NUL or at the value length, so a value without a terminator
        // is never read past its end.
        return TrimDicomWhiteSpace(std::string_view(bytes, strnlen(bytes, length)));
    }
    // Other VRs go through the tag's full value text, converted to UTF-8 bytes in storage.
    storage = TrimDicomWhiteSpace(tag->GetFullValueText(QString())).toStdString();
    return storage;
}

double ConvertDecimal(const char* text)
{
    if (!text)
        return 0;
    // The end pointer is not asked for, so trailing text is ignored: "12.5mm" gives 12.5, and
    // "abc" gives 0.
    return strtod_l(text, nullptr, CLocale());
}

double ConvertDecimal(std::string_view text)
{
    // Short texts get a NUL terminator in a stack buffer (at most 63 characters); longer ones are
    // copied to the heap, and if that allocation fails the result is 0.
    char local[64];
    if (text.size() < sizeof local) {
        std::memcpy(local, text.data(), text.size());
        local[text.size()] = '\0';
        return ConvertDecimal(local);
    }
    try {
        const std::string copy(text);
        return ConvertDecimal(copy.c_str());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::string ValueBytesAsText(const CDicomTag* tag)
{
    if (!tag || !tag->GetBytes())
        return {};
    const uint32_t length = tag->GetLength();
    // A value of undefined length has no byte count to cut at, so it gives an empty text.
    if (length == kUndefinedLength)
        return {};
    const char* bytes = reinterpret_cast<const char*>(tag->GetBytes());
    try {
        return std::string(bytes, strnlen(bytes, length));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Compression names.

namespace {

struct TransferSyntaxName {
    const char* uid;
    const char* name;
};

// Searched in order by CompressionNameOfUid; several UIDs share one name, and a UID missing from
// the table reads as unknown.
constexpr TransferSyntaxName kTransferSyntaxNames[] = {
    {"1.2.840.10008.1.2", kCompressionNone},
    {"1.2.840.10008.1.2.1", kCompressionNone},
    {"1.2.840.10008.1.2.1.99", kCompressionNone},
    {"1.2.840.10008.1.2.2", kCompressionNone},
    {"1.2.840.10008.1.20", kCompressionNone},
    {"1.2.840.10008.1.2.4.50", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.51", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.52", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.53", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.54", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.55", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.56", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.60", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.61", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.62", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.63", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.64", kCompressionJpeg},
    {"1.2.840.10008.1.2.4.57", kCompressionJpegLossless},
    {"1.2.840.10008.1.2.4.58", kCompressionJpegLossless},
    {"1.2.840.10008.1.2.4.59", kCompressionJpegLossless},
    {"1.2.840.10008.1.2.4.65", kCompressionJpegLossless},
    {"1.2.840.10008.1.2.4.66", kCompressionJpegLossless},
    {"1.2.840.10008.1.2.4.70", kCompressionJpegLossless},
    {"1.2.840.10008.1.2.4.80", kCompressionJpegLsLossless},
    {"1.2.840.10008.1.2.4.81", kCompressionJpegLsLossy},
    {"1.2.840.10008.1.2.4.90", kCompressionJpeg2000Lossless},
    {"1.2.840.10008.1.2.4.91", kCompressionJpeg2000Lossy},
    {"1.2.840.10008.1.2.5", kCompressionRle},
};

// Moving the new table in frees whatever table that colour held before.
void ReplaceBytes(PaletteData& data, std::unique_ptr<uint8_t[]> bytes, uint32_t length)
{
    data.bytes = std::move(bytes);
    data.length = length;
}

// Little-endian: the bytes 0x00 0x01 read as 256.
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

const char* CompressionNameOfUid(std::string_view uid)
{
    uid = TrimDicomWhiteSpace(uid);
    if (uid.empty())
        return kCompressionUnknown;
    for (const TransferSyntaxName& row : kTransferSyntaxNames)
        if (EqualsIgnoringCase(uid, row.uid))
            return row.name;
    return kCompressionUnknown;
}

const char* CompressionNameOfTransferSyntax(QStringView uid)
{
    // The UID text is narrowed to Latin-1 bytes because the table and the comparison work on
    // ASCII.
    const QByteArray latin = uid.toLatin1();
    return CompressionNameOfUid(std::string_view(latin.constData(), size_t(latin.size())));
}

// ---------------------------------------------------------------------------------------------
// CPixelModule

CPixelModule::CPixelModule() { m_Window.Zero(); }

CPixelModule::~CPixelModule() = default;

// The buffer is cleared first and at most 47 characters are copied, so the name is always
// terminated; a null name leaves it empty.
void CPixelModule::SetCompressionName(const char* name)
{
    std::memset(m_szCompression, 0, sizeof m_szCompression);
    if (name)
        std::strncpy(m_szCompression, name, sizeof m_szCompression - 1);
}

// Unlike ApplyTag, which turns a slope of 0 into 1, this leaves the slope at 0.
void CPixelModule::Reset()
{
    for (PaletteData& data : m_PaletteData) {
        data.bytes.reset();
        data.length = 0;
    }
    m_nNumberOfFrames = 0;
    m_nInstanceNumber = 0;
    m_nRows = 0;
    m_nColumns = 0;
    m_dFrameTime = 0;
    m_nBitsAllocated = 0;
    m_nBitsStored = 0;
    m_nHighBit = 0;
    m_nSamplesPerPixel = 0;
    m_dPixelAspectRatio = 0;
    std::memset(m_szCompression, 0, sizeof m_szCompression);
    m_nPlanarConfiguration = 0;
    m_nPixelRepresentation = 0;
    for (PaletteDescriptor& d : m_PaletteDescriptor)
        d = PaletteDescriptor{};
    m_bWindowPresent = false;
    m_Window.Zero();
    m_bRescalePresent = false;
    m_dRescaleIntercept = 0;
    m_dRescaleSlope = 0;
    m_nRescaleType = 0;
}

// Fields are not cleared first; call Reset before filling a module that has been used. The scan
// stops at the first element whose group is above 0028, so the list must be sorted by group.
void CPixelModule::Fill(const CDicomTagList& list)
{
    // Set before the loop so that a list without (0002,0010) reads as native data.
    SetCompressionName(kCompressionNone);
    for (const std::unique_ptr<CDicomTag>& tag : list) {
        if (!tag)
            continue;
        if (tag->GetGroup() > 0x0028)
            break;
        ApplyTag(tag.get());
    }
    // A single-frame image without (0028,0008) gets 1 here, but a zero-row image keeps 0 frames.
    if (m_nNumberOfFrames == 0 && m_nRows != 0)
        m_nNumberOfFrames = 1;
}

namespace {

// The group goes in the high half, so (0028,0010) becomes 0x00280010; being constexpr, it can form
// case labels.
constexpr uint32_t Key(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }

// Pixel Aspect Ratio "a\b" as a / b, when it is a sensible ratio.
bool ParseAspectRatio(const CDicomTag* tag, double& ratio)
{
    const uint32_t length = tag->GetLength();
    if (length == 0 || length >= 128 || !tag->GetBytes())
        return false;  // longer values show as a placeholder text, which holds no '\'
    const std::string text = ValueBytesAsText(tag);
    if (text.find('/') != std::string::npos)
        return false;
    const size_t slash = text.find('\\');
    // "1\2" splits at index 1 into "1" and "2"; a leading '\' or no '\' at all gives no ratio.
    if (slash == std::string::npos || slash == 0)
        return false;
    const double a = ConvertDecimal(std::string_view(text).substr(0, slash));
    const double b = ConvertDecimal(std::string_view(text).substr(slash + 1));
    if (a == 0 || b == 0)
        return false;
    const double r = a / b;
    // "1\2" gives 0.5 and is kept, while "1\20" gives 0.05 and is rejected; on any rejection the
    // ratio argument is left unchanged.
    if (!(r > 0.1 && r < 10))
        return false;
    ratio = r;
    return true;
}

}  // namespace

void CPixelModule::ApplyTag(CDicomTag* tag)
{
    if (!tag)
        return;
    const uint16_t group = tag->GetGroup();
    const uint16_t element = tag->GetElement();
    if (group == 0x0028 && element >= 0x0104 && element <= 0x0111) {
        // These values share the sign of the pixels; the pixel representation comes first.
        const QString& vr = tag->GetVR();
        // A negative representation changes no VR; none of these elements reaches the switch
        // below, so no field is set from them.
        if (m_nPixelRepresentation > 0) {
            if (vr == QLatin1String("US"))
                tag->SetVR(u"SS");
        } else if (m_nPixelRepresentation == 0) {
            if (vr != QLatin1String("SS"))
                tag->SetVR(u"US");
        }
        return;
    }
    switch (Key(group, element)) {
    case Key(0x0002, 0x0010): {
        // Set before the UID is read, so an empty UID leaves "UNKNOWN" rather than the "NONE" that
        // Fill started with.
        SetCompressionName(kCompressionUnknown);
        std::string storage;
        const std::string_view uid = RawTrimmedText(tag, storage);
        if (!uid.empty())
            SetCompressionName(CompressionNameOfUid(uid));
        break;
    }
    case Key(0x0018, 0x1063): m_dFrameTime = tag->GetFloat(); break;
    case Key(0x0020, 0x0013): m_nInstanceNumber = tag->GetInt(); break;
    // The casts keep only the low bits of the integer value, and each field keeps the width of the
    // attribute.
    case Key(0x0028, 0x0002): m_nSamplesPerPixel = uint16_t(tag->GetInt()); break;
    case Key(0x0028, 0x0006): m_nPlanarConfiguration = uint8_t(tag->GetInt()); break;
    case Key(0x0028, 0x0008): m_nNumberOfFrames = tag->GetInt(); break;
    case Key(0x0028, 0x0010): m_nRows = tag->GetInt(); break;
    case Key(0x0028, 0x0011): m_nColumns = tag->GetInt(); break;
    case Key(0x0028, 0x0034): {
        double ratio = 0;
        if (ParseAspectRatio(tag, ratio))
            m_dPixelAspectRatio = ratio;
        break;
    }
    case Key(0x0028, 0x0100): m_nBitsAllocated = int16_t(tag->GetInt()); break;
    case Key(0x0028, 0x0101): m_nBitsStored = int16_t(tag->GetInt()); break;
    case Key(0x0028, 0x0102): m_nHighBit = int16_t(tag->GetInt()); break;
    case Key(0x0028, 0x0103): m_nPixelRepresentation = int8_t(tag->GetInt()); break;
    case Key(0x0028, 0x1050):
        // Either element alone marks the window present; the other value stays at the zero left by
        // the constructor or by Reset.
        m_bWindowPresent = true;
        m_Window.centre = tag->GetInt();
        break;
    case Key(0x0028, 0x1051):
        m_bWindowPresent = true;
        m_Window.width = tag->GetInt();
        break;
    case Key(0x0028, 0x1052):
        m_dRescaleIntercept = tag->GetDouble();
        // The flag is only ever set here, never cleared, so a later zero intercept does not undo
        // an earlier non-zero one.
        if (m_dRescaleIntercept != 0)
            m_bRescalePresent = true;
        break;
    case Key(0x0028, 0x1053):
        m_dRescaleSlope = tag->GetDouble();
        // A slope of 0 would collapse every value, so it is read as 1; a slope of 0.5 keeps 0.5
        // and marks rescaling present.
        if (m_dRescaleSlope == 0)
            m_dRescaleSlope = 1;
        if (m_dRescaleSlope != 1)
            m_bRescalePresent = true;
        break;
    case Key(0x0028, 0x1054): m_nRescaleType = uint16_t(tag->GetInt()); break;
    default: break;
    }
}

// The tag must not be null. With deriveCount, a 512-byte table whose descriptor gives 16 bits and
// 0 entries gets a count of 256.
bool CPixelModule::TakePaletteData(PaletteColor color, const CDicomTag* tag, bool deriveCount)
{
    const uint32_t length = tag->GetLength();
    const uint8_t* bytes = tag->GetBytes();
    if (length == 0 || length == kUndefinedLength || !bytes)
        return false;
    PaletteDescriptor& d = m_PaletteDescriptor[color];
    if (deriveCount && d.count == 0 && d.bits != 0) {
        const int64_t derived = int64_t(length) * 8 / d.bits;
        if (derived < std::numeric_limits<int32_t>::min() || derived > std::numeric_limits<int32_t>::max())
            return false;
        d.count = int32_t(derived);
    }
    // When the length disagrees with the descriptor, the entry width is taken from the length: 256
    // entries stored in 256 bytes give 256/256*8 = 8 bits. Any width other than 8 or 16 fails.
    if (d.count != 0 && int64_t(length) != int64_t(d.count) * d.bits / 8) {
        const int64_t bits = int64_t(length) / d.count * 8;
        if (bits != 8 && bits != 16)
            return false;
        d.bits = int16_t(bits);
    }
    // The value is copied, so the module owns its table independently of the tag; the colour's
    // previous table is replaced.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy)
        return false;
    std::memcpy(copy.get(), bytes, length);
    ReplaceBytes(m_PaletteData[color], std::move(copy), length);
    return true;
}

bool CPixelModule::LoadPalettes(const CDicomTagList& list)
{
    for (const std::unique_ptr<CDicomTag>& tag : list) {
        if (!tag || tag->GetGroup() != 0x0028)
            continue;
        const uint16_t element = tag->GetElement();
        // The colour is the element's offset from the range start: 1101 is red, 1102 green and
        // 1103 blue. The descriptor must be 6 bytes, and its first and third 16-bit values are
        // read.
        if (element >= 0x1101 && element <= 0x1103) {
            const PaletteColor color = PaletteColor(element - 0x1101);
            const uint8_t* bytes = tag->GetBytes();
            if (tag->GetLength() != 6 || !bytes)
                return false;
            m_PaletteDescriptor[color].count = ReadU16(bytes);
            m_PaletteDescriptor[color].bits = int16_t(ReadU16(bytes + 4));
        } else if (element >= 0x1201 && element <= 0x1203) {
            // Any failure returns at once; tables already taken stay in place. A later table of
            // the same colour replaces an earlier one.
            if (!TakePaletteData(PaletteColor(element - 0x1201), tag.get(), true))
                return false;
        } else if (element >= 0x1211 && element <= 0x1213) {
            if (!TakePaletteData(PaletteColor(element - 0x1211), tag.get(), false))
                return false;
        } else if (element >= 0x1221 && element <= 0x1223) {
            if (!TakePaletteData(PaletteColor(element - 0x1221), tag.get(), false))
                return false;
        }
    }
    // Also true when no descriptor was met, since all three counts are then 0.
    return m_PaletteDescriptor[kPaletteRed].count == m_PaletteDescriptor[kPaletteGreen].count &&
           m_PaletteDescriptor[kPaletteRed].count == m_PaletteDescriptor[kPaletteBlue].count;
}

std::unique_ptr<uint8_t[]> CPixelModule::GetPalette8(PaletteColor color) const
{
    const PaletteData& data = m_PaletteData[color];
    if (!data.bytes)
        return nullptr;
    const PaletteDescriptor& d = m_PaletteDescriptor[color];
    const size_t n = d.count > 0 ? size_t(d.count) : 0;
    // At least one byte is allocated, so a count of 0 still gives a table rather than null, which
    // is kept for the case where data is missing.
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[n ? n : 1]);
    if (!table)
        return nullptr;
    // A table shorter than its descriptor promises is read only as far as it goes.
    if (d.bits == 8) {
        const size_t have = std::min<size_t>(n, data.length);
        std::memcpy(table.get(), data.bytes.get(), have);
        std::memset(table.get() + have, 0, n - have);
    } else if (d.bits == 16) {
        const size_t have = std::min<size_t>(n, data.length / 2);
        const uint8_t* p = data.bytes.get();
        bool anyHigh = false;
        // If any entry has a non-zero second byte, the second byte of every entry is taken;
        // otherwise the first. Entries 0x00FF give 0xFF; if one entry is 0x1234, every entry gives
        // its second byte.
        for (size_t i = 0; i < have && !anyHigh; ++i)
            anyHigh = p[2 * i + 1] != 0;
        const size_t byteInEntry = anyHigh ? 1 : 0;
        for (size_t i = 0; i < have; ++i)
            table[i] = p[2 * i + byteInEntry];
        std::memset(table.get() + have, 0, n - have);
    } else {
        // Without a usable width, the table is a ramp of the index truncated to a byte, so entry
        // 300 gives 44.
        for (size_t i = 0; i < n; ++i)
            table[i] = uint8_t(i);
    }
    return table;
}

std::unique_ptr<uint8_t[]> CPixelModule::GetRedPalette8() const { return GetPalette8(kPaletteRed); }

std::unique_ptr<uint8_t[]> CPixelModule::GetGreenPalette8() const { return GetPalette8(kPaletteGreen); }

std::unique_ptr<uint8_t[]> CPixelModule::GetBluePalette8() const { return GetPalette8(kPaletteBlue); }

// ---------------------------------------------------------------------------------------------
// CDicomTag7FE0

CDicomTag7FE0::CDicomTag7FE0() : CDicomTag(0x7FE0, 0x0010) {}

CDicomTag7FE0::~CDicomTag7FE0() { FreeFrameBuffers(); }

// Both vectors grow before either push, so neither push_back can throw and the two vectors stay
// the same length.
bool CDicomTag7FE0::AddFrameBuffer(TagBytes buffer, uint32_t length)
{
    try {
        m_FrameBuffers.reserve(m_FrameBuffers.size() + 1);
        m_FrameLengths.reserve(m_FrameLengths.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_FrameBuffers.push_back(std::move(buffer));
    m_FrameLengths.push_back(length);
    return true;
}

uint8_t* CDicomTag7FE0::GetFrameBuffer(size_t index) const
{
    return index < m_FrameBuffers.size() ? m_FrameBuffers[index].get() : nullptr;
}

uint32_t CDicomTag7FE0::GetFrameBufferLength(size_t index) const
{
    return index < m_FrameLengths.size() ? m_FrameLengths[index] : 0;
}

// Summed in 64 bits because two frames of 3 GB each already overflow 32.
uint64_t CDicomTag7FE0::GetFrameBuffersTotal() const
{
    uint64_t total = 0;
    for (uint32_t length : m_FrameLengths)
        total += length;
    return total;
}

TagBytes CDicomTag7FE0::ReleaseFrameBuffer(size_t index)
{
    if (index >= m_FrameBuffers.size())
        return nullptr;
    // The entry stays with a null buffer and its length, so GetFrameBuffersTotal still counts that
    // frame.
    return std::move(m_FrameBuffers[index]);
}

void CDicomTag7FE0::FreeFrameBuffers()
{
    m_FrameBuffers.clear();
    m_FrameLengths.clear();
}

bool CDicomTag7FE0::CopyFrom(const CDicomTag7FE0* other)
{
    FreeFrameBuffers();
    // A null source empties this element through the base Reset, and this counts as a complete
    // copy.
    if (!other) {
        Reset();
        return true;
    }
    bool complete = CDicomTag::CopyFrom(other);
    // The shorter of the two vectors limits the copy, so frames stay paired by index.
    const size_t count = std::min(other->m_FrameBuffers.size(), other->m_FrameLengths.size());
    try {
        m_FrameBuffers.reserve(count);
        m_FrameLengths.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t length = other->m_FrameLengths[i];
        // A zero-length frame still gets one byte, so null here can only mean that memory ran out;
        // on that return the frames copied so far are kept.
        TagBytes copy = MakeTagBytes(length ? length : 1);
        if (!copy)
            return false;
        if (other->m_FrameBuffers[i] && length)
            std::memcpy(copy.get(), other->m_FrameBuffers[i].get(), length);
        else if (!other->m_FrameBuffers[i])
            copy.reset();
        m_FrameBuffers.push_back(std::move(copy));
        m_FrameLengths.push_back(length);
    }
    return complete;
}

// Only 'a' to 'z' are folded to capitals; every other byte, non-ASCII included, must match
// exactly, and texts of different lengths never match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}
