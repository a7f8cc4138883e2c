#pragma once
// The bytes an element really holds. Every read and copy of a value in the header dialogs goes
// through here rather than trusting the declared length, so a value whose bytes were dropped while
// its length stayed is read as no value at all.

#include <cstdint>
#include <span>

class CDicomTag;

// The value bytes: none when the element holds no block, or its length is 0 or undefined.
std::span<const uint8_t> ValueBytes(const CDicomTag& tag);
