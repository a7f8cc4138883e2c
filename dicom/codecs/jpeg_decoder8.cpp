// Decompressor over libjpeg-turbo (lossy 8-bit streams).
#include "dicom/codecs/jpeg_decoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#define KELVANE_JPEG_FUNCTION DecodeJpegMemory8
#define KELVANE_JPEG_IJG 0
#include "dicom/codecs/jpeg_decoder_body.inc"
