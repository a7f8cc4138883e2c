#pragma once
// Packed device-independent bitmaps: one heap block (40-byte header, colour table, bottom-up rows
// padded to 4 bytes) owned by an MCBitmap, and the functions that make and convert such blocks.

#include <cstdint>
#include <cstdio>

class MCImage;
class QImage;
class QString;

class MCBitmap {
public:
    // Loads a .bmp file; the bitmap stays empty when the file is missing or not a usable BMP.
    explicit MCBitmap(const QString& path);
    // Copies a picture into a bottom-up 24-bit DIB (null or an empty picture: empty bitmap).
    explicit MCBitmap(const QImage* bitmap);
    // Renders an image through its window at the depth that suits it.
    MCBitmap(const MCImage* image, bool invert);
    // The same rendering, always ending as a 32-bit DIB.
    MCBitmap(const MCImage* image, bool invert, bool force32);
    // Adopts a DIB block made by the functions below (may be null).
    explicit MCBitmap(unsigned char* dib);
    virtual ~MCBitmap();
    MCBitmap(const MCBitmap&) = delete;
    MCBitmap& operator=(const MCBitmap&) = delete;

    unsigned char* GetDib() const { return m_pDib; }
    uint32_t GetSize() const { return m_nSize; }   // bytes of the DIB; 0 without one
    bool IsTopDown() const { return m_bTopDown; }  // the file stored its rows top-down
    unsigned char* GetBits() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int GetBitCount() const;
    // Hands the DIB over to the caller (free it with free); the bitmap is left empty.
    unsigned char* DetachDib();

    // ---- operations on the held DIB ----
    uint32_t ConvertTo24();  // new size; 0 (DIB unchanged) on failure
    uint32_t ConvertTo32();
    bool ResizeCanvas(int width, int height, int anchor, uint32_t fill);  // failure leaves no DIB

    // ---- a packed DIB ----
    static uint32_t GetDibSize(const unsigned char* dib);
    static uint32_t GetDibStride(const unsigned char* dib);
    static unsigned char* GetDibBits(const unsigned char* dib);
    static int32_t GetDibWidth(const unsigned char* dib);
    static uint32_t GetDibHeight(const unsigned char* dib);  // |height|
    static int GetDibBitCount(const unsigned char* dib);
    static unsigned char* CopyDib(const unsigned char* dib);
    static unsigned char* FlipDib(const unsigned char* dib);
    static unsigned char* CreateDib4(int width, int height);
    static unsigned char* CreateDib8(int width, int height);
    static unsigned char* CreateDib16(int width, int height);
    static unsigned char* CreateDib24(int width, int height);
    static unsigned char* CreateDib32(int width, int height);
    // Reads a whole .bmp file into *dib (checked against the bytes actually read); true on success.
    static bool ReadBmpFile(std::FILE* file, unsigned char** dib);
    // ReadBmpFile, refusal of unsupported forms, expansion to BI_RGB and turning top-down rows
    // upright: the whole of loading a file. Null on failure.
    static unsigned char* LoadBmp(std::FILE* file, bool* topDown);
    static unsigned char* ExpandDib(const unsigned char* dib);

    // Window bounds of the rendering, in 64 bits.
    static void GetWindowBounds(int32_t centre, int32_t width, int32_t minimum, int32_t maximum,
                                int64_t* lower, int64_t* upper);

    // ---- conversions and resampling (each returns a new block, free with free, or null) ----
    static unsigned char* Convert4To24(const unsigned char* dib);
    static unsigned char* Convert8To24(const unsigned char* dib);
    static unsigned char* Convert16To24(const unsigned char* dib);
    static unsigned char* Convert32To24(const unsigned char* dib);
    static unsigned char* Convert4To32(const unsigned char* dib);
    static unsigned char* Convert8To32(const unsigned char* dib);
    static unsigned char* Convert16To32(const unsigned char* dib);
    static unsigned char* Convert24To32(const unsigned char* dib);
    static unsigned char* Convert32To32(const unsigned char* dib);
    static unsigned char* Convert24To16(const unsigned char* dib);
    static unsigned char* Quantize24To4(const unsigned char* dib);
    static unsigned char* Quantize24To8(const unsigned char* dib);
    static unsigned char* ResizeNearest(const unsigned char* dib, int width, int height);
    static unsigned char* ResizeBilinear(const unsigned char* dib, int width, int height);
    static unsigned char* ResizeDibCanvas(const unsigned char* dib, int width, int height, int anchor,
                                          uint32_t fill);
    static unsigned char* CropDib(const unsigned char* dib, int x, int y, int width, int height);
    // The argument itself when there is nothing to crop (all black, or a depth it cannot read).
    static unsigned char* CropBlackBorder(const unsigned char* dib);
    // Top-down packed pixels: R, G, B for 24-bit DIBs, R, G, B, fourth byte for the other depths.
    static unsigned char* DibToPixels(const unsigned char* dib);
    static MCImage* ToImage(const unsigned char* dib);

private:
    void Render(const MCImage* image, bool invert, bool force32);
    void Replace(unsigned char* dib);

    unsigned char* m_pDib = nullptr;
    uint32_t m_nSize = 0;
    bool m_bTopDown = false;
};
