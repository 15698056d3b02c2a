// The recording back-end logs calls in order and answers the clip box as a
// real target would.
#include "platform/graphics/RecordingContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Image.h"

namespace platform::graphics {
namespace {

using ::testing::ElementsAre;

// The calls are compared as one exact list, so an extra, missing or reordered entry fails. Numbers
// are expected in short form: 2.5 stays "2.5" and 1 has no decimals.
TEST(RecordingContextTest, LogsEveryCallInOrder) {
    RecordingContext ctx(100, 50);
    ctx.saveState();
    ctx.setStrokeColor({1, 0, 0, 1});
    ctx.setLineWidth(2.5);
    ctx.setLineCap(LineCap::Round);
    ctx.moveTo(1, 2);
    ctx.lineTo(3, 4);
    ctx.strokePath();
    // The source is 16 x 12 but goes into an 8 x 6 box: the differing sizes show that the log
    // carries both the image's own size and its target.
    ctx.drawImage({0, 0, 8, 6}, Image::filled(16, 12, {0, 0, 0, 1}));
    ctx.drawText({1, 2, 3, 4}, "hé", Font{"Arial", 24}, {0, 0, 1, 1});
    ctx.restoreState();
    EXPECT_THAT(ctx.calls(), ElementsAre("save", "strokeColor 1 0 0 1", "lineWidth 2.5", "lineCap round",
                                         "moveTo 1 2", "lineTo 3 4", "stroke", "image 16x12 in 0 0 8 6",
                                         "text \"hé\" in 1 2 3 4 font Arial 24 0 0 1 1", "restore"));
}

TEST(RecordingContextTest, ClipBoxFollowsTransformsClipsAndRestores) {
    RecordingContext ctx(1024, 800);
    ctx.saveState();
    ctx.translate(1024, 0);
    ctx.rotate(M_PI / 2);
    Rect r = ctx.clipBoundingBox();
    // The 1024 x 800 target seen from a system turned a quarter about (1024, 0).
    EXPECT_NEAR(r.x, 0, 1e-9);
    EXPECT_NEAR(r.y, 0, 1e-9);
    EXPECT_NEAR(r.width, 800, 1e-9);
    EXPECT_NEAR(r.height, 1024, 1e-9);
    // Drops the translation and the rotation, so the scale below starts from the untransformed
    // target.
    ctx.restoreState();
    ctx.scale(2, 2);
    ctx.clipToRect({10, 10, 100, 100});
    r = ctx.clipBoundingBox();
    EXPECT_NEAR(r.x, 10, 1e-9);
    EXPECT_NEAR(r.width, 100, 1e-9);
    // Spans -50 to 20, while the clip in force spans 10 to 110; their overlap is 10 to 20, hence a
    // width of 10.
    ctx.clipToRect({-50, -50, 70, 70});
    r = ctx.clipBoundingBox();
    EXPECT_NEAR(r.x, 10, 1e-9);
    EXPECT_NEAR(r.width, 10, 1e-9);
}

}  // namespace
}  // namespace platform::graphics
