// Whiteboard sharing end to end: windowless clients (qv-driver in script
// mode) in one room of qv-localservice share boards through its whiteboard
// server; pictures travel through its file server. What one client draws,
// the others hold with the same XML; a client that comes late gets the
// whole document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/E2ERoom.h"

namespace {

using qve2e::Harness;
using qve2e::Room;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Boards : public Room {
public:
    explicit Boards(Harness& h) : Room(h) {}

    // The chair gives everyone in the list the data state (the right to
    // draw and to lead the boards), each client starts its board set.
    void Start(int chair, std::vector<std::pair<int, uint32_t>> const& members) {
        for (auto [c, user] : members) {
            Do(chair, "state " + std::to_string(user) + " data 2");
            Saw(c, "Main.OnUserDataState(" + std::to_string(user) + ",2)");
        }
        for (auto [c, user] : members) {
            Do(c, "wb-start");
            SeeService("whiteboard sign-in of user " + std::to_string(user));
            SeeService("document of ");
        }
    }
    void SeeService(std::string const& text) {
        if (!h.WaitServiceLog(text)) ADD_FAILURE() << "the service never logged \"" << text << "\"";
    }
    // Opens a board and answers its id.
    std::string Open(int c, std::string const& path = "") {
        h.Send(c, "wb-open" + (path.empty() ? "" : " " + path));
        const std::string line = See(c, "driver: wb ");
        See(c, "driver: ok wb-open");
        return line.substr(line.rfind(' ') + 1);
    }
    // The objects of every page of the client's boards, as XML lines,
    // sorted; waits until there are `count` of them.
    std::vector<std::string> Objects(int c, size_t count) {
        std::vector<std::string> got;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do {
            h.Send(c, "wb-boards objects");
            See(c, "driver: ok wb-boards");
            got = Last(c, "driver: wb-obj ");
            if (got.size() == count) break;
            h.Pump(200);
        } while (std::chrono::steady_clock::now() < deadline);
        std::sort(got.begin(), got.end());
        return got;
    }
    // The lines holding `prefix` in the client's last wb-boards listing.
    std::vector<std::string> Last(int c, std::string const& prefix) {
        const std::string out = h.Output(c);
        const size_t start = out.rfind("driver: wb-boards ");
        std::vector<std::string> lines;
        if (start == std::string::npos) return lines;
        size_t at = start;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            std::string line = out.substr(at, end - at);
            if (line.find("driver: ok wb-boards") != std::string::npos) break;
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
            at = end + 1;
        }
        return lines;
    }
    // A JPEG of that size and colour, made by ffmpeg.
    fs::path Jpeg(std::string const& name, int w, int h2, std::string const& colour) {
        const fs::path p = h.Dir() / "pictures" / name;
        fs::create_directories(p.parent_path());
        const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i color=c=" + colour +
                                ":s=" + std::to_string(w) + "x" + std::to_string(h2) + " -frames:v 1 '" +
                                p.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return p;
    }
};

// One object of every kind a client can make here.
void DrawEveryKind(Boards& b, int c, std::string const& board) {
    const std::vector<std::string> draws = {
        "line 100,100 300,200",
        "arrow 120,400 320,450",
        "pencil 50,50 60,70 80,75 100,90",
        "highlighter 400,100 450,120 500,110",
        "rect 500,300 700,420",
        "roundrect 100,500 250,580",
        "ellipse 400,480 560,560",
        "hand 600,50 620,60 650,90",
    };
    for (auto const& d : draws) b.Do(c, "wb-draw " + board + " " + d);
    b.Do(c, "wb-text " + board + " 200,300 420,340 Grüße, whiteboard");
}

// Waits until every page of the client's boards shows a background picture
// of that size; the page lines of the last listing.
std::vector<std::string> PagesWithPictures(Boards& b, int c, size_t pages, std::string const& size) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    std::vector<std::string> got;
    do {
        b.h.Send(c, "wb-boards");
        b.See(c, "driver: ok wb-boards");
        got = b.Last(c, "driver: wb-page ");
        size_t ready = 0;
        for (auto const& l : got) ready += l.find("picture=" + size) != std::string::npos;
        if (got.size() == pages && ready == pages) break;
        b.h.Pump(300);
    } while (std::chrono::steady_clock::now() < deadline);
    return got;
}

void AFolderOfPicturesIsOnePagePerPicture(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    b.Start(a, {{a, qve2e::kAlice}, {bob, qve2e::kBob}});
    b.Jpeg("album/p1.jpg", 320, 240, "red");
    b.Jpeg("album/p2.jpg", 320, 240, "green");
    b.Jpeg("album/p3.jpg", 320, 240, "blue");
    const std::string board = b.Open(a, (b.h.Dir() / "pictures" / "album").string());
    b.See(bob, "WB.AddWB(" + board + ",album,1)");
    const auto pages = PagesWithPictures(b, bob, 3, "320x240");
    ASSERT_EQ(pages.size(), 3u) << b.h.Tails();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(pages[i].find("bg=p" + std::to_string(i + 1) + ".jpg picture=320x240"), std::string::npos)
            << pages[i];
}

void ARoomFileOpenedAsABoardReachesEveryone(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    b.Start(a, {{a, qve2e::kAlice}, {bob, qve2e::kBob}});
    const fs::path jpeg = b.Jpeg("plan.jpg", 500, 300, "yellow");
    b.h.Send(a, "upload " + jpeg.string());
    b.See(a, "driver: uploaded ", 60s);
    // The client that opens it looks the file up in its own list, which the
    // service's notice may reach after the upload's end.
    b.Saw(a, ",plan.jpg,");
    b.Saw(bob, ",plan.jpg,");
    b.h.Send(a, "wb-openfile plan.jpg");
    const std::string line = b.See(a, "driver: wb ");
    const std::string board = line.substr(line.rfind(' ') + 1);
    b.See(bob, "WB.AddWB(" + board + ",");
    for (int c : {a, bob}) {
        const auto pages = PagesWithPictures(b, c, 1, "500x300");
        ASSERT_EQ(pages.size(), 1u) << b.h.Tails();
        EXPECT_NE(pages[0].find("picture=500x300"), std::string::npos) << pages[0];
    }
}

struct WBScenario {
    const char* name;
    std::vector<std::string> faults;
    std::function<void(Boards&)> run;
};

void PrintTo(const WBScenario& s, std::ostream* os) {
    *os << s.name;
}

class WhiteboardE2E : public qve2e::HarnessTest<WBScenario> {
protected:
    void SetUp() override {
        HarnessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartService(GetParam().faults));
    }
};

TEST_P(WhiteboardE2E, Scenario) {
    Boards boards(*harness);
    GetParam().run(boards);
    EXPECT_EQ(harness->AllOutput().find("-1089"), std::string::npos) << "a password was printed";
}

void EveryKindAndALateJoiner(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    b.Start(a, {{a, qve2e::kAlice}, {bob, qve2e::kBob}});
    const std::string board = b.Open(a);
    b.See(bob, "WB.AddWB(" + board + ",new1,1)");
    b.Do(a, "wb-zoom " + board + " 100");
    DrawEveryKind(b, a, board);
    const auto mine = b.Objects(a, 9);
    ASSERT_EQ(mine.size(), 9u);
    EXPECT_EQ(b.Objects(bob, 9), mine);
    // A client that comes late gets the whole document.
    const int carol = b.Enter("carol");
    // Its set answers once it holds the document, the board already in it.
    b.Do(carol, "wb-start");
    b.Saw(carol, "WB.AddWB(" + board + ",new1,1)");
    EXPECT_EQ(b.Objects(carol, 9), mine);
    // One object erased, on every side.
    const std::string first = mine.front();
    const uint32_t id = Room::NumberIn(first, "ID=\"(-?[0-9]+)\"");
    b.Do(a, "wb-erase " + board + " " + std::to_string(id));
    auto rest = mine;
    rest.erase(rest.begin());
    EXPECT_EQ(b.Objects(bob, 8), rest);
    EXPECT_EQ(b.Objects(carol, 8), rest);
    // Closing the board takes it away everywhere.
    b.Do(a, "wb-close " + board);
    b.See(bob, "WB.CloseWB(" + board + ")");
    b.See(carol, "WB.CloseWB(" + board + ")");
}

void APictureBoardReachesTheOtherWithItsBackground(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    b.Start(a, {{a, qve2e::kAlice}, {bob, qve2e::kBob}});
    const fs::path jpeg = b.Jpeg("sea.jpg", 640, 480, "blue");
    const std::string board = b.Open(a, jpeg.string());
    b.See(bob, "WB.AddWB(" + board + ",sea,1)");
    // The page's background comes through the file manager.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<std::string> pages;
    do {
        b.h.Send(bob, "wb-boards");
        b.See(bob, "driver: ok wb-boards");
        pages = b.Last(bob, "driver: wb-page ");
        if (pages.size() == 1 && pages[0].find("picture=640x480") != std::string::npos) break;
        b.h.Pump(300);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(pages.size(), 1u) << b.h.Tails();
    EXPECT_NE(pages[0].find("bg=sea.jpg picture=640x480"), std::string::npos) << pages[0] << "\n"
                                                                              << b.h.Tails();
}

void EditsFromBothSidesAtOnceEndTheSameEverywhere(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    b.Start(a, {{a, qve2e::kAlice}, {bob, qve2e::kBob}});
    const std::string board = b.Open(a);
    b.See(bob, "WB.AddWB(" + board + ",new1,1)");
    b.Do(a, "wb-zoom " + board + " 100");
    // Bob's page is known once alice's page and zoom arrive.
    b.See(bob, "WB.SetCurPage(" + board + ",1)");
    b.Do(bob, "wb-zoom " + board + " 100");
    // Both sides send without waiting for each other.
    for (int i = 0; i < 10; ++i) {
        const std::string y = std::to_string(100 + 20 * i);
        b.h.Send(a, "wb-draw " + board + " line 10," + y + " 300," + y);
        b.h.Send(bob, "wb-draw " + board + " rect 400," + y + " 600," + std::to_string(110 + 20 * i));
    }
    const auto mine = b.Objects(a, 20);
    ASSERT_EQ(mine.size(), 20u) << b.h.Tails();
    EXPECT_EQ(b.Objects(bob, 20), mine);
    // The server's copy is what a newcomer gets.
    const int carol = b.Enter("carol");
    b.Do(carol, "wb-start");
    EXPECT_EQ(b.Objects(carol, 20), mine);
}

void TheSixthBoardIsRefusedAndRightsAreChecked(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    // Bob has no data state: his set follows but may not lead.
    b.Start(a, {{a, qve2e::kAlice}});
    b.Do(bob, "wb-start");
    for (int i = 1; i <= 5; ++i) b.See(bob, "WB.AddWB(" + b.Open(a) + ",new" + std::to_string(i) + ",1)");
    b.h.Send(a, "wb-open");
    b.See(a, "WB.MessageBox(wbnotmorethanfive)");
    b.See(a, "driver: error wb-open");
    b.h.Send(bob, "wb-open");
    b.See(bob, "driver: error wb-open");
}

// Commands sent right after the start are taken once the set holds the
// shared document: none is refused by the server, and the drawing arrives.
void CommandsRightAfterTheStartWaitForTheDocument(Boards& b) {
    const auto [a, bob] = b.EnterTwo();
    for (uint32_t user : {qve2e::kAlice, qve2e::kBob}) {
        b.Do(a, "state " + std::to_string(user) + " data 2");
        b.Saw(a, "Main.OnUserDataState(" + std::to_string(user) + ",2)");
    }
    b.Do(bob, "wb-start");
    b.h.Send(a, "wb-start");
    b.h.Send(a, "wb-open");
    b.h.Send(a, "wb-draw active rect 10,10 100,100");
    b.See(a, "driver: ok wb-start");
    b.See(a, "driver: ok wb-open");
    b.See(a, "driver: ok wb-draw");
    EXPECT_EQ(b.Objects(bob, 1).size(), 1u) << b.h.Tails();
    EXPECT_EQ(b.h.ServiceLog().find("refused"), std::string::npos) << b.h.ServiceLog();
}

// A set that never gets the document says so, and refuses changes.
void NoDocumentIsAFailure(Boards& b) {
    const int a = b.Enter("alice");
    b.h.Send(a, "wb-start");
    b.See(a, "driver: error wb-start: the board set got no shared document", 40s);
    b.h.Send(a, "wb-open");
    b.See(a, "driver: error wb-open: the board set has not received the shared document yet");
}

const WBScenario kScenarios[] = {
    {"EveryKindAndALateJoiner", {}, EveryKindAndALateJoiner},
    {"APictureBoardReachesTheOtherWithItsBackground", {}, APictureBoardReachesTheOtherWithItsBackground},
    {"EditsFromBothSidesAtOnceEndTheSameEverywhere", {}, EditsFromBothSidesAtOnceEndTheSameEverywhere},
    {"TheSixthBoardIsRefusedAndRightsAreChecked", {}, TheSixthBoardIsRefusedAndRightsAreChecked},
    {"UnevenChunksAndMalformedFramesDoNotHarm", {"split:5395:7", "wbbad"}, EveryKindAndALateJoiner},
    {"AFolderOfPicturesIsOnePagePerPicture", {}, AFolderOfPicturesIsOnePagePerPicture},
    {"ARoomFileOpenedAsABoardReachesEveryone", {}, ARoomFileOpenedAsABoardReachesEveryone},
    {"CommandsRightAfterTheStartWaitForTheDocument", {}, CommandsRightAfterTheStartWaitForTheDocument},
    {"NoDocumentIsAFailure", {"drop:5379"}, NoDocumentIsAFailure},
};

INSTANTIATE_TEST_SUITE_P(Boards, WhiteboardE2E, ::testing::ValuesIn(kScenarios),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
