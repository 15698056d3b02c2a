// Text overlay lines and the null-handle rule of the C functions.
#include <gtest/gtest.h>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WVideo/VideoTextWriter.h"
#include "AVCore/WVideo/WVideoApi.h"

namespace {

TEST(TextWriter, LinesComeAndGoByIndex) {
    WVideo::CVideoTextWriter w;
    w.SetText3(2, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(w.GetTextCount(), 0) << "removing a missing line does nothing";
    w.SetText(L"camera 1");
    EXPECT_EQ(w.GetTextCount(), 1);
    // SetText and SetText2 take no index and write to one shared line, so the count stays at 1.
    w.SetText2(L"camera 1 again", 0xFF, 1, 2, 3, 4);
    EXPECT_EQ(w.GetTextCount(), 1) << "same index: the text is replaced";
    w.SetText3(5, L"second", 0x00FF00, 1, 10, 0, 0);
    EXPECT_EQ(w.GetTextCount(), 2);
    // A null text removes that shared line; the one at index 5 stays, so the count falls from 2 to
    // 1.
    w.SetText(nullptr);
    EXPECT_EQ(w.GetTextCount(), 1);
    tagBITMAPINFOHEADER fmt{};
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(1, 32, 16, fmt));
    w.SetVideoFormat(fmt);
    // At 1.5 bytes per pixel a 32x16 picture takes 768 bytes; the initializer sets the first to 9
    // and the others to 0.
    uint8_t pic[32 * 16 * 3 / 2] = {9};
    w.WriteText(pic, 32);  // there is no text filter on this platform: nothing is drawn
    w.WriteText2(pic, 32, 0, 0);
    EXPECT_EQ(pic[0], 9);
    w.ClearText();
    EXPECT_EQ(w.GetTextCount(), 0);
}

TEST(TextWriter, CFunctionsIgnoreANullHandle) {
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(nullptr), 0);
    WVideo_TextWriter_SetText(nullptr, L"x");
    WVideo_TextWriter_ClearText(nullptr);
    WVideo_TextWriter_DestroyManager(nullptr);
    void* w = WVideo_TextWriter_CreateManager();
    ASSERT_NE(w, nullptr);
    WVideo_TextWriter_SetText3(w, 1, L"a", 0, 0, 0, 0, 0);
    WVideo_TextWriter_SetText2(w, L"b", 0, 0, 0, 0, 0);
    // Index 1 is not the line that SetText2 writes, so the two calls leave two lines.
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(w), 2);
    WVideo_TextWriter_DestroyManager(w);

    EXPECT_EQ(WVideo_FrameRateCtl_RateControl(nullptr), false);
    WVideo_FrameRateCtl_SetFrameRate(nullptr, 10);
    WVideo_FrameRateCtl_Destroy(nullptr);
    Video_Code_Frame f{};
    tagBITMAPINFOHEADER fmt{};
    Video_Encoder_Param p{};
    // These two report the null handle as false, while the void calls around them pass simply by
    // returning.
    EXPECT_FALSE(WVideo_EncProcessor_Process(nullptr, f));
    EXPECT_FALSE(WVideo_EncProcessor_SetParam(nullptr, fmt, p));
    WVideo_EncProcessor_Destroy(nullptr);

    tagBITMAPINFOHEADER in{}, out{};
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(2, 64, 48, in));
    // Only the verdict is tested; what lands in out is not compared.
    EXPECT_TRUE(WVideo_TextWriter_IsSupportFormat(in, &out));
}

}  // namespace
