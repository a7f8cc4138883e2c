#include "volume/frame_handover.h"

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

std::vector<std::unique_ptr<MCImage>> TakeFileFrames(CDicomFile& file)
{
    const uint32_t count = file.GetFrameCount();
    std::vector<std::unique_ptr<MCImage>> frames(count);
    for (uint32_t k = 0; k < count; ++k) {
        file.GetFrame(int(k));
        frames[k].reset(file.DetachFrame(int(k)));
    }
    file.SetOwnsFrames(false);
    return frames;
}

std::unique_ptr<MCImage> TakeFileFrame(CDicomFile& file, int index)
{
    file.DecodeFrame(index);
    return std::unique_ptr<MCImage>(file.DetachFrame(index));
}
