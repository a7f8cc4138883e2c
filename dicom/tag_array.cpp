/*
 * Keeps a data set's top-level elements as owning pointers in m_Tags, in the order they were
 * appended. Look-ups scan from the front and return the first match, so when a key occurs twice,
 * IndexOf and FindTag only ever see the earlier element. The window getters are thin readers over
 * FindTag.
 */
#include "dicom/tag_array.h"

#include <new>

CTagArray::~CTagArray() { RemoveAllTags(); }

// The raw pointer is wrapped before anything else, so ownership passes to the array even when the
// append then fails and the tag is deleted.
bool CTagArray::AppendTag(CDicomTag* tag) { return AppendTag(std::unique_ptr<CDicomTag>(tag)); }

bool CTagArray::AppendTag(std::unique_ptr<CDicomTag> tag)
{
    if (!tag)
        return true;
    try {
        m_Tags.push_back(std::move(tag));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Linear scan, so its cost grows with the element count.
ptrdiff_t CTagArray::IndexOf(uint16_t group, uint16_t element) const
{
    const size_t count = m_Tags.size();
    for (size_t i = 0; i < count; ++i) {
        const CDicomTag* tag = m_Tags[i].get();
        if (tag->GetGroup() == group && tag->GetElement() == element)
            return ptrdiff_t(i);
    }
    return -1;
}

CDicomTag* CTagArray::FindTag(uint16_t group, uint16_t element) const
{
    const ptrdiff_t index = IndexOf(group, element);
    return index < 0 ? nullptr : m_Tags[size_t(index)].get();
}

void CTagArray::RemoveAllTags() { m_Tags.clear(); }

// A missing element and a stored value of 0 both give 0.
int32_t CTagArray::GetWindowCenter() const
{
    const CDicomTag* tag = FindTag(0x0028, 0x1050);
    return tag ? tag->GetInt() : 0;
}

int32_t CTagArray::GetWindowWidth() const
{
    const CDicomTag* tag = FindTag(0x0028, 0x1051);
    return tag ? tag->GetInt() : 0;
}
