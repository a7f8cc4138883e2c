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
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDicomHeader h;
    if (!h.LoadHeaderInMemory(std::span<const uint8_t>(data, size)))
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
