/*
 * Forwards the calls of the render manager interface to the WVideo_Render_* functions, checking
 * some pointers first and turning the answers into HRESULTs. One library manager is made in the
 * constructor, held in m_hManager and destroyed with the component. AddRender yields the id by
 * which the other calls pick their render. No lock is taken here, so calls from several threads
 * reach the library as they come.
 */
#include "AVCore/WAVDevice/VideoRenderManager.h"

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WVideo/WVideoRender.h"

namespace WAVDevice {

// A constructor cannot return a failure, so it goes out through result, which is written
// unchecked; CreateInstance rejects a null one beforehand.
CVideoRenderManager::CVideoRenderManager(IUnknown* outer, IComponentFactory* factory, int* result)
    : CFrameUnknown("VideoRenderManager", outer, factory) {
    m_hManager = WVideo_Render_CreateManager();
    *result = m_hManager ? S_OK : E_OUTOFMEMORY;
}

CVideoRenderManager::~CVideoRenderManager() {
    WVideo_Render_DestroyManager(m_hManager);
    m_hManager = nullptr;
}

FRAMEWORKSDK::CFrameUnknown* CVideoRenderManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                 int* result) {
    if (!result) return nullptr;
    auto* manager = new CVideoRenderManager(outer, factory, result);
    // Error HRESULTs are negative as an int, so E_OUTOFMEMORY lands here. Taking and dropping one
    // reference lets the object end through its own counting instead of a direct delete.
    if (*result < 0) {
        manager->NonDelegatingAddRef();
        manager->NonDelegatingRelease();
        return nullptr;
    }
    return manager;
}

HRESULT CVideoRenderManager::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the interface's own base subobject. With two base classes its address can
    // differ from that of the CFrameUnknown part, and out carries no type to correct it later.
    if (iid == IID_IVideoRenderManager)
        return GetComponentInterface(static_cast<IVideoRenderManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CVideoRenderManager::AddRender(void* view, WBASE_NOTIFY* notify) {
    // The notify structure is dereferenced for the call, so null must stop here; the answer is
    // then 0 instead of a render id.
    if (!notify) return 0;
    return WVideo_Render_AddRender(m_hManager, view, *notify);
}

HRESULT CVideoRenderManager::SetSyncTime(uint32_t renderID, IPlaySyncTime* clock) {
    return WVideo_Render_SetSyncTime(m_hManager, renderID, clock) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::RemoveRender(uint32_t renderID) {
    // The library's answer is not looked at, so S_OK does not tell the caller that such a render
    // existed.
    WVideo_Render_RemoveRender(m_hManager, renderID);
    return S_OK;
}

HRESULT CVideoRenderManager::Write(uint32_t renderID, uint8_t* data, uint32_t length) {
    const int r = WVideo_Render_Write(m_hManager, renderID, data, length);
    // Three outcomes: 1 gives S_OK, 0 gives E_FAIL and -1 gives E_INVALIDARG, so a caller can tell
    // a bad sample from a write that failed.
    return r > 0 ? S_OK : r < 0 ? E_INVALIDARG : E_FAIL;
}

HRESULT CVideoRenderManager::SetRenderPos(uint32_t renderID, tagRECT* rect) {
    if (!rect) return E_POINTER;
    return WVideo_Render_SetRenderPos(m_hManager, renderID, *rect) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::GetRenderPos(uint32_t renderID, tagRECT* rect) {
    if (!rect) return E_POINTER;
    return WVideo_Render_GetRenderPos(m_hManager, renderID, rect) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::Show(uint32_t renderID, bool show) {
    return WVideo_Render_Show(m_hManager, renderID, show) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::ShowText(uint32_t renderID, wchar_t const* text) {
    return WVideo_Render_ShowText(m_hManager, renderID, text) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::ShowText2(uint32_t renderID, wchar_t const* text, uint32_t colour, int a, int b,
                                       int c, int d) {
    return WVideo_Render_ShowText2(m_hManager, renderID, text, colour, a, b, c, d) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::ShowText3(uint32_t renderID, int index, wchar_t const* text, uint32_t colour,
                                       int a, int b, int c, int d) {
    return WVideo_Render_ShowText3(m_hManager, renderID, index, text, colour, a, b, c, d) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::OnDraw(uint32_t renderID) {
    return WVideo_Render_OnDraw(m_hManager, renderID) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::SavePicture(uint32_t renderID, wchar_t const* path) {
    if (!path) return E_POINTER;
    return WVideo_Render_SavePicture(m_hManager, renderID, path) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::GetState(uint32_t renderID, VideoRender_State* state) {
    if (!state) return E_POINTER;
    return WVideo_Render_GetState(m_hManager, renderID, state) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::SetDisplayMode(uint32_t renderID, int mode) {
    return WVideo_Render_SetDisplayMode(m_hManager, renderID, mode) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::ReadLastFrame(uint32_t renderID, uint8_t* buffer, uint32_t* size) {
    // Only size is required; buffer is handed on as it is, even when null.
    if (!size) return E_POINTER;
    return WVideo_Render_ReadLastFrame(m_hManager, renderID, buffer, size) ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::SetRawDataCallback(uint32_t renderID, void* context,
                                                VideoRenderRawCallback callback) {
    WVideo_Render_SetRawDataCallback(m_hManager, renderID, context, callback);
    return S_OK;
}

HRESULT CVideoRenderManager::SetRenderWnd(uint32_t renderID, void* view) {
    // As in RemoveRender, S_OK means only that the call was passed on.
    WVideo_Render_SetRenderWnd(m_hManager, renderID, view);
    return S_OK;
}

}  // namespace WAVDevice
