/*
 * Builds DICOM test data in memory for the volume tests. SliceBytes writes a file's header
 * elements and then one 16-bit pixel block, taking its fields from SliceOptions. BuildSeriesTree
 * replaces a CDicomDir's contents with a single patient, study and series chain. OnDemandRecords
 * wraps each frame of an already loaded file in a record that is given the file's address and a
 * decoded first frame as its sample.
 */
#include "volume/support/series_files.h"

#include "dicom/dicom_dir.h"
#include "dicom/support/dicom_bytes.h"
#include "dicom/support/load_helpers.h"
#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"
#include "volume/frame_handover.h"
#include "volume/series_frame.h"

#include <memory>

namespace kt {

namespace {

std::string Even(std::string text, char pad = ' ')
{
    if (text.size() % 2)
        text.push_back(pad);
    return text;
}

}  // namespace

std::vector<uint8_t> SliceBytes(const SliceOptions& slice)
{
    // The data set elements follow the Part10 preamble in ascending group/element order. Overlay
    // groups land between group 0028 and the pixel data.
    DicomBytes b = Part10("1.2.840.10008.1.2.1");
    b.element(0x0008, 0x0016, "UI", Even("1.2.840.10008.5.1.4.1.1.2", '\0'));
    b.element(0x0008, 0x0018, "UI", Even(slice.sopInstance, '\0'));
    // These literals already have an even length, so they skip Even.
    b.element(0x0008, 0x0060, "CS", "CT");
    b.element(0x0008, 0x1030, "LO", "Study ");
    b.element(0x0010, 0x0010, "PN", "Doe^J ");
    b.element(0x0010, 0x0020, "LO", "ID01");
    b.element(0x0020, 0x000D, "UI", Even("1.2.3.1", '\0'));
    b.element(0x0020, 0x000E, "UI", Even("1.2.3.2", '\0'));
    // Optional elements are written only when set, so tests can load files that lack them.
    if (slice.instanceNumber)
        b.element(0x0020, 0x0013, "IS", Even(*slice.instanceNumber));
    if (slice.imagePosition)
        b.element(0x0020, 0x0032, "DS", Even(*slice.imagePosition));
    if (slice.sliceLocation)
        b.element(0x0020, 0x1041, "DS", Even(*slice.sliceLocation));
    b.elementU16(0x0028, 0x0002, "US", {1});
    b.element(0x0028, 0x0004, "CS", "MONOCHROME2 ");
    // The number-of-frames element is written only for multi-frame files; a single-frame file has
    // none.
    if (slice.frames > 1)
        b.element(0x0028, 0x0008, "IS", Even(std::to_string(slice.frames)));
    b.elementU16(0x0028, 0x0010, "US", {uint16_t(slice.rows)});
    b.elementU16(0x0028, 0x0011, "US", {uint16_t(slice.columns)});
    // Bits allocated is fixed at 16 to match the two bytes written per sample below. bitsStored
    // and highBit are copied from the options without being checked against it.
    b.elementU16(0x0028, 0x0100, "US", {16});
    b.elementU16(0x0028, 0x0101, "US", {uint16_t(slice.bitsStored)});
    b.elementU16(0x0028, 0x0102, "US", {uint16_t(slice.highBit)});
    b.elementU16(0x0028, 0x0103, "US", {uint16_t(slice.signedPixels ? 1 : 0)});
    for (const OverlayOptions& o : slice.overlays) {
        b.elementU16(o.group, 0x0010, "US", {o.rows});
        b.elementU16(o.group, 0x0011, "US", {o.columns});
        b.element(o.group, 0x0040, "CS", Even(o.type));
        if (o.frameOrigin)
            b.elementU16(o.group, 0x0051, "US", {*o.frameOrigin});
        b.elementU16(o.group, 0x0100, "US", {1});
        b.elementU16(o.group, 0x0102, "US", {0});
        std::vector<uint8_t> data = o.data;
        if (data.size() % 2)
            data.push_back(0);
        b.element(o.group, 0x3000, "OW", data);
    }
    // Without explicit pixels, sample i of frame f is base + f*100 + i. For example, in a 16x24
    // slice the last sample of frame 11 is base + 1100 + 383. Explicit pixels repeat cyclically
    // through i % size, and every frame gets the same values.
    const size_t perFrame = size_t(slice.rows) * size_t(slice.columns);
    std::vector<uint8_t> pixels;
    pixels.reserve(perFrame * size_t(slice.frames) * 2);
    for (int f = 0; f < slice.frames; ++f) {
        for (size_t i = 0; i < perFrame; ++i) {
            const int v =
                slice.pixels.empty() ? slice.base + f * 100 + int(i) : slice.pixels[i % slice.pixels.size()];
            // The low byte comes first (little endian). Masking keeps the low 16 bits, so a
            // negative int16 value is written in two's complement.
            pixels.push_back(uint8_t(v & 0xFF));
            pixels.push_back(uint8_t((v >> 8) & 0xFF));
        }
    }
    b.element(0x7FE0, 0x0010, "OW", pixels);
    return b.bytes();
}

void BuildSeriesTree(CDicomDir& tree, const QString& root, const std::vector<QString>& names)
{
    // Cleared first so that nothing from earlier contents survives.
    tree.RemoveAll();
    tree.m_strRootFolder = root;
    // Each child gets its parent's raw pointer before ownership moves into the parent's vector.
    // Moving a unique_ptr leaves the pointed-to object in place, so that pointer stays valid.
    auto patient = std::make_unique<CDicomDirPatient>(&tree, nullptr);
    auto study = std::make_unique<CDicomDirStudy>(patient.get(), nullptr);
    auto series = std::make_unique<CDicomDirSeries>(study.get(), nullptr);
    for (const QString& name : names)
        series->AddRecordImage(name, 0, nullptr);
    study->m_Series.push_back(std::move(series));
    patient->m_Studies.push_back(std::move(study));
    tree.m_Patients.push_back(std::move(patient));
}

std::vector<std::unique_ptr<MCSeriesFrame>> OnDemandRecords(CDicomFile& file)
{
    std::vector<std::unique_ptr<MCSeriesFrame>> records;
    // Frame 0 is decoded once and given to every record as its sample. This unique_ptr owns it and
    // frees it on return.
    const std::unique_ptr<MCImage> sample = TakeFileFrame(file, 0);
    if (!sample)
        return records;
    for (int k = 0; k < int(file.GetFrameCount()); ++k)
        records.push_back(std::make_unique<MCSeriesFrame>(MCOnDemandFrame{}, &file, sample.get(), k));
    return records;
}

}  // namespace kt
