#include "imaging/sys_info.h"

#include <gtest/gtest.h>

namespace {

TEST(SysInfo, AvailableMemoryComesFromMemAvailable)
{
    CSysInfo info;
    ASSERT_TRUE(info.ParseMemInfo("MemTotal:       8388608 kB\n"
                                  "MemFree:         102400 kB\n"
                                  "MemAvailable:   3145728 kB\n"
                                  "Buffers:          20000 kB\n"
                                  "Cached:         2000000 kB\n"));
    EXPECT_EQ(info.m_ullAvailPhys, 3ull << 30);
    EXPECT_EQ(info.m_ullTotalPhys, 8ull << 30);
    EXPECT_EQ(info.m_dwMemoryLoad, 62u);
}

TEST(SysInfo, AvailableMegabytesAreExact)
{
    // 3 GiB free is exactly 3072 MB; a kB more is a fraction of one.
    EXPECT_EQ(GetAvailablePhysicalMemoryMB("MemTotal: 8388608 kB\nMemAvailable: 3145728 kB\n"), 3072.0);
    EXPECT_EQ(GetAvailablePhysicalMemoryMB("MemAvailable: 3145729 kB\n"), 3072.0 + 1.0 / 1024);
    EXPECT_EQ(GetAvailablePhysicalMemoryMB("no figures\n"), 0.0);
}

TEST(SysInfo, AContainerLimitBelowTheHostsFreeMemoryWins)
{
    const char* host = "MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n";  // 8 GiB free
    const std::string gib = std::to_string(1ull << 30);
    struct Case {
        std::vector<CgroupMemory> levels;
        double mb;
    };
    const std::vector<Case> cases = {
        // No limit at any level, or files that say nothing usable: the host's figure.
        {{}, 8192.0},
        {{{"max\n", "1048576\n", ""}}, 8192.0},
        {{{"", "", ""}, {"garbage", "12", ""}}, 8192.0},
        // 4 GiB limit, 1 GiB charged: 3 GiB left.
        {{{std::to_string(4ull << 30) + "\n", gib + "\n", ""}}, 3072.0},
        // Of what is charged, inactive file cache can be dropped (v2 and v1 names).
        {{{std::to_string(4ull << 30), gib,
           "active_anon 5\ninactive_file " + std::to_string(512ull << 20) + "\n"}},
         3584.0},
        {{{std::to_string(4ull << 30), gib,
           "inactive_file 1\ntotal_inactive_file " + std::to_string(256ull << 20) + "\n"}},
         3328.0},
        // The tightest level of the hierarchy counts; a group over its limit has nothing left.
        {{{"max", "0", ""}, {std::to_string(2ull << 30), gib, ""}, {std::to_string(6ull << 30), "0", ""}},
         1024.0},
        {{{gib, std::to_string(2ull << 30), ""}}, 0.0},
        // A limit above the host's free memory changes nothing.
        {{{std::to_string(64ull << 30), "0", ""}}, 8192.0},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(GetAvailablePhysicalMemoryMB(host, cases[i].levels), cases[i].mb) << i;

    CSysInfo info;
    ASSERT_TRUE(info.ParseMemInfo(host));
    info.ApplyCgroupLimits({{std::to_string(4ull << 30), gib, ""}});
    EXPECT_EQ(info.m_ullTotalPhys, 4ull << 30);
    EXPECT_EQ(info.m_dwMemoryLoad, 25u);
}

TEST(SysInfo, OlderKernelsAddFreeAndCache)
{
    CSysInfo info;
    ASSERT_TRUE(info.ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 10 kB\nCached: 200 kB\n"
                                  "SwapCached: 999 kB\nSReclaimable: 5 kB\n"));
    EXPECT_EQ(info.m_ullAvailPhys, 315ull * 1024);
}

TEST(SysInfo, DamagedTextGivesNoFigure)
{
    const char* bad[] = {"",
                         "MemAvailable:\n",
                         "MemAvailable: abc kB\n",
                         "MemAvailableX: 5 kB\n",
                         "MemAvailable: 99999999999999999999999 kB\n",
                         "MemTotal: 5 kB"};
    for (const char* t : bad) {
        CSysInfo info;
        EXPECT_FALSE(info.ParseMemInfo(t)) << t;
        EXPECT_EQ(info.m_ullAvailPhys, 0u);
    }
    CSysInfo noNewline;
    EXPECT_TRUE(noNewline.ParseMemInfo("MemAvailable: 1024 kB"));
    EXPECT_EQ(noNewline.m_ullAvailPhys, 1024u * 1024);
}

TEST(SysInfo, TheRunningSystemHasSomeMemory)
{
    CSysInfo info;
    ASSERT_TRUE(info.Collect());
    EXPECT_GT(info.m_ullAvailPhys, 0u);
    EXPECT_LE(info.m_ullAvailPhys, info.m_ullTotalPhys);
    EXPECT_GT(GetAvailablePhysicalMemoryMB(), 0.0);
}

}  // namespace
