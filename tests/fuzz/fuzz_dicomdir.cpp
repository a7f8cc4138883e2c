// DICOMDIR reading over arbitrary bytes: the records nested by their offsets or their order, then
// the same data set measured, given DICOMDIR offsets, written back and dumped as text.
#include "dicom/dicom_dir.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/header_dump.h"

#include <QString>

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
        fd = memfd_create("fuzz_dicomdir", 0);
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
    const bool loaded = h.LoadHeaderInMemory(file);
    std::fclose(file);
    if (!loaded)
        return 0;

    CDicomDir dir;
    dir.LoadFromDicomdir(QStringLiteral("/nonexistent-fuzz-root/"), h);

    QString text;
    for (size_t i = 0; i < h.GetSize(); ++i)
        AppendTagTreeText(text, h.GetAt(i), -1, QString());

    h.ComputeDicomdirOffsets();
    if (FILE* sink = std::fopen("/dev/null", "wb")) {
        for (size_t i = 0; i < h.GetSize(); ++i)
            h.WriteTag(sink, h.GetAt(i));
        std::fclose(sink);
    }
    return 0;
}
