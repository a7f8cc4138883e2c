/*
 * Builds new UIDs as the root followed by four dot-separated decimal parts: a host id, the process
 * id, the low 32 bits of the current time and a per-process counter. The host id is a CRC-32 over
 * 16 bytes taken from the live machine or from a source installed by SetUidHostInfoSource. Every
 * piece goes through AppendUidPart, which keeps the 64-character cap and strips trailing dots
 * after each append.
 */
#include "dicom/uid.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <netdb.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Unsigned, so after 2^32 UIDs the counter wraps to 0 and repeats its values.
std::atomic<uint32_t> UidCounter{1};

namespace {

constexpr size_t kUidMax = 64;

std::mutex g_sourceMutex;
std::function<UidHostInfo()> g_source;

// Built once on first use (a local static is initialised only once, even across threads), with one
// entry per byte value for the reflected polynomial.
const std::array<uint32_t, 256>& crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// A signed 32-bit number made non-negative; the most negative value maps to 2^31.
uint32_t nonNegative(int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); }

// ".%u" is at most 11 characters for a 32-bit value, so it always fits in part.
void appendNumber(char* buffer, uint32_t v)
{
    char part[16];
    std::snprintf(part, sizeof part, ".%u", v);
    AppendUidPart(buffer, part);
}

}  // namespace

// Text is cut at the room left. A cut that ends on a dot is then undone by the dot loop, so a UID
// can stop short of 64. Example: with 63 characters in the buffer and ".123" to add, only "." fits
// and is removed again.
void AppendUidPart(char* buffer, const char* text)
{
    size_t len = std::strlen(buffer);
    if (text && len < kUidMax) {
        size_t room = kUidMax - len;
        size_t n = std::strlen(text);
        if (n > room)
            n = room;
        std::memcpy(buffer + len, text, n);
        len += n;
        buffer[len] = '\0';
    }
    while (len > 0 && buffer[len - 1] == '.')
        buffer[--len] = '\0';
}

void ComposeUID(char* buffer, uint32_t hostId, int32_t processId, int32_t timeLow, uint32_t counter)
{
    // Cleared first because AppendUidPart appends at the current string end.
    buffer[0] = '\0';
    AppendUidPart(buffer, kUidRoot);
    appendNumber(buffer, hostId);
    appendNumber(buffer, nonNegative(processId));
    appendNumber(buffer, nonNegative(timeLow));
    appendNumber(buffer, counter);
}

void GenerateUID(char* buffer)
{
    buffer[0] = '\0';
    const uint32_t host = GetHostId();
    // Relaxed order is enough: only the distinctness of the fetched values matters, not their
    // ordering against other memory.
    const uint32_t n = UidCounter.fetch_add(1, std::memory_order_relaxed);
    const int32_t pid = int32_t(getpid());
    // time_t is cut to its low 32 bits and read as signed, and nonNegative later turns a negative
    // result into its magnitude.
    const int32_t now = int32_t(uint32_t(uint64_t(std::time(nullptr))));
    ComposeUID(buffer, host, pid, now, n);
}

// Layout: 4 address bytes, then the volume serial, level, revision and type, each least
// significant byte first, 16 bytes in all.
uint32_t ComputeHostId(const UidHostInfo& info)
{
    uint8_t bytes[16];
    if (info.haveAddress) {
        std::memcpy(bytes, info.address, 4);
    } else {
        bytes[0] = 1;  // the number 1, least significant byte first
        bytes[1] = bytes[2] = bytes[3] = 0;
    }
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(info.volumeSerial >> (8 * i));
    bytes[8] = uint8_t(info.processorLevel);
    bytes[9] = uint8_t(info.processorLevel >> 8);
    bytes[10] = uint8_t(info.processorRevision);
    bytes[11] = uint8_t(info.processorRevision >> 8);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = uint8_t(info.processorType >> (8 * i));

    const auto& table = crcTable();
    uint32_t crc = 0;
    for (uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc;
}

UidHostInfo ReadUidHostInfo()
{
    UidHostInfo info;

    char name[1024];
    // gethostname need not terminate a truncated name, hence the forced terminator on the next
    // line.
    if (gethostname(name, sizeof name) == 0) {
        name[sizeof name - 1] = '\0';
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* result = nullptr;
        // Only IPv4 is asked for, and the first IPv4 entry in the list is used.
        if (getaddrinfo(name, nullptr, &hints, &result) == 0 && result) {
            for (addrinfo* a = result; a; a = a->ai_next) {
                if (a->ai_family == AF_INET && a->ai_addr) {
                    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
                    std::memcpy(info.address, &sin->sin_addr.s_addr, 4);
                    info.haveAddress = true;
                    break;
                }
            }
            freeaddrinfo(result);
        }
    }

    struct statvfs fs {};
    // The file-system id is cut to 32 bits; on failure it stays 0.
    if (statvfs("/", &fs) == 0)
        info.volumeSerial = uint32_t(fs.f_fsid);

#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 signature. Example: eax 0x000906EA gives stepping 0xA, model 0xE, family 6; family 6
    // adds the extended model 9, so the level is 6 and the revision 0x9E0A.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        unsigned stepping = eax & 0xF;
        unsigned model = (eax >> 4) & 0xF;
        unsigned family = (eax >> 8) & 0xF;
        if (family == 0xF)
            family += (eax >> 20) & 0xFF;
        if (family == 0x6 || family >= 0xF)
            model |= ((eax >> 16) & 0xF) << 4;
        info.processorLevel = uint16_t(family);
        info.processorRevision = uint16_t((model << 8) | stepping);
    }
#if defined(__x86_64__)
    info.processorType = 8664;
#else
    info.processorType = 586;
#endif
#endif
    return info;
}

void SetUidHostInfoSource(std::function<UidHostInfo()> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

uint32_t GetHostId()
{
    // The function is copied under the lock and called outside it, so a slow source does not hold
    // the mutex. The host values are read again on every call, with no caching.
    std::function<UidHostInfo()> source;
    {
        std::lock_guard lock(g_sourceMutex);
        source = g_source;
    }
    return ComputeHostId(source ? source() : ReadUidHostInfo());
}
