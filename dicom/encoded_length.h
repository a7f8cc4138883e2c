#pragma once
// Bytes an element takes when written, header included. One set of rules serves both the element
// list's read-only measuring (CDicomHeader::MeasureElement) and the writer's size computation,
// which in addition rewrites lengths on the way.

#include <cstdint>

class CDicomTag;
class CDicomTag7FE0;

struct EncodedLengthRules {
    bool explicitVR = true;  // the data set's explicit-VR flag (UN sequences measure their items
                             // as implicit VR whatever it is)
    // The writer's form: top-level Pixel Data held as frames (a CDicomTag7FE0 with frame buffers,
    // in an uncompressed data set) first gets its long length set to the sum of its frames, and
    // every item with a defined length gets its long length set to the size of its content.
    bool rewriteLengths = false;
    bool uncompressed = true;  // the data set's transfer syntax is uncompressed (writer form only)
};

// The element's encoded length (0 for null). With rules.rewriteLengths the element may be changed as
// described above; without it nothing is changed.
uint32_t EncodedElementLength(CDicomTag* element, const EncodedLengthRules& rules);
// An item's length: 8 + its children's encoded lengths + 8 when its own length is undefined.
uint32_t EncodedItemLength(CDicomTag* item, const EncodedLengthRules& rules);

// Read-only forms.
uint32_t MeasureEncodedElement(const CDicomTag* element, bool explicitVR);
uint32_t MeasureEncodedItem(const CDicomTag* item, bool explicitVR);

// Written as a sequence (items and delimiters): VR "SQ", or an undefined length in implicit VR, or
// an undefined length with VR "UN".
bool IsSequenceLike(const CDicomTag* element, bool explicitVR);
// The top-level Pixel Data whose value is its frame buffers (written and sized as their sum): a
// CDicomTag7FE0 without a parent in an uncompressed data set, unless it holds value bytes of its own
// and no frames. Null for any other element.
CDicomTag7FE0* NativeFramePixelData(CDicomTag* element, bool uncompressed);
