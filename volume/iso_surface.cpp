/*
 * Extracts an iso-surface as a flat triangle list from normalised volume samples. Build calls
 * Prepare to fill the per-grid-line sample tables, then runs one x slab per worker through
 * IsoThreadProc, ProcessSlab and EmitTetrahedron. Each worker appends only to its own entry of
 * m_workers and reads the tables only, so no lock is needed. Build then drops everything if any
 * worker ran out of memory; otherwise it sums the counts that chunks and merged read out.
 */
#include "volume/iso_surface.h"

#include <new>
#include <system_error>
#include <thread>

// Table 0 cuts the bottom face along 0-2 and table 1 along 1-3. Alternating them by parity makes
// neighbouring cells cut their shared face along the same diagonal. For example, the x = 1 face of
// a parity-0 cell and the x = 0 face of the next cell both use the edge from (y 1, z 0) to (y 0, z
// 1). The last entry of each table is the central tetrahedron.
const std::array<std::array<std::array<int, 4>, 5>, 2> MCIsoSurface::kTetrahedra = {{
    {{{4, 0, 5, 7}, {0, 1, 5, 2}, {7, 3, 2, 0}, {7, 2, 6, 5}, {0, 5, 2, 7}}},
    {{{4, 6, 7, 3}, {1, 3, 6, 2}, {4, 0, 1, 3}, {4, 1, 5, 6}, {4, 1, 3, 6}}},
}};

// Corners 0 to 3 go round the z = 0 face, and 4 to 7 lie above them in the same order.
const std::array<std::array<int, 3>, 8> MCIsoSurface::kCorners = {{
    {0, 0, 0},
    {1, 0, 0},
    {1, 1, 0},
    {0, 1, 0},
    {0, 0, 1},
    {1, 0, 1},
    {1, 1, 1},
    {0, 1, 1},
}};

namespace {

// Nearest sample along one axis of n samples: (n - 1) x c + 0.5 in single precision, truncated.
uint32_t nearest(uint32_t n, float c) { return static_cast<uint32_t>(static_cast<float>(n - 1) * c + 0.5f); }

}  // namespace

void MCIsoSurface::Clear()
{
    m_workers.clear();
    m_workers.shrink_to_fit();
    m_nVertexCount = 0;
}

void MCIsoSurface::Prepare(const MCVolumeSamples& volume, float isovalue, int workers)
{
    Clear();
    m_volume = volume;
    m_fIsovalue = isovalue;
    m_bAllocationFailed = false;
    // One buffer per worker, emptied by the Clear above, so no vertex of an earlier build remains.
    m_workers.resize(static_cast<std::size_t>(workers));
    // Corner offsets in normalised units; for example, corner 6 becomes (1/256, 1/256, 1/64).
    for (int i = 0; i < 8; ++i)
        m_cornerOffsets[i] = {static_cast<float>(kCorners[i][0]) / kCellsX,
                              static_cast<float>(kCorners[i][1]) / kCellsY,
                              static_cast<float>(kCorners[i][2]) / kCellsZ};
    if (!volume.valid())
        return;
    for (int i = 0; i <= kCellsX; ++i)
        m_sampleX[i] = nearest(volume.width, static_cast<float>(i) / kCellsX);
    for (int i = 0; i <= kCellsY; ++i)
        m_sampleY[i] = nearest(volume.height, static_cast<float>(i) / kCellsY);
    for (int i = 0; i <= kCellsZ; ++i)
        m_sampleZ[i] = nearest(volume.depth, static_cast<float>(i) / kCellsZ);
}

std::size_t MCIsoSurface::SampleIndex(const MCIsoVertex& p) const
{
    const std::size_t w = m_volume.width, h = m_volume.height;
    return w * (h * nearest(m_volume.depth, p.z) + nearest(m_volume.height, p.y)) +
           nearest(m_volume.width, p.x);
}

std::size_t MCIsoSurface::Build(const MCVolumeSamples& volume, float isovalue, int threads)
{
    // There are always kWorkers buffers whatever `threads` is, which keeps the slab split and the
    // output order the same.
    Prepare(volume, isovalue, kWorkers);
    if (!volume.valid())
        return 0;

    std::vector<ThreadParams> params(kWorkers);
    for (int i = 0; i < kWorkers; ++i)
        params[i] = {this, i, kSlab * i, kSlab * i + kSlab};
    if (threads <= 1) {
        for (ThreadParams& p : params)
            IsoThreadProc(&p);
    } else {
        std::vector<std::thread> pool;
        std::vector<int> inline_slabs;
        for (ThreadParams& p : params) {
            try {
                // The threads hold pointers into params, which is neither resized nor destroyed
                // until every thread is joined below.
                pool.emplace_back(IsoThreadProc, &p);
            } catch (const std::system_error&) {
                // No thread to be had: the slab runs on the caller once the others are under way.
                inline_slabs.push_back(p.worker);
            }
        }
        for (int i : inline_slabs)
            IsoThreadProc(&params[i]);
        for (std::thread& t : pool)
            t.join();
    }

    for (const Worker& w : m_workers)
        m_bAllocationFailed = m_bAllocationFailed || w.failed;
    if (m_bAllocationFailed) {
        // A partial surface would show holes that are not in the data; show none.
        m_workers.clear();
        m_workers.shrink_to_fit();
        return 0;
    }
    m_nVertexCount = 0;
    for (const Worker& w : m_workers)
        m_nVertexCount += w.vertices.size();
    return m_nVertexCount;
}

int MCIsoSurface::IsoThreadProc(ThreadParams* params)
{
    if (!params || !params->surface)
        return 0;
    MCIsoSurface& s = *params->surface;
    Worker& w = s.m_workers[static_cast<std::size_t>(params->worker)];
    // An exception escaping a thread function calls std::terminate, so a failed allocation is
    // caught here. It marks only this worker failed and frees its partial buffer, and Build then
    // discards the whole surface.
    try {
        s.ProcessSlab(params->worker, params->firstX, params->endX);
    } catch (const std::bad_alloc&) {
        w.failed = true;
        w.vertices.clear();
        w.vertices.shrink_to_fit();
    }
    return 0;
}

void MCIsoSurface::ProcessSlab(int worker, int firstX, int endX)
{
    if (!m_volume.valid())
        return;
    const float iso = m_fIsovalue;
    const float* data = m_volume.data;
    const std::size_t w = m_volume.width, h = m_volume.height;
    // The sample values of the four grid lines along z that bound a column of cells, indexed by the
    // corner's (dx, dy): each value is read once for the two cells that share it.
    float line[4][kCellsZ + 1];
    std::size_t frame[kCellsZ + 1];
    // Offset of each grid line's frame, which is the same for every column of cells.
    for (int k = 0; k <= kCellsZ; ++k)
        frame[k] = w * h * m_sampleZ[k];
    MCIsoVertex c[4];
    float f[4];
    for (int x = firstX; x < endX; ++x) {
        for (int y = 0; y < kCellsY; ++y) {
            const std::size_t rows[2] = {w * m_sampleY[y], w * m_sampleY[y + 1]};
            const std::size_t cols[2] = {m_sampleX[x], m_sampleX[x + 1]};
            // Loads the four lines once per column, 4 x 65 reads, instead of eight reads for each
            // of its 64 cells.
            for (int k = 0; k <= kCellsZ; ++k) {
                line[0][k] = data[frame[k] + rows[0] + cols[0]];
                line[1][k] = data[frame[k] + rows[0] + cols[1]];
                line[2][k] = data[frame[k] + rows[1] + cols[1]];
                line[3][k] = data[frame[k] + rows[1] + cols[0]];
            }
            for (int z = 0; z < kCellsZ; ++z) {
                // Corner values in corner order: 0..3 on this frame line, 4..7 on the next.
                const float v[8] = {line[0][z],     line[1][z],     line[2][z],     line[3][z],
                                    line[0][z + 1], line[1][z + 1], line[2][z + 1], line[3][z + 1]};
                // The comparisons are strict, so a corner exactly on the isovalue keeps the cell,
                // because its tetrahedra can emit a face lying on the surface.
                bool below = true, above = true;
                for (float s : v) {
                    below = below && s < iso;
                    above = above && s > iso;
                }
                // Every tetrahedron of a cell wholly on one side emits nothing.
                if (below || above)
                    continue;
                const float bx = static_cast<float>(x) / kCellsX, by = static_cast<float>(y) / kCellsY,
                            bz = static_cast<float>(z) / kCellsZ;
                for (const auto& tet : kTetrahedra[(x + y + z) % 2]) {
                    for (int i = 0; i < 4; ++i) {
                        const MCIsoVertex& o = m_cornerOffsets[tet[i]];
                        c[i] = {bx + o.x, by + o.y, bz + o.z};
                        f[i] = v[tet[i]];
                    }
                    EmitTetrahedron(worker, c, f);
                }
            }
        }
    }
}

void MCIsoSurface::ProcessTetrahedron(int worker, const MCIsoVertex corners[4])
{
    if (!m_volume.valid())
        return;
    float f[4];
    for (int i = 0; i < 4; ++i)
        f[i] = m_volume.data[SampleIndex(corners[i])];
    EmitTetrahedron(worker, corners, f);
}

void MCIsoSurface::EmitTetrahedron(int worker, const MCIsoVertex c[4], const float f[4])
{
    const float iso = m_fIsovalue;
    int lt[4], gt[4], eq[4];
    int nLT = 0, nGT = 0, nEQ = 0;
    for (int i = 0; i < 4; ++i) {
        if (f[i] < iso)
            lt[nLT++] = i;
        else if (f[i] > iso)
            gt[nGT++] = i;
        else
            eq[nEQ++] = i;
    }
    auto interp = [&](int a, int b) {
        // a is always below and b above, so the denominator is positive. For example, f[a] 0.2,
        // f[b] 0.6 and isovalue 0.5 give t = 0.75.
        const float t = (iso - f[a]) / (f[b] - f[a]);
        return MCIsoVertex{c[a].x + t * (c[b].x - c[a].x), c[a].y + t * (c[b].y - c[a].y),
                           c[a].z + t * (c[b].z - c[a].z)};
    };
    if (nLT == 4 || nGT == 4)
        return;
    // A lone corner or an edge on the isovalue, with the rest on one side, touches the surface
    // without crossing it, so no triangle is emitted.
    if (nEQ == 1 && (nLT == 3 || nGT == 3))
        return;
    if (nEQ == 2 && (nLT == 2 || nGT == 2))
        return;
    // With three corners on the isovalue, the face they span is the triangle.
    if (nEQ == 3) {
        for (int i = 0; i < 3; ++i)
            AddVertex(worker, c[eq[i]]);
        return;
    }
    // The whole tetrahedron lies on the isovalue, so all four faces are emitted: (0 1 2), (1 2 3),
    // (2 3 0) and (3 0 1), twelve vertices in all.
    if (nEQ == 4) {
        for (int face = 0; face < 4; ++face)
            for (int i = 0; i < 3; ++i)
                AddVertex(worker, c[(face + i) % 4]);
        return;
    }
    if (nEQ == 2) {  // one below, one above
        AddVertex(worker, c[eq[0]]);
        AddVertex(worker, c[eq[1]]);
        AddVertex(worker, interp(lt[0], gt[0]));
        return;
    }
    // Here either one corner sits on the isovalue with a 2 to 1 split, giving that corner plus two
    // crossings, or none does with a 3 to 1 split, giving three crossings. Both cases give three
    // vertices.
    if (nEQ == 1 || nLT == 3 || nGT == 3) {
        if (nEQ == 1)
            AddVertex(worker, c[eq[0]]);
        for (int i = 0; i < nLT; ++i)
            for (int j = 0; j < nGT; ++j)
                AddVertex(worker, interp(lt[i], gt[j]));
        return;
    }
    // Two below, two above: a quadrilateral as two triangles.
    const MCIsoVertex a = interp(lt[0], gt[0]), b = interp(lt[0], gt[1]), cc = interp(lt[1], gt[0]),
                      e = interp(lt[1], gt[1]);
    // a, b, e and cc go round the quadrilateral, so the two triangles share the diagonal from b to
    // cc.
    AddVertex(worker, a);
    AddVertex(worker, b);
    AddVertex(worker, cc);
    AddVertex(worker, b);
    AddVertex(worker, cc);
    AddVertex(worker, e);
}

void MCIsoSurface::AddVertex(int worker, const MCIsoVertex& v)
{
    // std::vector grows geometrically: appending stays linear however large the slab's surface.
    m_workers[static_cast<std::size_t>(worker)].vertices.push_back(v);
}

std::vector<std::span<const MCIsoVertex>> MCIsoSurface::chunks() const
{
    // The spans point into the worker buffers and last only until the next Build, Prepare or
    // Clear; empty slabs are left out.
    std::vector<std::span<const MCIsoVertex>> out;
    for (const Worker& w : m_workers)
        if (!w.vertices.empty())
            out.emplace_back(w.vertices.data(), w.vertices.size());
    return out;
}

std::vector<MCIsoVertex> MCIsoSurface::merged() const
{
    std::vector<MCIsoVertex> out;
    out.reserve(m_nVertexCount);
    for (const Worker& w : m_workers)
        out.insert(out.end(), w.vertices.begin(), w.vertices.end());
    return out;
}
