// "qos.data": defaults once per process, then whatever the file sets.
#include "AVCore/avqostransfer/AVAutoAdjustParam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AVCore/avqostransfer/tests/TestSupport.h"
#include "framecore/zarivuve/tests/TiXmlParseWatch.h"

using namespace WMultiAVMP;

// The parameters are static and shared by the whole process, so what this test loads stays in
// place for tests that run later.
TEST(QosDataFile, DefaultsThenFileValues) {
    qostest::TempHome home;
    CAVAutoAdjustParam::InitParam();
    CAVAutoAdjustParam::LoadParam();  // no file: defaults stand
    AVAdjustMediaParam a = CAVAutoAdjustParam::Audio(), v = CAVAutoAdjustParam::Video();
    EXPECT_EQ(a.good.cpu, 100u);
    EXPECT_EQ(a.bad.badcount, 2u);
    EXPECT_DOUBLE_EQ(v.good.upscale, 1.1);
    EXPECT_DOUBLE_EQ(v.bad.downscale, 0.5);
    EXPECT_EQ(v.bad.badcount, 1u);
    EXPECT_EQ(v.good.plr, 10u);
    EXPECT_EQ(v.good.bplr, 15u);

    // An ofstream does not create directories, and without one the write would fail silently.
    std::filesystem::create_directories(home.Documents());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // LoadParam opens it.
    std::ofstream(home.Documents() + "/qos.data") << R"(<?xml version="1.0"?>
<root>
  <audio><autoadjust>0</autoadjust><badcond><badcount>0</badcount></badcond></audio>
  <video>
    <goodcond><plr>abc</plr><goodcount>3</goodcount><upscale>1.25</upscale><cpu>nan</cpu></goodcond>
    <badcond><downscale>inf</downscale></badcond>
  </video>
</root>)";
    CAVAutoAdjustParam::LoadParam();
    a = CAVAutoAdjustParam::Audio();
    v = CAVAutoAdjustParam::Video();
    EXPECT_EQ(a.autoadjust, 0);
    EXPECT_EQ(a.bad.badcount, 0u);
    EXPECT_EQ(a.good.goodcount, 5u);  // missing goodcond keeps its values
    EXPECT_EQ(v.good.plr, 0u);        // non-numeric text reads as 0
    EXPECT_EQ(v.good.cpu, 0u);
    EXPECT_EQ(v.good.goodcount, 3u);
    EXPECT_DOUBLE_EQ(v.good.upscale, 1.25);
    EXPECT_DOUBLE_EQ(v.bad.downscale, 0.5);  // a factor that is no finite number is ignored
    EXPECT_EQ(v.bad.badcount, 1u);

    // Defaults are set once per process; an edited file takes effect at the next load.
    CAVAutoAdjustParam::InitParam();
    EXPECT_EQ(CAVAutoAdjustParam::Audio().autoadjust, 0);
}

// 0xF0 starts a four-byte UTF-8 character, but the file ends right there; a parser that steps on
// by the announced length would leave the buffer.
TEST(QosDataFile, AFileCutInsideACharacterChangesNothingAndIsNotReadPast) {
    qostest::TempHome home;
    CAVAutoAdjustParam::InitParam();
    // Read here rather than written as a constant, because an earlier test may have changed it: 2
    // is the default, 0 the value loaded above.
    const uint32_t before = CAVAutoAdjustParam::Audio().bad.badcount;
    std::filesystem::create_directories(home.Documents());
    std::ofstream(home.Documents() + "/qos.data") << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                                     "<root><audio><badcond><badcount>7</badcount><x>\xF0";
    zarivuvetest::TiXmlParseWatch watch;
    CAVAutoAdjustParam::LoadParam();
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
    // The complete badcount of 7 precedes the cut, yet it is not applied either, so a broken file
    // is refused as a whole.
    EXPECT_EQ(CAVAutoAdjustParam::Audio().bad.badcount, before);
}
