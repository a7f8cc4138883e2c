#pragma once
// The machine's memory as the series loader needs it: the physical memory free right now.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The memory accounting of one level of the process's control group, from its files. The names are
// cgroup v2's; under cgroup v1 memory.limit_in_bytes, memory.usage_in_bytes and memory.stat fill
// the same fields.
struct CgroupMemory {
    std::string max;      // limit in bytes, or "max" for none
    std::string current;  // bytes charged to the group, page cache included
    std::string stat;     // "inactive_file N" (v1: "total_inactive_file N"): cache it can drop
};

// Collects the memory figures once per call (nothing is cached). Of the machine's description only
// the memory is gathered: nothing else is read by the program.
class CSysInfo {
public:
    CSysInfo() = default;
    virtual ~CSysInfo() = default;

    // Reads /proc/meminfo and applies the process's control-group limits; false (figures left 0)
    // when meminfo cannot be read.
    bool Collect();
    // Fills the figures from a meminfo text; false when it holds no usable memory figure.
    bool ParseMemInfo(std::string_view text);
    // Lowers the figures to what the control groups leave the process: a container limited below
    // the host's free memory must not plan with the host's figure. Levels without a limit (or with
    // unreadable files) change nothing.
    void ApplyCgroupLimits(const std::vector<CgroupMemory>& levels);
    // The memory files of the process's control group and of each group above it.
    static std::vector<CgroupMemory> ReadCgroupMemory();

    uint64_t m_ullTotalPhys = 0;  // bytes
    uint64_t m_ullAvailPhys = 0;  // bytes; counts reclaimable cache, as "available" memory does
    uint32_t m_dwMemoryLoad = 0;  // percent in use
};

// The available physical memory in megabytes (bytes x 2^-20, exact): the host's, or what the
// process's control group leaves it when that is less; 0 when unknown.
double GetAvailablePhysicalMemoryMB();
// The same figure from given texts (tests supply them).
double GetAvailablePhysicalMemoryMB(std::string_view meminfo, const std::vector<CgroupMemory>& cgroups = {});
