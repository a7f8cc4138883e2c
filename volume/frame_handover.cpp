/*
 * Forwards each call unchanged to the matching CDicomFile method, adding no checks of its own.
 */
#include "volume/frame_handover.h"

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"

std::vector<std::unique_ptr<MCImage>> TakeFileFrames(CDicomFile& file) { return file.TakeFrames(); }

std::unique_ptr<MCImage> TakeFileFrame(CDicomFile& file, int index) { return file.TakeFrame(index); }
