// The series object: construction, clearing, frame access, the current frame and file, the order
// of the files and the slice spacing. Loading is dicom_series_load.cpp.

#include "volume/dicom_series.h"

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"
#include "imaging/sys_info.h"
#include "volume/reslice_core.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <new>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

bool IsWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

// The integer at the start of a text: white space skipped, an optional sign, the leading decimal
// digits; 0 when there are none. Values beyond 32 bits saturate instead of overflowing.
int32_t LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return value >= kLimit ? std::numeric_limits<int32_t>::min() : int32_t(-value);
    return value >= kLimit ? std::numeric_limits<int32_t>::max() : int32_t(value);
}

QString TrimTrailingThenLeading(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1]))
        --end;
    qsizetype start = 0;
    while (start < end && IsWhiteSpace(text[start]))
        ++start;
    return text.mid(start, end - start);
}

// A top-level element with a value.
const CDicomTag* ValuedTag(const CDicomFile& file, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = file.FindTag(group, element);
    return tag && tag->GetLength() != 0 && tag->GetBytes() ? tag : nullptr;
}

double DecimalOfRawBytes(const CDicomTag* tag)
{
    return ConvertDecimal(
        std::string(reinterpret_cast<const char*>(tag->GetBytes()), tag->GetLength()).c_str());
}

// The three numbers of a value "x\\y\\z", each after optional white space and sign; false unless
// all three are read and finite.
bool ReadThreeNumbers(const QString& text, double (&out)[3])
{
    const std::string s = text.toStdString();
    const char* p = s.c_str();
    const char* end = p + s.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= end || *p != '\\')
                return false;
            ++p;
        }
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
            ++p;
        if (p < end && *p == '+')
            ++p;
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc() || !std::isfinite(v))
            return false;
        out[i] = v;
        p = r.ptr;
    }
    return true;
}

// Whether a decimal value holds a number: a digit among its leading characters, which the decimal
// reading takes. "NaN", "abc" and an empty value hold none (the reading would make 0 of them).
bool HoldsDecimal(const CDicomTag& tag)
{
    const uint8_t* bytes = tag.GetBytes();
    const uint32_t length = tag.GetLength();
    if (!bytes || length == kUndefinedLength)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = char(bytes[i]);
        if (c >= '0' && c <= '9')
            return true;
        if (c != ' ' && c != '+' && c != '-' && c != '.' && c != 'E' && c != 'e')
            return false;
    }
    return false;
}

// Where a file says it lies. A damaged value counts as missing.
MCSlicePlace PlaceOf(const CDicomFile* file)
{
    MCSlicePlace place;
    if (!file)
        return place;
    place.hasLocation = MCDicomSeries::ReadSliceLocation(file, place.location);
    if (const CDicomTag* tag = ValuedTag(*file, 0x0020, 0x0032)) {
        double xyz[3];
        if (ReadThreeNumbers(tag->GetValueText(QString()), xyz) &&
            std::all_of(std::begin(xyz), std::end(xyz), MCDicomSeries::IsUsableSliceLocation)) {
            place.hasPosition = true;
            std::copy(std::begin(xyz), std::end(xyz), place.position);
        }
    }
    return place;
}

}  // namespace

MCDicomSeries::MCDicomSeries() = default;

MCDicomSeries::~MCDicomSeries() { Clear(); }

void MCDicomSeries::Clear()
{
    // Records point at the files: they go first.
    m_pResliceFrames[0].reset();
    m_pResliceFrames[1].reset();
    m_Frames.clear();
    m_FrameOrder.clear();
    m_pMergedHeader.reset();
    m_Files.clear();
    m_SliceSteps = MCSliceSteps();
    m_Curves.RemoveAll();
    m_CrossLines.RemoveAll();
    m_nCurrentFile = 0;
    m_nCurrentFrame = 0;
    m_bLoaded = 0;
    m_nPatientIndex = m_nStudyIndex = m_nSeriesIndex = 0;
    for (int32_t& c : m_Cursor)
        c = 0;
    for (double& a : m_Angles)
        a = 0;
}

double MCDicomSeries::AvailableMemoryMB() const
{
    return m_MemoryProvider ? m_MemoryProvider() : GetAvailablePhysicalMemoryMB();
}

// ---- frames ------------------------------------------------------------------------------------------

MCSeriesFrame* MCDicomSeries::GetDisplayFrame(int64_t displayIndex) const
{
    if (m_Frames.empty() || displayIndex < 0 || uint64_t(displayIndex) >= m_Frames.size() ||
        uint64_t(displayIndex) >= m_FrameOrder.size())
        return nullptr;
    const int32_t record = m_FrameOrder[size_t(displayIndex)].m_nFrame;
    if (record < 0 || size_t(record) >= m_Frames.size())
        return nullptr;
    return m_Frames[size_t(record)].get();
}

MCSeriesFrame* MCDicomSeries::GetFirstImageFrame() const
{
    for (size_t i = 0; i < m_FrameOrder.size(); ++i)
        if (MCSeriesFrame* frame = GetDisplayFrame(int64_t(i)); frame && frame->GetImage())
            return frame;
    return nullptr;
}

MCImage* MCDicomSeries::GetFrameImage(int64_t displayIndex)
{
    MCSeriesFrame* frame = GetDisplayFrame(displayIndex);
    return frame ? frame->GetImage() : nullptr;
}

QImage* MCDicomSeries::GetFrameBitmap(int64_t displayIndex)
{
    MCSeriesFrame* frame = GetDisplayFrame(displayIndex);
    return frame ? frame->GetBitmap() : nullptr;
}

// ---- current frame and file ------------------------------------------------------------------------

void MCDicomSeries::UpdateCurrentFile()
{
    // The file of the record shown, so that after the document reverses the order the active
    // header, the invert flag and the slice-ratio fallback stay those of the frame on screen.
    if (m_Files.size() < 2)
        return;
    const MCSeriesFrame* frame = GetDisplayFrame(m_nCurrentFrame);
    if (frame && frame->m_nFileIndex >= 0 && size_t(frame->m_nFileIndex) < m_Files.size())
        m_nCurrentFile = frame->m_nFileIndex;
}

void MCDicomSeries::SelectFirstValidFrame()
{
    for (size_t i = 0; i < m_FrameOrder.size(); ++i) {
        if (m_FrameOrder[i].m_bValid) {
            m_nCurrentFrame = uint32_t(i);
            UpdateCurrentFile();
            return;
        }
    }
}

CDicomFile* MCDicomSeries::GetCurrentFile() const
{
    if (m_nCurrentFile < 0 || size_t(m_nCurrentFile) >= m_Files.size())
        return nullptr;
    return m_Files[size_t(m_nCurrentFile)].get();
}

// ---- file order ----------------------------------------------------------------------------------------

void MCDicomSeries::SortByInstanceNumber()
{
    const size_t count = m_Files.size();
    if (count < 2)
        return;
    std::vector<int32_t> numbers(count);
    for (size_t i = 0; i < count; ++i) {
        const CDicomTag* tag = m_Files[i] ? m_Files[i]->FindTag(0x0020, 0x0013) : nullptr;
        if (!tag)
            return;
        const QString text = TrimTrailingThenLeading(tag->GetValueText(QString()));
        if (text.isEmpty())
            return;
        numbers[i] = LeadingInteger(text);
    }
    // An exchange sort on purpose: equal numbers end in the order this scheme gives them.
    for (size_t i = 0; i + 1 < count; ++i) {
        for (size_t k = i + 1; k < count; ++k) {
            if (numbers[k] < numbers[i]) {
                std::swap(numbers[i], numbers[k]);
                std::swap(m_Files[i], m_Files[k]);
            }
        }
    }
}

// ---- slice spacing ---------------------------------------------------------------------------------------

bool MCDicomSeries::IsUsableSliceLocation(double location)
{
    return std::isfinite(location) && std::fabs(location) <= double(std::numeric_limits<float>::max()) / 2;
}

bool MCDicomSeries::ReadSliceLocation(const CDicomFile* file, double& location)
{
    const CDicomTag* tag = file ? ValuedTag(*file, 0x0020, 0x1041) : nullptr;
    if (!tag || !HoldsDecimal(*tag))
        return false;
    const double value = DecimalOfRawBytes(tag);
    if (!IsUsableSliceLocation(value))
        return false;
    location = value;
    return true;
}

void MCDicomSeries::FindSliceSteps()
{
    m_SliceSteps = MCSliceSteps();
    if (m_Files.size() < 2)
        return;
    try {
        // Only data sets with an image are slices of the stack: one without (no rows) is not shown,
        // so it neither steps nor is named.
        std::vector<MCSlicePlace> places;
        std::vector<uint32_t> fileOf;
        places.reserve(m_Files.size());
        fileOf.reserve(m_Files.size());
        for (size_t f = 0; f < m_Files.size(); ++f) {
            const CDicomFile* file = m_Files[f].get();
            if (!file || file->m_nNumberOfFrames <= 0)
                continue;
            places.push_back(PlaceOf(file));
            fileOf.push_back(uint32_t(f));
        }
        m_SliceSteps = MeasureSliceSteps(places);
        for (MCSliceSteps::Step& step : m_SliceSteps.uneven) {
            step.from = fileOf[step.from];
            step.to = fileOf[step.to];
        }
    } catch (const std::bad_alloc&) {
        // No room to measure: no spacing, as a series without positions.
        m_SliceSteps = MCSliceSteps();
    }
}

bool MCDicomSeries::GetSliceSpacing(double& spacing) const
{
    // One file has no neighbour to step to.
    if (m_Files.size() < 2 || !m_SliceSteps.known)
        return false;
    spacing = m_SliceSteps.spacing;
    return true;
}

const CDicomHeader* MCDicomSeries::StackHeader() const
{
    if (!m_bLoaded)
        return nullptr;
    return m_pMergedHeader ? static_cast<const CDicomHeader*>(m_pMergedHeader.get()) : GetCurrentFile();
}

bool MCDicomSeries::GetStackSpacing(double& spacing) const
{
    if (GetFileCount() > 1 && GetSliceSpacing(spacing))
        return true;
    const CDicomHeader* header = StackHeader();
    double thickness = 0;
    if (!header || !header->GetSliceThickness(thickness) || !std::isfinite(thickness) || thickness <= 0)
        return false;
    spacing = thickness;
    return true;
}
