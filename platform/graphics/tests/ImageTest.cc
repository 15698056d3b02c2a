// Decoding, sizes and thumbnails of pictures made by ImageMagick and libjpeg's
// cjpeg, in every format the layer reads.
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/graphics/testing/ImageTools.h"

namespace platform::graphics {
namespace {

using testing::near;
using testing::Rgb;

// The extension picks the encoder ImageMagick uses and names the test; the format is the string
// probeImage() must report. They differ for "jpg", which is reported as "jpeg".
struct FormatCase {
    char const* extension;
    char const* format;
};

// GoogleTest builds a new fixture for each test, so every format gets its own folder, removed when
// that test ends.
class ImageFormatTest : public ::testing::TestWithParam<FormatCase> {
protected:
    testing::ScratchFolder dir;
};

// 400 x 300: red left half, blue right half.
std::string makePicture(testing::ScratchFolder const& dir, char const* extension) {
    std::string file = dir.file(std::string("pic.") + extension);
    // The + in +append joins the two halves side by side. This is EXPECT and not ASSERT because
    // ASSERT macros can't be used in a function that returns a value; after a failure the path is
    // still returned and the caller's own checks fail.
    EXPECT_TRUE(testing::run(testing::convertTool() +
                             " -size 200x300 xc:red -size 200x300 xc:blue +append -quality 95 " + file));
    return file;
}

TEST_P(ImageFormatTest, ProbesDecodesAndShrinks) {
    std::string file = makePicture(dir, GetParam().extension);
    ImageInfo info = probeImage(file);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.format, GetParam().format);
    EXPECT_EQ(info.width, 400);
    EXPECT_EQ(info.height, 300);

    Image pic = Image::fromFile(file);
    ASSERT_FALSE(pic.isNull());
    EXPECT_EQ(pic.width(), 400);
    EXPECT_EQ(pic.height(), 300);
    // Both samples lie 150 pixels from the colour edge at x = 200, where lossy coding would mix
    // red and blue. The tolerance leaves room for JPEG and is shared by the lossless formats.
    EXPECT_TRUE(near(pic.pixel(50, 150), Rgb{255, 0, 0}, 12));
    EXPECT_TRUE(near(pic.pixel(350, 150), Rgb{0, 0, 255}, 12));

    // The longer side, 400, becomes 200 and the other follows: 300·200/400 = 150. The samples at x
    // = 20 and 180 correspond to 40 and 360 in the source.
    Image fromDisk = Image::thumbnailFromFile(file, 200);
    ASSERT_FALSE(fromDisk.isNull());
    EXPECT_EQ(fromDisk.width(), 200);
    EXPECT_EQ(fromDisk.height(), 150);
    EXPECT_TRUE(near(fromDisk.pixel(20, 75), Rgb{255, 0, 0}, 16));
    EXPECT_TRUE(near(fromDisk.pixel(180, 75), Rgb{0, 0, 255}, 16));
}

// The last argument names each case by its extension, giving test names that end in "/jpg" or
// "/png". Such names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ImageFormatTest,
                         ::testing::Values(FormatCase{"jpg", "jpeg"}, FormatCase{"png", "png"},
                                           FormatCase{"bmp", "bmp"}, FormatCase{"gif", "gif"}),
                         [](auto const& info) { return std::string(info.param.extension); });

TEST(ImageTest, ReadsAJpegWrittenByCjpeg) {
    testing::ScratchFolder dir;
    std::string ppm = dir.file("g.ppm"), jpg = dir.file("g.jpg");
    ASSERT_TRUE(testing::run(testing::convertTool() + " -size 64x32 xc:'rgb(0,128,0)' " + ppm));
    // cjpeg reads the PPM and writes to standard output, hence the redirection, which works
    // because run() goes through a shell.
    ASSERT_TRUE(testing::run("cjpeg -quality 90 " + ppm + " > " + jpg));
    ImageInfo info = probeImage(jpg);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.format, "jpeg");
    Image pic = Image::fromFile(jpg);
    ASSERT_EQ(pic.width(), 64);
    EXPECT_TRUE(near(pic.pixel(10, 10), Rgb{0, 128, 0}, 6));
}

TEST(ImageTest, ThumbnailKeepsAPictureThatFitsAndBoundsTheLongerSide) {
    Image pic = Image::filled(400, 300, {0, 1, 0, 1});
    // Fits 800 x 600: the full picture.
    EXPECT_EQ(pic.thumbnail(800).width(), 400);
    Image small = pic.thumbnail(200);
    EXPECT_EQ(small.width(), 200);
    EXPECT_EQ(small.height(), 150);
    // 600 is bounded to 100, so the width is 30·100/600 = 5.
    Image tall = Image::filled(30, 600, {0, 1, 0, 1}).thumbnail(100);
    EXPECT_EQ(tall.height(), 100);
    EXPECT_EQ(tall.width(), 5);
    // In proportion the height would be 1·10/1000 = 0.01; it must stay at one pixel instead of
    // vanishing.
    EXPECT_EQ(Image::filled(1000, 1, {0, 0, 0, 1}).thumbnail(10).height(), 1);
    EXPECT_TRUE(pic.thumbnail(0).isNull());
}

TEST(ImageTest, UnreadableInputGivesNullImagesAndInvalidInfo) {
    testing::ScratchFolder dir;
    std::string junk = dir.file("junk.jpg");
    std::ofstream(junk) << "this is not a picture";
    std::string truncated = dir.file("cut.png");
    // A PNG opens with an 8-byte signature and a 25-byte header chunk, so 40 bytes keep the stated
    // size intact but hold no pixel data. The file looks like a PNG and fails only when decoded.
    ASSERT_TRUE(testing::run(testing::convertTool() + " -size 50x50 xc:red " + dir.file("ok.png") +
                             " && head -c 40 " + dir.file("ok.png") + " > " + truncated));

    for (std::string const& f : {junk, truncated, dir.file("missing.png"), std::string()}) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(Image::fromFile(f).isNull());
        EXPECT_TRUE(Image::thumbnailFromFile(f, 20).isNull());
    }
    EXPECT_FALSE(probeImage(junk).valid);
    EXPECT_FALSE(probeImage(dir.file("missing.png")).valid);
    EXPECT_TRUE(Image::fromData(nullptr, 0).isNull());
    EXPECT_TRUE(Image::fromData("abc", 3).isNull());
    EXPECT_TRUE(Image::filled(0, 5, {}).isNull());
    // Reading a pixel of a null image is allowed and gives 0, and saving one reports failure.
    EXPECT_EQ(Image().pixel(0, 0), 0u);
    EXPECT_FALSE(Image().savePng(dir.file("x.png")));
}

TEST(ImageTest, DecodesFromMemoryAndSavesPngThatImageMagickReads) {
    testing::ScratchFolder dir;
    std::string src = dir.file("src.gif");
    ASSERT_TRUE(testing::run(testing::convertTool() + " -size 30x20 xc:blue " + src));
    std::ifstream in(src, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image pic = Image::fromData(bytes.data(), bytes.size());
    ASSERT_EQ(pic.width(), 30);
    ASSERT_EQ(pic.height(), 20);

    std::string out = dir.file("out.png");
    ASSERT_TRUE(pic.savePng(out));
    std::string answer = dir.file("answer.txt");
    // run() gives back only success or failure, so the answer travels through a file.
    ASSERT_TRUE(testing::run("identify -format '%w %h %[pixel:p{5,5}]' " + out + " > " + answer));
    std::ifstream a(answer);
    std::string text((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "30 20 srgb(0,0,255)");
}

}  // namespace
}  // namespace platform::graphics
