/*
 * Reads the machine's memory figures from /proc/meminfo and then narrows them by the memory limits
 * of the process's control groups. Collect resets the three fields, fills them through
 * ParseMemInfo and then lowers them with ApplyCgroupLimits over the levels that ReadCgroupMemory
 * gathers. Both GetAvailablePhysicalMemoryMB overloads run that same sequence on a fresh CSysInfo:
 * one from the live files, the other from texts it is given. ParseMemInfo has to run first,
 * because ApplyCgroupLimits can only reduce the available and total figures it finds. Every text
 * is split line by line and its numbers are read with std::from_chars, so no locale affects them.
 */
#include "imaging/sys_info.h"

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace {

// The value in kB of a "Name:   123 kB" line; false when the line is not that field.
bool field(std::string_view line, std::string_view name, uint64_t& kb)
{
    // The name must start the line and be followed at once by ':'. So "SwapCached: 0 kB" does not
    // match "Cached", and "MemTotalX:" does not match "MemTotal".
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
        return false;
    std::string_view rest = line.substr(name.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    uint64_t v = 0;
    // from_chars stops at the first non-digit, so the trailing " kB" is ignored. A text with no
    // leading digit, or with a sign, is an error.
    const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || p == rest.data())
        return false;
    // Values are in kB; a count this large could not be multiplied by 1024.
    if (v > (UINT64_MAX >> 10))
        return false;
    kb = v;
    return true;
}

// A whole number of bytes (a cgroup file's value, trailing newline allowed); false for "max" and
// anything that is not a number.
bool bytesValue(std::string_view text, uint64_t& v)
{
    // Only trailing newlines and spaces are trimmed. "max\n" becomes "max", which from_chars
    // rejects, so a level without a limit gives false here.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The trimmed text must consist of digits only: "123abc" parses 123, but p stops short, so the
    // result is false. An empty text also gives false.
    return ec == std::errc() && p == text.data() + text.size() && p != text.data();
}

// The value of a "name N" line of a memory.stat text.
bool statValue(std::string_view text, std::string_view name, uint64_t& v)
{
    // The first line that starts with the name and a space decides the result, even when its value
    // fails to parse. A name that is only a prefix of a longer field name does not match.
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ' ')
            return bytesValue(line.substr(name.size() + 1), v);
    }
    return false;
}

// A small file of /proc or /sys read whole; empty when it cannot be read.
std::string readSmallFile(const std::string& path)
{
    std::string text;
    // O_CLOEXEC keeps the descriptor out of any program that this process starts with exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    // These files report size 0: read until the end.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
        // Reading stops once more than 1 MiB (1048576 bytes) has been gathered, so the text never
        // exceeds 1 MiB plus one 4096-byte buffer.
        if (text.size() > (1u << 20))
            break;
    }
    ::close(fd);
    return text;
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a directory also counts as a directory.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CSysInfo::ParseMemInfo(std::string_view text)
{
    uint64_t total = 0, avail = 0, freeKb = 0, buffers = 0, cached = 0, reclaim = 0;
    bool hasTotal = false, hasAvail = false, hasFree = false;
    // Each recognised field is stored as it is found. A field that appears twice keeps its last
    // value, and unknown lines are skipped.
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        uint64_t v = 0;
        if (field(line, "MemTotal", v)) {
            total = v;
            hasTotal = true;
        } else if (field(line, "MemAvailable", v)) {
            avail = v;
            hasAvail = true;
        } else if (field(line, "MemFree", v)) {
            freeKb = v;
            hasFree = true;
        } else if (field(line, "Buffers", v)) {
            buffers = v;
        } else if (field(line, "Cached", v)) {
            cached = v;
        } else if (field(line, "SReclaimable", v)) {
            reclaim = v;
        }
    }
    // Kernels older than 3.14 have no MemAvailable; free plus reclaimable cache comes closest.
    if (!hasAvail && hasFree) {
        avail = freeKb + buffers + cached + reclaim;
        // The sum can exceed MemTotal. For example, free 500 kB plus cached 600 kB against a total
        // of 1000 kB gives 1100, which is capped to 1000.
        if (hasTotal && avail > total)
            avail = total;
        hasAvail = true;
    }
    if (!hasAvail)
        return false;
    // kB become bytes through a shift by 10. field refuses any single value that would not survive
    // this shift.
    m_ullAvailPhys = avail << 10;
    m_ullTotalPhys = total << 10;
    m_dwMemoryLoad = 0;
    // Load example: total 8000000 kB and available 2000000 kB give 6000000 × 100 / 8000000 = 75. A
    // missing total of 0, or an available figure above the total, leaves the load at 0.
    if (total > 0 && avail <= total)
        m_dwMemoryLoad = static_cast<uint32_t>((total - avail) * 100 / total);
    return true;
}

bool CSysInfo::Collect()
{
    // The fields are cleared first, so a failed read leaves them at 0, as the header promises.
    m_ullTotalPhys = m_ullAvailPhys = 0;
    m_dwMemoryLoad = 0;
    if (!ParseMemInfo(readSmallFile("/proc/meminfo")))
        return false;
    // Only meminfo is required; a process outside any readable control group keeps the host's
    // figures.
    ApplyCgroupLimits(ReadCgroupMemory());
    return true;
}

void CSysInfo::ApplyCgroupLimits(const std::vector<CgroupMemory>& levels)
{
    for (const CgroupMemory& level : levels) {
        uint64_t limit = 0, used = 0;
        // A level whose limit is "max", or whose usage file is missing or unreadable, is skipped
        // entirely.
        if (!bytesValue(level.max, limit) || !bytesValue(level.current, used))
            continue;
        // The group's page cache that the kernel would drop before failing an allocation counts as
        // free, as MemAvailable counts the host's.
        uint64_t inactive = 0;
        // The v1 hierarchical name is tried before the v2 name, and whichever is found first is
        // subtracted.
        if (statValue(level.stat, "total_inactive_file", inactive) ||
            statValue(level.stat, "inactive_file", inactive))
            used -= std::min(used, inactive);
        // Example: limit 2048 MiB and usage 1536 MiB, of which 512 MiB is inactive cache, give
        // usage 1024 MiB and available 1024 MiB. Usage above the limit gives 0.
        const uint64_t avail = limit > used ? limit - used : 0;
        // Each level can only lower the figure, so the tightest level among all those passed in
        // wins.
        m_ullAvailPhys = std::min(m_ullAvailPhys, avail);
        // Only a nonzero limit below the current total replaces the total, and the load is then
        // recomputed against it. For example, limit 1000 with 250 available gives 75.
        if (limit > 0 && limit < m_ullTotalPhys) {
            m_ullTotalPhys = limit;
            m_dwMemoryLoad = static_cast<uint32_t>((limit - std::min(limit, m_ullAvailPhys)) * 100 / limit);
        }
    }
}

std::vector<CgroupMemory> CSysInfo::ReadCgroupMemory()
{
    // Holds the mount root and the names of the limit and usage files for one cgroup version.
    struct Layout {
        std::string base;
        const char *max, *current;
    };
    std::vector<CgroupMemory> levels;
    const std::string self = readSmallFile("/proc/self/cgroup");
    std::string_view text = self;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // "hierarchy:controllers:path"
        const size_t c1 = line.find(':');
        const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
        // Lines with fewer than two colons are skipped. Any further colons stay in the path.
        if (c2 == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
        const std::string path(line.substr(c2 + 1));
        // Only absolute paths without "/.." are used, so the directory built below can never climb
        // out of the mount root.
        if (path.empty() || path.front() != '/' || path.find("/..") != std::string::npos)
            continue;
        Layout layout;
        // Hierarchy "0" with no controllers is the v2 line. On hybrid systems that hierarchy is
        // mounted at /sys/fs/cgroup/unified. When both this line and a v1 memory line are present,
        // both add levels.
        if (line.substr(0, c1) == "0" && controllers.empty()) {
            layout = {isDirectory("/sys/fs/cgroup/unified") ? "/sys/fs/cgroup/unified" : "/sys/fs/cgroup",
                      "memory.max", "memory.current"};
        } else {
            bool memory = false;
            // Controllers are separated by commas, as in "cpu,memory". Only an exact "memory"
            // entry selects the v1 memory layout.
            for (std::string_view rest = controllers; !rest.empty();) {
                const size_t comma = rest.find(',');
                memory |= rest.substr(0, comma) == "memory";
                rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
            }
            if (!memory)
                continue;
            layout = {"/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes"};
        }
        // From the process's own group up to the root of what is mounted (inside a container
        // that root is the container's own group).
        std::string dir = layout.base + (path == "/" ? std::string() : path);
        for (;;) {
            CgroupMemory m;
            m.max = readSmallFile(dir + '/' + layout.max);
            // A level without a readable limit file is left out, but the walk still continues
            // upward.
            if (!m.max.empty()) {
                m.current = readSmallFile(dir + '/' + layout.current);
                m.stat = readSmallFile(dir + "/memory.stat");
                levels.push_back(std::move(m));
            }
            if (dir.size() <= layout.base.size())
                break;
            // Example with base "/sys/fs/cgroup": "/sys/fs/cgroup/a/b" becomes "/sys/fs/cgroup/a",
            // then "/sys/fs/cgroup", which is read before the loop stops. The max keeps the cut
            // from reaching into the base.
            dir.resize(std::max(dir.rfind('/'), layout.base.size()));
        }
    }
    return levels;
}

double GetAvailablePhysicalMemoryMB(std::string_view meminfo, const std::vector<CgroupMemory>& cgroups)
{
    CSysInfo info;
    // The cgroup texts are only used when the meminfo text yields a usable figure; otherwise the
    // result is 0.
    if (!info.ParseMemInfo(meminfo))
        return 0.0;
    info.ApplyCgroupLimits(cgroups);
    return static_cast<double>(info.m_ullAvailPhys) * (1.0 / 1048576.0);
}

double GetAvailablePhysicalMemoryMB()
{
    CSysInfo info;
    // Collect's result is not checked: when it fails the fields are 0, which gives 0.
    info.Collect();
    return static_cast<double>(info.m_ullAvailPhys) * (1.0 / 1048576.0);
}
