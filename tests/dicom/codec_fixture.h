/*
 * Loads a named test case from a .info file of key=value lines, a .items file of encapsulated
 * items and an optional .raw file of reference frames. Load sets loaded only after the items parse
 * completely, so an unloaded Case can still hold the info map and some items. Case then answers
 * typed lookups on the info map and derives the frame buffer size from it.
 */
#pragma once
// Reading the compressed fixtures of scripts/fixtures/20_compressed: NAME.info (key=value lines),
// NAME.items (the encapsulated items, offset table first) and NAME.raw (the oracle's frames).

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace codec_fixture {

inline std::string Path(const std::string& name, const char* extension)
{
    return std::string(KELVANE_FIXTURE_DIR) + "/compressed/" + name + extension;
}

// Reads the whole file as binary and returns false only when it cannot be opened.
inline bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

struct Case {
    std::string name;
    std::map<std::string, std::string> info;
    std::vector<std::vector<uint8_t>> items;  // items[0] is the basic offset table
    std::vector<uint8_t> raw;                 // empty when the case has no oracle frames
    bool loaded = false;

    int Int(const char* key) const
    {
        auto it = info.find(key);
        // A missing key reads 0; a value that is not a number makes std::stoi throw.
        return it == info.end() ? 0 : std::stoi(it->second);
    }
    std::string Text(const char* key) const
    {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    }
    bool Monochrome() const
    {
        const std::string p = Text("photometric");
        return p == "MONOCHROME1" || p == "MONOCHROME2" || p == "PALETTE COLOR";
    }
    // The frame buffer size of the decoders (S).
    size_t FrameSize() const
    {
        // A samples value of 0 or none counts as 1: rows 2, columns 3, bits 16 and no samples key
        // give 2*3*16*1/8 = 12 bytes.
        size_t s = size_t(Int("rows")) * size_t(Int("columns")) * size_t(Int("bits_allocated")) *
                   size_t(Int("samples") ? Int("samples") : 1) / 8;
        // A single-sample case whose photometric is not monochrome or palette gets three times
        // that, so 12 becomes 36.
        if (Int("samples") <= 1 && !Monochrome())
            s *= 3;
        return s;
    }
};

inline Case Load(const std::string& name)
{
    Case c;
    c.name = name;
    std::ifstream info(Path(name, ".info"));
    if (!info)
        return c;
    std::string line;
    while (std::getline(info, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            c.info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::vector<uint8_t> items;
    if (!ReadFile(Path(name, ".items"), items) || items.size() < 4)
        return c;
    // The items file is little-endian: a 32-bit item count, then each item as a 32-bit length
    // followed by that many bytes.
    auto u32 = [&](size_t pos) {
        return uint32_t(items[pos]) | (uint32_t(items[pos + 1]) << 8) | (uint32_t(items[pos + 2]) << 16) |
               (uint32_t(items[pos + 3]) << 24);
    };
    const uint32_t count = u32(0);
    size_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
        // A truncated length or item returns with loaded still false.
        if (pos + 4 > items.size())
            return c;
        const uint32_t length = u32(pos);
        pos += 4;
        if (pos + length > items.size())
            return c;
        c.items.emplace_back(items.begin() + long(pos), items.begin() + long(pos + length));
        pos += length;
    }
    // A missing .raw file leaves raw empty without stopping the load.
    ReadFile(Path(name, ".raw"), c.raw);
    c.loaded = true;
    return c;
}

}  // namespace codec_fixture
