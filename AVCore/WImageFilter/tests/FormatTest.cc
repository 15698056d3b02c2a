// Format descriptions, aligned blocks and the filters that do nothing here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/mem_align.h"

namespace {

// Each row gives a kind and the layout expected for it. The image size follows from the bit count,
// so 320x240 at 12 bits gives 320 * 240 * 12 / 8 = 115200 bytes.
TEST(BitmapInfoHeader, FillsEveryKindOfTheTable) {
    struct Row {
        int kind;
        uint32_t compression;
        uint16_t planes;
        uint16_t bitCount;
    } rows[] = {
        {1, QV_FOURCC_I420, 3, 12},
        {2, QV_FOURCC_YV12, 3, 12},
        {3, QV_FOURCC_YUYV, 1, 16},
        {4, QV_FOURCC_UYVY, 1, 16},
        {5, QV_FOURCC_RGB5, 1, 16},
        {6, QV_FOURCC_RGB6, 1, 16},
        {7, 0, 1, 24},
        {8, 0, 1, 32},
        {9, QV_FOURCC_NV12, 2, 12},
        {10, QV_FOURCC_BGRA, 1, 32},
        {11, QV_FOURCC_BGRA, 1, 32},
    };
    for (const Row& r : rows) {
        tagBITMAPINFOHEADER h;
        // The header starts as garbage so that a field the function forgets to set shows up. The
        // zero checks on biXPelsPerMeter and biClrImportant depend on this.
        memset(&h, 0xAB, sizeof(h));
        ASSERT_TRUE(TImage_GetBitmapInfoHeader(r.kind, 320, 240, h)) << r.kind;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 320);
        EXPECT_EQ(h.biHeight, 240);
        EXPECT_EQ(h.biCompression, r.compression) << r.kind;
        EXPECT_EQ(h.biPlanes, r.planes) << r.kind;
        EXPECT_EQ(h.biBitCount, r.bitCount) << r.kind;
        EXPECT_EQ(h.biSizeImage, 320u * 240u * r.bitCount / 8) << r.kind;
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biClrImportant, 0u);
    }
    // The loop computes its expected size with a formula, so this repeats one case against a
    // literal: 320 * 240 * 3 bytes = 230400.
    tagBITMAPINFOHEADER h;
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(7, 320, 240, h));
    EXPECT_EQ(h.biSizeImage, 230400u);
}

// A failed lookup still writes the header. The caller gets false together with the requested width
// and height, one plane, and zero for bit count, compression and image size.
TEST(BitmapInfoHeader, KindOutsideTableLeavesOnlySizeAndOnePlane) {
    // 0 and 12 lie just outside the accepted range of 1 to 11, and -1 covers negative input.
    for (int kind : {0, 12, -1}) {
        tagBITMAPINFOHEADER h;
        memset(&h, 0xAB, sizeof(h));
        EXPECT_FALSE(TImage_GetBitmapInfoHeader(kind, 64, 48, h));
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 64);
        EXPECT_EQ(h.biHeight, 48);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 0);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, 0u);
    }
}

TEST(ConvertSupportFormat, AcceptsTheListedCompressionsOnly) {
    const uint32_t accepted[] = {0,
                                 3,
                                 QV_FOURCC_I420,
                                 QV_FOURCC_NV12,
                                 QV_FOURCC_YV12,
                                 QV_FOURCC_V422,
                                 QV_FOURCC_YUY2,
                                 QV_FOURCC_RGB5,
                                 QV_FOURCC_RGB6,
                                 QV_FOURCC_RGBA,
                                 QV_FOURCC_BGRA,
                                 QV_FOURCC_HDYC,
                                 QV_FOURCC_YVYU,
                                 QV_FOURCC_IYUV,
                                 QV_FOURCC_YUYV,
                                 QV_FOURCC_UYVY};
    // Everything but biCompression stays zero, so acceptance here cannot depend on a valid width,
    // height or bit count.
    tagBITMAPINFOHEADER h{};
    for (uint32_t c : accepted) {
        h.biCompression = c;
        EXPECT_TRUE(TImage_Convert_SupportFormat(h)) << std::hex << c;
    }
    // NV21 and ARGB are refused although their near relatives NV12, RGBA and BGRA are accepted, so
    // a new format needs its own entry.
    for (uint32_t c : {1u, 2u, QV_FOURCC_NV21, QV_FOURCC_ARGB, QV_MAKEFOURCC('M', 'J', 'P', 'G')}) {
        h.biCompression = c;
        EXPECT_FALSE(TImage_Convert_SupportFormat(h)) << std::hex << c;
    }
}

// Create returns null, and that null is then passed to the other calls, which must tolerate it.
// SetFormat reports false, so a caller can tell that no filter is at work.
TEST(TextFilter, NoFilterExistsSoEveryCallDoesNothing) {
    void* f = TImage_TextFilter_Create();
    EXPECT_EQ(f, nullptr);
    tagBITMAPINFOHEADER fmt{};
    EXPECT_FALSE(TImage_TextFilter_SetFormat(f, fmt));
    uint8_t pic[16] = {1, 2, 3};
    TImage_TextFilter_SetText(f, L"x");
    TImage_TextFilter_SetText2(f, L"x", 0xFF, 1, 2, 3, 4);
    TImage_TextFilter_DrawText(f, pic, 4);
    TImage_TextFilter_DrawText2(f, pic, 4, 0, 0);
    TImage_TextFilter_Destroy(f);
    EXPECT_EQ(pic[0], 1);
    EXPECT_EQ(TImage_DenoiseFilter_Create(), nullptr);
    EXPECT_EQ(TImage_SharpenFilter_Create(), nullptr);
    EXPECT_EQ(TImage_ColorEnhance_Create(), nullptr);
    EXPECT_FALSE(TImage_DenoiseFilter_SetFormat(nullptr, fmt));
    EXPECT_FALSE(TImage_SharpenFilter_SetFormat(nullptr, fmt));
    EXPECT_FALSE(TImage_ColorEnhance_SetFormat(nullptr, fmt));
}

// A false result still fills the second argument with a format to convert to. Here a 32-bit
// 320x240 input is answered with I420 of the same size, 115200 bytes.
TEST(TextFilter, SupportFormatTurnsOtherInputsIntoI420) {
    tagBITMAPINFOHEADER in{};
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(8, 320, 240, in));
    tagBITMAPINFOHEADER out{};
    EXPECT_FALSE(TImage_TextFilter_IsSupportFormat(in, &out));
    EXPECT_EQ(out.biCompression, QV_FOURCC_I420);
    EXPECT_EQ(out.biPlanes, 3);
    EXPECT_EQ(out.biBitCount, 12);
    EXPECT_EQ(out.biSizeImage, 115200u);
    EXPECT_EQ(out.biWidth, 320);

    for (int kind : {1, 2}) {
        ASSERT_TRUE(TImage_GetBitmapInfoHeader(kind, 64, 48, in));
        // Clearing the output first makes the comparison prove that the whole input header was
        // copied, not left over from the RGB case.
        memset(&out, 0, sizeof(out));
        EXPECT_TRUE(TImage_TextFilter_IsSupportFormat(in, &out));
        EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);
    }
    // The header still holds the YV12 values of the last loop pass and only its compression
    // changes. The output pointer may be null when the caller wants just the answer.
    in.biCompression = QV_FOURCC_IYUV;
    EXPECT_TRUE(TImage_TextFilter_IsSupportFormat(in, nullptr));
}

// Alignments that are not powers of two, such as 3 or 100, count as well, so the allocator cannot
// rely on masking address bits.
TEST(MemAlign, EveryAlignmentFrom1To128StartsOnItsBoundaryAndFrees) {
    for (size_t alignment = 1; alignment <= 128; ++alignment) {
        // The blocks of one alignment stay allocated together, so the five sizes are checked at
        // different addresses instead of on one block that is reused.
        std::vector<void*> blocks;
        // Size 0 must also give a non-null pointer that aligned_free accepts.
        for (size_t size : {0u, 1u, 7u, 64u, 1000u}) {
            void* p = aligned_malloc(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            memset(p, 0x5A, size);
            blocks.push_back(p);
        }
        for (void* p : blocks) aligned_free(p);
    }
    aligned_free(nullptr);
    // 0 and 129 are the first values outside the accepted range on either side.
    EXPECT_EQ(aligned_malloc(16, 0), nullptr);
    EXPECT_EQ(aligned_malloc(16, 129), nullptr);
}

TEST(MemAlign, CallocZeroFillsAndRefusesOverflowingProducts) {
    auto* p = static_cast<uint8_t*>(aligned_calloc(100, 3, 32));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
    aligned_free(p);
    // The product does not fit in size_t, so the call has to return null and not a block sized by
    // the wrapped result.
    EXPECT_EQ(aligned_calloc(SIZE_MAX / 2, 4, 16), nullptr);
}

TEST(FastMemcpy, CopiesAndReturnsDestination) {
    uint8_t a[5] = {1, 2, 3, 4, 5}, b[5] = {};
    EXPECT_EQ(TFastMemcpy(b, a, 5), b);
    EXPECT_EQ(memcmp(a, b, 5), 0);
}

}  // namespace
