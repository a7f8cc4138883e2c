#pragma once
// The machine's memory as the series loader needs it: the physical memory free right now.

#include <cstdint>
#include <string_view>

// Collects the memory figures once per call (nothing is cached). Of the machine's description only
// the memory is gathered: nothing else is read by the program.
class CSysInfo {
public:
    CSysInfo() = default;
    virtual ~CSysInfo() = default;

    // Reads /proc/meminfo; false (figures left 0) when it cannot be read.
    bool Collect();
    // Fills the figures from a meminfo text; false when it holds no usable memory figure.
    bool ParseMemInfo(std::string_view text);

    uint64_t m_ullTotalPhys = 0;  // bytes
    uint64_t m_ullAvailPhys = 0;  // bytes; counts reclaimable cache, as "available" memory does
    uint32_t m_dwMemoryLoad = 0;  // percent in use
};

// The available physical memory in megabytes (bytes x 2^-20, exact); 0 when unknown.
double GetAvailablePhysicalMemoryMB();
