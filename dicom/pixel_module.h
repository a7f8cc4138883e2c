#pragma once
// The image-pixel values of a data set in plain fields (CPixelModule), the compression name that
// selects a frame decoder, the palette colour tables, and the Pixel Data element that carries the
// data set's frames as separate buffers (CDicomTag7FE0).

#include "dicom/dicom_tag.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Window and level of an image with their limits. A new state holds 128, 128, 0, 255, 256, 256, 0,
// 256; the pixel module zeroes its own (the frame decoder fills it).
struct WindowLevelState {
    int32_t centre = 128;
    int32_t initialCentre = 128;
    int32_t lowestCentre = 0;
    int32_t highestCentre = 255;
    int32_t width = 256;
    int32_t initialWidth = 256;
    int32_t lowestWidth = 0;
    int32_t highestWidth = 256;

    void Zero() { *this = WindowLevelState{0, 0, 0, 0, 0, 0, 0, 0}; }
    bool operator==(const WindowLevelState&) const = default;
};

// The compression names; the frame decoder is chosen by them.
inline constexpr const char kCompressionNone[] = "NONE";
inline constexpr const char kCompressionUnknown[] = "UNKNOWN";
inline constexpr const char kCompressionJpeg[] = "JPEG";
inline constexpr const char kCompressionJpegLossless[] = "JPEG Lossless";
inline constexpr const char kCompressionJpegLsLossless[] = "JPEG-LS Lossless";
inline constexpr const char kCompressionJpegLsLossy[] = "JPEG-LS Lossy";
inline constexpr const char kCompressionJpeg2000Lossless[] = "JPEG2000 Lossless";
inline constexpr const char kCompressionJpeg2000Lossy[] = "JPEG2000 Lossy";
inline constexpr const char kCompressionRle[] = "RLE";
// Native pixel data, or a transfer syntax without a name here, which is read as native data.
inline bool IsNativeCompressionName(std::string_view name)
{
    return name == kCompressionNone || name == kCompressionUnknown;
}

// Small text rules shared by the pixel module and the attribute accessors.
// White space here is space, tab, line feed, vertical tab, form feed and carriage return.
// Equal texts when ASCII letters are compared upper-cased.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string_view TrimDicomWhiteSpace(std::string_view text);
QString TrimDicomWhiteSpace(const QString& text);
// The element's text made without a character set, trimmed (a view into the value bytes, or into
// storage when the text had to be made).
std::string_view RawTrimmedText(const CDicomTag* tag, std::string& storage);
// The value bytes up to the first NUL as a terminated copy.
std::string ValueBytesAsText(const CDicomTag* tag);
// The C run-time's decimal conversion in the C locale: leading white space skipped, the longest
// number that can be read taken, 0 when there is none.
double ConvertDecimal(const char* text);
double ConvertDecimal(std::string_view text);
// Compression name of an ASCII Transfer Syntax UID (trimmed, ignoring case).
const char* CompressionNameOfUid(std::string_view uid);

// The compression name of a Transfer Syntax UID text (white space at both ends ignored, letters
// compared ignoring case); "UNKNOWN" for an empty or unlisted text.
const char* CompressionNameOfTransferSyntax(QStringView uid);

// The top-level element list as the pixel module reads it.
using CDicomTagList = std::vector<std::unique_ptr<CDicomTag>>;

enum PaletteColor : int { kPaletteRed = 0, kPaletteGreen = 1, kPaletteBlue = 2 };

struct PaletteDescriptor {
    int32_t count = 0;  // entry count (the descriptor's first value)
    int16_t bits = 0;   // bits per entry (its third value)
};

struct PaletteData {
    std::unique_ptr<uint8_t[]> bytes;  // the colour's table as stored, or null
    uint32_t length = 0;               // bytes in it
};

// What the 16-bit words of a frame hold, as KeepStoredBits reads them.
enum class SampleWords : uint8_t {
    StoredAtHighBit,  // the Bits Stored bits ending at the High Bit: native, RLE, wider codestreams
    StoredInLowBits,  // the Bits Stored bits from bit 0: JPEG and JPEG 2000 of Bits Stored precision
    Values,           // signed values a codec made in its own precision, kept as they are
};

// Why a frame gives no image, as far as decoding it can tell. The lasting kinds fail the same way
// each time the same bytes are decoded: the data is cut short or does not decode as its transfer
// syntax says, or the reader does not handle what the data set or the stream asks for (an encoding,
// or a pixel format, named by the attribute that rules it out). The passing kinds may not: memory
// ran out, or the file could not be read again for the frame's bytes.
enum class FrameFailure : uint8_t {
    None,
    NoMemory,
    Unreadable,
    Damaged,
    Compression,
    BitsAllocated,
    BitsStored,
    HighBit,
    SamplesPerPixel,
    Photometric,
    SubsampledColour,  // a codestream whose colour components are subsampled (JPEG 2000)
};

inline bool IsLastingFailure(FrameFailure failure) { return failure >= FrameFailure::Damaged; }

class CPixelModule {
public:
    // Rows and Columns as the unsigned 16-bit values they are.
    uint16_t GetRows() const { return uint16_t(uint32_t(m_nRows) & 0xFFFFu); }
    uint16_t GetColumns() const { return uint16_t(uint32_t(m_nColumns) & 0xFFFFu); }

    CPixelModule();
    virtual ~CPixelModule();
    CPixelModule(const CPixelModule&) = delete;
    CPixelModule& operator=(const CPixelModule&) = delete;

    // Compression "NONE", then every element up to the first whose group is above 0028 taken into
    // the fields; a frame count of 0 becomes 1 when rows is not 0. Fields whose elements are absent
    // keep their values. ApplyTag may change the VR of elements (0028,0104) to (0028,0111).
    void Fill(const CDicomTagList& list);
    void ApplyTag(CDicomTag* tag);
    // Frees the palette tables and zeroes every field (the slope too).
    void Reset();
    // Descriptors and tables of the three colours from the group 0028 elements; false on a bad
    // descriptor or table, or when the three entry counts differ.
    bool LoadPalettes(const CDicomTagList& list);
    // One byte per entry of that colour (the caller owns the table), or null without data.
    std::unique_ptr<uint8_t[]> GetRedPalette8() const;
    std::unique_ptr<uint8_t[]> GetGreenPalette8() const;
    std::unique_ptr<uint8_t[]> GetBluePalette8() const;
    std::unique_ptr<uint8_t[]> GetPalette8(PaletteColor color) const;

    bool HasPaletteData(PaletteColor color) const { return m_PaletteData[color].bytes != nullptr; }
    const char* GetCompressionName() const { return m_szCompression; }
    void SetCompressionName(const char* name);

    // ---- frame decoding (frame_decoding.cpp) ----
    int RescaleValue(int value) const;
    int RescaleWidth(int width) const;
    // The samples of 16-bit words: the Bits Stored bits alone, moved down to bit 0, and for signed
    // samples (pixel representation 1, not palette indices) the top stored bit copied above them.
    // Bits outside them, overlay planes or other data of old files, are dropped, and a 12-bit
    // pattern 0x800 reads -2048 whether the writer or the codec extended it or not. The words are
    // read from `words`, which is `samples` itself or lies apart from it. Every 16-bit frame path
    // passes its samples through here once, in the pass that widens or copies them where it can.
    // Without a usable description (Bits Stored 0 or above 15, High Bit below Bits Stored - 1 or
    // above 15) signed samples are extended from their High Bit, or their top stored bit when the
    // High Bit is unusable, and others are copied as they are.
    void KeepStoredBits(const uint8_t* words, uint16_t* samples, uint64_t count, SampleWords form,
                        bool indices = false) const;
    void KeepStoredBits(uint16_t* samples, uint64_t count, SampleWords form, bool indices = false) const
    {
        KeepStoredBits(reinterpret_cast<const uint8_t*>(samples), samples, count, form, indices);
    }
    // Whether frames can be made of this description at all: Bits Allocated 8, 12 (packed) or 16,
    // Bits Stored and High Bit inside it, and 1, 3 or 4 samples a pixel (0 read as 1). Any other
    // description (1 and 32 bits allocated included, which are valid but have no frame path here)
    // gives no frames, and no buffer is ever sized from it.
    bool HasDecodablePixelDescription() const;
    // Which of those attributes rules the frames out (None when frames can be made).
    FrameFailure PixelDescriptionFailure() const;

    // Fields, in order.
    int32_t m_nNumberOfFrames = 0;  // (0028,0008); 0 becomes 1 at the end of a fill with rows
    int32_t m_nInstanceNumber = 0;  // (0020,0013)
    // Rows and Columns are US values: read them through GetRows and GetColumns.
    int32_t m_nRows = 0;                       // (0028,0010), as read (a US value above 32767 is negative)
    int32_t m_nColumns = 0;                    // (0028,0011), likewise
    double m_dFrameTime = 0;                   // (0018,1063) when FL or FD, else 0
    int16_t m_nBitsAllocated = 0;              // (0028,0100)
    int16_t m_nBitsStored = 0;                 // (0028,0101)
    int16_t m_nHighBit = 0;                    // (0028,0102)
    uint16_t m_nSamplesPerPixel = 0;           // (0028,0002)
    double m_dPixelAspectRatio = 0;            // vertical / horizontal from (0028,0034); 0 = none
    char m_szCompression[48] = {};             // one of the compression names
    uint8_t m_nPlanarConfiguration = 0;        // (0028,0006)
    int8_t m_nPixelRepresentation = 0;         // (0028,0103): 0 unsigned, 1 signed
    PaletteDescriptor m_PaletteDescriptor[3];  // red, green, blue
    PaletteData m_PaletteData[3];              // red, green, blue
    bool m_bWindowPresent = false;             // (0028,1050) or (0028,1051) met
    WindowLevelState m_Window;                 // zeroed by the constructor and Reset
    bool m_bRescalePresent = false;            // intercept was not 0 or slope was not 1
    double m_dRescaleIntercept = 0;            // (0028,1052)
    double m_dRescaleSlope = 0;                // (0028,1053); 0 becomes 1
    uint16_t m_nRescaleType = 0;               // (0028,1054) as an integer

private:
    bool TakePaletteData(PaletteColor color, const CDicomTag* tag, bool deriveCount);
};

// The Pixel Data element (7FE0,0010) of a parsed data set: the element plus one owned buffer per
// frame, in frame order. Native data: the reader cuts the value into frames. Encapsulated data: the
// children are the items as read, and the decoders append each decoded frame here.
class CDicomTag7FE0 : public CDicomTag {
public:
    CDicomTag7FE0();  // keyed (7FE0,0010)
    ~CDicomTag7FE0() override;

    // Takes the buffer over; false (buffer freed) only when memory runs out.
    bool AddFrameBuffer(TagBytes buffer, uint32_t length);
    size_t GetFrameBufferCount() const { return m_FrameBuffers.size(); }
    // The buffer (still owned here) or null past the end.
    uint8_t* GetFrameBuffer(size_t index) const;
    // The length, or 0 past the end.
    uint32_t GetFrameBufferLength(size_t index) const;
    // Sum of the frame lengths (64 bits: it may not fit a length field).
    uint64_t GetFrameBuffersTotal() const;
    // Gives buffer index up to the caller; the entry stays with a null buffer and its length.
    TagBytes ReleaseFrameBuffer(size_t index);
    void FreeFrameBuffers();

    // Frees its buffers, copies the element part, then copies the other's buffers one by one,
    // stopping at the first that cannot be allocated. False when not everything was copied.
    bool CopyFrom(const CDicomTag7FE0* other);
    using CDicomTag::CopyFrom;

    std::vector<TagBytes> m_FrameBuffers;
    std::vector<uint32_t> m_FrameLengths;
};
