// Iso-surface extraction of the 3D window on a 512 x 512 x 300 normalised volume with eight workers:
// a jaw-like shell (the usual picture) and noise around the isovalue (the worst case: every cell
// crosses the surface), with the vertices and bytes each makes.

#include "bench/bench_support.h"
#include "volume/iso_surface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Size {
    uint32_t w, h, d;
};
Size size() { return kbench::BenchTiny() ? Size{32, 32, 16} : Size{512, 512, 300}; }

// Soft tissue in an ellipsoid with a horseshoe of bone inside it, a little noise everywhere.
const std::vector<float>& shell()
{
    static const std::vector<float> v = [] {
        const Size s = size();
        std::vector<float> out(static_cast<std::size_t>(s.w) * s.h * s.d);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(0.0f, 0.05f);
        for (uint32_t z = 0; z < s.d; ++z)
            for (uint32_t y = 0; y < s.h; ++y)
                for (uint32_t x = 0; x < s.w; ++x) {
                    const float fx = (x + 0.5f) / s.w - 0.5f, fy = (y + 0.5f) / s.h - 0.5f,
                                fz = (z + 0.5f) / s.d - 0.5f;
                    const float r = std::sqrt(fx * fx + fy * fy);
                    float val = (r * r / 0.16f + fz * fz / 0.2f) < 1.0f ? 0.3f : 0.0f;
                    if (fy < 0.1f && std::fabs(r - 0.25f) < 0.03f && std::fabs(fz) < 0.3f)
                        val = 0.8f;
                    out[(static_cast<std::size_t>(z) * s.h + y) * s.w + x] = val + noise(rng);
                }
        return out;
    }();
    return v;
}

const std::vector<float>& noise()
{
    static const std::vector<float> v = [] {
        const Size s = size();
        std::vector<float> out(static_cast<std::size_t>(s.w) * s.h * s.d);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (float& f : out)
            f = u(rng);
        return out;
    }();
    return v;
}

void run(benchmark::State& state, const std::vector<float>& data, float iso)
{
    const Size s = size();
    const MCVolumeSamples vol{data.data(), s.w, s.h, s.d};
    MCIsoSurface surface;
    std::size_t n = 0;
    for (auto _ : state) {
        n = surface.Build(vol, iso);
        benchmark::DoNotOptimize(n);
    }
    state.counters["vertices"] = static_cast<double>(n);
    state.counters["MB"] = static_cast<double>(n * sizeof(MCIsoVertex)) / 1e6;
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

void BM_IsoSurfaceShell(benchmark::State& state) { run(state, shell(), 0.5f); }
void BM_IsoSurfaceNoiseWorstCase(benchmark::State& state) { run(state, noise(), 0.5f); }

BENCHMARK(BM_IsoSurfaceShell)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsoSurfaceNoiseWorstCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

KBENCH_MAIN();
