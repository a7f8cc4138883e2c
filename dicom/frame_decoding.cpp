// Frame decoding: from the frame bytes of a data set (native, or decompressed by the codecs) to one
// MCImage per frame, with colour models turned into RGB, the value range and the display window.

#include "dicom/dicom_file.h"

#include "framework/numeric.h"
#include "imaging/image_block.h"
#include "imaging/image_buffer.h"
#include "dicom/codecs/rle_decoder.h"
#include "dicom/data_set_reader.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little,
              "image blocks and frame buffers hold 16-bit samples in the machine's order");

namespace {

// How ConvertFrame8 reads a frame of 8 bits allocated.
enum class Convert8 { None, Copy, Rgb, Argb, YbrFull, YbrFull422, YbrPartial422, YbrIct, Cmyk };

Convert8 Convert8Mode(const CDicomHeader& h)
{
    if (h.m_nBitsAllocated != 8)
        return Convert8::None;
    const bool compressedSyntax =
        h.IsJpeg() || h.IsJpegLossless() || h.IsJpeg2000Lossy() || h.IsJpeg2000Lossless();
    const bool gray = h.IsMonochrome1() || h.IsMonochrome2() || h.IsPaletteColor();
    // The JPEG codecs hand out gray bytes or RGB (they convert YCbCr themselves).
    if (compressedSyntax)
        return gray ? Convert8::Copy : Convert8::Rgb;
    if (h.IsRGB())
        return Convert8::Rgb;
    if (h.IsARGB())
        return Convert8::Argb;
    if (h.IsYbrFull())
        return Convert8::YbrFull;
    if (h.IsYbrFull422())
        return Convert8::YbrFull422;
    if (h.IsYbrPartial422())
        return Convert8::YbrPartial422;
    if (h.IsYbrIct())
        return Convert8::YbrIct;
    if (h.IsCMYK())
        return Convert8::Cmyk;
    if (gray)
        return Convert8::Copy;
    return Convert8::None;
}

int OutputSamples(Convert8 mode)
{
    switch (mode) {
    case Convert8::None: return 0;
    case Convert8::Copy: return 1;
    case Convert8::Argb:
    case Convert8::Cmyk: return 4;
    default: return 3;
    }
}

// Bytes the mode reads from a frame of p pixels.
uint64_t InputBytes(Convert8 mode, uint64_t p, bool planar)
{
    switch (mode) {
    case Convert8::None: return 0;
    case Convert8::Copy: return p;
    case Convert8::Argb:
    case Convert8::Cmyk: return 4 * p;
    case Convert8::YbrFull422:
    case Convert8::YbrPartial422: {
        // Four bytes per pixel pair (Y1 Y2 Cb Cr), a last odd pixel taking a whole pair; in planes,
        // Y per pixel and one Cb and one Cr per pair.
        const uint64_t pairs = (p + 1) / 2;
        return planar ? p + 2 * pairs : 4 * pairs;
    }
    default: return 3 * p;
    }
}

inline uint8_t Clamp8(double v)
{
    // Truncated toward zero, then clamped.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return uint8_t(int(v));
}

inline void YbrToRgb(double y, double cb, double cr, uint8_t* out)
{
    out[0] = Clamp8(y + 1.402 * cr);
    out[1] = Clamp8(y - 0.34414 * cb - 0.71414 * cr);
    out[2] = Clamp8(y + 1.772 * cb);
}

// Rows x columns of the data set as unsigned 16-bit values (0 when either is 0).
uint64_t PixelCount(const CDicomHeader& h, uint32_t& rows, uint32_t& columns)
{
    rows = h.GetRows();
    columns = h.GetColumns();
    return uint64_t(rows) * columns;
}

// Converts p pixels of `frame` into `out` (OutputSamples(mode) bytes a pixel). The caller has
// checked that the frame holds InputBytes(mode, p, planar) bytes.
void ConvertPixels8(const CDicomHeader& h, Convert8 mode, const uint8_t* frame, uint64_t p, uint8_t* out)
{
    const bool planar = h.m_nPlanarConfiguration == 1;
    switch (mode) {
    case Convert8::None: return;
    case Convert8::Copy: std::memcpy(out, frame, size_t(p)); return;
    case Convert8::Rgb:
        if (planar) {
            const uint8_t* r = frame;
            const uint8_t* g = frame + p;
            const uint8_t* b = frame + 2 * p;
            for (uint64_t i = 0; i < p; ++i, out += 3) {
                out[0] = r[i];
                out[1] = g[i];
                out[2] = b[i];
            }
        } else {
            std::memcpy(out, frame, size_t(3 * p));
        }
        return;
    case Convert8::Argb:
        for (uint64_t i = 0; i < p; ++i, out += 4) {
            uint8_t a, r, g, b;
            if (planar) {
                a = frame[i];
                r = frame[p + i];
                g = frame[2 * p + i];
                b = frame[3 * p + i];
            } else {
                a = frame[4 * i];
                r = frame[4 * i + 1];
                g = frame[4 * i + 2];
                b = frame[4 * i + 3];
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
        }
        return;
    case Convert8::Cmyk:
        for (uint64_t i = 0; i < p; ++i, out += 4) {
            int c, m, y, k;
            if (planar) {
                c = frame[i];
                m = frame[p + i];
                y = frame[2 * p + i];
                k = frame[3 * p + i];
            } else {
                c = frame[4 * i];
                m = frame[4 * i + 1];
                y = frame[4 * i + 2];
                k = frame[4 * i + 3];
            }
            out[0] = uint8_t(std::max(0, 255 - c - k));
            out[1] = uint8_t(std::max(0, 255 - m - k));
            out[2] = uint8_t(std::max(0, 255 - y - k));
            out[3] = 0;
        }
        return;
    case Convert8::YbrFull:
        for (uint64_t i = 0; i < p; ++i, out += 3) {
            const uint8_t* s = planar ? nullptr : frame + 3 * i;
            const int y = planar ? frame[i] : s[0];
            const int cb = planar ? frame[p + i] : s[1];
            const int cr = planar ? frame[2 * p + i] : s[2];
            YbrToRgb(y, cb - 128.0, cr - 128.0, out);
        }
        return;
    case Convert8::YbrFull422:
    case Convert8::YbrPartial422: {
        const int yOffset = mode == Convert8::YbrPartial422 ? 16 : 0;
        const uint64_t pairs = (p + 1) / 2;
        for (uint64_t i = 0; i < p; ++i, out += 3) {
            const uint64_t pair = i / 2;
            int y, cb, cr;
            if (planar) {
                // Outside the standard: a Y block, then Cb and Cr blocks with one value per pair.
                y = frame[i];
                cb = frame[p + pair];
                cr = frame[p + pairs + pair];
            } else {
                const uint8_t* s = frame + 4 * pair;
                y = s[i & 1];
                cb = s[2];
                cr = s[3];
            }
            YbrToRgb(y - yOffset, cb - 128.0, cr - 128.0, out);
        }
        return;
    }
    case Convert8::YbrIct:
        for (uint64_t i = 0; i < p; ++i, out += 3) {
            if (planar) {
                YbrToRgb(int8_t(frame[i]), int8_t(frame[p + i]), int8_t(frame[2 * p + i]), out);
            } else {
                const uint8_t* s = frame + 3 * i;
                YbrToRgb(s[0], s[1], s[2], out);
            }
        }
        return;
    }
}

}  // namespace

bool UnpackPacked12(const uint8_t* packed, uint64_t length, uint64_t count, uint16_t* out)
{
    // Two samples in three bytes. An odd last sample has only its low byte and half of the next
    // byte in the frame (its size is truncated to whole bytes); the missing nibble reads as 0.
    if (!packed || length < count * 3 / 2)
        return false;
    const uint64_t pairs = count / 2;
    for (uint64_t k = 0; k < pairs; ++k) {
        const uint8_t* s = packed + 3 * k;
        out[2 * k] = uint16_t(s[0] | ((s[1] & 0x0F) << 8));
        out[2 * k + 1] = uint16_t((s[1] >> 4) | (s[2] << 4));
    }
    if (count & 1) {
        const uint64_t at = 3 * pairs;
        const uint8_t b1 = at + 1 < length ? packed[at + 1] : 0;
        out[count - 1] = uint16_t(packed[at] | ((b1 & 0x0F) << 8));
    }
    return true;
}

namespace {

// Bytes of p samples at the data set's bits allocated (8, 12 packed or 16); 0 for any other.
uint64_t SampleBytes16(const CDicomHeader& h, uint64_t p)
{
    switch (h.m_nBitsAllocated) {
    case 8: return p;
    case 12: return p * 3 / 2;
    case 16: return 2 * p;
    default: return 0;
    }
}

// Widens p samples of a frame to 16 bits and keeps their stored bits (KeepStoredBits; palette
// indices are unsigned whatever the pixel representation says); false when bits allocated is not
// 8, 12 or 16 or the frame is too short.
bool WidenPixels16(const CDicomHeader& h, const uint8_t* frame, uint32_t length, uint64_t p, uint16_t* out,
                   SampleWords form = SampleWords::StoredAtHighBit)
{
    const bool indices = h.IsPaletteColor();
    switch (h.m_nBitsAllocated) {
    case 8:
        if (length < p)
            return false;
        for (uint64_t i = 0; i < p; ++i)
            out[i] = frame[i];
        break;
    case 12:
        if (!UnpackPacked12(frame, length, p, out))
            return false;
        break;
    case 16:
        if (length / 2 < p)
            return false;
        // Copied and cut to the stored bits in one pass.
        h.KeepStoredBits(frame, out, p, form, indices);
        return true;
    default: return false;
    }
    h.KeepStoredBits(out, p, form, indices);
    return true;
}

// What the 16-bit words a codec wrote hold.
SampleWords FormOf(const CodecFrameInfo& info)
{
    if (info.signedValues)
        return SampleWords::Values;
    return info.lowBits ? SampleWords::StoredInLowBits : SampleWords::StoredAtHighBit;
}

const CDicomTag7FE0* PixelDataOf(const CDicomHeader& h)
{
    return dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
}

bool IsCompressionName(const char* name, const char* which) { return std::strcmp(name, which) == 0; }

// The codec of a compression name; null for native data and for encodings without a decoder here
// (JPEG-LS among them).
EncapsulatedFrameCodec FrameCodecOf(const char* name)
{
    if (IsCompressionName(name, kCompressionJpeg) || IsCompressionName(name, kCompressionJpegLossless))
        return JpegFrameCodec();
    if (IsCompressionName(name, kCompressionJpeg2000Lossless) ||
        IsCompressionName(name, kCompressionJpeg2000Lossy))
        return Jpeg2000FrameCodec();
    if (IsCompressionName(name, kCompressionRle))
        return RleFrameCodec();
    return nullptr;
}

// Reads a value of a binary element by its VR; `twoByteSigned` decides how a 2-byte value of
// another VR is read.
bool ReadPixelValue(const CDicomTag* tag, bool twoByteSigned, int& value)
{
    if (!tag || !tag->GetBytes() || tag->GetLength() == 0)
        return false;
    const uint8_t* b = tag->GetBytes();
    const uint32_t length = tag->GetLength();
    if (tag->m_VR.Equals(u"US") || tag->m_VR.Equals(u"SS")) {
        if (length < 2)
            return false;
        uint16_t v;
        std::memcpy(&v, b, 2);
        value = tag->m_VR.Equals(u"SS") ? int(int16_t(v)) : int(v);
        return true;
    }
    if (length == 2) {
        uint16_t v;
        std::memcpy(&v, b, 2);
        value = twoByteSigned ? int(int16_t(v)) : int(v);
        return true;
    }
    if (length == 4) {
        int32_t v;
        std::memcpy(&v, b, 4);
        value = v;
        return true;
    }
    return false;
}

// v + 0.5 truncated, with values beyond the int range held at its ends.
int RoundClamped(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, double(INT_MIN) + 1, double(INT_MAX) - 1);
    return fw::rnd(v);
}

}  // namespace

// ---- attribute readers -----------------------------------------------------------------------------

bool CDicomHeader::GetPixelPaddingValue(int& value) const
{
    return ReadPixelValue(FindTag(0x0028, 0x0120), false, value);
}

bool CDicomHeader::GetSmallestImagePixelValue(int& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0106);
    if (!tag)
        tag = FindTag(0x0028, 0x0104);
    return ReadPixelValue(tag, true, value);
}

bool CDicomHeader::GetLargestImagePixelValue(int& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0107);
    if (!tag)
        tag = FindTag(0x0028, 0x0105);
    return ReadPixelValue(tag, false, value);
}

int CDicomHeader::GetSamplesPerPixel() const { return m_nSamplesPerPixel ? m_nSamplesPerPixel : 1; }

int CPixelModule::RescaleValue(int value) const
{
    if (!m_bRescalePresent)
        return value;
    const double slope = m_dRescaleSlope == 0 ? 1.0 : m_dRescaleSlope;
    return RoundClamped(value * slope + m_dRescaleIntercept);
}

namespace {

// Each word shifted down by `down` and cut to `mask`; for signed samples `sign` is their top bit,
// which the xor and subtraction copy into the bits above. Every step stays in 16 bits, and blocks
// of a fixed length let the compiler use vector shifts and masks; words in place and words copied
// from elsewhere get a loop each, so that the copy needs no overlap check.
struct StoredBitsCut {
    int down = 0;
    uint16_t mask = 0xFFFF;
    uint16_t sign = 0;
    uint16_t operator()(uint16_t v) const { return uint16_t(((uint16_t(v >> down) & mask) ^ sign) - sign); }
};

constexpr uint64_t kCutBlock = 16;

void CutInPlace(uint16_t* samples, uint64_t count, const StoredBitsCut cut)
{
    uint64_t i = 0;
    for (; i + kCutBlock <= count; i += kCutBlock) {
        uint16_t* block = samples + i;
        for (uint64_t k = 0; k < kCutBlock; ++k)
            block[k] = cut(block[k]);
    }
    for (; i < count; ++i)
        samples[i] = cut(samples[i]);
}

void CutCopying(const uint8_t* __restrict words, uint16_t* __restrict samples, uint64_t count,
                const StoredBitsCut cut)
{
    uint64_t i = 0;
    for (; i + kCutBlock <= count; i += kCutBlock) {
        const uint8_t* __restrict from = words + 2 * i;
        uint16_t* __restrict to = samples + i;
        for (uint64_t k = 0; k < kCutBlock; ++k) {
            uint16_t v;
            std::memcpy(&v, from + 2 * k, 2);
            to[k] = cut(v);
        }
    }
    for (; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, words + 2 * i, 2);
        samples[i] = cut(v);
    }
}

}  // namespace

void CPixelModule::KeepStoredBits(const uint8_t* words, uint16_t* samples, uint64_t count, SampleWords form,
                                  bool indices) const
{
    if (!words || !samples)
        return;
    const bool isSigned = m_nPixelRepresentation > 0 && !indices;
    const int stored = m_nBitsStored, high = m_nHighBit;
    // The sample's width and its lowest bit in the word; 16 wide leaves the word as it is.
    int width = 16, lowest = 0;
    if (form == SampleWords::Values) {
        // Nothing to cut.
    } else if (stored > 0 && stored < 16 && high >= stored - 1 && high <= 15) {
        width = stored;
        lowest = form == SampleWords::StoredAtHighBit ? high - stored + 1 : 0;
    } else if (isSigned) {
        // The sign sits in the High Bit; without a usable one (absent, or not above the stored
        // bits' lowest) in the top stored bit. A sign in bit 15 has nothing to extend.
        int sign = high;
        if (sign < 0 || sign > 15 || sign + 1 < stored)
            sign = stored - 1;
        if (sign >= 0 && sign < 15)
            width = sign + 1;
    }
    const bool inPlace = reinterpret_cast<const uint8_t*>(samples) == words;
    if (width == 16) {
        if (!inPlace)
            std::memcpy(samples, words, size_t(2 * count));
        return;
    }
    StoredBitsCut cut;
    cut.down = lowest;
    cut.mask = uint16_t((1u << width) - 1);
    cut.sign = isSigned ? uint16_t(1u << (width - 1)) : 0;
    if (inPlace)
        CutInPlace(samples, count, cut);
    else
        CutCopying(words, samples, count, cut);
}

bool CPixelModule::HasDecodablePixelDescription() const
{
    return PixelDescriptionFailure() == FrameFailure::None;
}

FrameFailure CPixelModule::PixelDescriptionFailure() const
{
    const int allocated = m_nBitsAllocated;
    if (allocated != 8 && allocated != 12 && allocated != 16)
        return FrameFailure::BitsAllocated;
    if (m_nBitsStored < 0 || m_nBitsStored > allocated)
        return FrameFailure::BitsStored;
    if (m_nHighBit < 0 || m_nHighBit >= allocated)
        return FrameFailure::HighBit;
    const int samples = m_nSamplesPerPixel == 0 ? 1 : m_nSamplesPerPixel;
    return samples == 1 || samples == 3 || samples == 4 ? FrameFailure::None : FrameFailure::SamplesPerPixel;
}

int CPixelModule::RescaleWidth(int width) const
{
    if (!m_bRescalePresent)
        return width;
    const double slope = m_dRescaleSlope == 0 ? 1.0 : m_dRescaleSlope;
    const double v = std::fabs(width * slope + 0.5);
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}

// ---- frame conversions --------------------------------------------------------------------------

TagBytes CDicomHeader::ConvertFrame8(const uint8_t* frame, uint32_t length, uint32_t& size) const
{
    size = 0;
    const Convert8 mode = Convert8Mode(*this);
    uint32_t rows, columns;
    const uint64_t p = PixelCount(*this, rows, columns);
    const int samples = OutputSamples(mode);
    if (!frame || samples == 0 || p == 0 || length < InputBytes(mode, p, m_nPlanarConfiguration == 1))
        return nullptr;
    const uint64_t outBytes = p * uint64_t(samples);
    if (outBytes > UINT32_MAX)
        return nullptr;
    TagBytes out = MakeTagBytes(size_t(outBytes));
    if (!out)
        return nullptr;
    ConvertPixels8(*this, mode, frame, p, out.get());
    size = uint32_t(outBytes);
    return out;
}

TagBytes CDicomHeader::ConvertFrame16(const uint8_t* frame, uint32_t length, uint32_t& size) const
{
    size = 0;
    uint32_t rows, columns;
    const uint64_t p = PixelCount(*this, rows, columns);
    if (!frame || p == 0 || 2 * p > UINT32_MAX)
        return nullptr;
    TagBytes out = MakeTagBytes(size_t(2 * p));
    if (!out)
        return nullptr;
    if (!WidenPixels16(*this, frame, length, p, reinterpret_cast<uint16_t*>(out.get())))
        return nullptr;
    size = uint32_t(2 * p);
    return out;
}

TagBytes CDicomHeader::GetFrame8(int index, uint32_t& size) const
{
    size = 0;
    const CDicomTag7FE0* pixelData = PixelDataOf(*this);
    if (!pixelData || index < 0)
        return nullptr;
    return ConvertFrame8(pixelData->GetFrameBuffer(size_t(index)),
                         pixelData->GetFrameBufferLength(size_t(index)), size);
}

TagBytes CDicomHeader::GetFrame16(int index, uint32_t& size) const
{
    size = 0;
    const CDicomTag7FE0* pixelData = PixelDataOf(*this);
    if (!pixelData || index < 0)
        return nullptr;
    return ConvertFrame16(pixelData->GetFrameBuffer(size_t(index)),
                          pixelData->GetFrameBufferLength(size_t(index)), size);
}

void CDicomHeader::SetFrameWindow(int minValue, int maxValue)
{
    int64_t lo = minValue, hi = maxValue;
    if (lo >= 0 && hi <= 255) {
        lo = 0;
        hi = 255;
    }
    const int64_t range = hi - lo + 1;
    const int64_t defaultCentre = lo + (hi - lo) / 2;
    int64_t centre, width;
    if (m_bWindowPresent) {
        centre = GetWindowCenter();
        width = GetWindowWidth();
        if (m_bRescalePresent) {
            // The data set gives the window in modality units; frames hold stored values.
            const double slope = m_dRescaleSlope == 0 ? 1.0 : m_dRescaleSlope;
            centre = RoundClamped((double(centre) - m_dRescaleIntercept) / slope);
            width = RoundClamped(double(width) / std::fabs(slope));
        }
        if (centre > hi + range / 2 || centre < lo - range / 2)
            centre = defaultCentre;
        if (width > 2 * range)
            width = range;
    } else {
        centre = defaultCentre;
        width = range;
    }
    auto i32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    m_Window.centre = i32(centre);
    m_Window.initialCentre = i32(centre);
    m_Window.lowestCentre = i32(lo);
    m_Window.highestCentre = i32(2 * hi);
    m_Window.width = i32(width);
    m_Window.initialWidth = i32(width);
    m_Window.lowestWidth = 0;
    m_Window.highestWidth = i32(2 * range);
}

// ---- CDicomFile: depth, range and one frame --------------------------------------------------------

int CDicomFile::GetFrameDepth() const
{
    const int bits = m_nBitsAllocated;
    if (bits == 12)
        return 16;
    if (bits == 8) {
        if (IsMonochrome1() || IsMonochrome2() || IsPaletteColor())
            return 8;
        if (IsARGB() || IsCMYK())
            return 32;
        return 24;
    }
    return bits;
}

void CDicomFile::ComputeFrameRange(uint16_t* samples, uint32_t count, int32_t& minValue, int32_t& maxValue)
{
    int32_t allMin, allMax;
    ComputeRange(samples, count, minValue, maxValue, allMin, allMax);
}

namespace {

// Range loops over 16-bit samples. Signed and unsigned samples share one path: unsigned ones are
// offset by 0x8000 so that signed comparisons order them (SSE2 has signed 16-bit min/max only).
// Each returns its results in that offset form; Unbias turns them back.
template <class T>
constexpr int16_t kBias = std::is_signed_v<T> ? 0 : int16_t(-32768);

template <class T>
inline int16_t Biased(T v)
{
    return int16_t(uint16_t(v) ^ uint16_t(kBias<T>));
}

template <class T>
inline int32_t Unbias(int16_t v)
{
    return int32_t(T(uint16_t(v) ^ uint16_t(kBias<T>)));
}

// Smallest and largest of all samples, and of those other than `padding`; `kept` tells whether any
// sample other than the padding value was seen.
template <class T>
void MinMaxSkipping(const T* s, uint32_t count, T padding, int32_t& lo, int32_t& hi, int32_t& allLo,
                    int32_t& allHi, bool& kept)
{
    int16_t mn = INT16_MAX, mx = INT16_MIN, amn = INT16_MAX, amx = INT16_MIN;
    uint32_t i = 0;
#if defined(__SSE2__)
    {
        const __m128i bias = _mm_set1_epi16(kBias<T>), pad = _mm_set1_epi16(int16_t(padding));
        const __m128i top = _mm_set1_epi16(INT16_MAX), bottom = _mm_set1_epi16(INT16_MIN);
        __m128i vmn = top, vmx = bottom, vamn = top, vamx = bottom;
        for (; i + 8 <= count; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_xor_si128(v, bias);
            const __m128i isPad = _mm_cmpeq_epi16(v, pad);
            vamn = _mm_min_epi16(vamn, b);
            vamx = _mm_max_epi16(vamx, b);
            vmn = _mm_min_epi16(vmn, _mm_or_si128(_mm_and_si128(isPad, top), _mm_andnot_si128(isPad, b)));
            vmx = _mm_max_epi16(vmx, _mm_or_si128(_mm_and_si128(isPad, bottom), _mm_andnot_si128(isPad, b)));
        }
        int16_t a[8], b[8], c[8], d[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), vmn);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), vmx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), vamn);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), vamx);
        for (int j = 0; j < 8; ++j) {
            mn = std::min(mn, a[j]);
            mx = std::max(mx, b[j]);
            amn = std::min(amn, c[j]);
            amx = std::max(amx, d[j]);
        }
    }
#endif
    for (; i < count; ++i) {
        const int16_t b = Biased(s[i]);
        amn = std::min(amn, b);
        amx = std::max(amx, b);
        if (s[i] != padding) {
            mn = std::min(mn, b);
            mx = std::max(mx, b);
        }
    }
    // Nothing kept leaves the minimum above the maximum (one kept value makes them equal).
    kept = mn <= mx;
    if (kept) {
        lo = Unbias<T>(mn);
        hi = Unbias<T>(mx);
    }
    if (count) {
        allLo = Unbias<T>(amn);
        allHi = Unbias<T>(amx);
    }
}

// Clamps the samples to smallest..largest in place when asked, then takes their range.
template <class T>
void MinMaxClamping(T* s, uint32_t count, bool clamp, T smallest, T largest, int32_t& lo, int32_t& hi)
{
    const int16_t low = Biased(smallest), high = Biased(largest);
    int16_t mn = INT16_MAX, mx = INT16_MIN;
    uint32_t i = 0;
#if defined(__SSE2__)
    {
        const __m128i bias = _mm_set1_epi16(kBias<T>);
        const __m128i vlow = _mm_set1_epi16(low), vhigh = _mm_set1_epi16(high);
        __m128i vmn = _mm_set1_epi16(INT16_MAX), vmx = _mm_set1_epi16(INT16_MIN);
        for (; i + 8 <= count; i += 8) {
            __m128i* at = reinterpret_cast<__m128i*>(s + i);
            __m128i b = _mm_xor_si128(_mm_loadu_si128(at), bias);
            if (clamp) {
                // Raised to the smallest first, then lowered to the largest.
                b = _mm_min_epi16(_mm_max_epi16(b, vlow), vhigh);
                _mm_storeu_si128(at, _mm_xor_si128(b, bias));
            }
            vmn = _mm_min_epi16(vmn, b);
            vmx = _mm_max_epi16(vmx, b);
        }
        int16_t a[8], c[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), vmn);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), vmx);
        for (int j = 0; j < 8; ++j) {
            mn = std::min(mn, a[j]);
            mx = std::max(mx, c[j]);
        }
    }
#endif
    for (; i < count; ++i) {
        int16_t b = Biased(s[i]);
        if (clamp) {
            b = std::max(b, low);
            b = std::min(b, high);
            s[i] = T(uint16_t(b) ^ uint16_t(kBias<T>));
        }
        mn = std::min(mn, b);
        mx = std::max(mx, b);
    }
    if (count) {
        lo = Unbias<T>(mn);
        hi = Unbias<T>(mx);
    }
}

}  // namespace

void CDicomFile::ComputeRange(uint16_t* samples, uint32_t count, int32_t& minValue, int32_t& maxValue,
                              int32_t& allMin, int32_t& allMax)
{
    const bool isSigned = m_nPixelRepresentation > 0;
    int32_t lo = 268435455, hi = -268435455;
    allMin = 268435455;
    allMax = -268435455;
    int padding = 0;
    if (GetPixelPaddingValue(padding)) {
        // The padding value compares as a 16-bit value of the samples' signedness.
        bool kept = false;
        if (isSigned)
            MinMaxSkipping<int16_t>(reinterpret_cast<const int16_t*>(samples), count, int16_t(padding), lo,
                                    hi, allMin, allMax, kept);
        else
            MinMaxSkipping<uint16_t>(samples, count, uint16_t(padding), lo, hi, allMin, allMax, kept);
    } else {
        int smallest = 0, largest = 0;
        bool clamp = GetSmallestImagePixelValue(smallest) && GetLargestImagePixelValue(largest) &&
                     !(smallest == 0 && largest == 0);
        if (clamp && !isSigned) {
            if (smallest < 0)
                smallest = ((smallest % 65536) + 65536) % 65536;
            if (largest < 0)
                largest = ((largest % 65536) + 65536) % 65536;
        }
        // Limits beyond what a sample can hold are held at its ends.
        const int32_t floor = isSigned ? INT16_MIN : 0, ceil = isSigned ? INT16_MAX : UINT16_MAX;
        smallest = std::clamp(smallest, floor, ceil);
        largest = std::clamp(largest, floor, ceil);
        if (isSigned)
            MinMaxClamping<int16_t>(reinterpret_cast<int16_t*>(samples), count, clamp, int16_t(smallest),
                                    int16_t(largest), lo, hi);
        else
            MinMaxClamping<uint16_t>(samples, count, clamp, uint16_t(smallest), uint16_t(largest), lo, hi);
        allMin = lo;
        allMax = hi;
    }
    // A frame of nothing but padding has no range of its own.
    if (lo > hi)
        lo = hi = 0;
    if (!isSigned) {
        if (hi <= 254) {
            lo = 0;
            hi = 255;
        } else if (hi == 255 || hi < lo) {
            lo = 0;
        }
    }
    minValue = lo;
    maxValue = hi;
    WidenFileRange(lo, hi);
}

void CDicomFile::WidenFileRange(int32_t lo, int32_t hi)
{
    // The file's range covers every frame decoded since the load, so that the frames of one
    // multi-frame file share it.
    if (!m_bHaveRange) {
        m_nMinPixelValue = lo;
        m_nMaxPixelValue = hi;
        m_bHaveRange = true;
        return;
    }
    m_nMinPixelValue = std::min(m_nMinPixelValue, lo);
    m_nMaxPixelValue = std::max(m_nMaxPixelValue, hi);
}

std::unique_ptr<MCImage> CDicomFile::DecodeFrameBytes(const uint8_t* bytes, uint32_t length, int depth,
                                                      bool compressed, FrameFailure& why, SampleWords form)
{
    // Anything short of an image below is data the frame does not hold whole, unless said otherwise.
    why = FrameFailure::Damaged;
    try {
        uint32_t rows, columns;
        const uint64_t p = PixelCount(*this, rows, columns);
        if (!bytes || p == 0)
            return nullptr;
        const uint8_t monochrome1 = IsMonochrome1() ? 1 : 0;
        // The codecs hand out gray bytes, RGB or 16-bit samples only; four bytes a pixel cannot
        // come out of them.
        if (compressed && depth == 32) {
            why = FrameFailure::Photometric;
            return nullptr;
        }
        const bool colourPath = depth == 8 || depth == 24 || (!compressed && depth == 32);

        if (colourPath) {
            const Convert8 mode = Convert8Mode(*this);
            const int samples = OutputSamples(mode);
            if (samples == 0 || samples * 8 != depth) {
                why = FrameFailure::Photometric;
                return nullptr;
            }
            if (length < InputBytes(mode, p, m_nPlanarConfiguration == 1))
                return nullptr;
            WidenFileRange(0, 255);
            SetFrameWindow(0, 255);
            why = FrameFailure::NoMemory;
            ImageBlock data(MCImage::CreateFrameData(columns, rows, depth, false));
            if (!data)
                return nullptr;
            ConvertPixels8(*this, mode, bytes, p, MCImage::GetDataBits(data.get()));
            int32_t centre = m_Window.centre, width = m_Window.width;
            if (centre == 0 && width == 0) {
                centre = 128;
                width = 256;
            }
            data->setWindowCenter(centre);
            data->setWindowWidth(width);
            data->setMonochrome1(monochrome1);
            auto image = std::make_unique<MCImage>(data.release());
            if (depth == 8 && IsPaletteColor()) {
                unsigned char palette[256 * 4] = {};
                const uint32_t counts[3] = {uint32_t(std::max(0, m_PaletteDescriptor[0].count)),
                                            uint32_t(std::max(0, m_PaletteDescriptor[1].count)),
                                            uint32_t(std::max(0, m_PaletteDescriptor[2].count))};
                for (int c = 0; c < 3; ++c) {
                    std::unique_ptr<uint8_t[]> table = GetPalette8(PaletteColor(c));
                    if (!table)
                        continue;
                    for (uint32_t i = 0; i < 256 && i < counts[c]; ++i)
                        palette[4 * i + c] = table[i];
                }
                if (!image->ApplyPalette(palette))
                    return nullptr;
                image->SetColorMap(-1);
            }
            why = FrameFailure::None;
            return image;
        }

        // 16-bit path: a frame too short for its samples is refused before the image is sized.
        if (2 * p > UINT32_MAX - MCImageData::kHeaderSize)
            return nullptr;
        const uint64_t need = SampleBytes16(*this, p);
        if (need == 0 || length < need)
            return nullptr;
        if (IsPaletteColor()) {
            std::vector<uint16_t> samples(static_cast<size_t>(p));
            if (!WidenPixels16(*this, bytes, length, p, samples.data(), form))
                return nullptr;
            why = FrameFailure::NoMemory;
            const uint32_t count = uint32_t(std::max(0, m_PaletteDescriptor[kPaletteRed].count));
            // Each table as long as the red one (a missing or shorter one reads as 0).
            std::vector<uint8_t> tables[3];
            for (int c = 0; c < 3; ++c) {
                tables[c].assign(std::max<uint32_t>(count, 1), 0);
                std::unique_ptr<uint8_t[]> t = GetPalette8(PaletteColor(c));
                const uint32_t have =
                    std::min<uint32_t>(count, uint32_t(std::max(0, m_PaletteDescriptor[c].count)));
                if (t)
                    std::memcpy(tables[c].data(), t.get(), have);
            }
            auto image = std::make_unique<MCImage>(samples.data(), columns, rows, count, tables[0].data(),
                                                   tables[1].data(), tables[2].data());
            if (!image->GetData())
                return nullptr;
            image->GetData()->setMonochrome1(monochrome1);
            why = FrameFailure::None;
            return image;
        }

        ImageBlock data(MCImage::CreateFrameData(columns, rows, 16, false));
        if (!data) {
            why = FrameFailure::NoMemory;
            return nullptr;
        }
        uint16_t* pixels = reinterpret_cast<uint16_t*>(MCImage::GetDataBits(data.get()));
        if (!WidenPixels16(*this, bytes, length, p, pixels, form))
            return nullptr;
        why = FrameFailure::None;
        return FinishGray16(data.release());
    } catch (const std::bad_alloc&) {
        why = FrameFailure::NoMemory;
        return nullptr;
    }
}

std::unique_ptr<MCImage> CDicomFile::FinishGray16(MCImageData* block)
{
    ImageBlock data(block);
    uint32_t rows, columns;
    const uint64_t p = PixelCount(*this, rows, columns);
    uint16_t* pixels = reinterpret_cast<uint16_t*>(MCImage::GetDataBits(data.get()));
    int32_t lo, hi, allMin, allMax;
    ComputeRange(pixels, uint32_t(p), lo, hi, allMin, allMax);
    SetFrameWindow(lo, hi);

    // The image's own minimum and maximum cover every sample, padding included.
    const bool isSigned = m_nPixelRepresentation > 0;
    if (!isSigned) {
        if (allMax < 255) {
            allMin = 0;
            allMax = 255;
        } else if (allMax == 255) {
            allMin = 0;
        }
    }
    int32_t centre = m_Window.centre, width = m_Window.width;
    if (centre == 0 && width == 0) {
        width = allMax - allMin + 1;
        centre = allMin + (allMax - allMin) / 2 + 1;
    }
    data->setSigned(isSigned ? 1 : 0);
    data->setMinimum(allMin);
    data->setMaximum(allMax);
    data->setWindowCenter(centre);
    data->setWindowWidth(width);
    data->setMonochrome1(IsMonochrome1() ? 1 : 0);
    return std::make_unique<MCImage>(data.release());
}

void CDicomFile::KeepNativeFrameLayout()
{
    m_NativeFrames = NativeFrames();
    const CDicomTag7FE0* pixelData = PixelDataOf(*this);
    if (!pixelData || pixelData->GetFrameBufferCount() == 0 || m_nInputSize <= 0)
        return;
    // The reader cuts native pixel data into frames of one size, one after another from the start
    // of the value.
    m_NativeFrames.fileSize = m_nInputSize;
    m_NativeFrames.offset = int64_t(pixelData->m_nFileOffset);
    m_NativeFrames.frameSize = pixelData->GetFrameBufferLength(0);
    m_NativeFrames.frames = uint32_t(pixelData->GetFrameBufferCount());
    m_NativeFrames.swapWords = !m_bLittleEndian && pixelData->m_VR.Equals(u"OW");
}

TagBytes CDicomFile::ReadNativeFrame(int index, uint32_t& length, FrameFailure& why) const
{
    length = 0;
    // The parse found no such frame in the file: its pixel data is missing or cut short.
    why = FrameFailure::Damaged;
    const NativeFrames& layout = m_NativeFrames;
    if (layout.fileSize < 0 || index < 0 || uint32_t(index) >= layout.frames || layout.frameSize == 0)
        return nullptr;
    const int64_t at = layout.offset + int64_t(index) * int64_t(layout.frameSize);
    if (at < 0 || at + int64_t(layout.frameSize) > layout.fileSize)
        return nullptr;
    why = FrameFailure::Unreadable;
    const int fd = open(QFile::encodeName(m_strPathName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    TagBytes frame;
    struct stat st;
    // A file of another size is not the file that was parsed.
    if (fstat(fd, &st) == 0 && int64_t(st.st_size) == layout.fileSize) {
        frame = MakeTagBytes(layout.frameSize);
        if (!frame)
            why = FrameFailure::NoMemory;
        else if (!ReadFullyAt(fd, at, std::span<uint8_t>(frame.get(), layout.frameSize)))
            frame.reset();
    }
    close(fd);
    if (!frame)
        return nullptr;
    why = FrameFailure::None;
    if (layout.swapWords)
        for (uint32_t i = 0; i + 1 < layout.frameSize; i += 2)
            std::swap(frame[i], frame[i + 1]);
    length = layout.frameSize;
    return frame;
}

void CDicomFile::KeepEncapsulatedFrameLayout()
{
    m_EncapsulatedFrames = EncapsulatedFrames();
    CDicomTag7FE0* pixelData = FindEncapsulatedPixelData(*this);
    if (!pixelData || m_nInputSize <= 0 || m_nNumberOfFrames <= 0)
        return;
    EncapsulatedFrames layout;
    try {
        layout.firstFragment.reserve(size_t(m_nNumberOfFrames) + 1);
        for (int k = 0; k < m_nNumberOfFrames; ++k) {
            layout.firstFragment.push_back(layout.fragments.size());
            size_t first = 0, last = 0;
            if (!GetEncapsulatedFrameItems(pixelData, k, m_nNumberOfFrames, first, last))
                continue;  // the frame has no bytes: it fails when asked for, as it would from memory
            uint64_t total = 0;
            for (size_t i = first; i < last; ++i) {
                const CDicomTag* item = pixelData->GetChild(i);
                const uint32_t length = item ? item->GetLength() : 0;
                if (!item || !item->GetBytes() || length == 0 || length == kUndefinedLength)
                    continue;
                const int64_t at = int64_t(item->m_nFileOffset);
                if (at < 0 || at + int64_t(length) > m_nInputSize)
                    return;  // not where the parse could have found it: keep the bytes in memory
                total += length;
                layout.fragments.push_back({at, length});
            }
            if (total > 0xFFFFFFFFull)
                return;
        }
        layout.firstFragment.push_back(layout.fragments.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    layout.fileSize = m_nInputSize;
    m_EncapsulatedFrames = std::move(layout);
    // Item 0 is the offset table, small and kept; the fragments are read again when needed.
    for (size_t i = 1; i < pixelData->GetChildCount(); ++i) {
        CDicomTag* item = pixelData->GetChild(i);
        if (item && item->GetBytes())
            item->SetRawValue(0, item->GetLength(), nullptr);
    }
}

bool CDicomFile::ReadEncapsulatedFrame(int index, std::vector<uint8_t>& bytes, FrameFailure& why) const
{
    // The parse found no fragment of the frame: the pixel data does not hold it.
    why = FrameFailure::Damaged;
    const EncapsulatedFrames& layout = m_EncapsulatedFrames;
    if (layout.fileSize < 0 || index < 0 || size_t(index) + 1 >= layout.firstFragment.size())
        return false;
    const size_t first = layout.firstFragment[size_t(index)];
    const size_t last = layout.firstFragment[size_t(index) + 1];
    if (first >= last)
        return false;
    why = FrameFailure::Unreadable;
    size_t total = 0;
    for (size_t i = first; i < last; ++i)
        total += layout.fragments[i].length;
    const int fd = open(QFile::encodeName(m_strPathName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    struct stat st;
    // A file of another size is not the file that was parsed.
    if (fstat(fd, &st) == 0 && int64_t(st.st_size) == layout.fileSize) {
        try {
            bytes.resize(total);
            ok = true;
            size_t at = 0;
            for (size_t i = first; i < last && ok; ++i) {
                const FragmentSpan& fragment = layout.fragments[i];
                ok = ReadFullyAt(fd, fragment.offset, std::span<uint8_t>(bytes.data() + at, fragment.length));
                at += fragment.length;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
            why = FrameFailure::NoMemory;
        }
    }
    close(fd);
    if (ok)
        why = FrameFailure::None;
    return ok;
}

std::unique_ptr<MCImage> CDicomFile::DecodeNativeFrame(int index, int depth, FrameFailure& why)
{
    if (m_bDecodeOnDemand && !m_bPixelDataResident) {
        // The pixel data is not kept: read just this frame's bytes from the file again. Afterwards
        // this data set holds no Pixel Data element, as when the element had been copied in and
        // removed again.
        uint32_t length = 0;
        TagBytes frame = ReadNativeFrame(index, length, why);
        std::unique_ptr<MCImage> image;
        if (frame)
            image = DecodeFrameBytes(frame.get(), length, depth, false, why);
        RemoveTag(0x7FE0, 0x0010);
        return image;
    }
    const CDicomTag7FE0* pixelData = PixelDataOf(*this);
    if (!pixelData) {
        why = FrameFailure::Damaged;
        return nullptr;
    }
    return DecodeFrameBytes(pixelData->GetFrameBuffer(size_t(index)),
                            pixelData->GetFrameBufferLength(size_t(index)), depth, false, why);
}

std::unique_ptr<MCImage> CDicomFile::DecodeCompressedFrame(int index, int depth, FrameFailure& why)
{
    const EncapsulatedFrameCodec codec = FrameCodecOf(GetCompressionName());
    if (!codec) {
        why = FrameFailure::Compression;
        return nullptr;
    }
    // A frame the data set has no room for, or no bytes of, is not in the data.
    why = FrameFailure::Damaged;
    if (index < 0 || index >= m_nNumberOfFrames)
        return nullptr;
    const uint32_t frameSize = CompressedFrameBufferSize(*this);
    if (frameSize == 0)
        return nullptr;
    // The frame's compressed bytes come first: a frame the pixel data does not hold costs no image.
    // A lazily loaded file reads its fragments from the file; otherwise they are in the Pixel Data
    // element.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> bytes;
    if (m_EncapsulatedFrames.fileSize >= 0) {
        if (!ReadEncapsulatedFrame(index, joined, why))
            return nullptr;
        bytes = std::span<const uint8_t>(joined);
    } else if (!GetEncapsulatedFrame(FindEncapsulatedPixelData(*this), index, m_nNumberOfFrames, joined,
                                     bytes)) {
        why = FrameFailure::Damaged;
        return nullptr;
    }
    CodecFrameInfo info;
    auto decodeInto = [&](uint8_t* out, uint32_t outSize) {
        bool decoded = false;
        try {
            decoded = codec(*this, bytes, out, outSize, info);
        } catch (const std::bad_alloc&) {
            info.failure = FrameFailure::NoMemory;
        }
        why = decoded ? FrameFailure::None : info.failure;
        return decoded;
    };
    uint32_t rows, columns;
    const uint64_t p = PixelCount(*this, rows, columns);
    // 16-bit gray samples come out of the codecs in the image's own layout: decoded straight into
    // the image block.
    if (depth == 16 && !IsPaletteColor() && m_nBitsAllocated == 16 && uint64_t(frameSize) == 2 * p) {
        ImageBlock data(MCImage::CreateFrameData(columns, rows, 16, true));
        if (!data) {
            why = FrameFailure::NoMemory;
            return nullptr;
        }
        if (!decodeInto(MCImage::GetDataBits(data.get()), frameSize))
            return nullptr;
        // The codec leaves the words as they are; the widening path would have cut them.
        KeepStoredBits(reinterpret_cast<uint16_t*>(MCImage::GetDataBits(data.get())), p, FormOf(info));
        return FinishGray16(data.release());
    }
    TagBytes buffer = MakeTagBytes(frameSize);
    if (!buffer) {
        why = FrameFailure::NoMemory;
        return nullptr;
    }
    std::memset(buffer.get(), 0, frameSize);
    if (!decodeInto(buffer.get(), frameSize))
        return nullptr;
    return DecodeFrameBytes(buffer.get(), frameSize, depth, true, why, FormOf(info));
}

std::unique_ptr<MCImage> CDicomFile::DecodeOneFrame(int index, FrameFailure& why)
{
    const char* name = GetCompressionName();
    const bool native = IsNativeCompressionName(name);
    // An encoding without a decoder is the reason, whatever its pixel description.
    if (!native && !FrameCodecOf(name)) {
        why = FrameFailure::Compression;
        return nullptr;
    }
    why = PixelDescriptionFailure();
    if (why != FrameFailure::None)
        return nullptr;
    const int depth = GetFrameDepth();
    std::unique_ptr<MCImage> image =
        native ? DecodeNativeFrame(index, depth, why) : DecodeCompressedFrame(index, depth, why);
    // A transfer syntax without a name here is read as native data; when that does not decode,
    // the encoding is the likelier reason.
    if (!image && why == FrameFailure::Damaged && IsCompressionName(name, kCompressionUnknown))
        why = FrameFailure::Compression;
    return image;
}
