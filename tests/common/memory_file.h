#pragma once
// A file whose bytes live in memory (memfd), for code that only reads paths or FILE streams.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kcommon {

class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents; false when the file could not be made or written.
    bool Assign(const uint8_t* data, size_t size);
    // A path that opens the file ("/proc/self/fd/N"); empty without a file.
    std::string Path() const;
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace kcommon
