#pragma once
// The loaded series: its DICOM files, every frame of them as a frame record, the order in which
// the frames are shown, the current frame and file, a header of what all files share, and the
// reconstruction state that belongs to the stack (panoramic curves, orthogonal cross lines and
// their two reslice records).
//
// The document holds one series for its whole life and reuses it: it copies the chosen study tree
// into m_StudyTree and calls LoadFiles. Reslicing adds members of its own in separate sources.

#include "dicom/dicom_dir.h"
#include "volume/curve_geometry.h"
#include "volume/line_geometry.h"
#include "volume/series_frame.h"
#include "volume/slice_steps.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDicomFile;
class MCCurveResliceCache;
class MCImage;
class ResliceWorkers;
namespace fw {
class ThreadMessages;
}

// One entry of the display order: the frame record shown at that display index. Only the
// document rearranges the table.
struct FrameOrderEntry {
    int32_t m_nFrame = 0;  // index into the frame records
    uint8_t m_bValid = 0;  // 1 for every frame a load made
};

class MCDicomSeries {
public:
    MCDicomSeries();
    ~MCDicomSeries();
    MCDicomSeries(const MCDicomSeries&) = delete;
    MCDicomSeries& operator=(const MCDicomSeries&) = delete;

    // Loads the series so selected in m_StudyTree, with its progress window and its messages. True
    // when at least one file loaded (also when some were missing).
    bool LoadFiles(int64_t patient, int64_t study, int64_t series);
    // Frees the loaded series and empties curves and cross lines; the study tree and the on-demand
    // flag stay.
    void Clear();
    // Orders the files by Instance Number when every file has one (an exchange sort).
    void SortByInstanceNumber();

    // The image and bitmap of the record shown at a display index (decoded / built on first use);
    // null for an index out of range or a record without layer.
    MCImage* GetFrameImage(int64_t displayIndex);
    QImage* GetFrameBitmap(int64_t displayIndex);
    // The record shown at a display index, or null.
    MCSeriesFrame* GetDisplayFrame(int64_t displayIndex) const;
    // The first record in display order that yields an image (decoding on demand), or null. Its
    // image gives the stack its size: a first file that cannot be decoded leaves the rest usable.
    MCSeriesFrame* GetFirstImageFrame() const;

    void SelectFirstValidFrame();
    void UpdateCurrentFile();
    // Distance between neighbouring slices: the median step between the files' places (Slice
    // Location, else Image Position (Patient)), measured by FindSliceSteps. False with fewer than two
    // files or where no two places differ; the caller's value stays.
    bool GetSliceSpacing(double& spacing) const;
    // The distance the reslices stack the slices at: the slice spacing, else the Slice Thickness of
    // the merged header (the current file's without one) when it is above 0. False when neither is
    // known: heights across the slices are then not millimetres.
    bool GetStackSpacing(double& spacing) const;
    // Measures the steps between the files' places in their sorted order; LoadFiles calls it once
    // the files are sorted, so that the drag paths that ask for the spacing read it.
    void FindSliceSteps();
    // The spacing and the steps that differ from it (MeasureSliceSteps), from the last FindSliceSteps.
    const MCSliceSteps& GetSliceSteps() const { return m_SliceSteps; }
    // A Slice Location the series geometry can use: a finite number small enough that the
    // single-precision distance between two of them is finite too. Any other ("1e999", "NaN",
    // "-1e300") counts as missing.
    static bool IsUsableSliceLocation(double location);
    // The file's Slice Location as a number, when its value holds a usable one; a damaged value
    // ("NaN", "abc", "1e999") counts as missing.
    static bool ReadSliceLocation(const CDicomFile* file, double& location);

    uint32_t GetFileCount() const { return uint32_t(m_Files.size()); }
    uint32_t GetFrameCount() const { return uint32_t(m_Frames.size()); }
    bool IsLoaded() const { return m_bLoaded != 0; }
    // The file of the current frame, or null.
    CDicomFile* GetCurrentFile() const;

    // The available physical memory in MB that the load compares the series' need with; tests
    // replace it to choose decoding on demand. Empty: the machine's figure.
    void SetAvailableMemoryProvider(std::function<double()> provider)
    {
        m_MemoryProvider = std::move(provider);
    }

    // ---- reslicing (dicom_series_reslice.cpp) ----
    // Slice-to-pixel ratio: slice spacing (or Slice Thickness) over row spacing; 1 without them.
    double GetSliceRatio() const;
    // The reslice along the line / the panoramic image of the curve, or null; the caller owns it.
    // The offsets are a curve's shear (0 from every caller).
    std::unique_ptr<MCImage> ResliceLine(MCLine* line, int32_t offsetX, int32_t offsetY);
    // With a cache, only the segments that changed since its last image are resliced; `reuse`, the
    // cache's last image that the answer replaces, lends its block, and `grows` (a curve being
    // drawn) gives that block room to grow (MCCurveResliceCache::Reslice).
    std::unique_ptr<MCImage> ResliceCurve(MCCurve* curve, MCCurveResliceCache* cache = nullptr,
                                          std::unique_ptr<MCImage>* reuse = nullptr, bool grows = false);
    // The orthogonal reslices through (x, y) of the current frame, built on two worker threads that
    // this call waits for; quick leaves out the stretch to true proportions.
    void SetOrthoMpr(int32_t x, int32_t y, double axialAngle, double angle0, double angle1, bool quick);
    void ResetOrthoMpr();      // through the centre of display frame 0, all angles 0
    void UpdateOrthoCursor();  // the cursor rows follow the current frame; nothing is rebuilt
    std::unique_ptr<MCImage> ResliceOrthoLine(int index, bool quick);
    void BuildOrthoFrame(int index, bool quick);
    // One worker's parameters, on the stack of the thread in SetOrthoMpr that waits for it.
    struct OrthoWorkerBlock {
        MCDicomSeries* series = nullptr;
        int32_t index = 0;
        uint8_t quick = 0;
    };
    static int OrthoThreadProc(OrthoWorkerBlock* block);

    // ---- fields ----
    int32_t m_nCurrentFile = 0;  // index into m_Files of the file that holds the current frame
    uint8_t m_bLoaded = 0;
    std::vector<std::unique_ptr<CDicomFile>> m_Files;  // sorted after a load
    std::unique_ptr<CDicomFile> m_pMergedHeader;       // what every file shares; no group 7FE0
    int64_t m_nPatientIndex = 0;
    int64_t m_nStudyIndex = 0;
    int64_t m_nSeriesIndex = 0;
    CDicomDir m_StudyTree;
    uint32_t m_nCurrentFrame = 0;                          // display index
    std::vector<std::unique_ptr<MCSeriesFrame>> m_Frames;  // load order: file 0's frames, file 1's...
    std::unique_ptr<MCSeriesFrame> m_pResliceFrames[2];    // the two orthogonal reslices, or null
    std::vector<FrameOrderEntry> m_FrameOrder;             // one per frame record
    int32_t m_Cursor[6] = {};                              // axial x, y; reslice 0 x, row; reslice 1 x, row
    double m_Angles[3] = {};                               // degrees: axial cross line, reslice 0, reslice 1
    MCCurveArray m_Curves;
    MCLineArray m_CrossLines;
    uint8_t m_bOnDemand = 0;  // the frames of this series are decoded on first use

private:
    double AvailableMemoryMB() const;
    // Step by step parts of LoadFiles.
    bool MakeFrameRecords();
    bool MakeMergedHeader();
    // The header the stack's geometry is read from: the merged header, else the current file's;
    // null when no series is loaded.
    const CDicomHeader* StackHeader() const;

    std::function<double()> m_MemoryProvider;
    MCSliceSteps m_SliceSteps;

    // What the orthogonal workers read, made on the calling thread before they start (so that no
    // frame is decoded from a worker) and dropped after they are joined.
    struct OrthoInputs;
    const OrthoInputs* m_pOrthoInputs = nullptr;
    fw::ThreadMessages* m_pOrthoMessages = nullptr;  // two, one per worker, while they run
    // The two orthogonal workers, started by the first SetOrthoMpr and idle between drag steps.
    std::unique_ptr<ResliceWorkers> m_pOrthoWorkers;
};
