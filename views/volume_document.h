#pragma once
// What the 3D window dialog needs of the document: its normalised volume, built on demand, with the
// frame size, the frame count and the physical extents. The document implements it.

#include <cstdint>

class MCVolumeDocument {
public:
    virtual ~MCVolumeDocument() = default;
    // The document's float volume (owned by the document), null until built.
    virtual const float* GetNormalizedVolume() const = 0;
    // Which volume that is: a number no other volume of the process gets (MCNewVolumeIdentity), 0
    // while there is none. A rebuilt volume may lie at the address of the one before; this differs.
    virtual uint64_t GetVolumeIdentity() const = 0;
    // Builds the volume with its own progress; false (volume still null) on failure.
    virtual bool BuildNormalizedVolume() = 0;
    virtual int GetImageWidth() const = 0;
    virtual int GetImageHeight() const = 0;
    virtual int GetFrameCount() const = 0;
    // Physical extents divided by the largest of the three.
    virtual float GetExtentX() const = 0;
    virtual float GetExtentY() const = 0;
    virtual float GetExtentZ() const = 0;
};
