// Decompressor over the 16-bit IJG build (lossless streams of any precision).
#include "dicom/codecs/jpeg_decoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <gdcm-3.0/gdcmjpeg/16/jpeglib.h>
#include <gdcm-3.0/gdcmjpeg/16/jerror.h>
}

#define KELVANE_JPEG_FUNCTION DecodeJpegMemory16
#define KELVANE_JPEG_IJG 1
#include "dicom/codecs/jpeg_decoder_body.inc"
