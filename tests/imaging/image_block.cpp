// Image block memory: one free for blocks from malloc and from the frame arena, the arena's reuse
// of freed blocks, and the owner type.

#include "imaging/image_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ArenaOn {
    ArenaOn() : previous(SetFrameArenaEnabled(true)) {}
    ~ArenaOn() { SetFrameArenaEnabled(previous); }
    bool previous;
};

TEST(ImageBlockMemory, ArenaBlocksAreUsableZeroedOnRequestAndReused)
{
    ArenaOn on;
    const size_t size = 512 * 512 * 2 + MCImageData::kHeaderSize;
    std::vector<void*> blocks;
    for (int i = 0; i < 70; ++i) {  // more than one slab
        auto* p = static_cast<unsigned char*>(AllocFrameBlockMemory(size, i % 2 == 0));
        ASSERT_NE(p, nullptr);
        if (i % 2 == 0) {
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[size - 1], 0);
        }
        std::memset(p, 0xA5, size);
        blocks.push_back(p);
    }
    void* last = blocks.back();
    FreeImageBlock(last);
    // The freed place serves the next block of that size.
    void* again = AllocFrameBlockMemory(size, true);
    EXPECT_EQ(again, last);
    EXPECT_EQ(static_cast<unsigned char*>(again)[size / 2], 0);
    blocks.back() = again;
    for (void* p : blocks)
        FreeImageBlock(p);
    // Whole slabs given back can be taken again.
    void* fresh = AllocFrameBlockMemory(size, true);
    ASSERT_NE(fresh, nullptr);
    FreeImageBlock(fresh);
}

TEST(ImageBlockMemory, OneFreeForEveryKindAndOwnerType)
{
    FreeImageBlock(nullptr);
    FreeImageBlock(AllocImageBlockMemory(100, false));
    {
        ArenaOn on;
        // Too large for the arena: malloc serves it, FreeImageBlock still frees it.
        FreeImageBlock(AllocFrameBlockMemory(size_t(64) << 20, false));
        ImageBlock block(MCImage::CreateFrameData(64, 32, 16, true));
        ASSERT_TRUE(block);
        EXPECT_EQ(block->width(), 64u);
        EXPECT_EQ(block->height(), 32u);
        EXPECT_EQ(block->bitsPerPixel(), 16);
        // Handed to an image, which frees it as its own.
        MCImage image(block.release());
        EXPECT_NE(image.GetData(), nullptr);
    }
    ImageBlock gray(MCImage::CreateFrameData(8, 8, 8, false));
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->pixelDataSize(), 64u);
}

}  // namespace
