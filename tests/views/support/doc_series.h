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
    int bits = 16;  // 8 or 16 grey; 24 writes RGB with 8 bits a channel; 1 packs bits
    // Bits Stored, with the High Bit one below it; the Bits Allocated when not given.
    std::optional<int> bitsStored = std::nullopt;
    // Bits Allocated written in place of the one `bits` gives (the pixel data is then the
    // fragments', as no native data of another width is written).
    std::optional<int> bitsAllocated = std::nullopt;
    bool signedPixels = false;                                 // 16-bit only
    std::string photometric = "MONOCHROME2";                   // of a grey slice
    std::optional<std::string> sliceLocation = std::nullopt;   // (0020,1041)
    std::optional<std::string> pixelSpacing = "0.5\\0.5";      // (0028,0030)
    std::optional<std::string> sliceThickness = std::nullopt;  // (0018,0050)
    std::optional<std::string> instanceNumber = std::nullopt;  // (0020,0013)
    std::optional<std::string> imagePosition = std::nullopt;   // (0020,0032), "x\\y\\z"
    std::optional<std::string> rescaleSlope = std::nullopt;    // (0028,1053), with the intercept
    std::optional<std::string> rescaleIntercept = std::nullopt;
    std::optional<std::string> windowCenter = std::nullopt;  // (0028,1050), with the width
    std::optional<std::string> windowWidth = std::nullopt;   // (0028,1051)
    // Another transfer syntax: the pixel data is then encapsulated, one fragment per frame holding
    // `fragment` (a stream the test chose, valid or not).
    std::optional<std::string> transferSyntax = std::nullopt;
    std::vector<uint8_t> fragment;
    // Frame f: frameFragments[f % size] in place of fragment, when given.
    std::vector<std::vector<uint8_t>> frameFragments;
    // Sample i of frame f: pixels[i % size] when given, else fill; sample 0 is the marker unless
    // pixels are given.
    std::vector<int> pixels;
    // Frame f: framePixels[f % size] in place of pixels, when given.
    std::vector<std::vector<int>> framePixels;
    int fill = 100;
    bool noPixels = false;  // no Pixel Data element at all
    // Overlay Data (6000,3000) of a graphics overlay plane of the frame's size, its bits least
    // significant first; with Overlay Rows, Columns and Type "G ". Empty: no overlay.
    std::vector<uint8_t> overlayBits;
};

// An axial stack whose images run from the patient's right to left across (columns) and from front
// to back down (rows), dark but for one marker block that lies only at the front and only on the
// patient's left, the same in every slice: 16 pixels from side to side, 8 from front to back. A
// bright sample in the back right corner sets the range, so that the marker shows mid grey in the
// default window: apart from black background, white paper and coloured overlays.
struct MarkerPhantom {
    static constexpr int kColumns = 64, kRows = 48;
    static constexpr int kLeft = 40, kRight = 56;  // the marker's columns, the right end exclusive
    static constexpr int kFront = 4, kBack = 12;   // its rows, the back end exclusive
    // `count` slices 0.5 mm square and 1 mm apart.
    static std::vector<DocSlice> Slices(int count);
    // Whether a drawn pixel is the marker's grey.
    static bool IsMarker(unsigned rgb);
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
