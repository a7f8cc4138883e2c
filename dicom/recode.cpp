// Re-encoding the text values of a data set when its Specific Character Set changes, so that the
// value bytes keep meaning the same text.

#include "dicom/dicom_header.h"

#include "dicom/charset.h"
#include "dicom/dicom_tag.h"
#include "dicom/value_representation.h"

#include <vector>

namespace {

bool isRecodedVR(const QString& vr)
{
    const VRInfo* info = FindVRInfo(vr);
    return info && info->charset == VRCharset::Recoded;
}

// True when the element took a new value. The new value is built as the element constructor from
// text builds one; it is kept only when it has bytes and the new set holds the whole text (a set
// that would turn characters into '?' leaves the old bytes in place).
bool recodeElement(CDicomTag& tag, const QString& from, const QString& to)
{
    const uint32_t length = tag.GetLength();
    if (!tag.GetBytes() || length == 0 || length == kUndefinedLength)
        return false;
    const QString text = DecodeDicomText(reinterpret_cast<const char*>(tag.GetBytes()), size_t(length), from);
    CDicomTag fresh(tag.GetGroup(), tag.GetElement(), text, to);
    const uint32_t newLength = fresh.GetLength();
    if (!fresh.GetBytes() || newLength == 0)
        return false;
    const QString back =
        DecodeDicomText(reinterpret_cast<const char*>(fresh.GetBytes()), size_t(newLength), to);
    if (back.trimmed() != text.trimmed())
        return false;
    const uint16_t shortLength = fresh.m_Data.m_nShortLength;
    const uint32_t longLength = fresh.m_Data.m_nLongLength;
    tag.SetRawValue(shortLength, longLength, fresh.m_Data.ReleaseBytes());
    return true;
}

}  // namespace

void CDicomHeader::RecodeTextValues(const QString& oldCharset, const QString& newCharset)
{
    for (const auto& tag : m_Tags) {
        if (!tag)
            continue;
        const QString& vr = tag->GetVR();
        if (isRecodedVR(vr))
            recodeElement(*tag, oldCharset, newCharset);
        else if (vr == u"SQ")
            RecodeSequenceValues(tag.get(), oldCharset, newCharset);
    }
    // The upkeep may add or remove elements, so the groups are collected first.
    std::vector<uint16_t> groups;
    for (const auto& tag : m_Tags)
        if (tag && tag->GetElement() == 0x0000)
            groups.push_back(tag->GetGroup());
    for (uint16_t group : groups)
        UpdateGroupLength(group);
}

void CDicomHeader::RecodeSequenceValues(CDicomTag* sequence, const QString& oldCharset,
                                        const QString& newCharset)
{
    if (!sequence || sequence->GetVR() != u"SQ")
        return;
    for (const auto& item : sequence->m_Children) {
        if (!item)
            continue;
        QString itemCharset;
        for (const auto& e : item->m_Children) {
            if (e && e->GetGroup() == 0x0008 && e->GetElement() == 0x0005) {
                itemCharset = e->GetValueText(QString());
                break;
            }
        }
        // An item that declares a set of its own does not follow the data set's: its values and
        // its declaration stay as they are, so the two keep agreeing.
        if (!itemCharset.trimmed().isEmpty())
            continue;
        itemCharset = oldCharset;
        for (const auto& e : item->m_Children) {
            if (!e)
                continue;
            const QString& vr = e->GetVR();
            if (isRecodedVR(vr)) {
                if (recodeElement(*e, itemCharset, newCharset))
                    UpdateItemGroupLengths(sequence, e->GetGroup());
            } else if (vr == u"SQ") {
                RecodeSequenceValues(e.get(), itemCharset, newCharset);
            }
        }
    }
    UpdateLengthsUpward(sequence);
}
