#pragma once
// The memory of image blocks (MCImageData) and their one owner type.
//
// Blocks come from malloc. Frame blocks (decoded DICOM frames) can come from the frame arena
// instead: slabs of 2 MiB-aligned memory advised for transparent huge pages, so that a series of
// hundreds of fresh frames faults in a page per 2 MiB instead of one per 4 KiB, without changing
// how the rest of the process allocates. FreeImageBlock frees a block of either kind, so a block
// may be handed around and freed anywhere without knowing where it came from.

#include "imaging/image_buffer.h"

#include <cstddef>
#include <memory>

// `bytes` for a block from malloc (zeroed when asked); null when out of memory.
void* AllocImageBlockMemory(size_t bytes, bool zero);
// `bytes` for a frame block from the frame arena (zeroed when asked), or from malloc when the
// arena cannot serve the size or is switched off; null when out of memory.
void* AllocFrameBlockMemory(size_t bytes, bool zero);
// Frees a block from either allocator (null is ignored).
void FreeImageBlock(void* block) noexcept;
// A block from malloc made `bytes` long, its leading bytes kept (it may move); null, the block left
// as it was, for a frame-arena block or when memory runs out.
void* ResizeImageBlockMemory(void* block, size_t bytes) noexcept;
// Switches the arena on or off for later frame blocks (blocks already made are unaffected);
// answers the previous setting. Off by default (see image_block.cpp).
bool SetFrameArenaEnabled(bool enabled);

struct ImageBlockDeleter {
    void operator()(MCImageData* block) const noexcept { FreeImageBlock(block); }
};

// The owner of one block while it is made or converted; release() hands it to an MCImage.
using ImageBlock = std::unique_ptr<MCImageData, ImageBlockDeleter>;
