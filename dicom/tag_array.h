#pragma once
// The ordered list of a data set's top-level elements. It owns them: removing or resetting deletes.

#include "dicom/pixel_module.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CTagArray : public CPixelModule {
public:
    CTagArray() = default;
    ~CTagArray() override;
    CTagArray(const CTagArray&) = delete;
    CTagArray& operator=(const CTagArray&) = delete;

    // Adds the tag at the end without any check and owns it from now on; a null tag is ignored.
    // True (also for null); false only when memory runs out (the tag is then deleted).
    bool AppendTag(CDicomTag* tag);
    bool AppendTag(std::unique_ptr<CDicomTag> tag);

    size_t GetSize() const { return m_Tags.size(); }
    bool IsEmpty() const { return m_Tags.empty(); }
    CDicomTag* GetAt(size_t index) const { return index < m_Tags.size() ? m_Tags[index].get() : nullptr; }
    const CDicomTagList& GetTags() const { return m_Tags; }
    // Index of the first element with the key, or -1.
    ptrdiff_t IndexOf(uint16_t group, uint16_t element) const;
    // The first top-level element with the key (sequences are not searched), or null.
    CDicomTag* FindTag(uint16_t group, uint16_t element) const;
    // Deletes every element.
    void RemoveAllTags();

    // First value of Window Center (0028,1050) / Window Width (0028,1051) as an integer (text
    // truncated toward zero); 0 when absent.
    int32_t GetWindowCenter() const;
    int32_t GetWindowWidth() const;

protected:
    CDicomTagList m_Tags;
};
