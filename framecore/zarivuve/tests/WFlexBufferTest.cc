/*
 * Tests how WFlexBuffer keeps the size of its block apart from the length of the data in it.
 * Asking for room or writing more than fits enlarges the block, shorter requests reuse it, and the
 * data length can be set only up to the block's size.
 */
#include "framecore/zarivuve/WFlexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using ZARIVUVE::WFlexBuffer;

TEST(WFlexBuffer, GrowsOnDemandAndNeverShrinks) {
    struct Case {
        uint32_t initial;
        uint32_t asked;
        uint32_t size_after;
        bool new_block;
    };
    // Growth is to exactly the size asked for: a block of 64 and a request of 65 give 65.
    for (Case c : {Case{0, 0, 0, false}, Case{0, 16, 16, true}, Case{64, 16, 64, false},
                   Case{64, 64, 64, false}, Case{64, 65, 65, true}}) {
        WFlexBuffer b(c.initial);
        const uint8_t* before = b.GetPtr();
        uint8_t* p = b.GetPtr(c.asked);
        EXPECT_EQ(b.GetSize(), c.size_after);
        if (c.size_after > 0) {
            ASSERT_NE(p, nullptr);
        }
        EXPECT_EQ(p, b.GetPtr());
        if (!c.new_block) {
            // With enough room the block must stay where it is, so pointers taken earlier remain
            // valid; growth may move it.
            EXPECT_EQ(p, before);
        }
        EXPECT_TRUE(b.CheckSize(c.asked));
    }
    WFlexBuffer empty;
    EXPECT_EQ(empty.GetPtr(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetDataLen(), 0u);
}

TEST(WFlexBuffer, WriteDataReplacesTheContents) {
    WFlexBuffer b(4);
    const uint8_t longer[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(b.WriteData(longer, sizeof longer));
    EXPECT_EQ(b.GetSize(), sizeof longer);
    EXPECT_EQ(b.GetDataLen(), sizeof longer);
    EXPECT_EQ(std::memcmp(b.GetPtr(), longer, sizeof longer), 0);

    const uint8_t shorter[] = {42, 43};
    ASSERT_TRUE(b.WriteData(shorter, sizeof shorter));
    EXPECT_EQ(b.GetSize(), sizeof longer) << "kept, not shrunk";
    EXPECT_EQ(b.GetDataLen(), 2u);
    EXPECT_EQ(b.GetPtr()[0], 42);

    EXPECT_TRUE(b.WriteData(nullptr, 0));
    EXPECT_EQ(b.GetDataLen(), 0u);
    // Null is accepted with length 0, which empties the data, but refused with a length above it.
    EXPECT_FALSE(b.WriteData(nullptr, 3));
}

TEST(WFlexBuffer, DataLengthStaysWithinTheBlock) {
    WFlexBuffer b(10);
    EXPECT_TRUE(b.SetDataLen(10));
    EXPECT_EQ(b.GetDataLen(), 10u);
    EXPECT_FALSE(b.SetDataLen(11));
    EXPECT_EQ(b.GetDataLen(), 10u) << "a refused length leaves the old one";
    EXPECT_TRUE(b.SetDataLen(0));
}
