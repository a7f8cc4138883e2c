/*
 * Accumulates test input bytes in data_. The number writers follow little_, and header follows
 * both explicit_ and little_. setForm can flip these between calls, so bytes already appended keep
 * the form they were written in. header writes the tag, then the VR and length. The element
 * variants append the value after it. sequence, item and the two delimiters write FFFE-group
 * markers. The free functions format bytes as hex and copy them to or from files.
 */
#include "dicom/support/dicom_bytes.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace kt {

DicomBytes& DicomBytes::u8(uint8_t v)
{
    data_.push_back(v);
    return *this;
}

DicomBytes& DicomBytes::u16(uint16_t v)
{
    // Little endian writes 0x1234 as 34 12; big endian writes it as 12 34.
    if (little_) {
        data_.push_back(uint8_t(v));
        data_.push_back(uint8_t(v >> 8));
    } else {
        data_.push_back(uint8_t(v >> 8));
        data_.push_back(uint8_t(v));
    }
    return *this;
}

DicomBytes& DicomBytes::u32(uint32_t v)
{
    if (little_) {
        // Shifts of 0, 8, 16 and 24 emit 0x01020304 as 04 03 02 01; the big-endian loop reverses
        // this.
        for (int i = 0; i < 4; ++i)
            data_.push_back(uint8_t(v >> (8 * i)));
    } else {
        for (int i = 3; i >= 0; --i)
            data_.push_back(uint8_t(v >> (8 * i)));
    }
    return *this;
}

DicomBytes& DicomBytes::raw(std::string_view bytes)
{
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

DicomBytes& DicomBytes::raw(const std::vector<uint8_t>& bytes)
{
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

DicomBytes& DicomBytes::raw(std::initializer_list<uint8_t> bytes)
{
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
}

DicomBytes& DicomBytes::zeros(size_t n)
{
    data_.insert(data_.end(), n, 0);
    return *this;
}

DicomBytes& DicomBytes::preamble()
{
    // The 128 zero bytes plus the 4 letters make 132 bytes.
    zeros(128);
    return raw(std::string_view("DICM"));
}

DicomBytes& DicomBytes::tag(uint16_t group, uint16_t element)
{
    u16(group);
    return u16(element);
}

bool DicomBytes::longFormVR(std::string_view vr)
{
    // An empty VR counts as long form. With that form, header writes two zero VR bytes, two
    // reserved zero bytes and a 32-bit length.
    return vr.empty() || vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UN" || vr == "UT" ||
           vr == "UC" || vr == "UR" || vr == "OD" || vr == "OL" || vr == "OV" || vr == "SV" || vr == "UV";
}

DicomBytes& DicomBytes::header(uint16_t group, uint16_t element, std::string_view vr, uint32_t length)
{
    tag(group, element);
    // Implicit VR ignores vr entirely and writes the tag plus a 4-byte length.
    if (!explicit_)
        return u32(length);
    // Missing VR characters become 0 bytes; characters beyond the second are dropped.
    u8(vr.size() > 0 ? uint8_t(vr[0]) : 0);
    u8(vr.size() > 1 ? uint8_t(vr[1]) : 0);
    if (longFormVR(vr)) {
        // Long form has two reserved zero bytes before the 32-bit length.
        u16(0);
        return u32(length);
    }
    // Short form keeps only the low 16 bits, so a length of 70000 is written as 4464.
    return u16(uint16_t(length));
}

DicomBytes& DicomBytes::element(uint16_t group, uint16_t element, std::string_view vr, std::string_view value)
{
    header(group, element, vr, uint32_t(value.size()));
    return raw(value);
}

DicomBytes& DicomBytes::element(uint16_t group, uint16_t element, std::string_view vr,
                                const std::vector<uint8_t>& value)
{
    header(group, element, vr, uint32_t(value.size()));
    return raw(value);
}

DicomBytes& DicomBytes::elementU16(uint16_t group, uint16_t element, std::string_view vr,
                                   std::initializer_list<uint16_t> values)
{
    // The length counts bytes, two per value: {512} gives a length of 2.
    header(group, element, vr, uint32_t(values.size() * 2));
    for (uint16_t v : values)
        u16(v);
    return *this;
}

DicomBytes& DicomBytes::elementU32(uint16_t group, uint16_t element, std::string_view vr,
                                   std::initializer_list<uint32_t> values)
{
    header(group, element, vr, uint32_t(values.size() * 4));
    for (uint32_t v : values)
        u32(v);
    return *this;
}

DicomBytes& DicomBytes::sequence(uint16_t group, uint16_t element, uint32_t length, std::string_view vr)
{
    // The defaults give length 0xFFFFFFFF and VR "SQ"; in implicit VR the VR is not written.
    return header(group, element, vr, length);
}

DicomBytes& DicomBytes::item(uint32_t length)
{
    // Item tags carry no VR in either form, only the tag and a 4-byte length.
    tag(0xFFFE, 0xE000);
    return u32(length);
}

DicomBytes& DicomBytes::itemEnd()
{
    tag(0xFFFE, 0xE00D);
    return u32(0);
}

DicomBytes& DicomBytes::sequenceEnd()
{
    tag(0xFFFE, 0xE0DD);
    return u32(0);
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each byte is printed as two lowercase hex digits; buf holds those two digits plus the
        // NUL.
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        // Separators go only between bytes, so {1, 2, 255} gives "01 02 ff".
        if (i)
            out += ' ';
        out += buf;
    }
    return out;
}

std::string hexOf(std::string_view bytes) { return hexOf(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The result is false if opening failed or the stream failed after the write.
    return bool(f);
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // An unopenable file returns empty, which looks the same as an empty file.
    if (!f)
        return {};
    // istreambuf_iterator reads every byte unformatted, including whitespace and NULs.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace kt
