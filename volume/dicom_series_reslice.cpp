// The series' reslices: the stack and the window are gathered from the frame records here and the
// work is done by the reslice core (volume/reslice_core.h, volume/cross_lines.h).

#include "dicom/dicom_file.h"
#include "framework/message_box.h"
#include "framework/stage_trace.h"
#include "framework/thread_messages.h"
#include "imaging/image_buffer.h"
#include "volume/cross_lines.h"
#include "volume/curve_reslice_cache.h"
#include "volume/dicom_series.h"
#include "volume/frame_workers.h"
#include "volume/layer.h"
#include "volume/reslice_core.h"

#include <unordered_map>
#include <vector>

struct MCDicomSeries::OrthoInputs {
    std::vector<const MCImageData*> frames;
    double ratio = 1;
    int32_t windowCenter = 0;
    int32_t windowWidth = 0;
};

namespace {

// Every frame's block in display order, for the calling thread's reslices. Frames decoded on
// demand that their layers do not hold yet are decoded first on the workers, a file on each (a file
// decodes one frame at a time), when they come from more than one file: a series of many files
// decoded on demand is then not decoded one frame after another here. Empty when no frame has an
// image.
std::vector<const MCImageData*> CollectFrames(MCDicomSeries& series)
{
    std::vector<const MCImageData*> frames;
    const uint32_t n = series.GetFrameCount();
    std::vector<std::vector<MCLayer*>> undecoded;  // by file, in the order the files first come
    std::unordered_map<const CDicomFile*, size_t> fileSlot;
    for (uint32_t i = 0; i < n; ++i) {
        const MCSeriesFrame* frame = series.GetDisplayFrame(i);
        MCLayer* layer = frame ? frame->m_pLayer.get() : nullptr;
        if (!layer || !layer->OwnsImage() || layer->PeekImage())
            continue;
        const auto [slot, added] = fileSlot.emplace(layer->GetSource(), undecoded.size());
        if (added)
            undecoded.emplace_back();
        undecoded[slot->second].push_back(layer);
    }
    if (undecoded.size() > 1)
        RunOnFrameWorkers(
            uint32_t(undecoded.size()),
            [&](uint32_t j) {
                for (MCLayer* layer : undecoded[j])
                    layer->GetImage();
            },
            [](uint32_t) {});
    frames.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const MCImage* image = series.GetFrameImage(i);
        frames.push_back(image ? image->GetData() : nullptr);
    }
    if (!ReferenceFrame(frames)) {
        frames.clear();
    }
    return frames;
}

// The record whose image the stack is measured by: the current frame's when it has an image, else
// the first frame's that has one. Null when the current frame lies outside the stack.
MCSeriesFrame* StackFrame(MCDicomSeries& series)
{
    if (series.m_nCurrentFrame >= series.GetFrameCount()) {
        return nullptr;
    }
    MCSeriesFrame* current = series.GetDisplayFrame(series.m_nCurrentFrame);
    if (current && current->GetImage() && current->GetImage()->GetData()) {
        return current;
    }
    MCSeriesFrame* first = series.GetFirstImageFrame();
    return first && first->GetImage()->GetData() ? first : nullptr;
}

// The window a reslice takes: the current frame's, also on a frame without a picture (which holds
// the series' window from the load), so a window dragged there shows in the reslices at once.
// Null outside the stack.
const WindowLevelState* ResliceWindow(MCDicomSeries& series)
{
    if (const MCSeriesFrame* current = series.GetDisplayFrame(series.m_nCurrentFrame))
        return &current->m_Window;
    const MCSeriesFrame* frame = StackFrame(series);
    return frame ? &frame->m_Window : nullptr;
}

void ShowMemoryMessage() { fw::messageBox(NotEnoughMemoryMessage(), fw::Icon::Error); }

}  // namespace

double MCDicomSeries::GetSliceRatio() const
{
    const CDicomHeader* header = StackHeader();
    SliceRatioInput in;
    double columnSpacing = 0;
    in.hasPixelSpacing = header && header->GetPixelSpacing(in.rowSpacing, columnSpacing);
    // The distance the slices are stacked at: their spacing, else the Slice Thickness standing for it.
    if (in.hasPixelSpacing)
        in.hasSliceSpacing = GetStackSpacing(in.sliceSpacing);
    return SliceRatioFrom(in);
}

std::unique_ptr<MCImage> MCDicomSeries::ResliceLine(MCLine* line, int32_t offsetX, int32_t offsetY)
{
    if (!line) {
        return nullptr;
    }
    const std::vector<const MCImageData*> frames = CollectFrames(*this);
    if (frames.empty()) {
        return nullptr;
    }
    const WindowLevelState* window = ResliceWindow(*this);
    const ResliceStack stack{frames, GetSliceRatio(), window ? window->centre : 0,
                             window ? window->width : 0};
    ResliceStatus status;
    std::unique_ptr<MCImage> image = ResliceAlongLine(stack, *line, offsetX, offsetY, true, status);
    if (status == ResliceStatus::NoMemory) {
        ShowMemoryMessage();
    }
    return image;
}

std::unique_ptr<MCImage> MCDicomSeries::ResliceCurve(MCCurve* curve, MCCurveResliceCache* cache,
                                                     std::unique_ptr<MCImage>* reuse, bool grows)
{
    if (!curve || curve->GetSegmentCount() == 0) {
        return nullptr;
    }
    const std::vector<const MCImageData*> frames = CollectFrames(*this);
    if (frames.empty()) {
        return nullptr;
    }
    const WindowLevelState* window = ResliceWindow(*this);
    const ResliceStack stack{frames, GetSliceRatio(), window ? window->centre : 0,
                             window ? window->width : 0};
    const int32_t ox = curve->m_nOffsetX, oy = curve->m_nOffsetY;
    const auto slice = [&](MCLine& segment) {
        ResliceStatus s;
        std::unique_ptr<MCImage> part = ResliceAlongLine(stack, segment, ox, oy, true, s);
        if (s == ResliceStatus::NoMemory) {
            ShowMemoryMessage();
        }
        return part;
    };
    ResliceStatus status;
    std::unique_ptr<MCImage> image;
    if (cache) {
        image = cache->Reslice(stack, *curve, slice, status, reuse, grows);
    } else {
        std::vector<MCLine*> segments;
        for (int i = 0; i < curve->GetSegmentCount(); ++i) {
            segments.push_back(curve->GetSegment(i));
        }
        image = JoinCurveSegments(segments, slice, status);
    }
    if (status == ResliceStatus::NoMemory) {
        ShowMemoryMessage();
    }
    return image;
}

void MCDicomSeries::SetOrthoMpr(int32_t x, int32_t y, double axialAngle, double angle0, double angle1,
                                bool quick)
{
    const fw::Stage stage("reslices");
    m_pResliceFrames[0].reset();
    m_pResliceFrames[1].reset();
    // A current frame that cannot be decoded still has its place in the stack the reslices cut.
    MCSeriesFrame* current = StackFrame(*this);
    if (!current) {
        return;
    }
    const MCImage* image = current->GetImage();
    const double ratio = GetSliceRatio();
    const double angles[3] = {axialAngle, angle0, angle1};
    const OrthoLayout layout = PlanOrthoMpr(int32_t(image->GetWidth()), int32_t(image->GetHeight()),
                                            GetFrameCount(), m_nCurrentFrame, ratio, x, y, angles);
    m_CrossLines.RemoveAll();
    for (const CrossLinePair& pair : layout.lines) {
        m_CrossLines.AddLine(pair.a.start, pair.a.end);
        m_CrossLines.AddLine(pair.b.start, pair.b.end);
    }
    std::copy(std::begin(layout.cursor), std::end(layout.cursor), m_Cursor);
    std::copy(std::begin(angles), std::end(angles), m_Angles);

    // Every frame is decoded here, before the workers start: they then only read. In on-demand
    // mode this leaves every layer holding its image, as a sequential pass would.
    OrthoInputs inputs;
    inputs.frames = CollectFrames(*this);
    inputs.ratio = ratio;
    const WindowLevelState* window = ResliceWindow(*this);
    inputs.windowCenter = window->centre;
    inputs.windowWidth = window->width;
    fw::ThreadMessages messages[2];
    m_pOrthoInputs = &inputs;
    m_pOrthoMessages = messages;
    OrthoWorkerBlock blocks[2] = {{this, 0, uint8_t(quick)}, {this, 1, uint8_t(quick)}};
    if (!m_pOrthoWorkers) {
        m_pOrthoWorkers = std::make_unique<ResliceWorkers>();
    }
    m_pOrthoWorkers->Run([&blocks](int i) { OrthoThreadProc(&blocks[i]); });
    m_pOrthoInputs = nullptr;
    m_pOrthoMessages = nullptr;
    // One box per failed reslice.
    messages[0].show();
    messages[1].show();
}

void MCDicomSeries::ResetOrthoMpr()
{
    MCSeriesFrame* frame = GetFirstImageFrame();
    const MCImage* first = frame ? frame->GetImage() : nullptr;
    const int32_t w = first ? int32_t(first->GetWidth()) : 0;
    const int32_t h = first ? int32_t(first->GetHeight()) : 0;
    SetOrthoMpr(w / 2, h / 2, 0, 0, 0, false);
}

void MCDicomSeries::UpdateOrthoCursor()
{
    if (m_CrossLines.GetCount() < 2 || !m_CrossLines.GetAt(0) || !m_CrossLines.GetAt(1)) {
        return;
    }
    MCSeriesFrame* frame = StackFrame(*this);
    const MCImage* image = frame ? frame->GetImage() : nullptr;
    if (!image) {
        return;
    }
    const int32_t row = OrthoCursorRow(m_nCurrentFrame, GetSliceRatio());
    const MCLine* l0 = m_CrossLines.GetAt(0);
    const MCLine* l1 = m_CrossLines.GetAt(1);
    m_Cursor[2] = OrthoCursorAlong(CrossLineLength({l0->GetStart(), l0->GetEnd()}), m_Cursor[0],
                                   int32_t(image->GetWidth()));
    m_Cursor[3] = row;
    m_Cursor[4] = OrthoCursorAlong(CrossLineLength({l1->GetStart(), l1->GetEnd()}), m_Cursor[1],
                                   int32_t(image->GetHeight()));
    m_Cursor[5] = row;
}

std::unique_ptr<MCImage> MCDicomSeries::ResliceOrthoLine(int index, bool quick)
{
    if (index < 0 || index >= m_CrossLines.GetCount() || !m_CrossLines.GetAt(index)) {
        return nullptr;
    }
    MCLine* line = m_CrossLines.GetAt(index);
    // Outside SetOrthoMpr (the calling thread, no workers) the inputs are gathered on the spot.
    OrthoInputs own;
    const OrthoInputs* in = m_pOrthoInputs;
    if (!in) {
        own.frames = CollectFrames(*this);
        own.ratio = GetSliceRatio();
        if (const WindowLevelState* window = ResliceWindow(*this)) {
            own.windowCenter = window->centre;
            own.windowWidth = window->width;
        }
        in = &own;
    }
    if (in->frames.empty()) {
        return nullptr;
    }
    const ResliceStack stack{in->frames, in->ratio, in->windowCenter, in->windowWidth};
    ResliceStatus status;
    std::unique_ptr<MCImage> image = ResliceAlongLine(stack, *line, 0, 0, !quick, status);
    if (status == ResliceStatus::NoMemory) {
        if (m_pOrthoMessages && index < 2) {
            m_pOrthoMessages[index].record(NotEnoughMemoryMessage(), fw::Icon::Error);
        } else {
            ShowMemoryMessage();
        }
    }
    return image;
}

void MCDicomSeries::BuildOrthoFrame(int index, bool quick)
{
    if (index < 0 || index > 1) {
        return;
    }
    std::unique_ptr<MCImage> image = ResliceOrthoLine(index, quick);
    if (!image) {
        return;
    }
    // Shown as the axial pane shows the series: low values bright when its frames are MONOCHROME1.
    // Every picture of the reslice (pane, print, export) is this record's bitmap.
    const MCSeriesFrame* current = GetDisplayFrame(m_nCurrentFrame);
    const bool invert = current && current->m_pFile && current->m_pFile->IsMonochrome1();
    m_pResliceFrames[index] = std::make_unique<MCSeriesFrame>(std::move(image), invert);
    // Ready to draw when the wait ends.
    m_pResliceFrames[index]->GetBitmap();
}

int MCDicomSeries::OrthoThreadProc(OrthoWorkerBlock* block)
{
    if (block && block->series) {
        block->series->BuildOrthoFrame(block->index, block->quick != 0);
    }
    return 0;
}
