#include "views/kelvane_doc.h"

#include "dicom/dicom_dir.h"
#include "dicom/dicom_file.h"
#include "dicom/dicom_tag.h"
#include "framework/app_windows.h"
#include "framework/format.h"
#include "framework/input.h"
#include "framework/message_box.h"
#include "framework/stage_trace.h"
#include "imaging/controls/user_options.h"
#include "imaging/controls/wait_progress.h"
#include "imaging/image_buffer.h"
#include "views/app_state.h"
#include "views/doc_interfaces.h"
#include "views/frame_overlays.h"
#include "views/frame_interface.h"
#include "views/header_list_opener.h"
#include "views/view_layout.h"
#include "volume/curve_geometry.h"
#include "volume/frame_workers.h"
#include "volume/layer.h"
#include "volume/line_geometry.h"
#include "volume/overlay_drawing.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

MCDocViewControls* DocViewControls() { return dynamic_cast<MCDocViewControls*>(fw::activeView()); }

namespace {

constexpr int kFourFramesLayout = 2;

// Rescale slope with 0 counting as 1.
double Slope(const CDicomHeader& header)
{
    return header.m_dRescaleSlope == 0 ? 1.0 : header.m_dRescaleSlope;
}

// What the open has told of a record's frame, without decoding it: its layer holds its picture, or
// its file decoded the frame before, or failed on it for a lasting reason, or nothing yet. `why` is
// the reason of the last failure, lasting or not.
enum class Known { Shows, Fails, NotYet };

Known KnownOfRecord(const MCSeriesFrame* record, FrameFailure& why)
{
    why = FrameFailure::None;
    if (!record)
        return Known::Fails;
    const MCLayer* layer = record->m_pLayer.get();
    if (layer && layer->PeekImage())
        return Known::Shows;
    const CDicomFile* file = record->m_pFile;
    const CDicomFile::FrameOutcome outcome =
        file ? file->GetFrameOutcome(record->m_nFrameIndex, &why) : CDicomFile::FrameOutcome::NotTried;
    // A record decoded at load without a picture has no layer.
    if (!layer || !file)
        return Known::Fails;
    if (outcome == CDicomFile::FrameOutcome::Decodes)
        return Known::Shows;
    return outcome == CDicomFile::FrameOutcome::Fails ? Known::Fails : Known::NotYet;
}

struct FrameShown {
    bool shown = false;
    FrameFailure why = FrameFailure::None;  // of a frame not shown, when a lasting reason is known
};

// Which frame records show a picture, by record index, and why each other one does not. The open
// has decoded most frames already: the load, the search for the opening picture and the reslices
// the view built after it. A frame none of them reached, or whose decoder ran out of memory, is
// decoded here once more, on the workers, and not kept.
std::vector<FrameShown> FramesShown(const MCDicomSeries& series)
{
    const uint32_t n = series.GetFrameCount();
    std::vector<FrameShown> shown(n);
    std::vector<uint32_t> untried;
    for (uint32_t i = 0; i < n; ++i) {
        const MCSeriesFrame* record = series.m_Frames[i].get();
        const Known known = KnownOfRecord(record, shown[i].why);
        shown[i].shown = known == Known::Shows;
        if (known == Known::NotYet) {
            untried.push_back(i);
            record->m_pFile->AllowMemoryRetry(record->m_nFrameIndex);
        }
    }
    if (!untried.empty())
        RunOnFrameWorkers(
            uint32_t(untried.size()),
            [&](uint32_t j) {
                const uint32_t i = untried[j];
                const MCSeriesFrame* record = series.m_Frames[i].get();
                shown[i].shown = record->m_pLayer->ReadImage([](const MCImage&) {});
                if (!shown[i].shown)
                    record->m_pFile->GetFrameOutcome(record->m_nFrameIndex, &shown[i].why);
            },
            [](uint32_t) {});
    return shown;
}

// Why a frame of a file cannot be shown, in the words of the series messages (after "its"): a
// compression the program has no decoder for, a pixel format it does not handle, named by the
// attribute that rules it out, memory that stayed short, or else damaged data.
QString UndecodableReason(const CDicomFile* file, FrameFailure why)
{
    if (!file)
        return QString::fromLatin1(kImageDataDamagedReason);
    auto format = [](const char* text, const QString& value) { return QString::fromLatin1(text).arg(value); };
    switch (why) {
    case FrameFailure::Compression: {
        const char* compression = file->GetCompressionName();
        // A transfer syntax without a name here has only its UID to be named by.
        if (std::strcmp(compression, kCompressionUnknown) != 0)
            return format(kCompressionNotSupportedReason, QString::fromLatin1(compression));
        const CDicomTag* syntax = file->FindTag(0x0002, 0x0010);
        const QString uid = syntax ? syntax->GetValueText(QString()).trimmed() : QString();
        if (!uid.isEmpty())
            return format(kCompressionNotSupportedReason, QStringLiteral("transfer syntax ") + uid);
        break;
    }
    case FrameFailure::BitsAllocated:
        return format(kPixelFormatNotSupportedReason, QString::number(file->m_nBitsAllocated));
    case FrameFailure::BitsStored:
        return format(kBitsStoredNotSupportedReason, QString::number(file->m_nBitsStored));
    case FrameFailure::HighBit: return format(kHighBitNotSupportedReason, QString::number(file->m_nHighBit));
    case FrameFailure::SamplesPerPixel:
        return format(kSamplesPerPixelNotSupportedReason, QString::number(file->m_nSamplesPerPixel));
    case FrameFailure::Photometric: {
        const CDicomTag* tag = file->FindTag(0x0028, 0x0004);
        const QString photometric = tag ? tag->GetValueText(QString()).trimmed() : QString();
        if (!photometric.isEmpty())
            return format(kPhotometricNotSupportedReason, photometric);
        break;
    }
    case FrameFailure::SubsampledColour: return QString::fromLatin1(kSubsampledColourNotSupportedReason);
    case FrameFailure::NoMemory: return QString::fromLatin1(kImageDataNoMemoryReason);
    default: break;
    }
    return QString::fromLatin1(kImageDataDamagedReason);
}

// The one message for a series some of whose frames cannot be shown: how many, and why, the
// reasons in the order the frames are shown.
QString ImagesNotShownMessage(const MCDicomSeries& series, const std::vector<FrameShown>& shown)
{
    std::vector<std::pair<QString, int>> reasons;
    int missing = 0;
    for (const FrameOrderEntry& entry : series.m_FrameOrder) {
        const size_t record = size_t(entry.m_nFrame);
        if (record >= shown.size() || shown[record].shown)
            continue;
        ++missing;
        const MCSeriesFrame* frame = series.m_Frames[record].get();
        const QString reason = UndecodableReason(frame ? frame->m_pFile : nullptr, shown[record].why);
        auto it =
            std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == reason; });
        if (it == reasons.end())
            reasons.emplace_back(reason, 1);
        else
            ++it->second;
    }
    const QString total = QString::number(series.GetFrameCount());
    if (reasons.size() == 1)
        return QString::fromLatin1(missing == 1 ? kOneImageNotShownMessage : kImagesNotShownMessage)
            .arg(missing)
            .arg(total, reasons[0].first);
    QStringList parts;
    for (const auto& [reason, count] : reasons)
        parts << QStringLiteral("%1 because %2 %3").arg(count).arg(count == 1 ? "its" : "their", reason);
    return QString::fromLatin1(kImagesNotShownForReasonsMessage)
        .arg(missing)
        .arg(total, parts.join(QStringLiteral(", ")));
}

// The one warning for a stack whose slices are not evenly spaced, empty where they are: the spacing
// most keep (or, where no distance is kept by most, the one the pictures stack them at) and every
// other step once, with the images it lies between, numbered as shown.
QString UnevenSlicesMessage(const MCDicomSeries& series)
{
    const MCSliceSteps& steps = series.GetSliceSteps();
    const size_t files = series.GetFileCount();
    if (!steps.known || steps.uneven.empty() || files < 2)
        return {};
    // The number each file's first frame is shown under.
    std::vector<uint32_t> shownAs(files, 0);
    std::vector<uint32_t> recordShownAs(series.m_Frames.size(), 0);
    for (size_t d = 0; d < series.m_FrameOrder.size(); ++d) {
        const int32_t record = series.m_FrameOrder[d].m_nFrame;
        if (record >= 0 && size_t(record) < recordShownAs.size())
            recordShownAs[size_t(record)] = uint32_t(d + 1);
    }
    for (size_t r = 0; r < series.m_Frames.size(); ++r) {
        const MCSeriesFrame* frame = series.m_Frames[r].get();
        const int32_t file = frame ? frame->m_nFileIndex : -1;
        if (file >= 0 && size_t(file) < files && shownAs[size_t(file)] == 0)
            shownAs[size_t(file)] = recordShownAs[r];
    }
    struct Place {
        uint32_t first, second;
    };
    struct Group {
        QString distance;
        std::vector<Place> places;
    };
    std::vector<Place> places;
    std::vector<QString> distances;
    for (const MCSliceSteps::Step& step : steps.uneven) {
        const uint32_t a = step.from < files ? shownAs[step.from] : 0;
        const uint32_t b = step.to < files ? shownAs[step.to] : 0;
        places.push_back({std::min(a, b), std::max(a, b)});
        distances.push_back(fw::cfmt("%.2f", step.distance) + QStringLiteral(" mm") +
                            (step.backwards ? QString::fromLatin1(kStepBackwards) : QString()));
    }
    // Along the stack as shown, each distinct step with its places.
    std::vector<size_t> order(places.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t i, size_t k) { return places[i].first < places[k].first; });
    std::vector<Group> groups;
    for (size_t i : order) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.distance == distances[i]; });
        if (it == groups.end()) {
            groups.push_back({distances[i], {}});
            it = groups.end() - 1;
        }
        it->places.push_back(places[i]);
    }
    constexpr size_t kGroupsNamed = 4, kPlacesNamed = 3;
    QStringList parts;
    size_t unnamed = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        if (g >= kGroupsNamed) {
            unnamed += group.places.size();
            continue;
        }
        const auto between = [](const Place& p) {
            return QStringLiteral("%1 and %2").arg(p.first).arg(p.second);
        };
        if (group.places.size() > kPlacesNamed) {
            parts << QStringLiteral("%1 in %2 places, the first between images %3")
                         .arg(group.distance)
                         .arg(group.places.size())
                         .arg(between(group.places.front()));
            continue;
        }
        QStringList at;
        for (const Place& p : group.places)
            at << between(p);
        QString where = QStringLiteral("between images ") + at.front();
        for (qsizetype k = 1; k < at.size(); ++k)
            where +=
                (k + 1 == at.size() ? QStringLiteral(" and between ") : QStringLiteral(", between ")) + at[k];
        parts << group.distance + QLatin1Char(' ') + where;
    }
    if (unnamed > 0)
        parts << QStringLiteral("other steps in %1 more places").arg(unnamed);
    return QString::fromLatin1(steps.MostEven() ? kUnevenSlicesMessage : kUnevenSlicesNoMajorityMessage)
        .arg(fw::cfmt("%.2f", steps.spacing), parts.join(QStringLiteral("; ")));
}

}  // namespace

CKelvaneDoc::CKelvaneDoc()
{
    SetTitle(QStringLiteral("Untitled"));
    if (AppUserOptions) {
        m_bApplyAnnotationsToAll = AppUserOptions->m_bApplyAnnotationsToAll ? 1 : 0;
        m_bApplyWindowToAll = AppUserOptions->m_bApplyWindowToAll ? 1 : 0;
    }
    mapCommand(
        kCmdFirstFrame, [this] { OnFirstFrame(); }, [this](fw::CmdUI& ui) { OnUpdateFirstFrame(ui); });
    mapCommand(
        kCmdPreviousFrame, [this] { OnPreviousFrame(); }, [this](fw::CmdUI& ui) { OnUpdateFirstFrame(ui); });
    mapCommand(
        kCmdNextFrame, [this] { OnNextFrame(); }, [this](fw::CmdUI& ui) { OnUpdateNextFrame(ui); });
    mapCommand(
        kCmdLastFrame, [this] { OnLastFrame(); }, [this](fw::CmdUI& ui) { OnUpdateNextFrame(ui); });
    mapCommand(
        kCmdInvertFrameOrder, [this] { OnInvertFrameOrder(); },
        [this](fw::CmdUI& ui) { OnUpdateInvertFrameOrder(ui); });
    mapCommand(
        kCmdDicomHeader, [this] { OnDicomHeader(); }, [this](fw::CmdUI& ui) { OnUpdateDicomHeader(ui); });
}

// The view's window has been destroyed by now, so nothing reads the volume any more.
CKelvaneDoc::~CKelvaneDoc() = default;

void CKelvaneDoc::SetTitle(const QString& title)
{
    m_strTitle = title;
    if (MCFrameControls* frame = FrameControls())
        frame->SetDocumentTitle(title);
}

// ---- opening ------------------------------------------------------------------------------------

void CKelvaneDoc::FreeVolume()
{
    m_pVolume.reset();
    m_nVolumeIdentity = 0;
    m_nVolumeWidth = m_nVolumeHeight = 0;
}

void CKelvaneDoc::Reset()
{
    m_Series.Clear();
    if (MCFrameControls* frame = FrameControls())
        frame->UpdateFrameControls(this);
    // The 3D pane reads the volume: it goes first.
    if (MCDocViewControls* view = DocViewControls())
        view->DestroyPane3D();
    FreeVolume();
    m_fExtentX = m_fExtentY = m_fExtentZ = 1.0f;
}

void CKelvaneDoc::MergeWindowRanges()
{
    const uint32_t n = m_Series.GetFrameCount();
    if (n == 0)
        return;
    int32_t lowCentre = std::numeric_limits<int32_t>::max(), highCentre = std::numeric_limits<int32_t>::min();
    int32_t lowWidth = std::numeric_limits<int32_t>::max(), highWidth = std::numeric_limits<int32_t>::min();
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
        const MCSeriesFrame* f = m_Series.GetDisplayFrame(i);
        if (!f)
            continue;
        any = true;
        lowCentre = std::min(lowCentre, f->m_Window.lowestCentre);
        highCentre = std::max(highCentre, f->m_Window.highestCentre);
        lowWidth = std::min(lowWidth, f->m_Window.lowestWidth);
        highWidth = std::max(highWidth, f->m_Window.highestWidth);
    }
    if (!any)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        MCSeriesFrame* f = m_Series.GetDisplayFrame(i);
        if (!f)
            continue;
        f->m_Window.lowestCentre = lowCentre;
        f->m_Window.highestCentre = highCentre;
        f->m_Window.lowestWidth = lowWidth;
        f->m_Window.highestWidth = highWidth;
        if (f->m_pLayer)
            f->m_pLayer->SetWindow(f->m_Window);
    }
}

void CKelvaneDoc::OpenSeries(const CDicomDir& tree, uint32_t patient, uint32_t study, uint32_t series)
{
    const fw::Stage stage("open");
    Reset();
    CDicomDirSeries* node = nullptr;
    {
        fw::WaitCursor wait;
        m_Series.m_StudyTree.RemoveAll();
        m_Series.m_StudyTree.CopyFrom(tree);
        if (m_Series.LoadFiles(patient, study, series))
            node = m_Series.m_StudyTree.GetSelectedSeries();
    }
    if (!node)
        return;
    if (m_Series.GetFrameCount() == 0) {
        // The document stays open and empty rather than closing the main window under the user.
        m_Series.Clear();
        fw::messageBox(fw::mainFrame(), QString::fromLatin1(kNoFramesMessage), fw::Icon::Information);
        return;
    }

    // Which way the frames are shown: rising slice locations from the top down.
    const uint32_t frames = m_Series.GetFrameCount();
    const uint32_t files = m_Series.GetFileCount();
    double first = 0, last = 0;
    const bool haveFirst = files > 0 && MCDicomSeries::ReadSliceLocation(m_Series.m_Files[0].get(), first);
    bool haveLast = false;
    if (haveFirst && frames - 1 < files)
        haveLast = MCDicomSeries::ReadSliceLocation(m_Series.m_Files[frames - 1].get(), last);
    const bool invert = haveFirst && haveLast && first < last;
    // Where what display index i will show once the order is set is shown now.
    auto shownAt = [&](uint32_t i) { return invert ? frames - 1 - i : i; };

    // The study opens on its first picture in that order, past any frames at its front that cannot
    // be shown. Looking for it decodes frames in that order only until one shows; when none does,
    // every frame has been tried.
    uint32_t opening = frames;
    {
        fw::WaitCursor wait;
        for (uint32_t i = 0; i < frames && opening == frames; ++i)
            if (MCSeriesFrame* f = m_Series.GetDisplayFrame(shownAt(i)); f && f->GetImage())
                opening = i;
    }
    if (opening == frames) {
        // Opening it would show a black window that looks like a loaded study.
        const MCSeriesFrame* front = m_Series.GetDisplayFrame(shownAt(0));
        FrameFailure why = FrameFailure::None;
        KnownOfRecord(front, why);
        const QString message = QString::fromLatin1(kSeriesNotShownMessage)
                                    .arg(UndecodableReason(front ? front->m_pFile : nullptr, why));
        m_Series.Clear();
        fw::messageBox(fw::mainFrame(), message, fw::Icon::Error);
        return;
    }

    MergeWindowRanges();

    // Title: the descriptions are tested trimmed but shown as stored.
    QString title;
    if (node->m_Images.size() >= 2) {
        title = node->GetPatientName();
        const QString seriesDescription = node->m_strSeriesDescription;
        const QString studyDescription = node->GetStudyDescription();
        if (!seriesDescription.trimmed().isEmpty())
            title += QStringLiteral(" - ") + seriesDescription;
        else if (!studyDescription.trimmed().isEmpty())
            title += QStringLiteral(" - ") + studyDescription;
    } else {
        title = node->GetImageFileName(0);
    }
    SetTitle(title);

    // The path name follows every open, so the header list's caption names the series shown.
    QString safeTitle = title;
    for (QChar c : QStringLiteral("\\/:<>*\"?|"))
        safeTitle.replace(c, QLatin1Char(' '));
    m_strPathName = m_Series.m_StudyTree.GetRootFolder() + safeTitle;

    if (invert)
        InvertOrder();
    SetCurrent(opening);

    SetExtents();

    if (MCDocViewControls* view = DocViewControls())
        view->OnSeriesLoaded();
    if (MCFrameControls* frame = FrameControls())
        frame->UpdateFrameControls(this);
    // Told once, over the study's first picture, when the reslices the view built have decoded
    // every frame: those frames show black.
    std::vector<FrameShown> shown;
    {
        fw::WaitCursor wait;
        shown = FramesShown(m_Series);
    }
    if (std::any_of(shown.begin(), shown.end(), [](const FrameShown& f) { return !f.shown; }))
        fw::messageBox(fw::mainFrame(), ImagesNotShownMessage(m_Series, shown), fw::Icon::Warning);
    // Told once too: the reslices stack the slices evenly, so heights across an uneven step are not true.
    if (const QString uneven = UnevenSlicesMessage(m_Series); !uneven.isEmpty())
        fw::messageBox(fw::mainFrame(), uneven, fw::Icon::Warning);
}

void CKelvaneDoc::SetExtents()
{
    // The volume stacks the frames as the reslices do: the frame count less one steps of the
    // stack's spacing, whatever the first and the last file say.
    CDicomFile* header = GetActiveHeader();
    const uint32_t frames = m_Series.GetFrameCount();
    double spacing = 0, rowSpacing = 0, columnSpacing = 0;
    if (!header || frames == 0 || !m_Series.GetStackSpacing(spacing) ||
        !header->GetPixelSpacing(rowSpacing, columnSpacing))
        return;
    const float d = float(double(frames - 1) * spacing);
    const float x = float(header->GetColumns() * columnSpacing);
    const float y = float(header->GetRows() * rowSpacing);
    const float m = std::max({x, y, d});
    // A spacing or thickness too large for single precision leaves the extents at 1.0.
    if (m > 0 && std::isfinite(m)) {
        m_fExtentX = x / m;
        m_fExtentY = y / m;
        m_fExtentZ = d / m;
    }
}

// ---- frames -------------------------------------------------------------------------------------

void CKelvaneDoc::ValidateFrame()
{
    const auto& order = m_Series.m_FrameOrder;
    if (order.empty())
        return;
    const uint32_t c = m_Series.m_nCurrentFrame;
    if (c >= order.size() || !order[c].m_bValid)
        m_Series.SelectFirstValidFrame();
}

void CKelvaneDoc::SetCurrent(uint32_t index)
{
    m_Series.m_nCurrentFrame = index;
    m_Series.UpdateCurrentFile();
}

uint32_t CKelvaneDoc::GetActiveFrame()
{
    ValidateFrame();
    return m_Series.m_nCurrentFrame;
}

void CKelvaneDoc::SetActiveFrameNoSync(uint32_t index)
{
    const uint32_t n = m_Series.GetFrameCount();
    const uint32_t c = std::min(n - 1, index);  // unsigned: nothing on an empty series
    if (c < n)
        SetCurrent(c);
}

void CKelvaneDoc::SetActiveFrame(int index)
{
    SetActiveFrameNoSync(uint32_t(index));
    SyncFrameViews();
}

std::optional<MCFrameDocument::HeaderTexts> CKelvaneDoc::GetInfoHeader() const
{
    const CDicomHeader* h = m_Series.m_pMergedHeader.get();
    if (!h)
        h = m_Series.GetCurrentFile();
    if (!h)
        return std::nullopt;
    return HeaderTexts{h->GetPatientName(), h->GetPatientID(), h->GetPatientBirthDate(),
                       h->GetPatientSex(),  h->GetStudyID(),   h->GetStudyDate()};
}

MCSeriesFrame* CKelvaneDoc::GetActiveFrameRecord() const
{
    return m_Series.GetDisplayFrame(m_Series.m_nCurrentFrame);
}

MCImage* CKelvaneDoc::GetActiveImage()
{
    MCSeriesFrame* f = GetActiveFrameRecord();
    return f ? f->GetImage() : nullptr;
}

MCImage* CKelvaneDoc::GetActiveOrFirstImage()
{
    if (MCImage* image = GetActiveImage())
        return image;
    MCSeriesFrame* f = m_Series.GetFirstImageFrame();
    return f ? f->GetImage() : nullptr;
}

// The size of the first frame that has an image: one undecodable file at the front of the stack
// must not leave the panes and the volume without a size.
int CKelvaneDoc::GetImageWidth() const
{
    MCSeriesFrame* f = m_Series.GetFirstImageFrame();
    MCImage* image = f ? f->GetImage() : nullptr;
    return image ? int(image->GetWidth()) : 0;
}

int CKelvaneDoc::GetImageHeight() const
{
    MCSeriesFrame* f = m_Series.GetFirstImageFrame();
    MCImage* image = f ? f->GetImage() : nullptr;
    return image ? int(image->GetHeight()) : 0;
}

CDicomFile* CKelvaneDoc::GetFrameHeader(uint32_t index) const
{
    if (m_Series.m_Files.empty())
        return nullptr;
    // Through the order entry to the record and its file, so the header follows the frame shown.
    if (const MCSeriesFrame* f = m_Series.GetDisplayFrame(index)) {
        const int32_t fi = f->m_nFileIndex;
        if (fi >= 0 && size_t(fi) < m_Series.m_Files.size())
            return m_Series.m_Files[size_t(fi)].get();
    }
    return m_Series.m_Files[0].get();
}

CDicomFile* CKelvaneDoc::GetActiveHeader()
{
    ValidateFrame();
    return GetFrameHeader(m_Series.m_nCurrentFrame);
}

int32_t CKelvaneDoc::GetWindowCenter(uint32_t index) const
{
    const MCSeriesFrame* f = m_Series.GetDisplayFrame(index);
    if (!f)
        return 0;
    int32_t centre = f->m_Window.centre;
    const CDicomFile* header = GetFrameHeader(index);
    if (m_Series.IsLoaded() && header && header->m_bRescalePresent)
        centre = int32_t(std::trunc(centre * Slope(*header) + header->m_dRescaleIntercept + 0.5));
    return centre;
}

int32_t CKelvaneDoc::GetActiveWindowCenter()
{
    ValidateFrame();
    return GetWindowCenter(m_Series.m_nCurrentFrame);
}

int32_t CKelvaneDoc::GetWindowWidth(uint32_t index) const
{
    const MCSeriesFrame* f = m_Series.GetDisplayFrame(index);
    if (!f)
        return 0;
    if (!m_Series.IsLoaded())
        return f->m_Window.width;
    const CDicomFile* header = GetFrameHeader(index);
    return header ? header->RescaleWidth(f->m_Window.width) : 0;
}

int32_t CKelvaneDoc::GetActiveWindowWidth()
{
    ValidateFrame();
    return GetWindowWidth(m_Series.m_nCurrentFrame);
}

int32_t CKelvaneDoc::GetActiveLowestCenter()
{
    const MCSeriesFrame* f = GetActiveFrameRecord();
    if (!f)
        return 0;
    if (!m_Series.IsLoaded())
        return f->m_Window.lowestCentre;
    const CDicomFile* header = GetActiveHeader();
    return header ? header->RescaleValue(f->m_Window.lowestCentre) : 0;
}

int32_t CKelvaneDoc::GetActiveHighestCenter()
{
    const MCSeriesFrame* f = GetActiveFrameRecord();
    if (!f)
        return 0;
    if (!m_Series.IsLoaded())
        return f->m_Window.highestCentre;
    const CDicomFile* header = GetActiveHeader();
    return header ? header->RescaleValue(f->m_Window.highestCentre) : 0;
}

int32_t CKelvaneDoc::GetActiveHighestWidth()
{
    const MCSeriesFrame* f = GetActiveFrameRecord();
    if (!f)
        return 0;
    if (!m_Series.IsLoaded())
        return f->m_Window.highestWidth;
    const CDicomFile* header = GetActiveHeader();
    return header ? header->RescaleWidth(f->m_Window.highestWidth) : 0;
}

bool CKelvaneDoc::GetPixelSpacing(double* rowSpacing, double* columnSpacing) const
{
    if (!m_Series.IsLoaded()) {
        *rowSpacing = *columnSpacing = 1.0;
        return false;
    }
    *rowSpacing = *columnSpacing = 0;
    const CDicomHeader* header = m_Series.m_pMergedHeader.get();
    if (!header)
        header = m_Series.GetCurrentFile();
    const bool ok = header && header->GetPixelSpacing(*rowSpacing, *columnSpacing);
    // One value without the other is no spacing: both 1, as without the element.
    if (!ok)
        *rowSpacing = *columnSpacing = 1.0;
    return ok;
}

bool CKelvaneDoc::GetSliceThickness(double* thickness) const
{
    *thickness = 0.5;
    if (!m_Series.IsLoaded())
        return false;
    const CDicomHeader* header = m_Series.m_pMergedHeader.get();
    if (!header)
        header = m_Series.GetCurrentFile();
    return header && header->GetSliceThickness(*thickness);
}

MCPixelSpacing CKelvaneDoc::GetResliceSpacing() const
{
    double row = 1.0, column = 1.0, slices = 0;
    const bool known = GetPixelSpacing(&row, &column) && m_Series.GetStackSpacing(slices);
    return MCPixelSpacing::FromRowColumn(row, column, known);
}

MCLine* CKelvaneDoc::GetMprLine(int index) const
{
    if (index < 0 || index >= m_Series.m_CrossLines.GetCount())
        return nullptr;
    return m_Series.m_CrossLines.GetAt(index);
}

std::unique_ptr<QImage> CKelvaneDoc::RenderFrame(uint32_t index)
{
    MCSeriesFrame* frame = m_Series.GetDisplayFrame(index);
    if (!frame)
        return nullptr;
    const MCAppState* app = AppState();
    MCFrameRenderSources sources;
    sources.frameBitmap = frame->GetBitmap();
    sources.showAnnotations = app && app->m_bShowAnnotations;
    sources.frameIndex = int(index);
    sources.header = GetFrameHeader(index);
    sources.windowCentre = GetWindowCenter(index);
    sources.windowWidth = GetWindowWidth(index);
    sources.annotations = frame->m_Annotations.GetItems();
    sources.showTextsAndArrows = app && app->m_bShowTextsAndArrows;
    sources.showMeasurements = app && app->m_bShowMeasurements;
    double rowSpacing = 1.0, columnSpacing = 1.0;
    const bool known = GetPixelSpacing(&rowSpacing, &columnSpacing);
    sources.spacing = MCPixelSpacing::FromRowColumn(rowSpacing, columnSpacing, known);
    sources.curves = &m_Series.m_Curves;
    sources.showCurves = app && app->m_bShowCurves;
    return RenderFrameImage(sources);
}

std::unique_ptr<QImage> CKelvaneDoc::RenderActiveFrame()
{
    ValidateFrame();
    return RenderFrame(m_Series.m_nCurrentFrame);
}

// ---- window and level ---------------------------------------------------------------------------

void CKelvaneDoc::SetActiveWindowLevel(int32_t centre, int32_t width)
{
    const CDicomFile* header = GetActiveHeader();
    if (m_Series.IsLoaded() && header && header->m_bRescalePresent) {
        const double s = Slope(*header);
        width = int32_t(std::trunc(std::fabs(width / s + 0.5)));
        centre = int32_t(std::trunc((centre - header->m_dRescaleIntercept) / s + 0.5));
    }
    if (MCSeriesFrame* f = GetActiveFrameRecord())
        f->SetWindowLevel(centre, width);
}

void CKelvaneDoc::SetWindowLevel(int32_t centre, int32_t width)
{
    // The active header's rescale converts for every frame.
    const CDicomFile* header = GetActiveHeader();
    if (m_Series.IsLoaded() && header && header->m_bRescalePresent) {
        const double s = Slope(*header);
        width = int32_t(std::trunc(std::fabs(width / s + 0.5)));
        centre = int32_t(std::trunc((centre - header->m_dRescaleIntercept) / s + 0.5));
    }
    const bool ctrl = fw::keyState().testFlag(Qt::ControlModifier);
    const uint32_t n = m_Series.GetFrameCount();
    if (!ctrl && n > 1 && m_bApplyWindowToAll) {
        fw::WaitCursor wait;
        for (uint32_t i = 0; i < n; ++i) {
            if (MCSeriesFrame* f = m_Series.GetDisplayFrame(i)) {
                f->SetWindowLevel(centre, width);
                f->PushWindowHistory();
            }
        }
    } else if (MCSeriesFrame* f = GetActiveFrameRecord()) {
        f->SetWindowLevel(centre, width);
        f->PushWindowHistory();
    }
    Invalidate();
}

void CKelvaneDoc::Invalidate()
{
    if (MCDocViewControls* view = DocViewControls())
        view->InvalidateView();
}

// ---- frame window and caches --------------------------------------------------------------------

void CKelvaneDoc::SyncFrameViews()
{
    MCDocViewControls* view = DocViewControls();
    MCViewLayout* four = view && view->GetLayoutCount() >= 3 ? view->GetLayout(kFourFramesLayout) : nullptr;
    const int64_t n = four ? four->GetPaneCount() : 0;
    const int64_t f = four ? four->m_nFirstFrame : 0;
    ValidateFrame();
    const int64_t c = m_Series.m_nCurrentFrame;
    if (four) {
        if (c < f + n && c < f)
            four->m_nFirstFrame = int32_t(c);
        else if (c >= f + n)
            four->m_nFirstFrame = int32_t(c - n + 1);
    }
    ReleaseHiddenFrames();
    if (m_Series.GetFrameCount() > 0)
        m_Series.UpdateOrthoCursor();
    if (MCFrameControls* frame = FrameControls())
        frame->SyncFrameControls();
    if (view)
        view->InvalidateView();
}

void CKelvaneDoc::ReleaseHiddenFrames()
{
    MCDocViewControls* view = DocViewControls();
    if (!view)
        return;
    MCViewLayout* four = view->GetLayoutCount() >= 3 ? view->GetLayout(kFourFramesLayout) : nullptr;
    const int64_t total = m_Series.GetFrameCount();
    if (total == 0)
        return;
    const int64_t f = four ? std::max<int64_t>(four->m_nFirstFrame, 0) : 0;
    const int64_t n = four ? four->GetPaneCount() : 0;
    const int64_t lo = f < total - 1 ? f : total - 1;
    for (int64_t i = 0; i < lo; ++i)
        if (MCSeriesFrame* rec = m_Series.GetDisplayFrame(uint32_t(i)))
            rec->Release();
    for (int64_t i = f + n + 1; i < total; ++i)
        if (MCSeriesFrame* rec = m_Series.GetDisplayFrame(uint32_t(i)))
            rec->Release();
}

// ---- commands -----------------------------------------------------------------------------------

void CKelvaneDoc::OnFirstFrame()
{
    if (m_Series.GetFrameCount() > 0)
        SetCurrent(0);
    ValidateFrame();
    MCViewControls* controls = ViewControls();
    if (MCDocViewControls* view = DocViewControls(); view && controls) {
        const int mode = controls->GetViewMode();
        if (mode >= 0 && mode < view->GetLayoutCount())
            if (MCViewLayout* layout = view->GetLayout(mode))
                layout->m_nFirstFrame = int32_t(m_Series.m_nCurrentFrame);
    }
    SyncFrameViews();
}

void CKelvaneDoc::OnPreviousFrame()
{
    ValidateFrame();
    const uint32_t c = m_Series.m_nCurrentFrame - 1u;  // wraps at frame 0 and so fails the test
    if (c < m_Series.GetFrameCount())
        SetCurrent(c);
    SyncFrameViews();
}

void CKelvaneDoc::OnNextFrame()
{
    ValidateFrame();
    const uint32_t n = m_Series.GetFrameCount();
    const uint32_t c = std::min(n - 1, m_Series.m_nCurrentFrame + 1);
    if (c < n)
        SetCurrent(c);
    SyncFrameViews();
}

void CKelvaneDoc::OnLastFrame()
{
    if (m_Series.GetFrameCount() > 0)
        SetCurrent(m_Series.GetFrameCount() - 1);
    SyncFrameViews();
}

void CKelvaneDoc::InvertOrder()
{
    auto& order = m_Series.m_FrameOrder;
    const size_t n = order.size();
    for (size_t i = 0; i < n / 2; ++i)
        std::swap(order[i].m_nFrame, order[n - 1 - i].m_nFrame);
    m_Series.UpdateCurrentFile();
    m_Series.ResetOrthoMpr();
}

void CKelvaneDoc::OnInvertFrameOrder()
{
    if (m_Series.GetFrameCount() < 2)
        return;
    // Everything made from the stack turns with it, at once: the volume holds the frames in display
    // order, and what was drawn on the panoramic and paraxial pictures stays on what it marks.
    auto turn = [this](bool upsideDown) {
        InvertOrder();
        TurnVolume();
        const int frames = GetFrameCount();
        MCCurveArray& curves = m_Series.m_Curves;
        for (int i = 0; i < curves.GetCount(); ++i) {
            MCCurve* curve = curves.GetAt(i);
            if (!curve)
                continue;
            curve->m_Annotations.MirrorRows(frames, upsideDown);
            for (int k = 0; k < curve->m_Paraxials.GetCount(); ++k)
                if (MCLine* line = curve->m_Paraxials.GetAt(k))
                    line->m_Annotations.MirrorRows(frames, upsideDown);
        }
    };
    if (MCDocViewControls* view = DocViewControls())
        view->TurnFrameOrder(turn);
    else
        turn(AppUserOptions && AppUserOptions->m_bUpsideDown);
    Invalidate();
}

void CKelvaneDoc::OnDicomHeader()
{
    CDicomFile* header = GetActiveHeader();
    if (!header)
        return;
    HeaderListRequest request;
    request.parent = fw::mainFrame();
    request.header = header;
    request.caption = m_strPathName;
    OpenHeaderList(request);
}

void CKelvaneDoc::OnUpdateFirstFrame(fw::CmdUI& ui)
{
    ValidateFrame();
    ui.Enable(m_Series.GetFrameCount() > 0 && m_Series.m_nCurrentFrame != 0);
}

void CKelvaneDoc::OnUpdateNextFrame(fw::CmdUI& ui)
{
    const auto& order = m_Series.m_FrameOrder;
    bool any = false;
    for (size_t i = size_t(m_Series.m_nCurrentFrame) + 1; i < order.size() && !any; ++i)
        any = order[i].m_bValid != 0;
    ui.Enable(any);
}

void CKelvaneDoc::OnUpdateInvertFrameOrder(fw::CmdUI& ui) { ui.Enable(m_Series.GetFrameCount() >= 2); }

void CKelvaneDoc::OnUpdateDicomHeader(fw::CmdUI& ui)
{
    ui.Enable(m_Series.m_pMergedHeader != nullptr && GetActiveHeader() != nullptr);
}
