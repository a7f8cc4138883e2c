#pragma once
// Building elements and trees in tests, and a plain-text view of a study tree to compare with.

#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CDicomDir;
class CDicomTag;

namespace kt {

// An element with the VR given and the value stored by the element model's rules (none when empty).
std::unique_ptr<CDicomTag> Tag(uint16_t group, uint16_t element, const char* vr, std::string_view value = {});
// The same with little-endian 16-bit values.
std::unique_ptr<CDicomTag> TagU16s(uint16_t group, uint16_t element, const char* vr,
                                   std::vector<uint16_t> values);
// A sequence-like element without value bytes and with the long length given.
std::unique_ptr<CDicomTag> Container(uint16_t group, uint16_t element, const char* vr, uint32_t longLength);
// Hands the child to the parent; the child, now owned by it.
CDicomTag* AddChild(CDicomTag* parent, std::unique_ptr<CDicomTag> child);

// One line a node: "PATIENT name|id", "  STUDY uid", "    SERIES number", "      IMAGE file".
QString TreeText(const CDicomDir& dir);

}  // namespace kt
