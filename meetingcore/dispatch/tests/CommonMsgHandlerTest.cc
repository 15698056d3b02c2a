/*
 * Checks how results reported to a CommonMsgHandler find their way back to its callback. A handler
 * fills a WBASE_NOTIFY with a procedure, a message id and its own requester id; Report calls that
 * procedure as a component would, the message waits in MsgMgr, and Drain runs the main loop so
 * that the recorded calls can be compared. The tests share the MsgMgr singleton and the main loop,
 * so the fixture drains before and after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meetingcore/dispatch/CommonMsgHandler.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/testing/RecordingCallbacks.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"

namespace rl = platform::runloop;
using qvtest::RecordingConfEventCallback;
using Calls = std::vector<std::string>;

namespace {

void Drain() {
    rl::runUntilIdle();
}

// Reports the way a component does: through the target it was handed.
void Report(const WBASE_NOTIFY& notify, uint64_t wParam, int64_t lParam) {
    // A failed ASSERT leaves only this helper, not the calling test. It keeps pNotifyProc from
    // being called on a target that is not of the callback type.
    ASSERT_EQ(notify.nNotifyType, WBASE_NOTIFY_TYPE_CALLBACK);
    EXPECT_EQ(notify.pNotifyProc(notify.dwNotifyMsg, wParam, lParam, 0, notify.dwUserData), 1);
}

class CommonMsgHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override {
        Drain();
        // Checked after the drain, because a message still queued would hold its record and be
        // counted as in use.
        EXPECT_EQ(MsgMgr::getInstance()->recordsInUse(), 0u);
    }
};

// One row of the mapping table: target picks the method that fills in the WBASE_NOTIFY, and wParam
// and lParam are what the component reports. An empty expected list means the result must be
// dropped without a call.
struct MappingCase {
    const char* name;
    void (CommonMsgHandler::*target)(WBASE_NOTIFY&);
    uint64_t wParam;
    int64_t lParam;
    Calls expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << c.name;
}

class CommonMsgHandlerMapping : public CommonMsgHandlerTest,
                                public ::testing::WithParamInterface<MappingCase> {};

// Each result reported through the handler's own target becomes one call.
TEST_P(CommonMsgHandlerMapping, ResultThroughOwnTarget) {
    const MappingCase& c = GetParam();
    RecordingConfEventCallback callback;
    CommonMsgHandler handler(&callback);
    WBASE_NOTIFY notify;
    (handler.*c.target)(notify);
    EXPECT_EQ(notify.dwUserData, handler.GetRequesterID());
    Report(notify, c.wParam, c.lParam);
    EXPECT_TRUE(callback.Calls().empty()) << "never inline";
    Drain();
    EXPECT_EQ(callback.Calls(), c.expected) << c.name;
}

// A media login reports success as non-zero, so wParam 1 becomes result 0 and wParam 0 becomes
// 4097. Wider values are cut to 32 bits: 0x500000004 arrives as 4, and the CM row's lParam
// 0x1FFFFFFFF arrives as 4294967295, its low half read as unsigned.
const MappingCase kMappingCases[] = {
    {"media login failed", &CommonMsgHandler::GetAVMPNotify, 0, 0, {"OnAVMPLoginResult(4097)"}},
    {"media login succeeded", &CommonMsgHandler::GetAVMPNotify, 1, 0, {"OnAVMPLoginResult(0)"}},
    {"media login, any non-zero", &CommonMsgHandler::GetAVMPNotify, 0x7FFFFFFF, 0, {"OnAVMPLoginResult(0)"}},
    {"update result", &CommonMsgHandler::GetUpdateNotify, 3, 0, {"OnUpdateResult(3)"}},
    {"update result keeps only the low 32 bits",
     &CommonMsgHandler::GetUpdateNotify,
     0x500000004ull,
     0,
     {"OnUpdateResult(4)"}},
    {"CM notify", &CommonMsgHandler::GetCMNotify, 9, 0x1FFFFFFFFll, {"OnCMNotify(9,4294967295)"}},
    {"upload notify", &CommonMsgHandler::GetUploadNotify, 5, 6, {"OnUploadNotify(5,6)"}},
    {"whiteboard notification is acted on by none", &CommonMsgHandler::GetWBNotify, 1, 2, {}},
    {"web notification does nothing", &CommonMsgHandler::GetWebNotify, 1, 2, {}},
    {"viewer notification reaches nobody", &CommonMsgHandler::GetVNCViewNotify, 1, 2, {}},
    {"registration results are not delivered", &CommonMsgHandler::GetRegNotify, 1, 0, {}},
    {"login results are not delivered", &CommonMsgHandler::GetLoginNotify, 1, 0, {}},
    {"meeting list results are not delivered", &CommonMsgHandler::GetMeetingLstNotify, 1, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(CommonMsgHandler, CommonMsgHandlerMapping, ::testing::ValuesIn(kMappingCases),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the index is used rather than the row's name with its
                             // spaces and commas.
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(CommonMsgHandlerTest, TargetsCarryTheirMessageIds) {
    CommonMsgHandler handler(nullptr);
    // The ids are written out as numbers, so a change to a message constant fails here. The
    // handler can do without a callback because no message is sent.
    const std::pair<void (CommonMsgHandler::*)(WBASE_NOTIFY&), uint32_t> table[] = {
        {&CommonMsgHandler::GetAVMPNotify, 203},       {&CommonMsgHandler::GetWBNotify, 204},
        {&CommonMsgHandler::GetWebNotify, 205},        {&CommonMsgHandler::GetVNCHostNotify, 206},
        {&CommonMsgHandler::GetVNCViewNotify, 207},    {&CommonMsgHandler::GetUpdateNotify, 209},
        {&CommonMsgHandler::GetCMNotify, 210},         {&CommonMsgHandler::GetUploadNotify, 217},
        {&CommonMsgHandler::GetRegNotify, 220},        {&CommonMsgHandler::GetLoginNotify, 221},
        {&CommonMsgHandler::GetAddMeetingNotify, 222}, {&CommonMsgHandler::GetMeetingLstNotify, 223},
        {&CommonMsgHandler::GetDelMeetingNotify, 224},
    };
    for (const auto& [factory, id] : table) {
        WBASE_NOTIFY notify;
        (handler.*factory)(notify);
        EXPECT_EQ(notify.nNotifyType, WBASE_NOTIFY_TYPE_CALLBACK);
        EXPECT_EQ(notify.pNotifyProc, &CommonMsgHandler::OnMsgCallback);
        EXPECT_EQ(notify.dwNotifyMsg, id);
        EXPECT_EQ(notify.dwUserData, handler.GetRequesterID());
    }
}

// Two procedures wait at once (the container's own handler and a start-up):
// each result reaches only the one whose target reported it, and a stray
// result reaches nobody, so it can neither complete nor stall a procedure.
TEST_F(CommonMsgHandlerTest, ResultsReachOnlyTheirRequester) {
    RecordingConfEventCallback first, second;
    CommonMsgHandler a(&first);
    CommonMsgHandler b(&second);
    ASSERT_NE(a.GetRequesterID(), b.GetRequesterID());
    WBASE_NOTIFY mediaA, updateB;
    a.GetAVMPNotify(mediaA);
    b.GetUpdateNotify(updateB);
    Report(mediaA, 1, 0);
    Report(updateB, 2, 0);
    // Strays: no requester, an unknown one.
    MsgMgr::getInstance()->sendMsg(MSGID_AVMP_LOGIN, 1, 0, 0);
    MsgMgr::getInstance()->sendMsg(MSGID_UPDATE_RESULT, 4, 0, 0);
    // The fourth argument is where the requester id travels: 0 names nobody, and -1 is an id that
    // neither handler holds.
    MsgMgr::getInstance()->sendMsg(MSGID_FILESRV_LOGIN, 0, 0, -1);
    Drain();
    EXPECT_EQ(first.Calls(), Calls({"OnAVMPLoginResult(0)"}));
    EXPECT_EQ(second.Calls(), Calls({"OnUpdateResult(2)"}));
}

// A component that reports after its procedure ended: the late result is
// taken by nobody, also not by a handler made since.
TEST_F(CommonMsgHandlerTest, LateResultOfADeletedHandlerReachesNobody) {
    RecordingConfEventCallback callback;
    // Used after its handler is gone, which works because it holds a static procedure and a
    // requester id. That id must not be given out again to the handler made next, even if the new
    // object takes the old one's place on the stack, or it would receive the late result.
    WBASE_NOTIFY target;
    {
        CommonMsgHandler old(&callback);
        old.GetAVMPNotify(target);
    }
    CommonMsgHandler fresh(&callback);
    Report(target, 1, 0);
    Drain();
    EXPECT_TRUE(callback.Calls().empty());
}

TEST_F(CommonMsgHandlerTest, ReportsFromWorkerThreadsArriveOnTheMainThread) {
    struct ThreadCheck : RecordingConfEventCallback {
        // A plain bool is enough: a call made inline on the worker would be over before join
        // returns, and a queued one runs inside Drain on this thread.
        bool offMain = false;
        void OnUpdateResult(int r) override {
            offMain |= !rl::isMainThread();
            RecordingConfEventCallback::OnUpdateResult(r);
        }
    } callback;
    CommonMsgHandler handler(&callback);
    WBASE_NOTIFY notify;
    handler.GetUpdateNotify(notify);
    std::thread worker([&] { Report(notify, 1, 0); });
    worker.join();
    Drain();
    EXPECT_EQ(callback.Calls(), Calls({"OnUpdateResult(1)"}));
    EXPECT_FALSE(callback.offMain);
}

TEST_F(CommonMsgHandlerTest, UnaddressedMessagesKeepTheirBroadcast) {
    RecordingConfEventCallback first, second;
    CommonMsgHandler a(&first);
    CommonMsgHandler b(&second);
    // The requester field is 0 here as well, but these two ids are not results of a request, so
    // both handlers get them. A result id with requester 0 is taken by neither.
    MsgMgr::getInstance()->sendMsg(MSGID_TIMER, 12, 0, 0);
    MsgMgr::getInstance()->sendMsg(MSGID_DOWNLOAD_NOTIFY, 3, 4, 0);
    Drain();
    const Calls expected = {"OnTimer(12)", "OnDownLoadNotify(3,4)"};
    EXPECT_EQ(first.Calls(), expected);
    EXPECT_EQ(second.Calls(), expected);
}

TEST_F(CommonMsgHandlerTest, HandlerWithoutCallbackConsumesSilently) {
    CommonMsgHandler handler(nullptr);
    WBASE_NOTIFY notify;
    handler.GetAVMPNotify(notify);
    Report(notify, 1, 0);
    Drain();
    RecordingConfEventCallback callback;
    handler.SetConfEventCallback(&callback);
    // The same target is used again, now with a callback in place. Only this second report (0,
    // hence 4097) may show up; had the first been kept back, OnAVMPLoginResult(0) would come
    // before it.
    Report(notify, 0, 0);
    Drain();
    EXPECT_EQ(callback.Calls(), Calls({"OnAVMPLoginResult(4097)"}));
}

// The file server's login result travels through the file-list dispatcher
// to the procedure that started the login, unchanged as a 32-bit value.
TEST_F(CommonMsgHandlerTest, FileServerLoginResultReachesTheRequesterUnchanged) {
    RecordingConfEventCallback waiting, other;
    CommonMsgHandler startup(&waiting);
    CommonMsgHandler container(&other);
    FileNotifyDispatcher dispatcher;
    dispatcher.SetLoginRequester(startup.GetRequesterID());
    std::thread fileManager([&] {
        // 0x80004005 is 2147500037 as unsigned; the callback takes a signed value with the same
        // bits, 2147500037 - 4294967296 = -2147467259.
        EXPECT_EQ(dispatcher.OnLoginResult(77, 3, 1, 0x80004005u), 0);
        EXPECT_EQ(dispatcher.OnLoginResult(77, 3, 1, 0), 0);
    });
    fileManager.join();
    Drain();
    EXPECT_EQ(waiting.Calls(), Calls({"OnFileServerLoginResult(-2147467259)", "OnFileServerLoginResult(0)"}));
    EXPECT_TRUE(other.Calls().empty());

    // Requester 0 withdraws the request, so the result 5 below adds no third call.
    dispatcher.SetLoginRequester(0);
    dispatcher.OnLoginResult(1, 1, 1, 5);
    Drain();
    EXPECT_EQ(waiting.Calls().size(), 2u) << "a result nobody asked for reaches nobody";
}

}  // namespace
