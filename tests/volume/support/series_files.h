#pragma once
// Small CT-like DICOM files for series tests, written with the element builders, and a study tree
// of one series over them in the order given (no sorting by the tree).

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDicomDir;
class CDicomFile;
class MCSeriesFrame;

namespace kt {

struct OverlayOptions {
    uint16_t group = 0x6000;
    uint16_t rows = 0;
    uint16_t columns = 0;
    std::string type = "G ";
    std::optional<uint16_t> frameOrigin;  // (g,0051), 1-based
    std::vector<uint8_t> data;            // (g,3000) as written (odd sizes get a pad byte)
};

struct SliceOptions {
    int rows = 8;
    int columns = 8;
    int frames = 1;
    std::optional<std::string> instanceNumber;  // (0020,0013) text; absent when not set
    std::optional<std::string> sliceLocation;   // (0020,1041)
    std::optional<std::string> imagePosition;   // (0020,0032)
    std::string sopInstance = "1.2.3.4.5";
    bool signedPixels = false;
    int bitsStored = 16;
    int highBit = 15;
    // Sample of pixel i of frame f: base + f * 100 + i, unless pixels are given (all frames alike).
    int base = 0;
    std::vector<int16_t> pixels;
    std::vector<OverlayOptions> overlays;
};

// A Part 10 file in explicit VR little endian with 16-bit samples.
std::vector<uint8_t> SliceBytes(const SliceOptions& slice);

// Empties the tree and fills it with one patient, study and series whose images are `names`
// (relative to `root`, which ends with '/'), in that order.
void BuildSeriesTree(CDicomDir& tree, const QString& root, const std::vector<QString>& names);

// One record per frame of a lazily loaded file, each decoded on first use; empty when the file's
// first frame cannot be decoded to describe them.
std::vector<std::unique_ptr<MCSeriesFrame>> OnDemandRecords(CDicomFile& file);

}  // namespace kt
