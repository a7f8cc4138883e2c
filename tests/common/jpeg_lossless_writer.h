#pragma once
// The lossless JPEG coders behind EncodeJpegLossless16, one a sample width of the IJG builds: each
// takes samples of its own precision only.

#include "tests/common/codec_writers.h"

namespace kcommon {

Bytes EncodeJpegLosslessIjg16(const uint16_t* pixels, int width, int height);
Bytes EncodeJpegLosslessIjg12(const uint16_t* pixels, int width, int height);

}  // namespace kcommon
