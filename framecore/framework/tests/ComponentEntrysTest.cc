/*
 * Checks the table of component entries: the modules and class templates it offers by default, and
 * how a host replaces, adds and removes entries. The first test walks the table beside Expected
 * and calls through each entry's function table; the second edits the table, which is shared by
 * the whole process, and undoes its changes so that test order does not matter.
 */
#include "framecore/framework/ComponentEntrys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framecore/frameworksdk/ComponentIds.h"

namespace {

struct ExpectedModule {
    char const* name;
    std::vector<std::pair<std::string, _GUID>> templates;
};

// The order matters: the first test pairs these with the table by index, and the second relies on
// "AppShare" being at index 3.
const std::vector<ExpectedModule>& Expected() {
    static const std::vector<ExpectedModule> modules = {
        {"SessionManager", {{"SessionManager2", CLSID_SessionManager2}}},
        {"WAVDevice",
         {{"VideoRenderManager", CLSID_VideoRenderManager},
          {"VideoDevice", CLSID_VideoDevice},
          {"GlobalDeviceManager", CLSID_AVDevManager},
          {"AudioDevice", CLSID_AudioDevice},
          {"AudioProcessor", CLSID_AudioProcessor},
          {"AudioGroup", CLSID_AudioGroup}}},
        {"WMultiAVMP", {{"MultiAVMP", CLSID_MultiAVMP}}},
        {"AppShare", {{"VncViewMP", CLSID_VncViewMP}}},
        {"FileMP2", {{"FileMP2", CLSID_FileMP2}}},
        {"FileManager2", {{"FileManager2", CLSID_FileManager2}}},
        {"MultiWhiteBoard", {{"RUDA", CLSID_WMultiWhiteBoard}}},
    };
    return modules;
}

// Serves as an address to recognise in the table; the tests compare the pointer and do not call
// it.
HRESULT OtherEntry(ComponentDll*) {
    return E_FAIL;
}

}  // namespace

TEST(ComponentEntrys, StandInsOfferTheModulesClassesAndCreateNothing) {
    const std::vector<ComponentEntry> entries = FWGetComponentEntrys();
    // The loop below indexes entries up to g_nComponentEntrys, so a shorter table must stop the
    // test here.
    ASSERT_GE(entries.size(), static_cast<size_t>(g_nComponentEntrys));
    for (int i = 0; i < g_nComponentEntrys; ++i) {
        ExpectedModule const& want = Expected()[i];
        ComponentEntry const& entry = entries[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(entry.m_Name, want.name);
        EXPECT_TRUE(FWIsStandInEntry(entry.m_pfnEntry));

        EXPECT_EQ(entry.m_pfnEntry(nullptr), E_POINTER);
        ComponentDll table{};
        // The entry judges the table by cbSize: kFrameWorkDllSize is refused, and
        // kComponentDllSize gets the function pointers used below filled in.
        table.cbSize = kFrameWorkDllSize;
        EXPECT_EQ(entry.m_pfnEntry(&table), E_FAIL);
        table.cbSize = kComponentDllSize;
        ASSERT_EQ(entry.m_pfnEntry(&table), S_OK);

        uint32_t version = 0, second = 0, third = 0;
        EXPECT_EQ(table.GetInfo(&version, &second, &third), S_OK);
        EXPECT_EQ(version, kComponentDllVersion);

        ComponentTemplate* templates = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(table.GetComponentObject(&templates, &count), S_OK);
        ASSERT_EQ(count, want.templates.size());
        for (uint32_t t = 0; t < count; ++t) {
            EXPECT_EQ(templates[t].m_Name, want.templates[t].first);
            ASSERT_NE(templates[t].m_ClsID, nullptr);
            EXPECT_EQ(*templates[t].m_ClsID, want.templates[t].second);
            EXPECT_EQ(templates[t].m_CatID, nullptr);

            const int32_t before = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive();
            // Starts as a non-null value so that the null check below proves the failed call
            // cleared it. The object count around the call shows that no object was left behind.
            void* out = reinterpret_cast<void*>(0x1);
            EXPECT_EQ(table.CreateComponent(*templates[t].m_ClsID, IID_IUnknown, nullptr, nullptr, &out),
                      E_FAIL);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), before);
        }
    }
}

TEST(ComponentEntrys, HostInstallsRealEntriesAndAppendsOthers) {
    EXPECT_EQ(FWSetComponentEntry("NoSuchModule", OtherEntry), E_INVALIDARG);
    EXPECT_EQ(FWSetComponentEntry(nullptr, OtherEntry), E_INVALIDARG);

    ASSERT_EQ(FWSetComponentEntry("AppShare", OtherEntry), S_OK);
    EXPECT_EQ(FWGetComponentEntrys()[3].m_pfnEntry, &OtherEntry);
    // A null entry function puts the default one back, which also restores the table for other
    // tests.
    ASSERT_EQ(FWSetComponentEntry("AppShare", nullptr), S_OK);
    EXPECT_TRUE(FWIsStandInEntry(FWGetComponentEntrys()[3].m_pfnEntry));

    EXPECT_EQ(FWAddComponentEntry(nullptr), E_POINTER);
    ASSERT_EQ(FWAddComponentEntry(OtherEntry), S_OK);
    // Adding the same function twice is accepted but keeps one entry, hence the size of
    // g_nComponentEntrys + 1 below and the E_FAIL from the second removal.
    ASSERT_EQ(FWAddComponentEntry(OtherEntry), S_OK);
    std::vector<ComponentEntry> entries = FWGetComponentEntrys();
    ASSERT_EQ(entries.size(), static_cast<size_t>(g_nComponentEntrys + 1));
    EXPECT_EQ(entries.back().m_pfnEntry, &OtherEntry);
    EXPECT_EQ(FWRemoveComponentEntry(OtherEntry), S_OK);
    EXPECT_EQ(FWRemoveComponentEntry(OtherEntry), E_FAIL);
    EXPECT_EQ(FWGetComponentEntrys().size(), static_cast<size_t>(g_nComponentEntrys));
}
