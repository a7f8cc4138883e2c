/*
 * Empties a region: Reset releases both buffers, restores scale 1, clears the shapes and flag,
 * then records the new size.
 */
#include "volume/region.h"

MCRegion::~MCRegion() { FreeObjects(); }

void MCRegion::Reset(int32_t width, int32_t height)
{
    m_pBuffer.reset();
    m_nBufferSize = 0;
    m_pMaskBuffer.reset();
    m_nMaskBufferSize = 0;
    m_dScale = 1.0;
    FreeObjects();
    m_bFlag = false;
    m_nWidth = width;
    m_nHeight = height;
}

void MCRegion::FreeObjects()
{
    m_Shapes.clear();
    // -1 marks no current shape, which keeps the index consistent with the now-empty shape list.
    m_nCurrentShape = -1;
}
