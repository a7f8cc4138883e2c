#include "volume/curve_reslice_cache.h"

#include "framework/stage_trace.h"
#include "imaging/image_block.h"
#include "imaging/image_buffer.h"
#include "volume/curve_geometry.h"
#include "volume/line_geometry.h"

#include <algorithm>
#include <cstring>
#include <limits>

bool MCCurveResliceCache::SameLine(const Segment& s, const MCLine& line)
{
    const std::span<const MCPoint> path = line.Path();
    return s.kind == line.m_nKind && s.x0 == line.m_x0 && s.y0 == line.m_y0 && s.x1 == line.m_x1 &&
           s.y1 == line.m_y1 && s.radius == line.m_nRadius && s.path.size() == path.size() &&
           std::equal(path.begin(), path.end(), s.path.begin());
}

void MCCurveResliceCache::Clear()
{
    m_Segments.clear();
    m_Frames.clear();
    m_Joined.clear();
    m_pJoinedBlock = nullptr;
    m_nJoinedCapacity = 0;
    m_nUnchanged = 0;
}

std::unique_ptr<MCImage> MCCurveResliceCache::JoinInPlace(std::unique_ptr<MCImage>& reuse,
                                                          std::span<const MCImage* const> parts,
                                                          std::span<const SampleRange> ranges,
                                                          std::span<const uint64_t> serials, bool grows)
{
    MCImageData* old = reuse ? reuse->GetData() : nullptr;
    if (!old || old != m_pJoinedBlock || parts.size() < 2 || ranges.size() != parts.size())
        return nullptr;
    const fw::Stage stage("join");
    const MCImageData* first = parts[0]->GetData();
    const int bits = first->bitsPerPixel();
    const int64_t height = parts[0]->GetHeight();
    int64_t total = 0;
    for (const MCImage* p : parts) {
        // Parts of another depth or height are joined afresh (a canvas showing through, an error).
        if (p->GetData()->bitsPerPixel() != bits || int64_t(p->GetHeight()) != height)
            return nullptr;
        total += p->GetWidth();
    }
    if (old->bitsPerPixel() != bits || int64_t(old->height()) != height || total == 0 ||
        total > std::numeric_limits<int32_t>::max())
        return nullptr;
    // The header a fresh join gives the canvas: the first part's, at the joined size.
    ImageBlock like{MCImage::CreateCanvasData(first, 1, 1)};
    const size_t offset = MCImage::GetPixelOffset(old);
    if (!like || MCImage::GetPixelOffset(like.get()) != offset)
        return nullptr;
    const size_t bytes = size_t(bits / 8);
    const uint64_t needed = offset + uint64_t(total) * uint64_t(height) * bytes;
    if (needed > std::numeric_limits<uint32_t>::max())
        return nullptr;

    // The leading parts the block holds already stay where they are.
    size_t kept = 0;
    int64_t keptColumns = 0;
    while (kept < parts.size() && kept < m_Joined.size() && serials[kept] == m_Joined[kept]) {
        keptColumns += parts[kept]->GetWidth();
        ++kept;
    }
    const int64_t oldWidth = old->width();

    // A drawing's block grown for a longer image keeps some room, so a rubber segment drawn out
    // further rarely moves it again; any other grows to the size it needs. One that shrinks keeps
    // its bytes.
    MCImageData* d = old;
    if (needed > m_nJoinedCapacity) {
        const size_t room = grows ? JoinRoom(needed) : size_t(needed);
        void* grown = ResizeImageBlockMemory(reuse->DetachData(), room);
        if (!grown) {
            reuse->SetData(old);
            return nullptr;
        }
        d = static_cast<MCImageData*>(grown);
        reuse->SetData(d);
        m_nJoinedCapacity = room;
    }
    unsigned char* t = MCImage::GetDataBits(d);
    // Each row's kept columns move to the row's new start: a wider image moves the last row first,
    // a narrower one the first row first, so no row is written over before it has moved.
    const size_t keptBytes = size_t(keptColumns) * bytes;
    if (keptBytes > 0 && total > oldWidth) {
        for (int64_t i = height - 1; i > 0; --i)
            std::memmove(t + size_t(i * total) * bytes, t + size_t(i * oldWidth) * bytes, keptBytes);
    } else if (keptBytes > 0 && total < oldWidth) {
        for (int64_t i = 1; i < height; ++i)
            std::memmove(t + size_t(i * total) * bytes, t + size_t(i * oldWidth) * bytes, keptBytes);
    }
    for (int64_t i = 0; i < height; ++i) {
        int64_t column = keptColumns;
        for (size_t k = kept; k < parts.size(); ++k) {
            const MCImageData* src = parts[k]->GetData();
            const int64_t sw = src->width();
            std::memcpy(t + size_t(i * total + column) * bytes,
                        MCImage::GetDataBits(src) + size_t(i * sw) * bytes, size_t(sw) * bytes);
            column += sw;
        }
    }
    std::memcpy(d, like.get(), offset);
    d->setWidth(uint32_t(total));
    d->setHeight(uint32_t(height));
    d->setPixelDataSize(uint32_t(uint64_t(total) * uint64_t(height) * bytes));
    int32_t lo = ranges[0].lo, hi = ranges[0].hi;
    for (const SampleRange& r : ranges) {
        lo = std::min(lo, r.lo);
        hi = std::max(hi, r.hi);
    }
    MCImage::SetSampleRange(d, lo, hi);

    std::unique_ptr<MCImage> image = std::move(reuse);
    // The size the image records follows its header again.
    image->SetData(image->DetachData());
    image->SetColorMap(parts[0]->GetColorMap());
    return image;
}

std::unique_ptr<MCImage> MCCurveResliceCache::Reslice(const ResliceStack& stack, MCCurve& curve,
                                                      const SliceFn& slice, ResliceStatus& status,
                                                      std::unique_ptr<MCImage>* reuse, bool grows)
{
    const fw::Stage stage("curve reslice");
    // Reslices made from other frames, another ratio or other offsets are of no use.
    const bool sameStack = m_Frames.size() == stack.frames.size() &&
                           std::equal(m_Frames.begin(), m_Frames.end(), stack.frames.begin()) &&
                           m_dRatio == stack.ratio && m_nOffsetX == curve.m_nOffsetX &&
                           m_nOffsetY == curve.m_nOffsetY;
    if (!sameStack) {
        Clear();
        m_Frames.assign(stack.frames.begin(), stack.frames.end());
        m_dRatio = stack.ratio;
        m_nOffsetX = curve.m_nOffsetX;
        m_nOffsetY = curve.m_nOffsetY;
    }
    const int count = curve.GetSegmentCount();
    // Reslices of segments past the curve's end go.
    m_Segments.resize(size_t(std::max(count, 0)));
    std::vector<const MCImage*> parts;
    std::vector<SampleRange> ranges;
    std::vector<uint64_t> joined;
    m_nResliced = 0;
    for (int i = 0; i < count; ++i) {
        MCLine* line = curve.GetSegment(i);
        if (!line)
            continue;
        Segment& s = m_Segments[size_t(i)];
        if (s.serial == 0 || !SameLine(s, *line)) {
            s = Segment{};
            s.kind = line->m_nKind;
            s.x0 = line->m_x0;
            s.y0 = line->m_y0;
            s.x1 = line->m_x1;
            s.y1 = line->m_y1;
            s.radius = line->m_nRadius;
            const std::span<const MCPoint> path = line->Path();
            s.path.assign(path.begin(), path.end());
            {
                const fw::Stage sliceStage("segment");
                s.image = slice(*line);
            }
            ++m_nResliced;
            if (s.image && s.image->GetData() && line->GetPathCount() != 0) {
                s.resliceWidth = line->m_nResliceWidth;
                s.resliceHeight = line->m_nResliceHeight;
                if (!MCImage::GetSampleRange(s.image->GetData(), s.range.lo, s.range.hi))
                    s.range = SampleRange{};
                s.serial = ++m_nSerial;
            } else {
                // Made again next time, as a reslice of the whole curve would try it again.
                s = Segment{};
                continue;
            }
        } else {
            // What the reslice writes into the line, written again.
            line->m_nResliceWidth = s.resliceWidth;
            line->m_nResliceHeight = s.resliceHeight;
        }
        // The window is the only part of a reslice that follows the current frame.
        MCImageData* d = s.image->GetData();
        d->setWindowCenter(stack.windowCenter);
        d->setWindowWidth(stack.windowWidth);
        line->m_dHorizontalScale = double(s.image->GetWidth()) / line->GetPathCount();
        parts.push_back(s.image.get());
        ranges.push_back(s.range);
        joined.push_back(s.serial);
    }
    std::unique_ptr<MCImage> image;
    if (reuse && *reuse) {
        image = JoinInPlace(*reuse, parts, ranges, joined, grows);
        if (image)
            status = ResliceStatus::Done;
    }
    if (!image) {
        // A drawing's image, which the next steps grow in place, is made with room to grow; any
        // other at the size it needs.
        size_t capacity = 0;
        image = JoinImages(parts, status, ranges, grows ? &capacity : nullptr);
        m_nJoinedCapacity = !image ? 0 : grows ? capacity : size_t(MCImage::GetDataSize(image->GetData()));
    }

    m_nUnchanged = 0;
    if (image) {
        for (size_t k = 0; k < joined.size() && k < m_Joined.size() && joined[k] == m_Joined[k]; ++k)
            m_nUnchanged += parts[k]->GetWidth();
        m_Joined = std::move(joined);
        m_pJoinedBlock = image->GetData();
    } else {
        m_Joined.clear();
        m_pJoinedBlock = nullptr;
        m_nJoinedCapacity = 0;
    }
    return image;
}
