/*
 * Holds the one installed sink in a static and keeps the flag that Stage checks true only while
 * that sink is non-empty.
 */
#include "framework/stage_trace.h"

namespace fw {

namespace {
StageSink& sink()
{
    static StageSink s;
    return s;
}
}  // namespace

namespace detail {
std::atomic<bool> g_stageSinkSet{false};

void stageMark(const char* name, bool begin)
{
    if (const StageSink& s = sink())
        s(name, begin);
}
}  // namespace detail

void setStageSink(StageSink s)
{
    // Clearing the flag first makes stages that start during the swap skip marking.
    detail::g_stageSinkSet.store(false);
    sink() = std::move(s);
    detail::g_stageSinkSet.store(bool(sink()));
}

}  // namespace fw
