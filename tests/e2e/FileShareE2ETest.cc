// File sharing end to end: two windowless clients (qv-driver in script
// mode) in one room of qv-localservice, each case with a service of its
// own. What one uploads, the other sees in the room's list and downloads;
// the copies are compared with cmp and diff -r, the service's stored
// compressed copy with gzip -t.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/E2ERoom.h"

namespace {

using qve2e::Harness;
using qve2e::Room;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long transfers get a longer bound than a single event.
constexpr auto kTransferWait = 120s;

std::string Quoted(fs::path const& p) {
    return "'" + p.string() + "'";
}

// A file of `size` bytes that does not compress (a counter through a mixing
// function), written in large pieces.
void WritePattern(fs::path const& p, size_t size, uint32_t seed) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    std::vector<uint32_t> block(1 << 16);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t done = 0; done < size;) {
        for (uint32_t& v : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = static_cast<uint32_t>(x);
        }
        const size_t n = std::min(size - done, block.size() * sizeof(uint32_t));
        out.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

void WriteText(fs::path const& p, std::string const& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class Files : public Room {
public:
    explicit Files(Harness& h) : Room(h) {}

    // Uploads the file or folder and waits for its end; the GUID of its
    // entry.
    std::string Upload(int c, fs::path const& path, std::string const& into = "") {
        h.Send(c, "upload " + path.string() + (into.empty() ? "" : "|" + into));
        const std::string started = See(c, "driver: upload ");
        const std::string guid = started.substr(started.rfind(' ') + 1);
        See(c, "driver: uploaded ", kTransferWait);
        return guid;
    }
    // Downloads the file once the client has it in its list.
    void Download(int c, std::string const& name, fs::path const& folder) {
        Listed(c, name);
        Do(c, "download " + name + "|" + folder.string());
        See(c, "driver: downloaded ", kTransferWait);
    }
    void Listed(int c, std::string const& name) { Saw(c, "}," + name + ","); }
    fs::path Src(std::string const& name) { return h.Dir() / "src" / name; }
    fs::path Into(std::string const& who) { return h.Dir() / ("got-" + who); }
};

struct FileScenario {
    const char* name;
    std::vector<std::string> faults;
    std::function<void(Files&)> run;
};

void PrintTo(const FileScenario& s, std::ostream* os) {
    *os << s.name;
}

class FileShareE2E : public qve2e::HarnessTest<FileScenario> {
protected:
    void SetUp() override {
        HarnessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartService(GetParam().faults));
    }
};

TEST_P(FileShareE2E, Scenario) {
    Files files(*harness);
    GetParam().run(files);
    EXPECT_EQ(harness->AllOutput().find("-1089"), std::string::npos) << "a password was printed";
    EXPECT_EQ(harness->ServiceLog().find("-1089"), std::string::npos) << "a password was logged";
}

// ---------------------------------------------------------------- scenarios

void LargeFileBothWays(Files& f) {
    const auto [a, b] = f.EnterTwo();
    const fs::path big = f.Src("big.bin");
    WritePattern(big, 50u << 20, 1);
    const std::string guid = f.Upload(a, big);
    f.Saw(b, "Main.OnAddFile(" + guid + ",big.bin,52428800)");
    f.Saw(a, "Main.OnAddFile(" + guid + ",big.bin,52428800)");
    f.Download(b, "big.bin", f.Into("bob"));
    EXPECT_EQ(std::system(("cmp -s " + Quoted(big) + " " + Quoted(f.Into("bob") / "big.bin")).c_str()), 0);
    // Only the finished copy is left in the folder.
    std::vector<std::string> names;
    for (auto const& e : fs::directory_iterator(f.Into("bob"))) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big.bin"});
}

void NestedFolderWithAnEmptyFileAndAnAwkwardName(Files& f) {
    const auto [a, b] = f.EnterTwo();
    const fs::path top = f.Src("Team notes");
    WritePattern(top / "a.bin", 70000, 2);
    WriteText(top / "empty.dat", "");
    WritePattern(top / "Sub Folder" / "R\xC3\xA9sum\xC3\xA9 final \xC3\xB6l.bin", 123457, 3);
    WritePattern(top / "Sub Folder" / "deeper" / "UPPER case.bin", 1000, 4);
    WriteText(top / "Sub Folder" / "deeper" / "no extension", "short");
    const std::string guid = f.Upload(a, top);
    f.Saw(b, "Main.OnAddFile(" + guid + ",Team notes,");
    f.Download(b, "Team notes", f.Into("bob"));
    EXPECT_EQ(std::system(("diff -r " + Quoted(top) + " " + Quoted(f.Into("bob"))).c_str()), 0);
    EXPECT_TRUE(fs::exists(f.Into("bob") / "empty.dat"));
}

void DocumentTypesGoUpCompressed(Files& f) {
    const auto [a, b] = f.EnterTwo();
    std::string text;
    for (int i = 0; text.size() < (2u << 20); ++i) text += "Line " + std::to_string(i) + " of the minutes.\n";
    const fs::path doc = f.Src("minutes.txt");
    WriteText(doc, text);
    const std::string guid = f.Upload(a, doc);
    // On the wire and on the server it is a gzip stream, smaller than the
    // text; GNU gzip takes the stored copy whole.
    std::smatch m;
    const std::string log = f.h.ServiceLog();
    ASSERT_TRUE(
        std::regex_search(log, m, std::regex("SendReq sub-file 0 \"minutes.txt\" ([0-9]+) bytes compressed")))
        << log;
    EXPECT_LT(std::stoul(m[1]), text.size() / 4);
    const fs::path stored = f.h.Dir() / "files" / "room-1001" / guid / "0";
    EXPECT_EQ(std::system(("gzip -t < " + Quoted(stored)).c_str()), 0);
    f.Download(b, "minutes.txt", f.Into("bob"));
    EXPECT_EQ(std::system(("cmp -s " + Quoted(doc) + " " + Quoted(f.Into("bob") / "minutes.txt")).c_str()),
              0);
}

// The fault breaks the first data channel of the upload and then the first
// of the download after 3 MB each; both go on and the copy is whole.
void AChannelKilledMidFileIsRecovered(Files& f) {
    const auto [a, b] = f.EnterTwo();
    const fs::path file = f.Src("video.bin");
    WritePattern(file, 8u << 20, 5);
    f.Upload(a, file);
    f.Download(b, "video.bin", f.Into("bob"));
    EXPECT_EQ(std::system(("cmp -s " + Quoted(file) + " " + Quoted(f.Into("bob") / "video.bin")).c_str()), 0);
    const std::string log = f.h.ServiceLog();
    size_t drops = 0;
    for (size_t at = log.find(" dropped after "); at != std::string::npos;
         at = log.find(" dropped after ", at + 1))
        ++drops;
    EXPECT_EQ(drops, 2u) << log;
}

void AHostileSubFileNameWritesNothingOutside(Files& f) {
    const auto [a, b] = f.EnterTwo();
    const fs::path file = f.Src("plain.bin");
    WritePattern(file, 1000, 6);
    f.Upload(a, file);
    f.Listed(b, "plain.bin");
    f.Do(b, "download plain.bin|" + f.Into("bob").string());
    f.See(b, "driver: transfer failed ");
    EXPECT_TRUE(f.h.WaitServiceLog("by fault rule badname"));
    for (auto const& e : fs::recursive_directory_iterator(f.h.Dir()))
        EXPECT_EQ(e.path().filename().string().find("qv-escape"), std::string::npos) << e.path();
}

void ListChangesReachBothClients(Files& f) {
    const auto [a, b] = f.EnterTwo();
    f.Do(a, "mkdir Shared");
    f.Saw(a, "Main.OnAddDir(");
    f.Saw(b, ",Shared)");
    const fs::path file = f.Src("a.txt");
    WriteText(file, "hello");
    const std::string guid = f.Upload(a, file);
    f.Saw(b, "Main.OnAddFile(" + guid + ",a.txt,");
    // Alice renames it below by name: her own list must have it first (the
    // room's notice can come after the upload's end).
    f.Saw(a, "Main.OnAddFile(" + guid + ",a.txt,");
    // Bob is neither the file's creator nor the chair.
    f.Do(b, "rename a.txt|taken.txt");
    f.See(b, "Main.OnRenameRep(" + guid + ",taken.txt,8452)");
    f.Do(a, "rename a.txt|b.txt");
    f.See(a, "Main.OnRenameRep(" + guid + ",b.txt,0)");
    f.See(b, "Main.OnRenameRep(" + guid + ",b.txt,0)");
    f.Do(a, "move b.txt|Shared");
    f.See(a, "Main.OnMoveFileRep(" + guid + ",");
    f.See(b, "Main.OnMoveFileRep(" + guid + ",");
    f.Show(b, "files", "driver: file " + guid + " file parent={");
    f.Do(a, "delete b.txt");
    f.See(a, "Main.OnDelFile(" + guid + ")");
    f.See(b, "Main.OnDelFile(" + guid + ")");
    f.Do(a, "delete Shared");
    f.See(a, "Main.OnDelDir(");
    f.See(b, "Main.OnDelDir(");
    f.Show(b, "files", "driver: files 0");
}

const FileScenario kScenarios[] = {
    {"LargeFileBothWays", {}, LargeFileBothWays},
    {"NestedFolderWithAnEmptyFileAndAnAwkwardName", {}, NestedFolderWithAnEmptyFileAndAnAwkwardName},
    {"DocumentTypesGoUpCompressed", {}, DocumentTypesGoUpCompressed},
    {"AChannelKilledMidFileIsRecovered", {"dropdata:3000000@2"}, AChannelKilledMidFileIsRecovered},
    {"AHostileSubFileNameWritesNothingOutside", {"badname"}, AHostileSubFileNameWritesNothingOutside},
    {"ListChangesReachBothClients", {}, ListChangesReachBothClients},
};

INSTANTIATE_TEST_SUITE_P(Files, FileShareE2E, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<FileScenario>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
