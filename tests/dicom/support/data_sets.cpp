/*
 * Builds CDicomTag objects for tests and renders a CDicomDir as indented text to compare against.
 * Tag sets the VR and, only for a non-empty value, the value bytes. TagU16s packs its numbers into
 * bytes and then defers to Tag. Container sets a long length with no value. AddChild passes a tag
 * to its parent. TreeText walks patients, studies, series and images in stored order.
 */
#include "dicom/support/data_sets.h"

#include "dicom/dicom_dir.h"
#include "dicom/dicom_tag.h"

#include <string>

namespace kt {

std::unique_ptr<CDicomTag> Tag(uint16_t group, uint16_t element, const char* vr, std::string_view value)
{
    auto tag = std::make_unique<CDicomTag>(group, element);
    tag->SetVR(QString::fromLatin1(vr));
    // An empty view skips SetValue entirely, so the tag keeps whatever value state it was
    // constructed with.
    if (!value.empty())
        tag->SetValue(value.data(), uint32_t(value.size()));
    return tag;
}

std::unique_ptr<CDicomTag> TagU16s(uint16_t group, uint16_t element, const char* vr,
                                   std::vector<uint16_t> values)
{
    std::string bytes;
    for (uint16_t v : values) {
        // Low byte first, so 0x0200 becomes bytes 00 02 regardless of host byte order.
        bytes += char(v & 0xFF);
        bytes += char(v >> 8);
    }
    return Tag(group, element, vr, bytes);
}

std::unique_ptr<CDicomTag> Container(uint16_t group, uint16_t element, const char* vr, uint32_t longLength)
{
    auto tag = std::make_unique<CDicomTag>(group, element);
    tag->SetVR(QString::fromLatin1(vr));
    // The long length is written straight into the data member; no value bytes are set.
    tag->m_Data.m_nLongLength = longLength;
    return tag;
}

CDicomTag* AddChild(CDicomTag* parent, std::unique_ptr<CDicomTag> child)
{
    // The pointer is taken before release(), because child no longer holds it afterwards.
    CDicomTag* raw = child.get();
    parent->AddChild(child.release());
    return raw;
}

QString TreeText(const CDicomDir& dir)
{
    QString out;
    for (const auto& p : dir.m_Patients) {
        // Name and ID are joined by "|", and each deeper level is indented two more spaces.
        out += "PATIENT " + p->m_strPatientName + "|" + p->m_strPatientID + "\n";
        for (const auto& st : p->m_Studies) {
            out += "  STUDY " + st->m_strStudyInstanceUID + "\n";
            for (const auto& se : st->m_Series) {
                out += "    SERIES " + se->m_strSeriesNumber + "\n";
                for (const auto& im : se->m_Images)
                    out += "      IMAGE " + im->GetFileName() + "\n";
            }
        }
    }
    return out;
}

}  // namespace kt
