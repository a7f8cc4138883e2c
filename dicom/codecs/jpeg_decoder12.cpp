// Decompressor over the 12-bit IJG build (lossy 12-bit streams).
#include "dicom/codecs/jpeg_decoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <gdcm-3.0/gdcmjpeg/12/jpeglib.h>
#include <gdcm-3.0/gdcmjpeg/12/jerror.h>
}

#define KELVANE_JPEG_FUNCTION DecodeJpegMemory12
#define KELVANE_JPEG_IJG 1
#include "dicom/codecs/jpeg_decoder_body.inc"
