// Filing DICOM files into the study tree: only each file's header is read, then the image goes to
// the first patient, study and series whose identifying values it matches, or to new nodes.

#include "dicom/dicom_dir.h"

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/file_names.h"
#include "imaging/file_name.h"

#include <QList>

#include <cstdio>
#include <memory>

namespace {

// A name joined to a non-empty root must stay inside it: no absolute path, no ".." component.
bool StaysInsideRoot(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')))
        return false;
    for (const QStringView part : QStringView(name).split(QLatin1Char('/'))) {
        if (part == u"..")
            return false;
    }
    return true;
}

uint64_t InstanceNumberOf(const CDicomHeader& header) { return uint64_t(uint32_t(header.m_nInstanceNumber)); }

}  // namespace

bool CDicomDirSeries::AddImage(const CDicomHeader& header, uint64_t instanceNumber,
                               const CDicomHeader* seriesTemplate)
{
    if (m_Images.empty()) {
        m_strSeriesInstanceUID = header.GetSeriesInstanceUID();
        m_strSeriesNumber = header.GetSeriesNumber();
        m_strFrameOfReferenceUID = header.GetFrameOfReferenceUID();
        m_strSeriesDescription = header.GetSeriesDescription();
        m_strModality = header.GetModality();
        m_nRows = header.m_nRows;
        m_nColumns = header.m_nColumns;
        m_nBitsAllocated = header.m_nBitsAllocated;
        m_nBitsStored = header.m_nBitsStored;
        m_nHighBit = header.m_nHighBit;
        // The template names the elements every image of the series must share with its first
        // image: the series keeps the first image's values of those it carries.
        m_TemplateTags.clear();
        if (seriesTemplate) {
            for (const auto& tag : seriesTemplate->GetTags()) {
                if (const CDicomTag* own = header.FindTag(tag->GetGroup(), tag->GetElement()))
                    m_TemplateTags.push_back(std::make_unique<CDicomTag>(own));
            }
        }
        auto image = std::make_unique<CDicomDirImage>(this, nullptr);
        image->m_strFileName = header.m_strFileName;
        image->m_strImageType = header.GetImageType();
        image->m_nInstanceNumber = instanceNumber;
        image->m_nMemoryEstimate = header.m_nMemoryEstimate;
        m_nMemoryNeed += uint64_t(image->m_nMemoryEstimate);
        m_Images.push_back(std::move(image));
        return true;
    }

    if (header.GetModality() != m_strModality || header.GetSeriesInstanceUID() != m_strSeriesInstanceUID ||
        header.GetSeriesNumber() != m_strSeriesNumber || header.m_nRows != m_nRows ||
        header.m_nColumns != m_nColumns || header.m_nBitsAllocated != m_nBitsAllocated ||
        header.m_nBitsStored != m_nBitsStored || header.m_nHighBit != m_nHighBit)
        return false;
    for (const auto& tag : m_TemplateTags) {
        const CDicomTag* own = header.FindTag(tag->GetGroup(), tag->GetElement());
        if (own && !CompareTags(own, tag.get()))
            return false;
    }
    auto image = std::make_unique<CDicomDirImage>(this, nullptr);
    image->m_strFileName = header.m_strFileName;
    image->m_nInstanceNumber = instanceNumber;
    image->m_nMemoryEstimate = header.m_nMemoryEstimate;
    m_nMemoryNeed += uint64_t(image->m_nMemoryEstimate);
    m_Images.push_back(std::move(image));

    // One exchange pass by instance number, compared unsigned: for each i, for each later j, the
    // image at j is exchanged with the one at i when its number is smaller. When the images before
    // the new one are already in order (always, when the tree is built only by this operation),
    // the only image that can be exchanged is the one in the last place, so the same pass runs in
    // one sweep that carries it along; equal numbers end up in the same order as the full pass.
    const size_t n = m_Images.size();
    bool prefixSorted = true;
    for (size_t i = 1; i + 1 < n && prefixSorted; ++i)
        prefixSorted = m_Images[i - 1]->m_nInstanceNumber <= m_Images[i]->m_nInstanceNumber;
    if (prefixSorted) {
        for (size_t i = 0; i + 1 < n; ++i) {
            if (m_Images[n - 1]->m_nInstanceNumber < m_Images[i]->m_nInstanceNumber)
                std::swap(m_Images[i], m_Images[n - 1]);
        }
    } else {
        for (size_t i = 0; i + 1 < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                if (m_Images[j]->m_nInstanceNumber < m_Images[i]->m_nInstanceNumber)
                    std::swap(m_Images[i], m_Images[j]);
            }
        }
    }
    return true;
}

bool CDicomDirStudy::AddImage(const CDicomHeader& header, const CDicomHeader* seriesTemplate)
{
    const uint64_t n = InstanceNumberOf(header);
    if (m_Series.empty()) {
        m_strStudyDate = header.GetStudyDate();
        m_strStudyID = header.GetStudyID();
        m_strStudyInstanceUID = header.GetStudyInstanceUID();
        m_strStudyDescription = header.GetStudyDescription();
    } else {
        if (header.GetStudyDate() != m_strStudyDate || header.GetStudyID() != m_strStudyID ||
            header.GetStudyInstanceUID() != m_strStudyInstanceUID ||
            header.GetStudyDescription() != m_strStudyDescription)
            return false;
        for (const auto& series : m_Series) {
            if (series->AddImage(header, n, seriesTemplate))
                return true;
        }
    }
    auto series = std::make_unique<CDicomDirSeries>(this, nullptr);
    series->AddImage(header, n, seriesTemplate);
    m_Series.push_back(std::move(series));
    SortSeries();
    return true;
}

bool CDicomDirPatient::AddImage(const CDicomHeader& header, const CDicomHeader* seriesTemplate)
{
    if (m_Studies.empty()) {
        m_strPatientName = header.GetPatientName();
        m_strPatientID = header.GetPatientID();
    } else {
        if (header.GetPatientName() != m_strPatientName || header.GetPatientID() != m_strPatientID)
            return false;
        for (const auto& study : m_Studies) {
            if (study->AddImage(header, seriesTemplate))
                return true;
        }
    }
    auto study = std::make_unique<CDicomDirStudy>(this, nullptr);
    study->AddImage(header, seriesTemplate);
    m_Studies.push_back(std::move(study));
    return true;
}

void CDicomDir::AddFiles(const CFileNames& names, const QString& seriesTemplatePath)
{
    RemoveAll();
    std::unique_ptr<CDicomHeader> seriesTemplate;
    if (!seriesTemplatePath.isEmpty()) {
        seriesTemplate = std::make_unique<CDicomHeader>();
        if (!seriesTemplate->LoadBareDataSet(seriesTemplatePath))
            seriesTemplate.reset();
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const QString& name = *names[i];
        if (!m_strRootFolder.isEmpty() && !StaysInsideRoot(name))
            continue;
        const QString path = m_strRootFolder.isEmpty() ? name : m_strRootFolder + name;
        FILE* file = fopen(NativePath(path).constData(), "rb");
        if (!file)
            continue;
        CDicomHeader header;
        const bool ok = header.LoadHeader(file);
        fclose(file);
        header.SetPathNames(path);
        header.m_strFileName = name;
        if (!ok || header.m_nFileKind != kFileKindImage)
            continue;
        bool filed = false;
        for (const auto& patient : m_Patients) {
            if (patient->AddImage(header, seriesTemplate.get())) {
                filed = true;
                break;
            }
        }
        if (!filed) {
            // A template applies to every series, also to the first series of a new patient.
            auto patient = std::make_unique<CDicomDirPatient>(this, nullptr);
            patient->AddImage(header, seriesTemplate.get());
            m_Patients.push_back(std::move(patient));
        }
    }
}

QString DicomdirRootFolder(const QString& folder, bool oneLevelUp)
{
    if (folder.isEmpty())
        return {};
    const QString root = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString trimmed = root.left(root.size() - 1);
    const qsizetype lastSeparator = trimmed.lastIndexOf(QLatin1Char('/'));
    // A folder with no parent (the file-system root) is built as it is, without going up.
    if (!oneLevelUp || lastSeparator < 0 || trimmed.mid(lastSeparator + 1).isEmpty())
        return root;
    return trimmed.left(lastSeparator + 1);
}

void CDicomDir::BuildFromFolder(const QString& folder, bool includeSubFolders,
                                const QString& seriesTemplatePath, bool oneLevelUp)
{
    RemoveAll();
    if (folder.isEmpty())
        return;
    const QString own = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    CFileNames scanned;
    scanned.ScanFolder(own, includeSubFolders);
    m_strRootFolder = DicomdirRootFolder(own, oneLevelUp);
    if (m_strRootFolder == own) {
        AddFiles(scanned, seriesTemplatePath);
        return;
    }
    // The scanned names are relative to the folder: prefix them with its own name.
    const QString ownName = own.mid(m_strRootFolder.size(), own.size() - m_strRootFolder.size() - 1);
    CFileNames prefixed;
    for (size_t i = 0; i < scanned.size(); ++i)
        prefixed.AddUnique(ownName + QLatin1Char('/') + *scanned[i]);
    AddFiles(prefixed, seriesTemplatePath);
}
