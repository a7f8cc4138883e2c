// The lossless coder over the 12-bit IJG build.
#include "tests/common/jpeg_lossless_writer.h"

#include <cstdio>

extern "C" {
#include <gdcm-3.0/gdcmjpeg/12/jpeglib.h>
}

#define KELVANE_JPEG_WRITER EncodeJpegLosslessIjg12
#define KELVANE_JPEG_PRECISION 12
#include "tests/common/jpeg_lossless_writer_body.inc"
