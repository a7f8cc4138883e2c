#pragma once
// JPEG streams of a DICOM frame (baseline, extended, progressive and lossless, 2 to 16 bits).
// The library is chosen from the stream's own frame header: lossy 8-bit streams go to
// libjpeg-turbo, lossy 12-bit ones to the 12-bit IJG build, lossless ones of any precision to the
// 16-bit IJG build (a build of the wrong precision decodes silently wrong). The decoded samples
// are then narrowed or widened to the sample width the caller's precision asks for.

#include <cstddef>
#include <cstdint>

// What the frame header (SOFn) of a stream says.
struct JpegFrameHeader {
    bool found = false;     // a SOFn marker was met before the first scan
    bool lossless = false;  // SOF3, SOF7, SOF11, SOF15
    int marker = 0;         // 0xC0..0xCF
    int precision = 0;      // sample precision P
    int height = 0;
    int width = 0;
    int components = 0;
};

// Walks the marker segments from SOI up to the first SOFn. Nothing past data + length is read.
JpegFrameHeader ReadJpegFrameHeader(const uint8_t* data, size_t length);

// Where a decompressor writes its rows and how.
struct JpegOutput {
    uint8_t* buffer = nullptr;
    size_t size = 0;      // rows that do not fit whole are dropped
    int sampleBytes = 1;  // 1: 8-bit samples; 2: 16-bit little-endian samples
    // 8-bit samples of a lossless colour stream are taken as stored (no YCbCr conversion).
    bool losslessColourAsRgb = false;
    // The data set says RGB: a three-component stream without JFIF or Adobe marker is not
    // taken for YCbCr.
    bool photometricRgb = false;
    // The frame's rows when known (0: not known): no more lines are decoded.
    int rows = 0;
};

// Result of one decompressor run.
struct JpegDecodeResult {
    bool completed = false;  // ran to the end without a library error
    int lines = 0;           // scanlines the library delivered
    // The bytes ended before the image did (the library's premature-end warnings): the rows from
    // the break on would be made up, so decoding stops there.
    bool cutShort = false;
};

// The widest stream the sample width that precision p picks holds: 8 for p = 8, 24 or 32; 12 for
// p = 12; 16 for p = 14 or 16; 0 for any other p, which no sample width is picked for.
int JpegSamplePrecision(int precision);

// Precision p picks the sample width: 8, 24 or 32: 8-bit samples; 12: 12-bit samples in 16 bits;
// 14 or 16: 16-bit samples; any other p fails. A stream whose own precision is above what p
// allows (8 for 8-bit samples, 12 for p = 12, 16 otherwise) fails as well.
// True when the stream decoded to its end. linesOut (may be null) gets the number of scanlines
// decoded, also on failure: a stream that breaks off midway leaves its first rows written.
// cutShortOut (may be null) tells whether the stream's bytes ended before its image did.
// photometricRgb: the data set's Photometric Interpretation is RGB (see JpegOutput).
// rows and columns (0: not known) give the data set's frame size: a stream whose frame header
// disagrees with it (another width, fewer lines, more samples a pixel than the buffer has room
// for) fails before anything is decoded; of a stream with more lines only rows are decoded. The
// library's last message is kept (LastCodecMessage), never printed.
// wordSamples: 16-bit samples where precision picks 8-bit ones (a frame of 16-bit words whose Bits
// Stored is 8); the streams that precision allows stay the same.
bool DecodeJpegMemory(const uint8_t* data, size_t length, int precision, uint8_t* buffer, size_t bufferSize,
                      bool photometricRgb, int* linesOut, int rows = 0, int columns = 0,
                      bool* cutShortOut = nullptr, bool wordSamples = false);
// The same without a photometric hint or line count (declared with CDicomFile).
bool DecodeJpegMemory(const uint8_t* data, uint32_t length, int precision, uint8_t* buffer,
                      uint32_t bufferSize);

// The decompressors, one per library build.
JpegDecodeResult DecodeJpegMemory8(const uint8_t* data, size_t length, const JpegOutput& out);
JpegDecodeResult DecodeJpegMemory12(const uint8_t* data, size_t length, const JpegOutput& out);
JpegDecodeResult DecodeJpegMemory16(const uint8_t* data, size_t length, const JpegOutput& out);
