#pragma once
// The one document of the program: the loaded series, the normalised float volume the 3D window
// reads, the volume's physical extents, the two apply-to-all flags and the frame commands. It is
// reused for every series the user opens; everything runs on the UI thread.

#include "framework/commands.h"
#include "views/frame_interface.h"
#include "views/volume_document.h"
#include "volume/dicom_series.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CDicomDir;
class CDicomFile;
class MCAnnotation;
class MCBitmap;
class MCImage;
class MCLine;
class QImage;
struct MCPixelSpacing;

// The volume's pages come straight from the system (zeroed, in large pages where it offers them),
// so a 400 MB block is not faulted in 4 KB at a time; the deleter knows the size.
struct MCVolumeBlockDeleter {
    size_t bytes = 0;
    void operator()(float* p) const;
};

// Command ids of the frame commands.
enum : int {
    kCmdPreviousFrame = 32846,
    kCmdFirstFrame = 32847,
    kCmdNextFrame = 32848,
    kCmdLastFrame = 32849,
    kCmdDicomHeader = 32879,
    kCmdInvertFrameOrder = 32895,
};

// Shown when a series loads without a frame that can be displayed.
inline constexpr char kNoFramesMessage[] = "The series holds no image that can be displayed.    ";
// Shown when a series has frames but none of them decodes, %1 the reason found in its first file.
inline constexpr char kSeriesNotShownMessage[] = "The series cannot be displayed: its %1.    ";
// Shown once when a series opens with some frames that cannot be shown: %1 how many, %2 of how many
// images, %3 the reason (after "its" or "their"), or several reasons with their counts.
inline constexpr char kOneImageNotShownMessage[] =
    "%1 of the %2 images of the series cannot be displayed and is shown black: its %3.    ";
inline constexpr char kImagesNotShownMessage[] =
    "%1 of the %2 images of the series cannot be displayed and are shown black: their %3.    ";
inline constexpr char kImagesNotShownForReasonsMessage[] =
    "%1 of the %2 images of the series cannot be displayed and are shown black: %3.    ";
// Why the frames of a file cannot be shown: a compression the program has no decoder for (%1 its
// name, or the transfer syntax UID of one it does not know), a pixel format it does not handle
// (%1 the value of the attribute that rules it out), image data cut short or not decodable as its
// transfer syntax says, or a decoder that ran out of memory, the open's last try included.
inline constexpr char kCompressionNotSupportedReason[] = "image compression (%1) is not supported";
inline constexpr char kPixelFormatNotSupportedReason[] = "pixel format (Bits Allocated %1) is not supported";
inline constexpr char kBitsStoredNotSupportedReason[] = "pixel format (Bits Stored %1) is not supported";
inline constexpr char kHighBitNotSupportedReason[] = "pixel format (High Bit %1) is not supported";
inline constexpr char kSamplesPerPixelNotSupportedReason[] =
    "pixel format (Samples per Pixel %1) is not supported";
inline constexpr char kPhotometricNotSupportedReason[] =
    "pixel format (Photometric Interpretation %1) is not supported";
inline constexpr char kSubsampledColourNotSupportedReason[] =
    "pixel format (subsampled colour components) is not supported";
inline constexpr char kImageDataDamagedReason[] = "image data could not be decoded (damaged or incomplete)";
inline constexpr char kImageDataNoMemoryReason[] = "image data could not be decoded (not enough memory)";
// Shown once when a series opens whose slices are not evenly spaced: %1 the spacing most of them
// keep, in millimetres; %2 the other steps, each with the images it lies between.
inline constexpr char kUnevenSlicesMessage[] =
    "The slices of the series are not evenly spaced: most lie %1 mm apart, but %2. The panoramic, "
    "paraxial, sagittal, coronal and 3D pictures show them evenly spaced, so heights measured across "
    "these places are not true.    ";
// The same where no one distance is kept by most of the steps: %1 the median step the pictures
// stack them at, %2 the steps of other lengths.
inline constexpr char kUnevenSlicesNoMajorityMessage[] =
    "The slices of the series are not evenly spaced, and no one distance is kept by most of them: they "
    "lie %2. The panoramic, paraxial, sagittal, coronal and 3D pictures show them evenly spaced, %1 mm "
    "apart, so heights measured across the slices are not true.    ";
// Said of a step, after its distance, where the files are stacked out of order.
inline constexpr char kStepBackwards[] = " backwards";

class CKelvaneDoc : public fw::CmdTarget, public MCVolumeDocument, public MCFrameDocument {
public:
    CKelvaneDoc();
    ~CKelvaneDoc() override;
    CKelvaneDoc(const CKelvaneDoc&) = delete;
    CKelvaneDoc& operator=(const CKelvaneDoc&) = delete;

    bool OnNewDocument() { return true; }

    // ---- title and path name ----
    void SetTitle(const QString& title);
    QString GetTitle() const { return m_strTitle; }
    void SetPathName(const QString& path) { m_strPathName = path; }
    QString GetPathName() const { return m_strPathName; }

    // ---- opening ----
    // Loads the series named by the indices from a copy of `tree`. What went wrong has been shown.
    void OpenSeries(const CDicomDir& tree, uint32_t patient, uint32_t study, uint32_t series);
    void Reset();
    // Every frame gets the widest window limits found over all frames.
    void MergeWindowRanges();

    // ---- frames ----
    uint32_t GetActiveFrame();
    // The index is taken as unsigned: anything past the end selects the last frame.
    void SetActiveFrame(int index) override;
    void SetActiveFrameNoSync(uint32_t index);
    MCSeriesFrame* GetActiveFrameRecord() const;
    // Null on a frame without a picture (one that cannot be decoded); the view then shows that pane
    // black and everything else as on any frame.
    MCImage* GetActiveImage();
    // The current frame's image, or on a frame without one the image that gives the series its size:
    // what the axial pane's tools measure and clip by.
    MCImage* GetActiveOrFirstImage();
    // A series is open: its panes, zoom and tools work, whether or not the current frame has a picture.
    bool HasSeries() const { return m_Series.GetFrameCount() > 0; }
    int GetImageWidth() const override;
    int GetImageHeight() const override;
    int GetFrameCount() const override { return int(m_Series.GetFrameCount()); }
    int GetCurrentFrame() const override { return int(m_Series.m_nCurrentFrame); }
    void ValidateCurrentFrame() override { ValidateFrame(); }
    // Of the merged header (the current file's without one).
    std::optional<HeaderTexts> GetInfoHeader() const override;
    // The file that holds the frame shown at a display index (after the display order was
    // inverted too); the first file when the record names none; null without files.
    CDicomFile* GetActiveHeader();
    CDicomFile* GetFrameHeader(uint32_t index) const;
    int32_t GetWindowCenter(uint32_t index) const;
    int32_t GetActiveWindowCenter();
    int32_t GetWindowWidth(uint32_t index) const;
    int32_t GetActiveWindowWidth();
    int32_t GetActiveLowestCenter();
    int32_t GetActiveHighestCenter();
    int32_t GetActiveHighestWidth();
    bool GetPixelSpacing(double* rowSpacing, double* columnSpacing) const;
    bool GetSliceThickness(double* thickness) const;
    // What lengths on the pictures resliced through the stack (panoramic, paraxial) are measured
    // with: the pixel spacing, known only where the series also gives the distance between its
    // slices (or a Slice Thickness stands for it). Otherwise their heights are slices, not
    // millimetres, and a length there is in pixels.
    MCPixelSpacing GetResliceSpacing() const;
    MCLine* GetMprLine(int index) const;
    // A frame as the user sees it (picture, corner texts, annotations, curves as the application's
    // toggles choose), at the image's size, for export and printing; null without a picture.
    std::unique_ptr<QImage> RenderFrame(uint32_t index);
    std::unique_ptr<QImage> RenderActiveFrame();

    // ---- window and level (modality units) ----
    void SetWindowLevel(int32_t centre, int32_t width);
    void SetActiveWindowLevel(int32_t centre, int32_t width);

    // ---- frame window and caches ----
    void SyncFrameViews();
    void ReleaseHiddenFrames();

    // ---- commands ----
    void OnFirstFrame();
    void OnPreviousFrame();
    void OnNextFrame();
    void OnLastFrame();
    void OnInvertFrameOrder();
    void OnDicomHeader();
    void OnUpdateFirstFrame(fw::CmdUI& ui);
    void OnUpdateNextFrame(fw::CmdUI& ui);
    void OnUpdateInvertFrameOrder(fw::CmdUI& ui);
    void OnUpdateDicomHeader(fw::CmdUI& ui);

    // ---- annotations (the prepared items stay the caller's; the lists keep copies) ----
    int GetAnnotationCount() const;
    int GetFrameAnnotationCount(const MCSeriesFrame* frame) const;
    // On the current frame only; null when none there has the id.
    MCAnnotation* FindAnnotation(int32_t id) const;
    void AddTextAnnotation(const MCAnnotation& text, bool allFrames);
    // Each adds a copy with the prepared item's id and selects it; null when the frame is null or
    // has no image layer.
    MCAnnotation* AddTextToFrame(MCSeriesFrame* frame, const MCAnnotation& text, bool repaint);
    MCAnnotation* AddArrowToFrame(MCSeriesFrame* frame, const MCAnnotation& arrow);
    MCAnnotation* AddDistanceToFrame(MCSeriesFrame* frame, const MCAnnotation& distance);
    MCAnnotation* AddAngleToFrame(MCSeriesFrame* frame, const MCAnnotation& angle);
    void SelectAnnotation(MCSeriesFrame* frame, const MCAnnotation* item);
    void SelectFirstAnnotationOfType(int type);
    void UpdateAnnotation(const MCAnnotation& edited);
    void DeleteAnnotation(MCSeriesFrame* frame, int32_t id);

    // ---- volume ----
    bool BuildNormalizedVolume() override;
    const float* GetNormalizedVolume() const override { return m_pVolume.get(); }
    uint64_t GetVolumeIdentity() const override { return m_pVolume ? m_nVolumeIdentity : 0; }
    float GetExtentX() const override { return m_fExtentX; }
    float GetExtentY() const override { return m_fExtentY; }
    float GetExtentZ() const override { return m_fExtentZ; }

    // ---- image export, View Paraxials and the pictures of the current curve ----
    // Defined in print/ (print/document_exports.cpp), which also maps the commands onto this
    // document (InstallDocumentExports), so views/ never links upward.
    // The panoramic image of the current curve (24 bits) with its numbered crossing lines, ruler
    // and annotations, at twice its width and height for print; null without a current curve or
    // when the picture cannot be made. The caller owns it.
    std::unique_ptr<MCBitmap> RenderPanoramicBitmap(bool forPrint = false);
    // Appends one 32-bit picture for each paraxial of the current curve that crosses it, in
    // crossing order, all of one size (twice as wide and high for print); nothing without a
    // current curve or a crossing.
    void RenderParaxialBitmaps(std::vector<std::unique_ptr<MCBitmap>>& bitmaps, bool forPrint = false);
    // Paraxial lines of the current curve; 0 without one.
    int GetParaxialCount() const;
    void OnSaveAsImage();
    void OnViewParaxials();
    void OnExportPanoramic();
    void OnExportParaxials();
    void OnUpdateSaveAsImage(fw::CmdUI& ui);
    void OnUpdateViewParaxials(fw::CmdUI& ui);  // View Paraxials and the paraxial export
    void OnUpdateExportPanoramic(fw::CmdUI& ui);

    // ---- fields, in order ----
    int32_t m_bApplyAnnotationsToAll = 0;
    int32_t m_bApplyWindowToAll = 1;
    MCDicomSeries m_Series;
    std::unique_ptr<float[], MCVolumeBlockDeleter> m_pVolume;
    float m_fExtentX = 1.0f;
    float m_fExtentY = 1.0f;
    float m_fExtentZ = 1.0f;

private:
    void ValidateFrame();
    void FreeVolume();
    void InvertOrder();
    // After the display order turned: the volume, which holds the frames in that order, turns too.
    void TurnVolume();
    void SetExtents();
    void SetCurrent(uint32_t index);
    void Invalidate();
    MCAnnotation* AddPrepared(MCSeriesFrame* frame, const MCAnnotation& prepared);

    QString m_strTitle;
    QString m_strPathName;
    // Given with each volume built, 0 once it is freed.
    uint64_t m_nVolumeIdentity = 0;
    // The frame size the volume's slabs were made at.
    int m_nVolumeWidth = 0;
    int m_nVolumeHeight = 0;
};
