/*
 * Reads a list of DICOM files on worker threads while the caller takes them by index. Each worker
 * claims the next index under the mutex, reads the file outside it, then stores the result and
 * sets its ready flag. Take raises the taken mark and waits on the same condition variable for
 * that flag.
 */
#include "volume/file_read_ahead.h"

#include "dicom/dicom_file.h"
#include "imaging/file_name.h"
#include "volume/frame_workers.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace {

bool FileExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && stat(NativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

MCFileReadAhead::MCFileReadAhead(std::vector<QString> paths, bool lazy, unsigned threads)
    : m_Paths(std::move(paths)), m_bLazy(lazy), m_Results(m_Paths.size()), m_Ready(m_Paths.size(), 0)
{
    // There are never more workers than paths, and m_Threads is the last member, so everything
    // Work uses exists before the first thread starts.
    threads = FrameWorkerCount(threads, m_Paths.size());
    for (unsigned i = 0; i < threads; ++i) {
        try {
            m_Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers, or none
        }
    }
}

MCFileReadAhead::~MCFileReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the lock so that no worker between its check and its wait can miss it.
        m_bStop = true;
    }
    m_Changed.notify_all();
    for (std::thread& t : m_Threads)
        t.join();
}

MCFileReadAhead::Result MCFileReadAhead::Read(const QString& path, bool lazy)
{
    Result r;
    if (!FileExists(path))
        return r;
    try {
        auto file = std::make_unique<CDicomFile>();
        if (lazy ? file->LoadLazy(path) : file->Load(path, true)) {
            r.outcome = Outcome::Loaded;
            r.file = std::move(file);
        } else {
            r.outcome = Outcome::Failed;
        }
    } catch (const std::bad_alloc&) {
        r.outcome = Outcome::NoMemory;
        r.file.reset();
    }
    return r;
}

void MCFileReadAhead::Work()
{
    for (;;) {
        size_t i;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // A worker sleeps once it is kAhead files ahead. With m_nTaken 0 and kAhead 16, the
            // workers claim files 0 to 15 and wait until Take(1).
            m_Changed.wait(
                lock, [&] { return m_bStop || m_nNext >= m_Paths.size() || m_nNext < m_nTaken + kAhead; });
            if (m_bStop || m_nNext >= m_Paths.size())
                return;
            i = m_nNext++;
        }
        Result r = Read(m_Paths[i], m_bLazy);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Results[i] = std::move(r);
            m_Ready[i] = 1;
        }
        m_Changed.notify_all();
    }
}

MCFileReadAhead::Result MCFileReadAhead::Take(size_t i)
{
    if (i >= m_Paths.size())
        return {};
    if (m_Threads.empty())
        return Read(m_Paths[i], m_bLazy);
    std::unique_lock<std::mutex> lock(m_Mutex);
    // max keeps the mark from moving back, and the notify wakes workers that wait for the window
    // to open.
    m_nTaken = std::max(m_nTaken, i);
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] { return m_Ready[i] != 0; });
    return std::move(m_Results[i]);
}
