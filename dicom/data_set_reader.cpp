// The data-set reader: DICOM bytes from an open file, a whole-file buffer or a growing buffer into
// the element tree of one CDicomHeader.
//
// The byte order is a template parameter of every step that reads multi-byte numbers, so each
// step is written once and instantiated for little and big endian. The one place where the order
// can change in the middle of a read (a bare data set that carries its own transfer syntax) hands
// the rest of the element loop to the other instantiation.
//
// Every length and count read from the input is checked against what the input (or the enclosing
// defined-length item or sequence) really holds before it is used.

#include "dicom/data_set_reader.h"
#include "dicom/dicom_header.h"
#include "dicom/encoded_length.h"
#include "dicom/dicom_tag.h"
#include "dicom/pixel_module.h"
#include "dicom/tag_array.h"
#include "dicom/value_representation.h"

#include <QLatin1String>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// DataSetReader binds one CDicomHeader to one CReaderInput. Every read goes through
// EnsureAvailable, then Peek or ReadInto, then Advance, so the position, the container limit and
// (in buffer modes) the buffered size stay in step. ParseFile settles Part 10 versus raw input,
// byte order and VR mode, then runs the element loop. That loop recurses through ReadSequence,
// ReadItem and ReadItemElement for nested items and hands Pixel Data either to frame splitting or
// to fragment reading. LimitScope and the Depth guard tie the readable end and the nesting count
// to each container. Failures return false up the chain, and the two entry points turn bad_alloc
// into an empty element list.
constexpr uint16_t kItemGroup = 0xFFFE;
constexpr uint16_t kItem = 0xE000;
constexpr uint16_t kItemDelimiter = 0xE00D;
constexpr uint16_t kSequenceDelimiter = 0xE0DD;
constexpr int kMaxSequenceDepth = 64;
// This is the size of the file-mode read-ahead window; ReadInto sends values this large or larger
// straight to the file.
constexpr size_t kFileChunk = 16 * 1024;

// An element whose value comes from the stream. The key constructor gives (gggg,0000) a default
// 4-byte group-length value; left in place, it would disagree with the length read next and let
// later readers of the value run past its block.
CDicomTag* NewStreamElement(uint16_t g, uint16_t e)
{
    CDicomTag* tag = new (std::nothrow) CDicomTag(g, e);
    if (tag && tag->GetBytes())
        tag->SetRawValue(0, 0, TagBytes());
    return tag;
}

// The bytes are decoded whatever the host's order. For example, bytes 10 00 read as 0x0010 here
// and as 0x1000 in BigEndian.
struct LittleEndian {
    static constexpr bool kLittle = true;
    static uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
    static uint32_t U32(const uint8_t* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
};

struct BigEndian {
    static constexpr bool kLittle = false;
    static uint16_t U16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
    static uint32_t U32(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
};

// A trailing partial unit is left as it is. With n = 5, bytes 0-1 and 2-3 are swapped and byte 4
// is unchanged.
void Swap16Block(uint8_t* p, size_t n)
{
    for (size_t i = 0; i + 1 < n; i += 2)
        std::swap(p[i], p[i + 1]);
}

void Swap32Block(uint8_t* p, size_t n)
{
    for (size_t i = 0; i + 3 < n; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

void Swap64Block(uint8_t* p, size_t n)
{
    for (size_t i = 0; i + 7 < n; i += 8)
        std::reverse(p + i, p + i + 8);
}

bool IsLongLengthVR(const QString& vr)
{
    // A VR missing from the table counts as having a two-byte length.
    const VRInfo* info = FindVRInfo(vr);
    return info && info->longLength;
}

bool IsPixelDataKey(uint16_t g, uint16_t e) { return g == 0x7FE0 && e == 0x0010; }

}  // namespace

// This loops over short pread results, retries on EINTR, and fails on an error or on end of file
// (zero bytes) before the span is full.
bool ReadFullyAt(int fd, int64_t offset, std::span<uint8_t> out)
{
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = pread(fd, out.data() + done, out.size() - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

bool CReaderInput::Allocate(int64_t capacity)
{
    Release();
    // A zero capacity asks for one byte, so malloc(0) returning null is not taken for a failure.
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(capacity, 1))));
    if (!block)
        return false;
    m_pOwned = block;
    m_pData = block;
    return true;
}

bool CReaderInput::Grow(int64_t newCapacity)
{
    // Only an owned block can grow; borrowed input has no block to realloc.
    if (!m_pOwned)
        return false;
    auto* block = static_cast<uint8_t*>(std::realloc(m_pOwned, size_t(newCapacity)));
    if (!block)
        return false;
    m_pOwned = block;
    m_pData = block;
    return true;
}

void CReaderInput::Borrow(std::span<const uint8_t> bytes)
{
    Release();
    m_pData = bytes.data();
    // Borrowed bytes count as fully buffered, so EnsureAvailable never tries to grow them.
    buffered = int64_t(bytes.size());
}

void CReaderInput::Release()
{
    // Only the owned block is freed; borrowed memory is just forgotten.
    std::free(m_pOwned);
    m_pOwned = nullptr;
    m_pData = nullptr;
    buffered = 0;
}

// ---------------------------------------------------------------------------------------------
// Input: the three modes behind one interface. Positions are offsets from the start of the input.

class DataSetReader {
public:
    DataSetReader(CDicomHeader& header, CReaderInput& input, FILE* file, const ReaderOptions& options)
        : h(header), in(input), opt(options), m_pFile(file), m_nFd(file ? fileno(file) : -1)
    {
        m_nLimit = in.size;
    }
    ~DataSetReader()
    {
        // The open file mirrors the reader's position, as a sequential reader would leave it.
        if (m_pFile && !in.HasBuffer())
            fseeko(m_pFile, off_t(std::min<int64_t>(in.position, in.size)), SEEK_SET);
    }

    bool ParseFile();
    bool ReadElements();

private:
    // ---- input ---------------------------------------------------------------------------
    bool BufferMode() const { return in.HasBuffer(); }
    int64_t Pos() const { return in.position; }
    void Advance(int64_t n) { in.position += n; }
    // The syntax of the elements being read: the data set's, but implicit VR inside the items of
    // a sequence of unknown VR.
    bool ExplicitVR() const { return h.m_bExplicitVR && !m_bImplicitItems; }

    // n bytes at the position lie inside the input and the enclosing container (buffer modes:
    // the buffer is grown to hold them).
    bool EnsureAvailable(uint64_t n);
    bool FillBuffer(uint64_t n);
    // Pointer to n bytes at offset p, valid until the next input call; null on a read failure.
    // The caller has checked availability.
    const uint8_t* Peek(int64_t p, size_t n);
    bool ReadInto(int64_t p, uint8_t* dst, size_t n);
    bool ReadRaw(int64_t p, uint8_t* dst, size_t n);

    template <class E>
    bool ReadTagKey(uint16_t& g, uint16_t& e);
    template <class E>
    bool ReadUInt32(uint32_t& v);
    template <class E>
    bool ReadItemKey(uint16_t& g, uint16_t& e)
    {
        return ReadTagKey<E>(g, e);
    }
    template <class E>
    bool PeekDelimiter(uint16_t element);
    bool SkipDelimiter();

    // ---- syntax ------------------------------------------------------------------------------
    bool ProbeLittleEndian();
    bool ProbeBigEndian();
    bool IsPapyrusFile();
    bool ReadMetaGroup();
    template <class E>
    bool ReadElementsFrom(bool haveKey, uint16_t g, uint16_t e);
    bool ReadElementsInOrder();
    template <class E>
    bool ReadVRAndLength(CDicomTag* tag);
    template <class E>
    bool ReadSequence(CDicomTag* seq);
    template <class E>
    bool ReadItem(CDicomTag* item);
    enum class ItemElement { Failed, Read, EndOfInput };
    template <class E>
    ItemElement ReadItemElement(CDicomTag* item);
    template <class E>
    bool ReadEncapsulatedPixelData(CDicomTag* pixel);
    template <class E>
    bool ReadOffsetTable(CDicomTag* pixel);
    template <class E>
    bool ReadFragments(CDicomTag* pixel);
    template <class E>
    bool ReadFragmentItem(CDicomTag* pixel, uint16_t g, uint16_t e, uint32_t length);
    template <class E>
    bool ReadValue(CDicomTag* tag, uint32_t length);
    template <class E>
    bool ReadPixelFrames(CDicomTag7FE0* pixel, uint32_t length);
    bool TakeTrailingBlock();
    void DropElements();
    bool IsSequenceLike(const CDicomTag* tag, uint32_t length) const;

    // Narrows the readable end to a defined-length container for its lifetime.
    class LimitScope {
    public:
        // The limit only ever narrows. With a limit of 1000, position 900 and length 200, the
        // limit stays 1000, so a container that claims more than its parent holds is cut at the
        // parent's end.
        LimitScope(DataSetReader& r, uint64_t length) : m_r(r), m_old(r.m_nLimit)
        {
            const uint64_t end = uint64_t(r.Pos()) + length;
            if (end < uint64_t(r.m_nLimit))
                r.m_nLimit = int64_t(end);
        }
        ~LimitScope() { m_r.m_nLimit = m_old; }

    private:
        DataSetReader& m_r;
        int64_t m_old;
    };

    CDicomHeader& h;
    CReaderInput& in;
    const ReaderOptions& opt;
    FILE* m_pFile;
    int m_nFd;
    bool m_bImplicitItems = false;
    int64_t m_nLimit = 0;          // readable end: the input size or the end of the enclosing container
    int m_nDepth = 0;              // sequence nesting
    // EnsureAvailable sets this flag, and ReadSequence clears it before each item. It lets a
    // DICOMDIR cut short be told apart from other failures.
    bool m_bPastInputEnd = false;  // a read asked for bytes beyond the end of the input
    // File mode read-ahead window over [m_nWindowStart, m_nWindowStart + m_Window.size()).
    std::vector<uint8_t> m_Window;
    int64_t m_nWindowStart = 0;
    size_t m_nWindowLength = 0;
};

bool DataSetReader::EnsureAvailable(uint64_t n)
{
    const uint64_t end = uint64_t(Pos()) + n;
    // end < n catches wrap-around. The past-end flag is set before the limit check, so it records
    // input exhaustion even when a container limit would reject the read anyway.
    if (end < n || end > uint64_t(in.size))
        m_bPastInputEnd = true;
    if (end < n || end > uint64_t(m_nLimit))
        return false;
    if (!BufferMode())
        return true;
    while (uint64_t(in.buffered) < end) {
        // When everything is already buffered, the missing bytes do not exist.
        if (in.buffered >= in.size)
            return false;
        if (!FillBuffer(end - uint64_t(in.buffered)))
            return false;
    }
    return true;
}

bool DataSetReader::FillBuffer(uint64_t n)
{
    const int64_t left = in.size - in.buffered;
    // The buffer grows by at least 4096 bytes but never past the input. With 1000 buffered, size
    // 10000 and 10 bytes wanted, it grows by 4096 to 5096.
    const int64_t grow = std::min<int64_t>(left, int64_t(std::max<uint64_t>(4096, n)));
    if (grow <= 0)
        return false;
    if (!in.Grow(in.buffered + grow))
        return false;
    if (!ReadRaw(in.buffered, in.Writable() + in.buffered, size_t(grow))) {
        // A failed read mid-growth drops every element read so far.
        DropElements();
        return false;
    }
    in.buffered += grow;
    return true;
}

bool DataSetReader::ReadRaw(int64_t p, uint8_t* dst, size_t n)
{
    // Without a file, nothing exists beyond the buffer.
    if (!m_pFile)
        return false;
    if (m_nFd >= 0)
        return ReadFullyAt(m_nFd, p, std::span<uint8_t>(dst, n));
    if (fseeko(m_pFile, off_t(p), SEEK_SET) != 0)
        return false;
    return fread(dst, 1, n, m_pFile) == n;
}

const uint8_t* DataSetReader::Peek(int64_t p, size_t n)
{
    // In buffer mode the pointer goes straight into the buffer, which EnsureAvailable has already
    // grown.
    if (BufferMode())
        return in.Data() + p;
    if (p >= m_nWindowStart && uint64_t(p - m_nWindowStart) + n <= m_nWindowLength)
        return m_Window.data() + (p - m_nWindowStart);
    // A window miss reloads the window at p with max(n, kFileChunk) bytes, capped at what is left
    // of the input. A resize can move the window, so earlier pointers go stale.
    const size_t want = size_t(std::min<int64_t>(in.size - p, int64_t(std::max(n, kFileChunk))));
    if (want < n)
        return nullptr;
    if (m_Window.size() < want)
        m_Window.resize(want);
    // A failed read empties the window so that stale bytes are never served.
    if (!ReadRaw(p, m_Window.data(), want)) {
        m_nWindowLength = 0;
        return nullptr;
    }
    m_nWindowStart = p;
    m_nWindowLength = want;
    return m_Window.data();
}

bool DataSetReader::ReadInto(int64_t p, uint8_t* dst, size_t n)
{
    if (n == 0)
        return true;
    if (BufferMode()) {
        std::memcpy(dst, in.Data() + p, n);
        return true;
    }
    if (p >= m_nWindowStart && uint64_t(p - m_nWindowStart) + n <= m_nWindowLength) {
        std::memcpy(dst, m_Window.data() + (p - m_nWindowStart), n);
        return true;
    }
    if (n >= kFileChunk)
        return ReadRaw(p, dst, n);  // large values go straight to their block
    const uint8_t* src = Peek(p, n);
    if (!src)
        return false;
    std::memcpy(dst, src, n);
    return true;
}

template <class E>
bool DataSetReader::ReadTagKey(uint16_t& g, uint16_t& e)
{
    if (!EnsureAvailable(4))
        return false;
    // The position moves only after all four bytes have been read.
    const uint8_t* p = Peek(Pos(), 4);
    if (!p)
        return false;
    g = E::U16(p);
    e = E::U16(p + 2);
    Advance(4);
    return true;
}

template <class E>
bool DataSetReader::ReadUInt32(uint32_t& v)
{
    if (!EnsureAvailable(4))
        return false;
    const uint8_t* p = Peek(Pos(), 4);
    if (!p)
        return false;
    v = E::U32(p);
    Advance(4);
    return true;
}

template <class E>
bool DataSetReader::PeekDelimiter(uint16_t element)
{
    // The position does not move, and the check is also false when no 4 bytes are left.
    if (!EnsureAvailable(4))
        return false;
    const uint8_t* p = Peek(Pos(), 4);
    return p && E::U16(p) == kItemGroup && E::U16(p + 2) == element;
}

bool DataSetReader::SkipDelimiter()
{
    if (!EnsureAvailable(8))
        return false;
    // A delimiter is a 4-byte key plus a 4-byte length; the length is not checked.
    Advance(8);
    return true;
}

// ---- syntax detection ---------------------------------------------------------------------

bool DataSetReader::ProbeLittleEndian()
{
    if (!EnsureAvailable(4))
        return false;
    const uint8_t* p = Peek(Pos(), 4);
    // Both halves of the first key must be at most 0x0028. Bytes 08 00 05 00 pass as little endian
    // (0x0008, 0x0005) but fail as big endian (0x0800).
    return p && LittleEndian::U16(p) <= 0x0028 && LittleEndian::U16(p + 2) <= 0x0028;
}

bool DataSetReader::ProbeBigEndian()
{
    if (!EnsureAvailable(4))
        return false;
    const uint8_t* p = Peek(Pos(), 4);
    return p && BigEndian::U16(p) <= 0x0028 && BigEndian::U16(p + 2) <= 0x0028;
}

bool DataSetReader::IsPapyrusFile()
{
    static const char kPapyrus[] = "PAPYRUS";
    // The first seven preamble bytes are compared with "PAPYRUS", ignoring case.
    for (int i = 0; i < 7; ++i) {
        uint8_t c = h.m_Preamble[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(kPapyrus[i]))
            return false;
    }
    return true;
}

bool DataSetReader::ParseFile()
{
    // Input under 132 bytes cannot hold a preamble and the magic, so it is read from offset 0 as
    // raw implicit VR.
    if (in.size < 132) {
        h.m_bPart10 = false;
        h.m_bExplicitVR = false;
        if (ProbeLittleEndian())
            h.m_bLittleEndian = true;
        else if (ProbeBigEndian())
            h.m_bLittleEndian = false;
        else
            return false;
    } else {
        if (!EnsureAvailable(132) || !ReadInto(Pos(), h.m_Preamble, 128) ||
            !ReadInto(Pos() + 128, reinterpret_cast<uint8_t*>(h.m_Magic), 4))
            return false;
        h.m_Magic[4] = 0;
        // Papyrus files are not read.
        if (IsPapyrusFile())
            return false;
        if (std::memcmp(h.m_Magic, "DICM", 4) == 0) {
            in.position = 132;
            h.m_bPart10 = true;
            // The first meta key after the magic must pass one of the two probes.
            if (!ProbeLittleEndian() && !ProbeBigEndian())
                return false;
            if (!ReadMetaGroup())
                return false;
            h.ApplyTransferSyntax();
        } else {
            h.m_bPart10 = false;
            in.position = 0;
            // In raw input, bytes 4 and 5 are where an explicit VR's two letters follow the first
            // key, so letters there suggest explicit VR.
            const char a = char(h.m_Preamble[4]), b = char(h.m_Preamble[5]);
            const bool ae = (a == 'A' || a == 'a') && (b == 'E' || b == 'e');
            h.m_bExplicitVR =
                ae || IsKnownVR(std::string_view(reinterpret_cast<const char*>(h.m_Preamble) + 4, 2));
            // When neither probe matches, loads that stop at Pixel Data go on as big endian; other
            // loads fail.
            if (ProbeLittleEndian())
                h.m_bLittleEndian = true;
            else if (ProbeBigEndian() || opt.stopAtPixelData)
                h.m_bLittleEndian = false;
            else
                return false;
        }
    }

    // Only a raw input's VR mode is a guess, so only it gets a second pass. The retry undoes
    // everything the first pass could change: elements, trailing block, position, limit and depth.
    if (h.m_bExplicitVR && !h.m_bPart10) {
        if (ReadElementsInOrder())
            return true;
        // Not explicit after all: read it again as implicit VR.
        DropElements();
        h.m_pTrailingBlock.reset();
        h.m_nTrailingCount = 0;
        in.position = 0;
        m_nLimit = in.size;
        m_nDepth = 0;
        h.m_bExplicitVR = false;
        if (ProbeLittleEndian())
            h.m_bLittleEndian = true;
        else if (ProbeBigEndian())
            h.m_bLittleEndian = false;
        else
            return false;
    }
    return ReadElementsInOrder();
}

bool DataSetReader::ReadMetaGroup()
{
    for (;;) {
        uint16_t g = 0, e = 0;
        // Meta keys are always read little endian, whatever the probes found.
        if (!ReadTagKey<LittleEndian>(g, e))
            return false;
        if (g != 0x0002) {
            // Stepping back lets the element loop read the first non-meta key again.
            Advance(-4);
            return true;
        }
        std::unique_ptr<CDicomTag> tag(NewStreamElement(g, e));
        if (!tag || !ReadVRAndLength<LittleEndian>(tag.get()))
            return false;
        const uint32_t length = tag->GetLength();
        if (!EnsureAvailable(length))
            return false;
        // Zero-length values skip ReadValue; the element is still kept.
        if (length != 0 && !ReadValue<LittleEndian>(tag.get(), length))
            return false;
        h.AppendTag(tag.release());
        Advance(length);
    }
}

void CDicomHeader::ApplyTransferSyntax()
{
    for (size_t i = 0; i < GetSize(); ++i) {
        const CDicomTag* tag = GetAt(i);
        // Elements are kept in order, so the scan can stop once it passes group 0x0002.
        if (tag->GetGroup() > 0x0002)
            break;
        if (tag->GetGroup() != 0x0002 || tag->GetElement() != 0x0010)
            continue;
        m_bLittleEndian = true;
        const uint8_t* bytes = tag->GetBytes();
        // strnlen cuts the UID at the first NUL of its padding.
        const size_t n = bytes ? strnlen(reinterpret_cast<const char*>(bytes), tag->GetLength()) : 0;
        const QLatin1String text(reinterpret_cast<const char*>(bytes), qsizetype(n));
        auto is = [&](const char* uid) { return text.compare(QLatin1String(uid), Qt::CaseInsensitive) == 0; };
        if (is("1.2.840.10008.1.2.1")) {
            m_bExplicitVR = true;
        } else if (is("1.2.840.10008.1.2.2")) {
            m_bExplicitVR = true;
            m_bLittleEndian = false;
        } else if (is("1.2.840.10008.1.2") || is("1.2.840.10008.1.20")) {
            m_bExplicitVR = false;
        } else {
            // Any other UID under the DICOM root, such as a compressed syntax, reads as explicit
            // VR little endian; anything else reads as implicit VR.
            m_bExplicitVR = text.contains(QLatin1String("1.2.840.10008"), Qt::CaseInsensitive);
        }
    }
}

// ---- element loop -------------------------------------------------------------------------

bool DataSetReader::ReadElementsInOrder()
{
    // The group-lengths flag is cleared here and set again by the loop on any (gggg,0000).
    h.m_bGroupLengths = false;
    return h.m_bLittleEndian ? ReadElementsFrom<LittleEndian>(false, 0, 0)
                             : ReadElementsFrom<BigEndian>(false, 0, 0);
}

bool DataSetReader::IsSequenceLike(const CDicomTag* tag, uint32_t length) const
{
    const QString& vr = tag->GetVR();
    if (vr == QLatin1String("SQ"))
        return true;
    // An undefined length is read as a sequence when the VR is implicit or UN, since no other
    // value can have an undefined length there.
    return length == kUndefinedLength && (!ExplicitVR() || vr == QLatin1String("UN"));
}

template <class E>
bool DataSetReader::ReadElementsFrom(bool haveKey, uint16_t g, uint16_t e)
{
    // haveKey lets a caller pass a key it has already read; each call in this reader passes false.
    if (!haveKey && !ReadTagKey<E>(g, e))
        return false;
    for (;;) {
        if (e == 0x0000)
            h.m_bGroupLengths = true;
        const bool pixelData = IsPixelDataKey(g, e);
        if (pixelData && opt.stopAtPixelData)
            return true;
        // Group 0x0000 after more than 50 elements, or group 0x8000 at any point, ends the read as
        // a failure.
        if ((h.GetSize() > 50 && g == 0x0000) || g == 0x8000)
            return false;

        std::unique_ptr<CDicomTag> tag;
        if (pixelData) {
            // Fill runs before Pixel Data so that rows, columns, bits, samples and frame count are
            // in place for ReadPixelFrames and IsUncompressed.
            h.Fill(h.GetTags());
            tag.reset(new (std::nothrow) CDicomTag7FE0());
        } else {
            tag.reset(NewStreamElement(g, e));
        }
        if (!tag)
            return false;
        if (!ReadVRAndLength<E>(tag.get()))
            return false;
        const uint32_t length = tag->GetLength();

        if (IsSequenceLike(tag.get(), length)) {
            if (!ReadSequence<E>(tag.get()))
                return false;
            h.AppendTag(tag.release());
            // When the input ends right after a sequence, the read is complete.
            if (Pos() == in.size)
                return true;
        } else if (pixelData && (length == kUndefinedLength || !h.IsUncompressed())) {
            // After the fragments, nothing more is parsed as elements; any bytes left become the
            // trailing block.
            if (!ReadEncapsulatedPixelData<E>(tag.get()))
                return false;
            h.AppendTag(tag.release());
            if (Pos() > in.size)
                return false;
            return TakeTrailingBlock();
        } else {
            if (!EnsureAvailable(length))
                return false;
            if (length != 0 && !ReadValue<E>(tag.get(), length))
                return false;
            // Implicit VR gives Pixel Data its dictionary VR, so it is marked OW when more than 8
            // bits are allocated.
            if (pixelData && !ExplicitVR()) {
                const CDicomTag* bits = h.FindTag(0x0028, 0x0100);
                if (bits && int16_t(bits->GetInt()) > 8)
                    tag->SetVR(u"OW");
            }
            // Only raw input switches syntax here; for Part 10 input, ApplyTransferSyntax already
            // ran after the meta group.
            const bool syntax = !h.m_bPart10 && g == 0x0002 && e == 0x0010;
            h.AppendTag(tag.release());
            Advance(length);
            if (syntax) {
                h.ApplyTransferSyntax();
                if (Pos() == in.size)
                    return true;
                if (h.m_bLittleEndian != E::kLittle) {
                    // The rest of the data set comes in the other byte order.
                    return h.m_bLittleEndian ? ReadElementsFrom<LittleEndian>(false, 0, 0)
                                             : ReadElementsFrom<BigEndian>(false, 0, 0);
                }
            }
            if (Pos() == in.size)
                return true;
            // Bytes after uncompressed Pixel Data are kept as the trailing block and are not
            // parsed.
            if (pixelData)
                return TakeTrailingBlock();
        }
        if (!ReadTagKey<E>(g, e))
            return false;
    }
}

bool DataSetReader::TakeTrailingBlock()
{
    const int64_t rest = in.size - Pos();
    // Having no bytes left means success with no block; a position past the end means failure.
    if (rest <= 0)
        return rest == 0;
    if (!EnsureAvailable(uint64_t(rest)))
        return false;
    TagBytes block = MakeTagBytes(size_t(rest));
    if (!block) {
        DropElements();
        return false;
    }
    if (!ReadInto(Pos(), block.get(), size_t(rest)))
        return false;
    h.m_pTrailingBlock = std::move(block);
    h.m_nTrailingCount = rest;
    return true;
}

void DataSetReader::DropElements() { h.RemoveAllTags(); }

template <class E>
bool DataSetReader::ReadVRAndLength(CDicomTag* tag)
{
    if (ExplicitVR()) {
        if (!EnsureAvailable(4))
            return false;
        const uint8_t* p = Peek(Pos(), 4);
        if (!p)
            return false;
        // In explicit VR, two VR letters and a 2-byte length follow the key.
        tag->m_VR.SetAscii(char(p[0]), char(p[1]));
        const uint16_t shortLength = E::U16(p + 2);
        Advance(4);
        tag->m_Data.m_nShortLength = shortLength;
        tag->m_Data.m_nLongLength = 0;
        if (IsLongLengthVR(tag->GetVR())) {
            // In buffer mode, the 4-byte length is read only when the two bytes after the VR are
            // zero. In file mode, every long-length element except a group length reads it. When
            // it is not read, the two bytes stay as the short length.
            const bool readLong = BufferMode() ? shortLength == 0 : tag->GetElement() != 0x0000;
            if (readLong) {
                uint32_t longLength = 0;
                if (!ReadUInt32<E>(longLength))
                    return false;
                tag->m_Data.m_nLongLength = longLength;
            }
        }
    } else {
        // Implicit VR lengths are little endian even in a data set detected as big endian.
        uint32_t longLength = 0;
        if (!ReadUInt32<LittleEndian>(longLength))
            return false;
        tag->m_Data.m_nShortLength = 0;
        tag->m_Data.m_nLongLength = longLength;
        // A key the dictionary lacks has no VR here; it shows as unknown.
        if (tag->m_VR.IsEmpty())
            tag->m_VR.SetFallbackUnknown(true);
    }
    // The file offset records where the value starts.
    tag->m_nFileOffset = uint64_t(Pos());
    return true;
}

// ---- sequences and items ------------------------------------------------------------------

template <class E>
bool DataSetReader::ReadSequence(CDicomTag* seq)
{
    // Nesting deeper than 64 fails the read; the Depth guard restores the count on every return
    // path.
    if (m_nDepth >= kMaxSequenceDepth)
        return false;
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(m_nDepth);

    seq->m_nFileOffset = uint64_t(Pos());
    const uint32_t length = seq->GetLength();
    const bool unknownVR = seq->GetVR() == QLatin1String("UN");
    // A DICOMDIR cut inside its last directory record (a copy or a disc that ended early) keeps
    // the records before it: the one the input ends in is dropped, and so is the rest of the input.
    // Anything else that fails, and every other sequence, fails the read as before.
    const bool directoryRecords = !seq->m_pParent && seq->GetGroup() == 0x0004 && seq->GetElement() == 0x1220;
    // Only a top-level (0004,1220) whose read ran past the input end is kept. The position jumps
    // to the end so that callers see exhausted input and stop with success.
    auto endsInLastRecord = [&]() {
        if (!directoryRecords || !m_bPastInputEnd)
            return false;
        in.position = in.size;
        return true;
    };

    auto readOneItem = [&](uint16_t g, uint16_t e, uint32_t itemLength) -> bool {
        std::unique_ptr<CDicomTag> item(NewStreamElement(g, e));
        if (!item)
            return false;
        // The item's own length is held as its long length.
        item->m_Data.m_nShortLength = 0;
        item->m_Data.m_nLongLength = itemLength;
        item->m_nFileOffset = uint64_t(Pos());
        bool ok = true;
        if (itemLength != 0 || length == kUndefinedLength) {
            const bool savedImplicit = m_bImplicitItems;
            // Items of a UN sequence are read as implicit VR; the previous mode is restored before
            // the next item.
            if (unknownVR)
                m_bImplicitItems = true;
            ok = ReadItem<E>(item.get());
            m_bImplicitItems = savedImplicit;
        }
        if (!ok)
            return false;
        seq->AddChild(item.release());
        return true;
    };

    if (length == kUndefinedLength) {
        for (;;) {
            if (PeekDelimiter<E>(kSequenceDelimiter))
                return SkipDelimiter();
            // The flag is cleared so that only this item's reads can set it.
            m_bPastInputEnd = false;
            uint16_t g = 0, e = 0;
            uint32_t itemLength = 0;
            if (!ReadItemKey<E>(g, e) || !ReadUInt32<E>(itemLength) || !readOneItem(g, e, itemLength))
                return endsInLastRecord();
            if (Pos() == in.size)
                return true;  // the input ended inside the sequence's last element
        }
    }

    // The items of a defined-length sequence cannot read past its end.
    LimitScope limit(*this, length);
    // The running sum counts the bytes consumed, so odd-length values cannot desynchronise it.
    uint64_t sum = 0;
    while (sum < length) {
        const int64_t start = Pos();
        m_bPastInputEnd = false;
        uint16_t g = 0, e = 0;
        if (!ReadItemKey<E>(g, e))
            return endsInLastRecord();
        if (g != kItemGroup || e != kItem) {
            uint32_t value = 1;
            // An 8-byte sequence that holds only a delimiter with a zero length counts as empty,
            // and its length is set to 0.
            if (length == 8 && g == kItemGroup && (e == kItemDelimiter || e == kSequenceDelimiter) &&
                ReadUInt32<E>(value) && value == 0) {
                seq->m_Data.m_nLongLength = 0;
                return true;
            }
            return false;
        }
        uint32_t itemLength = 0;
        if (!ReadUInt32<E>(itemLength) || !readOneItem(g, e, itemLength))
            return endsInLastRecord();
        // Gives a defined item length the size of its content as held in memory.
        EncodedLengthRules rules;
        rules.explicitVR = ExplicitVR();
        rules.rewriteLengths = true;
        rules.uncompressed = true;
        EncodedItemLength(seq->GetChild(seq->GetChildCount() - 1), rules);
        // sum counts the item's header and content. An 8-byte header plus 30 bytes of content adds
        // 38.
        sum += uint64_t(Pos() - start);
    }
    return true;
}

template <class E>
bool DataSetReader::ReadItem(CDicomTag* item)
{
    const uint32_t length = item->m_Data.m_nLongLength;
    // An empty item has no elements to read.
    if (length == 0)
        return true;
    // An undefined-length item reads elements until an item delimiter is found or the input ends.
    if (length == kUndefinedLength) {
        if (PeekDelimiter<E>(kItemDelimiter))
            return SkipDelimiter();
        for (;;) {
            const ItemElement r = ReadItemElement<E>(item);
            if (r == ItemElement::Failed)
                return false;
            if (r == ItemElement::EndOfInput)
                return true;
            if (PeekDelimiter<E>(kItemDelimiter))
                return SkipDelimiter();
        }
    }
    // A defined-length item must lie wholly in the input, and its limit keeps each element inside
    // it.
    if (!EnsureAvailable(length))
        return false;
    LimitScope limit(*this, length);
    const int64_t end = Pos() + int64_t(length);
    while (Pos() < end) {
        const ItemElement r = ReadItemElement<E>(item);
        if (r == ItemElement::Failed)
            return false;
        if (r == ItemElement::EndOfInput)
            return true;
    }
    return true;
}

template <class E>
DataSetReader::ItemElement DataSetReader::ReadItemElement(CDicomTag* item)
{
    uint16_t g = 0, e = 0;
    if (!ReadTagKey<E>(g, e))
        return ItemElement::Failed;
    std::unique_ptr<CDicomTag> tag(NewStreamElement(g, e));
    if (!tag)
        return ItemElement::Failed;
    // The parent is set before the value is read, so ReadValue treats nested Pixel Data as an
    // ordinary value rather than splitting it into frames.
    tag->m_pParent = item;
    if (!ReadVRAndLength<E>(tag.get()))
        return ItemElement::Failed;
    const uint32_t length = tag->GetLength();
    if (IsPixelDataKey(g, e) && length == kUndefinedLength) {
        if (!ReadEncapsulatedPixelData<E>(tag.get()))
            return ItemElement::Failed;
        item->AddChild(tag.release());
        // Reaching the input end inside an item ends the item and its callers with success.
        return Pos() == in.size ? ItemElement::EndOfInput : ItemElement::Read;
    }
    if (IsSequenceLike(tag.get(), length)) {
        if (!ReadSequence<E>(tag.get()))
            return ItemElement::Failed;
        item->AddChild(tag.release());
        return Pos() == in.size ? ItemElement::EndOfInput : ItemElement::Read;
    }
    if (!EnsureAvailable(length))
        return ItemElement::Failed;
    if (length != 0 && !ReadValue<E>(tag.get(), length))
        return ItemElement::Failed;
    item->AddChild(tag.release());
    Advance(length);
    return ItemElement::Read;
}

// ---- encapsulated pixel data --------------------------------------------------------------

template <class E>
bool DataSetReader::ReadEncapsulatedPixelData(CDicomTag* pixel)
{
    pixel->m_nFileOffset = uint64_t(Pos());
    const uint32_t length = pixel->GetLength();
    // A defined-length Pixel Data must be fully available, and its fragments cannot read past it.
    // Either way, the offset table comes first, then the fragments.
    if (length != kUndefinedLength) {
        if (!EnsureAvailable(length))
            return false;
        LimitScope limit(*this, length);
        return ReadOffsetTable<E>(pixel) && ReadFragments<E>(pixel);
    }
    return ReadOffsetTable<E>(pixel) && ReadFragments<E>(pixel);
}

template <class E>
bool DataSetReader::ReadFragmentItem(CDicomTag* pixel, uint16_t g, uint16_t e, uint32_t length)
{
    if (!EnsureAvailable(length))
        return false;
    std::unique_ptr<CDicomTag> item(NewStreamElement(g, e));
    if (!item)
        return false;
    TagBytes block;
    // A zero-length fragment, such as an empty offset table, is stored with no block.
    if (length != 0) {
        block = MakeTagBytes(length);
        if (!block) {
            DropElements();
            return false;
        }
        if (!ReadInto(Pos(), block.get(), length))
            return false;
    }
    item->SetRawValue(0, length, std::move(block));
    item->m_nFileOffset = uint64_t(Pos());
    pixel->AddChild(item.release());
    Advance(length);
    return true;
}

template <class E>
bool DataSetReader::ReadOffsetTable(CDicomTag* pixel)
{
    uint16_t g = 0, e = 0;
    uint32_t length = 0;
    // The first entry must be an item; its value, the offset table, becomes the first child.
    if (!ReadItemKey<E>(g, e) || g != kItemGroup || e != kItem || !ReadUInt32<E>(length))
        return false;
    return ReadFragmentItem<E>(pixel, g, e, length);
}

template <class E>
bool DataSetReader::ReadFragments(CDicomTag* pixel)
{
    const uint32_t length = pixel->GetLength();
    if (length == kUndefinedLength) {
        for (;;) {
            uint16_t g = 0, e = 0;
            uint32_t itemLength = 0;
            // An undefined-length run ends at the sequence delimiter, whose 4-byte length is
            // consumed. Any other key in group 0xFFFE except an item fails the read.
            if (!ReadItemKey<E>(g, e) || g != kItemGroup)
                return false;
            if (e == kSequenceDelimiter)
                return ReadUInt32<E>(itemLength);
            if (e != kItem || !ReadUInt32<E>(itemLength))
                return false;
            if (!ReadFragmentItem<E>(pixel, g, e, itemLength))
                return false;
        }
    }
    // The children already read (the offset table) are counted as 8 header bytes plus their length
    // each. For length 1016 and an empty table, sum starts at 8, and one 1000-byte fragment brings
    // it to 1016.
    uint64_t sum = 0;
    for (size_t i = 0; i < pixel->GetChildCount(); ++i)
        sum += uint64_t(pixel->GetChild(i)->m_Data.m_nLongLength) + 8;
    while (sum < length) {
        uint16_t g = 0, e = 0;
        uint32_t itemLength = 0;
        if (!ReadItemKey<E>(g, e) || !ReadUInt32<E>(itemLength))
            return false;
        if (!ReadFragmentItem<E>(pixel, g, e, itemLength))
            return false;
        sum += uint64_t(itemLength) + 8;
    }
    return true;
}

// ---- values -------------------------------------------------------------------------------

template <class E>
bool DataSetReader::ReadValue(CDicomTag* tag, uint32_t length)
{
    tag->m_nFileOffset = uint64_t(Pos());
    // A top-level Pixel Data read as CDicomTag7FE0 is split into frame buffers instead of one
    // block.
    if (IsPixelDataKey(tag->GetGroup(), tag->GetElement()) && !tag->m_pParent) {
        if (auto* pixel = dynamic_cast<CDicomTag7FE0*>(tag))
            return ReadPixelFrames<E>(pixel, length);
    }
    TagBytes block = MakeTagBytes(length);
    if (!block) {
        DropElements();
        return false;
    }
    if (!ReadInto(Pos(), block.get(), length))
        return false;
    if constexpr (!E::kLittle) {
        // The element model keeps numbers in the machine's (little-endian) order.
        const VRInfo* info = FindVRInfo(tag->GetVR());
        // The VR table gives the swap unit; VRs whose unit is 0, such as text, keep their bytes as
        // read.
        switch (info ? info->swapUnit : 0) {
        case 2: Swap16Block(block.get(), length); break;
        case 4: Swap32Block(block.get(), length); break;
        case 8: Swap64Block(block.get(), length); break;
        default: break;
        }
    }
    // Stored as CDicomTag::SetValue stores a copy: length by the long-length rule, then padding.
    const bool useLong = tag->UsesLongLength() || length > 0xFFFFu;
    tag->SetRawValue(useLong ? 0 : uint16_t(length), useLong ? length : 0, std::move(block));
    tag->PadValue();
    // Padding allocates a new block, and a failure there leaves the element without bytes.
    if (!tag->GetBytes()) {
        DropElements();
        return false;
    }
    return true;
}

template <class E>
bool DataSetReader::ReadPixelFrames(CDicomTag7FE0* pixel, uint32_t length)
{
    const uint64_t samples = h.m_nSamplesPerPixel == 0 ? 1 : h.m_nSamplesPerPixel;
    const uint64_t columns = h.GetColumns(), rows = h.GetRows();
    // A frame is columns × rows × bits × samples / 8 bytes. For 512×512, 16 bits and one sample,
    // that is 524288 bytes.
    uint64_t frameSize = columns * rows * uint64_t(uint16_t(h.m_nBitsAllocated)) * samples / 8;
    // YBR_FULL_422 stores two samples per pixel on average. For 100×100, 8 bits and 3 samples,
    // 30000 becomes 20000.
    if (h.IsYbrFull422())
        frameSize = frameSize * 2 / 3;
    // A first-frame-only load keeps one frame. A zero or negative frame count stores nothing and
    // still succeeds.
    uint64_t count = opt.firstFrameOnly ? 1 : uint64_t(std::max<int32_t>(h.m_nNumberOfFrames, 0));
    if (count == 0 || frameSize == 0)
        return true;
    // Only the frames the element's length really holds; a short last frame is dropped.
    count = std::min<uint64_t>(count, uint64_t(length) / frameSize);
    // Big-endian OW frames are swapped word by word.
    const bool swapWords = !E::kLittle && pixel->GetVR() == QLatin1String("OW");
    for (uint64_t i = 0; i < count; ++i) {
        TagBytes frame = MakeTagBytes(size_t(frameSize));
        if (!frame) {
            DropElements();
            return false;
        }
        // Frames are read at consecutive offsets from the value's start; the caller advances past
        // the whole length afterwards.
        if (!ReadInto(Pos() + int64_t(i * frameSize), frame.get(), size_t(frameSize)))
            return false;
        if (swapWords)
            Swap16Block(frame.get(), size_t(frameSize));
        pixel->AddFrameBuffer(std::move(frame), uint32_t(frameSize));
    }
    return true;
}

// Bare reads skip ParseFile's syntax detection and use the flags the caller set on the header.
bool DataSetReader::ReadElements() { return ReadElementsInOrder(); }

// ---- entry points -------------------------------------------------------------------------

bool ParseDataSet(CDicomHeader& header, CReaderInput& input, FILE* file, const ReaderOptions& options)
{
    try {
        DataSetReader reader(header, input, file, options);
        return reader.ParseFile();
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in the reader leaves no elements behind.
        header.RemoveAllTags();
        return false;
    }
}

bool ReadDataSetElements(CDicomHeader& header, CReaderInput& input, FILE* file, const ReaderOptions& options)
{
    try {
        DataSetReader reader(header, input, file, options);
        return reader.ReadElements();
    } catch (const std::bad_alloc&) {
        header.RemoveAllTags();
        return false;
    }
}
