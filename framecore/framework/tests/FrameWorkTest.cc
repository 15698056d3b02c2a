/*
 * Starts and stops the framework through its host functions and checks what a start, a component
 * request, a service query and a release leave behind. The fixture gives each test a temporary
 * home folder and a registered module of one component, and records thread and object counts
 * before any start. A test that calls Start owns the factory it returns; TearDown then takes the
 * framework down before the process-wide registrations are removed. A fake network service records
 * its calls in globals, through which tests read the socket limits and make a start fail midway.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framecore/framework/CFrameWorkObject.h"
#include "framecore/framework/ComponentEntrys.h"
#include "framecore/framework/FWNetworkService.h"
#include "framecore/framework/FrameWorkHost.h"
#include "framecore/framework/tests/ThreadCount.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IIPConfig.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/zarivuve/WFile.h"

using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::CFrameUnknown;

namespace {

// A module of one component, as a component library would write it.
constexpr _GUID CLSID_TestGreeter = {
    0x6B000001, 0x3333, 0x4333, {0x83, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x01}};
// Differs from the class id in its first field, so the case table can use it as a class id that no
// module offers.
constexpr _GUID IID_ITestGreeter = {
    0x6B000002, 0x3333, 0x4333, {0x83, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x02}};

// Lets a test look from inside a component: which factory it was given, and whether services can
// be reached through it.
class ITestGreeter : public IUnknown {
public:
    // The test compares this pointer with its own factory and does not release it.
    virtual IComponentFactory* Factory() = 0;
    // Allocates through the factory's memory service, as components do.
    virtual HRESULT AllocThroughFactory(uint32_t size, uint32_t* got) = 0;
};

// Callers hold the ITestGreeter side, while CFrameUnknown keeps the factory that both methods
// below rely on. The macro supplies the IUnknown methods that the interface leaves pure.
class CTestGreeter : public ITestGreeter, public CFrameUnknown {
public:
    CTestGreeter(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("TestGreeter", outer, factory) {}
    FRAME_DECLARE_IUNKNOWN
    IComponentFactory* Factory() override { return GetComponentFactory(); }
    // Asks the factory for the allocator, takes one buffer, reads its real size and gives both
    // back. The result is that of the first step that failed, and *got is written only when a
    // buffer was obtained.
    HRESULT AllocThroughFactory(uint32_t size, uint32_t* got) override {
        IMemoryAllocator* alloc = nullptr;
        HRESULT hr =
            GetComponentFactory()->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&alloc));
        // Nothing has been acquired yet, so there is nothing to release on this path.
        if (FAILED(hr)) return hr;
        IWBuffer* buffer = nullptr;
        hr = alloc->Alloc(size, &buffer);
        if (SUCCEEDED(hr)) {
            buffer->GetBufferSize(got);
            // The buffer goes back before the allocator that produced it.
            buffer->Release();
        }
        // Reached whether or not Alloc succeeded, so a refused size does not leak the allocator
        // reference, which counts on the framework object.
        alloc->Release();
        return hr;
    }
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        // The cast picks the ITestGreeter part of the object; a bare this would be the wrong
        // address for one of the two bases once it is turned into void*.
        if (iid == IID_ITestGreeter) return GetComponentInterface(static_cast<ITestGreeter*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        // Refuses to build without a factory, because AllocThroughFactory uses it with no check of
        // its own.
        if (!factory) {
            *result = E_FAIL;
            return nullptr;
        }
        *result = S_OK;
        return new CTestGreeter(outer, factory);
    }
};

// Serves as a template argument below, so the module's functions are bound to this very array. A
// test later compares its address with the table the framework hands back.
ComponentTemplate g_ComponentTemplates_TestModule[] = {
    {"TestGreeter", &CLSID_TestGreeter, nullptr, &CTestGreeter::CreateInstance},
};

using TestModule = CPDllModule<g_ComponentTemplates_TestModule>;
HRESULT QVDll_TestModule(ComponentDll* table) {
    return TestModule::Entry(table);
}
// Reports 0x01000000, which is the 16777216 in the mismatch line that the load test looks for. The
// other two outputs are left unwritten.
HRESULT WDllGetInfo_OldModule(uint32_t* version, uint32_t*, uint32_t*) {
    *version = 0x01000000;
    return S_OK;
}
// Shares the class table and the creator with the test module and differs only in GetInfo, so the
// reported version is what gets it skipped.
HRESULT QVDll_OldModule(ComponentDll* table) {
    return CPDllFillComponentDll(table, WDllGetInfo_OldModule, TestModule::GetComponentObject,
                                 CPDllCanUnloadNow, TestModule::CreateComponent);
}

using frameworktest::ThreadCount;
using frameworktest::ThreadCountSettlingAt;

// Everything the framework logger wrote under the test's log path.
std::string ReadFrameCoreLogs(std::string const& logFolder) {
    std::string all;
    DIR* days = opendir(logFolder.c_str());
    // A missing folder gives empty text, so a test fails on its search and not on a null handle.
    if (!days) return all;
    while (dirent* day = readdir(days)) {
        // Without this, ".." would be opened as if it were a day folder.
        if (day->d_name[0] == '.') continue;
        const std::string dayPath = logFolder + "/" + day->d_name;
        DIR* files = opendir(dayPath.c_str());
        if (!files) continue;
        while (dirent* file = readdir(files)) {
            // Position 0 makes this a prefix test, which leaves out the logs of other names.
            if (std::string(file->d_name).rfind("FrameCore-", 0) != 0) continue;
            std::ifstream in(dayPath + "/" + file->d_name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        closedir(files);
    }
    closedir(days);
    return all;
}

// A network service that only records what the framework asks of it.
struct FakeNetwork : public CFrameUnknown {
    FakeNetwork(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("FakeNetwork", outer, factory) {}
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IWNetwork) {
            // Stands for the IWNetwork side; counts on the owner like one.
            *out = GetOwner();
            // The caller releases what it gets, so the reference is taken on the same object that
            // the pointer names.
            GetOwner()->AddRef();
            return S_OK;
        }
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
};
// Globals, since the service is three plain functions with no test object to write to. They keep
// their values between tests, so each test that uses them resets them first.
std::atomic<int> g_netStarts{0}, g_netStops{0};
std::atomic<uint32_t> g_netTcp{0}, g_netUdp{0};
std::atomic<bool> g_netFail{false};
FRAMEWORKSDK::CFrameUnknown* FakeNetworkCreate(IUnknown* outer, IComponentFactory* factory) {
    return new FakeNetwork(outer, factory);
}
// Records the call and the limits before deciding the result, so a start that is told to fail
// still counts as one.
HRESULT FakeNetworkStart(FRAMEWORKSDK::CFrameUnknown*, int8_t, uint32_t tcp, uint32_t udp, wchar_t const*) {
    ++g_netStarts;
    g_netTcp = tcp;
    g_netUdp = udp;
    return g_netFail ? E_FAIL : S_OK;
}
// Counted apart from starts because the framework is expected to stop the service even when its
// start failed.
void FakeNetworkStop(FRAMEWORKSDK::CFrameUnknown*) {
    ++g_netStops;
}

// Thread and object counts are kept as members because several tests compare against them after
// taking the framework down themselves.
class FrameWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvfwXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Home = tmpl;
        setenv("HOME", m_Home.c_str(), 1);
        ASSERT_EQ(FWAddComponentEntry(&QVDll_TestModule), S_OK);
        // Taken after the module is registered and before any framework runs, so a difference
        // after a release comes from the start.
        m_nThreads = ThreadCount();
        m_nObjects = CFrameBaseObject::ObjectsActive();
    }
    void TearDown() override {
        // Also runs when the test released the framework itself or never started it; a repeated
        // release returns S_OK.
        FWReleaseFrameWork();
        FWRemoveComponentEntry(&QVDll_TestModule);
        // Most tests do not add this module. Removing it here regardless keeps it out of the next
        // test when the one that did add it stops early.
        FWRemoveComponentEntry(&QVDll_OldModule);
        FWSetNetworkService(nullptr);
        // Comes last because the release still writes log lines into this folder.
        ZARIVUVE::WRemoveDirectoryEx(m_Home.c_str());
    }

    // Hands the caller a reference that it must release. The pointer stays null if the start gives
    // none, so tests assert on it before use.
    IComponentFactory* Start(int8_t runServer = 0) {
        IComponentFactory* factory = nullptr;
        const std::wstring logPath(m_Home.begin(), m_Home.end());
        EXPECT_EQ(FWInitFrameWorkFromPath(runServer, L"Quorvane", logPath.c_str(), &factory), S_OK);
        return factory;
    }

    std::string m_Home;
    int m_nThreads = 0;
    int32_t m_nObjects = 0;
};

}  // namespace

TEST_F(FrameWorkTest, CreatesComponentsByClassIdAndFailsCleanlyOtherwise) {
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(g_pFrameWork, nullptr);

    ITestGreeter* greeter = nullptr;
    ASSERT_EQ(factory->CreateComponent(CLSID_TestGreeter, IID_ITestGreeter, nullptr,
                                       reinterpret_cast<void**>(&greeter)),
              S_OK);
    EXPECT_EQ(greeter->Factory(), factory);
    uint32_t got = 0;
    EXPECT_EQ(greeter->AllocThroughFactory(129, &got), S_OK);
    // 129 is one over the 128 class, so the buffer comes from the 256 class.
    EXPECT_EQ(got, 256u);
    greeter->Release();
    // Pooled buffers are component objects too, so count from here.
    const int32_t objects = CFrameBaseObject::ObjectsActive();

    struct Case {
        char const* what;
        _GUID const* clsid;
        _GUID const* iid;
        HRESULT expected;
    };
    // The codes tell the outcomes apart: E_FAIL for a class that no module offers, E_NOINTERFACE
    // for a known class without the interface, E_OUTOFMEMORY for the framework's own class.
    const Case cases[] = {
        {"unknown class id", &IID_ITestGreeter, &IID_IUnknown, E_FAIL},
        {"interface the component lacks", &CLSID_TestGreeter, &IID_IWBuffer, E_NOINTERFACE},
        {"peer-to-peer transport, offered by no module", &CLSID_C2CTransfer, &IID_IC2CTransfer, E_FAIL},
        {"media transport not in this program", &CLSID_MultiAVMP, &IID_IMultiAVMP, E_FAIL},
        {"session manager not in this program", &CLSID_SessionManager2, &IID_ISessionManager2, E_FAIL},
        {"whiteboard not in this program", &CLSID_WMultiWhiteBoard, &IID_IWMultiWhiteBoard, E_FAIL},
        {"the framework object itself", &CLSID_FrameWork, &IID_IComponentFactory, E_OUTOFMEMORY},
    };
    for (Case const& c : cases) {
        // Starts at a non-null marker, so the null check below proves that the failing call
        // cleared the output.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->CreateComponent(*c.clsid, *c.iid, nullptr, &out), c.expected) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        // Checked in each round, so a leak is pinned to its case instead of showing up only at the
        // end.
        EXPECT_EQ(CFrameBaseObject::ObjectsActive(), objects) << c.what;
    }
    EXPECT_EQ(factory->CreateComponent(CLSID_TestGreeter, IID_ITestGreeter, nullptr, nullptr), E_POINTER);
    factory->Release();
}

TEST_F(FrameWorkTest, ServicesCountOnTheFrameworkObject) {
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    // AddRef returns the new count, so base is the resting count plus one. With a resting count of
    // n, base is n + 1; holding the allocator makes the next AddRef return n + 2, which is base +
    // 1.
    const uint32_t base = factory->AddRef();
    factory->Release();

    IMemoryAllocator* alloc = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&alloc)), S_OK);
    EXPECT_EQ(factory->AddRef(), base + 1);
    factory->Release();
    // A service answers for the framework: its IUnknown is the framework's.
    void* unkOfAlloc = nullptr;
    void* unkOfFactory = nullptr;
    ASSERT_EQ(alloc->QueryInterface(IID_IUnknown, &unkOfAlloc), S_OK);
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, &unkOfFactory), S_OK);
    // COM identity: two interfaces belong to one object exactly when their IUnknown pointers are
    // equal.
    EXPECT_EQ(unkOfAlloc, unkOfFactory);
    static_cast<IUnknown*>(unkOfAlloc)->Release();
    static_cast<IUnknown*>(unkOfFactory)->Release();
    void* back = nullptr;
    // The way back works too: a component that holds only a service can get the factory from it.
    ASSERT_EQ(alloc->QueryInterface(IID_IComponentFactory, &back), S_OK);
    EXPECT_EQ(back, factory);
    static_cast<IComponentFactory*>(back)->Release();

    // Size classes of the framework's configuration.
    IWBuffer* b = nullptr;
    ASSERT_EQ(alloc->Alloc(0x400000, &b), S_OK);
    b->Release();
    EXPECT_EQ(alloc->Alloc(0x400001, &b), E_OUTOFMEMORY);
    alloc->Release();

    IIPConfig* ips = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IIPConfig, reinterpret_cast<void**>(&ips)), S_OK);
    char list[512];
    EXPECT_EQ(ips->GetIPList(list, sizeof(list)), S_OK);
    // The loopback address must not be offered as one of the machine's addresses.
    EXPECT_EQ(std::string(list).find("127.0.0.1"), std::string::npos);
    ips->Release();

    // No network service is installed in this test.
    void* net = reinterpret_cast<void*>(0x1);
    // The marker shows that the failed query clears its output, as a failed CreateComponent does.
    EXPECT_EQ(factory->QueryInterface(IID_IWNetwork, &net), E_NOINTERFACE);
    EXPECT_EQ(net, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IMemoryAllocator, nullptr), E_POINTER);
    // Releasing below the host's reference never destroys the framework.
    EXPECT_GE(factory->Release(), 1u);
    EXPECT_NE(g_pFrameWork, nullptr);
}

TEST_F(FrameWorkTest, StartsOnceAndStopsCompletely) {
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    // A second start succeeds without effect and leaves this marker untouched. The caller gets no
    // reference from it, so there is nothing to release for it.
    IComponentFactory* second = reinterpret_cast<IComponentFactory*>(0x1);
    EXPECT_EQ(FWInitFrameWorkFromPath(0, L"Other", nullptr, &second), S_OK);
    EXPECT_EQ(second, reinterpret_cast<IComponentFactory*>(0x1));
    factory->Release();

    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_EQ(g_bFrameworkInitialized, 0);
    // With nothing running, a release is not an error.
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    EXPECT_LE(ThreadCountSettlingAt(m_nThreads), m_nThreads);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), m_nObjects);

    // And it starts again after a release.
    factory = Start(1);
    // Fails if the first release left state behind, because Start would then be taken for a
    // repeated start and return null.
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(g_pFrameWork->IsRunServer(), 1);
    factory->Release();
}

TEST_F(FrameWorkTest, StartArgumentsAreChecked) {
    EXPECT_EQ(FWInitFrameWorkFromPath(0, L"Quorvane", nullptr, nullptr), E_POINTER);
    EXPECT_EQ(g_pFrameWork, nullptr);

    // A framework object of the test's own, apart from the global one, so its argument checks can
    // be reached without the host functions.
    CFrameWorkObject framework;
    EXPECT_EQ(framework.InitFrameWork(0, nullptr, nullptr), E_INVALIDARG);
    EXPECT_FALSE(framework.IsInitialized());
    EXPECT_EQ(framework.InitFrameWork(0, L"x", nullptr), S_OK);
    // The same null name that was refused above is accepted now: the check for an earlier start
    // comes before the check of the arguments.
    EXPECT_EQ(framework.InitFrameWork(0, nullptr, nullptr), S_OK);
    EXPECT_EQ(framework.ReleaseFrameWork(), S_OK);

    EXPECT_EQ(DllGetInterface_FrameWork(IID_IComponentFactory, nullptr), E_UNEXPECTED);
    ComponentDll table{};
    table.cbSize = kComponentDllSize;
    EXPECT_EQ(QVDll_FrameWork(&table), E_FAIL);
    EXPECT_EQ(QVDll_FrameWork(nullptr), E_POINTER);
}

TEST_F(FrameWorkTest, ModulesLoadInOrderAndBadOnesAreSkipped) {
    // SetUp has already added the test module, so this one is second in order, with the same class
    // in its table.
    ASSERT_EQ(FWAddComponentEntry(&QVDll_OldModule), S_OK);
    IComponentFactory* factory = Start();
    ASSERT_NE(factory, nullptr);
    CFrameWorkObject::ComponentDllObject* dll = nullptr;
    ASSERT_EQ(g_pFrameWork->GetDllObject(CLSID_TestGreeter, &dll), S_OK);
    // The test module is found in its own (first) registration.
    ComponentTemplate* table = nullptr;
    uint32_t count = 0;
    dll->table.GetComponentObject(&table, &count);
    EXPECT_EQ(table, g_ComponentTemplates_TestModule);
    // Both modules share one class table, so the address above cannot tell them apart. GetInfo
    // can: the old module has its own.
    EXPECT_EQ(dll->table.GetInfo, &CPDllGetInfo);
    EXPECT_EQ(g_pFrameWork->GetDllObject(CLSID_TestGreeter, nullptr), E_POINTER);
    EXPECT_EQ(g_pFrameWork->GetDllObject(CLSID_C2CTransfer, &dll), E_FAIL);

    struct Seen {
        int count = 0;
        bool greeter = false;
        bool framework = false;
    } seen;
    // Captures nothing, so it converts to a plain function pointer; the counters travel through
    // the user value instead. Returning 0 lets the enumeration go on to the next class.
    auto callback = [](GUID const&, GUID const& clsid, uint64_t user) -> int {
        auto* s = reinterpret_cast<Seen*>(user);
        ++s->count;
        if (clsid == CLSID_TestGreeter) s->greeter = true;
        if (clsid == CLSID_FrameWork) s->framework = true;
        return 0;
    };
    const _GUID none{};
    EXPECT_EQ(factory->EnumCategory(none, callback, reinterpret_cast<uint64_t>(&seen)), S_OK);
    // The framework's own class, the 12 classes of the fixed modules and the
    // test module's class (the old module is not loaded).
    EXPECT_EQ(seen.count, 1 + 12 + 1);
    EXPECT_TRUE(seen.greeter);
    EXPECT_TRUE(seen.framework);
    EXPECT_EQ(factory->EnumCategory(none, nullptr, 0), E_POINTER);
    const _GUID other = CLSID_TestGreeter;
    seen = Seen{};
    EXPECT_EQ(factory->EnumCategory(other, callback, reinterpret_cast<uint64_t>(&seen)), S_OK);
    // A category that no class belongs to is not an error: the call succeeds and the callback does
    // not run.
    EXPECT_EQ(seen.count, 0);
    factory->Release();

    EXPECT_NE(ReadFrameCoreLogs(m_Home + "/log")
                  .find("TryLoadComponentDll,Version mismatch,Version = 16777216.\r\n"),
              std::string::npos);
}

TEST_F(FrameWorkTest, NetworkServiceGetsItsSocketLimits) {
    const FWNetworkService service{&FakeNetworkCreate, &FakeNetworkStart, &FakeNetworkStop};
    ASSERT_EQ(FWSetNetworkService(&service), S_OK);
    const FWNetworkService incomplete{&FakeNetworkCreate, nullptr, &FakeNetworkStop};
    // All three functions are required. The loop below shows that the refused set did not replace
    // the one installed before.
    EXPECT_EQ(FWSetNetworkService(&incomplete), E_INVALIDARG);
    g_netFail = false;
    g_netStarts = g_netStops = 0;

    // An ordinary start gives the service 1,000 TCP and 1,000 UDP sockets, a server start 10,000
    // of each.
    for (int8_t runServer : {int8_t{0}, int8_t{1}}) {
        IComponentFactory* factory = Start(runServer);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(g_netTcp, runServer ? 10000u : 1000u);
        EXPECT_EQ(g_netUdp, runServer ? 10000u : 1000u);
        void* net = nullptr;
        ASSERT_EQ(factory->QueryInterface(IID_IWNetwork, &net), S_OK);
        // The fake hands out the owner's IUnknown, so this gives back a reference on the framework
        // object.
        static_cast<IUnknown*>(net)->Release();
        factory->Release();
        // Has to happen in each round: while a framework is running, the next start would be
        // ignored and Start would return null.
        FWReleaseFrameWork();
    }
    EXPECT_EQ(g_netStarts, 2);
    EXPECT_EQ(g_netStops, 2);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), m_nObjects);
}

TEST_F(FrameWorkTest, FailedStartUndoesEveryStep) {
    const FWNetworkService service{&FakeNetworkCreate, &FakeNetworkStart, &FakeNetworkStop};
    ASSERT_EQ(FWSetNetworkService(&service), S_OK);
    g_netFail = true;
    g_netStarts = g_netStops = 0;

    IComponentFactory* factory = reinterpret_cast<IComponentFactory*>(0x1);
    const std::wstring logPath(m_Home.begin(), m_Home.end());
    // The host reports E_UNEXPECTED, not the E_FAIL that the service returned.
    EXPECT_EQ(FWInitFrameWorkFromPath(0, L"Quorvane", logPath.c_str(), &factory), E_UNEXPECTED);
    EXPECT_EQ(g_netStarts, 1);
    // The service is stopped although its start failed, so a stop function must cope with a
    // half-done start.
    EXPECT_EQ(g_netStops, 1);
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_EQ(g_bFrameworkInitialized, 0);
    EXPECT_LE(ThreadCountSettlingAt(m_nThreads), m_nThreads);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), m_nObjects);
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    // What was started before the failing step was released again, in order.
    const std::string log = ReadFrameCoreLogs(m_Home + "/log");
    const size_t failed = log.find("InitFrameWork::Init network failed,runserver = 0.\r\n");
    ASSERT_NE(failed, std::string::npos) << log;
    // Searching from the failure line on means that only release lines written after it can match,
    // each one after the line before.
    size_t at = failed;
    for (char const* line :
         {"ReleaseFrameWork::stoped timer allocator.", "ReleaseFrameWork::cleared memory.",
          "ReleaseFrameWork::released log center.", "ReleaseFrameWork::freed all components."}) {
        at = log.find(line, at);
        // Stops at the first missing line, since the next search would have no position to start
        // from.
        ASSERT_NE(at, std::string::npos) << line;
    }
    // Looks at the text read before the restart below, which writes a success line of its own.
    EXPECT_EQ(log.find("Framework init success"), std::string::npos);

    // The next start begins from scratch and succeeds.
    g_netFail = false;
    factory = Start();
    ASSERT_NE(factory, nullptr);
    factory->Release();
}
