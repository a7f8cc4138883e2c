/*
 * Keeps a data set's element list in key order and its group lengths current. StoreCopy either
 * overwrites an element with the same key in place or inserts a new copy at its sorted position.
 * StoreAndUpkeep wraps it with the follow-up work: recoding text when (0008,0005) changes, then
 * recomputing the group length. RemoveTagAt does the same group-length upkeep after an erase.
 * UpdateGroupLength sums the encoded sizes of a group's top-level elements, refreshes existing
 * group lengths inside sequence items, and then adds, replaces or removes (group,0000) according
 * to m_bGroupLengths.
 */
#include "dicom/dicom_header.h"

#include "dicom/encoded_length.h"

#include <QLatin1String>

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// Construction and reset

CDicomHeader::CDicomHeader() { m_dRescaleSlope = 1.0; }

CDicomHeader::~CDicomHeader() { Reset(); }

void CDicomHeader::Reset()
{
    m_nInputSize = 0;
    m_nFileKind = kFileKindUnknown;
    RemoveAllTags();
    m_strFileName.clear();
    m_strFolder.clear();
    m_strPathName.clear();
    m_pTrailingBlock.reset();
    m_nTrailingCount = 0;
    std::memset(m_Preamble, 0, sizeof m_Preamble);
    std::memset(m_Magic, 0, sizeof m_Magic);
    m_bFirstFrameOnly = false;
    m_bPart10 = false;
    m_bExplicitVR = true;
    m_bLittleEndian = true;
    m_bGroupLengths = true;
    // The slope is set after CPixelModule::Reset, so it ends at 1 whatever that reset leaves,
    // matching the constructor.
    CPixelModule::Reset();
    m_dRescaleSlope = 1.0;
    m_nMemoryEstimate = 0;
}

// ---------------------------------------------------------------------------------------------
// Storing copies

CDicomTag* CDicomHeader::StoreCopy(const CDicomTag* tag, CopyKind kind)
{
    const uint16_t group = tag->GetGroup();
    const uint16_t element = tag->GetElement();
    // Any allocation failure below makes StoreCopy return null; StoreAndUpkeep ignores that
    // result.
    try {
        // IndexOf is skipped when the list is empty, which yields -1 at once.
        const ptrdiff_t existing = m_Tags.empty() ? -1 : IndexOf(group, element);
        if (existing >= 0) {
            // The element keeps its place (and a pixel-data element its own frame buffers).
            CDicomTag* target = m_Tags[size_t(existing)].get();
            target->CDicomTag::CopyFrom(tag);
            target->m_pParent = nullptr;  // a top-level element hangs below nothing
            return target;
        }

        // The two scans find the first element whose key is not below (group, element). Example:
        // with (0008,0016), (0010,0010), (0010,0020) in the list, inserting (0010,0015) stops the
        // first scan at 1 and the second at 2.
        size_t pos = 0;
        const size_t count = m_Tags.size();
        while (pos < count && m_Tags[pos]->GetGroup() < group)
            ++pos;
        while (pos < count && m_Tags[pos]->GetGroup() == group && m_Tags[pos]->GetElement() < element)
            ++pos;

        std::unique_ptr<CDicomTag> copy;
        // InsertTagCopy always makes a plain element. Otherwise Pixel Data becomes a
        // CDicomTag7FE0, which takes the frame data only when the source is one too; from a plain
        // source only the base part is copied.
        if (kind == CopyKind::InsertTagCopy) {
            copy = std::make_unique<CDicomTag>(tag);
        } else if (group == 0x7FE0 && element == 0x0010) {
            auto pixels = std::make_unique<CDicomTag7FE0>();
            if (const auto* source = dynamic_cast<const CDicomTag7FE0*>(tag))
                pixels->CopyFrom(source);
            else
                pixels->CDicomTag::CopyFrom(tag);
            copy = std::move(pixels);
        } else {
            copy = std::make_unique<CDicomTag>(group, element);
            copy->CopyFrom(tag);
        }
        copy->m_pParent = nullptr;
        CDicomTag* stored = copy.get();
        m_Tags.insert(m_Tags.begin() + ptrdiff_t(pos), std::move(copy));
        return stored;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CDicomHeader::StoreAndUpkeep(const CDicomTag* tag, CopyKind kind)
{
    if (!tag)
        return false;
    const uint16_t group = tag->GetGroup();
    const uint16_t element = tag->GetElement();
    const bool charsetChange = group == 0x0008 && element == 0x0005;
    // The old character set must be read before the store, because afterwards the list holds the
    // new value; InsertOrReplaceTag never recodes, so it skips this.
    QString oldCharset;
    if (charsetChange && kind != CopyKind::InsertOrReplaceTag)
        oldCharset = GetSpecificCharacterSet();

    StoreCopy(tag, kind);

    // Group-length elements and InsertOrReplaceTag get no upkeep. UpdateGroupLength stores its
    // result through InsertOrReplaceTag, so this return also keeps it from recursing. A non-null
    // tag always gives true.
    if (kind == CopyKind::InsertOrReplaceTag || element == 0x0000)
        return true;
    if (charsetChange)
        RecodeTextValues(oldCharset, GetSpecificCharacterSet());
    UpdateGroupLength(group);
    return true;
}

bool CDicomHeader::SetTag(const CDicomTag* tag) { return StoreAndUpkeep(tag, CopyKind::SetTag); }

bool CDicomHeader::InsertTagCopy(const CDicomTag* tag)
{
    return StoreAndUpkeep(tag, CopyKind::InsertTagCopy);
}

bool CDicomHeader::InsertOrReplaceTag(const CDicomTag* tag)
{
    return StoreAndUpkeep(tag, CopyKind::InsertOrReplaceTag);
}

bool CDicomHeader::RemoveTag(uint16_t group, uint16_t element)
{
    const ptrdiff_t index = IndexOf(group, element);
    if (index < 0)
        return false;
    return RemoveTagAt(size_t(index));
}

bool CDicomHeader::RemoveTagAt(size_t index)
{
    if (index >= m_Tags.size())
        return false;
    const uint16_t group = m_Tags[index]->GetGroup();
    const uint16_t element = m_Tags[index]->GetElement();
    m_Tags.erase(m_Tags.begin() + ptrdiff_t(index));
    // Removing a group length itself does not recompute it.
    if (element != 0x0000)
        UpdateGroupLength(group);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Group lengths

namespace {

bool IsSQ(const CDicomTag* tag) { return tag->GetVR() == QLatin1String("SQ"); }

void StoreLittleEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

void CDicomHeader::UpdateGroupLength(uint16_t group)
{
    // The item and delimiter group FFFE carries no group length.
    if (group == 0xFFFE)
        return;

    uint32_t sum = 0;
    // Every top-level sequence is walked whatever its own group, since its items may hold elements
    // of `group`. The sum covers only top-level elements of the group other than 0000.
    for (const std::unique_ptr<CDicomTag>& tag : m_Tags) {
        if (IsSQ(tag.get()))
            UpdateItemGroupLengths(tag.get(), group);
        if (tag->GetGroup() == group && tag->GetElement() != 0x0000)
            sum += MeasureElement(tag.get());
    }

    auto removeGroupLength = [this, group]() {
        const ptrdiff_t index = IndexOf(group, 0x0000);
        if (index >= 0)
            m_Tags.erase(m_Tags.begin() + index);
    };
    // When no element of the group is left, its group length goes too.
    if (sum == 0) {
        removeGroupLength();
        return;
    }
    // Without group lengths, only a (0002,0000) already present is kept current; every other group
    // loses its length element.
    if (!m_bGroupLengths) {
        if (group != 0x0002) {
            removeGroupLength();
            return;
        }
        if (IndexOf(0x0002, 0x0000) < 0)
            return;  // kept up to date, never added
    }

    uint8_t value[4];
    StoreLittleEndian32(value, sum);
    try {
        CDicomTag groupLength(group, value);
        if (groupLength.GetBytes()) {
            // Group 0002 of a Part 10 file is explicit VR even when the rest is implicit, so its
            // length goes in the short-length field there.
            if (m_bExplicitVR || (m_bPart10 && group == 0x0002)) {
                groupLength.m_Data.m_nShortLength = 4;
                groupLength.m_Data.m_nLongLength = 0;
            } else {
                groupLength.m_Data.m_nShortLength = 0;
                groupLength.m_Data.m_nLongLength = 4;
            }
            groupLength.PadValue();
        }
        InsertOrReplaceTag(&groupLength);
    } catch (const std::bad_alloc&) {}
}

void CDicomHeader::UpdateItemGroupLengths(CDicomTag* sequence, uint16_t group)
{
    if (!sequence)
        return;
    for (const std::unique_ptr<CDicomTag>& item : sequence->m_Children) {
        if (!item)
            continue;
        uint32_t sum = 0;
        CDicomTag* groupLength = nullptr;
        for (const std::unique_ptr<CDicomTag>& tag : item->m_Children) {
            // Only elements of `group` count, so a nested sequence is descended into only when it
            // belongs to that group.
            if (!tag || tag->GetGroup() != group)
                continue;
            if (IsSQ(tag.get()))
                UpdateItemGroupLengths(tag.get(), group);
            if (tag->GetElement() == 0x0000)
                groupLength = tag.get();
            else
                sum += MeasureElement(tag.get());
        }
        // Items without a (group,0000) are left alone. Example: an item holding (0008,0000) and
        // one element measuring 12 bytes gets the value 12.
        if (!groupLength)
            continue;
        TagBytes value = MakeTagBytes(4);
        if (value) {
            StoreLittleEndian32(value.get(), sum);
            groupLength->SetRawValue(4, 0, std::move(value));
        } else {
            // If the 4-byte block cannot be allocated, the group length is left empty rather than
            // stale.
            groupLength->SetRawValue(0, 0, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Measuring and finding

uint32_t CDicomHeader::MeasureElement(const CDicomTag* element) const
{
    return MeasureEncodedElement(element, m_bExplicitVR);
}

uint32_t CDicomHeader::MeasureItem(const CDicomTag* item) const
{
    return MeasureEncodedItem(item, m_bExplicitVR);
}

CDicomTag* CDicomHeader::FindTagInItem(const CDicomTag* sequence, size_t index, uint16_t group,
                                       uint16_t element)
{
    if (!sequence || index >= sequence->m_Children.size())
        return nullptr;
    CDicomTag* item = sequence->m_Children[index].get();
    if (!item)
        return nullptr;
    // An item with children is searched only among them; a childless item is matched on its own
    // key.
    if (!item->m_Children.empty()) {
        for (const std::unique_ptr<CDicomTag>& tag : item->m_Children)
            if (tag && tag->GetGroup() == group && tag->GetElement() == element)
                return tag.get();
        return nullptr;
    }
    return item->GetGroup() == group && item->GetElement() == element ? item : nullptr;
}
