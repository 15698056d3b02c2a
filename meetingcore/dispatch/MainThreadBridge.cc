#include "meetingcore/dispatch/MainThreadBridge.h"

#include "meetingcore/dispatch/MsgHandler.h"
#include "platform/runloop/MainThread.h"

MsgOCHandler::MsgOCHandler() = default;

MsgOCHandler::~MsgOCHandler() {
    _pMsgHandler.store(nullptr);
    // Drops what is still queued; off the main thread it also waits for a
    // delivery in progress, so nothing runs on a destroyed object.
    m_Receiver.invalidate();
}

void MsgOCHandler::setPMsgHandler(MsgHandler* handler) {
    _pMsgHandler.store(handler);
}

MsgHandler* MsgOCHandler::pMsgHandler() const {
    return _pMsgHandler.load();
}

bool MsgOCHandler::sendMsgToMainThread(void* msg) {
    // The receiver token guarantees the task never outlives this object.
    return m_Receiver.post([this, msg] { handleMsg(msg); });
}

void MsgOCHandler::handleMsg(void* msg) {
    QV_ASSERT_MAIN_THREAD();
    MsgHandler* handler = _pMsgHandler.load();
    if (handler) handler->handleMsg(msg);
}

MsgCppToOc::MsgCppToOc(void* handler) : m_pHandler(std::make_shared<MsgOCHandler>()) {
    m_pHandler->setPMsgHandler(static_cast<MsgHandler*>(handler));
}

MsgCppToOc::~MsgCppToOc() {
    m_pHandler->setPMsgHandler(nullptr);
    m_pHandler.reset();
}

bool MsgCppToOc::sendMsgToMainThread(void* msg) {
    return m_pHandler->sendMsgToMainThread(msg);
}

MsgCppToUIWrap::MsgCppToUIWrap(void* handler) : m_pCppToOc(new MsgCppToOc(handler)) {}

MsgCppToUIWrap::~MsgCppToUIWrap() {
    delete m_pCppToOc;
}

bool MsgCppToUIWrap::sendMsgToMainThread(void* msg) {
    return m_pCppToOc->sendMsgToMainThread(msg);
}
