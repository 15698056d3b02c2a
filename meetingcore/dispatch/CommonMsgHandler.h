// Results of components and services, turned into calls of one
// IConfEventCallback on the main thread. A procedure owns one handler and
// hands its notification targets to the components it starts; each target's
// context is the handler's own requester id, which travels with the posted
// message, so a handler accepts only the results it asked for. A stray
// result (of another procedure, or of one that has ended) can neither
// complete nor stall another procedure.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WNotify.h"
#include "meetingcore/dispatch/MsgHandler.h"

class IConfEventCallback;

class CommonMsgHandler : public MsgHandler {
public:
    // Registers with the message manager.
    explicit CommonMsgHandler(IConfEventCallback* callback);
    // Unregisters. Results still queued for this handler reach nobody.
    ~CommonMsgHandler();
    CommonMsgHandler(const CommonMsgHandler&) = delete;
    CommonMsgHandler& operator=(const CommonMsgHandler&) = delete;

    void SetConfEventCallback(IConfEventCallback* callback);

    // Notification targets: kind 5, OnMsgCallback, the message id of each,
    // context = GetRequesterID().
    void GetAVMPNotify(WBASE_NOTIFY& notify);
    void GetWBNotify(WBASE_NOTIFY& notify);
    void GetWebNotify(WBASE_NOTIFY& notify);
    void GetVNCHostNotify(WBASE_NOTIFY& notify);
    void GetVNCViewNotify(WBASE_NOTIFY& notify);
    void GetUpdateNotify(WBASE_NOTIFY& notify);
    void GetCMNotify(WBASE_NOTIFY& notify);
    void GetUploadNotify(WBASE_NOTIFY& notify);
    void GetRegNotify(WBASE_NOTIFY& notify);
    void GetLoginNotify(WBASE_NOTIFY& notify);
    void GetAddMeetingNotify(WBASE_NOTIFY& notify);
    void GetMeetingLstNotify(WBASE_NOTIFY& notify);
    void GetDelMeetingNotify(WBASE_NOTIFY& notify);

    // Unique in the process and never reused, so a late result of a deleted
    // handler cannot be taken by a new one. Never 0.
    uint64_t GetRequesterID() const { return m_qwRequesterID; }

    // Any thread: posts (message id, low 32 bits of wParam and lParam,
    // requester = context) and answers 1. Never touches the handler itself,
    // which may be gone by the time a component reports.
    static int8_t OnMsgCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                uint64_t context);

    bool handleMsg(void* msg) override;

private:
    void FillNotify(WBASE_NOTIFY& notify, uint32_t msgId);

    IConfEventCallback* m_pCallback;
    uint64_t m_qwRequesterID;
};
