#pragma once
// The reader's input buffer as the loads and the reader share it (CDicomHeader::m_pInputBuffer).

#include <cstdint>
#include <span>

class CDicomHeader;

// A malloc block as the header's input buffer, released by ReleaseMallocInput. False when out of
// memory (the header then has no input buffer).
bool AllocReaderInput(CDicomHeader& header, int64_t size);
// Grows a buffer made by AllocReaderInput, keeping its bytes; false when out of memory (the old
// buffer stays).
bool GrowReaderInput(CDicomHeader& header, int64_t newSize);
void ReleaseMallocInput(uint8_t* block, int64_t count);

// Reads out.size() bytes at `offset` of an open file, retrying short and interrupted reads; false
// when the file ends first or a read fails.
bool ReadFullyAt(int fd, int64_t offset, std::span<uint8_t> out);
