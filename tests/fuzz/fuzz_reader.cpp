// The data-set reader over arbitrary bytes: the five loads from the bytes in memory, then again in
// the reader's file modes (file mode for the header-only, full and first-frame loads, the whole-file
// buffer for the in-memory load, the growing buffer for the bare-data-set load) through a file held
// in memory, each followed by a copy of what was read.
#include "dicom/dicom_header.h"
#include "tests/common/memory_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    {
        CDicomHeader h;
        h.LoadHeader(bytes);
        h.LoadHeaderInMemory(bytes);
        h.LoadBareDataSet(bytes);
        h.LoadFirstFrameOnly(bytes);
        if (h.LoadFull(bytes)) {
            CDicomHeader copy(&h);
            (void)copy.GetSize();
        }
    }
    static kcommon::MemoryFile memory("fuzz_reader");
    if (!memory.Assign(data, size))
        return 0;
    FILE* file = fdopen(dup(memory.Descriptor()), "rb");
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
