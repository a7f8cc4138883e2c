/*
 * Decodes RLE Lossless fragments through a PackBits routine, and finds the bytes of each
 * encapsulated frame among the Pixel Data items for all the compressed-frame codecs.
 * GetEncapsulatedFrame asks GetEncapsulatedFrameItems for an item range [first, last), then hands
 * out a single item's bytes directly or joins several into the caller's vector. Item 0 is the
 * basic offset table and fragments start at item 1. The range comes from joining every fragment of
 * a one-frame set, else the offset table, else stream start markers, else one item per frame.
 * Running out of memory while locating or joining gives false rather than an exception.
 */
#include "dicom/codecs/rle_decoder.h"

#include "dicom/pixel_module.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

uint32_t ReadLE32(const uint8_t* p)
{
    // Little endian: p[0] is the lowest byte.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The header is sixteen 32-bit numbers, the segment count and up to 15 offsets, hence
// kMaxRleSegments.
constexpr size_t kRleHeaderSize = 64;
constexpr uint32_t kMaxRleSegments = 15;

}  // namespace

size_t DecodePackBits(std::span<const uint8_t> src, uint8_t* dst, size_t count, size_t stride)
{
    const uint8_t* in = src.data();
    const uint8_t* const end = in + src.size();
    size_t written = 0;
    if (stride == 1) {
        // With stride 1 the runs are contiguous, so whole runs go through memcpy and memset.
        while (written < count && in < end) {
            const int n = int8_t(*in++);
            if (n >= 0) {
                // A literal that claims more bytes than remain is cut to the input left.
                size_t run = std::min<size_t>(size_t(n) + 1, size_t(end - in));
                run = std::min(run, count - written);
                std::memcpy(dst + written, in, run);
                // The input advances by the full literal even when the target is full already.
                in += std::min<size_t>(size_t(n) + 1, size_t(end - in));
                written += run;
            } else if (n != -128) {
                // A repeat code as the last input byte has no value to repeat, so decoding stops.
                if (in == end)
                    break;
                // Example: code byte FD is -3, so the next byte is written 1 - (-3) = 4 times, or
                // fewer if count is reached.
                const size_t run = std::min<size_t>(size_t(1 - n), count - written);
                std::memset(dst + written, *in++, run);
                written += run;
            }
        }
        return written;
    }
    while (written < count && in < end) {
        const int n = int8_t(*in++);
        if (n >= 0) {
            // As above, the input skips the whole literal even when only take bytes fit.
            size_t run = std::min<size_t>(size_t(n) + 1, size_t(end - in));
            const size_t take = std::min(run, count - written);
            for (size_t k = 0; k < take; ++k)
                dst[(written + k) * stride] = in[k];
            in += run;
            written += take;
        } else if (n != -128) {
            if (in == end)
                break;
            const uint8_t value = *in++;
            const size_t run = std::min<size_t>(size_t(1 - n), count - written);
            for (size_t k = 0; k < run; ++k)
                dst[(written + k) * stride] = value;
            written += run;
        }
    }
    return written;
}

bool DecodeRleFragment(std::span<const uint8_t> fragment, const RleFrameLayout& layout, uint8_t* out,
                       size_t outSize)
{
    if (fragment.size() < kRleHeaderSize)
        return false;
    if (layout.bitsAllocated != 8 && layout.bitsAllocated != 16)
        return false;
    const uint8_t* header = fragment.data();
    const uint32_t segments = ReadLE32(header);
    if (segments == 0 || segments > kMaxRleSegments)
        return false;
    // A 16-bit sample takes one segment per byte, so only one sample per pixel in exactly two
    // segments is read.
    if (layout.bitsAllocated == 16 && segments != 2)
        return false;

    // One slot past the segments holds the end of the fragment, so segment s always spans
    // offsets[s] to offsets[s + 1].
    uint64_t offsets[kMaxRleSegments + 1];
    for (uint32_t s = 0; s < segments; ++s) {
        offsets[s] = ReadLE32(header + 4 * (s + 1));
        // Every offset lies past the header, inside the fragment and above the one before it, so
        // no segment is empty and no span length underflows.
        if (offsets[s] < kRleHeaderSize || offsets[s] >= fragment.size())
            return false;
        if (s > 0 && offsets[s] <= offsets[s - 1])
            return false;
    }
    offsets[segments] = fragment.size();

    const uint64_t pixels = layout.pixels;
    auto segmentBytes = [&](uint32_t s) {
        return fragment.subspan(size_t(offsets[s]), size_t(offsets[s + 1] - offsets[s]));
    };

    if (layout.bitsAllocated == 16) {
        // Each sample takes two bytes; a frame buffer shorter than P samples takes what fits.
        const uint64_t samples = std::min<uint64_t>(pixels, outSize / 2);
        // High bytes go to odd addresses and low bytes to even ones, giving little-endian words.
        // Example: outSize 5 allows 2 samples, so byte 4 stays zero.
        DecodePackBits(segmentBytes(0), out + 1, size_t(samples), 2);  // high bytes
        DecodePackBits(segmentBytes(1), out, size_t(samples), 2);      // low bytes
        return true;
    }

    // Interleaved decoding needs one segment per sample; any other count is read plane after plane
    // below.
    if (layout.interleaved && layout.samplesPerPixel > 1 && segments == uint32_t(layout.samplesPerPixel)) {
        const uint64_t stride = uint64_t(layout.samplesPerPixel);
        for (uint32_t s = 0; s < segments; ++s) {
            if (outSize <= s)
                break;
            // Pixels whose sample s lies inside the buffer.
            const uint64_t fit = (outSize - s + stride - 1) / stride;
            DecodePackBits(segmentBytes(s), out + s, size_t(std::min(pixels, fit)), size_t(stride));
        }
        return true;
    }

    for (uint32_t s = 0; s < segments; ++s) {
        // Example: 100 pixels and outSize 250: segment 2 starts at 200 and gets 50 bytes; segment
        // 3 would start past the end and ends the loop.
        const uint64_t start = uint64_t(s) * pixels;
        if (start >= outSize)
            break;
        const uint64_t target = std::min<uint64_t>(pixels, outSize - start);
        DecodePackBits(segmentBytes(s), out + start, size_t(target), 1);
    }
    return true;
}

// ---- shared by the compressed-frame decoders ---------------------------------------------------

namespace {

bool ItemUsable(const CDicomTag* item)
{
    // An item with no bytes, zero length or undefined length gives nothing to decode.
    return item && item->GetBytes() && item->GetLength() != 0 && item->GetLength() != kUndefinedLength;
}

uint32_t ItemLength(const CDicomTag* item) { return ItemUsable(item) ? item->GetLength() : 0; }

bool JoinItems(const CDicomTag7FE0* pixelData, size_t first, size_t last, std::vector<uint8_t>& joined)
{
    uint64_t total = 0;
    for (size_t i = first; i < last; ++i)
        total += ItemLength(pixelData->GetChild(i));
    // Nothing to join, or more than a 32-bit frame can hold, is refused before any memory is
    // reserved.
    if (total == 0 || total > 0xFFFFFFFFull)
        return false;
    joined.clear();
    joined.reserve(size_t(total));
    for (size_t i = first; i < last; ++i) {
        const CDicomTag* item = pixelData->GetChild(i);
        // Unusable items are skipped here as they added nothing to total, so the reserved size
        // matches.
        if (ItemUsable(item))
            joined.insert(joined.end(), item->GetBytes(), item->GetBytes() + item->GetLength());
    }
    return true;
}

// Items [first, last) of frame `index` by the basic offset table, whose offsets count from the
// first byte of the first fragment's item header (8 bytes per item header). False when the table
// has no entry per frame or its entry matches no item.
bool FramesByOffsetTable(const CDicomTag7FE0* pixelData, size_t index, size_t frames, size_t& first,
                         size_t& last)
{
    const CDicomTag* table = pixelData->GetChild(0);
    // The table needs a 4-byte entry for each frame; more entries are allowed.
    if (!ItemUsable(table) || table->GetLength() / 4 < frames)
        return false;
    auto entry = [&](size_t k) {
        const uint8_t* p = table->GetBytes() + 4 * k;
        return uint64_t(p[0]) | (uint64_t(p[1]) << 8) | (uint64_t(p[2]) << 16) | (uint64_t(p[3]) << 24);
    };
    const uint64_t begin = entry(index);
    // The last frame's range is open-ended and runs to the last item.
    const uint64_t end = index + 1 < frames ? entry(index + 1) : UINT64_MAX;
    // Entries that do not ascend give no range and send the caller to the start markers.
    if (begin >= end)
        return false;
    first = last = 0;
    // Example: fragments of 100 and 50 bytes sit at positions 0 and 108, and the item after them
    // at 166.
    uint64_t position = 0;
    for (size_t i = 1; i < pixelData->GetChildCount(); ++i) {
        // Fragments start at item 1, so first = 0 stays free to mean not found yet; a begin that
        // matches no item's position leaves it 0.
        if (position == begin && !first)
            first = i;
        if (first && position >= end)
            break;
        if (first)
            last = i + 1;
        // An unusable item adds only its 8-byte header.
        position += 8 + ItemLength(pixelData->GetChild(i));
    }
    return first != 0;
}

// Without an offset table: a frame's first fragment begins with the stream's start marker (JPEG
// SOI, or the JPEG 2000 SOC followed by SIZ). Used only when exactly one such fragment per frame
// is found.
void FramesByStartMarker(const CDicomTag7FE0* pixelData, size_t index, size_t frames, size_t& first,
                         size_t& last)
{
    first = last = 0;
    std::vector<size_t> starts;
    const size_t items = pixelData->GetChildCount();
    for (size_t i = 1; i < items; ++i) {
        const CDicomTag* item = pixelData->GetChild(i);
        if (!ItemUsable(item) || item->GetLength() < 4)
            continue;
        const uint8_t* p = item->GetBytes();
        // JPEG SOI (FF D8) followed by a marker, or JPEG 2000 SOC (FF 4F) followed by SIZ (FF 51).
        if ((p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) ||
            (p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51))
            starts.push_back(i);
    }
    // The first start must be item 1, so that no fragment before the first frame is dropped.
    if (starts.size() != frames || starts[0] != 1)
        return;
    first = starts[index];
    last = index + 1 < frames ? starts[index + 1] : items;
}

}  // namespace

bool GetEncapsulatedFrameItems(const CDicomTag7FE0* pixelData, int index, int frameCount, size_t& first,
                               size_t& last)
{
    first = last = 0;
    if (!pixelData || index < 0)
        return false;
    const size_t items = pixelData->GetChildCount();
    const size_t fragments = items > 0 ? items - 1 : 0;
    const size_t frames = frameCount > 0 ? size_t(frameCount) : 1;
    // One frame over several fragments takes every fragment, without the offset table.
    if (fragments > frames && frames == 1 && index == 0) {
        first = 1;
        last = items;
        return true;
    }
    if (fragments > frames && size_t(index) < frames) {
        size_t from = 0, to = 0;
        // FramesByStartMarker grows a vector, which can throw bad_alloc.
        try {
            if (!FramesByOffsetTable(pixelData, size_t(index), frames, from, to))
                FramesByStartMarker(pixelData, size_t(index), frames, from, to);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (from && to > from) {
            first = from;
            last = to;
            return true;
        }
    }
    // Fallback of one item per frame: frame index is item index + 1, false when that item does not
    // exist.
    if (size_t(index) + 1 >= items)
        return false;
    first = size_t(index) + 1;
    last = first + 1;
    return true;
}

bool GetEncapsulatedFrame(const CDicomTag7FE0* pixelData, int index, int frameCount,
                          std::vector<uint8_t>& joined, std::span<const uint8_t>& bytes)
{
    bytes = {};
    size_t first = 0, last = 0;
    if (!GetEncapsulatedFrameItems(pixelData, index, frameCount, first, last))
        return false;
    // A single item is handed out as a span over the item's own bytes; joined is left as it was.
    if (last == first + 1) {
        const CDicomTag* item = pixelData->GetChild(first);
        if (!ItemUsable(item))
            return false;
        bytes = std::span<const uint8_t>(item->GetBytes(), item->GetLength());
        return true;
    }
    try {
        if (!JoinItems(pixelData, first, last, joined))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // These bytes stay valid only while joined is not changed or destroyed.
    bytes = std::span<const uint8_t>(joined.data(), joined.size());
    return true;
}
