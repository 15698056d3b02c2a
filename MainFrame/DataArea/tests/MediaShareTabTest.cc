// The media-share tab offscreen with the mixer, the reception and the video
// tile faked: what starts and stops in which order, and the picture shown.
#include <gtest/gtest.h>

#include <QLabel>

#include "Adaptor/AVAdaptor/testing/FakeMediaDevices.h"
#include "Adaptor/AVAdaptor/testing/FakeMultiAVMP.h"
#include "MainFrame/DataArea/QVViewMediaShareCtrl.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/ui/testing/UiTesting.h"

namespace mainframe {
namespace {

namespace uit = platform::ui::testing;

using Log = std::vector<std::string>;

// Writes each call into the shared log in the order it arrives. Source ids count up from 1, so the
// second share in a test gets source 2.
class FakeAudio : public QVMediaShareAudio {
public:
    explicit FakeAudio(Log* log) : log_(log) {}
    // The attempt is logged even when there is no device. The increment comes before the return,
    // so a real id is never 0 and 0 can stand for "no source".
    uint64_t addSource() override {
        log_->push_back("addSource");
        return haveDevice ? ++next : 0;
    }
    void removeSource(uint64_t id) override { log_->push_back("removeSource " + std::to_string(id)); }
    // Logged as user, type, media id, source: "recv 1002 1 1 1" is user 1002, type 1, media id 1,
    // into source 1.
    void startRecvMedia(uint64_t u, int32_t t, int64_t m, uint64_t r) override {
        log_->push_back("recv " + std::to_string(u) + " " + std::to_string(t) + " " + std::to_string(m) +
                        " " + std::to_string(r));
    }
    void stopRecvMedia(uint64_t u, int32_t t, int64_t m) override {
        log_->push_back("unrecv " + std::to_string(u) + " " + std::to_string(t) + " " + std::to_string(m));
    }
    bool haveDevice = true;
    uint64_t next = 0;

private:
    Log* log_;
};

// Shares the log with FakeAudio, so a test can check the order of calls across sound and picture.
// The widget belongs to its Qt parent, which deletes it; the fake only keeps the pointer.
class FakeVideo : public QVMediaShareVideo {
public:
    FakeVideo(QWidget* parent, Log* log) : w_(new QWidget(parent)), log_(log) {}
    QWidget* widget() override { return w_; }
    void setUserVideo(int64_t u, int64_t m) override {
        log_->push_back("video " + std::to_string(u) + " " + std::to_string(m));
    }
    void startVideo() override { log_->push_back("startVideo"); }
    void stopVideo() override { log_->push_back("stopVideo"); }

private:
    QWidget* w_;
    Log* log_;
};

class MediaShareTab : public ::testing::Test {
protected:
    void SetUp() override {
        uit::ensureApplication();
        audio = std::make_shared<FakeAudio>(&log);
        tab = QVViewMediaShareCtrl::create(
            nullptr, audio, [this](QWidget* p) { return std::make_unique<FakeVideo>(p, &log); });
    }
    // Swapping empties the log, so each check sees only the calls made since the last one.
    Log take() {
        Log out;
        out.swap(log);
        return out;
    }
    // Uses isHidden because the fixture never shows the tab: isVisible would be false for a child
    // of an unshown window whatever the tab had set.
    bool tileShown() const { return !tab->view_Video->widget()->isHidden(); }
    bool pictureShown() const { return !tab->imgView_Bg->isHidden(); }

    // Declared before the tab and the audio fake, so it is destroyed after them; the fakes hold a
    // raw pointer to it.
    Log log;
    std::shared_ptr<FakeAudio> audio;
    std::shared_ptr<QVViewMediaShareCtrl> tab;
};

TEST_F(MediaShareTab, StartAndStopOrderForEachShare) {
    struct Step {
        const char* name;
        uint64_t user;
        uint8_t audio, video;
        Log calls;
        bool tile, picture;
        const char* background;
    };
    // The steps run in order on one tab, so each starts from the state the last one left. In the
    // second, source 1 and user 1002's reception are given up before source 2 is added for user
    // 1003. In the third, the video restarts although its user and id are unchanged, because a new
    // share first stops the old one whole.
    const Step steps[] = {
        {"audio only", 1002, 1, 0, {"addSource", "recv 1002 1 1 1"}, false, true, "img-mediashare-audio"},
        {"audio and video by another user replaces it",
         1003,
         2,
         3,
         {"removeSource 1", "unrecv 1002 1 1", "addSource", "recv 1003 1 2 2", "video 1003 3", "startVideo"},
         true,
         false,
         "img-mediashare-audio"},
        {"video only",
         1003,
         0,
         3,
         {"stopVideo", "removeSource 2", "unrecv 1003 1 2", "video 1003 3", "startVideo"},
         true,
         false,
         "img-mediashare-default"},
        {"another user's end changes nothing", 1002, 0, 0, {}, true, false, "img-mediashare-default"},
        {"stop", 0, 0, 0, {"stopVideo"}, false, true, "img-mediashare-default"},
        {"no user starts nothing", 0, 1, 1, {}, false, true, "img-mediashare-default"},
    };
    EXPECT_EQ(tab->backgroundName, "img-mediashare-default");
    EXPECT_FALSE(tileShown());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        tab->OnUserMediaShare(s.user, s.audio, s.video);
        EXPECT_EQ(take(), s.calls);
        EXPECT_EQ(tileShown(), s.tile);
        EXPECT_EQ(pictureShown(), s.picture);
        EXPECT_EQ(tab->backgroundName, s.background);
    }
}

// The table above cannot show this, since its stop comes when the default picture is already set.
// Here the sound is given back but the background name keeps the value the share chose.
TEST_F(MediaShareTab, AfterAnAudioOnlyShareStopsTheAudioPictureStays) {
    tab->OnUserMediaShare(1002, 1, 0);
    tab->OnUserMediaShare(0, 0, 0);
    EXPECT_EQ(take(), (Log{"addSource", "recv 1002 1 1 1", "removeSource 1", "unrecv 1002 1 1"}));
    EXPECT_EQ(tab->backgroundName, "img-mediashare-audio");
}

TEST_F(MediaShareTab, ClosingTheTabStopsTheReceptionAndTheMixerSource) {
    tab->OnUserMediaShare(1002, 1, 2);
    // Drops the calls of the start, leaving only those of the closing to compare.
    take();
    tab->onItemClosed();
    EXPECT_EQ(take(), (Log{"stopVideo", "removeSource 1", "unrecv 1002 1 1"}));
    EXPECT_EQ(tab->int_ShareUserID, 0u);
    // The first closing set the user to 0, so a second one finds no share and must not release
    // source 1 again.
    tab->onItemClosed();
    EXPECT_TRUE(take().empty());
}

// With source 0 the tab asks for no reception, and on stopping it makes neither of the two audio
// release calls.
TEST_F(MediaShareTab, WithoutAnAudioDeviceOnlyTheVideoPlays) {
    audio->haveDevice = false;
    tab->OnUserMediaShare(1002, 1, 2);
    EXPECT_EQ(take(), (Log{"addSource", "video 1002 2", "startVideo"}));
    tab->OnUserMediaShare(0, 0, 0);
    EXPECT_EQ(take(), (Log{"stopVideo"}));  // no source to remove
}

// The tab over the bridge, with the audio device and the media transport
// faked: the share's sound is asked for as audio (type 1) of its own media
// id, into the mixer source the device gave, and given back on closing.
TEST(MediaShareBridge, TheSoundIsReceivedAsAudioIntoItsOwnMixerSource) {
    uit::ensureApplication();
    avtest::FakeAudioDevice device;
    device.result = 5;  // the source id AddSource gives
    avtest::FakeMultiAVMP transport;
    CConfDataContainer* c = CConfDataContainer::getInstance();
    c->m_pAudioDevice = &device;
    c->m_pMultiAVMP = &transport;
    {
        Log log;
        auto tab = QVViewMediaShareCtrl::create(
            nullptr, nullptr, [&](QWidget* p) { return std::make_unique<FakeVideo>(p, &log); });
        tab->OnUserMediaShare(1002, 3, 0);
        tab->onItemClosed();
    }
    // The container is a singleton that outlives this test, while both fakes are locals. The
    // pointers are cleared after the inner block has destroyed the tab, so nothing later reaches a
    // dead fake.
    c->m_pAudioDevice = nullptr;
    c->m_pMultiAVMP = nullptr;
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"AddSource()", "RemoveSource(5)"}));
    // The 5 from AddSource comes back as the last argument of the start, and the stop names the
    // same user, type and media id without it.
    EXPECT_EQ(transport.Calls(),
              (std::vector<std::string>{"StartRecvMedia(1002,1,3,5)", "StopRecvMedia(1002,1,3)"}));
}

}  // namespace
}  // namespace mainframe
