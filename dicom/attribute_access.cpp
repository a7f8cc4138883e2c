// Typed read-only access to the attributes of a data set.

#include "dicom/dicom_header.h"

#include <QLatin1String>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>

// ---------------------------------------------------------------------------------------------
// Identifying texts

namespace {

// Decodes the element's whole value with the header's Specific Character Set and trims DICOM
// padding; an absent element gives a null QString.
QString DecodedTrimmed(const CDicomHeader& header, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = header.FindTag(group, element);
    if (!tag)
        return QString();
    // The whole text: a long name or description is still the value, not a placeholder.
    return TrimDicomWhiteSpace(tag->GetFullValueText(header.GetSpecificCharacterSet()));
}

}  // namespace

QString CDicomHeader::GetSpecificCharacterSet() const
{
    // Decoded with an empty character set, so reading the charset element does not depend on
    // itself.
    const CDicomTag* tag = FindTag(0x0008, 0x0005);
    return tag ? tag->GetFullValueText(QString()) : QString();
}

QString CDicomHeader::GetPatientName() const { return DecodedTrimmed(*this, 0x0010, 0x0010); }

QString CDicomHeader::GetPatientID() const { return DecodedTrimmed(*this, 0x0010, 0x0020); }

QString CDicomHeader::GetPatientBirthDate() const { return DecodedTrimmed(*this, 0x0010, 0x0030); }

QString CDicomHeader::GetPatientSex() const
{
    const CDicomTag* tag = FindTag(0x0010, 0x0040);
    if (!tag)
        return QString();
    const QString text = tag->GetFullValueText(GetSpecificCharacterSet());
    // Length is tested before trimming: "M " (2 characters) trims to "M", while "MALE" (4) becomes
    // "O".
    if (text.size() > 2)
        return QStringLiteral("O");  // "O " trimmed: anything longer than a code is "other"
    return TrimDicomWhiteSpace(text);
}

QString CDicomHeader::GetModality() const { return DecodedTrimmed(*this, 0x0008, 0x0060); }

QString CDicomHeader::GetStudyDate() const { return DecodedTrimmed(*this, 0x0008, 0x0020); }

QString CDicomHeader::GetStudyID() const { return DecodedTrimmed(*this, 0x0020, 0x0010); }

QString CDicomHeader::GetStudyInstanceUID() const { return DecodedTrimmed(*this, 0x0020, 0x000D); }

QString CDicomHeader::GetStudyDescription() const { return DecodedTrimmed(*this, 0x0008, 0x1030); }

QString CDicomHeader::GetStudyDescriptionText() const { return GetStudyDescription(); }

QString CDicomHeader::GetSeriesInstanceUID() const { return DecodedTrimmed(*this, 0x0020, 0x000E); }

QString CDicomHeader::GetSeriesDescription() const { return DecodedTrimmed(*this, 0x0008, 0x103E); }

QString CDicomHeader::GetSeriesDescriptionText() const { return GetSeriesDescription(); }

QString CDicomHeader::GetSeriesNumber() const { return DecodedTrimmed(*this, 0x0020, 0x0011); }

QString CDicomHeader::GetFrameOfReferenceUID() const { return DecodedTrimmed(*this, 0x0020, 0x0052); }

QString CDicomHeader::GetImageType() const { return DecodedTrimmed(*this, 0x0008, 0x0008); }

// ---------------------------------------------------------------------------------------------
// Transfer syntax

namespace {

// present reports whether the transfer syntax element exists at all; an existing but empty value
// gives null with present true.
const char* CompressionOf(const CDicomHeader& header, bool& present)
{
    const CDicomTag* tag = header.FindTag(0x0002, 0x0010);
    present = tag != nullptr;
    if (!tag)
        return nullptr;
    std::string storage;
    const std::string_view uid = RawTrimmedText(tag, storage);
    if (uid.empty())
        return nullptr;
    return CompressionNameOfUid(uid);
}

bool CompressionIs(const CDicomHeader& header, const char* name)
{
    bool present = false;
    const char* compression = CompressionOf(header, present);
    // Compared by pointer, so it matches only when CompressionNameOfUid returns that very
    // constant; a missing or empty transfer syntax gives null and matches no name.
    return compression == name;
}

}  // namespace

bool CDicomHeader::IsRle() const { return CompressionIs(*this, kCompressionRle); }

bool CDicomHeader::IsJpeg() const { return CompressionIs(*this, kCompressionJpeg); }

bool CDicomHeader::IsJpegLossless() const { return CompressionIs(*this, kCompressionJpegLossless); }

bool CDicomHeader::IsJpegLsLossless() const { return CompressionIs(*this, kCompressionJpegLsLossless); }

bool CDicomHeader::IsJpegLsLossy() const { return CompressionIs(*this, kCompressionJpegLsLossy); }

bool CDicomHeader::IsJpeg2000Lossless() const { return CompressionIs(*this, kCompressionJpeg2000Lossless); }

bool CDicomHeader::IsJpeg2000Lossy() const { return CompressionIs(*this, kCompressionJpeg2000Lossy); }

bool CDicomHeader::IsUncompressed() const
{
    bool present = false;
    const char* compression = CompressionOf(*this, present);
    // Absent transfer syntax, a header that is not little endian, or an unrecognised UID all count
    // as uncompressed; only a named compression on a little-endian header gives false.
    if (!present || !m_bLittleEndian || !compression)
        return true;
    return compression == kCompressionNone || compression == kCompressionUnknown;
}

// ---------------------------------------------------------------------------------------------
// Photometric interpretation

namespace {

// 1 when (0028,0004) is present and equals the text, 0 when present and differs, -1 when absent.
int PhotometricIs(const CDicomHeader& header, std::string_view text)
{
    const CDicomTag* tag = header.FindTag(0x0028, 0x0004);
    if (!tag)
        return -1;
    std::string storage;
    // Compared after raw trimming, exactly and case-sensitively, so "monochrome2" gives 0.
    return RawTrimmedText(tag, storage) == text ? 1 : 0;
}

}  // namespace

bool CDicomHeader::IsRGB() const
{
    const int is = PhotometricIs(*this, "RGB");
    // With no photometric interpretation, 3 samples per pixel counts as RGB; IsARGB does the same
    // with 4.
    return is < 0 ? m_nSamplesPerPixel == 3 : is == 1;
}

bool CDicomHeader::IsHSV() const { return PhotometricIs(*this, "HSV") == 1; }

bool CDicomHeader::IsCMYK() const { return PhotometricIs(*this, "CMYK") == 1; }

bool CDicomHeader::IsARGB() const
{
    const int is = PhotometricIs(*this, "ARGB");
    return is < 0 ? m_nSamplesPerPixel == 4 : is == 1;
}

bool CDicomHeader::IsRGBA() const { return PhotometricIs(*this, "RGBA") == 1; }

bool CDicomHeader::IsYbrFull() const { return PhotometricIs(*this, "YBR_FULL") == 1; }

bool CDicomHeader::IsYbrFull422() const { return PhotometricIs(*this, "YBR_FULL_422") == 1; }

bool CDicomHeader::IsYbrPartial422() const { return PhotometricIs(*this, "YBR_PARTIAL_422") == 1; }

bool CDicomHeader::IsYbrIct() const { return PhotometricIs(*this, "YBR_ICT") == 1; }

bool CDicomHeader::IsYbrRct() const { return PhotometricIs(*this, "YBR_RCT") == 1; }

bool CDicomHeader::IsPaletteColor() const
{
    const int is = PhotometricIs(*this, "PALETTE COLOR");
    if (is >= 0)
        return is == 1;
    // Without the element, palette colour means at most one sample per pixel plus blue palette
    // data.
    return m_nSamplesPerPixel <= 1 && HasPaletteData(kPaletteBlue);
}

bool CDicomHeader::IsMonochrome1() const { return PhotometricIs(*this, "MONOCHROME1") == 1; }

bool CDicomHeader::IsMonochrome2() const
{
    const int is = PhotometricIs(*this, "MONOCHROME2");
    if (is >= 0)
        return is == 1;
    // Fallback when the element is absent: 0 bits allocated gives false and 16 gives true. At 8 or
    // fewer bits it is monochrome only with one sample and no blue palette data.
    if (m_nBitsAllocated == 0)
        return false;
    if (m_nBitsAllocated > 8)
        return true;
    return m_nSamplesPerPixel <= 1 && !HasPaletteData(kPaletteBlue);
}

bool CDicomHeader::IsMonochrome() const { return IsMonochrome1() || IsMonochrome2(); }

bool CDicomHeader::IsUltrasound() const
{
    // Case-insensitive, so "us" also matches.
    return GetModality().compare(QLatin1String("US"), Qt::CaseInsensitive) == 0;
}

bool IsKnownVR(std::string_view vr)
{
    static constexpr const char* kKnown[] = {"AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN",
                                             "SH", "ST", "TM", "UI", "UN", "UT", "AT", "FL", "FD",
                                             "SL", "SS", "UL", "US", "OB", "OW", "SQ"};
    // Exactly two characters, matched case-insensitively against the list, so "ob" is known while
    // "OBX" and "XX" are not.
    if (vr.size() != 2)
        return false;
    for (const char* known : kKnown)
        if (EqualsIgnoringCase(vr, known))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Geometry

namespace {

double SpacingValue(double v)
{
    // NaN and anything outside 0.00001..10000 become 0, which ReadPixelSpacing treats as a
    // failure.
    if (std::isnan(v) || v < 0.00001 || v > 10000)
        return 0;
    return v;
}

// Cosines are kept to three decimals, truncated toward zero.
double TruncateToThousandths(double v)
{
    const double scaled = v * 1000;
    if (std::isnan(scaled))
        return 0;
    // Clamped to the int32 range before conversion. 0.99987 scales to 999.87 and truncates to 999,
    // giving 0.999, while -0.0005 gives 0.
    if (scaled >= 2147483647.0)
        return 2147483.647;
    if (scaled <= -2147483648.0)
        return -2147483.648;
    return int32_t(scaled) / 1000.0;
}

void AppendAxisLetters(double v, char negativeFirst, char negativeSecond, QString& first, QString& second)
{
    // negativeFirst/negativeSecond: the letters a negative cosine gives the first and the second
    // label; a positive one gives them the other way round.
    if (v < -0.001) {
        first += QLatin1Char(negativeFirst);
        second += QLatin1Char(negativeSecond);
    } else if (v > 0.001) {
        first += QLatin1Char(negativeSecond);
        second += QLatin1Char(negativeFirst);
    }
}

// Maps each direction letter to its opposite; any other character gives 0.
char OppositeDirection(char c)
{
    switch (c) {
    case 'A': return 'P';
    case 'P': return 'A';
    case 'L': return 'R';
    case 'R': return 'L';
    case 'H': return 'F';
    case 'F': return 'H';
    default: return 0;
    }
}

// Keeps only direction letters, in order, with their opposites alongside: "LP" gives letters "LP"
// and opposites "RA", and unknown characters are skipped.
void CollectDirections(std::string_view part, QString& letters, QString& opposites)
{
    letters.clear();
    opposites.clear();
    for (char c : part) {
        const char opposite = OppositeDirection(c);
        if (!opposite)
            continue;
        letters += QLatin1Char(c);
        opposites += QLatin1Char(opposite);
    }
}

}  // namespace

bool CDicomHeader::GetPixelSpacing(double& rowSpacing, double& columnSpacing) const
{
    const QString modality = GetModality();
    // CR, DX and MG read (0018,1164) and every other modality reads (0028,0030); neither falls
    // back to the other, so an imager without (0018,1164) returns false.
    const bool imager = modality.compare(QLatin1String("CR"), Qt::CaseInsensitive) == 0 ||
                        modality.compare(QLatin1String("DX"), Qt::CaseInsensitive) == 0 ||
                        modality.compare(QLatin1String("MG"), Qt::CaseInsensitive) == 0;
    return ReadPixelSpacing(imager ? FindTag(0x0018, 0x1164) : FindTag(0x0028, 0x0030), rowSpacing,
                            columnSpacing);
}

bool CDicomHeader::ReadPixelSpacing(const CDicomTag* tag, double& rowSpacing, double& columnSpacing)
{
    if (!tag)
        return false;
    // Parsed from a terminated copy: the value's own bytes need not end in a NUL.
    const std::string text = ValueBytesAsText(tag);
    const size_t slash = text.find('\\');
    const std::string_view all(text);
    // One value serves both axes: "0.3" gives 0.3 and 0.3, while "0.25\0.5" gives row 0.25 and
    // column 0.5.
    const std::string_view first = slash == std::string::npos ? all : all.substr(0, slash);
    const std::string_view second = slash == std::string::npos ? all : all.substr(slash + 1);
    rowSpacing = SpacingValue(ConvertDecimal(first));
    columnSpacing = SpacingValue(ConvertDecimal(second));
    // Both values must survive SpacingValue; a zero or out-of-range part fails the call even
    // though the outputs are still written.
    return rowSpacing > 0 && columnSpacing > 0;
}

bool CDicomHeader::GetSliceThickness(double& thickness) const
{
    const CDicomTag* tag = FindTag(0x0018, 0x0050);
    if (!tag)
        return false;
    // Returns true whenever the element exists, even when its text does not parse; thickness is
    // then whatever ConvertDecimal yields.
    thickness = ConvertDecimal(ValueBytesAsText(tag).c_str());
    return true;
}

bool CDicomHeader::GetImageOrientation(double& rowX, double& rowY, double& rowZ, double& colX, double& colY,
                                       double& colZ) const
{
    const CDicomTag* tag = FindTag(0x0020, 0x0037);
    if (!tag)
        return false;
    std::string storage;
    std::string_view text = RawTrimmedText(tag, storage);
    double* outputs[6] = {&rowX, &rowY, &rowZ, &colX, &colY, &colZ};
    int count = 0;
    // Values past the sixth are counted but not stored, so seven values fill all outputs yet
    // return false.
    auto take = [&](std::string_view part) {
        if (count < 6)
            *outputs[count] = ConvertDecimal(part);
        ++count;
    };
    for (;;) {
        const size_t slash = text.find('\\');
        if (slash == std::string_view::npos)
            break;
        take(text.substr(0, slash));
        text.remove_prefix(slash + 1);
    }
    // A trailing backslash leaves an empty remainder that is not counted, so "1\0\0\0\1\0\" still
    // gives six.
    if (!text.empty())
        take(text);
    return count == 6;
}

bool CDicomHeader::GetOrientationLabels(OrientationLabels& labels) const
{
    double cosines[6];
    if (GetImageOrientation(cosines[0], cosines[1], cosines[2], cosines[3], cosines[4], cosines[5])) {
        for (double& c : cosines)
            c = TruncateToThousandths(c);
        labels = OrientationLabels{};
        // x: L/R, y: P/A, z: H/F (the letter a negative cosine puts on the first edge first).
        AppendAxisLetters(cosines[0], 'L', 'R', labels.left, labels.right);
        AppendAxisLetters(cosines[1], 'P', 'A', labels.left, labels.right);
        AppendAxisLetters(cosines[2], 'H', 'F', labels.left, labels.right);
        AppendAxisLetters(cosines[3], 'L', 'R', labels.top, labels.bottom);
        AppendAxisLetters(cosines[4], 'P', 'A', labels.top, labels.bottom);
        AppendAxisLetters(cosines[5], 'H', 'F', labels.top, labels.bottom);
        return true;
    }

    // Without six orientation values the labels come from (0020,0020). The first part's letters go
    // to the right label and their opposites to the left; the second part's go to bottom and top.
    const CDicomTag* tag = FindTag(0x0020, 0x0020);
    if (!tag)
        return false;
    const uint32_t length = tag->GetLength();
    std::string_view value;
    // Missing bytes or an undefined length leave the value empty, which yields empty labels and
    // still true.
    if (tag->GetBytes() && length != kUndefinedLength)
        value = std::string_view(reinterpret_cast<const char*>(tag->GetBytes()), length);
    // Splits at the first backslash or slash: "L\P" gives right "L", left "R", bottom "P" and top
    // "A".
    const size_t split = value.find_first_of("\\/");
    const std::string_view first = split == std::string_view::npos ? value : value.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : value.substr(split + 1);
    CollectDirections(first, labels.right, labels.left);
    CollectDirections(second, labels.bottom, labels.top);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Modality LUT

bool CDicomHeader::HasModalityLut() const
{
    const CDicomTag* sequence = FindTag(0x0028, 0x3000);
    // Requires a first item with children, a 6-byte descriptor in US or SS, and LUT data in US, SS
    // or OW; any failed check gives false.
    if (!sequence || sequence->m_Children.empty())
        return false;
    const CDicomTag* item = sequence->m_Children[0].get();
    if (!item || item->m_Children.empty())
        return false;
    const CDicomTag* descriptor = FindTagInItem(sequence, 0, 0x0028, 0x3002);
    if (!descriptor || descriptor->GetLength() != 6)
        return false;
    const QString& descriptorVR = descriptor->GetVR();
    if (descriptorVR != QLatin1String("US") && descriptorVR != QLatin1String("SS"))
        return false;
    const CDicomTag* data = FindTagInItem(sequence, 0, 0x0028, 0x3006);
    if (!data)
        return false;
    const QString& dataVR = data->GetVR();
    return dataVR == QLatin1String("US") || dataVR == QLatin1String("SS") || dataVR == QLatin1String("OW");
}

bool CDicomHeader::GetModalityLut(std::vector<int32_t>& lut, int32_t& firstMapped) const
{
    if (!HasModalityLut())
        return false;
    const CDicomTag* sequence = FindTag(0x0028, 0x3000);
    const CDicomTag* descriptor = FindTagInItem(sequence, 0, 0x0028, 0x3002);
    const CDicomTag* data = FindTagInItem(sequence, 0, 0x0028, 0x3006);

    const uint8_t* d = descriptor->GetBytes();
    // Descriptor bytes 2..3 hold the first mapped value, little endian; under SS it is
    // sign-extended, so 0xFC00 gives -1024.
    const uint16_t first = d ? uint16_t(d[2] | (d[3] << 8)) : 0;
    firstMapped = descriptor->GetVR() == QLatin1String("SS") ? int32_t(int16_t(first)) : int32_t(first);

    lut.clear();
    const uint8_t* bytes = data->GetBytes();
    const uint32_t length = data->GetLength();
    // Missing bytes or an undefined length still return true, with an empty table.
    if (!bytes || length == kUndefinedLength)
        return true;
    const bool isSigned = data->GetVR() == QLatin1String("SS");
    // Two bytes per entry, so an odd trailing byte is ignored; if allocation fails, lut stays
    // empty and the call returns false.
    const size_t entries = length / 2;
    try {
        lut.resize(entries);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < entries; ++i) {
        const uint16_t word = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // Entries are sign-extended only when the data VR is SS; US and OW read as unsigned.
        lut[i] = isSigned ? int32_t(int16_t(word)) : int32_t(word);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// File kind

void CDicomHeader::DetectFileKind()
{
    // Checks run in order: the file name, then non-empty waveform data, then the directory record
    // sequence; the first match decides the kind.
    if (m_strFileName.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0 ||
        m_strFileName.compare(QLatin1String("DICOMDIR.OLD"), Qt::CaseInsensitive) == 0) {
        m_nFileKind = kFileKindDicomdir;
        return;
    }
    if (const CDicomTag* waveform = FindTag(0x5400, 0x0100); waveform && waveform->GetLength() != 0) {
        m_nFileKind = kFileKindWaveform;
        return;
    }
    if (const CDicomTag* records = FindTag(0x0004, 0x1220)) {
        // A present but empty record sequence marks the file as an image, not a directory.
        m_nFileKind = records->GetLength() != 0 ? kFileKindDicomdir : kFileKindImage;
        return;
    }
    m_nFileKind = kFileKindImage;
}
