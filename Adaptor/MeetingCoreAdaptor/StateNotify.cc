/*
 * Delivers the core's state callbacks to the windows. A forwarding slot checks the thread, locks
 * the weak receiver, converts texts and lists into local copies where there are some, and calls
 * the matching delegate method; a yes or no answer returns to the core as a bool. Start-up and the
 * two room switches share one template body, instantiated for each of their core interfaces.
 */
#include "Adaptor/MeetingCoreAdaptor/StateNotify.h"

#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/records/RoomRecords.h"
#include "platform/runloop/MainThread.h"

namespace {

void SystemLog(const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

}  // namespace

// Every forwarding slot: the main thread, and the receiver held for the
// duration of the send.
#define QV_RECEIVER(fail)      \
    QV_ASSERT_MAIN_THREAD();   \
    auto r = this->receiver(); \
    if (!r) return fail

// ---------------------------------------------------------------- None

void NoneStateNotify::DoLoginServer() {
    // The empty argument makes the macro's last line a plain return; slots that answer a value
    // pass false instead. The macro also declares r, so it can stand only once in a scope.
    QV_RECEIVER();
    r->enterIntoLoginView();
}

void NoneStateNotify::DoStartUpRoom() {
    QV_ASSERT_MAIN_THREAD();
}

void NoneStateNotify::enterIntoLoginView() {
    QV_RECEIVER();
    r->enterIntoLoginView();
}

// ---------------------------------------------------------------- Login

void CLoginServerNotify::OnActionResult(int code) {
    QV_RECEIVER();
    r->OnActionResult(code);
}

void CLoginServerNotify::OnSessionClosed() {
    QV_RECEIVER();
    r->OnSessionClosed();
}

void CLoginServerNotify::OnSessionCreateFailed() {
    QV_RECEIVER();
    r->OnSessionCreateFailed();
}

// The core's slot returns void, so the receiver's BOOL answer is dropped here.
void CLoginServerNotify::OnNotNeedUpdate() {
    QV_RECEIVER();
    r->OnNotNeedUpdate();
}

// Without a receiver the answer is false; otherwise a non-zero BOOL becomes true. The delegate
// takes version and urls by non-const reference, but they are locals, so whatever it writes into
// them ends with this call.
bool CLoginServerNotify::OnNeedUpdate(int8_t mustUpdate, std::string newVersion,
                                      std::list<std::string>& downloadUrls) {
    QV_RECEIVER(false);
    std::string version;
    std::vector<std::string> urls;
    QVTypeConvert::CPPTOOC(newVersion, version);
    QVTypeConvert::CPPTOOC(downloadUrls, urls);
    return r->OnNeedUpdate_updataVersion_downloadUrl(mustUpdate, version, urls) != 0;
}

void CLoginServerNotify::didStartupRoom() {
    QV_ASSERT_MAIN_THREAD();
}

void CLoginServerNotify::didStartSelectRoom() {
    QV_ASSERT_MAIN_THREAD();
}

void CLoginServerNotify::didCancelLogin() {
    QV_ASSERT_MAIN_THREAD();
}

// ---------------------------------------------------------------- SelectRoom

void CSelectRoomNotify::OnActionResult(int code) {
    QV_RECEIVER();
    r->OnActionResult(code);
}

void CSelectRoomNotify::OnSessionClosed() {
    QV_RECEIVER();
    r->OnSessionClosed();
}

// An empty list is delivered too, since nothing here tests for it. The vector lives only for this
// call, but a receiver that copies a shared_ptr out of it keeps that room object alive.
void CSelectRoomNotify::LoadRoomList(std::list<RoomInfo>& rooms) {
    QV_RECEIVER();
    std::vector<std::shared_ptr<RoomInfoObj>> list;
    QVTypeConvert::CPPTOOC(rooms, list);
    r->LoadRoomList(list);
}

void CSelectRoomNotify::ResetRoomList() {
    QV_RECEIVER();
    r->ResetRoomList();
}

void CSelectRoomNotify::enterIntoStartupRoomView() {
    QV_ASSERT_MAIN_THREAD();
}

void CSelectRoomNotify::enterLoginView() {
    QV_ASSERT_MAIN_THREAD();
}

// ---------------------------------------------------------------- start-up and switches

template <typename Interface>
void StartupNotifyBase<Interface>::OnActionResult(int code) {
    QV_RECEIVER();
    r->OnActionResult(code);
}

template <typename Interface>
void StartupNotifyBase<Interface>::OnUserCancel() {
    QV_RECEIVER();
    r->OnUserCancel();
}

template <typename Interface>
void StartupNotifyBase<Interface>::OnSessionClosed() {
    QV_RECEIVER();
    r->OnSessionClosed();
}

template <typename Interface>
void StartupNotifyBase<Interface>::OnSessionCreateFailed() {
    QV_RECEIVER();
    r->OnSessionCreateFailed();
}

template <typename Interface>
void StartupNotifyBase<Interface>::OnState(int step) {
    QV_RECEIVER();
    r->OnState(step);
}

// The delegate wants a modifiable string and the core's text is const, hence the copy. Edits to it
// are discarded; only the yes or no goes back.
template <typename Interface>
bool StartupNotifyBase<Interface>::InputRoomPassword(std::string const& text) {
    QV_RECEIVER(false);
    std::string copy;
    QVTypeConvert::CPPTOOC(text, copy);
    return r->InputRoomPassword(copy) != 0;
}

template <typename Interface>
bool StartupNotifyBase<Interface>::OnNeedUpdate(int8_t mustUpdate, std::string newVersion,
                                                std::list<std::string>& downloadUrls) {
    QV_RECEIVER(false);
    std::string version;
    std::vector<std::string> urls;
    QVTypeConvert::CPPTOOC(newVersion, version);
    QVTypeConvert::CPPTOOC(downloadUrls, urls);
    return r->OnNeedUpdate_updateVersion_lsDownloadUrl(mustUpdate, version, urls) != 0;
}

// The template's members are defined only in this file, so each core interface needs its line
// here, after the definitions.
template class StartupNotifyBase<StartuptRoomConfStateCallback>;
template class StartupNotifyBase<SwitchGroupConfStateCallback>;
template class StartupNotifyBase<SwitchMainConfStateCallback>;

void CStartupRoomNotify::enterIntoLoginView() {
    QV_ASSERT_MAIN_THREAD();
}

void CStartupRoomNotify::enterIntoMainRoomView() {
    QV_ASSERT_MAIN_THREAD();
}

void CStartupRoomNotify::exitStartUp() {
    QV_ASSERT_MAIN_THREAD();
}

// Skips QV_RECEIVER, so the log line is written even when the receiver is gone, and a live
// receiver isn't told. The other three logging slots below work the same way.
void SwitchGroupRoomNotify::enterIntoGroupRoomView() {
    QV_ASSERT_MAIN_THREAD();
    SystemLog("SwitchGroupRoomNotify::enterIntoGroupRoomView");
}

void SwitchGroupRoomNotify::backToMainRoom() {
    QV_ASSERT_MAIN_THREAD();
    SystemLog("SwitchGroupRoomNotify::backToMainRoom");
}

void SwitchMainRoomNotify::enterIntoMainRoomView() {
    QV_ASSERT_MAIN_THREAD();
    SystemLog("SwitchMainRoomNotify::enterIntoMainRoomView");
}

void SwitchMainRoomNotify::backToGroupRoom() {
    QV_ASSERT_MAIN_THREAD();
    SystemLog("SwitchMainRoomNotify::backToGroupRoom");
}
