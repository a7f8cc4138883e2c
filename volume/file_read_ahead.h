#pragma once
// The files of a series read on worker threads ahead of the loop that takes them, one by one and in
// their order, on the UI thread. The loop keeps its own pace (its progress steps, its messages); the
// workers stay at most a few files ahead of it, so no more memory is taken than a few files beyond
// what the loop has accepted.

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDicomFile;

class MCFileReadAhead {
public:
    enum class Outcome {
        Missing,   // no such file
        Failed,    // not a file that loads
        NoMemory,  // memory ran out while loading it
        Loaded,
    };
    struct Result {
        Outcome outcome = Outcome::Missing;
        std::unique_ptr<CDicomFile> file;  // when loaded
    };

    // Reads the files at `paths`, each with all its frames decoded, or lazily (LoadLazy). threads 0:
    // one a core, at most 8; without any to be had, Take reads each file itself.
    MCFileReadAhead(std::vector<QString> paths, bool lazy, unsigned threads = 0);
    // Stops the workers and drops what was read and not taken.
    ~MCFileReadAhead();
    MCFileReadAhead(const MCFileReadAhead&) = delete;
    MCFileReadAhead& operator=(const MCFileReadAhead&) = delete;

    // File i, once read. Taken in rising order, each once.
    Result Take(size_t i);

    static constexpr size_t kAhead = 16;  // files a worker may read beyond the one being taken

private:
    void Work();
    static Result Read(const QString& path, bool lazy);

    const std::vector<QString> m_Paths;
    const bool m_bLazy;
    std::vector<Result> m_Results;
    std::vector<char> m_Ready;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    size_t m_nNext = 0;   // the next file a worker reads
    size_t m_nTaken = 0;  // the file the loop takes or waits for
    bool m_bStop = false;
    std::vector<std::thread> m_Threads;
};
