// The five loads of a data set, its copy, its path names and its memory estimate.

#include "dicom/data_set_reader.h"
#include "dicom/dicom_header.h"
#include "dicom/file_names.h"
#include "imaging/file_name.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <new>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads a CDicomHeader from a path, an open FILE or a byte span in one of five ways. Each public
// Load member maps to a LoadKind and goes through SafeLoad, which turns an allocation failure
// inside Load into a reset header and false. Load measures the input and sets up a CReaderInput:
// borrowed bytes, a whole-file copy, a 4096-byte prefix, or plain reads from the file. It runs the
// reader and then fills the header's derived fields as the kind requires. Path loads open and
// close the file themselves and record the path names once the file has opened. The copy
// constructor rebuilds another header's elements and settings, and EstimateMemory sizes the frames
// a load would hold.
enum class LoadKind { Header, InMemory, Full, FirstFrame, Bare };

// The file's length (seek to the end, read the position, seek back), or -1.
int64_t FileLength(FILE* file)
{
    const int fd = fileno(file);
    struct stat st;
    // A regular file's size comes from fstat. The stream is still rewound so that later sequential
    // reads start at offset 0.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (fseeko(file, 0, SEEK_SET) != 0)
            return -1;
        return int64_t(st.st_size);
    }
    // Pipes, devices and streams without a descriptor fall back to seeking. A failing ftello gives
    // -1, which is returned as it is.
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t length = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0)
        return -1;
    return int64_t(length);
}

// Reads count bytes from the start of the file into dst; true when all of them arrived.
bool ReadFromStart(FILE* file, uint8_t* dst, int64_t count)
{
    const int fd = fileno(file);
    // pread reads at offset 0 without moving the stream's own position; without a descriptor the
    // stream is rewound and read with fread.
    if (fd >= 0)
        return ReadFullyAt(fd, 0, std::span<uint8_t>(dst, size_t(count)));
    if (fseeko(file, 0, SEEK_SET) != 0)
        return false;
    return int64_t(fread(dst, 1, size_t(count), file)) == count;
}

// lastIndexOf gives -1 when there is no slash, so mid(0) returns the whole path.
QString FileNameOfPath(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// A DICOMDIR names itself by its root-record offset, its Media Storage SOP Class or its Directory
// Record Sequence; writers that leave the offset out still write the other two.
bool IsDicomdirDataSet(const CDicomHeader& h)
{
    if (h.FindTag(0x0004, 0x1200) || h.FindTag(0x0004, 0x1220))
        return true;
    const CDicomTag* sopClass = h.FindTag(0x0002, 0x0002);
    // An undefined length is not a byte count, so such a value is not compared.
    if (!sopClass || !sopClass->GetBytes() || sopClass->GetLength() == kUndefinedLength)
        return false;
    QByteArray uid(reinterpret_cast<const char*>(sopClass->GetBytes()), qsizetype(sopClass->GetLength()));
    // Trailing NUL or space padding is removed before the UID is compared.
    while (!uid.isEmpty() && (uid.back() == '\0' || uid.back() == ' '))
        uid.chop(1);
    return uid == "1.2.840.10008.1.3.10";
}

// Loads from an open file, or, when `bytes` is given, from those bytes (then `file` is null).
bool Load(CDicomHeader& h, FILE* file, const std::span<const uint8_t>* bytes, LoadKind kind)
{
    // Resetting first means every early return leaves an empty header rather than a mix of old and
    // new elements.
    h.Reset();
    if (!file && !bytes)
        return false;
    ReaderOptions options;
    // Header, InMemory and Bare loads end at Pixel Data. Full and FirstFrame read it, and
    // FirstFrame keeps only one frame.
    options.stopAtPixelData =
        kind == LoadKind::Header || kind == LoadKind::InMemory || kind == LoadKind::Bare;
    options.firstFrameOnly = kind == LoadKind::FirstFrame;

    const int64_t length = bytes ? int64_t(bytes->size()) : FileLength(file);
    // The input size is a signed 32-bit number: larger files are outside what a data set loads.
    if (length < 0 || length > INT32_MAX) {
        h.Reset();
        return false;
    }
    CReaderInput input;
    input.size = length;
    input.position = 0;

    // Borrowed bytes are read in place. InMemory copies the whole file into an owned block. Bare
    // buffers the first 4096 bytes, which the reader grows on demand. Header, Full and FirstFrame
    // read the file directly.
    if (bytes) {
        input.Borrow(*bytes);
    } else if (kind == LoadKind::InMemory) {
        if (input.Allocate(length)) {
            if (!ReadFromStart(file, input.Writable(), length)) {
                h.Reset();
                return false;
            }
            input.buffered = length;
        }
    } else if (kind == LoadKind::Bare) {
        if (input.Allocate(4096)) {
            const int64_t want = std::min<int64_t>(length, 4096);
            const int fd = fileno(file);
            int64_t got = 0;
            if (fd >= 0) {
                // A pread that fails counts as nothing buffered rather than a partial prefix.
                got = ReadFullyAt(fd, 0, std::span<uint8_t>(input.Writable(), size_t(want))) ? want : 0;
            } else {
                got = int64_t(fread(input.Writable(), 1, size_t(want), file));
            }
            input.buffered = got;
        }
    }

    bool ok;
    // A bare data set has no preamble or meta group, so it starts at offset 0 as implicit VR
    // little endian. A transfer syntax element inside it can still switch the reader.
    if (kind == LoadKind::Bare) {
        h.m_bPart10 = false;
        h.m_bExplicitVR = false;
        h.m_bLittleEndian = true;
        h.m_bGroupLengths = false;
        ok = ReadDataSetElements(h, input, file, options);
    } else {
        ok = ParseDataSet(h, input, file, options);
    }
    // A Part 10 or raw load that yields fewer than six elements counts as not being a data set. A
    // bare load has no such minimum.
    if (!ok || (kind != LoadKind::Bare && h.GetSize() < 6)) {
        h.Reset();
        return false;
    }
    input.Release();
    h.m_nInputSize = length;
    h.m_bFirstFrameOnly = options.firstFrameOnly;

    switch (kind) {
    case LoadKind::Header:
    case LoadKind::Full:
    case LoadKind::FirstFrame:
        // Fill derives the header's fields from the elements. A palette colour image whose
        // palettes cannot be loaded fails the whole load.
        h.Fill(h.GetTags());
        if (h.IsPaletteColor() && !h.LoadPalettes(h.GetTags())) {
            h.Reset();
            return false;
        }
        // Only a Header load runs file-kind detection.
        if (kind == LoadKind::Header)
            h.DetectFileKind();
        h.EstimateMemory();
        break;
    case LoadKind::InMemory:
        // InMemory loads skip Fill and only tell a DICOMDIR from anything else.
        h.m_nFileKind = IsDicomdirDataSet(h) ? kFileKindDicomdir : kFileKindUnknown;
        break;
    case LoadKind::Bare:
        h.Fill(h.GetTags());
        h.m_nFileKind = kFileKindBareDataSet;
        break;
    }
    return true;
}

bool SafeLoad(CDicomHeader& h, FILE* file, LoadKind kind, const std::span<const uint8_t>* bytes = nullptr)
{
    try {
        return Load(h, file, bytes, kind);
    } catch (const std::bad_alloc&) {
        h.Reset();
        return false;
    }
}

bool LoadPath(CDicomHeader& h, const QString& path, LoadKind kind)
{
    // An empty path fails without calling fopen.
    FILE* file = path.isEmpty() ? nullptr : fopen(NativePath(path).constData(), "rb");
    if (!file) {
        h.Reset();
        return false;
    }
    const bool ok = SafeLoad(h, file, kind);
    fclose(file);
    // A failure to store the names is ignored, and the load's own result is returned.
    try {
        h.SetPathNames(path);
    } catch (const std::bad_alloc&) {}
    return ok;
}

}  // namespace

bool CDicomHeader::LoadHeader(const QString& path) { return LoadPath(*this, path, LoadKind::Header); }
bool CDicomHeader::LoadHeader(FILE* file) { return SafeLoad(*this, file, LoadKind::Header); }
bool CDicomHeader::LoadHeaderInMemory(const QString& path)
{
    return LoadPath(*this, path, LoadKind::InMemory);
}
bool CDicomHeader::LoadHeaderInMemory(FILE* file) { return SafeLoad(*this, file, LoadKind::InMemory); }
bool CDicomHeader::LoadFull(const QString& path) { return LoadPath(*this, path, LoadKind::Full); }
bool CDicomHeader::LoadFull(FILE* file) { return SafeLoad(*this, file, LoadKind::Full); }
bool CDicomHeader::LoadFirstFrameOnly(const QString& path)
{
    return LoadPath(*this, path, LoadKind::FirstFrame);
}
bool CDicomHeader::LoadFirstFrameOnly(FILE* file) { return SafeLoad(*this, file, LoadKind::FirstFrame); }
bool CDicomHeader::LoadBareDataSet(const QString& path) { return LoadPath(*this, path, LoadKind::Bare); }
bool CDicomHeader::LoadBareDataSet(FILE* file) { return SafeLoad(*this, file, LoadKind::Bare); }
bool CDicomHeader::LoadHeader(std::span<const uint8_t> bytes)
{
    return SafeLoad(*this, nullptr, LoadKind::Header, &bytes);
}
bool CDicomHeader::LoadHeaderInMemory(std::span<const uint8_t> bytes)
{
    return SafeLoad(*this, nullptr, LoadKind::InMemory, &bytes);
}
bool CDicomHeader::LoadFull(std::span<const uint8_t> bytes)
{
    return SafeLoad(*this, nullptr, LoadKind::Full, &bytes);
}
bool CDicomHeader::LoadFirstFrameOnly(std::span<const uint8_t> bytes)
{
    return SafeLoad(*this, nullptr, LoadKind::FirstFrame, &bytes);
}
bool CDicomHeader::LoadBareDataSet(std::span<const uint8_t> bytes)
{
    return SafeLoad(*this, nullptr, LoadKind::Bare, &bytes);
}

void CDicomHeader::SetPathNames(const QString& path)
{
    if (path.isEmpty()) {
        m_strFileName.clear();
        m_strFolder.clear();
        m_strPathName.clear();
        return;
    }
    // A path without a folder part is taken as relative to the current folder. For "a.dcm", the
    // folder is the current folder and the full name is that folder string joined to "a.dcm" by
    // plain concatenation.
    m_strFolder = GetFolderOfPath(path);
    if (!m_strFolder.isEmpty()) {
        m_strFileName = FileNameOfPath(path);
        m_strPathName = path;
    } else {
        m_strFolder = GetCurrentFolder();
        m_strFileName = path;
        m_strPathName = m_strFolder + m_strFileName;
    }
}

void CDicomHeader::EstimateMemory()
{
    // Integer division makes 12 bits allocated count as one byte and anything under 8 as zero.
    const uint64_t bytesPerSample = m_nBitsAllocated > 0 ? uint64_t(m_nBitsAllocated / 8) : 0;
    const uint32_t pixels = uint32_t(GetRows()) * uint32_t(GetColumns());
    uint64_t frameBytes = uint64_t(pixels) * bytesPerSample;
    // The listed three-sample colour models triple the frame. CMYK, ARGB and RGBA quadruple it.
    if (IsRGB() || IsHSV() || IsYbrFull() || IsYbrFull422() || IsYbrPartial422() || IsYbrIct() || IsYbrRct())
        frameBytes *= 3;
    else if (IsCMYK() || IsARGB() || IsRGBA())
        frameBytes *= 4;
    const uint64_t frames = m_nNumberOfFrames > 0 ? uint64_t(m_nNumberOfFrames) : 0;
    // Each frame counts its sample bytes plus three bytes per pixel, and the input size is added
    // on top. For 10 frames of 512×512 16-bit monochrome, that is 10 × (524288 + 786432) =
    // 13107200 bytes plus the input size.
    const uint64_t estimate = frames * (frameBytes + uint64_t(pixels) * 3) + uint64_t(m_nInputSize);
    m_nMemoryEstimate = int64_t(estimate);
}

CDicomHeader::CDicomHeader(const CDicomHeader* source) : CDicomHeader()
{
    // A null source leaves the default-constructed header.
    if (!source)
        return;
    try {
        m_strFileName = source->m_strFileName;
        m_strFolder = source->m_strFolder;
        m_strPathName = source->m_strPathName;
        // The trailing block is copied only when its allocation succeeds; otherwise the count is
        // left as constructed.
        if (source->m_pTrailingBlock && source->m_nTrailingCount > 0) {
            m_pTrailingBlock = MakeTagBytes(size_t(source->m_nTrailingCount));
            if (m_pTrailingBlock) {
                std::memcpy(m_pTrailingBlock.get(), source->m_pTrailingBlock.get(),
                            size_t(source->m_nTrailingCount));
                m_nTrailingCount = source->m_nTrailingCount;
            }
        }
        std::memcpy(m_Preamble, source->m_Preamble, sizeof m_Preamble);
        std::memcpy(m_Magic, source->m_Magic, sizeof m_Magic);
        m_bFirstFrameOnly = source->m_bFirstFrameOnly;
        m_bPart10 = source->m_bPart10;
        m_bExplicitVR = source->m_bExplicitVR;
        m_bLittleEndian = source->m_bLittleEndian;
        m_bGroupLengths = source->m_bGroupLengths;
        m_bWindowPresent = source->m_bWindowPresent;
        m_Window = source->m_Window;
        m_bRescalePresent = source->m_bRescalePresent;
        m_dRescaleIntercept = source->m_dRescaleIntercept;
        m_dRescaleSlope = source->m_dRescaleSlope;
        m_nRescaleType = source->m_nRescaleType;
        m_nMemoryEstimate = source->m_nMemoryEstimate;
        // Elements are rebuilt through CDicomTag's pointer constructor. Fill and LoadPalettes then
        // derive the header fields again rather than copying them. An allocation failure anywhere
        // resets the copy.
        for (const auto& tag : source->GetTags())
            AppendTag(new CDicomTag(tag.get()));
        Fill(GetTags());
        if (IsPaletteColor())
            LoadPalettes(GetTags());
    } catch (const std::bad_alloc&) {
        Reset();
    }
}
