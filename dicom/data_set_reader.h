#pragma once
// The reader's state during one load: its input (a whole or growing buffer, or an open file), its
// position and when it stops. None of it outlives the load; the data set keeps only what was read.

#include <cstdint>
#include <cstdio>
#include <span>

class CDicomHeader;

// The bytes the reader reads from: none (then it reads the open file), the caller's bytes (read
// only, never grown) or a malloc block of its own that it may grow.
class CReaderInput {
public:
    CReaderInput() = default;
    ~CReaderInput() { Release(); }
    CReaderInput(const CReaderInput&) = delete;
    CReaderInput& operator=(const CReaderInput&) = delete;

    // A block of its own of `capacity` bytes, nothing buffered yet. False when out of memory (then
    // there is no buffer).
    bool Allocate(int64_t capacity);
    // Grows its own block to newCapacity bytes, keeping the buffered ones; false when out of memory
    // or when the buffer is the caller's (the old buffer stays).
    bool Grow(int64_t newCapacity);
    // The caller's bytes as the whole buffer; the caller keeps them alive for the load.
    void Borrow(std::span<const uint8_t> bytes);
    void Release();

    bool HasBuffer() const { return m_pData != nullptr; }
    const uint8_t* Data() const { return m_pData; }
    // The block of its own, for filling; null when the buffer is the caller's or absent.
    uint8_t* Writable() { return m_pOwned; }

    int64_t size = 0;      // length of the whole input
    int64_t buffered = 0;  // bytes at the start of the input held in the buffer
    int64_t position = 0;  // the reader's position

private:
    const uint8_t* m_pData = nullptr;
    uint8_t* m_pOwned = nullptr;
};

// When the reader stops.
struct ReaderOptions {
    bool stopAtPixelData = false;  // before the top-level Pixel Data element
    bool firstFrameOnly = false;   // native Pixel Data: the first frame only
};

// The whole read with preamble and syntax detection, into an empty data set, from input.position
// on: from the buffer when there is one, else from the file.
bool ParseDataSet(CDicomHeader& header, CReaderInput& input, FILE* file, const ReaderOptions& options);
// The element loop alone, with the data set's syntax flags as they stand.
bool ReadDataSetElements(CDicomHeader& header, CReaderInput& input, FILE* file, const ReaderOptions& options);

// Reads out.size() bytes at `offset` of an open file, retrying short and interrupted reads; false
// when the file ends first or a read fails.
bool ReadFullyAt(int fd, int64_t offset, std::span<uint8_t> out);
