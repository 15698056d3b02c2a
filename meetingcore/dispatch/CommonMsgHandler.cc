/*
 * Brings component reports, which may arrive on any thread, to one callback object on the main
 * thread. A getter fills a notification target with a message id and the handler's requester id.
 * The component later calls the static OnMsgCallback with both, and that posts them through
 * MsgMgr. MsgMgr offers the message to the registered handlers, where handleMsg checks the
 * requester and makes the matching callback call.
 */
#include "meetingcore/dispatch/CommonMsgHandler.h"

#include <atomic>

#include "meetingcore/dispatch/IConfEventCallback.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "platform/runloop/MainThread.h"

namespace {

// Starts at 1 so that 0 stays free to mean "no requester". The atomic increment keeps ids distinct
// even when handlers are created on several threads.
std::atomic<uint64_t> g_NextRequesterID{1};

// Messages that arrive through a handler's own notification targets (or, for
// 208, through the file-list dispatcher with the requester it was given):
// only the requester takes them.
bool IsAddressed(uint32_t msgId) {
    // Messages not listed here, such as MSGID_TIMER, are taken whatever requester they carry. A
    // new message that answers one handler's request needs an entry here besides its case in
    // handleMsg.
    switch (msgId) {
        case MSGID_AVMP_LOGIN:
        case MSGID_FILESRV_LOGIN:
        case MSGID_UPDATE_RESULT:
        case MSGID_CM_NOTIFY:
        case MSGID_UPLOAD_NOTIFY:
            return true;
        default:
            return false;
    }
}

}  // namespace

CommonMsgHandler::CommonMsgHandler(IConfEventCallback* callback)
    : m_pCallback(callback), m_qwRequesterID(g_NextRequesterID.fetch_add(1)) {
    // The requester id is set in the initialiser list, so it is valid before the manager can offer
    // a message.
    MsgMgr::getInstance()->addMsgHandler(this);
}

CommonMsgHandler::~CommonMsgHandler() {
    MsgMgr::getInstance()->removeMsgHandler(this);
}

// With a null callback handleMsg refuses every message.
void CommonMsgHandler::SetConfEventCallback(IConfEventCallback* callback) {
    m_pCallback = callback;
}

void CommonMsgHandler::FillNotify(WBASE_NOTIFY& notify, uint32_t msgId) {
    // Clears whatever the caller's struct held, so no old field travels along with the new target.
    notify = WBASE_NOTIFY{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &CommonMsgHandler::OnMsgCallback;
    notify.dwNotifyMsg = msgId;
    // The id and not the address of the handler: a late report then carries a number that matches
    // nobody, not a dangling pointer.
    notify.dwUserData = m_qwRequesterID;
}

void CommonMsgHandler::GetAVMPNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_AVMP_LOGIN);
}
void CommonMsgHandler::GetWBNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_WB_NOTIFY);
}
void CommonMsgHandler::GetWebNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_WEB_NOTIFY);
}
void CommonMsgHandler::GetVNCHostNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_VNCHOST_NOTIFY);
}
void CommonMsgHandler::GetVNCViewNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_VNCVIEW_NOTIFY);
}
void CommonMsgHandler::GetUpdateNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_UPDATE_RESULT);
}
void CommonMsgHandler::GetCMNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_CM_NOTIFY);
}
void CommonMsgHandler::GetUploadNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_UPLOAD_NOTIFY);
}
void CommonMsgHandler::GetRegNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_REG_RESULT);
}
void CommonMsgHandler::GetLoginNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_LOGIN_RESULT);
}
void CommonMsgHandler::GetAddMeetingNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_ADDMEETING_RESULT);
}
void CommonMsgHandler::GetMeetingLstNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_MEETINGLIST_RESULT);
}
void CommonMsgHandler::GetDelMeetingNotify(WBASE_NOTIFY& notify) {
    FillNotify(notify, MSGID_DELMEETING_RESULT);
}

int8_t CommonMsgHandler::OnMsgCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t /*reserved*/,
                                       uint64_t context) {
    // lParam passes through uint32_t so that it is not sign-extended: -1 arrives as 4294967295.
    // The context keeps all 64 bits, because handleMsg casts it back before comparing.
    MsgMgr::getInstance()->sendMsg(msgId, static_cast<uint32_t>(wParam),
                                   static_cast<int64_t>(static_cast<uint32_t>(lParam)),
                                   static_cast<int64_t>(context));
    return 1;
}

bool CommonMsgHandler::handleMsg(void* p) {
    QV_ASSERT_MAIN_THREAD();
    HandlerMsg* msg = static_cast<HandlerMsg*>(p);
    if (!msg || !m_pCallback) return false;
    // False means "not mine", so a result meant for another handler is left alone.
    if (IsAddressed(msg->message) && static_cast<uint64_t>(msg->extra) != m_qwRequesterID) return false;
    switch (msg->message) {
        case MSGID_TIMER:
            m_pCallback->OnTimer(static_cast<uint32_t>(msg->wParam));
            return true;
        case MSGID_AVMP_LOGIN:
            // Here wParam is a success flag, while the callback expects a result code: 1 becomes
            // 0, and 0 becomes 4097. The file server and update results are passed on as they
            // come.
            m_pCallback->OnAVMPLoginResult(msg->wParam != 0 ? 0 : 4097);
            return true;
        case MSGID_WEB_NOTIFY:
            // Taken without a callback call, so it counts as handled.
            return true;
        case MSGID_FILESRV_LOGIN:
            m_pCallback->OnFileServerLoginResult(static_cast<int>(msg->wParam));
            return true;
        case MSGID_UPDATE_RESULT:
            m_pCallback->OnUpdateResult(static_cast<int>(msg->wParam));
            return true;
        case MSGID_CM_NOTIFY:
            m_pCallback->OnCMNotify(msg->wParam, msg->lParam);
            return true;
        case MSGID_UPLOAD_NOTIFY:
            m_pCallback->OnUploadNotify(static_cast<uint32_t>(msg->wParam),
                                        static_cast<uint32_t>(msg->lParam));
            return true;
        case MSGID_DOWNLOAD_NOTIFY:
            m_pCallback->OnDownLoadNotify(static_cast<uint32_t>(msg->wParam),
                                          static_cast<uint32_t>(msg->lParam));
            return true;
        default:
            return false;
    }
}
