/*
 * Drives the transfer engine's module through its C entry point and then through the engine object
 * that the filled-in table creates. The second test binds the engine to the in-memory session
 * manager before starting any transfer, then uses the returned ids to separate starts that fail, a
 * transfer that exists and an id never given out.
 */
#include "FileMP/FileMP.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "FileMP/testing/TransferTestSupport.h"

using namespace qvtest;

namespace {

TEST(FileMPModule, EntryTableAndCreation) {
    EXPECT_EQ(QVDll_FileMP2(nullptr), E_POINTER);
    ComponentDll table{};
    // The caller states the table's size before the call; a cbSize of 12 is refused with E_FAIL.
    table.cbSize = 12;
    EXPECT_EQ(QVDll_FileMP2(&table), E_FAIL);
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(QVDll_FileMP2(&table), S_OK);
    ComponentTemplate* templates = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.GetComponentObject(&templates, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(templates[0].m_Name, "FileMP2");
    EXPECT_EQ(*templates[0].m_ClsID, CLSID_FileMP2);
    // Starts at 0, so the E_FAIL below must have been written by CreateInstance.
    int result = 0;
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, E_FAIL);
}

// Ids keep rising across failed starts; stopping an id that is gone is not
// an error, and the table answers nothing for it.
TEST(FileMPModule, TransferIdsRiseAcrossFailedStartsAndUnknownIdsAreHandled) {
    TransferHarness h;
    EngineFactory factory(&h.allocator);
    IFileMP2* engine = nullptr;
    ComponentDll table{};
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(QVDll_FileMP2(&table), S_OK);
    ASSERT_EQ(table.CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, &factory,
                                    reinterpret_cast<void**>(&engine)),
              S_OK);
    EXPECT_EQ(engine->Initialize(nullptr), E_POINTER);
    ASSERT_EQ(engine->Initialize(static_cast<ISessionManager2*>(&h.sessions)), S_OK);
    GUID guid = FileGuid();
    TempDir temp("qv-fmp");
    const std::filesystem::path dir = temp.path;
    WriteFile(dir / "a", "abc");
    // No folder: the start fails and takes id 1.
    EXPECT_EQ(
        engine->StartRecvFile(&guid, 1, 1, 41, "TCP:127.0.0.1:1", nullptr, nullptr, 0, &h.notify, nullptr),
        0u);
    // Without a server address the start also returns 0 but uses up no id, which is why the next
    // one gets 2.
    EXPECT_EQ(engine->StartSendFile(&guid, 1, 1, 41, nullptr, 0, L"/x", nullptr, &h.notify, nullptr), 0u);
    const uint32_t id = engine->StartSendFile(&guid, 1, 1, 41, "TCP:127.0.0.1:1", 0,
                                              (dir / "a").wstring().c_str(), nullptr, &h.notify, nullptr);
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(engine->GetErrorCode(99), 0u);
    EXPECT_EQ(engine->GetSubFileCount(99), 0u);
    EXPECT_EQ(engine->GetProgress(99, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(engine->TransferSubFile(99, 0, 2, 0), E_FAIL);
    // The GUID text has 38 characters and a terminator, so 8 wide characters are too few and 64
    // are enough.
    wchar_t url[8] = {};
    EXPECT_EQ(engine->GetFileUrl(99, url, 8), E_FAIL);
    // The transfer's name is the GUID's text until the server names it.
    EXPECT_EQ(engine->GetFileUrl(id, url, 8), E_OUTOFMEMORY);
    wchar_t full[64] = {};
    EXPECT_EQ(engine->GetFileUrl(id, full, 64), S_OK);
    EXPECT_EQ(std::wstring(full), L"{0123abcd-0001-0002-0304-05060708090a}");
    EXPECT_EQ(engine->StopFile(id), S_OK);
    EXPECT_EQ(engine->StopFile(id), S_OK);
    EXPECT_EQ(engine->GetProgress(id, nullptr, nullptr), E_FAIL);
    // A count of 0 shows that the stopped transfer holds no reference to the engine.
    EXPECT_EQ(engine->Release(), 0u);
}

}  // namespace
