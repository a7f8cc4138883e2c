#pragma once
// Small series for document and view tests: Part 10 files in explicit VR little endian written into
// a temporary folder, with a study tree of one patient, study and series over them in the order
// given. Every frame carries a marker (its running number over the whole series) in its first
// sample, so a test sees which frame ends up where.

#include "dicom/support/load_helpers.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CDicomDir;

namespace kt {

struct DocSlice {
    int rows = 48;  // 0: no Rows element (a data set without image)
    int columns = 64;
    int frames = 1;
    int bits = 16;              // 8 or 16 grey; 24 writes RGB with 8 bits a channel
    bool signedPixels = false;  // 16-bit only
    std::optional<std::string> sliceLocation = std::nullopt;   // (0020,1041)
    std::optional<std::string> pixelSpacing = "0.5\\0.5";      // (0028,0030)
    std::optional<std::string> sliceThickness = std::nullopt;  // (0018,0050)
    std::optional<std::string> instanceNumber = std::nullopt;  // (0020,0013)
    std::optional<std::string> rescaleSlope = std::nullopt;    // (0028,1053), with the intercept
    std::optional<std::string> rescaleIntercept = std::nullopt;
    // Sample i of frame f: pixels[i % size] when given, else fill; sample 0 is the marker unless
    // pixels are given.
    std::vector<int> pixels;
    int fill = 100;
    bool noPixels = false;  // no Pixel Data element at all
    // Overlay Data (6000,3000) of a graphics overlay plane of the frame's size, its bits least
    // significant first; with Overlay Rows, Columns and Type "G ". Empty: no overlay.
    std::vector<uint8_t> overlayBits;
};

struct DocSeriesNames {
    std::string patient = "DOE^JOHN";
    std::string seriesDescription = "CBCT";
    std::string studyDescription = "Study";
};

// Writes one file a slice as prefix<n> (names in `names` order, sub-folders allowed) and fills
// `tree` with them; markers count frames across the files in that order, starting at `firstMarker`.
class DocSeriesWriter {
public:
    std::vector<uint8_t> Bytes(const DocSlice& slice, int firstMarker) const;
    // Writes the files and builds the tree; false when a file could not be written.
    bool Write(CDicomDir& tree, const std::vector<DocSlice>& slices, const DocSeriesNames& names = {},
               const QString& prefix = QStringLiteral("IM"));
    // A plain series of `count` one-frame files: 64 x 48 16-bit, Pixel Spacing 0.5\0.5, Slice
    // Locations rising by 1.0 from `firstLocation`.
    bool WriteStack(CDicomDir& tree, int count, double firstLocation = 0.0, const DocSeriesNames& names = {});

    TempFolder folder;
    std::vector<QString> files;  // relative names in tree order
};

}  // namespace kt
