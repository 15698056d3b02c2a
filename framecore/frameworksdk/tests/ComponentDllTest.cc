/*
 * Exercises component creation and a module's entry table against g_Table, whose creators succeed,
 * fail, or report a result that does not match what they return. The tests pass the table to
 * CPDllCreateComponent2 directly or reach it through a filled ComponentDll, then check the
 * HRESULT, the out pointer and the balance of live objects. The creators build CProbe, which
 * counts its constructions and destructions in g_made and g_destroyed, while the module hooks
 * write to g_hooks. The tests share these globals, so a test that reads them resets them first.
 */
#include "framecore/frameworksdk/ComponentDll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framecore/frameworksdk/ComponentIds.h"

using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::CFrameUnknown;

namespace {

constexpr _GUID IID_IProbe = {0x7A000001, 0x2222, 0x4222, {0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x01}};
constexpr _GUID CLSID_Good = {0x7A000002, 0x2222, 0x4222, {0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x02}};
constexpr _GUID CLSID_NullOk = {0x7A000003, 0x2222, 0x4222, {0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x03}};
constexpr _GUID CLSID_NullFail = {
    0x7A000004, 0x2222, 0x4222, {0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x04}};
constexpr _GUID CLSID_ObjFail = {
    0x7A000005, 0x2222, 0x4222, {0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x05}};
constexpr _GUID CLSID_Unknown = {
    0x7A000006, 0x2222, 0x4222, {0x82, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x06}};

// Lets a test see, through the interface alone, which constructor arguments reached the object.
class IProbe : public IUnknown {
public:
    virtual IComponentFactory* Factory() = 0;
    virtual bool Aggregated() = 0;
};

// Raised by CProbe's constructor and destructor. Equal values after a call mean that no probe made
// by it is left; ObjectsActive alone could not tell whether one had been made at all.
int g_made = 0;
int g_destroyed = 0;

class CProbe : public IProbe, public CFrameUnknown {
public:
    CProbe(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("Probe", outer, factory) { ++g_made; }
    ~CProbe() override { ++g_destroyed; }
    FRAME_DECLARE_IUNKNOWN
    IComponentFactory* Factory() override { return GetComponentFactory(); }
    bool Aggregated() override { return IsAggregated(); }
    // Answers its own id and leaves the rest to the base, so a foreign id ends in E_NOINTERFACE.
    // The cast matters: the caller reads the void pointer back as IProbe*, so the address stored
    // must be that of the IProbe part.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IProbe) return GetComponentInterface(static_cast<IProbe*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
};

// Returns the object with a count of 0; the single reference the caller ends up with is taken by
// CPDllCreateComponent2, not here.
CFrameUnknown* MakeGood(IUnknown* outer, IComponentFactory* factory, int* hr) {
    *hr = S_OK;
    return new CProbe(outer, factory);
}
// Success without an object: the caller must get E_OUTOFMEMORY, never S_OK with a null interface.
CFrameUnknown* MakeNullOk(IUnknown*, IComponentFactory*, int* hr) {
    *hr = S_OK;
    return nullptr;
}
CFrameUnknown* MakeNullFail(IUnknown*, IComponentFactory*, int* hr) {
    *hr = E_INVALIDARG;
    return nullptr;
}
// Failure together with an object: the creator's code must reach the caller and the object, which
// nobody has referenced, must still be destroyed.
CFrameUnknown* MakeObjFail(IUnknown* outer, IComponentFactory* factory, int* hr) {
    *hr = E_UNEXPECTED;
    return new CProbe(outer, factory);
}
CFrameUnknown* MustNotRun(IUnknown*, IComponentFactory*, int* hr) {
    ADD_FAILURE() << "a later template of the same class was used";
    *hr = E_FAIL;
    return nullptr;
}

// The order is part of the tests. CLSID_Good first meets an entry without a creator, which must be
// passed over, then the usable entry at index 2; the entry after it fails the test if the search
// goes on.
ComponentTemplate g_Table[] = {
    {"NoClass", nullptr, nullptr, &MustNotRun},         {"NoCreator", &CLSID_Good, nullptr, nullptr},
    {"Good", &CLSID_Good, nullptr, &MakeGood},          {"GoodAgain", &CLSID_Good, nullptr, &MustNotRun},
    {"NullOk", &CLSID_NullOk, nullptr, &MakeNullOk},    {"NullFail", &CLSID_NullFail, nullptr, &MakeNullFail},
    {"ObjFail", &CLSID_ObjFail, nullptr, &MakeObjFail},
};
constexpr int kTableCount = sizeof(g_Table) / sizeof(g_Table[0]);

}  // namespace

TEST(CPDllCreateComponent2, FailuresReturnTheirCodeAndLeaveNothingAlive) {
    struct Case {
        char const* what;
        _GUID const* clsid;
        _GUID const* iid;
        HRESULT expected;
        int made;
    };
    // `made` is the number of probes the creator builds before the failure. The last row fails
    // latest: the probe is complete, but its query for IID_IComponentFactory is refused.
    const Case cases[] = {
        {"unknown class id", &CLSID_Unknown, &IID_IProbe, E_FAIL, 0},
        {"creator made nothing yet reported success", &CLSID_NullOk, &IID_IProbe, E_OUTOFMEMORY, 0},
        {"creator failed", &CLSID_NullFail, &IID_IProbe, E_INVALIDARG, 0},
        {"creator made an object and failed", &CLSID_ObjFail, &IID_IProbe, E_UNEXPECTED, 1},
        {"interface the object lacks", &CLSID_Good, &IID_IComponentFactory, E_NOINTERFACE, 1},
    };
    for (Case const& c : cases) {
        g_made = g_destroyed = 0;
        const int32_t before = CFrameBaseObject::ObjectsActive();
        // Starts as a non-null junk value, so finding null afterwards proves that the failing call
        // cleared it.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CPDllCreateComponent2(*c.clsid, *c.iid, nullptr, nullptr, &out, g_Table, kTableCount),
                  c.expected)
            << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(g_made, c.made) << c.what;
        // Each probe made must be gone again: for CLSID_ObjFail one is made and one destroyed, for
        // CLSID_NullFail both counts stay 0.
        EXPECT_EQ(g_destroyed, c.made) << c.what;
        EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before) << c.what;
    }
    EXPECT_EQ(CPDllCreateComponent2(CLSID_Good, IID_IProbe, nullptr, nullptr, nullptr, g_Table, kTableCount),
              E_POINTER);
    void* out = nullptr;
    // A null table is answered like an unknown class, even though the count claims three entries.
    EXPECT_EQ(CPDllCreateComponent2(CLSID_Good, IID_IProbe, nullptr, nullptr, &out, nullptr, 3), E_FAIL);
    // With a count of 2 the search sees only indexes 0 and 1, neither of them usable, and must
    // stop before the good entry at index 2.
    EXPECT_EQ(CPDllCreateComponent2(CLSID_Good, IID_IProbe, nullptr, nullptr, &out, g_Table, 2), E_FAIL);
}

TEST(CPDllCreateComponent2, CreatesFromTheFirstUsableTemplateWithOneReference) {
    g_made = g_destroyed = 0;
    const int32_t before = CFrameBaseObject::ObjectsActive();
    auto* factory = reinterpret_cast<IComponentFactory*>(0x1000);  // kept, never called
    IProbe* probe = nullptr;
    ASSERT_EQ(CPDllCreateComponent2(CLSID_Good, IID_IProbe, nullptr, factory,
                                    reinterpret_cast<void**>(&probe), g_Table, kTableCount),
              S_OK);
    EXPECT_EQ(g_made, 1);
    EXPECT_EQ(probe->Factory(), factory);
    EXPECT_FALSE(probe->Aggregated());
    EXPECT_EQ(CPDllCanUnloadNow(), S_FALSE);
    // A result of 0 shows that creation left exactly one reference, the caller's.
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), before);
    // The unload answer depends on all live objects in the process, so S_OK can be expected only
    // if none existed when the test began.
    if (before == 0) {
        EXPECT_EQ(CPDllCanUnloadNow(), S_OK);
    }
}

namespace {
constexpr auto CreateGood = &CPDllModule<g_Table>::CreateComponent;
constexpr auto GetTemplates = &CPDllModule<g_Table>::GetComponentObject;

// What a module's hooks saw, in order.
std::vector<std::string> g_hooks;
// Looks only at whether the factory is null, because the tests pass a made-up address that must
// not be dereferenced.
void PrepareProbe(IComponentFactory* factory) {
    g_hooks.push_back(factory ? "prepare with factory" : "prepare");
}
void ProbeUnloading(HRESULT answer) {
    g_hooks.push_back("unloading " + std::to_string(answer));
}
using HookedModule = CPDllModule<g_Table, PrepareProbe, ProbeUnloading>;
}  // namespace

TEST(ComponentDll, ModuleEntryChecksTheTableAndFillsOnlyItsPart) {
    EXPECT_EQ(CPDllFillComponentDll(nullptr, CPDllGetInfo, GetTemplates, CPDllCanUnloadNow, CreateGood),
              E_POINTER);

    ComponentDll table;
    // A fill pattern instead of zeros makes any stray write visible in the comparison with the
    // sentinel below.
    std::memset(&table, 0xAB, sizeof(table));
    // Sizes above the accepted one are refused too, even that of the larger framework table, so
    // the caller has to set cbSize to kComponentDllSize itself.
    for (uint32_t size : {0u, 39u, 41u, kFrameWorkDllSize}) {
        table.cbSize = size;
        EXPECT_EQ(CPDllFillComponentDll(&table, CPDllGetInfo, GetTemplates, CPDllCanUnloadNow, CreateGood),
                  E_FAIL)
            << size;
    }

    ComponentDll sentinel;
    std::memset(&sentinel, 0xAB, sizeof(sentinel));
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(CPDllFillComponentDll(&table, CPDllGetInfo, GetTemplates, CPDllCanUnloadNow, CreateGood), S_OK);
    // The framework's part of the table is the caller's memory, not the module's.
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&table) + kComponentDllSize,
                          reinterpret_cast<char*>(&sentinel) + kComponentDllSize,
                          kFrameWorkDllSize - kComponentDllSize),
              0);

    // `third` starts at 7 because its expected value is 0; left at 0 it could not show that
    // GetInfo wrote it.
    uint32_t version = 0, second = 0, third = 7;
    EXPECT_EQ(table.GetInfo(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);

    ComponentTemplate* templates = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(table.GetComponentObject(&templates, &count), S_OK);
    EXPECT_EQ(templates, g_Table);
    EXPECT_EQ(count, static_cast<uint32_t>(kTableCount));
    // Both out pointers are optional here, unlike the one of CPDllCreateComponent2.
    EXPECT_EQ(table.GetComponentObject(nullptr, nullptr), S_OK);

    IProbe* probe = nullptr;
    ASSERT_EQ(
        table.CreateComponent(CLSID_Good, IID_IProbe, nullptr, nullptr, reinterpret_cast<void**>(&probe)),
        S_OK);
    probe->Release();
}

TEST(CPDllModule, PrepareRunsBeforeEveryCreationAndUnloadingSeesTheAnswerReturned) {
    g_hooks.clear();
    g_made = g_destroyed = 0;
    ComponentDll table{};
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(HookedModule::Entry(&table), S_OK);
    EXPECT_EQ(table.GetInfo, &CPDllGetInfo);

    auto* factory = reinterpret_cast<IComponentFactory*>(0x1000);  // kept, never called
    void* out = nullptr;
    // A creation that finds no class runs the set-up too, as the module's
    // own create function did before it looked.
    EXPECT_EQ(table.CreateComponent(CLSID_Unknown, IID_IProbe, nullptr, nullptr, &out), E_FAIL);
    IProbe* probe = nullptr;
    ASSERT_EQ(
        table.CreateComponent(CLSID_Good, IID_IProbe, nullptr, factory, reinterpret_cast<void**>(&probe)),
        S_OK);
    EXPECT_EQ(probe->Factory(), factory);
    // Kept in a variable so that the same value can be compared with what the unloading hook
    // recorded.
    const HRESULT whileAlive = table.CanUnloadNow();
    EXPECT_EQ(whileAlive, S_FALSE);
    probe->Release();
    const HRESULT afterwards = table.CanUnloadNow();
    // Asks the shared function directly, which bypasses the hook and adds no entry to g_hooks.
    // Comparing with its answer instead of S_OK keeps the test valid while other objects are
    // alive.
    EXPECT_EQ(afterwards, CPDllCanUnloadNow());
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"prepare", "prepare with factory",
                                                 "unloading " + std::to_string(whileAlive),
                                                 "unloading " + std::to_string(afterwards)}));

    ComponentTemplate* templates = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(table.GetComponentObject(&templates, &count), S_OK);
    EXPECT_EQ(templates, g_Table);
    EXPECT_EQ(count, static_cast<uint32_t>(kTableCount));
}
