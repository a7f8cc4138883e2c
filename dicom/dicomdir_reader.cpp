// A parsed DICOMDIR into the patient -> study -> series -> image tree.
//
// The records are nested by their own offsets (root, next record, lower level) when the file
// carries a consistent set of them; otherwise by their order, each record under the last one of
// the level above.

#include "dicom/dicom_dir.h"

#include "dicom/charset.h"
#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "imaging/file_name.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <dirent.h>

namespace {

enum class RecordType { Other, Patient, Study, Series, Image };

// The first (0004,1430) of a record, compared case-insensitively as a NUL-terminated string,
// with or without its blank pad.
RecordType recordType(const CDicomHeader& record)
{
    const CDicomTag* type = record.FindTag(0x0004, 0x1430);
    if (!type || !type->GetBytes() || type->GetLength() == 0 || type->GetLength() == kUndefinedLength)
        return RecordType::Other;
    const char* bytes = reinterpret_cast<const char*>(type->GetBytes());
    const size_t length = strnlen(bytes, type->GetLength());
    const QByteArray text = QByteArray(bytes, qsizetype(length)).toUpper();
    if (text == "PATIENT " || text == "PATIENT")
        return RecordType::Patient;
    if (text == "STUDY " || text == "STUDY")
        return RecordType::Study;
    if (text == "SERIES " || text == "SERIES")
        return RecordType::Series;
    if (text == "IMAGE " || text == "IMAGE")
        return RecordType::Image;
    return RecordType::Other;
}

// Finds files whose recorded name differs from the one on disk in case or by a ";1" version
// suffix (CD file systems), listing each folder once.
class PathResolver {
public:
    explicit PathResolver(QString root) : m_root(std::move(root)) {}

    // The relative path as it is on disk, or empty when some component is not there.
    QString resolve(const QString& relative)
    {
        const QStringList parts = relative.split(u'/');
        QString resolved;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const Folder& folder = entries(m_root + resolved);
            const QString& want = parts[i];
            QString found;
            if (folder.exact.contains(want))
                found = want;
            for (qsizetype k = 0; found.isEmpty() && k < folder.names.size(); ++k) {
                const QString& name = folder.names[k];
                if (name.compare(want, Qt::CaseInsensitive) == 0 ||
                    name.compare(want + QStringLiteral(";1"), Qt::CaseInsensitive) == 0)
                    found = name;
            }
            if (found.isEmpty())
                return {};
            resolved += found;
            if (i + 1 < parts.size())
                resolved += u'/';
        }
        return resolved;
    }

private:
    struct Folder {
        QStringList names;
        QSet<QString> exact;
    };

    // Each folder is listed once; a name is then found by a look-up instead of a file-system call
    // per image. Names are listed by their bytes, so that one that is not valid text is found too.
    const Folder& entries(const QString& folder)
    {
        auto it = m_cache.find(folder);
        if (it == m_cache.end()) {
            Folder f;
            const QByteArray native = NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
            if (DIR* dir = opendir(native.constData())) {
                while (dirent* d = readdir(dir)) {
                    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                        continue;
                    f.names.push_back(PathFromNative(d->d_name, qsizetype(std::strlen(d->d_name))));
                }
                closedir(dir);
            }
            f.exact = QSet<QString>(f.names.begin(), f.names.end());
            it = m_cache.insert(folder, std::move(f));
        }
        return *it;
    }

    QString m_root;
    QHash<QString, Folder> m_cache;
};

// The components of a Referenced File ID read as text, '/' between them; empty when the text is
// empty or refused: an absolute path or a ".." component would reach outside the DICOMDIR's folder.
QString relativePathOf(const QString& text)
{
    QString path = text;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        return {};
    QStringList parts;
    for (const QString& part : path.split(u'/')) {
        if (part == u"..")
            return {};
        if (!part.isEmpty())
            parts.push_back(part);
    }
    return parts.join(u'/');
}

// The image path of a record's Referenced File ID relative to the root folder, '/' between its
// components. Empty when absent, empty or refused. The value's bytes are the file's own name
// (what the writer stores); a DICOMDIR written on Windows holds them in the ANSI code page, which
// is tried when the bytes name no file.
QString referencedFile(const CDicomHeader& record, PathResolver& resolver)
{
    const CDicomTag* id = record.FindTag(0x0004, 0x1500);
    if (!id || !id->GetBytes() || id->GetLength() == 0 || id->GetLength() == kUndefinedLength)
        return {};
    const char* bytes = reinterpret_cast<const char*>(id->GetBytes());
    size_t length = strnlen(bytes, id->GetLength());
    if (length > 0 && bytes[length - 1] == ' ')
        --length;
    const QString own = relativePathOf(PathFromNative(bytes, qsizetype(length)));
    if (own.isEmpty())
        return {};
    QString found = resolver.resolve(own);
    if (!found.isEmpty())
        return found;
    const QString ansi = relativePathOf(CodePageToWide(0, bytes, length));
    if (!ansi.isEmpty() && ansi != own)
        found = resolver.resolve(ansi);
    if (!found.isEmpty())
        return found;
    // A missing file is left for the loader to report, under the name's text where it is not
    // valid UTF-8.
    return NativePath(own) == own.toUtf8() || ansi.isEmpty() ? own : ansi;
}

uint32_t offsetValue(const CDicomTag* tag, bool* present = nullptr)
{
    if (present)
        *present = false;
    if (!tag || !tag->GetBytes() || tag->GetLength() != 4)
        return 0;
    if (present)
        *present = true;
    uint32_t v;
    std::memcpy(&v, tag->GetBytes(), 4);
    return v;
}

struct Nester {
    CDicomDir& dir;
    PathResolver resolver;
    CDicomDirPatient* patient = nullptr;
    CDicomDirStudy* study = nullptr;
    CDicomDirSeries* series = nullptr;

    Nester(CDicomDir& d) : dir(d), resolver(d.m_strRootFolder) {}

    bool addPatient(CDicomHeader* record)
    {
        auto node = std::make_unique<CDicomDirPatient>(&dir, record);
        node->m_strPatientName = record->GetPatientName();
        node->m_strPatientID = record->GetPatientID();
        patient = node.get();
        dir.m_Patients.push_back(std::move(node));
        return true;
    }

    bool addStudy(CDicomHeader* record)
    {
        if (!patient)
            return false;
        auto node = std::make_unique<CDicomDirStudy>(patient, record);
        node->m_strStudyDate = record->GetStudyDate();
        node->m_strStudyID = record->GetStudyID();
        node->m_strStudyInstanceUID = record->GetStudyInstanceUID();
        node->m_strStudyDescription = record->GetStudyDescription();
        study = node.get();
        patient->m_Studies.push_back(std::move(node));
        return true;
    }

    bool addSeries(CDicomHeader* record)
    {
        if (!study)
            return false;
        auto* node = new CDicomDirSeries(study, record);
        node->m_strSeriesInstanceUID = record->GetSeriesInstanceUID();
        node->m_strSeriesNumber = record->GetSeriesNumber();
        node->m_strFrameOfReferenceUID = record->GetFrameOfReferenceUID();
        node->m_strSeriesDescription = record->GetSeriesDescription();
        node->m_strModality = record->GetModality();
        study->AddSeries(node);
        series = node;
        return true;
    }

    bool addImage(CDicomHeader* record)
    {
        if (!series)
            return false;
        const QString name = referencedFile(*record, resolver);
        if (name.isEmpty())
            return false;
        series->AddRecordImage(name, 0, record);
        return true;
    }

    // One record in order: each level joins the last node of the level above.
    void inOrder(CDicomHeader* record)
    {
        switch (recordType(*record)) {
        case RecordType::Patient: addPatient(record); break;
        case RecordType::Study: addStudy(record); break;
        case RecordType::Series: addSeries(record); break;
        case RecordType::Image: addImage(record); break;
        case RecordType::Other: break;
        }
    }
};

// The records' own links, when they describe the whole tree: a root offset, every link pointing
// at a record's item, no record reached twice, and every record in use reached.
class OffsetTree {
public:
    OffsetTree(const CDicomHeader& dicomdir, const std::vector<CDicomHeader*>& records,
               const std::vector<uint64_t>& itemOffsets)
        : m_records(records)
    {
        m_valid = build(dicomdir, itemOffsets);
    }

    bool valid() const { return m_valid; }

    void nest(Nester& n) const { walk(n, m_root, 0); }

private:
    static constexpr int kMaxLevels = 8;

    bool build(const CDicomHeader& dicomdir, const std::vector<uint64_t>& itemOffsets)
    {
        if (m_records.empty() || itemOffsets.size() != m_records.size())
            return false;
        std::unordered_map<uint64_t, size_t> byOffset;
        for (size_t i = 0; i < itemOffsets.size(); ++i) {
            if (itemOffsets[i] == 0 || !byOffset.emplace(itemOffsets[i], i).second)
                return false;
        }
        auto lookup = [&](uint32_t offset, size_t& index) -> bool {
            if (offset == 0) {
                index = kNone;
                return true;
            }
            auto it = byOffset.find(offset);
            if (it == byOffset.end())
                return false;
            index = it->second;
            return true;
        };
        bool present = false;
        const uint32_t root = offsetValue(dicomdir.FindTag(0x0004, 0x1200), &present);
        if (!present || root == 0 || !lookup(root, m_root))
            return false;
        m_next.assign(m_records.size(), kNone);
        m_lower.assign(m_records.size(), kNone);
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (!lookup(offsetValue(m_records[i]->FindTag(0x0004, 0x1400)), m_next[i]) ||
                !lookup(offsetValue(m_records[i]->FindTag(0x0004, 0x1420)), m_lower[i]))
                return false;
        }
        std::vector<char> seen(m_records.size(), 0);
        if (!visit(m_root, 0, seen))
            return false;
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (seen[i])
                continue;
            // An inactive record (in-use flag 0000) may be left out of the links.
            const CDicomTag* inUse = m_records[i]->FindTag(0x0004, 0x1410);
            const bool inactive = inUse && inUse->GetBytes() && inUse->GetLength() == 2 &&
                                  inUse->GetBytes()[0] == 0 && inUse->GetBytes()[1] == 0;
            if (!inactive)
                return false;
        }
        return true;
    }

    bool visit(size_t first, int level, std::vector<char>& seen) const
    {
        if (level >= kMaxLevels)
            return false;
        for (size_t i = first; i != kNone; i = m_next[i]) {
            if (seen[i])
                return false;
            seen[i] = 1;
            if (m_lower[i] != kNone && !visit(m_lower[i], level + 1, seen))
                return false;
        }
        return true;
    }

    // Each chain holds the records of one level: patients at the root, then studies, series and
    // images. A record of another type at a level is left out with everything below it.
    void walk(Nester& n, size_t first, int level) const
    {
        static const RecordType kLevel[] = {RecordType::Patient, RecordType::Study, RecordType::Series,
                                            RecordType::Image};
        if (level >= 4)
            return;
        for (size_t i = first; i != kNone; i = m_next[i]) {
            CDicomHeader* record = m_records[i];
            if (recordType(*record) != kLevel[level])
                continue;
            bool added = false;
            switch (kLevel[level]) {
            case RecordType::Patient: added = n.addPatient(record); break;
            case RecordType::Study: added = n.addStudy(record); break;
            case RecordType::Series: added = n.addSeries(record); break;
            case RecordType::Image: added = n.addImage(record); break;
            case RecordType::Other: break;
            }
            if (added && m_lower[i] != kNone)
                walk(n, m_lower[i], level + 1);
        }
    }

    static constexpr size_t kNone = size_t(-1);
    const std::vector<CDicomHeader*>& m_records;
    std::vector<size_t> m_next;
    std::vector<size_t> m_lower;
    size_t m_root = kNone;
    bool m_valid = false;
};

}  // namespace

void CDicomDir::LoadFromDicomdir(const QString& folder, const CDicomHeader& dicomdir)
{
    RemoveAll();
    m_strRootFolder = folder;
    if (!m_strRootFolder.isEmpty() && !m_strRootFolder.endsWith(u'/'))
        m_strRootFolder += u'/';

    const CDicomTag* sequence = dicomdir.FindTag(0x0004, 0x1220);
    if (!sequence)
        return;
    std::vector<uint64_t> itemOffsets;
    for (const auto& item : sequence->m_Children) {
        if (!item || item->m_Children.empty())
            continue;
        auto record = std::make_unique<CDicomHeader>();
        // A record holds the item's elements only: no group lengths are made up for it.
        record->m_bGroupLengths = false;
        for (const auto& e : item->m_Children)
            if (e)
                record->InsertTagCopy(e.get());
        m_RecordHeaders.push_back(std::move(record));
        // The item's file offset is the byte after its 8-byte header.
        itemOffsets.push_back(item->m_nFileOffset >= 8 ? item->m_nFileOffset - 8 : 0);
    }

    std::vector<CDicomHeader*> records;
    records.reserve(m_RecordHeaders.size());
    for (const auto& r : m_RecordHeaders)
        records.push_back(r.get());
    const OffsetTree tree(dicomdir, records, itemOffsets);
    if (tree.valid()) {
        Nester n(*this);
        tree.nest(n);
        return;
    }
    NestRecords();
}

void CDicomDir::NestRecords()
{
    Nester n(*this);
    for (const auto& record : m_RecordHeaders)
        if (record)
            n.inOrder(record.get());
}

void CDicomDirStudy::AddSeries(CDicomDirSeries* series)
{
    if (!series)
        return;
    series->m_pParent = this;
    m_Series.emplace_back(series);
    SortSeries();
}

void CDicomDirSeries::AddRecordImage(const QString& relativeFileName, uint64_t instanceNumber,
                                     const CDicomHeader* recordHeader)
{
    auto image = std::make_unique<CDicomDirImage>(this, recordHeader);
    image->m_strFileName = relativeFileName;
    image->m_nInstanceNumber = instanceNumber;
    m_Images.push_back(std::move(image));
}
