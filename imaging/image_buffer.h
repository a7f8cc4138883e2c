#pragma once
// The in-memory image: one heap block (header, palette, pixels) owned by an MCImage.

#include <cstddef>
#include <cstdint>
#include <cstring>

// Kinds stored in the block header.
enum MCImageKind : uint32_t {
    kImageGray8 = 0,       // 8-bit gray, or 8-bit shown through its own palette
    kImageQuantized8 = 1,  // 8-bit palette indices made by colour quantisation
    kImageGray16 = 2,      // 16-bit gray
    kImagePalette16 = 3,   // 16-bit values indexing the palette
    kImageRgb24 = 4,       // 24-bit R, G, B
    kImageRgb32 = 5,       // 32-bit R, G, B and a fourth byte
};

// The block itself. Its memory comes from and goes back to imaging/image_block.h (malloc, or the frame
// arena for decoded frames): free it with MCImage::FreeData or own it by an ImageBlock. The header is
// packed (no padding), so every field is read and written through memcpy at its byte offset.
// The palette (4 bytes an entry: R, G, B, 0) and the pixels (rows top-down, no row padding) follow.
struct MCImageData {
    static constexpr size_t kHeaderSize = 50;

    unsigned char header[kHeaderSize];

    // Byte offsets of the header fields.
    enum : size_t {
        kOffWidth = 0,
        kOffHeight = 4,
        kOffBits = 8,
        kOffMonochrome1 = 9,
        kOffSigned = 10,
        kOffReserved1 = 11,
        kOffKind = 12,
        kOffReserved2 = 16,
        kOffPixelDataSize = 18,
        kOffWindowCenter = 22,
        kOffWindowWidth = 26,
        kOffMinimum = 30,
        kOffMaximum = 34,
        kOffPaletteCount = 38,
        kOffPixelAspect = 42,
    };

    uint32_t width() const { return get<uint32_t>(kOffWidth); }
    uint32_t height() const { return get<uint32_t>(kOffHeight); }
    uint8_t bitsPerPixel() const { return header[kOffBits]; }
    uint8_t monochrome1() const { return header[kOffMonochrome1]; }
    uint8_t isSigned() const { return header[kOffSigned]; }
    uint32_t kind() const { return get<uint32_t>(kOffKind); }
    uint32_t pixelDataSize() const { return get<uint32_t>(kOffPixelDataSize); }
    int32_t windowCenter() const { return get<int32_t>(kOffWindowCenter); }
    int32_t windowWidth() const { return get<int32_t>(kOffWindowWidth); }
    int32_t minimum() const { return get<int32_t>(kOffMinimum); }
    int32_t maximum() const { return get<int32_t>(kOffMaximum); }
    uint32_t paletteCount() const { return get<uint32_t>(kOffPaletteCount); }
    double pixelAspect() const { return get<double>(kOffPixelAspect); }

    void setWidth(uint32_t v) { set(kOffWidth, v); }
    void setHeight(uint32_t v) { set(kOffHeight, v); }
    void setBitsPerPixel(uint8_t v) { header[kOffBits] = v; }
    void setMonochrome1(uint8_t v) { header[kOffMonochrome1] = v; }
    void setSigned(uint8_t v) { header[kOffSigned] = v; }
    void setKind(uint32_t v) { set(kOffKind, v); }
    void setPixelDataSize(uint32_t v) { set(kOffPixelDataSize, v); }
    void setWindowCenter(int32_t v) { set(kOffWindowCenter, v); }
    void setWindowWidth(int32_t v) { set(kOffWindowWidth, v); }
    void setMinimum(int32_t v) { set(kOffMinimum, v); }
    void setMaximum(int32_t v) { set(kOffMaximum, v); }
    void setPaletteCount(uint32_t v) { set(kOffPaletteCount, v); }
    void setPixelAspect(double v) { set(kOffPixelAspect, v); }

    // Palette bytes right after the header (256 entries on 8-bit data, palette count on 16-bit).
    unsigned char* palette() { return header + kHeaderSize; }
    const unsigned char* palette() const { return header + kHeaderSize; }

private:
    template <class T>
    T get(size_t off) const
    {
        T v;
        std::memcpy(&v, header + off, sizeof v);
        return v;
    }
    template <class T>
    void set(size_t off, T v)
    {
        std::memcpy(header + off, &v, sizeof v);
    }
};
static_assert(sizeof(MCImageData) == MCImageData::kHeaderSize);

class MCImage {
public:
    // Copies the source's colour-map index and makes a byte copy of its block.
    MCImage(const MCImage& other);
    // Adopts the block (may be null) and takes the data size from its header.
    explicit MCImage(MCImageData* data);
    // Builds a block of 8, 16, 24 or 32 bits from pixels in the block's own layout (null: all 0).
    // A centre and width both 0 choose the depth's default window.
    MCImage(const void* pixels, uint32_t width, uint32_t height, int bits, bool isSigned,
            int32_t windowCenter, int32_t windowWidth);
    // A 16-bit image from unsigned pixels with a palette of paletteCount entries taken from the three
    // byte arrays (each paletteCount long); paletteCount 0 makes a gray image.
    MCImage(const uint16_t* pixels16, uint32_t width, uint32_t height, uint32_t paletteCount,
            const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    virtual ~MCImage();
    MCImage& operator=(const MCImage&) = delete;

    // A blank image (null for another depth or when memory runs out).
    static MCImage* Create(uint32_t width, uint32_t height, int bits, uint32_t fill = 0);
    static MCImageData* CreateData8(uint32_t width, uint32_t height);
    static MCImageData* CreateData16(uint32_t width, uint32_t height, uint32_t fill = 0);
    static MCImageData* CreateData24(uint32_t width, uint32_t height);
    static MCImageData* CreateData32(uint32_t width, uint32_t height);
    // A blank block of 8, 16, 24 or 32 bits for a decoded frame, from the frame arena
    // (imaging/image_block.h); its pixels are left for the caller unless zeroPixels.
    static MCImageData* CreateFrameData(uint32_t width, uint32_t height, int bits, bool zeroPixels);
    static void FreeData(MCImageData* data);
    // How many images holding pixel data have been destroyed since the program started (a frame
    // released, a series closed): memory a decoder ran short of may be there again once it grows.
    static uint64_t ImagesFreed();

    // ---- the object ----
    MCImageData* GetData() const { return m_pData; }
    uint32_t GetDataSizeBytes() const { return m_nDataSize; }  // 0 without data
    int GetColorMap() const { return m_nColorMap; }
    void SetColorMap(int index) { m_nColorMap = index; }
    // Replaces the block (the old one is freed) and recomputes the data size.
    void SetData(MCImageData* data);
    // Hands the block over to the caller; the image is left without data.
    MCImageData* DetachData();

    unsigned char* GetBits() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    bool IsPaletteColor() const;

    // ---- a bare block ----
    static unsigned char* GetDataBits(const MCImageData* data);
    static size_t GetPixelOffset(const MCImageData* data);
    static uint64_t GetDataSize(const MCImageData* data);
    static bool IsPaletteData(const MCImageData* data);
    static bool IsColorData(const MCImageData* data);
    static bool HasColorPalette(const MCImageData* data);
    static MCImageData* CopyData(const MCImageData* data);
    static MCImageData* CopyDataSized(const MCImageData* data, uint32_t* size);
    static void RecalcMinMax(MCImageData* data);
    // The smallest and largest sample of 16-bit gray data (false for other data or no samples), and
    // the range RecalcMinMax sets for such extremes: an image whose extremes are known (made of
    // parts whose extremes are) gets its range without its samples being read again.
    static bool GetSampleRange(const MCImageData* data, int32_t& lo, int32_t& hi);
    static void SetSampleRange(MCImageData* data, int32_t lo, int32_t hi);

    // ---- conversions on the object ----
    uint32_t ConvertTo24();                           // new data size, 0 on failure (old kept)
    bool ApplyPalette(const unsigned char* palette);  // 256 entries of 4 bytes
    bool Resize(int width, int height, int mode);     // 0 nearest, 1 bilinear, 2 bicubic
    bool ResizeCanvas(int width, int height, uint32_t fill);
    bool Paste(const MCImage* source, int64_t offset);  // offset = y * width + x in this image

    // ---- conversions on a block: each returns a new block (free with FreeData) or null ----
    static MCImageData* ApplyPaletteData(const MCImageData* data, const unsigned char* palette);
    static MCImageData* Convert8To24(const MCImageData* data);
    static MCImageData* Convert16To24(const MCImageData* data);
    static MCImageData* Convert32To24(const MCImageData* data);
    static MCImageData* Convert16To8(const MCImageData* data);
    static MCImageData* QuantizeTo8(const MCImageData* data);
    static MCImageData* ConvertToGray8(const MCImageData* data);
    static MCImageData* ResizeNearest(const MCImageData* data, int width, int height);
    static MCImageData* ResizeBilinear(const MCImageData* data, int width, int height);
    static MCImageData* ResizeBicubic(const MCImageData* data, int width, int height);
    // recalcRange false leaves the range unset, for a caller that writes more pixels and sets the
    // range itself. CreateCanvasData makes the block a canvas change of `like` starts from, its
    // pixels not written, for a caller that writes every one of them.
    static MCImageData* ResizeDataCanvas(const MCImageData* data, int width, int height, uint32_t fill,
                                         bool recalcRange = true);
    static MCImageData* CreateCanvasData(const MCImageData* like, int width, int height);
    static MCImageData* PasteData(const MCImageData* data, const MCImageData* source, int64_t offset);

private:
    MCImageData* m_pData = nullptr;
    uint32_t m_nDataSize = 0;
    int m_nColorMap = 7;
};

// The cubic B-spline of the bicubic resampler.
double CubicBSplineWeight(double t);
