#pragma once
// Where the time of a long operation goes. Code marks its stages with a Stage scope; a diagnostic
// sink (the open and interaction benchmarks) receives the start and the end of each, from whatever
// thread runs it. Without a sink a stage costs one relaxed load.
//
//   { fw::Stage stage("volume"); ... }

#include <atomic>
#include <functional>

namespace fw {

// name: a string literal naming the stage; begin: true at its start, false at its end.
using StageSink = std::function<void(const char* name, bool begin)>;

// Installs or (with an empty sink) removes the sink; done while no stage runs.
void setStageSink(StageSink sink);

namespace detail {
extern std::atomic<bool> g_stageSinkSet;
void stageMark(const char* name, bool begin);
}  // namespace detail

class Stage {
public:
    explicit Stage(const char* name)
        : m_name(detail::g_stageSinkSet.load(std::memory_order_relaxed) ? name : nullptr)
    {
        if (m_name)
            detail::stageMark(m_name, true);
    }
    ~Stage()
    {
        if (m_name)
            detail::stageMark(m_name, false);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    const char* m_name;
};

}  // namespace fw
