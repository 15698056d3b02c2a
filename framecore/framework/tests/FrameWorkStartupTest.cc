// The framework as the conference core starts it: logs, components, pooled
// buffers, timers and release, end to end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/CFrameWorkObject.h"
#include "framecore/framework/ComponentEntrys.h"
#include "framecore/framework/FrameWorkHost.h"
#include "framecore/framework/TimerAllocator.h"
#include "framecore/framework/tests/ThreadCount.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/zarivuve/WFile.h"

using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::CFrameUnknown;

namespace {

constexpr _GUID CLSID_TestEcho = {
    0x6C000001, 0x4444, 0x4444, {0x84, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x01}};
constexpr _GUID IID_ITestEcho = {
    0x6C000002, 0x4444, 0x4444, {0x84, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x02}};

// Needs an id of its own because callers reach Echo through CreateComponent, which picks the
// interface by GUID and hands it back as void*.
class ITestEcho : public IUnknown {
public:
    virtual int Echo(int v) = 0;
};

// Two bases with separate jobs: ITestEcho is the table callers use, CFrameUnknown carries the
// owner, the factory and the object count. The macro has to supply the IUnknown methods that
// ITestEcho leaves pure, or the class could not be instantiated.
class CTestEcho : public ITestEcho, public CFrameUnknown {
public:
    CTestEcho(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("TestEcho", outer, factory) {}
    FRAME_DECLARE_IUNKNOWN
    int Echo(int v) override { return v; }
    // The null check comes first, since both paths below write through out. Ids other than
    // IID_ITestEcho go on to the base.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        // The cast matters: with two bases, the ITestEcho part and the CFrameUnknown part have
        // different addresses, and a void* to the wrong one would call through the wrong table.
        if (iid == IID_ITestEcho) return GetComponentInterface(static_cast<ITestEcho*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    // The outcome travels in *result next to the pointer, so it has to be set on each path.
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new CTestEcho(outer, factory);
    }
};

ComponentTemplate g_ComponentTemplates_EchoModule[] = {
    {"TestEcho", &CLSID_TestEcho, nullptr, &CTestEcho::CreateInstance},
};
// The address of this function is the key under which the module is added before the start and
// removed at the end of the test.
HRESULT QVDll_EchoModule(ComponentDll* table) {
    return CPDllModule<g_ComponentTemplates_EchoModule>::Entry(table);
}

using frameworktest::ThreadCount;
using frameworktest::ThreadCountSettlingAt;

// Gives an empty list when the path cannot be opened, which covers a folder not made yet and a
// plain file. The order is that of readdir, not sorted.
std::vector<std::string> ListFolder(std::string const& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            // Leaves out "." and "..", which would otherwise send the caller back up the tree,
            // along with hidden files.
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Every FrameCore file under the log folder, concatenated.
std::string ReadFrameCoreLogs(std::string const& logFolder, std::vector<std::string>* files = nullptr) {
    std::string all;
    for (std::string const& day : ListFolder(logFolder)) {
        for (std::string const& file : ListFolder(logFolder + "/" + day)) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (file.rfind("FrameCore-", 0) != 0) continue;
            if (files) files->push_back(day + "/" + file);
            std::ifstream in(logFolder + "/" + day + "/" + file, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            // Files are joined in folder order, so positions in the text follow time only while
            // there is a single file. The test asserts that count after the start.
            all += s.str();
        }
    }
    return all;
}

// Shared by the test thread and the thread that runs the callback, hence the atomics. The plain
// members timers and added must be set before AddTimer, after which the callback may read them.
struct TimerProbe {
    std::atomic<int> fired{0};
    std::atomic<uint32_t> id{0};
    ITimerAllocator* timers = nullptr;
    std::chrono::steady_clock::time_point added;
    // -1 means that the timer has not fired; it would fail the lower bound checked in the test.
    std::atomic<int64_t> firstAfterMs{-1};
};

// The probe's address comes back through the integer user value. The post-increment gives 0 on the
// first call only, so later calls would raise fired but leave the first delay alone.
int RemoveSelf(uint32_t timerId, uint64_t user) {
    auto* probe = reinterpret_cast<TimerProbe*>(user);
    if (probe->fired++ == 0) {
        probe->firstAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - probe->added)
                                  .count();
    }
    // Uses the id passed in, not probe->id, which the test thread may not have stored yet when the
    // callback runs.
    probe->timers->RemoveTimer(timerId);
    return 0;  // kept by its result: only the removal ends it
}

}  // namespace

TEST(FrameWorkStartup, StartsLogsCreatesAllocatesTimesAndReleases) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qvfwsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string home = tmpl;
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(FWAddComponentEntry(&QVDll_EchoModule), S_OK);
    // Both baselines are taken before the start and compared after the release, so a thread or
    // object left over by any step in between shows up.
    const int threadsBefore = ThreadCount();
    const int32_t objectsBefore = CFrameBaseObject::ObjectsActive();

    // As the conference core starts it: product name as module path, the
    // data folder as log path.
    const std::string dataFolder = home + "/Documents";
    // Widens byte by byte, which is right only for ASCII; the temporary path is plain ASCII.
    const std::wstring logPath(dataFolder.begin(), dataFolder.end());
    IComponentFactory* factory = nullptr;
    ASSERT_EQ(FWInitFrameWorkFromPath(0, L"Quorvane", logPath.c_str(), &factory), S_OK);
    ASSERT_NE(factory, nullptr);

    const std::string logFolder = dataFolder + "/log";
    std::vector<std::string> files;
    std::string log = ReadFrameCoreLogs(logFolder, &files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(log.find("FrameCore  :  InitFrameWork::Finish init log allocator.\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("FrameCore  :  InitFrameWork::Framework init success.\r\n"), std::string::npos) << log;
    // Day folder and file names as the log centre writes them.
    const std::string& file = files[0];
    // The length is 10 for the date, 1 for the slash, 10 for "FrameCore-", 8 for the time and 4
    // for ".log", 33 in all. Comparing lengths avoids depending on the clock.
    ASSERT_EQ(file.size(), std::string("2024-01-05/FrameCore-09-45-00.log").size()) << file;
    for (size_t i : {4u, 7u}) EXPECT_EQ(file[i], '-') << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".log");

    // A component of a module, and the two clean failures.
    const int32_t objects = CFrameBaseObject::ObjectsActive();
    ITestEcho* echo = nullptr;
    ASSERT_EQ(
        factory->CreateComponent(CLSID_TestEcho, IID_ITestEcho, nullptr, reinterpret_cast<void**>(&echo)),
        S_OK);
    EXPECT_EQ(echo->Echo(42), 42);
    // The running framework holds objects of its own, so the count is relative to the one taken
    // just before: one more now, and back to it after the Release.
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), objects + 1);
    echo->Release();
    void* out = nullptr;
    EXPECT_EQ(factory->CreateComponent(IID_ITestEcho, IID_ITestEcho, nullptr, &out), E_FAIL);
    // The class is known here and only the interface is wrong, hence a different code from the
    // line above. The count that follows shows that no half-made component stays behind.
    EXPECT_EQ(factory->CreateComponent(CLSID_TestEcho, IID_IWBuffer, nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), objects);

    // Pooled buffers by size class.
    IMemoryAllocator* memory = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&memory)), S_OK);
    struct SizeCase {
        uint32_t request;
        uint32_t size;
    };
    // Requests round up to a class: 1 takes the smallest, 128 fits exactly, 129 moves to 256, and
    // 0x400000 is the largest.
    for (SizeCase c :
         {SizeCase{1, 128}, SizeCase{128, 128}, SizeCase{129, 256}, SizeCase{0x400000, 0x400000}}) {
        IWBuffer* b = nullptr;
        ASSERT_EQ(memory->Alloc(c.request, &b), S_OK) << c.request;
        uint32_t size = 0;
        b->GetBufferSize(&size);
        EXPECT_EQ(size, c.size) << c.request;
        b->Release();
    }
    IWBuffer* tooBig = nullptr;
    // One byte over the largest class: 0x400001 is the 4194305 that the log line below must name.
    EXPECT_EQ(memory->Alloc(0x400001, &tooBig), E_OUTOFMEMORY);
    memory->Release();
    log = ReadFrameCoreLogs(logFolder);
    EXPECT_NE(log.find("FrameCore  :  Alloc memory failed,size 4194305 out of maxsize 4194304.\r\n"),
              std::string::npos);

    // A 2,000 ms timer whose callback removes it: it fires once, on the
    // level-1 pass after more than 1,500 ms, and never again.
    TimerProbe probe;
    ASSERT_EQ(factory->QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&probe.timers)), S_OK);
    WBASE_NOTIFY notify = MakeTimerNotify(&RemoveSelf, reinterpret_cast<uint64_t>(&probe));
    probe.added = std::chrono::steady_clock::now();
    probe.id = probe.timers->AddTimer(2000, &notify);
    ASSERT_NE(probe.id, 0u);
    // Polls 600 times at 50 ms, so a timer that does not fire fails the test after about 30
    // seconds instead of hanging it.
    for (int i = 0; i < 600 && probe.fired == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(probe.fired, 1);
    // Leaves 100 ms of slack under the 1,500 ms threshold.
    EXPECT_GE(probe.firstAfterMs, 1400);
    // Waits longer than the 2,000 ms period, so a timer that survived its removal would have time
    // to fire again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(probe.fired, 1);
    probe.timers->Release();

    // The memory and timer interfaces have been given back by now; this is the test's last
    // reference before the framework is taken down.
    factory->Release();
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    log = ReadFrameCoreLogs(logFolder);
    size_t at = 0;
    for (char const* line :
         {"ReleaseFrameWork::Released network.\r\n", "ReleaseFrameWork::stoped timer allocator.\r\n",
          "ReleaseFrameWork::cleared memory.\r\n", "ReleaseFrameWork::released log center.\r\n",
          "ReleaseFrameWork::freed all components.\r\n"}) {
        // Searching from the previous hit enforces the order of the release steps. A missing line
        // leaves the position alone, so the rest are still checked.
        const size_t found = log.find(std::string("FrameCore  :  ") + line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_LE(ThreadCountSettlingAt(threadsBefore), threadsBefore);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), objectsBefore);

    FWRemoveComponentEntry(&QVDll_EchoModule);
    ZARIVUVE::WRemoveDirectoryEx(home.c_str());
}
