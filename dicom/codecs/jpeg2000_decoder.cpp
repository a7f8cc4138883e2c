#include "dicom/codecs/jpeg2000_decoder.h"

#include "dicom/codecs/codec_message.h"

#include <openjpeg.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct MemoryStream {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->size)
        return OPJ_SIZE_T(-1);
    const size_t n = std::min<size_t>(count, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (count < 0) {
        if (uint64_t(-count) > s->pos)
            return -1;
        s->pos -= size_t(-count);
        return count;
    }
    // Past the end like a file seek: the next read reports the end.
    s->pos = size_t(std::min<uint64_t>(uint64_t(s->pos) + uint64_t(count), s->size));
    return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (position < 0 || uint64_t(position) > s->size)
        return OPJ_FALSE;
    s->pos = size_t(position);
    return OPJ_TRUE;
}

struct Resources {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    ~Resources()
    {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }
};

// Components 0..needed-1 exist, are not subsampled and are at least as large as component 0.
bool ComponentsUsable(const opj_image_t* image, unsigned needed, bool decoded)
{
    if (!image || !image->comps || image->numcomps < needed)
        return false;
    const opj_image_comp_t& first = image->comps[0];
    if (first.w == 0 || first.h == 0)
        return false;
    for (unsigned c = 0; c < needed; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (comp.dx != 1 || comp.dy != 1 || comp.w < first.w || comp.h < first.h)
            return false;
        if (decoded && !comp.data)
            return false;
    }
    return true;
}

// Components 0..needed-1 of a colour image exist and one of them is subsampled.
bool ColourSubsampled(const opj_image_t* image, unsigned needed)
{
    if (!image || !image->comps || needed < 2 || image->numcomps < needed)
        return false;
    for (unsigned c = 0; c < needed; ++c)
        if (image->comps[c].dx != 1 || image->comps[c].dy != 1)
            return true;
    return false;
}

// What OpenJPEG said during one decode, for the caller to read once the library has returned.
// Its handlers run on the caller's thread and, with OPJ_NUM_THREADS set, on threads of its own
// too: they write here, through the handler's user data, under a lock, into fixed buffers. Nothing
// is allocated in a handler, as it may be called because memory is gone.
class DecodeEvents {
public:
    // Where the library tells its failures and warnings (nothing is printed).
    static void OnError(const char* text, void* self) { static_cast<DecodeEvents*>(self)->Keep(text, true); }
    static void OnWarning(const char* text, void* self)
    {
        static_cast<DecodeEvents*>(self)->Keep(text, false);
    }

    // A message of the decoder's own, kept as the last one.
    void Note(const char* text) { Keep(text, false); }
    // An allocation of the decoder's own failed.
    void NoteOutOfMemory()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outOfMemory = true;
    }

    // The last warning or error.
    void CopyLastMessage(char* out, size_t size) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CopyText(m_last, out, size);
    }

    // The decode failed for want of memory, not for what the stream holds. The first error tells:
    // OpenJPEG says "Not enough memory ...", "Cannot allocate ...", or "Cannot decode tile, memory
    // error" alone when setting up a tile failed without a word of its own, which only a failed
    // allocation does there. The same "Cannot decode tile, memory error" closes the data it refuses
    // while setting up a tile (unsupported tile coordinates, "Integer overflow", precinct or
    // code-block counts past 32 bits): then it follows the error that names the data. "Size of tile
    // data exceeds system limits" is both: a tile's sample buffer that cannot be had when the
    // decoding says it (a failed decode follows), a precinct count past 32 bits when the tile set-up
    // says it (the tile error follows).
    bool RanOutOfMemory() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_outOfMemory)
            return true;
        if (m_first[0] == '\0')
            return false;
        if (Contains(m_first, "exceeds system limits"))
            return !m_tileRefusedLater;
        return Contains(m_first, "memory") || Contains(m_first, "alloc");
    }

private:
    static void CopyText(const char* text, char* out, size_t size)
    {
        if (size == 0)
            return;
        size_t n = 0;
        if (text)
            for (; n + 1 < size && text[n] != '\0'; ++n)
                out[n] = text[n];
        out[n] = '\0';
    }

    // `words` (lower case) occur in `text`, letters compared ignoring case.
    static bool Contains(const char* text, const char* words)
    {
        const size_t length = std::strlen(words);
        for (const char* at = text; *at != '\0'; ++at)
            if (strncasecmp(at, words, length) == 0)
                return true;
        return false;
    }

    void Keep(const char* text, bool error)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        CopyText(text, m_last, sizeof m_last);
        if (!error)
            return;
        if (m_first[0] == '\0')
            CopyText(text ? text : "", m_first, sizeof m_first);
        else if (text && Contains(text, "cannot decode tile"))
            m_tileRefusedLater = true;
    }

    mutable std::mutex m_lock;  // a pthread mutex: taking it allocates nothing
    char m_first[160] = {};     // the first error
    char m_last[512] = {};      // the last warning or error
    bool m_tileRefusedLater = false;
    bool m_outOfMemory = false;
};

// A JP2 file begins with its signature box; anything else is taken for a raw codestream.
bool IsJp2File(std::span<const uint8_t> bytes)
{
    static const uint8_t kSignature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                           0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// The decode itself; what the library said is left in `events`, and the library is gone (its
// threads ended) when this returns.
bool Decode(std::span<const uint8_t> codestream, const Jpeg2000Layout& layout, uint8_t* out, size_t outSize,
            Jpeg2000Samples* declared, DecodeEvents& events)
{
    if (declared)
        *declared = Jpeg2000Samples();
    if (codestream.empty() || !out || layout.rows <= 0 || layout.columns <= 0)
        return false;
    const int samples = layout.samplesPerPixel > 0 ? layout.samplesPerPixel : 1;
    const unsigned needed = samples > 1 ? 3u : 1u;

    MemoryStream memory{codestream.data(), codestream.size(), 0};
    Resources r;
    const size_t chunk = std::clamp<size_t>(codestream.size(), 4096, OPJ_J2K_STREAM_CHUNK_SIZE);
    r.stream = opj_stream_create(chunk, OPJ_TRUE);
    if (!r.stream) {
        events.NoteOutOfMemory();
        return false;
    }
    opj_stream_set_user_data(r.stream, &memory, nullptr);
    opj_stream_set_user_data_length(r.stream, codestream.size());
    opj_stream_set_read_function(r.stream, StreamRead);
    opj_stream_set_skip_function(r.stream, StreamSkip);
    opj_stream_set_seek_function(r.stream, StreamSeek);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    r.codec = opj_create_decompress(IsJp2File(codestream) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!r.codec) {
        events.NoteOutOfMemory();
        return false;
    }
    opj_set_info_handler(r.codec, nullptr, nullptr);
    opj_set_warning_handler(r.codec, DecodeEvents::OnWarning, &events);
    opj_set_error_handler(r.codec, DecodeEvents::OnError, &events);
    if (!opj_setup_decoder(r.codec, &parameters))
        return false;
    if (!opj_read_header(r.stream, r.codec, &r.image))
        return false;
    if (!ComponentsUsable(r.image, needed, false)) {
        if (declared)
            declared->subsampled = ColourSubsampled(r.image, needed);
        return false;
    }

    // An image smaller than the data set's frame cannot fill it: fail before decoding. Only the
    // part of a larger image that the frame shows is decoded.
    const opj_image_comp_t& first = r.image->comps[0];
    if (first.w < unsigned(layout.columns) || first.h < unsigned(layout.rows)) {
        events.Note(("JPEG 2000 image of " + std::to_string(first.w) + " x " + std::to_string(first.h) +
                     " does not fill the data set's frame of " + std::to_string(layout.columns) + " x " +
                     std::to_string(layout.rows))
                        .c_str());
        return false;
    }
    // Rows and Columns are 16-bit: no frame is larger. A codestream that says its image is has a
    // damaged size, and the library sets up the whole of its tiles, the part outside the frame
    // too, which for a width near 2^31 took gigabytes and a minute before it failed.
    if (first.w > 65535 || first.h > 65535) {
        events.Note(("JPEG 2000 image of " + std::to_string(first.w) + " x " + std::to_string(first.h) +
                     " is larger than any frame")
                        .c_str());
        return false;
    }
    if (first.w > unsigned(layout.columns) || first.h > unsigned(layout.rows)) {
        const OPJ_INT32 x0 = OPJ_INT32(r.image->x0);
        const OPJ_INT32 y0 = OPJ_INT32(r.image->y0);
        const OPJ_INT32 x1 =
            OPJ_INT32(std::min<uint64_t>(r.image->x1, uint64_t(r.image->x0) + unsigned(layout.columns)));
        const OPJ_INT32 y1 =
            OPJ_INT32(std::min<uint64_t>(r.image->y1, uint64_t(r.image->y0) + unsigned(layout.rows)));
        if (!opj_set_decode_area(r.codec, r.image, x0, y0, x1, y1))
            return false;
    }
    if (!opj_decode(r.codec, r.stream, r.image) || !ComponentsUsable(r.image, needed, true))
        return false;

    if (declared) {
        declared->precision = int(r.image->comps[0].prec);
        declared->isSigned = r.image->comps[0].sgnd != 0;
    }
    const size_t width = std::min<size_t>(r.image->comps[0].w, size_t(layout.columns));
    const size_t height = std::min<size_t>(r.image->comps[0].h, size_t(layout.rows));
    const size_t pixelBytes = needed == 3 ? 3 : (layout.bitsAllocated == 8 ? 1 : 2);
    const size_t stride = size_t(layout.columns) * pixelBytes;
    for (size_t y = 0; y < height; ++y) {
        const uint64_t rowStart = uint64_t(y) * stride;
        if (rowStart >= outSize)
            break;
        const size_t fit = std::min<uint64_t>(width, (outSize - rowStart) / pixelBytes);
        uint8_t* target = out + rowStart;
        if (needed == 3) {
            const OPJ_INT32* red = r.image->comps[0].data + y * r.image->comps[0].w;
            const OPJ_INT32* green = r.image->comps[1].data + y * r.image->comps[1].w;
            const OPJ_INT32* blue = r.image->comps[2].data + y * r.image->comps[2].w;
            for (size_t x = 0; x < fit; ++x) {
                target[3 * x] = uint8_t(red[x]);
                target[3 * x + 1] = uint8_t(green[x]);
                target[3 * x + 2] = uint8_t(blue[x]);
            }
        } else {
            const OPJ_INT32* source = r.image->comps[0].data + y * r.image->comps[0].w;
            if (pixelBytes == 1) {
                for (size_t x = 0; x < fit; ++x)
                    target[x] = uint8_t(source[x]);
            } else {
                for (size_t x = 0; x < fit; ++x) {
                    const uint16_t v = uint16_t(source[x]);
                    target[2 * x] = uint8_t(v);
                    target[2 * x + 1] = uint8_t(v >> 8);
                }
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeJpeg2000Codestream(std::span<const uint8_t> codestream, const Jpeg2000Layout& layout, uint8_t* out,
                              size_t outSize, Jpeg2000Samples* declared)
{
    ClearCodecMessage();
    DecodeEvents events;
    const bool decoded = Decode(codestream, layout, out, outSize, declared, events);
    // Read on the caller's thread, where the frame decoder asks, whichever thread the library
    // failed on.
    char message[512];
    events.CopyLastMessage(message, sizeof message);
    SetCodecMessage(message);
    if (!decoded && events.RanOutOfMemory())
        NoteCodecOutOfMemory();
    return decoded;
}
