// Apart from the rest of the whiteboard wrapper: the controller's header
// brings the whiteboard's own value types, which the conference core's
// headers define as well.
#include "Adaptor/WhiteBoardAdaptor/MultiWhiteBoardAdaptor.h"
#include "MultiWhiteBoard/IWMultiWBController.h"
#include "platform/runloop/MainThread.h"

MultiWBControllerOcAdaptor::MultiWBControllerOcAdaptor(IWMultiWhiteBoard* const* current)
    : m_ppCurrent(current) {}

void MultiWBControllerOcAdaptor::setController(void* controller, IWMultiWhiteBoard* whiteBoard) {
    m_pController = controller;
    m_pWhiteBoard = whiteBoard;
}

void* MultiWBControllerOcAdaptor::vptr_IMultiWBController() const {
    QV_ASSERT_MAIN_THREAD();
    return m_pController && m_pWhiteBoard && *m_ppCurrent == m_pWhiteBoard ? m_pController : nullptr;
}

#define QV_CONTROLLER_OR(missing)                                           \
    auto* c = static_cast<IWMultiWBController*>(vptr_IMultiWBController()); \
    if (!c) return missing

int32_t MultiWBControllerOcAdaptor::getWBDocType(uint64_t wbID) {
    QV_CONTROLLER_OR(-1);
    return c->GetWBDocType(static_cast<uint32_t>(wbID));
}

int32_t MultiWBControllerOcAdaptor::getTotalPage(uint64_t wbID) {
    QV_CONTROLLER_OR(-1);
    return c->GetTotalPage(static_cast<uint32_t>(wbID));
}

int32_t MultiWBControllerOcAdaptor::getCurPage(uint64_t wbID) {
    QV_CONTROLLER_OR(-1);
    return c->GetCurPage(static_cast<uint32_t>(wbID));
}

int32_t MultiWBControllerOcAdaptor::getCurZoom(uint64_t wbID) {
    QV_CONTROLLER_OR(-1);
    return c->GetCurZoom(static_cast<uint32_t>(wbID));
}

void MultiWBControllerOcAdaptor::setCurPage(uint64_t wbID, int32_t nPage) {
    QV_CONTROLLER_OR();
    c->OnSetCurPage(static_cast<uint32_t>(wbID), nPage);
}

void MultiWBControllerOcAdaptor::setCurZoom(uint64_t wbID, int32_t nZoom) {
    QV_CONTROLLER_OR();
    c->OnSetCurZoom(static_cast<uint32_t>(wbID), nZoom);
}

void MultiWBControllerOcAdaptor::setViewBkColor(uint64_t wbID, int32_t ncolor) {
    QV_CONTROLLER_OR();
    c->OnSetViewBkColor(static_cast<uint32_t>(wbID), ncolor);
}

void MultiWBControllerOcAdaptor::setActiveWB(uint64_t wbID) {
    QV_CONTROLLER_OR();
    c->OnSelectingWB(static_cast<uint32_t>(wbID));
}
