#pragma once
// One DICOM data element (CDicomTag) with its VR (CDicomVR) and value bytes (CTagData), the tag key,
// the VR classes every part of the library tests, and a few small shared routines.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Value byte blocks. Every block of value bytes comes from AllocTagBytes and goes back through
// FreeTagBytes; TagBytes owns one such block. Blocks handed to CDicomTag::SetRawValue and returned
// by CDicomTag::GetValueAnsi are TagBytes.

void* AllocTagBytes(size_t count) noexcept;  // uninitialised block, null when memory runs out
void FreeTagBytes(void* block) noexcept;     // null is fine
struct TagBytesDeleter {
    void operator()(uint8_t* block) const noexcept { FreeTagBytes(block); }
};
using TagBytes = std::unique_ptr<uint8_t[], TagBytesDeleter>;
TagBytes MakeTagBytes(size_t count) noexcept;  // AllocTagBytes as an owning block (null on failure)

constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------------
// Tag key: group in the low 16 bits, element in the high 16 bits.

constexpr uint32_t MakeTagKey(uint16_t group, uint16_t element)
{
    return uint32_t(group) | (uint32_t(element) << 16);
}
constexpr uint16_t TagKeyGroup(uint32_t key) { return uint16_t(key & 0xFFFFu); }
constexpr uint16_t TagKeyElement(uint32_t key) { return uint16_t(key >> 16); }

// ---------------------------------------------------------------------------------------------
// VR classes. IsTextVR compares the text exactly; the others upper-case a copy first.

bool IsTextVR(QStringView vr);  // every VR but the numeric, tag, binary and sequence ones (empty: true)
bool IsDSVR(QStringView vr);
bool IsISVR(QStringView vr);
bool IsFLVR(QStringView vr);
bool IsFDVR(QStringView vr);
bool IsFloatVR(QStringView vr);          // FL, FD
bool Is16BitIntegerVR(QStringView vr);   // US, SS
bool Is32BitIntegerVR(QStringView vr);   // SL, UL
bool IsBinaryIntegerVR(QStringView vr);  // US, SS, SL, UL
bool IsATVR(QStringView vr);

// ---------------------------------------------------------------------------------------------

class CDicomVR {
public:
    CDicomVR() = default;
    virtual ~CDicomVR() = default;
    CDicomVR(const CDicomVR&) = default;
    CDicomVR& operator=(const CDicomVR&) = default;

    void Set(QStringView text);     // stored upper-cased
    void Set(const QString& text);  // stored upper-cased (shares the text when it already is)
    // Two VR letters as read from a file; the usual VRs share one interned text (no allocation).
    void SetAscii(char first, char second);
    void SetGroupLengthVR();  // "UL"
    const QString& Get() const { return m_strVR; }
    bool Equals(QStringView text) const;  // stored VR == upper-cased text
    bool IsEmpty() const { return m_strVR.isEmpty(); }
    // The VR to show for an element that carries none of its own: "UN" for one read in implicit VR
    // whose key the dictionary lacks, empty for an element made in memory.
    void SetFallbackUnknown(bool unknown) { m_bFallbackUnknown = unknown; }
    const QString& GetFallback() const;

    QString m_strVR;
    bool m_bFallbackUnknown = false;
};

// ---------------------------------------------------------------------------------------------

class CTagData {
public:
    CTagData() = default;
    virtual ~CTagData() = default;
    CTagData(const CTagData&) = delete;
    CTagData& operator=(const CTagData&) = delete;

    // The long length when it is non-zero, else the short length.
    uint32_t GetLength() const { return m_nLongLength ? m_nLongLength : m_nShortLength; }
    const uint8_t* GetBytes() const { return m_pBytes.get(); }
    uint8_t* GetBytes() { return m_pBytes.get(); }
    bool HasBytes() const { return m_pBytes != nullptr; }

    void FreeBytes();  // frees the bytes, lengths kept
    void Clear();      // both lengths 0, no bytes
    // Adopts a block with exactly these lengths (no even-length rule).
    void Adopt(uint16_t shortLength, uint32_t longLength, TagBytes block);
    TagBytes ReleaseBytes();  // gives up the bytes, lengths kept
    // A copy of count bytes; the length goes to the long field when useLong or when it does not fit
    // 16 bits, else to the short field (the other becomes 0). With a pad byte (0..255) an odd count
    // gets it appended in the same block. False (and cleared) when out of memory.
    bool Assign(const void* bytes, uint32_t count, bool useLong, int padByte = -1);

    // Frees its own bytes, takes both lengths, copies the bytes (when the source has some and its
    // length is neither 0 nor undefined). Out of memory: both lengths 0, false.
    bool CopyFrom(const CTagData& source);

    // Even-length family; each does nothing for a zero length. False only when memory runs out
    // (the value is then empty: both lengths 0, no bytes).
    bool PadEven(uint8_t pad);
    bool PadEvenBlank();
    bool PadEvenNul();
    bool FixDateLength();  // extended with blanks
    bool PadEvenLong(uint8_t pad);
    bool PadEvenLongNul();
    bool PadUid(uint8_t pad);

    uint16_t m_nShortLength = 0;
    uint32_t m_nLongLength = 0;  // kUndefinedLength = undefined
    TagBytes m_pBytes;           // exactly GetLength() bytes, or null

private:
    bool Resize(uint32_t newLength, uint8_t fill);  // keeps the field in use (moves to long past 16 bits)
    void MoveShortToLong();
};

// ---------------------------------------------------------------------------------------------

class CDicomTag {
public:
    CDicomTag();                                                 // cleared state
    CDicomTag(uint16_t group, uint16_t element);                 // then Init
    CDicomTag(uint16_t group, const uint8_t (&groupLength)[4]);  // (gggg,0000) UL with these bytes
    // Text trimmed (unless it is only white space), encoded under the Specific Character Set text.
    CDicomTag(uint16_t group, uint16_t element, const QString& text, const QString& charset);
    explicit CDicomTag(const CDicomTag* source);  // deep copy (CopyFrom)
    virtual ~CDicomTag();
    CDicomTag(const CDicomTag&) = delete;
    CDicomTag& operator=(const CDicomTag&) = delete;

    // --- keys
    void Init(uint16_t group, uint16_t element);
    bool InitWithValue(uint16_t group, uint16_t element, uint32_t length, const void* bytes);
    void Reset();                            // frees bytes and children, then Clear
    void Clear();                            // back to the cleared state
    bool CopyFrom(const CDicomTag* source);  // false only when memory runs out
    void LookupVR();
    void LookupName();
    void SetVR(QStringView text);
    // The VR text, or the fallback VR when the element has none of its own; empty when both are.
    const QString& GetVR() const { return m_VR.IsEmpty() ? m_VR.GetFallback() : m_VR.Get(); }
    QString GetName() const;  // dictionary name of the folded key, afresh
    uint16_t GetGroup() const { return m_nGroup; }
    uint16_t GetElement() const { return m_nElement; }
    uint32_t GetKey() const { return MakeTagKey(m_nGroup, m_nElement); }
    bool UsesLongLength() const;  // group FFFE or VR OB OW SQ UN UT

    // --- values
    uint32_t GetLength() const { return m_Data.GetLength(); }
    const uint8_t* GetBytes() const { return m_Data.GetBytes(); }
    bool SetValue(const void* bytes, uint32_t length);
    void ReplaceValue(uint32_t length, const void* bytes);
    void SetRawValue(uint16_t shortLength, uint32_t longLength, TagBytes block);
    TagBytes GetValueAnsi() const;  // length + 1 bytes, NUL-terminated; null when out of memory
    // Display text of the value; a text of 128 bytes or more shows as "(Long Size Data)".
    QString GetValueText(const QString& charset) const;
    // The same with every text decoded whole, for callers that use the value rather than show it.
    QString GetFullValueText(const QString& charset) const;
    int32_t GetInt() const;
    int32_t GetIntFromText() const;
    double GetFloat() const;
    double GetDouble() const;
    void PadValue();

    // --- children
    bool AddChild(CDicomTag* child);  // takes ownership
    bool AddChild(std::unique_ptr<CDicomTag> child);
    bool SetChild(const CDicomTag* source);  // copy replaces or is inserted sorted; caller keeps source
    size_t GetChildCount() const { return m_Children.size(); }
    CDicomTag* GetChild(size_t index) const { return m_Children[index].get(); }

    // Fields, in order.
    uint16_t m_nGroup = 0;
    uint16_t m_nElement = 0;
    QString m_strName;
    std::vector<std::unique_ptr<CDicomTag>> m_Children;
    CDicomVR m_VR;
    CTagData m_Data;
    CDicomTag* m_pParent = nullptr;  // not owned
    uint64_t m_nFileOffset = 0;

private:
    QString ValueText(const QString& charset, bool whole) const;
};

// ---------------------------------------------------------------------------------------------
// Free functions.

QString GetDictionaryVR(uint16_t group, uint16_t element);  // folded key; empty without a row
QString GetDictionaryName(uint16_t group, uint16_t element);

bool CompareTags(const CDicomTag* a, const CDicomTag* b);
bool IsTextValueTag(uint16_t group, uint16_t element);
bool IsTagRemovable(uint16_t group, uint16_t element);
bool IsTagEditable(uint16_t group, uint16_t element);

// Number parsers; they read the text and never write into it. A null pointer gives 0.
int32_t ParseIntegerString(const char* text);
int32_t ParseIntegerString(std::string_view text);
double ParseDecimalString(const char* text);
double ParseDecimalString(std::string_view text);

void SwapBytes16(void* p);
void SwapBytes32(void* p);
void SwapBytes64(void* p);

// The text up to and including the last '/'; empty when there is none.
QString GetFolderOfPath(const QString& path);

// The text in the ANSI code page (windows-1252), composed characters folded to precomposed ones,
// characters it lacks as '?'. An owning copy, so any thread may call it.
QByteArray WideToAnsiStatic(const QString& text);
