// Writing the tree as a DICOMDIR: explicit VR little endian Part 10, one record per node whose
// files can be read, attribute values copied from the image files' own headers.

#include "dicom/dicom_dir.h"

#include "dicom/dicom_header.h"
#include "dicom/dicom_tag.h"
#include "dicom/uid.h"
#include "imaging/file_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Key {
    uint16_t group;
    uint16_t element;
    // A key the record requires (Type 1 or 2 of the directory record): written empty when the
    // image lacks it, so that the record keeps its shape. Other keys are written only when present.
    bool required = false;
};

constexpr Key kPatientKeys[] = {
    {0x0008, 0x0005}, {0x0010, 0x0010, true}, {0x0010, 0x0020, true}, {0x0010, 0x0030}, {0x0010, 0x0040}};
constexpr Key kStudyKeys[] = {{0x0008, 0x0005},       {0x0008, 0x0020, true}, {0x0008, 0x0030, true},
                              {0x0008, 0x0050, true}, {0x0008, 0x0090},       {0x0008, 0x1030, true},
                              {0x0020, 0x000D, true}, {0x0020, 0x0010, true}};
constexpr Key kSeriesKeys[] = {{0x0008, 0x0005}, {0x0008, 0x0060, true}, {0x0008, 0x0070},
                               {0x0008, 0x0080}, {0x0008, 0x0081},       {0x0008, 0x103E},
                               {0x0008, 0x1050}, {0x0020, 0x000E, true}, {0x0020, 0x0011, true}};
constexpr Key kImageKeys[] = {{0x0008, 0x0005}, {0x0008, 0x0008}, {0x0008, 0x0023},
                              {0x0008, 0x0033}, {0x0018, 0x0015}, {0x0020, 0x0013, true}};

constexpr const char* kUnknownUid = "1.840.99999.99.99.9";

// An element keyed from the dictionary with its value stored by the value rule.
std::unique_ptr<CDicomTag> makeElement(uint16_t group, uint16_t element, const void* bytes, uint32_t length)
{
    auto tag = std::make_unique<CDicomTag>(group, element);
    if (bytes && length)
        tag->SetValue(bytes, length);
    return tag;
}

std::unique_ptr<CDicomTag> makeText(uint16_t group, uint16_t element, const char* text)
{
    return makeElement(group, element, text, uint32_t(std::strlen(text)));
}

std::unique_ptr<CDicomTag> makeUL(uint16_t group, uint16_t element, uint32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    return makeElement(group, element, bytes, 4);
}

std::unique_ptr<CDicomTag> makeUS(uint16_t group, uint16_t element, uint16_t value)
{
    uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    return makeElement(group, element, bytes, 2);
}

// A copy of the source's value under a new key (an empty source value gives an empty element).
std::unique_ptr<CDicomTag> copyValue(uint16_t group, uint16_t element, const CDicomTag& source)
{
    const uint32_t length = source.GetLength();
    if (length == kUndefinedLength || !source.GetBytes())
        return makeElement(group, element, nullptr, 0);
    return makeElement(group, element, source.GetBytes(), length);
}

// A record item with its four leading elements; its length is worked out once the sequence is
// complete.
std::unique_ptr<CDicomTag> makeRecord(const char* type)
{
    auto item = std::make_unique<CDicomTag>(0xFFFE, 0xE000);
    item->m_Data.m_nShortLength = 0;
    item->m_Data.m_nLongLength = 0;
    item->AddChild(makeUL(0x0004, 0x1400, 0));
    item->AddChild(makeUS(0x0004, 0x1410, 0xFFFF));
    item->AddChild(makeUL(0x0004, 0x1420, 0));
    item->AddChild(makeText(0x0004, 0x1430, type));
    return item;
}

template <size_t N>
void addKeys(CDicomTag& record, const CDicomHeader& source, const Key (&keys)[N])
{
    for (const Key& k : keys) {
        if (const CDicomTag* e = source.FindTag(k.group, k.element))
            record.AddChild(copyValue(k.group, k.element, *e));
        else if (k.required)
            record.AddChild(makeElement(k.group, k.element, nullptr, 0));
    }
}

// (0004,1500): the relative path with '\' between its components. The name is written as its
// own bytes, so that a name that is not valid text (Latin-1 names on old media) still names its
// file. A CS value is padded with a blank.
std::unique_ptr<CDicomTag> makeFileId(const QString& relative)
{
    QByteArray bytes = NativePath(relative);
    bytes.replace('/', '\\');
    if (bytes.size() % 2)
        bytes.append(' ');
    return makeElement(0x0004, 0x1500, bytes.constData(), uint32_t(bytes.size()));
}

// The transfer syntax a header was read with, for images that do not name theirs.
const char* transferSyntaxReadWith(const CDicomHeader& h)
{
    if (!h.m_bLittleEndian)
        return "1.2.840.10008.1.2.2";
    return h.m_bExplicitVR ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2";
}

std::unique_ptr<CDicomTag> uidFrom(uint16_t element, const CDicomHeader& h, Key first, Key second,
                                   const char* fallback)
{
    if (const CDicomTag* e = h.FindTag(first.group, first.element))
        return copyValue(0x0004, element, *e);
    if (second.group) {
        if (const CDicomTag* e = h.FindTag(second.group, second.element))
            return copyValue(0x0004, element, *e);
    }
    return makeText(0x0004, element, fallback);
}

// Reads image headers, keeping the last one so that a file that supplies several records (the
// first image of a patient, study and series) is read once.
class HeaderSource {
public:
    explicit HeaderSource(QString root) : m_root(std::move(root)) {}

    const CDicomHeader* load(const QString& relative)
    {
        const QString path = m_root + relative;
        if (path == m_loadedPath)
            return &m_header;
        m_loadedPath.clear();
        if (!m_header.LoadHeader(path))
            return nullptr;
        m_loadedPath = path;
        return &m_header;
    }

    const CDicomHeader* firstReadable(const CDicomDirSeries& series)
    {
        for (const auto& image : series.m_Images)
            if (image)
                if (const CDicomHeader* h = load(image->GetFileName()))
                    return h;
        return nullptr;
    }

    const CDicomHeader* firstReadable(const CDicomDirStudy& study)
    {
        for (const auto& series : study.m_Series)
            if (series)
                if (const CDicomHeader* h = firstReadable(*series))
                    return h;
        return nullptr;
    }

    const CDicomHeader* firstReadable(const CDicomDirPatient& patient)
    {
        for (const auto& study : patient.m_Studies)
            if (study)
                if (const CDicomHeader* h = firstReadable(*study))
                    return h;
        return nullptr;
    }

private:
    QString m_root;
    QString m_loadedPath;
    CDicomHeader m_header;
};

void buildRecords(const CDicomDir& dir, CDicomTag& sequence)
{
    HeaderSource source(dir.m_strRootFolder);
    for (const auto& patient : dir.m_Patients) {
        if (!patient)
            continue;
        const CDicomHeader* h = source.firstReadable(*patient);
        if (!h)
            continue;
        auto record = makeRecord("PATIENT");
        addKeys(*record, *h, kPatientKeys);
        sequence.AddChild(std::move(record));

        for (const auto& study : patient->m_Studies) {
            if (!study || !(h = source.firstReadable(*study)))
                continue;
            record = makeRecord("STUDY");
            addKeys(*record, *h, kStudyKeys);
            sequence.AddChild(std::move(record));

            for (const auto& series : study->m_Series) {
                if (!series || !(h = source.firstReadable(*series)))
                    continue;
                record = makeRecord("SERIES");
                addKeys(*record, *h, kSeriesKeys);
                sequence.AddChild(std::move(record));

                for (const auto& image : series->m_Images) {
                    if (!image || !(h = source.load(image->GetFileName())))
                        continue;
                    record = makeRecord("IMAGE");
                    record->AddChild(makeFileId(image->GetFileName()));
                    record->AddChild(uidFrom(0x1510, *h, {0x0002, 0x0002}, {0x0008, 0x0016}, kUnknownUid));
                    record->AddChild(uidFrom(0x1511, *h, {0x0002, 0x0003}, {0x0008, 0x0018}, kUnknownUid));
                    record->AddChild(
                        uidFrom(0x1512, *h, {0x0002, 0x0010}, {0, 0}, transferSyntaxReadWith(*h)));
                    addKeys(*record, *h, kImageKeys);
                    sequence.AddChild(std::move(record));
                }
            }
        }
    }
}

bool writeAll(CDicomHeader& out, FILE* file)
{
    static const uint8_t preamble[128] = {};
    if (std::fwrite(preamble, 1, sizeof preamble, file) != sizeof preamble ||
        std::fwrite("DICM", 1, 4, file) != 4)
        return false;
    for (size_t i = 0; i < out.GetSize(); ++i)
        if (!out.WriteTag(file, out.GetAt(i)))
            return false;
    return true;
}

}  // namespace

bool CDicomDir::WriteDicomdir()
{
    if (m_strRootFolder.isEmpty())
        return false;

    CDicomHeader out;
    out.m_bPart10 = true;
    out.m_bExplicitVR = true;
    out.m_bLittleEndian = true;
    out.m_bGroupLengths = false;

    // (0002,0000) goes in first so that the upkeep of group 0002 keeps it up to date.
    auto insert = [&out](std::unique_ptr<CDicomTag> tag) { out.InsertTagCopy(tag.get()); };
    insert(makeUL(0x0002, 0x0000, 0));
    const uint8_t version[2] = {0x00, 0x01};
    insert(makeElement(0x0002, 0x0001, version, 2));
    insert(makeText(0x0002, 0x0002, "1.2.840.10008.1.3.10"));
    char uid[kUidBufferSize];
    GenerateUID(uid);
    insert(makeText(0x0002, 0x0003, uid));
    insert(makeText(0x0002, 0x0010, "1.2.840.10008.1.2.1"));
    insert(makeText(0x0002, 0x0012, "1.2.276.0.7230010.3.0.3.5.4"));
    insert(makeText(0x0004, 0x1130, "PRELVINOX "));
    insert(makeUL(0x0004, 0x1200, 0));
    insert(makeUL(0x0004, 0x1202, 0));
    insert(makeUS(0x0004, 0x1212, 0));

    auto sequence = std::make_unique<CDicomTag>(0x0004, 0x1220);
    sequence->SetVR(u"SQ");
    buildRecords(*this, *sequence);
    sequence->m_Data.m_nShortLength = 0;
    sequence->m_Data.m_nLongLength = out.GetSequenceItemsLength(sequence.get());
    insert(std::move(sequence));

    insert(makeUL(0x0004, 0x1200, 0));
    insert(makeUL(0x0004, 0x1202, 0));
    out.ComputeDicomdirOffsets();

    // A temporary file in the same folder replaces the old DICOMDIR only once it is complete, so a
    // failure leaves the old one as it was.
    QString folder = m_strRootFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString path = folder + QStringLiteral("DICOMDIR");
    QByteArray pattern = NativePath(folder + QStringLiteral("DICOMDIR.XXXXXX"));
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        ::unlink(pattern.constData());
        return false;
    }
    bool ok = writeAll(out, file);
    ok = std::fflush(file) == 0 && ok;
    ok = fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = std::rename(pattern.constData(), NativePath(path).constData()) == 0;
    if (!ok)
        ::unlink(pattern.constData());
    return ok;
}
