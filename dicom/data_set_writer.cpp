// Writing a data set's elements into a binary stream, and the sizes, lengths and DICOMDIR offsets
// that depend on that encoding.
//
// The byte order is a template parameter of the writer, chosen once per call; the VR form is
// state, because the items of a UN sequence are written in implicit VR inside an explicit data set.

#include "dicom/dicom_header.h"

#include "dicom/dicom_tag.h"
#include "dicom/encoded_length.h"
#include "dicom/pixel_module.h"
#include "dicom/value_representation.h"

#include <cstring>
#include <vector>

namespace {

// The writer's size rules: lengths rewritten from the content, in the VR form given.
EncodedLengthRules WriterRules(const CDicomHeader& header, bool explicitVR)
{
    EncodedLengthRules rules;
    rules.explicitVR = explicitVR;
    rules.rewriteLengths = true;
    rules.uncompressed = header.IsUncompressed();
    return rules;
}

constexpr uint16_t kItemGroup = 0xFFFE;
constexpr uint16_t kItem = 0xE000;
constexpr uint16_t kItemDelimiter = 0xE00D;
constexpr uint16_t kSequenceDelimiter = 0xE0DD;

bool isPixelData(const CDicomTag& t) { return t.GetGroup() == 0x7FE0 && t.GetElement() == 0x0010; }

bool isItem(const CDicomTag& t) { return t.GetGroup() == kItemGroup && t.GetElement() == kItem; }

bool isUndefined(const CDicomTag& t) { return t.m_Data.m_nLongLength == kUndefinedLength; }

// VRs whose explicit form carries 0000 and a 32-bit length.
bool isLongFormVR(const QString& vr)
{
    const VRInfo* info = FindVRInfo(vr);
    return info && info->longLength;
}

// Bytes of a value unit that a big-endian data set swaps; 0 = written unchanged.
size_t swapUnit(const QString& vr)
{
    const VRInfo* info = FindVRInfo(vr);
    return info && info->swapUnit > 1 ? info->swapUnit : 0;
}

template <bool Little>
void store16(uint8_t* p, uint16_t v)
{
    if constexpr (Little) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

template <bool Little>
void store32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (Little ? 8 * i : 8 * (3 - i)));
}

// Encapsulated pixel data is written as its fragments and a delimiter in either VR form; the
// shared size rules would count it as a sequence of empty items in implicit VR, so it is sized
// here before they are asked.
bool isEncapsulatedPixelData(const CDicomTag& t) { return isPixelData(t) && !t.m_Children.empty(); }

uint32_t encapsulatedLength(const CDicomTag& t, bool explicitVR)
{
    uint64_t total = explicitVR ? 12 : 8;
    for (const auto& child : t.m_Children)
        if (child)
            total += 8 + uint64_t(child->GetLength());
    total += 8;
    return total >= kUndefinedLength ? kUndefinedLength - 1 : uint32_t(total);
}

uint32_t encodedLength(CDicomTag* t, const EncodedLengthRules& rules)
{
    if (t && isEncapsulatedPixelData(*t))
        return encapsulatedLength(*t, rules.explicitVR);
    return EncodedElementLength(t, rules);
}

template <bool Little>
class Writer {
public:
    Writer(CDicomHeader& header, FILE* file, bool explicitVR)
        : m_header(header), m_file(file), m_explicit(explicitVR)
    {}

    bool put(const void* bytes, size_t count)
    {
        return count == 0 || std::fwrite(bytes, 1, count, m_file) == count;
    }

    bool u16(uint16_t v)
    {
        uint8_t b[2];
        store16<Little>(b, v);
        return put(b, 2);
    }

    bool u32(uint32_t v)
    {
        uint8_t b[4];
        store32<Little>(b, v);
        return put(b, 4);
    }

    bool key(uint16_t group, uint16_t element)
    {
        uint8_t b[4];
        store16<Little>(b, group);
        store16<Little>(b + 2, element);
        return put(b, 4);
    }

    // Four 16-bit numbers: FFFE, the delimiter's element, 0000, 0000.
    bool delimiter(uint16_t element)
    {
        uint8_t b[8] = {};
        store16<Little>(b, kItemGroup);
        store16<Little>(b + 2, element);
        return put(b, 8);
    }

    // The two VR letters; an element without a VR is written as UN (long form), the form its size
    // is counted with.
    static void vrLetters(const CDicomTag& t, char out[2])
    {
        const QString& vr = t.GetVR();
        if (vr.isEmpty()) {
            out[0] = 'U';
            out[1] = 'N';
            return;
        }
        // VR letters are ASCII, where the ANSI code page is the identity; anything else would be
        // the code page's default character.
        auto ansi = [](QChar c) { return c.unicode() < 0x80 ? char(c.unicode()) : '?'; };
        out[0] = ansi(vr[0]);
        out[1] = vr.size() > 1 ? ansi(vr[1]) : ' ';
    }

    bool vr(const CDicomTag& t)
    {
        if (!m_explicit)
            return true;
        char letters[2];
        vrLetters(t, letters);
        return put(letters, 2);
    }

    // Header after the tag: VR and length in the current form. The explicit length form follows
    // the VR; a value too long for a 16-bit length cannot be encoded there.
    bool vrAndLength(const CDicomTag& t, uint32_t length)
    {
        if (!m_explicit)
            return u32(length);
        char letters[2];
        vrLetters(t, letters);
        uint8_t b[8];
        std::memcpy(b, letters, 2);
        const QString& v = t.GetVR();
        if (v.isEmpty() || isLongFormVR(v)) {
            store16<Little>(b + 2, 0);
            store32<Little>(b + 4, length);
            return put(b, 8);
        }
        if (length > 0xFFFFu)
            return false;
        store16<Little>(b + 2, uint16_t(length));
        return put(b, 4);
    }

    // Bytes of a buffer, whole units byte-swapped in a big-endian data set (through a small
    // chunk buffer, so no copy of the value is ever allocated).
    bool bytes(const uint8_t* data, size_t count, size_t unit)
    {
        if (Little || unit < 2)
            return put(data, count);
        uint8_t chunk[8192];
        const size_t whole = count - count % unit;
        size_t done = 0;
        while (done < whole) {
            const size_t n = std::min(whole - done, sizeof chunk);
            for (size_t i = 0; i < n; i += unit)
                for (size_t k = 0; k < unit; ++k)
                    chunk[i + k] = data[done + i + unit - 1 - k];
            if (!put(chunk, n))
                return false;
            done += n;
        }
        return put(data + whole, count - whole);
    }

    bool value(const CDicomTag& t)
    {
        const uint32_t length = t.GetLength();
        if (length == 0)
            return true;
        // An undefined length has no bytes to write, and a value whose bytes were not kept
        // (a header-only load) cannot be written.
        if (length == kUndefinedLength || !t.GetBytes())
            return false;
        return bytes(t.GetBytes(), length, swapUnit(t.GetVR()));
    }

    uint32_t measureElement(CDicomTag* t)
    {
        const EncodedLengthRules rules = WriterRules(m_header, m_explicit);
        return encodedLength(t, rules);
    }

    uint32_t measureItem(CDicomTag* item)
    {
        const EncodedLengthRules rules = WriterRules(m_header, m_explicit);
        return EncodedItemLength(item, rules);
    }

    bool nativePixelData(CDicomTag7FE0& t)
    {
        const uint64_t total = t.GetFrameBuffersTotal();
        if (total >= kUndefinedLength)
            return false;
        const uint32_t saved = t.m_Data.m_nLongLength;
        t.m_Data.m_nLongLength = uint32_t(total);
        const bool headerOk = key(t.GetGroup(), t.GetElement()) && vrAndLength(t, uint32_t(total));
        t.m_Data.m_nLongLength = saved;
        if (!headerOk)
            return false;
        const size_t unit = t.GetVR() == u"OW" ? 2 : 0;
        for (size_t i = 0; i < t.GetFrameBufferCount(); ++i) {
            const uint32_t length = t.GetFrameBufferLength(i);
            const uint8_t* frame = t.GetFrameBuffer(i);
            if (length == 0)
                continue;
            if (!frame || !bytes(frame, length, unit))
                return false;
        }
        return true;
    }

    bool sequence(CDicomTag& t)
    {
        uint32_t length = kUndefinedLength;
        const uint32_t headerSize = m_explicit ? 12 : 8;
        if (!isUndefined(t)) {
            // The length written is the content's true size, so a stale stored length cannot
            // make the stream unreadable.
            const uint32_t total = measureElement(&t);
            if (total < headerSize)
                return false;
            length = total - headerSize;
        }
        if (!key(t.GetGroup(), t.GetElement()))
            return false;
        if (m_explicit) {
            char letters[2];
            vrLetters(t, letters);
            if (t.GetVR().isEmpty()) {
                letters[0] = 'S';
                letters[1] = 'Q';
            }
            if (!put(letters, 2) || !u16(0))
                return false;
        }
        if (!u32(length))
            return false;

        const bool unSequence = t.GetVR() == u"UN";
        for (const auto& child : t.m_Children) {
            if (!child)
                continue;
            if (!isItem(*child) && !isUndefined(*child)) {
                if (!element(*child))
                    return false;
                continue;
            }
            if (!item(*child, unSequence))
                return false;
        }
        return isUndefined(t) ? delimiter(kSequenceDelimiter) : true;
    }

    bool item(CDicomTag& it, bool implicitContent)
    {
        const bool savedExplicit = m_explicit;
        if (implicitContent)
            m_explicit = false;
        bool ok = true;
        uint32_t length = kUndefinedLength;
        if (!isUndefined(it)) {
            const uint32_t total = measureItem(&it);
            ok = total >= 8;
            length = total - 8;
        }
        ok = ok && key(it.GetGroup(), it.GetElement()) && u32(length);
        for (const auto& child : it.m_Children) {
            if (!ok)
                break;
            if (child)
                ok = element(*child);
        }
        m_explicit = savedExplicit;
        if (ok && isUndefined(it))
            ok = delimiter(kItemDelimiter);
        return ok;
    }

    bool encapsulated(const CDicomTag& t)
    {
        if (!key(t.GetGroup(), t.GetElement()))
            return false;
        // Encapsulated pixel data always has an undefined length: its end is the delimiter.
        if (m_explicit) {
            char letters[2];
            vrLetters(t, letters);
            if (t.GetVR().isEmpty()) {
                letters[0] = 'O';
                letters[1] = 'B';
            }
            if (!put(letters, 2) || !u16(0))
                return false;
        }
        if (!u32(kUndefinedLength))
            return false;
        for (const auto& child : t.m_Children) {
            if (!child)
                continue;
            const uint32_t length = child->GetLength();
            if (length == kUndefinedLength)
                return false;
            if (!key(child->GetGroup(), child->GetElement()) || !u32(length) || !value(*child))
                return false;
        }
        return delimiter(kSequenceDelimiter);
    }

    bool element(CDicomTag& t);

private:
    CDicomHeader& m_header;
    FILE* m_file;
    bool m_explicit;
};

// File Meta Information is explicit VR little endian whatever the data set's form.
bool writeGroup0002(CDicomHeader& header, FILE* file, CDicomTag& t)
{
    Writer<true> w(header, file, true);
    return w.element(t);
}

template <bool Little>
bool Writer<Little>::element(CDicomTag& t)
{
    if (t.GetGroup() == 0x0002 && (!Little || !m_explicit))
        return writeGroup0002(m_header, m_file, t);
    if (isEncapsulatedPixelData(t))
        return encapsulated(t);
    if (IsSequenceLike(&t, m_explicit))
        return sequence(t);
    if (CDicomTag7FE0* pixels = NativeFramePixelData(&t, m_header.IsUncompressed()))
        return nativePixelData(*pixels);
    return key(t.GetGroup(), t.GetElement()) && vrAndLength(t, t.GetLength()) && value(t);
}

// Runs f with a writer in the data set's byte order.
template <typename F>
bool withWriter(CDicomHeader& header, FILE* file, F&& f)
{
    if (!file)
        return false;
    if (header.m_bLittleEndian) {
        Writer<true> w(header, file, header.m_bExplicitVR);
        return f(w);
    }
    Writer<false> w(header, file, header.m_bExplicitVR);
    return f(w);
}

// The same for the pieces of one element: File Meta Information elements take the explicit VR
// little endian writer.
template <typename F>
bool withWriterFor(CDicomHeader& header, FILE* file, const CDicomTag& tag, F&& f)
{
    if (!file)
        return false;
    if (tag.GetGroup() == 0x0002) {
        Writer<true> w(header, file, true);
        return f(w);
    }
    return withWriter(header, file, std::forward<F>(f));
}

}  // namespace

bool CDicomHeader::WriteTag(FILE* file, CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriter(*this, file, [&](auto& w) { return w.element(*tag); });
}

bool CDicomHeader::WriteVRAndLength(FILE* file, const CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriterFor(*this, file, *tag, [&](auto& w) { return w.vrAndLength(*tag, tag->GetLength()); });
}

bool CDicomHeader::WriteValue(FILE* file, const CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriterFor(*this, file, *tag, [&](auto& w) { return w.value(*tag); });
}

bool CDicomHeader::WriteSequence(FILE* file, CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriter(*this, file, [&](auto& w) { return w.sequence(*tag); });
}

bool CDicomHeader::WriteEncapsulatedPixelData(FILE* file, const CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriter(*this, file, [&](auto& w) { return w.encapsulated(*tag); });
}

bool CDicomHeader::WriteTagKey(FILE* file, const CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriterFor(*this, file, *tag,
                         [&](auto& w) { return w.key(tag->GetGroup(), tag->GetElement()); });
}

bool CDicomHeader::WriteVR(FILE* file, const CDicomTag* tag)
{
    if (!tag)
        return false;
    return withWriterFor(*this, file, *tag, [&](auto& w) { return w.vr(*tag); });
}

bool CDicomHeader::WriteSequenceDelimiter(FILE* file)
{
    return withWriter(*this, file, [&](auto& w) { return w.delimiter(kSequenceDelimiter); });
}

bool CDicomHeader::WriteItemDelimiter(FILE* file)
{
    return withWriter(*this, file, [&](auto& w) { return w.delimiter(kItemDelimiter); });
}

bool CDicomHeader::WriteUInt16(FILE* file, uint16_t value)
{
    return withWriter(*this, file, [&](auto& w) { return w.u16(value); });
}

bool CDicomHeader::WriteUInt32(FILE* file, uint32_t value)
{
    return withWriter(*this, file, [&](auto& w) { return w.u32(value); });
}

uint32_t CDicomHeader::GetEncodedLength(CDicomTag* tag)
{
    if (!tag)
        return 0;
    const EncodedLengthRules rules = WriterRules(*this, m_bExplicitVR);
    return encodedLength(tag, rules);
}

uint32_t CDicomHeader::GetItemEncodedLength(CDicomTag* item)
{
    if (!item)
        return 0;
    const EncodedLengthRules rules = WriterRules(*this, m_bExplicitVR);
    return EncodedItemLength(item, rules);
}

uint32_t CDicomHeader::GetSequenceItemsLength(CDicomTag* sequence)
{
    if (!sequence)
        return 0;
    uint64_t sum = 0;
    for (const auto& item : sequence->m_Children)
        sum += GetItemEncodedLength(item.get());
    return sum >= kUndefinedLength ? kUndefinedLength - 1 : uint32_t(sum);
}

void CDicomHeader::UpdateLengthsUpward(CDicomTag* tag)
{
    for (CDicomTag* current = tag; current; current = current->m_pParent) {
        // Only containers have a length made of their children: a plain element's own value
        // length is left alone.
        const bool container =
            current->GetVR() == u"SQ" || current->GetGroup() == kItemGroup || !current->m_Children.empty();
        if (container && !isUndefined(*current)) {
            uint64_t total = 0;
            uint64_t groupSum = 0;
            CDicomTag* groupLength = nullptr;
            for (const auto& child : current->m_Children) {
                if (!child)
                    continue;
                const uint32_t size = GetEncodedLength(child.get());
                total += size;
                if (child->GetGroup() == current->GetGroup()) {
                    if (child->GetElement() == 0x0000)
                        groupLength = child.get();
                    else
                        groupSum += size;
                }
            }
            if (groupLength) {
                uint8_t value[4];
                const uint32_t v = uint32_t(groupSum);
                std::memcpy(value, &v, 4);
                TagBytes block = MakeTagBytes(4);
                if (block) {
                    std::memcpy(block.get(), value, 4);
                    groupLength->SetRawValue(4, 0, std::move(block));
                }
            }
            current->m_Data.m_nLongLength =
                total >= kUndefinedLength ? kUndefinedLength - 1 : uint32_t(total);
        }
        if (!current->m_pParent) {
            UpdateGroupLength(current->GetGroup());
            break;
        }
    }
}

namespace {

struct RecordInfo {
    uint64_t offset = 0;         // position of the record's item tag in the file
    CDicomTag* next = nullptr;   // (0004,1400)
    CDicomTag* lower = nullptr;  // (0004,1420)
    QString type;                // (0004,1430), trimmed
    int nextCount = 0;
    int lowerCount = 0;
    int typeCount = 0;
};

void setOffsetValue(CDicomTag* tag, uint64_t offset)
{
    if (!tag)
        return;
    const uint32_t v = uint32_t(offset);
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);  // the element model keeps values in little-endian order
    tag->SetValue(bytes, 4);
}

}  // namespace

void CDicomHeader::ComputeDicomdirOffsets()
{
    uint64_t p = m_bPart10 ? 132 : 0;
    CDicomTag* records = nullptr;
    for (const auto& tag : m_Tags) {
        if (!tag)
            continue;
        if (tag->GetGroup() == 0x0004 && tag->GetElement() == 0x1220) {
            records = tag.get();
            break;
        }
        p += GetEncodedLength(tag.get());
    }
    if (!records)
        return;

    const uint64_t first = p + (m_bExplicitVR ? 12 : 8);
    setOffsetValue(FindTag(0x0004, 0x1200), first);
    setOffsetValue(FindTag(0x0004, 0x1202), first);

    std::vector<RecordInfo> infos;
    infos.reserve(records->m_Children.size());
    uint64_t r = first;
    for (const auto& record : records->m_Children) {
        if (!record)
            continue;
        RecordInfo info;
        info.offset = r;
        for (const auto& e : record->m_Children) {
            if (!e || e->GetGroup() != 0x0004)
                continue;
            if (e->GetElement() == 0x1400) {
                info.next = e.get();
                ++info.nextCount;
            } else if (e->GetElement() == 0x1420) {
                info.lower = e.get();
                ++info.lowerCount;
            } else if (e->GetElement() == 0x1430) {
                info.type = e->GetValueText(QString()).trimmed();
                ++info.typeCount;
            }
        }
        r += GetEncodedLength(record.get());
        infos.push_back(std::move(info));
    }
    for (const RecordInfo& info : infos)
        if (info.nextCount != 1 || info.lowerCount != 1 || info.typeCount != 1)
            return;

    const QString patient = QStringLiteral("PATIENT");
    const QString study = QStringLiteral("STUDY");
    const QString series = QStringLiteral("SERIES");
    const size_t n = infos.size();
    std::vector<uint64_t> nextOffsets(n, 0);

    for (size_t j = 0; j < n; ++j) {
        const QString& type = infos[j].type;
        for (size_t k = j + 1; k < n; ++k) {
            const QString& other = infos[k].type;
            if (other == type) {
                nextOffsets[j] = infos[k].offset;
                break;
            }
            if (type == patient)
                continue;
            if (type == study) {
                if (other == patient)
                    break;
                continue;
            }
            if (type == series) {
                if (other == patient || other == study)
                    break;
                continue;
            }
            break;
        }

        uint64_t lower = 0;
        for (size_t k = j + 1; k < n; ++k) {
            const QString& other = infos[k].type;
            if (other == type)
                continue;
            if ((type == patient && other == study) || (type == study && other == series) ||
                (type == series && other != patient && other != study))
                lower = infos[k].offset;
            break;
        }
        setOffsetValue(infos[j].next, nextOffsets[j]);
        setOffsetValue(infos[j].lower, lower);
    }

    if (n > 0) {
        // The last record of the root entity: follow the next-record chain from the first record.
        size_t last = 0;
        for (size_t guard = 0; guard < n && nextOffsets[last] != 0; ++guard) {
            size_t k = last + 1;
            while (k < n && infos[k].offset != nextOffsets[last])
                ++k;
            if (k >= n)
                break;
            last = k;
        }
        setOffsetValue(FindTag(0x0004, 0x1202), infos[last].offset);
    }
}
