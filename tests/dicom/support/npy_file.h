#pragma once
// Reads the .npy arrays the fixture scripts write beside their DICOM files (C order only).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NpyArray {
    std::string dtype;  // as in the header, e.g. "<u2", "|u1", "<i2"
    std::vector<size_t> shape;
    std::vector<uint8_t> bytes;  // the elements in C order, in the file's byte order
    size_t itemSize = 0;

    size_t count() const { return itemSize ? bytes.size() / itemSize : 0; }
    // Element i read as an integer by the dtype (little-endian or single-byte types).
    int64_t at(size_t i) const;
};

// False (with a reason in *error when given) when the file is missing or not a plain C-order array.
bool ReadNpy(const std::string& path, NpyArray& out, std::string* error = nullptr);
