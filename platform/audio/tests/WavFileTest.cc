/*
 * Checks the WAV writer and reader with sox as an independent party: one test has sox measure a
 * written tone, one has the reader judge files made by sox, and one gives the reader damaged input
 * next to an intact file. The fixture gives each test a fresh directory and removes it afterwards,
 * so the tests share no files. The first two need a sox program they can run.
 */
#include "platform/audio/WavFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/audio/AudioLayer.h"
#include "tests/support/AudioSignals.h"
#include "tests/support/SoxStat.h"

namespace platform::audio {
namespace {

namespace fs = std::filesystem;

class WavFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps the directories of tests running in parallel apart.
        m_dir = fs::temp_directory_path() / ("qv-wav-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// What we write, sox reads as the same tone.
TEST_F(WavFile, SoxReadsWhatTheWriterWrote) {
    const audiotest::Samples tone = audiotest::Tone(1000.0, 8192.0, kSampleRate);
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(Path("tone.wav"), error)) << error;
    // Two uneven pieces, so the file is right only if the second call continues where the first
    // stopped.
    writer.Write(tone.data(), 1000);
    writer.Write(tone.data() + 1000, tone.size() - 1000);
    writer.Close();
    const audiotest::SoxStat stat = audiotest::RunSoxStat(Path("tone.wav"));
    ASSERT_TRUE(stat.ok);
    EXPECT_NEAR(stat.lengthSeconds, 1.0, 1e-6);
    EXPECT_NEAR(stat.roughFrequency, 1000.0, 20.0);
    // The RMS of a sine is its peak over the root of two, with full scale as 1: 8192 / 32768 =
    // 0.25, which gives about 0.177.
    EXPECT_NEAR(stat.rmsAmplitude, 8192.0 / 32768.0 / std::sqrt(2.0), 0.002);
}

// Files sox writes in other formats are refused with a reason; its 16 kHz
// mono 16-bit file is read sample for sample as it wrote it.
TEST_F(WavFile, ReadsOnlyItsOwnFormat) {
    struct Case {
        const char* name;
        const char* soxFormat;
        bool accepted;
    };
    const Case cases[] = {
        {"mono16k.wav", "-r 16000 -c 1 -b 16 -e signed-integer", true},
        {"stereo.wav", "-r 16000 -c 2 -b 16 -e signed-integer", false},
        {"cd.wav", "-r 44100 -c 1 -b 16 -e signed-integer", false},
        {"eight.wav", "-r 16000 -c 1 -b 8 -e unsigned-integer", false},
        {"float.wav", "-r 16000 -c 1 -b 32 -e floating-point", false},
    };
    for (const Case& c : cases) {
        // Half a second at 16000 Hz makes the 8000 samples expected below, and volume 0.5 makes
        // the peak half of 32768, that is 16384.
        const std::string command =
            std::string("sox -n ") + c.soxFormat + " '" + Path(c.name) + "' synth 0.5 sine 440 vol 0.5";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<int16_t> samples;
        std::string error;
        EXPECT_EQ(ReadWav16kMono(Path(c.name), samples, error), c.accepted) << c.name << ": " << error;
        if (c.accepted) {
            ASSERT_EQ(samples.size(), 8000u);
            EXPECT_NEAR(audiotest::ToneAmplitude(samples, 440.0), 16384.0, 200.0);
        } else {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
}

TEST_F(WavFile, RefusesCutAndForeignFiles) {
    // A header that announces more data than the file holds.
    const audiotest::Samples tone = audiotest::Tone(440.0, 1000.0, 1600);
    {
        // Close is not called here: the writer is destroyed at the end of the scope, before the
        // file is measured and copied.
        WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(Path("whole.wav"), error));
        writer.Write(tone.data(), tone.size());
    }
    const auto whole = fs::file_size(Path("whole.wav"));
    fs::copy_file(Path("whole.wav"), Path("cut.wav"));
    // Cuts 100 bytes, or 50 samples of 16 bits, off the end and leaves the header as it was.
    fs::resize_file(Path("cut.wav"), whole - 100);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reader runs.
    std::ofstream(Path("text.wav")) << "this is not a sound file at all, it is text";
    std::ofstream(Path("empty.wav"));
    for (const char* name : {"cut.wav", "text.wav", "empty.wav", "missing.wav"}) {
        std::vector<int16_t> samples;
        std::string error;
        EXPECT_FALSE(ReadWav16kMono(Path(name), samples, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_TRUE(samples.empty()) << name;
    }
    std::vector<int16_t> samples;
    std::string error;
    // The intact file must still be accepted, which shows that the cut alone caused the refusal.
    ASSERT_TRUE(ReadWav16kMono(Path("whole.wav"), samples, error)) << error;
    EXPECT_EQ(samples, tone);
}

}  // namespace
}  // namespace platform::audio
