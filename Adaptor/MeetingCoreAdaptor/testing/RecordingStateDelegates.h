// Recording receivers of the state adaptors: each writes every message it
// receives to a CallLog as "Name(args)" (texts as they came, lists as
// "[a b]", rooms by id and name) and answers the yes/no messages with a
// value the test sets. For tests of the bridge and of the windows; main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/StateDelegates.h"
#include "Adaptor/MeetingCoreAdaptor/testing/BridgeDescribe.h"
#include "meetingcore/testing/CallLog.h"

namespace bridgetest {

class RecordingNoneStateDelegate : public NoneStateDelegate {
public:
    qvtest::CallLog log;
    void enterIntoLoginView() override { log.Add("enterIntoLoginView"); }
};

class RecordingLoginStateDelegate : public LoginStateDelegate {
public:
    qvtest::CallLog log;
    BOOL notNeedUpdateAnswer = 1;
    BOOL needUpdateAnswer = 0;

    void OnSessionClosed() override { log.Add("OnSessionClosed"); }
    void OnSessionCreateFailed() override { log.Add("OnSessionCreateFailed"); }
    BOOL OnNotNeedUpdate() override {
        log.Add("OnNotNeedUpdate");
        return notNeedUpdateAnswer;
    }
    BOOL OnNeedUpdate_updataVersion_downloadUrl(BOOL mustUpdate, std::string& updataVersion,
                                                std::vector<std::string>& downloadUrl) override {
        log.Add("OnNeedUpdate_updataVersion_downloadUrl", Describe(mustUpdate), updataVersion,
                Describe(downloadUrl));
        return needUpdateAnswer;
    }
    void OnActionResult(int64_t result) override { log.Add("OnActionResult", result); }
};

class RecordingSelectRoomStateDelegate : public SelectRoomStateDelegate {
public:
    qvtest::CallLog log;
    // The last room list received.
    std::vector<std::shared_ptr<RoomInfoObj>> rooms;

    void OnSessionClosed() override { log.Add("OnSessionClosed"); }
    void LoadRoomList(std::vector<std::shared_ptr<RoomInfoObj>>& list) override {
        rooms = list;
        log.Add("LoadRoomList", Describe(list));
    }
    void ResetRoomList() override { log.Add("ResetRoomList"); }
    void OnActionResult(int64_t result) override { log.Add("OnActionResult", result); }
};

class RecordingStartupRoomStateDelegate : public StartupRoomStateDelegate {
public:
    qvtest::CallLog log;
    BOOL passwordAnswer = 0;
    BOOL needUpdateAnswer = 0;

    void OnUserCancel() override { log.Add("OnUserCancel"); }
    void OnSessionClosed() override { log.Add("OnSessionClosed"); }
    void OnSessionCreateFailed() override { log.Add("OnSessionCreateFailed"); }
    void OnState(int64_t state) override { log.Add("OnState", state); }
    BOOL InputRoomPassword(std::string& text) override {
        log.Add("InputRoomPassword", text);
        return passwordAnswer;
    }
    BOOL OnNeedUpdate_updateVersion_lsDownloadUrl(BOOL mustUpdate, std::string& updateVersion,
                                                  std::vector<std::string>& lsDownloadUrl) override {
        log.Add("OnNeedUpdate_updateVersion_lsDownloadUrl", Describe(mustUpdate), updateVersion,
                Describe(lsDownloadUrl));
        return needUpdateAnswer;
    }
    void OnActionResult(int64_t result) override { log.Add("OnActionResult", result); }
};

}  // namespace bridgetest
