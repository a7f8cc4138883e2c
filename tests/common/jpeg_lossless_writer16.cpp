// The lossless coder over the 16-bit IJG build.
#include "tests/common/jpeg_lossless_writer.h"

#include <cstdio>

extern "C" {
#include <gdcm-3.0/gdcmjpeg/16/jpeglib.h>
}

#define KELVANE_JPEG_WRITER EncodeJpegLosslessIjg16
#define KELVANE_JPEG_PRECISION 16
#include "tests/common/jpeg_lossless_writer_body.inc"
