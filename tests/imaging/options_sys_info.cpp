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
    // 3 GiB free is exactly 3072 MB.
    EXPECT_EQ(static_cast<double>(info.m_ullAvailPhys) * (1.0 / 1048576.0), 3072.0);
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
