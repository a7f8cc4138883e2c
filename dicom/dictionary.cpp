/*
 * Builds a searchable index over the constant dictionary table and answers element look-ups from
 * it. Load copies each table row into a Row with a packed key, turns its name and VR into QStrings
 * once, then sorts by key and drops later rows with the same key. FindRow binary-searches that
 * sorted vector, and every public look-up goes through it, so Load must have run first.
 * TheDicomDictionary and TheDicomLib hand out function-local statics that are built on their first
 * call.
 */
#include "dicom/dictionary.h"

#include <algorithm>
#include <new>

bool CDicomDictionary::Load()
{
    try {
        m_Map.clear();
        m_nRows = DicomDictionaryTableSize;
        m_pTable = DicomDictionaryTable;
        m_Map.reserve(m_nRows);
        for (size_t i = 0; i < m_nRows; ++i) {
            const DicomDictionaryEntry& entry = m_pTable[i];
            // FindRow must pack its key the same way, since the vector is ordered by this value:
            // group 0x0010, element 0x0020 becomes 0x00200010.
            m_Map.push_back(Row{uint32_t(entry.group) | (uint32_t(entry.element) << 16), &entry,
                                QString::fromLatin1(entry.name), QString::fromLatin1(entry.vr)});
        }
        // A key that stands twice keeps its first row: a stable sort keeps table order among equal
        // keys, and unique keeps the first of each run.
        std::stable_sort(m_Map.begin(), m_Map.end(),
                         [](const Row& a, const Row& b) { return a.key < b.key; });
        m_Map.erase(std::unique(m_Map.begin(), m_Map.end(),
                                [](const Row& a, const Row& b) { return a.key == b.key; }),
                    m_Map.end());
        m_Map.shrink_to_fit();
        return true;
    } catch (const std::bad_alloc&) {
        // On allocation failure the map is emptied so that look-ups find nothing rather than
        // search a half-built vector; m_nRows and m_pTable keep the table's values.
        m_Map.clear();
        m_Map.shrink_to_fit();
        return false;
    }
}

const CDicomDictionary::Row* CDicomDictionary::FindRow(uint16_t group, uint16_t element) const
{
    const uint32_t key = uint32_t(group) | (uint32_t(element) << 16);
    // lower_bound relies on Load having sorted m_Map by key; an absent key stops at the next
    // larger key, which the equality test below rejects.
    auto it = std::lower_bound(m_Map.begin(), m_Map.end(), key,
                               [](const Row& row, uint32_t k) { return row.key < k; });
    if (it == m_Map.end() || it->key != key)
        return nullptr;
    return &*it;
}

const DicomDictionaryEntry* CDicomDictionary::Find(uint16_t group, uint16_t element) const
{
    const Row* row = FindRow(group, element);
    return row ? row->entry : nullptr;
}

bool CDicomDictionary::Lookup(uint16_t group, uint16_t element, QString& vr, QString& name) const
{
    const Row* row = FindRow(group, element);
    if (!row)
        return false;
    vr = row->vr;
    name = row->name;
    return true;
}

QString CDicomDictionary::LookupVR(uint16_t group, uint16_t element) const
{
    const Row* row = FindRow(group, element);
    return row ? row->vr : QString();
}

QString CDicomDictionary::LookupName(uint16_t group, uint16_t element) const
{
    const Row* row = FindRow(group, element);
    return row ? row->name : QString();
}

const CDicomDictionary& TheDicomDictionary()
{
    struct Loaded : CDicomDictionary {
        // Deriving a type whose constructor calls Load lets the static stay const and loaded once;
        // Load's result is ignored, so a failed load leaves an empty dictionary for the rest of
        // the run.
        Loaded() { Load(); }
    };
    static const Loaded dictionary;
    return dictionary;
}

CDicomLib::CDicomLib() = default;
CDicomLib::~CDicomLib() = default;

CDicomLib& TheDicomLib()
{
    static CDicomLib lib;
    return lib;
}
