/*
 * Checks the spinner's angle over time and the image it draws for an angle. The fixture puts a
 * hand-driven timer factory in place before a spinner is made, so time passes only in advance()
 * and the steps come out exact. Starting leaves one timer pending, each tick takes 15 degrees off,
 * and stopping removes the timer but keeps the angle. The last two tests need no clock and look at
 * rotateImage() alone.
 */
#include "app/UIWidget/QVLoading.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/ui/Timers.h"
#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

using std::chrono::milliseconds;

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::ensureApplication();
        timers = std::make_shared<platform::ui::ManualTimerFactory>();
        platform::ui::setTimerFactory(timers);
    }
    // The factory is global, so it is taken out again for the tests that follow.
    void TearDown() override { platform::ui::setTimerFactory(nullptr); }
    std::shared_ptr<platform::ui::ManualTimerFactory> timers;
};

TEST_F(LoadingTest, TurnsFifteenDegreesEveryTenthOfASecond) {
    QVLoading loading;
    loading.resize(32, 32);
    loading.startLoading();
    loading.startLoading();  // one chain only
    EXPECT_EQ(timers->pendingCount(), 1u);
    EXPECT_EQ(timers->pendingIntervals(), (std::vector<milliseconds>{milliseconds(100)}));
    std::vector<std::int64_t> angles;
    for (int i = 0; i < 25; ++i) {
        timers->advance(milliseconds(100));
        angles.push_back(loading.angle());
    }
    std::vector<std::int64_t> expected;
    // From 345 down to 15 there are 23 values; 360 and 345 after them make up the 25 ticks.
    for (int a = 345; a >= 15; a -= 15) expected.push_back(a);
    expected.push_back(360);
    expected.push_back(345);
    EXPECT_EQ(angles, expected);
}

TEST_F(LoadingTest, StopsAndResumesFromTheAngleReached) {
    QVLoading loading;
    loading.startLoading();
    timers->advance(milliseconds(300));
    // Three ticks from 360: 360 - 45 = 315.
    EXPECT_EQ(loading.angle(), 315);
    loading.stopLoading();
    loading.stopLoading();
    EXPECT_EQ(timers->pendingCount(), 0u);
    timers->advance(milliseconds(1000));
    EXPECT_EQ(loading.angle(), 315);
    loading.startLoading();
    timers->advance(milliseconds(100));
    EXPECT_EQ(loading.angle(), 300);
}

TEST_F(LoadingTest, FifteenStepsTo360NotZero) {
    QVLoading loading;
    loading.setAngle(15);
    loading.startLoading();
    timers->advance(milliseconds(100));
    EXPECT_EQ(loading.angle(), 360);
}

TEST_F(LoadingTest, TurnedImageOfASquareIsTheImageTurnedAboutItsCentre) {
    // A mark in the top-left quarter; a quarter turn clockwise (angle 270)
    // brings it to the top-right.
    QPixmap img(40, 40);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.fillRect(QRect(4, 4, 8, 8), Qt::red);
    }
    QVLoading loading;
    loading.setLoadingImage(img);
    loading.setAngle(270);
    const QImage turned = loading.rotateImage().toImage();
    EXPECT_EQ(turned.size(), QSize(40, 40));
    // The mark's centre (8, 8) lies 12 left of and 12 above the centre (20, 20), so a quarter turn
    // clockwise takes it to (32, 8).
    EXPECT_GT(qRed(turned.pixel(32, 8)), 200);
    EXPECT_EQ(qAlpha(turned.pixel(8, 8)), 0);
}

TEST_F(LoadingTest, WithoutAnImageNothingIsDrawn) {
    QVLoading loading;
    loading.setLoadingImage(QPixmap());
    EXPECT_TRUE(loading.rotateImage().isNull());
}

}  // namespace
}  // namespace app::uiwidget
