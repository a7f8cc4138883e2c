#pragma once
// The region of an image that a frame record and the main view each carry: a size, two work
// buffers and a list of shapes. Nothing draws shapes into it or reads the buffers yet; the record
// only keeps it sized to its image.

#include <cstdint>
#include <memory>
#include <vector>

class MCRegionShape {
public:
    virtual ~MCRegionShape() = default;
};

class MCRegion {
public:
    MCRegion() = default;
    MCRegion(const MCRegion&) = delete;
    MCRegion& operator=(const MCRegion&) = delete;
    virtual ~MCRegion();

    // Frees both buffers and every shape, clears the flag, scale 1.0, and takes the size.
    void Reset(int32_t width, int32_t height);
    void FreeObjects();  // every shape deleted: count 0, current -1

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::unique_ptr<uint8_t[]> m_pBuffer;
    uint32_t m_nBufferSize = 0;
    std::unique_ptr<uint8_t[]> m_pMaskBuffer;
    uint32_t m_nMaskBufferSize = 0;
    bool m_bFlag = false;
    double m_dScale = 1.0;
    std::vector<std::unique_ptr<MCRegionShape>> m_Shapes;
    int16_t m_nCurrentShape = -1;
};
