#pragma once
// The data dictionary (names and VRs of the public elements), the modality table and the library
// object. All three are built once, thread-safely, on first use and only read afterwards.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// One row of the constant dictionary table (dictionary_table.cpp, made by scripts/gen_dictionary).
struct DicomDictionaryEntry {
    uint16_t group;
    uint16_t element;
    char name[128];  // NUL-terminated 8-bit text
    char vr[3];      // two letters and a NUL
    char vr2[3];     // the alternative VR, or empty
};

extern const DicomDictionaryEntry DicomDictionaryTable[];
extern const size_t DicomDictionaryTableSize;

// Group folding of every element look-up: 54xx as 5400, 6xxx as 6000, any other group unchanged.
constexpr uint16_t FoldDictionaryGroup(uint16_t group)
{
    if ((group & 0xFF00u) == 0x5400u)
        return 0x5400u;
    if ((group & 0xF000u) == 0x6000u)
        return 0x6000u;
    return group;
}

class CDicomDictionary {
public:
    CDicomDictionary() = default;
    virtual ~CDicomDictionary() = default;
    CDicomDictionary(const CDicomDictionary&) = delete;
    CDicomDictionary& operator=(const CDicomDictionary&) = delete;

    bool Load();  // fills the map from DicomDictionaryTable; the first row of a key wins

    // Exact key (no folding); empty texts when the key has no row. Never changes the map.
    QString LookupVR(uint16_t group, uint16_t element) const;
    QString LookupName(uint16_t group, uint16_t element) const;
    const DicomDictionaryEntry* Find(uint16_t group, uint16_t element) const;  // null without a row
    // Both texts in one search; false (texts untouched) without a row.
    bool Lookup(uint16_t group, uint16_t element, QString& vr, QString& name) const;

    size_t GetKeyCount() const { return m_Map.size(); }
    size_t GetRowCount() const { return m_nRows; }

private:
    struct Row {
        uint32_t key;  // tag key: group low, element high
        const DicomDictionaryEntry* entry;
        QString name;  // shared with every element that takes it
        QString vr;
    };
    const Row* FindRow(uint16_t group, uint16_t element) const;

    std::vector<Row> m_Map;  // ordered by key, one row per key
    size_t m_nRows = 0;
    const DicomDictionaryEntry* m_pTable = nullptr;
};

// The one dictionary, loaded on first use (thread-safe).
const CDicomDictionary& TheDicomDictionary();

class CDicomModality {
public:
    class CDicomModalityData {
    public:
        int32_t code;
        char modality[24];
        char description[129];
        char sopClassUid[131];
    };
    static constexpr int kEntryCount = 56;
    // Entry 0 is empty; entries 1 to 55 in table order.
    static const CDicomModalityData DicomModalityTable[kEntryCount];

    virtual ~CDicomModality() = default;
};

const CDicomModality& TheDicomModality();

// The library object: nothing to start on this platform (no socket or graphics start-up needed).
class CDicomLib {
public:
    CDicomLib();
    virtual ~CDicomLib();
};

CDicomLib& TheDicomLib();
