#pragma once
// What each value representation of the standard is: how its length is encoded, how its value is
// byte-swapped, padded, shown and converted. The reader, the writer, the encoded-length rules and
// the element model all ask this one table, so a VR cannot be known to one and unknown to another.

#include <QStringView>

#include <cstdint>

// How a text VR meets the Specific Character Set.
enum class VRCharset : uint8_t {
    None,     // not a text VR (binary, numeric, tag or sequence)
    Decoded,  // decoded through the character set; its repertoire never changes on recoding
    Recoded,  // decoded through the character set and re-encoded when the set changes
    Raw,      // never converted: its repertoire is the default one whatever the set (UR)
};

// How a value is shown as text.
enum class VRShow : uint8_t {
    Text,      // the decoded bytes
    Unsigned,  // unsigned binary integers of the swap unit's width
    Signed,    // signed binary integers of the swap unit's width
    Float,     // binary floating-point numbers of the swap unit's width
    Tag,       // attribute tags (two 16-bit numbers each)
    Sequence,  // items
    Binary,    // opaque bytes or words
};

struct VRInfo {
    char letters[3];  // two upper-case letters and a NUL
    // Explicit VR writes two reserved bytes and a 32-bit length, and the element model keeps the
    // length in its long field.
    bool longLength;
    uint8_t swapUnit;  // bytes reversed together in a big-endian data set (0 or 1: none)
    int16_t padByte;   // appended to an odd value; -1 when none is
    VRShow show;
    VRCharset charset;
};

// The row of a VR given exactly as stored (upper case, two letters); null for anything else,
// the empty VR included.
const VRInfo* FindVRInfo(QStringView vr);
const VRInfo* FindVRInfo(char first, char second);

// Every row, in alphabetical order.
const VRInfo* VRInfoTable(int& count);
