/*
 * Loads a NumPy .npy file into an NpyArray. ReadNpy checks the magic and version, cuts out the
 * text header, and uses HeaderValue to pull the descr, fortran_order and shape entries from it.
 * The element count is the product of the shape's numbers, and exactly count times itemSize bytes
 * after the header are kept, in the file's byte order. NpyArray::at then decodes one element on
 * demand as a little-endian integer. Each false return from ReadNpy goes through Fail, which fills
 * the optional error text.
 */
#include "npy_file.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Stores the reason only when the caller passed an error string, so each failure in ReadNpy is a
// single return statement.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Finds the quoted key, skips blanks after its colon, and returns everything up to and including
// the matching closer. For "'descr': '<u2'," it returns "'<u2'", and for "'shape': (3, 4)," it
// returns "(3, 4)". Returns empty when the key, colon, value or closer is missing.
std::string HeaderValue(const std::string& header, const std::string& key)
{
    size_t k = header.find("'" + key + "'");
    if (k == std::string::npos)
        return {};
    size_t colon = header.find(':', k);
    if (colon == std::string::npos)
        return {};
    size_t start = header.find_first_not_of(' ', colon + 1);
    if (start == std::string::npos)
        return {};
    char open = header[start];
    // A bare value such as True ends at the next comma, and that comma stays in the result
    // ("True,"), so callers test only a prefix.
    char close = open == '(' ? ')' : open == '\'' ? '\'' : ',';
    size_t end = header.find(close, start + 1);
    if (end == std::string::npos)
        return {};
    return header.substr(start, end - start + 1);
}

}  // namespace

// Assembles element i from its bytes, least significant first. For a signed kind narrower than 8
// bytes, a set top bit subtracts 2^(8*itemSize). For example, "<i2" bytes ff ff give raw 65535 and
// sign 0x8000, so the result is 65535 - 65536 = -1.
int64_t NpyArray::at(size_t i) const
{
    const uint8_t* p = bytes.data() + i * itemSize;
    // The kind is the letter after the byte-order character, such as 'i' in "<i2". A dtype shorter
    // than two characters is read as unsigned.
    const char kind = dtype.size() >= 2 ? dtype[1] : 'u';
    uint64_t raw = 0;
    // Items wider than eight bytes contribute only their first eight bytes.
    for (size_t b = 0; b < itemSize && b < 8; ++b)
        raw |= uint64_t(p[b]) << (8 * b);
    if (kind == 'i' && itemSize < 8) {
        const uint64_t sign = uint64_t(1) << (8 * itemSize - 1);
        if (raw & sign)
            return int64_t(raw) - int64_t(sign << 1);
    }
    return int64_t(raw);
}

bool ReadNpy(const std::string& path, NpyArray& out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, "cannot open " + path);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ten bytes is the smallest preamble: six magic bytes, two version bytes and a two-byte header
    // length.
    if (file.size() < 10 || std::memcmp(file.data(), "\x93NUMPY", 6) != 0)
        return Fail(error, "not an npy file: " + path);
    // Only major version 1 takes a 16-bit header length. Any other major version reads a 32-bit
    // little-endian length from bytes 8 to 11.
    const int major = file[6];
    size_t headerLength = 0, headerStart = 0;
    if (major == 1) {
        headerLength = file[8] | (size_t(file[9]) << 8);
        headerStart = 10;
    } else {
        if (file.size() < 12)
            return Fail(error, "short npy file: " + path);
        headerLength = file[8] | (size_t(file[9]) << 8) | (size_t(file[10]) << 16) | (size_t(file[11]) << 24);
        headerStart = 12;
    }
    if (headerStart + headerLength > file.size())
        return Fail(error, "short npy header: " + path);
    const std::string header(reinterpret_cast<const char*>(file.data() + headerStart), headerLength);
    if (HeaderValue(header, "fortran_order").rfind("True", 0) == 0)
        return Fail(error, "Fortran-order npy: " + path);
    std::string descr = HeaderValue(header, "descr");
    // descr keeps its quotes, so "'<u2'" has five characters. Fewer than three would leave nothing
    // after the quotes are stripped.
    if (descr.size() < 3)
        return Fail(error, "npy without dtype: " + path);
    out.dtype = descr.substr(1, descr.size() - 2);
    // The size is the number after the byte order and kind, so "<u2" gives 2 and "|u1" gives 1.
    // Big-endian types wider than one byte are refused because at() reads little-endian.
    out.itemSize = size_t(std::atoi(out.dtype.c_str() + 2));
    if (out.dtype.size() < 3 || out.itemSize == 0 || (out.dtype[0] == '>' && out.itemSize > 1))
        return Fail(error, "unsupported dtype " + out.dtype + ": " + path);
    out.shape.clear();
    std::string shape = HeaderValue(header, "shape");
    size_t count = 1;
    // Splits the tuple text at commas and ')', starting after '('. Pieces without digits, such as
    // the blank after the trailing comma in "(3,)", are skipped. "(3, 4)" gives shape {3, 4} and
    // count 12, while "()" leaves count at 1.
    for (size_t i = 1; i < shape.size();) {
        size_t end = shape.find_first_of(",)", i);
        if (end == std::string::npos)
            break;
        std::string part = shape.substr(i, end - i);
        if (part.find_first_of("0123456789") != std::string::npos) {
            out.shape.push_back(size_t(std::stoull(part)));
            count *= out.shape.back();
        }
        i = end + 1;
    }
    const size_t dataStart = headerStart + headerLength;
    // Only the bytes the shape needs are kept; any trailing bytes after them are ignored.
    if (file.size() - dataStart < count * out.itemSize)
        return Fail(error, "short npy data: " + path);
    out.bytes.assign(file.begin() + long(dataStart), file.begin() + long(dataStart + count * out.itemSize));
    return true;
}
