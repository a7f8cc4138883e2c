#pragma once
// One DICOM file in memory with its decoded frames: a CDicomHeader plus one MCImage per frame.
// Frames are decoded all at load, or one at a time on first request (then the pixel data may even
// be dropped from memory and read again from disk when a frame is needed).

#include "dicom/dicom_header.h"
#include "imaging/image_buffer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// Decodes one JPEG stream of `length` bytes into `buffer` (at most `bufferSize` bytes are written;
// rows that would not fit are dropped). `precision` picks the sample width: 8, 24 or 32 give 8-bit
// samples, 12 gives 12-bit samples and 14 or 16 give 16-bit samples, both stored as 16-bit
// little-endian words; any other precision fails. True when the stream decoded.
bool DecodeJpegMemory(const uint8_t* data, uint32_t length, int precision, uint8_t* buffer,
                      uint32_t bufferSize);

// Unpacks `count` 12-bit samples stored two in three bytes (b0, b1, b2 give b0 + (b1 & 15) * 256
// and (b1 >> 4) + b2 * 16) from `length` bytes; false when the bytes do not hold them.
bool UnpackPacked12(const uint8_t* packed, uint64_t length, uint64_t count, uint16_t* out);

class CDicomFile : public CDicomHeader {
public:
    CDicomFile();
    // The other file's data set without group 7FE0 and without frames (null: an empty file).
    explicit CDicomFile(const CDicomFile* other);
    CDicomFile(const CDicomFile&) = delete;
    CDicomFile& operator=(const CDicomFile&) = delete;
    ~CDicomFile() override;

    // ---- loading -------------------------------------------------------------------------------
    void Clear();
    // Parses the whole file; with decodeAllFrames every frame is decoded now (a frame that fails
    // switches the file to decoding on demand). Without it no frame array is made.
    bool Load(const QString& path, bool decodeAllFrames);
    // Parses the whole file and leaves every frame to be decoded on first request; a one-frame
    // native file drops its pixel data and reads the file again for each decoding. Frames are read
    // from the file by the positions the parse found: native frames alone, and compressed frames by
    // their fragments, whose bytes are not kept (the Pixel Data element stays, with its items'
    // lengths).
    bool LoadLazy(const QString& path);
    // Parses the data set with the first frame of native pixel data only and decodes frame 0.
    bool LoadFirstFrame(const QString& path);
    // The same two loads from a whole file's bytes in memory (the caller keeps them; no paths are
    // set). Frames that cannot be decoded at load are decoded on demand from the pixel data kept.
    bool Load(std::span<const uint8_t> bytes, bool decodeAllFrames);
    bool LoadFirstFrame(std::span<const uint8_t> bytes);

    // ---- frames ----------------------------------------------------------------------------------
    // Every call below may run on several threads at once for one file: decoding and every change
    // of the frame array happen under a mutex inside the file. What the lock cannot cover is the
    // life of an image handed out by pointer (GetFrame, PeekFrame): it stays valid until that frame
    // is taken (TakeFrame, TakeFrames), freed (FreeFrame), or the file is cleared, loaded again or
    // switched to decoding on demand. Code that shares a file between threads while frames are
    // taken or freed takes the images instead: TakeFrame and TakeFrames decode and hand over the
    // owner in one locked step, so no other thread can free an image its taker reads.

    // The frame's image, decoded first when its entry is empty; null when the index is out of range
    // or the frame cannot be decoded. The image stays owned by the file.
    MCImage* GetFrame(int index);
    // Decodes frame `index` into its (empty) entry; true when the entry holds an image afterwards.
    // A frame that failed for a lasting reason is not decoded again: it fails at once. Nor is one
    // whose decoder ran out of memory, until an image has been freed since (MCImage::ImagesFreed)
    // or AllowMemoryRetry lets it try once more.
    bool DecodeFrame(int index);

    // What decoding a frame has told so far, kept with the frame array (a new array knows nothing).
    enum class FrameOutcome : uint8_t {
        NotTried,  // not decoded yet, or it failed only for a passing reason (memory, reading)
        Decodes,   // it gave an image at least once
        Fails,     // it failed for a lasting reason
    };
    // The outcome of frame `index` (NotTried out of range); `why` (may be null) gets the reason of a
    // lasting failure, or of the last passing one (memory, reading) of a frame not decoded yet, None
    // otherwise.
    FrameOutcome GetFrameOutcome(int index, FrameFailure* why = nullptr) const;
    // Frame `index`, if its decoder ran out of memory, is decoded at its next request whether or not
    // memory was given back since: the open's last look at the frames it could not show.
    void AllowMemoryRetry(int index);
    // How often frame `index` was decoded on its own (on demand, or again after the load) since the
    // frame array was made; 0 out of range. What an open costs is counted by it.
    uint32_t GetFrameDecodings(int index) const;
    // Decodes every frame (only frame 0 after a first-frame load), applies the pixel aspect ratio,
    // then drops the pixel data when every frame is present, else switches to decoding on demand.
    // True whatever became of the frames.
    bool DecodeAllFrames();
    // Decoding on demand with the pixel data kept in memory; every image decoded so far is deleted.
    void SwitchToOnDemand();

    // Frame `index` decoded when its entry is empty, then handed over: the caller owns the image
    // and the entry is empty again (a later request decodes the frame anew). Null when the index is
    // out of range or the frame cannot be decoded.
    std::unique_ptr<MCImage> TakeFrame(int index);
    // Every frame, decoded when missing, handed over at once: one owner per entry of the frame
    // array (null for a frame that cannot be decoded). The file no longer owns frames afterwards
    // (OwnsFrames answers false until the next load or Clear): clearing it frees only the array.
    std::vector<std::unique_ptr<MCImage>> TakeFrames();

    // The entry as it is, without decoding (null when empty or out of range).
    MCImage* PeekFrame(int index) const;
    // Deletes the image held in the entry and empties the entry.
    void FreeFrame(int index);

    uint32_t GetFrameCount() const;  // entries of the frame array
    bool HasFrameArray() const;
    // False once TakeFrames handed the frames over.
    bool OwnsFrames() const;
    bool IsDecodeAllAtLoad() const { return m_bDecodeAllFrames; }
    bool IsPixelDataResident() const { return m_bPixelDataResident; }
    bool IsDecodeOnDemand() const { return m_bDecodeOnDemand; }
    // Range over every frame decoded since the load (0 and 0 before the first).
    int32_t GetMinPixelValue() const;
    int32_t GetMaxPixelValue() const;

    // ---- decoding steps (frame_decoding.cpp) -----------------------------------------------------
    // Output depth of this data set's frames: 8, 16, 24, 32 or the bits allocated.
    int GetFrameDepth() const;
    // The range rule over `count` 16-bit samples (clamps them in place when the data set gives a
    // smallest and largest pixel value); widens the file's minimum and maximum pixel value by it.
    void ComputeFrameRange(uint16_t* samples, uint32_t count, int32_t& minValue, int32_t& maxValue);

    // ---- compressed frame decoders (their own sources) --------------------------------------------
    // All-frames forms append each decoded frame to the Pixel Data element's frame list.
    // One-frame forms return the frame in a new block (AllocTagBytes) that the caller owns.
    bool DecodeRleFrames();
    bool DecodeRleFrame(int index, TagBytes& buffer, uint32_t& size);
    bool DecodeJpegFrames();
    bool DecodeJpegFrame(int index, TagBytes& buffer, uint32_t& size);
    bool DecodeJpeg2000Frames();
    bool DecodeJpeg2000Frame(int index, TagBytes& buffer, uint32_t& size);

protected:
    // One entry per frame; an entry is empty until its frame is decoded. m_bFrameArray tells an
    // array of no entries from no array.
    std::vector<std::unique_ptr<MCImage>> m_Frames;
    // What decoding told of each frame, entry for entry with m_Frames: a frame that gave an image,
    // or the reason its last decode failed for.
    static constexpr uint64_t kNoFailureMark = ~uint64_t(0);
    struct FrameTrial {
        bool decodes = false;
        FrameFailure failure = FrameFailure::None;
        uint32_t decodings = 0;  // how often the frame was decoded one by one
        // MCImage::ImagesFreed when the last decode began, for a frame that ran out of memory.
        uint64_t imagesFreedAtFailure = kNoFailureMark;
    };
    std::vector<FrameTrial> m_FrameTrials;
    bool m_bFrameArray = false;
    bool m_bOwnsFrames = true;
    bool m_bDecodeAllFrames = true;
    bool m_bPixelDataResident = false;
    bool m_bDecodeOnDemand = false;
    int32_t m_nMinPixelValue = 0;
    int32_t m_nMaxPixelValue = 0;
    bool m_bHaveRange = false;  // a frame's range has been taken since the load

private:
    template <class Source>
    bool LoadWith(const Source& source, bool decodeAllFrames);
    template <class Source>
    bool LoadFirstFrameWith(const Source& source);
    bool MakeFrameArray(uint32_t count);
    void DeleteFrameImages();
    void FreeFrameArray();
    // The first pass of DecodeAllFrames: frames 0 to n - 1 into the new array.
    void DecodeFramesAtLoad(uint32_t n, int depth, const char* name);
    // Fetches every frame (decoding the missing ones), corrects the aspect ratio, then drops the
    // pixel data or switches to decoding on demand.
    void FinishDecodeAll();
    // Decodes one frame from bytes at hand (native, or decompressed when `compressed`).
    // `form` tells what 16-bit words hold: stored bits where the High Bit puts them or in the
    // low bits, or values a codec made signed already. Each decoding step below sets `why` to the
    // reason it gave no image (None with one).
    std::unique_ptr<MCImage> DecodeFrameBytes(const uint8_t* bytes, uint32_t length, int depth,
                                              bool compressed, FrameFailure& why,
                                              SampleWords form = SampleWords::StoredAtHighBit);
    std::unique_ptr<MCImage> DecodeNativeFrame(int index, int depth, FrameFailure& why);
    std::unique_ptr<MCImage> DecodeCompressedFrame(int index, int depth, FrameFailure& why);
    // Frame `index` by the data set's encoding; an encoding without a decoder here, then a pixel
    // description no frame can be made of, fail it before anything is read or sized.
    std::unique_ptr<MCImage> DecodeOneFrame(int index, FrameFailure& why);
    // A 16-bit gray frame finished in place: range, window and image header.
    std::unique_ptr<MCImage> FinishGray16(MCImageData* data);
    // Where the frames of native pixel data lie in the file, kept from the parse so that a frame
    // decoded on demand reads only its own bytes.
    struct NativeFrames {
        int64_t fileSize = -1;   // the file's size at the parse; -1: nothing kept
        int64_t offset = 0;      // first byte of frame 0
        uint32_t frameSize = 0;  // bytes a frame
        uint32_t frames = 0;     // frames the element held
        bool swapWords = false;  // big-endian OW: bytes of each 16-bit word swapped
    };
    void KeepNativeFrameLayout();
    // Frame `index` read from the file by the kept layout; empty on any failure.
    TagBytes ReadNativeFrame(int index, uint32_t& length, FrameFailure& why) const;
    NativeFrames m_NativeFrames;
    // Where the fragments of each frame of encapsulated pixel data lie in the file, kept from the
    // parse of a lazy load so that a frame decoded on demand reads only its own fragments. The
    // fragment items then keep their lengths and offsets but not their bytes.
    struct FragmentSpan {
        int64_t offset = 0;
        uint32_t length = 0;
    };
    struct EncapsulatedFrames {
        int64_t fileSize = -1;                // the file's size at the parse; -1: nothing kept
        std::vector<FragmentSpan> fragments;  // the usable fragments, frame after frame
        std::vector<size_t> firstFragment;    // frame k: fragments [firstFragment[k], firstFragment[k + 1])
    };
    void KeepEncapsulatedFrameLayout();
    // The compressed bytes of frame `index` read from the file by the kept layout; false on any
    // failure.
    bool ReadEncapsulatedFrame(int index, std::vector<uint8_t>& bytes, FrameFailure& why) const;
    EncapsulatedFrames m_EncapsulatedFrames;
    // The range rule, also giving the smallest and largest of all samples for the image header.
    void ComputeRange(uint16_t* samples, uint32_t count, int32_t& minValue, int32_t& maxValue,
                      int32_t& allMin, int32_t& allMax);
    bool ApplyPixelAspectRatio();
    // Takes a decoded frame's range into the file's.
    void WidenFileRange(int32_t lo, int32_t hi);

    // Recursive: a public operation may run another while it holds the lock.
    mutable std::recursive_mutex m_Mutex;
};
