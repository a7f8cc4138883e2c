#include "imaging/sys_info.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The value in kB of a "Name:   123 kB" line; false when the line is not that field.
bool field(std::string_view line, std::string_view name, uint64_t& kb)
{
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
        return false;
    std::string_view rest = line.substr(name.size() + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    uint64_t v = 0;
    const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc() || p == rest.data())
        return false;
    // Values are in kB; a count this large could not be multiplied by 1024.
    if (v > (UINT64_MAX >> 10))
        return false;
    kb = v;
    return true;
}

}  // namespace

bool CSysInfo::ParseMemInfo(std::string_view text)
{
    uint64_t total = 0, avail = 0, freeKb = 0, buffers = 0, cached = 0, reclaim = 0;
    bool hasTotal = false, hasAvail = false, hasFree = false;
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
        if (hasTotal && avail > total)
            avail = total;
        hasAvail = true;
    }
    if (!hasAvail)
        return false;
    m_ullAvailPhys = avail << 10;
    m_ullTotalPhys = total << 10;
    m_dwMemoryLoad = 0;
    if (total > 0 && avail <= total)
        m_dwMemoryLoad = static_cast<uint32_t>((total - avail) * 100 / total);
    return true;
}

bool CSysInfo::Collect()
{
    m_ullTotalPhys = m_ullAvailPhys = 0;
    m_dwMemoryLoad = 0;
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The file reports size 0: read until the end.
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
        if (text.size() > (1u << 20))
            break;
    }
    ::close(fd);
    return ParseMemInfo(text);
}

double GetAvailablePhysicalMemoryMB()
{
    CSysInfo info;
    info.Collect();
    return static_cast<double>(info.m_ullAvailPhys) * (1.0 / 1048576.0);
}
