/*
 * Tests UID building. The host id is a CRC over a network address, volume serial and processor
 * fields, read from a host-info source that a test can swap in. GenerateUID puts the root, live
 * parts and a counter into at most 64 characters. ComposeUID writes each part as a non-negative
 * number and cuts the last part at the limit. AppendUidPart keeps the limit and strips trailing
 * dots.
 */
#include "dicom/uid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Installs a source that returns the given info for the guard's lifetime, then sets an empty
// source on destruction so later tests do not see this one.
struct HostSourceGuard {
    explicit HostSourceGuard(UidHostInfo info)
    {
        SetUidHostInfoSource([info] { return info; });
    }
    ~HostSourceGuard() { SetUidHostInfoSource({}); }
};

// With no dot, rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string lastComponent(const std::string& uid) { return uid.substr(uid.rfind('.') + 1); }

bool onlyDigitsAndDots(const std::string& s)
{
    for (char c : s)
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace

// Expected values come from zlib's CRC-32 with the inversions undone (an independent oracle).
TEST(UidHostId, CrcOverAddressSerialAndProcessor)
{
    UidHostInfo noNetwork;
    noNetwork.volumeSerial = 0x12345678;
    noNetwork.processorLevel = 6;
    noNetwork.processorRevision = 0x3A09;
    noNetwork.processorType = 8664;
    // No address: the bytes 01 00 00 00 stand in.
    EXPECT_EQ(ComputeHostId(noNetwork), 0x2f957c80u);

    UidHostInfo withAddress;
    withAddress.haveAddress = true;
    const uint8_t addr[4] = {192, 168, 1, 20};
    std::memcpy(withAddress.address, addr, 4);
    withAddress.processorLevel = 0x19;
    withAddress.processorRevision = 0x0102;
    withAddress.processorType = 8664;
    EXPECT_EQ(ComputeHostId(withAddress), 0x5bca2b8cu);

    UidHostInfo zeros;
    zeros.haveAddress = true;
    EXPECT_EQ(ComputeHostId(zeros), 0u);  // register starts at 0 and is not inverted
}

TEST(UidHostId, InjectedSourceIsUsed)
{
    UidHostInfo info;
    info.volumeSerial = 0x12345678;
    info.processorLevel = 6;
    info.processorRevision = 0x3A09;
    info.processorType = 8664;
    HostSourceGuard guard(info);
    EXPECT_EQ(GetHostId(), 0x2f957c80u);
}

TEST(UidGenerate, RootPartsAndCounter)
{
    char a[kUidBufferSize];
    char b[kUidBufferSize];
    // Filling a with 'x' means any byte GenerateUID leaves unwritten before the terminator fails
    // the digits-and-dots check.
    std::memset(a, 'x', sizeof a);
    GenerateUID(a);
    GenerateUID(b);
    const std::string sa(a), sb(b);
    ASSERT_LE(sa.size(), 64u);
    ASSERT_LE(sb.size(), 64u);
    // rfind from position 0 matches only at the start, so this is a prefix check against the root.
    EXPECT_EQ(sa.rfind(kUidRoot, 0), 0u);
    EXPECT_NE(sa.back(), '.');
    EXPECT_TRUE(onlyDigitsAndDots(sa)) << sa;
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa.find(".."), std::string::npos);
    // The live parts are short enough here for the counter to fit whole: n and n + 1.
    if (sa.size() < 60 && sb.size() < 60) {
        EXPECT_EQ(std::stoul(lastComponent(sb)), std::stoul(lastComponent(sa)) + 1) << sa << " " << sb;
    }
}

TEST(UidCompose, PartsInOrderNonNegative)
{
    char buf[kUidBufferSize];
    // Negative parts are written by magnitude: -42 becomes 42, and INT32_MIN becomes 2147483648
    // without overflowing.
    ComposeUID(buf, 7, -42, -5, 3);
    EXPECT_STREQ(buf, "1.2.276.0.7230010.3.1.4.7.42.5.3");
    ComposeUID(buf, 0, INT32_MIN, 0, 0);
    EXPECT_STREQ(buf, "1.2.276.0.7230010.3.1.4.0.2147483648.0.0");
}

TEST(UidCompose, LastPartCutAtSixtyFourWithoutTrailingDot)
{
    char buf[kUidBufferSize];
    // 23 + 11 + 11 + 11 = 56 characters before the counter part ".4294967295".
    ComposeUID(buf, 4294967295u, 2147483647, 2147483647, 4294967295u);
    // 56 characters plus ".4294967295" would be 67, so only ".4294967", eight characters, fits to
    // reach 64.
    EXPECT_STREQ(buf, "1.2.276.0.7230010.3.1.4.4294967295.2147483647.2147483647.4294967");
    EXPECT_EQ(std::strlen(buf), 64u);

    // 23 + 11 + 11 + 9 = 54 characters: the counter fits whole.
    ComposeUID(buf, 4294967295u, 2147483647, 21474836, 9);
    EXPECT_STREQ(buf, "1.2.276.0.7230010.3.1.4.4294967295.2147483647.21474836.9");
}

TEST(UidAppend, LimitAndTrailingDots)
{
    char buf[kUidBufferSize];
    std::string s62(62, '1');
    std::strcpy(buf, s62.c_str());
    AppendUidPart(buf, ".5");
    EXPECT_EQ(std::string(buf), s62 + ".5");

    std::string s63(63, '1');
    std::strcpy(buf, s63.c_str());
    AppendUidPart(buf, ".5");  // only the dot fits, and a trailing dot is removed
    EXPECT_EQ(std::string(buf), s63);

    std::string s64(64, '1');
    std::strcpy(buf, s64.c_str());
    AppendUidPart(buf, ".5");
    EXPECT_EQ(std::string(buf), s64);

    // Trailing dots are stripped even when the appended part is empty, leaving "1.2".
    std::strcpy(buf, "1.2..");
    AppendUidPart(buf, "");
    EXPECT_STREQ(buf, "1.2");
}
