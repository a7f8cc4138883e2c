// Decoding one 512x512 16-bit frame (12 significant bits, CT-like) compressed as JPEG lossless
// (SV1), RLE and JPEG 2000 lossless. The streams are made here once. KELVANE_BENCH_TINY=1: 64x64.

#include "dicom/codecs/jpeg2000_decoder.h"
#include "dicom/codecs/jpeg_decoder.h"
#include "dicom/codecs/rle_decoder.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <gdcm-3.0/gdcmjpeg/16/jpeglib.h>
}

namespace {

using Bytes = std::vector<uint8_t>;

int Side()
{
    const char* tiny = std::getenv("KELVANE_BENCH_TINY");
    return tiny && *tiny && *tiny != '0' ? 64 : 512;
}

// A round body in air with soft tissue, bone and noise, as a CT slice looks.
std::vector<uint16_t> Slice(int side)
{
    std::vector<uint16_t> v(size_t(side) * size_t(side));
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = (x - side / 2.0) / side, dy = (y - side / 2.0) / side;
            const double r = std::sqrt(dx * dx + dy * dy);
            double value = r < 0.4 ? 1040 + 30 * std::sin(x * 0.05) : 24;
            if (r > 0.3 && r < 0.34)
                value = 2200;
            seed = seed * 1664525u + 1013904223u;
            value += double((seed >> 16) % 41) - 20;
            v[size_t(y) * size_t(side) + size_t(x)] =
                uint16_t(std::lround(std::fmax(0, std::fmin(4095, value))));
        }
    return v;
}

// ---- JPEG lossless through the 16-bit IJG build ----
struct Destination {
    jpeg_destination_mgr pub;
    Bytes* out;
    JOCTET block[65536];
};

void InitDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->block;
    d->pub.free_in_buffer = sizeof d->block;
}

boolean EmptyOutput(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->block, d->block + sizeof d->block);
    d->pub.next_output_byte = d->block;
    d->pub.free_in_buffer = sizeof d->block;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->block, d->block + (sizeof d->block - d->pub.free_in_buffer));
}

Bytes EncodeJpegLossless(const std::vector<uint16_t>& pixels, int side)
{
    Bytes out;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    auto* dest = new Destination;
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutput;
    dest->pub.term_destination = TermDestination;
    dest->out = &out;
    cinfo.dest = &dest->pub;
    cinfo.image_width = JDIMENSION(side);
    cinfo.image_height = JDIMENSION(side);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.data_precision = 16;
    jpeg_simple_lossless(&cinfo, 1, 0);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(side));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < side; ++x)
            row[size_t(x)] = pixels[size_t(cinfo.next_scanline) * size_t(side) + size_t(x)];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    delete dest;
    return out;
}

// ---- RLE: PackBits of the high-byte and low-byte planes ----
void PackBits(const Bytes& in, Bytes& out)
{
    size_t i = 0;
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
    if (out.size() & 1)
        out.push_back(0x80);
}

Bytes EncodeRle(const std::vector<uint16_t>& pixels)
{
    Bytes high(pixels.size()), low(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        high[i] = uint8_t(pixels[i] >> 8);
        low[i] = uint8_t(pixels[i]);
    }
    Bytes out(64, 0);
    const uint32_t first = 64;
    PackBits(high, out);
    const uint32_t second = uint32_t(out.size());
    PackBits(low, out);
    const uint32_t header[3] = {2, first, second};
    std::memcpy(out.data(), header, sizeof header);
    return out;
}

// ---- JPEG 2000 lossless through OpenJPEG ----
struct OutStream {
    Bytes bytes;
    size_t pos = 0;
};

OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<OutStream*>(user);
    if (s->pos + count > s->bytes.size())
        s->bytes.resize(s->pos + count);
    std::memcpy(s->bytes.data() + s->pos, buffer, count);
    s->pos += count;
    return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<OutStream*>(user);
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

Bytes EncodeJpeg2000(const std::vector<uint16_t>& pixels, int side)
{
    opj_image_cmptparm_t param;
    std::memset(&param, 0, sizeof param);
    param.dx = param.dy = 1;
    param.w = param.h = OPJ_UINT32(side);
    param.prec = 16;
    opj_image_t* image = opj_image_create(1, &param, OPJ_CLRSPC_GRAY);
    image->x1 = image->y1 = OPJ_UINT32(side);
    for (size_t i = 0; i < pixels.size(); ++i)
        image->comps[0].data[i] = pixels[i];
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    if (side < 64)
        parameters.numresolution = 3;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    OutStream out;
    opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, Write);
    opj_stream_set_skip_function(stream, Skip);
    opj_stream_set_seek_function(stream, Seek);
    const bool ok = opj_setup_encoder(codec, &parameters, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? out.bytes : Bytes();
}

struct Streams {
    int side = Side();
    std::vector<uint16_t> pixels = Slice(side);
    Bytes jpeg = EncodeJpegLossless(pixels, side);
    Bytes rle = EncodeRle(pixels);
    Bytes j2k = EncodeJpeg2000(pixels, side);
};

const Streams& Data()
{
    static const Streams streams;
    return streams;
}

bool SameAsSource(const Bytes& frame)
{
    return std::memcmp(frame.data(), Data().pixels.data(), frame.size()) == 0;
}

void BM_JpegLossless16(benchmark::State& state)
{
    const Streams& s = Data();
    Bytes frame(s.pixels.size() * 2);
    for (auto _ : state) {
        int lines = 0;
        DecodeJpegMemory(s.jpeg.data(), s.jpeg.size(), 16, frame.data(), frame.size(), false, &lines);
        benchmark::DoNotOptimize(frame.data());
    }
    if (!SameAsSource(frame))
        state.SkipWithError("decoded frame differs from the source");
    state.counters["stream_bytes"] = double(s.jpeg.size());
}
BENCHMARK(BM_JpegLossless16)->Unit(benchmark::kMillisecond);

void BM_Rle16(benchmark::State& state)
{
    const Streams& s = Data();
    Bytes frame(s.pixels.size() * 2);
    RleFrameLayout layout;
    layout.pixels = s.pixels.size();
    layout.bitsAllocated = 16;
    for (auto _ : state) {
        DecodeRleFragment(s.rle, layout, frame.data(), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
    if (!SameAsSource(frame))
        state.SkipWithError("decoded frame differs from the source");
    state.counters["stream_bytes"] = double(s.rle.size());
}
BENCHMARK(BM_Rle16)->Unit(benchmark::kMillisecond);

void BM_Jpeg2000Lossless16(benchmark::State& state)
{
    const Streams& s = Data();
    Bytes frame(s.pixels.size() * 2);
    Jpeg2000Layout layout;
    layout.rows = layout.columns = s.side;
    layout.bitsAllocated = 16;
    for (auto _ : state) {
        DecodeJpeg2000Codestream(s.j2k, layout, frame.data(), frame.size());
        benchmark::DoNotOptimize(frame.data());
    }
    if (!SameAsSource(frame))
        state.SkipWithError("decoded frame differs from the source");
    state.counters["stream_bytes"] = double(s.j2k.size());
}
BENCHMARK(BM_Jpeg2000Lossless16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
