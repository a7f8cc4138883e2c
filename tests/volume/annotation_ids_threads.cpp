// Item ids come from one process-wide counter that items made on several threads share.

#include "volume/annotation.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(AnnotationIds, ItemsMadeOnSeveralThreadsGetDistinctIds)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < kPerThread; ++i)
                ids[size_t(t)].push_back(MCAnnotation(MCAnnotation::Arrow).m_nId);
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::set<int32_t> all;
    for (const auto& v : ids) {
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_GT(v[i], v[i - 1]);  // each thread sees its ids grow
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
}

}  // namespace
