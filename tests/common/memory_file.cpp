/*
 * Wraps an anonymous in-memory file from memfd_create: the constructor makes the descriptor and
 * the destructor closes it. Assign truncates the file and rewrites it with pwrite, looping over
 * partial writes, and Path names it through /proc/self/fd.
 */
#include "tests/common/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace kcommon {

MemoryFile::MemoryFile(const char* name) : m_fd(memfd_create(name, 0)) {}

MemoryFile::~MemoryFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool MemoryFile::Assign(const uint8_t* data, size_t size)
{
    if (m_fd < 0 || ftruncate(m_fd, 0) != 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(m_fd, data + done, size - done, off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string MemoryFile::Path() const
{
    return m_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_fd);
}

}  // namespace kcommon
