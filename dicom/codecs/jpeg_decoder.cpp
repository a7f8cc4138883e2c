/*
 * Reads a JPEG stream's frame header by walking its marker segments, then checks the stream
 * against the caller's precision and the data set's frame size before anything is decoded. Only
 * then is one of three decompressors picked from that header, and its line count and cut-short
 * flag are passed back. Each decode clears the codec message first, so a failure leaves only this
 * stream's reason. The narrow overload forwards with no photometric hint, line count or frame
 * size.
 */
#include "dicom/codecs/jpeg_decoder.h"

#include "dicom/codecs/codec_message.h"

#include <algorithm>
#include <string>

JpegFrameHeader ReadJpegFrameHeader(const uint8_t* data, size_t length)
{
    JpegFrameHeader header;
    // Anything that does not open with SOI (FF D8) and hold a marker after it answers with found
    // still false.
    if (!data || length < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return header;
    size_t pos = 2;
    // Four bytes must remain so that the marker and its two length bytes can be read without
    // passing the end.
    while (pos + 4 <= length) {
        if (data[pos] != 0xFF) {
            ++pos;  // stray byte between segments: skip it as the library does
            continue;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // TEM, RSTn: no length
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)  // EOI or a scan before any frame header
            return header;
        // The big-endian length counts its own two bytes but not the marker, so the next marker
        // sits at pos + 2 + segment; a length under 2, or one running past the data, ends the walk
        // with found false.
        const size_t segment = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (segment < 2 || pos + 2 + segment > length)
            return header;
        // DHT (C4), JPG (C8) and DAC (CC) share the C0..CF range but are not frame headers.
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Precision, height, width and component count take 6 bytes, plus the 2 length bytes:
            // 8 at least.
            if (segment < 8)
                return header;
            const uint8_t* p = data + pos + 4;
            header.found = true;
            header.marker = marker;
            // Example: C3 has low bits 11 and is lossless; C1 has 01 and is lossy.
            header.lossless = (marker & 0x03) == 0x03;  // C3, C7, CB, CF
            header.precision = p[0];
            header.height = (p[1] << 8) | p[2];
            header.width = (p[3] << 8) | p[4];
            header.components = p[5];
            return header;
        }
        pos += 2 + segment;
    }
    return header;
}

int JpegSamplePrecision(int precision)
{
    switch (precision) {
    case 8:
    case 24:
    case 32: return 8;
    case 12: return 12;
    case 14:
    case 16: return 16;
    default: return 0;
    }
}

bool DecodeJpegMemory(const uint8_t* data, size_t length, int precision, uint8_t* buffer, size_t bufferSize,
                      bool photometricRgb, int* linesOut, int rows, int columns, bool* cutShortOut,
                      bool wordSamples)
{
    ClearCodecMessage();
    if (linesOut)
        *linesOut = 0;
    if (cutShortOut)
        *cutShortOut = false;
    const int allowed = JpegSamplePrecision(precision);
    if (allowed == 0)
        return false;
    // Example: precision 12 gives allowed 12 and 2-byte samples; precision 8 with wordSamples
    // gives allowed 8 but 2-byte samples.
    const int sampleBytes = allowed == 8 && !wordSamples ? 1 : 2;
    if (!data || !buffer)
        return false;
    const JpegFrameHeader header = ReadJpegFrameHeader(data, length);
    if (!header.found) {
        SetCodecMessage("no JPEG frame header");
        return false;
    }
    // Example: precision 8 (allowed 8) with a stream declaring 12 bits stops here.
    if (header.precision < 2 || header.precision > allowed) {
        SetCodecMessage(("JPEG sample precision " + std::to_string(header.precision) +
                         " does not fit the frame's samples")
                            .c_str());
        return false;
    }
    // A stream that disagrees with the data set fails at once: decoding it would take as long as
    // its own size says and still leave the frame unfilled.
    if (rows > 0 && columns > 0) {
        // A component count of 0 counts as 1. Example: 512 columns, 512 rows, 3 components, 1-byte
        // samples need 786432 bytes. A taller stream passes, and out.rows limits it to the frame's
        // rows.
        const uint64_t need = uint64_t(rows) * uint64_t(columns) * uint64_t(std::max(header.components, 1)) *
                              uint64_t(sampleBytes);
        if (header.width != columns || header.height < rows || need > bufferSize) {
            SetCodecMessage(("JPEG frame of " + std::to_string(header.width) + " x " +
                             std::to_string(header.height) + " x " + std::to_string(header.components) +
                             " disagrees with the data set's frame of " + std::to_string(columns) + " x " +
                             std::to_string(rows))
                                .c_str());
            return false;
        }
    }

    JpegOutput out;
    out.buffer = buffer;
    out.size = bufferSize;
    out.sampleBytes = sampleBytes;
    // Only 8-bit samples take lossless colour as stored.
    out.losslessColourAsRgb = allowed == 8;
    out.photometricRgb = photometricRgb;
    // The row limit applies only when both dimensions are known, as in the check above.
    out.rows = rows > 0 && columns > 0 ? rows : 0;

    JpegDecodeResult result;
    // Lossless is tested first, so a lossless stream of any precision goes to the 16-bit build.
    if (header.lossless)
        result = DecodeJpegMemory16(data, length, out);
    else if (header.precision == 8)
        result = DecodeJpegMemory8(data, length, out);
    else if (header.precision == 12)
        result = DecodeJpegMemory12(data, length, out);
    else
        return false;  // lossy streams come in 8 and 12 bits only
    // Lines and cutShort are passed back even when the run did not complete.
    if (linesOut)
        *linesOut = result.lines;
    if (cutShortOut)
        *cutShortOut = result.cutShort;
    return result.completed;
}

bool DecodeJpegMemory(const uint8_t* data, uint32_t length, int precision, uint8_t* buffer,
                      uint32_t bufferSize)
{
    return DecodeJpegMemory(data, size_t(length), precision, buffer, size_t(bufferSize), false, nullptr);
}
