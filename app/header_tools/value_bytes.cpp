/*
 * Wraps a tag's value bytes as a span, empty for a missing block or a zero or undefined length.
 */
#include "app/header_tools/value_bytes.h"

#include "dicom/dicom_tag.h"

std::span<const uint8_t> ValueBytes(const CDicomTag& tag)
{
    const uint8_t* bytes = tag.GetBytes();
    const uint32_t length = tag.GetLength();
    if (!bytes || length == 0 || length == kUndefinedLength)
        return {};
    return {bytes, length};
}
