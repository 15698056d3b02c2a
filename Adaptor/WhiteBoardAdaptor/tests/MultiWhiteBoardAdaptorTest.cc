// The whiteboard wrappers over the conference core's container and fakes of
// the component and its set controller: creation hands the delegate to the
// component and the controller to the controller wrapper, every message
// reaches its operation with its texts and records converted, and without a
// whiteboard (before create, after a failed one, after room exit) every
// message answers -1, NO or nothing and calls nothing.
#include "Adaptor/WhiteBoardAdaptor/MultiWhiteBoardAdaptor.h"

#include <gtest/gtest.h>

#include <functional>

#include "Adaptor/WhiteBoardAdaptor/testing/FakeMultiWhiteBoard.h"
#include "Adaptor/WhiteBoardAdaptor/tests/ControllerFake.h"
#include "MultiWhiteBoard/MultiWBViewProtocol.h"
#include "meetingcore/container/ConfDataContainer.h"

namespace {

using wbtest::FakeMultiWhiteBoard;

// Adds nothing: the protocol's own default bodies answer, which is where the 0 from GetWBCount in
// the last test comes from.
class DataArea : public MultiWBViewProtocol {};

// Puts the fake where the container keeps its whiteboard, so that the adaptor finds it there as it
// would in a meeting. A test simulates room exit by setting that pointer to null.
class Boards : public ::testing::Test {
protected:
    Boards() : controller(wbtest::NewController(7)) {
        fake.controller = controller;
        container.m_pWhiteBoard = &fake;
    }
    // Members are destroyed in reverse order, so fake goes before container. Clearing the pointer
    // first keeps the container's destructor from seeing a whiteboard that is already gone.
    ~Boards() override {
        container.m_pWhiteBoard = nullptr;
        wbtest::DeleteController(controller);
    }
    std::vector<std::string> ControllerCalls() { return wbtest::ControllerCalls(controller); }

    CConfDataContainer container;
    FakeMultiWhiteBoard fake;
    void* controller;
    std::shared_ptr<DataArea> area = std::make_shared<DataArea>();
};

// The container does hold a whiteboard here, yet nothing may reach it: what counts is a successful
// create, not the mere presence of a board set.
TEST_F(Boards, BeforeCreateEveryMessageAnswersAsWithoutAWhiteboard) {
    MultiWhiteBoardAdaptor a(&container);
    auto& c = *a.adaptor_MultiWBControllerOcAdaptor();
    EXPECT_EQ(a.close(1), -1);
    EXPECT_EQ(a.open("x.png"), ~uint64_t{0});
    EXPECT_EQ(a.isSupportFileExName("png"), 0);
    EXPECT_EQ(a.getFileFilter(), std::nullopt);
    EXPECT_EQ(a.getHwnd(), nullptr);
    EXPECT_EQ(c.getCurZoom(1), -1);  // the same value as the fit-width zoom
    c.setCurPage(1, 2);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(ControllerCalls().empty());
}

TEST_F(Boards, CreateHandsTheDelegateAndTheController) {
    MultiWhiteBoardAdaptor a(&container);
    ASSERT_EQ(a.create(area), 1);
    EXPECT_EQ(fake.delegate, area.get());
    // The old set is destroyed before the new one is made, on the very first create too.
    EXPECT_EQ(fake.calls[0], "Destroy()");
    EXPECT_EQ(fake.calls[1], "Create(2)");
    EXPECT_EQ(a.p_IMultiWhiteBoard(), &fake);
    auto& c = *a.adaptor_MultiWBControllerOcAdaptor();
    EXPECT_EQ(c.vptr_IMultiWBController(), controller);

    // A second create with another delegate: the component calls the new
    // one from then on, through the same adaptor object.
    auto* cpp = a.adaptor_MultiWBControllerCppAdaptor();
    auto other = std::make_shared<DataArea>();
    ASSERT_EQ(a.create(other), 1);
    EXPECT_EQ(fake.delegate, other.get());
    EXPECT_EQ(a.adaptor_MultiWBControllerCppAdaptor(), cpp);

    // A failed create leaves no controller: the old boards went with it.
    fake.createResult = static_cast<HRESULT>(0x80004005u);
    // Only createResult fails here, so the Destroy before it still succeeds. The wrapper c was
    // fetched before the failure and must lose its controller as well, which the next lines check.
    EXPECT_EQ(a.create(area), 0);
    EXPECT_EQ(a.p_IMultiWhiteBoard(), nullptr);
    EXPECT_EQ(c.vptr_IMultiWBController(), nullptr);
    EXPECT_EQ(c.getTotalPage(1), -1);
    EXPECT_EQ(a.close(1), -1);
}

// One message and its expected trace. call is compared with the last recorded line, so a row whose
// message must not reach the component repeats the call of the row before it.
struct Row {
    const char* name;
    std::function<int64_t(MultiWhiteBoardAdaptor&)> send;
    std::string call;
    int64_t result;
};

TEST_F(Boards, EveryMessageReachesItsOperation) {
    MultiWhiteBoardAdaptor a(&container);
    ASSERT_EQ(a.create(area), 1);
    // Set after create, so that the HRESULT operations now fail and the table can show that their
    // codes are handed through unchanged.
    fake.result = static_cast<HRESULT>(0x80004005u);
    auto item = std::make_shared<WFILELISTITEMObj>();
    // Eleven hexadecimal numbers, the last eight being single bytes; the component gets them as
    // {00000001-0002-0003-0405-060708090a0b}.
    item->guidFile = "1,2,3,4,5,6,7,8,9,a,b";
    item->guidParent = "0,0,0,0,0,0,0,0,0,0,0";
    item->fileDisplayName = "Plan \u00fc";
    auto share = std::make_shared<WBDocShareSettingObj>();
    // Has a bit above the low 32, so the component must see 2.
    share->nOutType = 0x100000002ll;
    share->bSaveNotify = 1;
    // 0x80004005 read as a signed 32-bit number: 2147500037 - 4294967296 = -2147467259. The
    // adaptor's int64_t must keep that sign.
    const int64_t fail = -2147467259;
    // The order of the rows matters at the end: the malformed GUID row expects the line left by
    // isSupportFileExName just above it. Wide values check the cut to 32 bits, as 0x100000005
    // arrives as 5 and the board id 0x100000003 as 3.
    const Row table[] = {
        {"setMaxCount", [](auto& w) { return w.setMaxCount(0x100000005ull); }, "SetMaxCount(5)", fail},
        {"clear", [](auto& w) { return w.clear(); }, "Clear()", fail},
        {"open", [](auto& w) { return static_cast<int64_t>(w.open("/home/u/Bild \u00e9.png")); },
         "Open(\"/home/u/Bild \u00e9.png\")", 3},
        {"open nil path", [](auto& w) { return static_cast<int64_t>(w.open("")); }, "Open(\"\")", 3},
        {"openWithFileListItem", [&](auto& w) { return static_cast<int64_t>(w.openWithFileListItem(item)); },
         "OpenItem({00000001-0002-0003-0405-060708090a0b},\"Plan \u00fc\")", 3},
        {"save", [](auto& w) { return w.save(3, 1, "/tmp/b.png"); }, "Save(3,1,\"/tmp/b.png\")", fail},
        {"close", [](auto& w) { return w.close(0x100000003ull); }, "Close(3)", fail},
        {"setAccessMode", [](auto& w) { return w.setAccessMode(2); }, "SetAccessMode(2)", fail},
        {"setLanguage", [](auto& w) { return w.setLanguage(1); }, "SetLanguage(1)", fail},
        {"setParentGuid", [](auto& w) { return w.setParentGuid("a,b,c,0,0,0,0,0,0,0,1"); },
         "SetParentGuid({0000000a-000b-000c-0000-000000000001})", fail},
        {"setDocShareSetting low 32 bits", [&](auto& w) { return w.setDocShareSetting(share); },
         "SetDocShareSetting(2,1,0)", fail},
        {"setFileFixedFolder", [](auto& w) { return w.setFileFixedFolder("/home/u/Boards"); },
         "SetFileFixedFolder(\"/home/u/Boards\")", fail},
        {"isSupportFileExName", [](auto& w) { return w.isSupportFileExName("PNG"); },
         "IsSupportFileExName(\"PNG\")", 1},
        // Malformed GUID texts never reach the component.
        {"setParentGuid malformed", [](auto& w) { return w.setParentGuid("1,2"); },
         "IsSupportFileExName(\"PNG\")", -1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.send(a), row.result);
        EXPECT_EQ(fake.Last(), row.call);
    }
    // Changed after the loop because the table's lambda uses the same item. The file GUID is still
    // well formed, so this shows that a bad parent GUID alone is enough to refuse the item.
    item->guidParent = "";
    EXPECT_EQ(a.openWithFileListItem(item), ~uint64_t{0});

    fake.filter = L"Pictures (*.png;*.jpg)|*.png;*.jpg|All|*.*";
    EXPECT_EQ(a.getFileFilter(), std::optional<std::string>("Pictures (*.png;*.jpg)|*.png;*.jpg|All|*.*"));
    // The component now answers an empty text instead of null, and the adaptor must turn that into
    // nullopt too.
    fake.filter.clear();
    fake.emptyFilter = true;
    EXPECT_EQ(a.getFileFilter(), std::nullopt);
}

TEST_F(Boards, TheControllerWrapperCutsBoardIdsAndStopsAtRoomExit) {
    MultiWhiteBoardAdaptor a(&container);
    ASSERT_EQ(a.create(area), 1);
    auto& c = *a.adaptor_MultiWBControllerOcAdaptor();
    // The id is cut to its low 32 bits, so 0x100000001 is recorded as board 1 in the list below;
    // likewise 0x200000002 becomes 2 for setActiveWB.
    EXPECT_EQ(c.getWBDocType(0x100000001ull), 7);
    EXPECT_EQ(c.getTotalPage(1), 7);
    EXPECT_EQ(c.getCurPage(1), 7);
    EXPECT_EQ(c.getCurZoom(1), 7);
    c.setCurPage(1, 3);
    c.setCurZoom(1, -2);
    c.setViewBkColor(1, 5);
    c.setActiveWB(0x200000002ull);
    EXPECT_EQ(ControllerCalls(),
              (std::vector<std::string>{"GetWBDocType(1)", "GetTotalPage(1)", "GetCurPage(1)",
                                        "GetCurZoom(1)", "OnSetCurPage(1,3)", "OnSetCurZoom(1,-2)",
                                        "OnSetViewBkColor(1,5)", "OnSelectingWB(2)"}));
    // Room exit: the container lets the whiteboard go.
    container.m_pWhiteBoard = nullptr;
    // Taken after create, which already left its own lines in the fake, so that later calls are
    // judged by growth and not by an empty list.
    const size_t before = fake.calls.size();
    EXPECT_EQ(c.getCurPage(1), -1);
    c.setCurPage(1, 1);
    EXPECT_EQ(a.close(3), -1);
    EXPECT_EQ(fake.calls.size(), before);
    EXPECT_EQ(ControllerCalls().size(), 8u);
}

TEST_F(Boards, TheDelegateOutlivesTheAdaptor) {
    // A weak_ptr does not keep the delegate alive, so it shows whether somebody else still does.
    std::weak_ptr<DataArea> weak = area;
    {
        MultiWhiteBoardAdaptor a(&container);
        ASSERT_EQ(a.create(area), 1);
    }
    // Drops the test's own reference after the adaptor has gone; from here the delegate lives only
    // if the bridge's remaining object holds it.
    area.reset();
    // The component may still call the delegate it fetched.
    EXPECT_FALSE(weak.expired());
    // fake.delegate is a raw pointer, so this call is valid only because the check above held.
    EXPECT_EQ(fake.delegate->GetWBCount(), 0);
}

}  // namespace
