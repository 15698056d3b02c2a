/*
 * Checks what the image and text buttons show for each state, what their setters answer and when a
 * press fires the action. The tests build a button on the stack, drive it through setters or
 * hand-made mouse events, and read back its look, title or image. Images are told apart by cache
 * key rather than by pixels. Two tables of cases feed the parameterised tests for looks and
 * titles. The function that measures text is shared by all four-state buttons, so the fixture
 * clears it after each test.
 */
#include "app/UIWidget/QVImageButtons.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/testing/UiTesting.h"

namespace app::uiwidget {
namespace {

// Each call makes a pixmap with a cache key of its own, while copies keep the key of their source.
// Equal keys therefore mean that the button holds the very image it was given.
QPixmap solid(QColor c) {
    QPixmap p(4, 4);
    p.fill(c);
    return p;
}

class ImageButtonsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::testing::ensureApplication(); }
    // The measurer is static, so one left in place would change how titles are shortened in later
    // tests.
    void TearDown() override { QV4StateButton::setWidthMeasurer(nullptr); }
};

struct LookCase {
    bool enabled, down, hover;
    QV4StateButton::Look expected;
};

class FourStateLook : public ImageButtonsTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(FourStateLook, DisabledBeatsPressedBeatsHot) {
    const LookCase& c = GetParam();
    QV4StateButton b;
    b.setEnabled(c.enabled);
    b.setDown(c.down);
    b.setMouseEnter(c.hover);
    EXPECT_EQ(b.currentLook(), c.expected);
}

using L = QV4StateButton::Look;
// The first row has all three conditions competing and disabled wins; the third drops disabled and
// pressed wins over hot. Together they settle the ranking.
INSTANTIATE_TEST_SUITE_P(Cases, FourStateLook,
                         ::testing::Values(LookCase{false, true, true, L::Disable},
                                           LookCase{false, false, false, L::Disable},
                                           LookCase{true, true, true, L::Press},
                                           LookCase{true, false, true, L::Hot},
                                           LookCase{true, false, false, L::Normal}));

struct TitleCase {
    const char* title;
    const char* shown;
};

class TitleShortening : public ImageButtonsTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleShortening, FitsTheLimitOfBoundsMinus30) {
    // Every character measures 10 points, so a 130-point button (limit 100)
    // holds ten.
    QV4StateButton::setWidthMeasurer([](const std::string& t, double) { return 10.0 * double(t.size()); });
    // The width is set before the title, so the limit of 100 already holds when the title is
    // fitted.
    QV4StateButton b;
    b.resize(130, 30);
    b.setTitle(GetParam().title);
    EXPECT_EQ(b.shownTitle(), GetParam().shown);
    // Only the shown title is cut; the real title and the tool tip keep the full text.
    EXPECT_EQ(b.realTitle(), GetParam().title);
    EXPECT_EQ(b.toolTip().toStdString(), GetParam().title);
}

// Ten characters measure exactly 100 and still fit. Eleven do not, and the three dots take 30,
// which leaves room for seven characters: "abcdefg...". A space counts like any other character,
// hence "a very ...".
INSTANTIATE_TEST_SUITE_P(Cases, TitleShortening,
                         ::testing::Values(TitleCase{"abcdefghij", "abcdefghij"}, TitleCase{"short", "short"},
                                           TitleCase{"abcdefghijk", "abcdefg..."},
                                           TitleCase{"a very long title indeed", "a very ..."},
                                           TitleCase{"", ""}));

TEST_F(ImageButtonsTest, ANewTitleAlwaysReplacesTheOld) {
    // "..." measures wider than the last characters: no head with "..." fits.
    QV4StateButton::setWidthMeasurer([](const std::string& t, double) {
        double w = 0;
        for (char c : t) w += c == '.' ? 40 : 10;
        return w;
    });
    QV4StateButton b;
    b.resize(130, 30);
    b.setTitle("first");
    // Twelve letters of 10 measure 120, over the limit of 100, and three dots of 40 also measure
    // 120. The bare dots are shown all the same, so that the old title does not stay.
    b.setTitle("WWWWWWWWWWWW");
    EXPECT_NE(b.shownTitle(), "first");
    EXPECT_EQ(b.shownTitle(), "...");
}

TEST_F(ImageButtonsTest, ImageStateButtonFollowsItsStateTable) {
    QVImageStateButton b;
    const QPixmap A = solid(Qt::red), B = solid(Qt::green);
    EXPECT_EQ(b.setButtonState(1), -1);  // no images yet
    // The answer is the new length of the list. It is 2 after one image because the first image is
    // stored twice.
    EXPECT_EQ(b.addStateImage(A), 2);
    EXPECT_EQ(b.addStateImage(B), 3);
    ASSERT_EQ(b.imgs().size(), 3u);
    EXPECT_EQ(b.imgs()[0].cacheKey(), A.cacheKey());  // A is also the disabled image
    EXPECT_EQ(b.addStateImage(QPixmap()), -1);

    b.setStateButtonType(2);
    EXPECT_EQ(b.setButtonState(2), 1);
    EXPECT_EQ(b.shownImage().cacheKey(), B.cacheKey());
    EXPECT_EQ(b.setButtonState(2), 2);  // unchanged: answers the state
    // The answer is 2 although the button goes to state 1, so the new state has to be read from
    // buttonState().
    EXPECT_EQ(b.setButtonState(5), 2);  // beyond the count: state 1
    EXPECT_EQ(b.buttonState(), 1);
    EXPECT_EQ(b.shownImage().cacheKey(), A.cacheKey());
    b.setButtonState(0);
    EXPECT_EQ(b.buttonState(), 0);
    EXPECT_FALSE(b.isCellEnabled());
    // Places 0 and 1 both hold A here, so the image alone cannot tell disabled from state 1; the
    // two checks above do that.
    EXPECT_EQ(b.shownImage().cacheKey(), A.cacheKey());

    b.setButtonState(2);
    b.setEnabled(false);
    EXPECT_EQ(b.buttonState(), 0);
    b.setEnabled(true);
    // Enabling again leads to state 1, not back to the state 2 held before.
    EXPECT_EQ(b.buttonState(), 1);
    EXPECT_EQ(b.setDisableImage(QPixmap()), -1);
    // The list has three images, so place 9 does not exist; the image becomes the fourth and the
    // answer is the new length.
    EXPECT_EQ(b.setStateImage(9, B), 4);  // list too short: appended
}

TEST_F(ImageButtonsTest, ImageButtonFiresOnPressOnce) {
    QVImageButton b;
    b.resize(20, 20);
    const QPixmap n = solid(Qt::white), h = solid(Qt::yellow), p = solid(Qt::blue), d = solid(Qt::gray);
    b.setImage(n, h, p, d);
    int fired = 0;
    b.setAction([&] { ++fired; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the result can be checked on the next line without an event
    // loop.
    QCoreApplication::sendEvent(&b, &press);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(b.shownImage().cacheKey(), p.cacheKey());
    QCoreApplication::sendEvent(&b, &release);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(b.state(), QVImageButton::Normal);
    b.setState(QVImageButton::Press);  // from code too
    EXPECT_EQ(fired, 2);
    b.setState(QVImageButton::Press);  // unchanged: nothing
    EXPECT_EQ(fired, 2);

    // A nil image keeps the one before.
    b.setImage(QPixmap(), QPixmap(), QPixmap(), QPixmap());
    b.setState(QVImageButton::Hot);
    EXPECT_EQ(b.shownImage().cacheKey(), h.cacheKey());

    // Disabled, a press does nothing.
    b.setBEnable(false);
    QCoreApplication::sendEvent(&b, &press);
    EXPECT_EQ(fired, 2);
    // The disabled image given at the start is still there, as the nil images did not replace it.
    EXPECT_EQ(b.shownImage().cacheKey(), d.cacheKey());
}

TEST_F(ImageButtonsTest, TextButtonTitleDarkensWhilePressed) {
    QVTextButton b;
    b.setTitleColor(Qt::white, Qt::gray);
    EXPECT_EQ(b.currentTitleColor(), QColor(Qt::white));
    b.setDown(true);
    EXPECT_EQ(b.currentTitleColor(), QColor(Qt::gray));
}

}  // namespace
}  // namespace app::uiwidget
