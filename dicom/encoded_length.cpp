/*
 * Computes how many bytes an element or item takes when written, header included, recursing
 * through sequences and items. EncodedElementLength tries its cases in order: sequence-like
 * elements sum their children, Pixel Data (7FE0,0010) is sized from its fragments or its value,
 * item tags go to EncodedItemLength, and anything else is header plus value length. With
 * rewriteLengths the walk also stores new long lengths in defined-length items and in frame-held
 * Pixel Data, so one measuring pass prepares the tree for writing. The Measure functions run the
 * same rules without rewriting.
 */
#include "dicom/encoded_length.h"

#include "dicom/pixel_module.h"
#include "dicom/value_representation.h"

#include <QLatin1String>

namespace {

bool IsUndefined(const CDicomTag* tag) { return tag->m_Data.m_nLongLength == kUndefinedLength; }

// An element without a VR is written as UN.
bool UsesFourByteLengthForm(const QString& vr)
{
    if (vr.isEmpty())
        return true;
    const VRInfo* info = FindVRInfo(vr);
    return info && info->longLength;
}

}  // namespace

bool IsSequenceLike(const CDicomTag* element, bool explicitVR)
{
    const QString& vr = element->GetVR();
    if (vr == QLatin1String("SQ"))
        return true;
    if (!IsUndefined(element))
        return false;
    // Once the length is undefined, explicit VR counts the element as a sequence only when its VR
    // is UN, while implicit VR, which carries no VR on the wire, counts any such element.
    return !explicitVR || vr == QLatin1String("UN");
}

CDicomTag7FE0* NativeFramePixelData(CDicomTag* element, bool uncompressed)
{
    if (!element || !uncompressed || element->m_pParent)
        return nullptr;
    if (element->GetGroup() != 0x7FE0 || element->GetElement() != 0x0010)
        return nullptr;
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(element);
    if (!pixels)
        return nullptr;
    // An element that holds its value as bytes and has no frames keeps its own length.
    if (pixels->GetFrameBufferCount() == 0 && pixels->GetBytes())
        return nullptr;
    return pixels;
}

uint32_t EncodedElementLength(CDicomTag* element, const EncodedLengthRules& rules)
{
    if (!element)
        return 0;
    const bool undefined = IsUndefined(element);
    // Sequences and Pixel Data use the long explicit form: tag, VR, two reserved bytes and a
    // 4-byte length make 12 bytes; implicit VR has tag and length only.
    const uint32_t header = rules.explicitVR ? 12 : 8;

    if (IsSequenceLike(element, rules.explicitVR)) {
        EncodedLengthRules inner = rules;
        if (element->GetVR() == QLatin1String("UN"))
            inner.explicitVR = false;  // the items of a UN sequence are implicit VR
        uint32_t total = header;
        for (const std::unique_ptr<CDicomTag>& child : element->m_Children) {
            if (!child)
                continue;
            total += IsUndefined(child.get()) ? EncodedItemLength(child.get(), inner)
                                              : EncodedElementLength(child.get(), inner);
        }
        // An undefined-length sequence ends with an 8-byte delimiter: an explicit VR SQ holding
        // one 20-byte item measures 12 + 20 + 8 = 40.
        if (undefined)
            total += 8;
        return total;
    }

    if (element->GetGroup() == 0x7FE0 && element->GetElement() == 0x0010) {
        if (undefined) {
            uint32_t total = header;
            // Encapsulated pixel data: each fragment adds 8 bytes of item header plus its long
            // length, and the delimiter adds 8 more; fragments of 100 and 200 bytes in explicit VR
            // give 12 + 108 + 208 + 8 = 336.
            for (const std::unique_ptr<CDicomTag>& child : element->m_Children)
                if (child)
                    total += 8 + child->m_Data.m_nLongLength;
            return total + 8;
        }
        if (!rules.rewriteLengths)
            return header + element->m_Data.m_nLongLength;
        // The frame total is stored before the length is read below, so frame-held pixel data is
        // measured by its frames.
        if (CDicomTag7FE0* pixels = NativeFramePixelData(element, rules.uncompressed))
            pixels->m_Data.m_nLongLength = uint32_t(pixels->GetFrameBuffersTotal());
        return header + element->GetLength();
    }

    if (element->GetGroup() == 0xFFFE && element->GetElement() == 0xE000)
        return EncodedItemLength(element, rules);

    const uint32_t length = element->GetLength();
    // Group 0002 is measured by its VR even in an implicit VR data set, since the file meta group
    // is written in explicit VR.
    if (!rules.explicitVR && element->GetGroup() != 0x0002)
        return 8 + length;
    // A VR flagged longLength takes 12 header bytes with a 4-byte length, others 8 with a 2-byte
    // length: an explicit VR US value of 2 bytes measures 10.
    return (UsesFourByteLengthForm(element->GetVR()) ? 12 : 8) + length;
}

uint32_t EncodedItemLength(CDicomTag* item, const EncodedLengthRules& rules)
{
    if (!item)
        return 0;
    // 8 bytes for the item tag and its length field.
    uint32_t total = 8;
    for (const std::unique_ptr<CDicomTag>& child : item->m_Children)
        total += EncodedElementLength(child.get(), rules);
    if (IsUndefined(item))
        total += 8;
    else if (rules.rewriteLengths)
        item->m_Data.m_nLongLength = total - 8;
    return total;
}

// Without rewriteLengths the rules only read the element, so the const view is kept.
uint32_t MeasureEncodedElement(const CDicomTag* element, bool explicitVR)
{
    EncodedLengthRules rules;
    rules.explicitVR = explicitVR;
    // The const_cast only reads, because rules.rewriteLengths stays false here.
    return EncodedElementLength(const_cast<CDicomTag*>(element), rules);
}

uint32_t MeasureEncodedItem(const CDicomTag* item, bool explicitVR)
{
    EncodedLengthRules rules;
    rules.explicitVR = explicitVR;
    return EncodedItemLength(const_cast<CDicomTag*>(item), rules);
}
