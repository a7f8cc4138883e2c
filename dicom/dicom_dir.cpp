// The study tree's nodes: construction, clearing, copying, accessors, the selected series and the
// memory need of a series. Filling from files is study_tree_builder.cpp; from a DICOMDIR,
// dicomdir_reader.cpp; writing, dicomdir_writer.cpp.

#include "dicom/dicom_dir.h"

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"

#include <utility>

namespace {

// Series Number as the series order reads it: leading blanks and a sign, digits up to the first
// other character; no digits gives 0.
long SeriesOrderKey(const QString& text)
{
    // Parses the Series Number as SortSeries orders it. For "  -12a", the two blanks are skipped,
    // the sign is noted, the digits give 12, parsing stops at 'a', and the result is -12. Text
    // with no digits, such as "" or "abc", gives 0.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The value is capped at 2147483647 inside the loop, so a long run of digits cannot
        // overflow the accumulator. "99999999999" gives 2147483647 and "-99999999999" gives
        // -2147483647.
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL;
    }
    return long(negative ? -value : value);
}

}  // namespace

// ---- image -------------------------------------------------------------------------------------

CDicomDirImage::CDicomDirImage(CDicomDirSeries* series, const CDicomHeader* recordHeader) : m_pParent(series)
{
    // Without a record header, the image has no header copy and an estimate of 0.
    // ComputeMemoryNeed then fills that estimate from the image file.
    if (recordHeader) {
        // The image keeps its own copy of the record, separate from the caller's header object.
        m_pRecordHeader = std::make_unique<CDicomHeader>(recordHeader);
        m_nMemoryEstimate = m_pRecordHeader->m_nMemoryEstimate;
    }
}

CDicomDirImage::~CDicomDirImage() = default;

// ---- series ------------------------------------------------------------------------------------

CDicomDirSeries::CDicomDirSeries(CDicomDirStudy* study, CDicomHeader* recordHeader)
    : m_pRecordHeader(recordHeader), m_pParent(study)
{}

CDicomDirSeries::~CDicomDirSeries() = default;

void CDicomDirSeries::RemoveAll()
{
    // Only the contents are cleared. m_pParent and m_pRecordHeader stay, so the series keeps its
    // place in the tree.
    m_Images.clear();
    m_TemplateTags.clear();
    m_strSeriesInstanceUID.clear();
    m_strSeriesNumber.clear();
    m_strFrameOfReferenceUID.clear();
    m_strSeriesDescription.clear();
    m_strModality.clear();
    m_nRows = m_nColumns = m_nBitsAllocated = m_nBitsStored = m_nHighBit = 0;
    // A memory need of 0 means "not worked out", so the next ComputeMemoryNeed computes it again.
    m_nMemoryNeed = 0;
}

void CDicomDirSeries::CopyFrom(const CDicomDirSeries& source)
{
    // The parent and record-header pointers are not copied. The copy keeps its own, and each image
    // gets its own record-header copy.
    RemoveAll();
    m_strSeriesInstanceUID = source.m_strSeriesInstanceUID;
    m_strSeriesNumber = source.m_strSeriesNumber;
    m_strFrameOfReferenceUID = source.m_strFrameOfReferenceUID;
    m_strSeriesDescription = source.m_strSeriesDescription;
    m_strModality = source.m_strModality;
    m_nRows = source.m_nRows;
    m_nColumns = source.m_nColumns;
    m_nBitsAllocated = source.m_nBitsAllocated;
    m_nBitsStored = source.m_nBitsStored;
    m_nHighBit = source.m_nHighBit;
    m_nMemoryNeed = source.m_nMemoryNeed;
    for (const auto& image : source.m_Images) {
        // The constructor takes the record's estimate first. The next lines then overwrite it with
        // the source's value, which ComputeMemoryNeed may already have filled.
        auto copy = std::make_unique<CDicomDirImage>(this, image->m_pRecordHeader.get());
        copy->m_strFileName = image->m_strFileName;
        copy->m_nInstanceNumber = image->m_nInstanceNumber;
        copy->m_nMemoryEstimate = image->m_nMemoryEstimate;
        m_Images.push_back(std::move(copy));
    }
    for (const auto& tag : source.m_TemplateTags)
        m_TemplateTags.push_back(std::make_unique<CDicomTag>(tag.get()));
}

// Walks up through study and patient to the tree. A series not attached to a tree gets an empty
// root.
QString CDicomDirSeries::GetRootFolder() const { return m_pParent ? m_pParent->GetRootFolder() : QString(); }

QString CDicomDirSeries::GetImageFileName(qsizetype index) const
{
    // A negative or too-large index gives an empty string, not an error.
    if (index < 0 || size_t(index) >= m_Images.size())
        return QString();
    return m_Images[size_t(index)]->m_strFileName;
}

QString CDicomDirSeries::GetImageType(qsizetype index) const
{
    if (index < 0 || size_t(index) >= m_Images.size())
        return QString();
    return m_Images[size_t(index)]->m_strImageType;
}

void CDicomDirSeries::SetImageType(qsizetype index, const QString& text)
{
    // An index out of range leaves the series unchanged.
    if (index < 0 || size_t(index) >= m_Images.size())
        return;
    m_Images[size_t(index)]->m_strImageType = text;
}

QString CDicomDirSeries::GetPatientName() const
{
    // Empty when the series has no study or the study has no patient.
    return m_pParent && m_pParent->m_pParent ? m_pParent->m_pParent->m_strPatientName : QString();
}

QString CDicomDirSeries::GetStudyDescription() const
{
    return m_pParent ? m_pParent->m_strStudyDescription : QString();
}

void CDicomDirSeries::ComputeMemoryNeed()
{
    // A need already worked out is kept. If every header load fails, the need stays 0, and each
    // later call tries again.
    if (m_nMemoryNeed != 0)
        return;
    const QString root = GetRootFolder();
    int64_t estimate = 0;
    for (const auto& image : m_Images) {
        // The first estimate read from a file is reused for every later image that lacks one.
        // Example: A has 0, B has 5000 from its record, C has 0. A's header is loaded and gives
        // 1048576, which A and C both take, for a total of 2102152.
        if (image->m_nMemoryEstimate == 0) {
            if (estimate == 0) {
                CDicomHeader header;
                // The full path is the root folder joined directly to the relative file name.
                if (header.LoadHeader(root + image->m_strFileName))
                    estimate = header.m_nMemoryEstimate;
            }
            image->m_nMemoryEstimate = estimate;
        }
        // Images that still have an estimate of 0 add nothing to the sum.
        m_nMemoryNeed += uint64_t(image->m_nMemoryEstimate);
    }
}

// ---- study -------------------------------------------------------------------------------------

CDicomDirStudy::CDicomDirStudy(CDicomDirPatient* patient, CDicomHeader* recordHeader)
    : m_pRecordHeader(recordHeader), m_pParent(patient)
{}

CDicomDirStudy::~CDicomDirStudy() = default;

void CDicomDirStudy::RemoveAll()
{
    // Destroys the series and their images. m_pRecordHeader is left as it is.
    m_Series.clear();
    m_strStudyDate.clear();
    m_strStudyID.clear();
    m_strStudyInstanceUID.clear();
    m_strStudyDescription.clear();
}

void CDicomDirStudy::CopyFrom(const CDicomDirStudy& source)
{
    RemoveAll();
    m_strStudyDate = source.m_strStudyDate;
    m_strStudyID = source.m_strStudyID;
    m_strStudyInstanceUID = source.m_strStudyInstanceUID;
    m_strStudyDescription = source.m_strStudyDescription;
    for (const auto& series : source.m_Series) {
        // The copy does not point at the source tree's study records, so its record header is
        // null.
        auto copy = std::make_unique<CDicomDirSeries>(this, nullptr);
        copy->CopyFrom(*series);
        m_Series.push_back(std::move(copy));
        // Sorting after each append keeps the list in order. This is the condition under which
        // SortSeries' single pass is enough.
        SortSeries();
    }
}

QString CDicomDirStudy::GetRootFolder() const { return m_pParent ? m_pParent->GetRootFolder() : QString(); }

void CDicomDirStudy::SortSeries()
{
    // One exchange pass; the list is in order before every append, so it moves the new series
    // into place. The key at i is not read again after an exchange.
    const size_t n = m_Series.size();
    // For keys [2,5,3]: at i=0 the key is 2 and nothing is exchanged. At i=1 the key is 5, and 3 <
    // 5 exchanges the last two, giving [2,3,5]. Equal keys are never exchanged.
    for (size_t i = 0; i < n; ++i) {
        const long k = SeriesOrderKey(m_Series[i]->m_strSeriesNumber);
        for (size_t j = i; j < n; ++j) {
            if (SeriesOrderKey(m_Series[j]->m_strSeriesNumber) < k)
                std::swap(m_Series[i], m_Series[j]);
        }
    }
}

// ---- patient -----------------------------------------------------------------------------------

CDicomDirPatient::CDicomDirPatient(CDicomDir* tree, CDicomHeader* recordHeader)
    : m_pRecordHeader(recordHeader), m_pParent(tree)
{}

CDicomDirPatient::~CDicomDirPatient() = default;

void CDicomDirPatient::RemoveAll()
{
    // Destroys the studies and, through them, their series and images.
    m_Studies.clear();
    m_strPatientName.clear();
    m_strPatientID.clear();
}

void CDicomDirPatient::CopyFrom(const CDicomDirPatient& source)
{
    RemoveAll();
    m_strPatientName = source.m_strPatientName;
    m_strPatientID = source.m_strPatientID;
    for (const auto& study : source.m_Studies) {
        // The copied study gets no record header, for the same reason as the series copies.
        auto copy = std::make_unique<CDicomDirStudy>(this, nullptr);
        copy->CopyFrom(*study);
        m_Studies.push_back(std::move(copy));
    }
}

QString CDicomDirPatient::GetRootFolder() const { return m_pParent ? m_pParent->GetRootFolder() : QString(); }

// ---- tree --------------------------------------------------------------------------------------

CDicomDir::CDicomDir() = default;

// Clearing on destruction uses RemoveAll's order: the nodes are destroyed before the record
// headers they point at.
CDicomDir::~CDicomDir() { RemoveAll(); }

void CDicomDir::RemoveAll()
{
    // Patients go first because their nodes hold pointers into m_RecordHeaders, which is cleared
    // after them.
    m_Patients.clear();
    m_RecordHeaders.clear();
    // The selection returns to the first patient, study and series. GetSelectedSeries re-checks
    // these indices against the tree.
    m_nSelectedPatient = m_nSelectedStudy = m_nSelectedSeries = 0;
}

void CDicomDir::CopyFrom(const CDicomDir& source)
{
    // Without this guard, a self-copy would destroy the source while reading it.
    if (&source == this)
        return;
    // The selection is not copied; RemoveAll leaves it at 0,0,0.
    RemoveAll();
    m_strRootFolder = source.m_strRootFolder;
    for (const auto& patient : source.m_Patients) {
        // Copied nodes keep null record headers, so none of them point into the record list copied
        // below.
        auto copy = std::make_unique<CDicomDirPatient>(this, nullptr);
        copy->CopyFrom(*patient);
        m_Patients.push_back(std::move(copy));
    }
    for (const auto& header : source.m_RecordHeaders)
        m_RecordHeaders.push_back(std::make_unique<CDicomHeader>(header.get()));
}

bool CDicomDir::SelectSeries(uint64_t patient, uint64_t study, uint64_t series)
{
    // Each level is checked before it is read, and a series with no images is refused. On failure,
    // the previous selection stays.
    if (patient >= m_Patients.size() || !m_Patients[patient])
        return false;
    const CDicomDirPatient& p = *m_Patients[patient];
    if (study >= p.m_Studies.size() || !p.m_Studies[study])
        return false;
    const CDicomDirStudy& s = *p.m_Studies[study];
    if (series >= s.m_Series.size() || !s.m_Series[series] || s.m_Series[series]->m_Images.empty())
        return false;
    m_nSelectedPatient = patient;
    m_nSelectedStudy = study;
    m_nSelectedSeries = series;
    return true;
}

// The indices are validated again because the tree can change after SelectSeries. On an empty
// tree, the default selection 0,0,0 gives null.
CDicomDirSeries* CDicomDir::GetSelectedSeries() const
{
    if (m_nSelectedPatient >= m_Patients.size() || !m_Patients[m_nSelectedPatient])
        return nullptr;
    const CDicomDirPatient& p = *m_Patients[m_nSelectedPatient];
    if (m_nSelectedStudy >= p.m_Studies.size() || !p.m_Studies[m_nSelectedStudy])
        return nullptr;
    const CDicomDirStudy& s = *p.m_Studies[m_nSelectedStudy];
    if (m_nSelectedSeries >= s.m_Series.size() || !s.m_Series[m_nSelectedSeries] ||
        s.m_Series[m_nSelectedSeries]->m_Images.empty())
        return nullptr;
    return s.m_Series[m_nSelectedSeries].get();
}
