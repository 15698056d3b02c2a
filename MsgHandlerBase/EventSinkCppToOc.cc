#include "MsgHandlerBase/EventSinkCppToOc.h"

#include "MsgHandlerBase/MsgHandler.h"
#include "platform/runloop/MainThread.h"

EventSinkAdaptor::EventSinkAdaptor() = default;

EventSinkAdaptor::~EventSinkAdaptor() {
    m_pMsgHandler.store(nullptr);
    // Drops the queued deliveries; off the main thread it also waits for
    // one in progress, so nothing runs on a handler that is about to go.
    m_Receiver.invalidate();
}

MsgHandler* EventSinkAdaptor::pMsgHandler() const {
    return m_pMsgHandler.load();
}

void EventSinkAdaptor::setPMsgHandler(MsgHandler* handler) {
    m_pMsgHandler.store(handler);
}

bool EventSinkAdaptor::sendMsgToMainMsg(void* msg) {
    // The receiver token keeps the task from outliving this object.
    return m_Receiver.post([this, msg] { handleMsg(msg); });
}

void EventSinkAdaptor::handleMsg(void* msg) {
    QV_ASSERT_MAIN_THREAD();
    if (MsgHandler* handler = m_pMsgHandler.load()) handler->handleMsg(msg);
}

EventSinkCppToOc::EventSinkCppToOc(void* handler) : m_pAdaptor(std::make_unique<EventSinkAdaptor>()) {
    m_pAdaptor->setPMsgHandler(static_cast<MsgHandler*>(handler));
}

EventSinkCppToOc::~EventSinkCppToOc() {
    m_pAdaptor->setPMsgHandler(nullptr);
    m_pAdaptor.reset();
}

bool EventSinkCppToOc::sendMsgToMainMsg(void* msg) {
    return m_pAdaptor->sendMsgToMainMsg(msg);
}

EventSinkCppToOcWarp::EventSinkCppToOcWarp(void* handler) : m_pCppToOc(new EventSinkCppToOc(handler)) {}

EventSinkCppToOcWarp::~EventSinkCppToOcWarp() {
    delete m_pCppToOc;
    m_pCppToOc = nullptr;
}

bool EventSinkCppToOcWarp::sendMsgToMainMsg(void* msg) {
    return m_pCppToOc->sendMsgToMainMsg(msg);
}
