// The series object: construction, clearing, frame access, the current frame and file, the order
// of the files and the slice spacing. Loading is dicom_series_load.cpp.

#include "volume/dicom_series.h"

#include "dicom/dicom_file.h"
#include "imaging/image_buffer.h"
#include "imaging/sys_info.h"
#include "volume/reslice_core.h"

#include <charconv>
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

// Up to three numbers in the form "%f\%f\%f": numbers not read stay 0.
void ReadThreeFloats(const QString& text, float (&out)[3])
{
    const std::string s = text.toStdString();
    const char* p = s.c_str();
    const char* end = p + s.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= end || *p != '\\')
                return;
            ++p;
        }
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
            ++p;
        if (p < end && *p == '+')
            ++p;
        float v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc())
            return;
        out[i] = v;
        p = r.ptr;
    }
}

// A spacing of 0 is a failure that leaves the caller's value alone.
// A spacing of 0, or one that is not finite (damaged locations), leaves the caller's default.
bool Store(double value, double& spacing)
{
    if (value == 0 || !std::isfinite(value))
        return false;
    spacing = value;
    return true;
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

bool MCDicomSeries::GetSliceSpacing(double& spacing) const
{
    const size_t count = m_Files.size();
    // One file has no gap to divide by: no spacing rather than 0 / 0.
    if (count < 2 || !m_Files.front() || !m_Files.back())
        return false;
    const CDicomFile& first = *m_Files.front();
    const CDicomFile& last = *m_Files.back();
    const double gaps = double(count) - 1.0;
    const CDicomTag* a = ValuedTag(first, 0x0020, 0x1041);
    const CDicomTag* b = ValuedTag(last, 0x0020, 0x1041);
    // A damaged location counts as missing: the positions are asked instead.
    const double la = a ? DecimalOfRawBytes(a) : 0;
    const double lb = b ? DecimalOfRawBytes(b) : 0;
    if (a && b && IsUsableSliceLocation(la) && IsUsableSliceLocation(lb)) {
        const double d = std::fabs(la - lb);
        return Store(d / gaps, spacing);
    }
    const CDicomTag* pa = ValuedTag(first, 0x0020, 0x0032);
    const CDicomTag* pb = ValuedTag(last, 0x0020, 0x0032);
    if (!pa || !pb)
        return false;
    const QString ta = pa->GetValueText(QString());
    const QString tb = pb->GetValueText(QString());
    if (ta.isEmpty() || tb.isEmpty())
        return false;
    float va[3] = {0, 0, 0};
    float vb[3] = {0, 0, 0};
    ReadThreeFloats(ta, va);
    ReadThreeFloats(tb, vb);
    const float dx = va[0] - vb[0];
    const float dy = va[1] - vb[1];
    const float dz = va[2] - vb[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Store(double(distance) / gaps, spacing);
}
