/*
 * Builds each slice as a byte vector with SeriesWriter, which appends little-endian tags, explicit
 * VR element headers and values. SyntheticSlice lays out the preamble and then the meta group,
 * whose length is measured from a separate writer. Next come the header elements in ascending tag
 * order, and finally native or encapsulated pixel data as chosen by SlicePixels. SyntheticSamples
 * derives the pixel values from the seed and slice index, so the same arguments give the same
 * bytes. SyntheticSeries creates a fresh temporary folder and writes one file per index, through
 * SyntheticSlice or a caller's generator. Its destructor deletes the folder with everything in it.
 */
#pragma once
// A synthetic CT series for benchmarks: `count` Part 10 files (explicit VR little endian) of
// rows x columns 16-bit MONOCHROME2 slices with a realistic header (about 70 elements, one
// sequence), written into a temporary folder that is removed again. Header-only, so every
// benchmark can include it.
//
//   kbench::SyntheticSeries series(400, 512, 512);   // honours KELVANE_BENCH_TINY=1 if asked
//   for (const std::string& path : series.files()) ...

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kbench {

// True when KELVANE_BENCH_TINY is set to any non-empty value other than exactly "0"; "00" or
// "false" also count as set, since only the string "0" is excluded.
inline bool BenchTiny()
{
    const char* v = std::getenv("KELVANE_BENCH_TINY");
    return v && *v && std::string(v) != "0";
}

// Accumulates a data set in the public bytes vector, every number little endian and every element
// in explicit VR form; callers push raw bytes themselves for VRs without a helper.
class SeriesWriter {
public:
    void u16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    // Low half first: 0x00010002 becomes 02 00 01 00.
    void u32(uint32_t v)
    {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void tag(uint16_t g, uint16_t e)
    {
        u16(g);
        u16(e);
    }
    // Values are padded to even length: "CT" stays 2 bytes, while "HFS" becomes "HFS " with length
    // 4.
    void text(uint16_t g, uint16_t e, const char* vr, std::string value, char pad = ' ')
    {
        if (value.size() % 2)
            value.push_back(pad);
        tag(g, e);
        bytes.push_back(uint8_t(vr[0]));
        bytes.push_back(uint8_t(vr[1]));
        u16(uint16_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    // UIDs pad with a NUL instead of a space, so an odd-length UID gains a trailing zero byte.
    void uid(uint16_t g, uint16_t e, const std::string& value) { text(g, e, "UI", value, '\0'); }
    void us(uint16_t g, uint16_t e, uint16_t v)
    {
        tag(g, e);
        bytes.push_back('U');
        bytes.push_back('S');
        u16(2);
        u16(v);
    }
    // The long explicit VR form, with two reserved zero bytes after the VR and a 32-bit length; it
    // is used for OB and OW, and with 0xFFFFFFFF for undefined-length pixel data.
    void longHeader(uint16_t g, uint16_t e, const char* vr, uint32_t length)
    {
        tag(g, e);
        bytes.push_back(uint8_t(vr[0]));
        bytes.push_back(uint8_t(vr[1]));
        u16(0);
        u32(length);
    }
    std::vector<uint8_t> bytes;
};

// How a synthetic file holds its pixels: native frames of generated samples, or encapsulated with
// the given fragments (one per frame, after an empty basic offset table) under `transferSyntax`.
struct SlicePixels {
    std::string transferSyntax = "1.2.840.10008.1.2.1";
    // Number of native frames generated; above 1 the header also gets Number of Frames.
    int frames = 1;
    // Not owned, so it must outlive the SyntheticSlice call. When set, the fragments are copied as
    // they are and frames only reaches the header.
    const std::vector<std::vector<uint8_t>>* fragments = nullptr;
};

// The generated 16-bit samples of a slice: a ramp along the row with noise, 12 significant bits.
inline std::vector<uint16_t> SyntheticSamples(int index, int rows, int columns, uint32_t seed = 1)
{
    std::vector<uint16_t> v(size_t(rows) * size_t(columns));
    // Seeded with seed + index, so each slice differs from the others yet repeats exactly across
    // runs.
    std::minstd_rand rng(seed + uint32_t(index));
    for (uint32_t i = 0; i < v.size(); ++i)
        v[i] = uint16_t((i % uint32_t(columns)) * 4 + (rng() & 63)) & 0x0FFF;
    return v;
}

// The bytes of slice `index` of a series.
inline std::vector<uint8_t> SyntheticSlice(int index, int rows, int columns, uint32_t seed = 1,
                                           const SlicePixels& pixels = {})
{
    // Every UID of the series extends this root; the SOP Instance UID appends ".1." and the
    // one-based index, so slice 0 ends in ".1.1".
    const std::string root = "1.2.826.0.1.3680043.10.1049.99";
    const std::string sop = root + ".1." + std::to_string(index + 1);
    SeriesWriter w;
    // A 128-byte zero preamble and then the DICM marker, as a Part 10 file begins.
    w.bytes.assign(128, 0);
    w.bytes.insert(w.bytes.end(), {'D', 'I', 'C', 'M'});
    // Meta group with its group length.
    SeriesWriter meta;
    // Written into its own writer first so its size is known when the group length element in
    // front of it is written.
    meta.longHeader(0x0002, 0x0001, "OB", 2);
    // Writes the value bytes 00 01 of the version element.
    meta.u16(0x0100);
    meta.uid(0x0002, 0x0002, "1.2.840.10008.5.1.4.1.1.2");
    meta.uid(0x0002, 0x0003, sop);
    meta.uid(0x0002, 0x0010, pixels.transferSyntax);
    meta.uid(0x0002, 0x0012, root + ".9");
    meta.text(0x0002, 0x0013, "SH", "KELVANE_BENCH");
    // The group length counts only the meta elements after it, not its own 12 bytes.
    w.tag(0x0002, 0x0000);
    w.bytes.push_back('U');
    w.bytes.push_back('L');
    w.u16(4);
    w.u32(uint32_t(meta.bytes.size()));
    w.bytes.insert(w.bytes.end(), meta.bytes.begin(), meta.bytes.end());

    // Elements follow in ascending tag order, group by group.
    w.text(0x0008, 0x0005, "CS", "ISO_IR 100");
    w.text(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL");
    w.text(0x0008, 0x0012, "DA", "20240131");
    w.text(0x0008, 0x0013, "TM", "101500");
    w.uid(0x0008, 0x0016, "1.2.840.10008.5.1.4.1.1.2");
    w.uid(0x0008, 0x0018, sop);
    w.text(0x0008, 0x0020, "DA", "20240131");
    w.text(0x0008, 0x0021, "DA", "20240131");
    w.text(0x0008, 0x0022, "DA", "20240131");
    w.text(0x0008, 0x0023, "DA", "20240131");
    w.text(0x0008, 0x0030, "TM", "101500");
    w.text(0x0008, 0x0031, "TM", "101700");
    w.text(0x0008, 0x0032, "TM", "101700");
    w.text(0x0008, 0x0033, "TM", "101700");
    w.text(0x0008, 0x0050, "SH", "ACC0001");
    w.text(0x0008, 0x0060, "CS", "CT");
    w.text(0x0008, 0x0070, "LO", "Kelvane Bench Scanner Co.");
    w.text(0x0008, 0x0080, "LO", "Dental Clinic of Somewhere");
    w.text(0x0008, 0x0090, "PN", "Referring^Doctor");
    w.text(0x0008, 0x1010, "SH", "STATION1");
    w.text(0x0008, 0x1030, "LO", "Maxilla and mandible");
    w.text(0x0008, 0x103E, "LO", "Axial 0.25 mm");
    w.text(0x0008, 0x1090, "LO", "Bench Model 9000");
    // Referenced Study Sequence with one item of defined length.
    {
        SeriesWriter item;
        item.uid(0x0008, 0x1150, "1.2.840.10008.3.1.2.3.1");
        item.uid(0x0008, 0x1155, root + ".2.1");
        w.tag(0x0008, 0x1110);
        w.bytes.push_back('S');
        w.bytes.push_back('Q');
        w.u16(0);
        // Sequence length is the item bytes plus 8 for the item tag and item length; a 60-byte
        // item gives 68.
        w.u32(uint32_t(item.bytes.size() + 8));
        w.tag(0xFFFE, 0xE000);
        w.u32(uint32_t(item.bytes.size()));
        w.bytes.insert(w.bytes.end(), item.bytes.begin(), item.bytes.end());
    }
    w.text(0x0010, 0x0010, "PN", "Bench^Patient");
    w.text(0x0010, 0x0020, "LO", "BENCH0001");
    w.text(0x0010, 0x0030, "DA", "19700101");
    w.text(0x0010, 0x0040, "CS", "O");
    w.text(0x0010, 0x1010, "AS", "054Y");
    w.text(0x0018, 0x0022, "CS", "HELICAL MODE");
    w.text(0x0018, 0x0050, "DS", "0.25");
    w.text(0x0018, 0x0060, "DS", "90");
    w.text(0x0018, 0x0090, "DS", "160");
    w.text(0x0018, 0x1020, "LO", "1.0.0");
    w.text(0x0018, 0x1100, "DS", "128");
    w.text(0x0018, 0x1110, "DS", "600");
    w.text(0x0018, 0x1111, "DS", "300");
    w.text(0x0018, 0x1120, "DS", "0");
    w.text(0x0018, 0x1150, "IS", "12000");
    w.text(0x0018, 0x1151, "IS", "8");
    w.text(0x0018, 0x1152, "IS", "96");
    w.text(0x0018, 0x1210, "SH", "STANDARD");
    w.text(0x0018, 0x5100, "CS", "HFS");
    w.uid(0x0020, 0x000D, root + ".2.1");
    w.uid(0x0020, 0x000E, root + ".3.1");
    w.text(0x0020, 0x0010, "SH", "1");
    w.text(0x0020, 0x0011, "IS", "1");
    w.text(0x0020, 0x0012, "IS", "1");
    // The instance number is one-based and the z position steps 0.25 per slice, matching the slice
    // thickness. Index 3 gives "4" and "-64\-64\0.750000", since std::to_string prints six
    // decimals.
    w.text(0x0020, 0x0013, "IS", std::to_string(index + 1));
    w.text(0x0020, 0x0032, "DS", "-64\\-64\\" + std::to_string(index * 0.25));
    w.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    w.uid(0x0020, 0x0052, root + ".4.1");
    // An empty value, written with length 0.
    w.text(0x0020, 0x1040, "LO", "");
    w.text(0x0020, 0x1041, "DS", std::to_string(index * 0.25));
    w.us(0x0028, 0x0002, 1);
    // Only for multi-frame, and placed between (0028,0002) and (0028,0004) to keep tag order.
    if (pixels.frames > 1)
        w.text(0x0028, 0x0008, "IS", std::to_string(pixels.frames));
    w.text(0x0028, 0x0004, "CS", "MONOCHROME2");
    w.us(0x0028, 0x0010, uint16_t(rows));
    w.us(0x0028, 0x0011, uint16_t(columns));
    w.text(0x0028, 0x0030, "DS", "0.25\\0.25");
    w.us(0x0028, 0x0100, 16);
    w.us(0x0028, 0x0101, 12);
    w.us(0x0028, 0x0102, 11);
    w.us(0x0028, 0x0103, 0);
    w.text(0x0028, 0x1050, "DS", "1024");
    w.text(0x0028, 0x1051, "DS", "4096");
    w.text(0x0028, 0x1052, "DS", "-1024");
    w.text(0x0028, 0x1053, "DS", "1");
    // Undefined length, then an empty offset table item, one item per fragment and the sequence
    // delimiter; returning here means no samples are generated.
    if (pixels.fragments) {
        w.longHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu);
        w.tag(0xFFFE, 0xE000);
        w.u32(0);
        for (const std::vector<uint8_t>& fragment : *pixels.fragments) {
            w.tag(0xFFFE, 0xE000);
            w.u32(uint32_t(fragment.size()));
            w.bytes.insert(w.bytes.end(), fragment.begin(), fragment.end());
        }
        w.tag(0xFFFE, 0xE0DD);
        w.u32(0);
        return w.bytes;
    }
    // 512 x 512 gives 524288 bytes per frame. Frame f holds the samples of slice index + f, so
    // neighbouring slices share frame content.
    const uint32_t frameBytes = uint32_t(rows) * uint32_t(columns) * 2;
    const uint32_t pixelBytes = frameBytes * uint32_t(pixels.frames);
    w.longHeader(0x7FE0, 0x0010, "OW", pixelBytes);
    const size_t start = w.bytes.size();
    // resize zero-fills the pixel area, and each frame is then copied into its slot.
    w.bytes.resize(start + pixelBytes);
    for (int f = 0; f < pixels.frames; ++f) {
        const std::vector<uint16_t> v = SyntheticSamples(index + f, rows, columns, seed);
        std::memcpy(w.bytes.data() + start + size_t(f) * frameBytes, v.data(), frameBytes);
    }
    return w.bytes;
}

class SyntheticSeries {
public:
    // With KELVANE_BENCH_TINY=1 and tinyAllowed, 4 slices of 32 x 32 instead.
    SyntheticSeries(int count, int rows, int columns, bool tinyAllowed = true)
    {
        // The override replaces the caller's sizes before anything is written.
        if (tinyAllowed && BenchTiny()) {
            count = 4;
            rows = columns = 32;
        }
        // If the folder cannot be made, m_folder stays empty and the loop writes nothing, leaving
        // files() empty.
        MakeFolder();
        for (int i = 0; i < count && !m_folder.empty(); ++i)
            Write(i, SyntheticSlice(i, rows, columns));
    }

private:
    void MakeFolder()
    {
        std::error_code ec;
        std::string base = std::filesystem::temp_directory_path(ec).string();
        // temp_directory_path reports failure through ec and returns an empty path.
        if (base.empty())
            base = "/tmp";
        std::string templ = base + "/kelvane_series_XXXXXX";
        std::vector<char> buffer(templ.begin(), templ.end());
        buffer.push_back('\0');
        // mkdtemp replaces the trailing XXXXXX in place, so it needs this writable NUL-terminated
        // copy; on failure m_folder is left empty.
        if (mkdtemp(buffer.data()))
            m_folder = buffer.data();
    }
    // Names run IM00001, IM00002, … from index + 1. A file that cannot be opened is left out of
    // m_files, so files() may hold fewer than count paths.
    void Write(int i, const std::vector<uint8_t>& bytes)
    {
        char name[32];
        std::snprintf(name, sizeof name, "IM%05d", i + 1);
        const std::string path = m_folder + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            m_files.push_back(path);
        }
    }

public:
    // `count` files made by `make` (given the file's index).
    SyntheticSeries(int count, const std::function<std::vector<uint8_t>(int)>& make)
    {
        // There is no tiny-mode override here; make alone decides each file's content and size.
        MakeFolder();
        for (int i = 0; i < count && !m_folder.empty(); ++i)
            Write(i, make(i));
    }
    ~SyntheticSeries()
    {
        std::error_code ec;
        // remove_all with an error_code does not throw, so a failed cleanup is silent.
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }
    // Copying is disabled because every copy would remove the same folder on destruction.
    SyntheticSeries(const SyntheticSeries&) = delete;
    SyntheticSeries& operator=(const SyntheticSeries&) = delete;

    const std::string& folder() const { return m_folder; }  // no trailing '/'
    const std::vector<std::string>& files() const { return m_files; }

private:
    std::string m_folder;
    // Paths of the files actually written, in index order.
    std::vector<std::string> m_files;
};

}  // namespace kbench
