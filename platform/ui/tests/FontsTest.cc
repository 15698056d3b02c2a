#include "platform/ui/Fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>

#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

TEST(Fonts, HelveticaIsServedByAMetricCompatibleFace) {
    testing::ensureApplication();
    const QFont f = helveticaFont(12);
    EXPECT_TRUE(QFontInfo(f).family().startsWith("Nimbus Sans")) << QFontInfo(f).family().toStdString();
    EXPECT_EQ(f.pixelSize(), 12);
    // Helvetica's advance widths: "H" is 722 and "i" 222 thousandths of the size.
    const QFontMetricsF m(helveticaFont(100));
    EXPECT_NEAR(m.horizontalAdvance('H'), 72.2, 0.6);
    EXPECT_NEAR(m.horizontalAdvance('i'), 22.2, 0.6);
}

}  // namespace
}  // namespace platform::ui
