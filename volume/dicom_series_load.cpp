// Loading a series: the files of the selected series of the study tree, sorted, every frame made a
// frame record, and the header of what all files share.

#include "volume/dicom_series.h"

#include "dicom/dicom_file.h"
#include "framework/app_windows.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/stage_trace.h"
#include "imaging/controls/wait_progress.h"
#include "imaging/file_name.h"
#include "imaging/image_buffer.h"
#include "volume/file_read_ahead.h"
#include "volume/frame_handover.h"
#include "volume/frame_workers.h"

#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <optional>
#include <unordered_map>

namespace {

bool FileExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && stat(NativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void ShowError(const QString& text) { fw::messageBox(fw::mainFrame(), text, fw::Icon::Error); }

// Writers differ in how they spell a spacing ("0.6" and "0.600000"): a spacing element is common to
// the files when it gives every one of them the same numbers, whatever its text.
bool SameSpacing(const CDicomTag& a, const CDicomTag& b)
{
    const uint32_t key = a.GetKey();
    if (key != b.GetKey() || (key != MakeTagKey(0x0028, 0x0030) && key != MakeTagKey(0x0018, 0x1164)))
        return false;
    double ar = 0, ac = 0, br = 0, bc = 0;
    return CDicomHeader::ReadPixelSpacing(&a, ar, ac) && CDicomHeader::ReadPixelSpacing(&b, br, bc) &&
           ar == br && ac == bc;
}

// Where each key first occurs in one file's top-level list, found without walking the list.
class FirstElementIndex {
public:
    explicit FirstElementIndex(const CDicomFile& file) : m_File(file)
    {
        const auto& tags = file.GetTags();
        m_Index.reserve(tags.size());
        for (size_t i = 0; i < tags.size(); ++i)
            m_Index.emplace(tags[i]->GetKey(), i);  // keeps the first of a repeated key
    }
    const CDicomTag* Find(uint32_t key) const
    {
        const auto it = m_Index.find(key);
        return it == m_Index.end() ? nullptr : m_File.GetAt(it->second);
    }

private:
    const CDicomFile& m_File;
    std::unordered_map<uint32_t, size_t> m_Index;
};

}  // namespace

bool MCDicomSeries::LoadFiles(int64_t patient, int64_t study, int64_t series)
{
    // The series chosen in the tree.
    if (patient < 0 || study < 0 || series < 0 ||
        !m_StudyTree.SelectSeries(uint64_t(patient), uint64_t(study), uint64_t(series)))
        return false;
    CDicomDirSeries* selected = m_StudyTree.GetSelectedSeries();
    if (!selected || selected->m_Images.empty())
        return false;
    const size_t imageCount = selected->m_Images.size();

    // Decoding on demand when the series does not fit the free memory: decided afresh for every
    // load, so a later series that fits loads normally, and stored only once the old series goes.
    if (selected->m_nMemoryNeed == 0)
        selected->ComputeMemoryNeed();
    const bool onDemand = double(selected->m_nMemoryNeed) * (1.0 / 1048576.0) > AvailableMemoryMB();

    // At least one file must exist before the old series is given up.
    const QString root = selected->GetRootFolder();
    auto pathOf = [&](size_t i) { return root + selected->GetImageFileName(qsizetype(i)); };
    size_t existing = 0;
    for (size_t i = 0; i < imageCount; ++i)
        existing += FileExists(pathOf(i)) ? 1 : 0;
    if (existing == 0) {
        ShowError(QStringLiteral("DICOM File(s) not found"));
        return false;
    }

    Clear();
    m_nPatientIndex = patient;
    m_nStudyIndex = study;
    m_nSeriesIndex = series;
    m_bLoaded = 1;
    m_bOnDemand = onDemand ? 1 : 0;

    // The files, with progress; the window holds back user input, so nothing re-enters here. They
    // are read on workers a few files ahead of this loop, which takes them in the tree's order.
    // Files that are not there and files that are but cannot be read are told apart.
    size_t missing = 0, unreadable = 0;
    {
        const fw::Stage stage("load");
        MCDlgWaitProgress progress;
        progress.Create(fw::mainFrame());
        progress.SetRange(0, int(std::min<size_t>(imageCount, 0xFFFF)));
        const QString total = QString::number(imageCount);
        std::optional<MCFileReadAhead> files;
        try {
            std::vector<QString> paths;
            paths.reserve(imageCount);
            for (size_t i = 0; i < imageCount; ++i)
                paths.push_back(pathOf(i));
            files.emplace(std::move(paths), onDemand);
        } catch (const std::bad_alloc&) {}
        for (size_t i = 0; i < imageCount && files; ++i) {
            progress.Step(QStringLiteral("Opening file %1 from %2...").arg(i).arg(total),
                          int(std::min<size_t>(i + 1, 0xFFFF)));
            MCFileReadAhead::Result read = files->Take(i);
            if (read.outcome == MCFileReadAhead::Outcome::NoMemory)
                break;  // the load goes on with the files loaded so far
            if (read.outcome == MCFileReadAhead::Outcome::Missing)
                ++missing;
            if (read.outcome == MCFileReadAhead::Outcome::Failed)
                ++unreadable;
            if (read.outcome != MCFileReadAhead::Outcome::Loaded)
                continue;
            try {
                m_Files.push_back(nullptr);
            } catch (const std::bad_alloc&) {
                break;
            }
            CDicomFile* f = read.file.get();
            m_Files.back() = std::move(read.file);
            if (selected->GetFrameOfReferenceUID().isEmpty())
                selected->SetFrameOfReferenceUID(f->GetFrameOfReferenceUID());
            if (selected->GetImageType(qsizetype(i)).isEmpty())
                selected->SetImageType(qsizetype(i), f->GetImageType());
        }
        progress.DestroyWindow();
    }

    // The wait cursor shows until the end, and goes before any message.
    std::optional<fw::WaitCursor> wait(std::in_place);
    SortByInstanceNumber();
    FindSliceSteps();

    if (m_Files.empty()) {
        Clear();
        wait.reset();
        ShowError(QStringLiteral("DICOM file(s) not found    "));
        return false;
    }

    bool made = false;
    const fw::Stage stage("frame records");
    try {
        made = MakeFrameRecords() && MakeMergedHeader();
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made) {
        Clear();
        wait.reset();
        ShowError(QStringLiteral("Memory allocation error    "));
        return false;
    }

    m_nCurrentFile = 0;
    wait.reset();
    // One box for what is missing from the series: the files that are not there, those that are
    // but could not be read, and those memory ran out before.
    QStringList lines;
    if (missing > 0)
        lines << QStringLiteral("%1 file(s) not found    ").arg(missing);
    if (unreadable > 0)
        lines << QStringLiteral("%1 file(s) could not be read (damaged or incomplete)    ").arg(unreadable);
    if (m_Files.size() + missing + unreadable < imageCount)
        lines << QStringLiteral("Memory allocation error    ");
    if (!lines.isEmpty())
        ShowError(lines.join(QLatin1Char('\n')));
    return true;
}

namespace {

// The file's first frame that decodes, taken from it; the frames before it are remembered by the
// file as failed.
std::unique_ptr<MCImage> FirstFrameThatDecodes(CDicomFile& file)
{
    const int32_t n = std::max<int32_t>(file.m_nNumberOfFrames, 0);
    std::unique_ptr<MCImage> sample;
    for (int32_t k = 0; k < n && !sample; ++k)
        sample = TakeFileFrame(file, k);
    return sample;
}

// Files whose sample frames are decoded at once, on the workers: so many frames are held at most.
constexpr size_t kSampleBatch = 32;

}  // namespace

bool MCDicomSeries::MakeFrameRecords()
{
    std::vector<std::unique_ptr<MCImage>> samples;
    for (size_t f = 0; f < m_Files.size(); ++f) {
        CDicomFile& file = *m_Files[f];
        const int32_t n = std::max<int32_t>(file.m_nNumberOfFrames, 0);
        if (m_bOnDemand) {
            // The file's first frame that decodes gives every record of the file its size and
            // window, then goes again. The files' frames are decoded a batch of files at a time, a
            // file on each worker, not one file after another.
            if (f % kSampleBatch == 0) {
                samples.clear();
                samples.resize(std::min(kSampleBatch, m_Files.size() - f));
                RunOnFrameWorkers(
                    uint32_t(samples.size()),
                    [&](uint32_t j) { samples[j] = FirstFrameThatDecodes(*m_Files[f + j]); },
                    [](uint32_t) {});
            }
            const std::unique_ptr<MCImage> sample = std::move(samples[f % kSampleBatch]);
            for (int32_t k = 0; k < n; ++k) {
                auto record = std::make_unique<MCSeriesFrame>(MCOnDemandFrame{}, &file, sample.get(), k);
                record->m_nFileIndex = int32_t(f);
                m_FrameOrder.push_back({int32_t(m_Frames.size()), 1});
                m_Frames.push_back(std::move(record));
            }
        } else {
            std::vector<std::unique_ptr<MCImage>> frames = TakeFileFrames(file);
            // One header copy for all records of the file: they never change it.
            const auto header = std::make_shared<const CDicomHeader>(&file);
            for (int32_t k = 0; k < n; ++k) {
                std::unique_ptr<MCImage> image =
                    size_t(k) < frames.size() ? std::move(frames[size_t(k)]) : nullptr;
                auto record = std::make_unique<MCSeriesFrame>(&file, std::move(image), k, header);
                record->m_nFileIndex = int32_t(f);
                m_FrameOrder.push_back({int32_t(m_Frames.size()), 1});
                m_Frames.push_back(std::move(record));
            }
        }
    }
    // A record that never had an image to take its window from takes the first one's that did:
    // a window dragged on a frame that cannot be shown then starts where the series stands.
    const auto withWindow = std::find_if(m_Frames.begin(), m_Frames.end(),
                                         [](const auto& f) { return f && f->m_nImageWidth > 0; });
    if (withWindow != m_Frames.end())
        for (const auto& f : m_Frames)
            if (f && f->m_nImageWidth == 0) {
                f->m_Window = (*withWindow)->m_Window;
                if (f->m_pLayer)
                    f->m_pLayer->SetWindow(f->m_Window);
            }
    return true;
}

bool MCDicomSeries::MakeMergedHeader()
{
    m_pMergedHeader = std::make_unique<CDicomFile>(m_Files.front().get());
    if (m_Files.size() > 1) {
        std::vector<FirstElementIndex> others;
        others.reserve(m_Files.size() - 1);
        for (size_t f = 1; f < m_Files.size(); ++f)
            others.emplace_back(*m_Files[f]);
        for (const auto& e : m_Files.front()->GetTags()) {
            // The merged header has no group 7FE0 to remove anything from.
            if (e->GetGroup() == 0x7FE0)
                continue;
            for (const FirstElementIndex& other : others) {
                const CDicomTag* match = other.Find(e->GetKey());
                if (!match || (!CompareTags(e.get(), match) && !SameSpacing(*e, *match))) {
                    m_pMergedHeader->RemoveTag(e->GetGroup(), e->GetElement());
                    break;
                }
            }
        }
        const QByteArray digits = QByteArray::number(qulonglong(m_Frames.size()));
        CDicomTag frames(0x0028, 0x0008);
        if (!frames.SetValue(digits.constData(), uint32_t(digits.size())))
            return false;
        frames.PadValue();
        m_pMergedHeader->SetTag(&frames);
    }
    return true;
}
