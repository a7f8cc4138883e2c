/*
 * Encodes synthetic slices as Part 10 byte streams and writes them as a series, with a study tree
 * over the files. Write calls Bytes once per slice, passing a running frame marker, and stores
 * each result in the writer's temporary folder. It then builds the tree with BuildSeriesTree and
 * puts the requested names on it. WriteStack is Write over default slices. MarkerPhantom supplies
 * a fixed slice set, and IsMarker classifies the colours drawn from it.
 */
#include "views/support/doc_series.h"

#include "dicom/dicom_dir.h"
#include "dicom/support/dicom_bytes.h"
#include "volume/support/series_files.h"

#include <algorithm>
#include <cstdlib>

namespace kt {

namespace {

std::string Even(std::string text, char pad = ' ')
{
    if (text.size() % 2)
        text.push_back(pad);
    return text;
}

}  // namespace

std::vector<uint8_t> DocSeriesWriter::Bytes(const DocSlice& slice, int firstMarker) const
{
    // Only 16 and 1 keep their own width; 8 and 24 (and anything else) encode 8-bit samples, and
    // 24 also gives three samples per pixel.
    const bool rgb = slice.bits == 24;
    const int bitsAllocated = slice.bits == 16 ? 16 : slice.bits == 1 ? 1 : 8;
    DicomBytes b = Part10(slice.transferSyntax.value_or("1.2.840.10008.1.2.1"));
    b.element(0x0008, 0x0016, "UI", Even("1.2.840.10008.5.1.4.1.1.2", '\0'));
    // The instance UID ends in firstMarker + 1, and Write raises the marker by each file's frame
    // count, so the files of one Write get distinct UIDs.
    b.element(0x0008, 0x0018, "UI", Even("1.2.3.4." + std::to_string(firstMarker + 1), '\0'));
    b.element(0x0008, 0x0060, "CS", "CT");
    b.element(0x0010, 0x0010, "PN", "DOE^JOHN");
    if (slice.sliceThickness)
        b.element(0x0018, 0x0050, "DS", Even(*slice.sliceThickness));
    b.element(0x0020, 0x000D, "UI", Even("1.2.3.1", '\0'));
    b.element(0x0020, 0x000E, "UI", Even("1.2.3.2", '\0'));
    if (slice.instanceNumber)
        b.element(0x0020, 0x0013, "IS", Even(*slice.instanceNumber));
    if (slice.imagePosition)
        b.element(0x0020, 0x0032, "DS", Even(*slice.imagePosition));
    if (slice.sliceLocation)
        b.element(0x0020, 0x1041, "DS", Even(*slice.sliceLocation));
    b.elementU16(0x0028, 0x0002, "US", {uint16_t(rgb ? 3 : 1)});
    b.element(0x0028, 0x0004, "CS", rgb ? "RGB " : Even(slice.photometric));
    // Planar configuration 0 (interleaved), which matches the loop below writing each pixel's
    // three bytes together.
    if (rgb)
        b.elementU16(0x0028, 0x0006, "US", {0});
    if (slice.frames > 1)
        b.element(0x0028, 0x0008, "IS", Even(std::to_string(slice.frames)));
    if (slice.rows > 0)
        b.elementU16(0x0028, 0x0010, "US", {uint16_t(slice.rows)});
    if (slice.columns > 0)
        b.elementU16(0x0028, 0x0011, "US", {uint16_t(slice.columns)});
    if (slice.pixelSpacing)
        b.element(0x0028, 0x0030, "DS", Even(*slice.pixelSpacing));
    // An overriding bitsAllocated changes only this element; the native encoding below still
    // follows the width that `bits` gives.
    b.elementU16(0x0028, 0x0100, "US", {uint16_t(slice.bitsAllocated.value_or(bitsAllocated))});
    const int bitsStored = slice.bitsStored.value_or(slice.bitsAllocated.value_or(bitsAllocated));
    b.elementU16(0x0028, 0x0101, "US", {uint16_t(bitsStored)});
    // High Bit is one below Bits Stored, e.g. 12 stored bits give 11.
    b.elementU16(0x0028, 0x0102, "US", {uint16_t(bitsStored - 1)});
    b.elementU16(0x0028, 0x0103, "US", {uint16_t(slice.signedPixels ? 1 : 0)});
    // Either value alone writes both, the missing one defaulting to centre 0 or width 1.
    if (slice.windowCenter || slice.windowWidth) {
        b.element(0x0028, 0x1050, "DS", Even(slice.windowCenter.value_or("0")));
        b.element(0x0028, 0x1051, "DS", Even(slice.windowWidth.value_or("1")));
    }
    if (slice.rescaleSlope || slice.rescaleIntercept) {
        b.element(0x0028, 0x1052, "DS", Even(slice.rescaleIntercept.value_or("0")));
        b.element(0x0028, 0x1053, "DS", Even(slice.rescaleSlope.value_or("1")));
    }
    if (!slice.overlayBits.empty()) {
        b.elementU16(0x6000, 0x0010, "US", {uint16_t(slice.rows)});
        b.elementU16(0x6000, 0x0011, "US", {uint16_t(slice.columns)});
        b.element(0x6000, 0x0040, "CS", "G ");
        b.elementU16(0x6000, 0x0100, "US", {1});
        b.elementU16(0x6000, 0x0102, "US", {0});
        std::vector<uint8_t> bits = slice.overlayBits;
        if (bits.size() % 2)
            bits.push_back(0);
        b.element(0x6000, 0x3000, "OW", bits);
    }
    // Encapsulated pixel data is written as undefined length, an empty offset table item, one
    // fragment item per frame padded to even length, and a sequence delimiter. With noPixels the
    // native path below runs instead but writes no Pixel Data.
    if (slice.transferSyntax && !slice.noPixels) {
        b.header(0x7FE0, 0x0010, "OB", kUndefined);
        b.item(0);  // an empty offset table
        for (int f = 0; f < slice.frames; ++f) {
            std::vector<uint8_t> fragment =
                slice.frameFragments.empty() ? slice.fragment
                                             : slice.frameFragments[size_t(f) % slice.frameFragments.size()];
            if (fragment.size() % 2)
                fragment.push_back(0);
            b.item(uint32_t(fragment.size())).raw(fragment);
        }
        b.sequenceEnd();
        return b.bytes();
    }
    // Samples per frame; an RGB sample still becomes three bytes.
    const size_t perFrame = size_t(slice.rows) * size_t(slice.columns);
    std::vector<uint8_t> pixels;
    for (int f = 0; f < slice.frames; ++f) {
        const std::vector<int>& given = slice.framePixels.empty()
                                            ? slice.pixels
                                            : slice.framePixels[size_t(f) % slice.framePixels.size()];
        for (size_t i = 0; i < perFrame; ++i) {
            // Without given pixels, sample 0 of frame f holds the marker firstMarker + f and every
            // other sample holds fill; given pixels repeat by i % size.
            int v = given.empty() ? (i == 0 ? firstMarker + f : slice.fill) : given[i % given.size()];
            if (bitsAllocated == 1) {
                // Eight pixels a byte, the first in the lowest bit.
                const size_t bit = size_t(f) * perFrame + i;
                if (bit % 8 == 0)
                    pixels.push_back(0);
                if (v)
                    pixels.back() |= uint8_t(1u << (bit % 8));
            } else if (bitsAllocated == 16) {
                // Low byte first; a negative value keeps its low 16 two's-complement bits.
                pixels.push_back(uint8_t(v & 0xFF));
                pixels.push_back(uint8_t((v >> 8) & 0xFF));
            } else if (rgb) {
                pixels.push_back(uint8_t(v));
                pixels.push_back(uint8_t(v));
                pixels.push_back(uint8_t(v));
            } else {
                pixels.push_back(uint8_t(v));
            }
        }
    }
    if (pixels.size() % 2)
        pixels.push_back(0);
    if (!slice.noPixels)
        b.element(0x7FE0, 0x0010, bitsAllocated == 16 ? "OW" : "OB", pixels);
    return b.bytes();
}

// Markers start at 0 and grow by each slice's frame count: slices of 2 and 1 frames get markers 0
// and 1, then 2. Files written before a failed write stay in the folder, and `files` lists only
// the ones that succeeded.
bool DocSeriesWriter::Write(CDicomDir& tree, const std::vector<DocSlice>& slices, const DocSeriesNames& names,
                            const QString& prefix)
{
    if (!folder.ok())
        return false;
    // Cleared so that `files` lists only this call's names, "IM0", "IM1" and so on with the
    // default prefix.
    files.clear();
    int marker = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
        const QString name = prefix + QString::number(i);
        if (folder.write(name, Bytes(slices[i], marker)).isEmpty())
            return false;
        marker += slices[i].frames;
        files.push_back(name);
    }
    // The names go on the first patient, study and series of the tree that was built.
    BuildSeriesTree(tree, folder.root(), files);
    CDicomDirPatient& patient = *tree.m_Patients[0];
    patient.m_strPatientName = QString::fromStdString(names.patient);
    CDicomDirStudy& study = *patient.m_Studies[0];
    study.m_strStudyDescription = QString::fromStdString(names.studyDescription);
    study.m_Series[0]->m_strSeriesDescription = QString::fromStdString(names.seriesDescription);
    return true;
}

// A background of 100 and a block of 1100 over columns 40 to 55 and rows 4 to 11. Because pixels
// are given, no running marker is written into sample 0. A negative count gives no slices.
std::vector<DocSlice> MarkerPhantom::Slices(int count)
{
    DocSlice slice;
    slice.columns = kColumns;
    slice.rows = kRows;
    slice.pixels.assign(size_t(kColumns * kRows), 100);
    for (int y = kFront; y < kBack; ++y)
        for (int x = kLeft; x < kRight; ++x)
            slice.pixels[size_t(y * kColumns + x)] = 1100;
    // Index 47 * 64 = 3008: column 0 of the last row, the only 2100 sample.
    slice.pixels[size_t((kRows - 1) * kColumns)] = 2100;
    std::vector<DocSlice> slices(size_t(std::max(count, 0)), slice);
    for (int i = 0; i < count; ++i)
        slices[size_t(i)].sliceLocation = std::to_string(i) + ".0";
    return slices;
}

bool MarkerPhantom::IsMarker(unsigned rgb)
{
    // Reads the colour as 0xRRGGBB. 0x808080 (128 on every channel) is a marker, while white,
    // black and tinted colours are not.
    const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    return std::abs(r - g) <= 3 && std::abs(g - b) <= 3 && r >= 100 && r <= 160;
}

bool DocSeriesWriter::WriteStack(CDicomDir& tree, int count, double firstLocation,
                                 const DocSeriesNames& names)
{
    std::vector<DocSlice> slices(static_cast<size_t>(count));
    // Locations carry one decimal: a firstLocation of 2.5 with a count of 3 gives "2.5", "3.5",
    // "4.5". Default slices keep the marker in sample 0.
    for (int i = 0; i < count; ++i)
        slices[size_t(i)].sliceLocation = QString::number(firstLocation + i, 'f', 1).toStdString();
    return Write(tree, slices, names);
}

}  // namespace kt
