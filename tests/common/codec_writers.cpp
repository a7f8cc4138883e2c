/*
 * Makes compressed pixel data in memory for tests. EncodeJ2k drives OpenJPEG through a stream
 * whose write, skip and seek callbacks grow an OutStream byte vector. WithJ2kSizes and
 * WithSmallestJ2kCodeBlocks patch bytes of a finished codestream, and EncodeJpegLossless16 chooses
 * the 12- or 16-bit coder. EncodeRle16 splits samples into high and low byte planes and packs each
 * with PackBits behind a 64-byte header.
 */
#include "tests/common/codec_writers.h"
#include "tests/common/jpeg_lossless_writer.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kcommon {

namespace {

// ---- OpenJPEG output into a growing byte vector ----
struct OutStream {
    // Grows as data is written. pos may lie before the end after a seek.
    Bytes bytes;
    size_t pos = 0;
};

OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    // Grows only as far as pos + count and overwrites bytes already there, so a seek back followed
    // by a write replaces them.
    if (s->pos + count > s->bytes.size())
        s->bytes.resize(s->pos + count);
    std::memcpy(s->bytes.data() + s->pos, buffer, count);
    s->pos += count;
    return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    // A skip past the end zero-fills the gap.
    s->pos = size_t(OPJ_OFF_T(s->pos) + count);
    if (s->pos > s->bytes.size())
        s->bytes.resize(s->pos);
    return count;
}

OPJ_BOOL Seek(OPJ_OFF_T position, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    s->pos = size_t(position);
    if (s->pos > s->bytes.size())
        s->bytes.resize(s->pos);
    return OPJ_TRUE;
}

}  // namespace

Bytes EncodeJ2k(unsigned width, unsigned height, unsigned precision, bool isSigned,
                const std::vector<J2kComponent>& comps, int numResolutions)
{
    std::vector<opj_image_cmptparm_t> params(comps.size());
    for (size_t c = 0; c < comps.size(); ++c) {
        std::memset(&params[c], 0, sizeof params[c]);
        params[c].dx = comps[c].dx;
        params[c].dy = comps[c].dy;
        // Component sizes round up: width 5 with dx 2 gives 3 samples.
        params[c].w = (width + comps[c].dx - 1) / comps[c].dx;
        params[c].h = (height + comps[c].dy - 1) / comps[c].dy;
        params[c].prec = precision;
        params[c].sgnd = isSigned ? 1 : 0;
    }
    // Three components are marked sRGB; any other count is grey.
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), params.data(),
                                          comps.size() == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image)
        return {};
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    for (size_t c = 0; c < comps.size(); ++c)
        std::copy(comps[c].samples.begin(), comps[c].samples.end(), image->comps[c].data);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One layer at rate 0 gives lossless output, and tcp_mct 0 applies no colour transform.
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    if (numResolutions > 0)
        parameters.numresolution = numResolutions;
    parameters.tcp_mct = 0;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    OutStream out;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, Write);
    opj_stream_set_skip_function(stream, Skip);
    opj_stream_set_seek_function(stream, Seek);
    // The && chain stops at the first failing step, and all three objects are destroyed afterwards
    // either way.
    const bool ok = opj_setup_encoder(codec, &parameters, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? out.bytes : Bytes();
}

Bytes WithJ2kSizes(Bytes b, uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight)
{
    // SIZ follows SOC: Xsiz, Ysiz at 8 and 12, XTsiz, YTsiz at 24 and 28.
    if (b.size() < 32 || b[2] != 0xFF || b[3] != 0x51)
        return {};
    const std::pair<size_t, uint32_t> fields[] = {
        {8, width}, {12, height}, {24, tileWidth}, {28, tileHeight}};
    for (const auto& [at, v] : fields)
        for (size_t k = 0; k < 4; ++k)
            b[at + k] = uint8_t(v >> (24 - 8 * k));
    return b;
}

Bytes WithSmallestJ2kCodeBlocks(Bytes b)
{
    // Patches the first FF 52 (COD) found, and returns empty when none lies within reach of offset
    // 11.
    for (size_t i = 2; i + 12 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0x52) {
            b[i + 10] = 0;  // code-block width and height exponents, less 2
            b[i + 11] = 0;
            return b;
        }
    return {};
}

Bytes EncodeJpegLossless16(const uint16_t* pixels, int width, int height, int precision)
{
    // Any precision other than 12 or 16 gives empty bytes.
    switch (precision) {
    case 16: return EncodeJpegLosslessIjg16(pixels, width, height);
    case 12: return EncodeJpegLosslessIjg12(pixels, width, height);
    default: return {};
    }
}

// Runs of 2..128 equal bytes become the code 1 − run and then the byte; a run of 3 gives FE.
// Literals of up to 128 bytes stop before a repeated pair and are preceded by length − 1. For
// example, {1,2,3,3,3} gives 01 01 02 FE 03, which is 5 bytes and so gets 80 appended.
void PackBits(const Bytes& in, Bytes& out)
{
    size_t i = 0;
    const size_t start = out.size();
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < in.size() && literal < 128 &&
               !(i + literal + 1 < in.size() && in[i + literal] == in[i + literal + 1]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), in.begin() + long(i), in.begin() + long(i + literal));
        i += literal;
    }
    // Parity is counted from start, so bytes already in out do not affect the padding.
    if ((out.size() - start) & 1)
        out.push_back(0x80);
}

Bytes EncodeRle16(const uint16_t* pixels, size_t count)
{
    Bytes high(count), low(count);
    for (size_t i = 0; i < count; ++i) {
        high[i] = uint8_t(pixels[i] >> 8);
        low[i] = uint8_t(pixels[i]);
    }
    Bytes out(64, 0);
    const uint32_t first = 64;
    PackBits(high, out);
    const uint32_t second = uint32_t(out.size());
    PackBits(low, out);
    // Segment count 2, then the offsets of the two segments, copied in the host's byte order over
    // the zeroed header.
    const uint32_t header[3] = {2, first, second};
    std::memcpy(out.data(), header, sizeof header);
    return out;
}

}  // namespace kcommon
