// Builds DICOM element bytes for tests, so a test reads like the bytes it feeds or expects:
//
//   kt::DicomBytes b;                        // explicit VR little endian
//   b.element(0x0010, 0x0010, "PN", "Doe^J ")
//    .sequence(0x0008, 0x1140)              // undefined length
//      .item()                              // undefined length
//        .elementU16(0x0028, 0x0010, "US", {512})
//      .itemEnd()
//    .sequenceEnd();
//
// The byte order and VR form can change mid-stream (setForm), e.g. after a group 0002 block.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

inline constexpr uint32_t kUndefined = 0xFFFFFFFFu;

class DicomBytes {
public:
    explicit DicomBytes(bool explicitVR = true, bool littleEndian = true)
        : explicit_(explicitVR), little_(littleEndian)
    {}

    DicomBytes& setForm(bool explicitVR, bool littleEndian)
    {
        explicit_ = explicitVR;
        little_ = littleEndian;
        return *this;
    }
    bool isExplicit() const { return explicit_; }
    bool isLittle() const { return little_; }

    // Raw pieces in the current byte order.
    DicomBytes& u8(uint8_t v);
    DicomBytes& u16(uint16_t v);
    DicomBytes& u32(uint32_t v);
    DicomBytes& raw(std::string_view bytes);
    DicomBytes& raw(const std::vector<uint8_t>& bytes);
    DicomBytes& raw(std::initializer_list<uint8_t> bytes);
    DicomBytes& zeros(size_t n);

    // 128 zero bytes and "DICM".
    DicomBytes& preamble();

    DicomBytes& tag(uint16_t group, uint16_t element);
    // Header only: tag, then VR and length in the current form. Explicit VR picks the 4-byte length
    // form for OB, OW, OF, SQ, UN, UT, UC, UR (and an empty VR); otherwise the 2-byte form.
    DicomBytes& header(uint16_t group, uint16_t element, std::string_view vr, uint32_t length);
    // Header plus value; the value is written as given (no padding).
    DicomBytes& element(uint16_t group, uint16_t element, std::string_view vr, std::string_view value);
    DicomBytes& element(uint16_t group, uint16_t element, std::string_view vr,
                        const std::vector<uint8_t>& value);
    // Numeric values in the current byte order.
    DicomBytes& elementU16(uint16_t group, uint16_t element, std::string_view vr,
                           std::initializer_list<uint16_t> values);
    DicomBytes& elementU32(uint16_t group, uint16_t element, std::string_view vr,
                           std::initializer_list<uint32_t> values);

    // Sequence header (VR "SQ" in explicit VR), item header, delimiters.
    DicomBytes& sequence(uint16_t group, uint16_t element, uint32_t length = kUndefined,
                         std::string_view vr = "SQ");
    DicomBytes& item(uint32_t length = kUndefined);
    DicomBytes& itemEnd();      // FFFE,E00D, 0
    DicomBytes& sequenceEnd();  // FFFE,E0DD, 0

    const std::vector<uint8_t>& bytes() const { return data_; }
    size_t size() const { return data_.size(); }
    std::string str() const { return std::string(data_.begin(), data_.end()); }

    static bool longFormVR(std::string_view vr);

private:
    bool explicit_;
    bool little_;
    std::vector<uint8_t> data_;
};

// Hex text of bytes ("01 02 ff") for readable failure messages.
std::string hexOf(const std::vector<uint8_t>& bytes);
std::string hexOf(std::string_view bytes);

// Writes bytes to a file; true on success.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> readFileBytes(const std::string& path);

}  // namespace kt
