// The data-set reader over arbitrary bytes, in its three input modes: file mode (the header-only,
// full and first-frame loads), the whole-file buffer (the in-memory load) and the growing buffer
// (the bare-data-set load), followed by a copy of what was read.
#include "dicom/dicom_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace {

FILE* FileOf(const uint8_t* data, size_t size)
{
    static int fd = -1;
    if (fd < 0)
        fd = memfd_create("fuzz_reader", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return nullptr;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            return nullptr;
        done += size_t(n);
    }
    return fdopen(dup(fd), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = FileOf(data, size);
    if (!file)
        return 0;
    CDicomHeader h;
    h.LoadHeader(file);
    h.LoadHeaderInMemory(file);
    h.LoadBareDataSet(file);
    h.LoadFirstFrameOnly(file);
    if (h.LoadFull(file)) {
        CDicomHeader copy(&h);
        (void)copy.GetSize();
    }
    fclose(file);
    return 0;
}
