/*
 * Forwards calls about drawn videos to a render manager borrowed from the data container, and
 * carries the manager's notifications back to a target. One factory takes a local camera's manager
 * and the other the remote one; afterwards videoRenderManager() rechecks the matching slot on each
 * use. Downward calls pass QV_MANAGER_OR, narrow their 64-bit arguments with Low and return
 * through Wide. Upward, RenderNotifyCallback may run on any thread and knows just a context
 * number, which it looks up to find the hop that posts the record on. The hop is made in the
 * constructor and revoked in the destructor, and that is what separates live notifications from
 * late ones.
 */
#include "Adaptor/AVAdaptor/VideoRenderManagerAdaptor.h"

#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "Adaptor/MeetingCoreAdaptor/MirrorConvert.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"

namespace qvmirror {
// Provides the qvmirror::ToMirror overload that getState uses to copy the record into its mirror;
// the field list decides what is copied.
QV_MIRROR_FILL_TO_MIRROR(VideoRender_State, VideoRender_StateObj, QV_VIDEORENDER_STATE_FIELDS)
}  // namespace qvmirror

namespace {

int64_t Wide(HRESULT hr) {
    return static_cast<int64_t>(static_cast<int32_t>(hr));
}

// Render ids and lengths are 64 bits wide in this interface and 32 in the manager. The upper half
// is dropped without a check, so 0x100000007 addresses render 7.
uint32_t Low(uint64_t v) {
    return static_cast<uint32_t>(v);
}

constexpr size_t kTextChars = 256;
// The message id of the render records.
constexpr uint32_t kRenderNotifyMsg = 200;

}  // namespace

std::shared_ptr<VideoRenderManagerAdaptor> VideoRenderManagerAdaptor::createForLocalRenderManager(
    uint64_t index, CConfDataContainer* container) {
    QV_ASSERT_MAIN_THREAD();
    if (!container) container = CConfDataContainer::getInstance();
    int32_t i = static_cast<int32_t>(index);
    // Same rule as for cameras: a negative, too large or unlisted index becomes 0, and the array
    // limit holds even if the container's count is higher.
    if (i < 0 || i >= container->m_nVideoDevCount || i >= MAX_VIDEOCHANNEL_COUNT) i = 0;
    IVideoRenderManager* manager = container->m_pLocalRenderManager[i];
    if (!manager) return nullptr;
    return std::shared_ptr<VideoRenderManagerAdaptor>(
        new VideoRenderManagerAdaptor(container, Which::kLocal, i, manager));
}

// There is a single remote manager, so the stored index is 0 and videoRenderManager() does not
// look at it.
std::shared_ptr<VideoRenderManagerAdaptor> VideoRenderManagerAdaptor::createForRemoteRenderManager(
    CConfDataContainer* container) {
    QV_ASSERT_MAIN_THREAD();
    if (!container) container = CConfDataContainer::getInstance();
    IVideoRenderManager* manager = container->m_pRemoteRenderManager;
    if (!manager) return nullptr;
    return std::shared_ptr<VideoRenderManagerAdaptor>(
        new VideoRenderManagerAdaptor(container, Which::kRemote, 0, manager));
}

// The hop is created here, not in addRender, so setTarget can be called before any render exists
// and the destructor can revoke without a null check.
VideoRenderManagerAdaptor::VideoRenderManagerAdaptor(CConfDataContainer* container, Which which,
                                                     int32_t index, IVideoRenderManager* manager)
    : m_pContainer(container),
      m_eWhich(which),
      m_nIndex(index),
      m_pVideoRenderManager(manager),
      m_pHop(bridge::NotifyHop<RenderNotifyDict>::make()) {}

VideoRenderManagerAdaptor::~VideoRenderManagerAdaptor() {
    QV_ASSERT_MAIN_THREAD();
    // Renders may still be registered with the manager and hold the context number. After the
    // revoke the lookup in RenderNotifyCallback fails for them, and they get 0 as their answer.
    m_pHop->revoke();
    m_pVideoRenderManager = nullptr;
}

IVideoRenderManager* VideoRenderManagerAdaptor::videoRenderManager() const {
    QV_ASSERT_MAIN_THREAD();
    // The slot is read anew on each call, so a manager that the container has replaced or cleared
    // is noticed at the next use and the stale pointer is not followed.
    IVideoRenderManager* current = m_eWhich == Which::kRemote ? m_pContainer->m_pRemoteRenderManager
                                                              : m_pContainer->m_pLocalRenderManager[m_nIndex];
    return current == m_pVideoRenderManager ? m_pVideoRenderManager : nullptr;
}

// Declares m in the method's scope and may return from it, so it must come before any side effect
// that should not happen without a manager.
#define QV_MANAGER_OR(missing)                     \
    IVideoRenderManager* m = videoRenderManager(); \
    if (!m) return missing

uint32_t VideoRenderManagerAdaptor::addRender(void* view, const std::weak_ptr<void>& target,
                                              RenderAction action) {
    QV_MANAGER_OR(0);
    // Set before AddRender because the manager may notify from another thread as soon as the
    // render exists. The order also means that a refused render has already replaced the target
    // and action, whereas a missing manager leaves them alone.
    m_pHop->set(target, std::move(action));
    // The record lives on this stack frame, so a manager that wants to notify later needs its own
    // copy of it.
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &VideoRenderManagerAdaptor::RenderNotifyCallback;
    notify.dwNotifyMsg = kRenderNotifyMsg;
    notify.dwUserData = m_pHop->context();
    return m->AddRender(view, &notify);
}

// Static and without access to the adaptor, since that may be destroyed on the main thread while
// this runs. The parameters are reduced to 32 bits: an lParam of -1 becomes 0xFFFFFFFF.
int8_t VideoRenderManagerAdaptor::RenderNotifyCallback(uint32_t msgID, uint64_t wParam, int64_t lParam,
                                                       uint32_t reserved, uint64_t context) {
    auto hop = bridge::NotifyContexts::find<bridge::NotifyHop<RenderNotifyDict>>(context);
    if (!hop) return 0;
    RenderNotifyDict dict;
    dict.nMsgID = msgID;
    dict.wParam = Low(wParam);
    dict.lParam = Low(static_cast<uint64_t>(lParam));
    dict.dwReserved = reserved;
    // The answer 1 says that the record was handed over for posting, not that the action has run.
    return hop->post(dict) ? 1 : 0;
}

// Needs no manager, so it asserts the thread itself and works even when the container has dropped
// the manager. The action set by addRender stays in place.
void VideoRenderManagerAdaptor::setTarget(const std::weak_ptr<void>& target) {
    QV_ASSERT_MAIN_THREAD();
    m_pHop->setTarget(target);
}

int64_t VideoRenderManagerAdaptor::setSyncTime(uint64_t renderID, PlaySyncTimeOwner* syncTime) {
    QV_MANAGER_OR(0);
    return Wide(m->SetSyncTime(Low(renderID), syncTime ? syncTime->getPlaySyncTimePtr() : nullptr));
}

int64_t VideoRenderManagerAdaptor::removeRender(uint64_t renderID) {
    QV_MANAGER_OR(0);
    return Wide(m->RemoveRender(Low(renderID)));
}

int64_t VideoRenderManagerAdaptor::write(uint64_t renderID, uint8_t* data, uint64_t dataLen) {
    QV_MANAGER_OR(0);
    return Wide(m->Write(Low(renderID), data, Low(dataLen)));
}

// The manager wants edges, not a size. With x = 10.6 and width = 20.6, left is 10 and right is 31
// (from 31.2); truncating both before adding would give 30. The edges must fit in 32 bits, as
// converting a larger double is undefined.
int64_t VideoRenderManagerAdaptor::setRenderPos(uint64_t renderID, const QVRect& rect) {
    QV_MANAGER_OR(0);
    tagRECT r{};
    r.left = static_cast<int32_t>(rect.x);
    r.top = static_cast<int32_t>(rect.y);
    r.right = static_cast<int32_t>(rect.x + rect.width);
    r.bottom = static_cast<int32_t>(rect.y + rect.height);
    return Wide(m->SetRenderPos(Low(renderID), &r));
}

int64_t VideoRenderManagerAdaptor::show(uint64_t renderID, BOOL showOrNot) {
    QV_MANAGER_OR(0);
    return Wide(m->Show(Low(renderID), showOrNot != 0));
}

int64_t VideoRenderManagerAdaptor::showText(uint64_t renderID, const std::string& text) {
    QV_MANAGER_OR(0);
    return Wide(m->ShowText(Low(renderID), bridge::Utf8ToWideBuffer(text, kTextChars).data()));
}

int64_t VideoRenderManagerAdaptor::onDraw(uint64_t renderID) {
    QV_MANAGER_OR(0);
    return Wide(m->OnDraw(Low(renderID)));
}

// The path goes through the same 256-character buffer as the texts, so it has to fit in 255 wide
// characters to arrive whole.
int64_t VideoRenderManagerAdaptor::savePicture(uint64_t renderID, const std::string& filePath) {
    QV_MANAGER_OR(0);
    return Wide(m->SavePicture(Low(renderID), bridge::Utf8ToWideBuffer(filePath, kTextChars).data()));
}

// A null state still asks the manager and returns its code; the record is then discarded.
int64_t VideoRenderManagerAdaptor::getState(uint64_t renderID,
                                            const std::shared_ptr<VideoRender_StateObj>& state) {
    QV_MANAGER_OR(0);
    VideoRender_State record{};
    const HRESULT hr = m->GetState(Low(renderID), &record);
    if (state) qvmirror::ToMirror(record, *state);
    return Wide(hr);
}

int64_t VideoRenderManagerAdaptor::showText2(uint64_t renderID, const std::string& text, uint64_t color,
                                             int32_t num, int32_t den, int32_t xPos, int32_t yPos) {
    QV_MANAGER_OR(0);
    return Wide(m->ShowText2(Low(renderID), bridge::Utf8ToWideBuffer(text, kTextChars).data(), Low(color),
                             num, den, xPos, yPos));
}

int64_t VideoRenderManagerAdaptor::showText3(uint64_t renderID, int32_t textIndex, const std::string& text,
                                             uint64_t color, int32_t num, int32_t den, int32_t xPos,
                                             int32_t yPos) {
    QV_MANAGER_OR(0);
    return Wide(m->ShowText3(Low(renderID), textIndex, bridge::Utf8ToWideBuffer(text, kTextChars).data(),
                             Low(color), num, den, xPos, yPos));
}

int64_t VideoRenderManagerAdaptor::setDisplayMode(uint64_t renderID, int32_t mode) {
    QV_MANAGER_OR(0);
    return Wide(m->SetDisplayMode(Low(renderID), mode));
}

// A null size reaches the manager as null. Otherwise a 32-bit local carries it both ways:
// 0x100000400 goes in as 1024.
int64_t VideoRenderManagerAdaptor::readLastFrame(uint64_t renderID, uint8_t* buffer, uint64_t* size) {
    QV_MANAGER_OR(0);
    uint32_t value = size ? Low(*size) : 0;
    const HRESULT hr = m->ReadLastFrame(Low(renderID), buffer, size ? &value : nullptr);
    // Runs on failure too, so a manager that writes nothing leaves the caller with the low 32 bits
    // of the original size.
    if (size) *size = value;
    return Wide(hr);
}

int64_t VideoRenderManagerAdaptor::setRawDataCallback(uint64_t, const std::weak_ptr<void>&, RenderAction) {
    QV_ASSERT_MAIN_THREAD();
    return 0;
}

int64_t VideoRenderManagerAdaptor::setRenderWnd(uint64_t renderID, void* wnd) {
    QV_MANAGER_OR(0);
    return Wide(m->SetRenderWnd(Low(renderID), wnd));
}
