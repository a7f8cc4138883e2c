#pragma once
// One DICOM file in memory with its decoded frames: a CDicomHeader plus one MCImage per frame.
// Frames are decoded all at load, or one at a time on first request (then the pixel data may even
// be dropped from memory and read again from disk when a frame is needed).

#include "dicom/dicom_header.h"

#include <QString>

#include <cstdint>
#include <mutex>

class MCImage;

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
    // native file drops its pixel data and reads the file again for each decoding.
    bool LoadLazy(const QString& path);
    // Parses the data set with the first frame of native pixel data only and decodes frame 0.
    bool LoadFirstFrame(const QString& path);

    // ---- frames ----------------------------------------------------------------------------------
    // Every call below is safe from several threads at once on one file: decoding is serialised by
    // a mutex inside the file.

    // The frame's image, decoded first when its entry is empty; null when the index is out of range
    // or the frame cannot be decoded. The image stays owned by the file (or whoever took it over).
    MCImage* GetFrame(int index);
    // Decodes frame `index` into its (empty) entry; true when the entry holds an image afterwards.
    bool DecodeFrame(int index);
    // Decodes every frame (only frame 0 after a first-frame load), applies the pixel aspect ratio,
    // then drops the pixel data when every frame is present, else switches to decoding on demand.
    // True whatever became of the frames.
    bool DecodeAllFrames();
    // Decoding on demand with the pixel data kept in memory; every image decoded so far is deleted.
    void SwitchToOnDemand();

    // The entry as it is, without decoding (null when empty or out of range).
    MCImage* PeekFrame(int index) const;
    // Takes the image out of its entry: the caller owns it, the entry becomes empty.
    MCImage* DetachFrame(int index);
    // Deletes the image held in the entry, whoever owns it, and empties the entry.
    void FreeFrame(int index);

    uint32_t GetFrameCount() const;  // entries of the frame array
    bool HasFrameArray() const;
    bool OwnsFrames() const { return m_bOwnsFrames; }
    // Cleared by whoever takes the images over: clearing the file then frees only the array.
    void SetOwnsFrames(bool owns) { m_bOwnsFrames = owns; }
    bool IsDecodeAllAtLoad() const { return m_bDecodeAllFrames; }
    bool IsPixelDataResident() const { return m_bPixelDataResident; }
    bool IsDecodeOnDemand() const { return m_bDecodeOnDemand; }
    // Range of the most recently decoded frame whose range was computed.
    int32_t GetMinPixelValue() const;
    int32_t GetMaxPixelValue() const;

    // ---- decoding steps (frame_decoding.cpp) -----------------------------------------------------
    // Output depth of this data set's frames: 8, 16, 24, 32 or the bits allocated.
    int GetFrameDepth() const;
    // The range rule over `count` 16-bit samples (clamps them in place when the data set gives a
    // smallest and largest pixel value); sets the file's minimum and maximum pixel value.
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
    MCImage** m_pFrames = nullptr;  // malloc'd array of m_nFrameCount entries, or null
    uint32_t m_nFrameCount = 0;
    bool m_bOwnsFrames = true;
    bool m_bDecodeAllFrames = true;
    bool m_bPixelDataResident = false;
    bool m_bDecodeOnDemand = false;
    int32_t m_nMinPixelValue = 0;
    int32_t m_nMaxPixelValue = 0;

private:
    bool MakeFrameArray(uint32_t count);
    void DeleteFrameImages();
    void FreeFrameArray();
    // The first pass of DecodeAllFrames: frames 0 to n - 1 into the new array.
    void DecodeFramesAtLoad(uint32_t n, int depth, const char* name);
    // Fetches every frame (decoding the missing ones), corrects the aspect ratio, then drops the
    // pixel data or switches to decoding on demand.
    void FinishDecodeAll();
    // Decodes one frame from bytes at hand (native, or decompressed when `compressed`).
    MCImage* DecodeFrameBytes(const uint8_t* bytes, uint32_t length, int depth, bool compressed);
    MCImage* DecodeNativeFrame(int index, int depth);
    MCImage* DecodeCompressedFrame(int index, int depth);
    // The range rule, also giving the smallest and largest of all samples for the image header.
    void ComputeRange(uint16_t* samples, uint32_t count, int32_t& minValue, int32_t& maxValue,
                      int32_t& allMin, int32_t& allMax);
    bool ApplyPixelAspectRatio();

    // Recursive: a public operation may run another while it holds the lock.
    mutable std::recursive_mutex m_Mutex;
};
