#pragma once
// Iso-surface of the normalised volume by marching tetrahedra over a fixed grid of 256 x 256 x 64
// cells, each cut into five tetrahedra. Eight workers take slabs of 32 cells along x and append to
// buffers of their own; the slabs are kept in slab order, so the triangle list is the one a single
// sequential pass gives, whatever the number of threads.

#include "volume/normalized_volume.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct MCIsoVertex {
    float x, y, z;
    bool operator==(const MCIsoVertex&) const = default;
};

class MCIsoSurface {
public:
    static constexpr int kCellsX = 256, kCellsY = 256, kCellsZ = 64;
    static constexpr int kWorkers = 8;
    static constexpr int kSlab = kCellsX / kWorkers;
    // Capacity each worker starts with; beyond it a buffer grows geometrically.
    static constexpr std::size_t kInitialCapacity = 2000000;

    // The five tetrahedra of a cell, by parity of x + y + z, as corner indices.
    static const std::array<std::array<std::array<int, 4>, 5>, 2> kTetrahedra;
    // Offsets of the eight cube corners in cells.
    static const std::array<std::array<int, 3>, 8> kCorners;

    MCIsoSurface() = default;
    MCIsoSurface(const MCIsoSurface&) = delete;
    MCIsoSurface& operator=(const MCIsoSurface&) = delete;

    // Extracts the surface at the isovalue. A volume that is not valid gives an empty surface, and so
    // does memory that runs out (no partial surface). threads 1 runs every slab on the caller.
    // Returns the vertex count.
    std::size_t Build(const MCVolumeSamples& volume, float isovalue, int threads = kWorkers);
    void Clear();

    // Every three consecutive vertices form a triangle. The list is held as one chunk per slab, in
    // slab order: the merged list is their concatenation, with no copy made to join them.
    std::size_t vertexCount() const { return m_nVertexCount; }
    std::vector<std::span<const MCIsoVertex>> chunks() const;
    // The merged list as one array (tests, small surfaces).
    std::vector<MCIsoVertex> merged() const;
    // Whether the last build ran out of memory.
    bool allocationFailed() const { return m_bAllocationFailed; }

    // ---- the pieces of a build, public for tests ----
    struct Worker {
        std::vector<MCIsoVertex> vertices;
        bool failed = false;
    };
    struct ThreadParams {
        MCIsoSurface* surface = nullptr;
        int worker = 0;
        int firstX = 0;
        int endX = 0;
    };
    // Prepares the sampling tables for the volume and isovalue without extracting.
    void Prepare(const MCVolumeSamples& volume, float isovalue, int workers);
    static int IsoThreadProc(ThreadParams* params);
    void ProcessSlab(int worker, int firstX, int endX);
    // Samples the four corners by nearest sample and appends the tetrahedron's triangles.
    void ProcessTetrahedron(int worker, const MCIsoVertex corners[4]);
    // The same once the corner values are known.
    void EmitTetrahedron(int worker, const MCIsoVertex corners[4], const float values[4]);
    void AddVertex(int worker, const MCIsoVertex& v);
    // Index of the nearest sample to a point in normalised coordinates.
    std::size_t SampleIndex(const MCIsoVertex& p) const;
    const std::vector<Worker>& workers() const { return m_workers; }

private:
    MCVolumeSamples m_volume;
    float m_fIsovalue = 0.5f;
    std::vector<Worker> m_workers;
    std::size_t m_nVertexCount = 0;
    bool m_bAllocationFailed = false;
    // Nearest-sample column, row and frame of each grid line (the grid coordinates are exact in
    // single precision, so the table gives what the per-corner computation gives).
    std::array<uint32_t, kCellsX + 1> m_sampleX{};
    std::array<uint32_t, kCellsY + 1> m_sampleY{};
    std::array<uint32_t, kCellsZ + 1> m_sampleZ{};
    // Normalised corner offsets, shared read-only by the workers.
    std::array<MCIsoVertex, 8> m_cornerOffsets{};
};
