#pragma once
// One parsed DICOM data set: the element list (CTagArray), the pixel-module values derived from it
// (CPixelModule), the path it was read from, the flags that say how it is encoded, its file kind and
// its memory estimate. The reader's own state (input, position, when to stop) lives in the reader
// for the length of a load (dicom/data_set_reader.h).

#include "dicom/tag_array.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

// Labels of the image edges, each empty or a run of the letters L, R, A, P, H, F.
struct OrientationLabels {
    QString left;
    QString right;
    QString top;
    QString bottom;
};

// File kinds (CDicomHeader::m_nFileKind).
enum : int32_t {
    kFileKindUnknown = 0,
    kFileKindImage = 1,
    kFileKindWaveform = 2,
    kFileKindDicomdir = 3,
    kFileKindBareDataSet = 5,
};

// True for the 25 VR texts AS CS DA DS DT IS LO LT PN SH ST TM UI UN UT AT FL FD SL SS UL US OB OW
// SQ, ignoring case ("AE" is not among them).
bool IsKnownVR(std::string_view vr);

class CDicomHeader : public CTagArray {
public:
    CDicomHeader();
    ~CDicomHeader() override;
    CDicomHeader(const CDicomHeader&) = delete;
    CDicomHeader& operator=(const CDicomHeader&) = delete;

    // Back to the empty data set: no elements, no paths, flags at their starting values, pixel
    // module empty with rescale slope 1, input size and memory estimate 0.
    void Reset();

    // ---- element list ----
    // Copies the tag into the list (replacing an element with its key, else inserted in key order),
    // recodes text values when it is (0008,0005), then keeps the group length up to date.
    bool SetTag(const CDicomTag* tag);
    // As SetTag, but a new element is always a plain CDicomTag copy (no frame buffers).
    bool InsertTagCopy(const CDicomTag* tag);
    // The copy step alone: no recoding, no group-length upkeep.
    bool InsertOrReplaceTag(const CDicomTag* tag);
    // Deletes the first element with the key, then keeps the group length up to date (not for
    // element 0000). False when absent.
    bool RemoveTag(uint16_t group, uint16_t element);
    bool RemoveTagAt(size_t index);
    // Recomputes, adds or removes (group,0000), and the group lengths of that group inside items.
    void UpdateGroupLength(uint16_t group);
    // Updates the existing (group,0000) elements inside the items of a sequence.
    void UpdateItemGroupLengths(CDicomTag* sequence, uint16_t group);
    // Bytes the element takes when written in this data set's form, header included. Changes
    // nothing.
    uint32_t MeasureElement(const CDicomTag* element) const;
    uint32_t MeasureItem(const CDicomTag* item) const;
    // Element (group, element) of item `index` of a sequence; an item without children answers with
    // itself when its own key matches. Null when absent.
    static CDicomTag* FindTagInItem(const CDicomTag* sequence, size_t index, uint16_t group,
                                    uint16_t element);

    // ---- attribute access (attribute_access.cpp) ----
    // Identifying texts: decoded through the Specific Character Set, trimmed; empty when absent.
    QString GetPatientName() const;
    QString GetPatientID() const;
    QString GetPatientBirthDate() const;
    QString GetPatientSex() const;
    QString GetModality() const;
    QString GetStudyDate() const;
    QString GetStudyID() const;
    QString GetStudyInstanceUID() const;
    QString GetStudyDescription() const;
    QString GetStudyDescriptionText() const;  // forwards to GetStudyDescription
    QString GetSeriesInstanceUID() const;
    QString GetSeriesDescription() const;
    QString GetSeriesDescriptionText() const;  // forwards to GetSeriesDescription
    QString GetSeriesNumber() const;
    QString GetFrameOfReferenceUID() const;
    QString GetImageType() const;
    // Raw text of (0008,0005), not trimmed; empty when absent.
    QString GetSpecificCharacterSet() const;

    // Transfer syntax (0002,0010), trimmed, ignoring case.
    bool IsRle() const;
    bool IsJpeg() const;
    bool IsJpegLossless() const;
    bool IsJpegLsLossless() const;
    bool IsJpegLsLossy() const;
    bool IsJpeg2000Lossless() const;
    bool IsJpeg2000Lossy() const;
    bool IsUncompressed() const;

    // Photometric Interpretation (0028,0004), trimmed, with case; fallbacks when absent.
    bool IsRGB() const;
    bool IsHSV() const;
    bool IsCMYK() const;
    bool IsARGB() const;
    bool IsRGBA() const;
    bool IsYbrFull() const;
    bool IsYbrFull422() const;
    bool IsYbrPartial422() const;
    bool IsYbrIct() const;
    bool IsYbrRct() const;
    bool IsPaletteColor() const;
    bool IsMonochrome1() const;
    bool IsMonochrome2() const;
    bool IsMonochrome() const;
    bool IsUltrasound() const;

    // Geometry.
    bool GetPixelSpacing(double& rowSpacing, double& columnSpacing) const;
    // The two spacings of a Pixel Spacing or Imager Pixel Spacing element, row first, as
    // GetPixelSpacing reads them; false unless both are above 0.
    static bool ReadPixelSpacing(const CDicomTag* tag, double& rowSpacing, double& columnSpacing);
    bool GetSliceThickness(double& thickness) const;
    bool GetImageOrientation(double& rowX, double& rowY, double& rowZ, double& colX, double& colY,
                             double& colZ) const;
    bool GetOrientationLabels(OrientationLabels& labels) const;

    // Modality LUT (0028,3000).
    bool HasModalityLut() const;
    bool GetModalityLut(std::vector<int32_t>& lut, int32_t& firstMapped) const;

    // Paths and file kind.
    QString GetFileName() const { return m_strFileName; }
    QString GetFolder() const { return m_strFolder; }
    QString GetPathName() const { return m_strPathName; }
    void DetectFileKind();

    // ---- reading and loading (data_set_reader.cpp, data_set_load.cpp) ----
    // A copy of another data set (null: an empty one): paths, trailing block, preamble and magic,
    // flags, window and rescale values, memory estimate and a deep copy of every element; the pixel
    // module and palettes are derived again. The file kind and the input size are not copied.
    explicit CDicomHeader(const CDicomHeader* source);
    // The five loads, each as a path form and as a form on a file opened "rb" (which the caller
    // closes). True on success; on failure the data set is empty (a path form still sets the paths).
    bool LoadHeader(const QString& path);  // stops before the pixel data
    bool LoadHeader(FILE* file);
    bool LoadHeaderInMemory(const QString& path);  // the whole file in memory; no pixel module
    bool LoadHeaderInMemory(FILE* file);
    bool LoadFull(const QString& path);  // every element, native frames cut
    bool LoadFull(FILE* file);
    bool LoadFirstFrameOnly(const QString& path);  // native pixel data: the first frame only
    bool LoadFirstFrameOnly(FILE* file);
    bool LoadBareDataSet(const QString& path);  // implicit VR little endian, no preamble
    bool LoadBareDataSet(FILE* file);
    // The five loads from bytes in memory (the whole input; the caller keeps them). No paths are
    // set.
    bool LoadHeader(std::span<const uint8_t> bytes);
    bool LoadHeaderInMemory(std::span<const uint8_t> bytes);
    bool LoadFull(std::span<const uint8_t> bytes);
    bool LoadFirstFrameOnly(std::span<const uint8_t> bytes);
    bool LoadBareDataSet(std::span<const uint8_t> bytes);
    // Folder (up to and including the last separator), file name and full path of a path; a bare
    // file name is taken as relative to the current directory.
    void SetPathNames(const QString& path);
    // Bytes needed to hold the decoded data of this file; stored in m_nMemoryEstimate.
    void EstimateMemory();
    // Explicit VR and byte order from Transfer Syntax UID (0002,0010) of the list.
    void ApplyTransferSyntax();

    // ---- writing (data_set_writer.cpp) ----
    // Each write puts bytes in this data set's form (explicit or implicit VR, byte order) into an
    // open binary stream and is true when every byte was written. Group 0002 is always written in
    // explicit VR little endian.
    bool WriteTag(FILE* file, CDicomTag* tag);  // one element with all its children
    bool WriteVRAndLength(FILE* file, const CDicomTag* tag);
    bool WriteValue(FILE* file, const CDicomTag* tag);
    bool WriteSequence(FILE* file, CDicomTag* tag);
    bool WriteEncapsulatedPixelData(FILE* file, const CDicomTag* tag);
    bool WriteTagKey(FILE* file, const CDicomTag* tag);
    bool WriteVR(FILE* file, const CDicomTag* tag);
    bool WriteSequenceDelimiter(FILE* file);
    bool WriteItemDelimiter(FILE* file);
    bool WriteUInt16(FILE* file, uint16_t value);
    bool WriteUInt32(FILE* file, uint32_t value);
    // Bytes WriteTag writes for the element (0 for null). Sets top-level native Pixel Data's long
    // length to the sum of its frames and every defined item length to its content's size.
    uint32_t GetEncodedLength(CDicomTag* tag);
    // One item with its header (and delimiter when undefined); sets a defined length on the way.
    uint32_t GetItemEncodedLength(CDicomTag* item);
    // Sum of GetItemEncodedLength over the sequence's items.
    uint32_t GetSequenceItemsLength(CDicomTag* sequence);
    // Recomputes defined lengths from the element up to the top level, then the top-level group
    // length of the outermost element's group.
    void UpdateLengthsUpward(CDicomTag* tag);
    // Fills (0004,1200), (0004,1202) and every record's (0004,1400) and (0004,1420) from the
    // positions the elements will have in the file.
    void ComputeDicomdirOffsets();

    // ---- recoding on a character-set change (recode.cpp) ----
    void RecodeTextValues(const QString& oldCharset, const QString& newCharset);
    void RecodeSequenceValues(CDicomTag* sequence, const QString& oldCharset, const QString& newCharset);

    // ---- frame decoding (frame_decoding.cpp) ----
    // Pixel Padding Value (0028,0120): US unsigned, SS signed, another VR by its length (2 bytes
    // unsigned 16-bit, 4 bytes signed 32-bit). False when absent, empty or of another length.
    bool GetPixelPaddingValue(int& value) const;
    // Smallest / Largest Image Pixel Value (0028,0106) / (0028,0107), else the series values
    // (0028,0104) / (0028,0105). US unsigned, SS signed, another VR by length (2 bytes: signed for the
    // smallest, unsigned for the largest; 4 bytes signed 32-bit).
    bool GetSmallestImagePixelValue(int& value) const;
    bool GetLargestImagePixelValue(int& value) const;
    int GetSamplesPerPixel() const;  // 1 when it is 0
    // Frame `index` of the Pixel Data element's frame list, converted (8 bits allocated: to gray,
    // RGB or four bytes a pixel) or widened to 16-bit samples, in a new block the caller owns (null
    // when the frame is missing, too short or of a kind that is not decoded).
    TagBytes GetFrame8(int index, uint32_t& size) const;
    TagBytes GetFrame16(int index, uint32_t& size) const;
    TagBytes ConvertFrame8(const uint8_t* frame, uint32_t length, uint32_t& size) const;
    TagBytes ConvertFrame16(const uint8_t* frame, uint32_t length, uint32_t& size) const;
    // The display window of a frame whose values span minValue..maxValue, from the data set's
    // window (taken to stored units) or the range itself; fills m_Window.
    void SetFrameWindow(int minValue, int maxValue);

    // Fields, in order.
    bool m_bPart10 = false;  // the input began with a preamble and "DICM"
    bool m_bExplicitVR = true;
    bool m_bLittleEndian = true;
    bool m_bGroupLengths = true;  // the data set carries (gggg,0000) elements
    QString m_strFileName;        // file-name part (or the path relative to a tree's root)
    QString m_strFolder;          // folder part, ending with its separator
    QString m_strPathName;        // the path the data set was loaded from
    int64_t m_nInputSize = 0;     // length of the input of the last successful load
    int32_t m_nFileKind = kFileKindUnknown;
    uint8_t m_Preamble[128] = {};
    char m_Magic[5] = {};       // the 4 bytes after the preamble and a NUL
    TagBytes m_pTrailingBlock;  // input bytes after the top-level Pixel Data element
    int64_t m_nTrailingCount = 0;
    bool m_bFirstFrameOnly = false;  // loaded by LoadFirstFrameOnly: native frames cut to the first
    int64_t m_nMemoryEstimate = 0;   // bytes to hold the decoded data of this file

private:
    enum class CopyKind { SetTag, InsertTagCopy, InsertOrReplaceTag };
    CDicomTag* StoreCopy(const CDicomTag* tag, CopyKind kind);
    bool StoreAndUpkeep(const CDicomTag* tag, CopyKind kind);
};

// Element (group, element) of item `index` of a sequence, as CDicomHeader::FindTagInItem.
inline CDicomTag* FindTagInItem(const CDicomTag* sequence, size_t index, uint16_t group, uint16_t element)
{
    return CDicomHeader::FindTagInItem(sequence, index, group, element);
}
