// The frame arena. One range of address space is reserved (inaccessible, so it costs no memory) at
// first use and cut into slabs of kSlabSize, each 2 MiB-aligned. A slab serves blocks of one size
// class; it is made accessible and advised for huge pages when taken, and given back to the system
// (and made inaccessible again) when its last block is freed. Whether a pointer belongs to the
// arena is a range test, so blocks from malloc and from the arena are freed through one function.

#include "imaging/image_block.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSlabSize = size_t(32) << 20;   // 16 huge pages: a 512 x 512 16-bit frame wastes < 2 %
constexpr size_t kSlabCount = 2048;              // 64 GiB of address space
constexpr size_t kLargestBlock = kSlabSize / 4;  // larger blocks go to malloc
constexpr size_t kGranule = 64;                  // block sizes are rounded up to this

// The start of the reserved range once the arena exists (0 before): frees test it without making
// the arena.
std::atomic<uintptr_t> g_arenaBase{0};
// Off by default: measured on a 400-frame series, glibc's allocator (whose adaptive mmap threshold
// keeps freed frame memory mapped for the next frames) beat the arena, with or without huge pages.
// bench/series_decode.cpp compares the two (FirstTouch).
std::atomic<bool> g_arenaEnabled{false};

struct Slab {
    size_t blockSize = 0;  // 0: the slab is not in use
    uint32_t capacity = 0;
    uint32_t live = 0;
    uint32_t untouched = 0;    // blocks from this index on were never handed out
    void* freeList = nullptr;  // freed blocks, each holding the next one's address
};

class FrameArena {
public:
    static FrameArena& Instance()
    {
        static FrameArena arena;
        return arena;
    }

    void* Allocate(size_t bytes)
    {
        if (!m_base || bytes == 0 || bytes > kLargestBlock)
            return nullptr;
        const size_t size = (bytes + kGranule - 1) / kGranule * kGranule;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The most recently taken slab of this size first: a series fills its slabs in turn.
        for (size_t k = m_inUse.size(); k-- > 0;) {
            Slab& s = m_slabs[m_inUse[k]];
            if (s.blockSize == size && s.live < s.capacity)
                return Take(m_inUse[k], s);
        }
        if (m_freeSlabs.empty())
            return nullptr;
        const uint32_t index = m_freeSlabs.back();
        char* start = SlabStart(index);
        if (mprotect(start, kSlabSize, PROT_READ | PROT_WRITE) != 0)
            return nullptr;
        madvise(start, kSlabSize, MADV_HUGEPAGE);  // advice only: without it the slab still works
        m_freeSlabs.pop_back();
        Slab& s = m_slabs[index];
        s = Slab{};
        s.blockSize = size;
        s.capacity = uint32_t(kSlabSize / size);
        m_inUse.push_back(index);
        return Take(index, s);
    }

    void Free(void* p)
    {
        const uint32_t index = uint32_t((reinterpret_cast<uintptr_t>(p) - m_base) / kSlabSize);
        std::lock_guard<std::mutex> lock(m_mutex);
        Slab& s = m_slabs[index];
        std::memcpy(p, &s.freeList, sizeof(void*));
        s.freeList = p;
        if (--s.live > 0)
            return;
        // The last block: the memory goes back to the system and the slab to the free ones.
        char* start = SlabStart(index);
        madvise(start, kSlabSize, MADV_DONTNEED);
        mprotect(start, kSlabSize, PROT_NONE);
        s = Slab{};
        for (size_t k = 0; k < m_inUse.size(); ++k)
            if (m_inUse[k] == index) {
                m_inUse.erase(m_inUse.begin() + long(k));
                break;
            }
        m_freeSlabs.push_back(index);
    }

private:
    FrameArena()
    {
        // Room to align the range to a huge page.
        const size_t length = kSlabSize * kSlabCount + kHugePage;
        void* p = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return;
        const auto raw = reinterpret_cast<uintptr_t>(p);
        m_base = (raw + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        m_slabs.resize(kSlabCount);
        m_freeSlabs.reserve(kSlabCount);
        for (uint32_t i = kSlabCount; i-- > 0;)
            m_freeSlabs.push_back(i);
        m_inUse.reserve(kSlabCount);
        g_arenaBase.store(m_base, std::memory_order_release);
    }

    char* SlabStart(uint32_t index) const
    {
        return reinterpret_cast<char*>(m_base + size_t(index) * kSlabSize);
    }

    void* Take(uint32_t index, Slab& s)
    {
        void* p;
        if (s.freeList) {
            p = s.freeList;
            std::memcpy(&s.freeList, p, sizeof(void*));
        } else {
            p = SlabStart(index) + size_t(s.untouched++) * s.blockSize;
        }
        ++s.live;
        return p;
    }

    uintptr_t m_base = 0;
    std::mutex m_mutex;
    std::vector<Slab> m_slabs;
    std::vector<uint32_t> m_freeSlabs;
    std::vector<uint32_t> m_inUse;
};

}  // namespace

void* AllocImageBlockMemory(size_t bytes, bool zero)
{
    return zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
}

void* AllocFrameBlockMemory(size_t bytes, bool zero)
{
    if (g_arenaEnabled.load(std::memory_order_relaxed)) {
        if (void* p = FrameArena::Instance().Allocate(bytes)) {
            if (zero)
                std::memset(p, 0, bytes);
            return p;
        }
    }
    return AllocImageBlockMemory(bytes, zero);
}

void FreeImageBlock(void* block) noexcept
{
    if (!block)
        return;
    const uintptr_t base = g_arenaBase.load(std::memory_order_acquire);
    const auto a = reinterpret_cast<uintptr_t>(block);
    if (base && a >= base && a < base + kSlabSize * kSlabCount)
        FrameArena::Instance().Free(block);
    else
        std::free(block);
}

void* ResizeImageBlockMemory(void* block, size_t bytes) noexcept
{
    const uintptr_t base = g_arenaBase.load(std::memory_order_acquire);
    const auto a = reinterpret_cast<uintptr_t>(block);
    if (!block || (base && a >= base && a < base + kSlabSize * kSlabCount))
        return nullptr;
    return std::realloc(block, bytes ? bytes : 1);
}

bool SetFrameArenaEnabled(bool enabled) { return g_arenaEnabled.exchange(enabled); }
