/*
 * Gives flat function access to two render managers: one for local camera previews and one for
 * remote video. Both follow the same pattern: create a manager, add renders to it, address each
 * render by id, and destroy the manager at the end. They differ in how pictures arrive. Local
 * pictures are written to the manager as a whole, after a format set for all of it, while remote
 * data is written to one render by id. The functions hold no state of their own; they test the
 * handle, cast it and forward.
 */
#include "AVCore/WVideo/WVideoRender.h"

#include <new>

#include "AVCore/WVideo/LocalVideoRender.h"
#include "AVCore/WVideo/VideoRenderManager.h"

using WVideo::CLocalVideoRenderManager;
using WVideo::CWVideoRenderManager;

namespace {

// The cast is unchecked, and the two manager classes are separate types. A handle must go only to
// functions with the prefix that created it, WVideo_CapRender or WVideo_Render.
CLocalVideoRenderManager* Local(void* h) {
    return static_cast<CLocalVideoRenderManager*>(h);
}
CWVideoRenderManager* Remote(void* h) {
    return static_cast<CWVideoRenderManager*>(h);
}

}  // namespace

void* WVideo_CapRender_CreateManager() {
    // The nothrow form turns a failed allocation into a null handle, which the other functions
    // here accept and ignore, instead of letting an exception cross the interface.
    return new (std::nothrow) CLocalVideoRenderManager();
}
void WVideo_CapRender_DestroyManager(void* handle) {
    if (!handle) return;
    // Clear runs while the manager is still complete, ahead of its destructor. The handle comes in
    // by value, so the caller's variable keeps the old address and must not be used again.
    Local(handle)->Clear();
    delete Local(handle);
}
uint32_t WVideo_CapRender_AddRender(void* handle, void* view, const WBASE_NOTIFY& notify) {
    return handle ? Local(handle)->AddRender(view, notify) : 0;
}
bool WVideo_CapRender_RemoveRender(void* handle, uint32_t id) {
    // The null test comes first and short-circuits, so the manager is reached only through a real
    // handle; otherwise its own answer is passed back.
    return handle && Local(handle)->RemoveRender(id);
}
bool WVideo_CapRender_Show(void* handle, uint32_t id, bool show) {
    return handle && Local(handle)->Show(id, show);
}
bool WVideo_CapRender_SetRenderPos(void* handle, uint32_t id, const tagRECT& rect) {
    return handle && Local(handle)->SetRenderPos(id, rect);
}
bool WVideo_CapRender_GetRenderPos(void* handle, uint32_t id, tagRECT* rect) {
    return handle && Local(handle)->GetRenderPos(id, rect);
}
bool WVideo_CapRender_ShowText(void* handle, uint32_t id, const wchar_t* text) {
    return handle && Local(handle)->ShowText(id, text);
}
bool WVideo_CapRender_ShowText2(void* handle, uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                                int c, int d) {
    // The colour and the four integers are passed on untouched, with no range check at this level.
    // ShowText3 does the same and adds a line index.
    return handle && Local(handle)->ShowText2(id, text, colour, a, b, c, d);
}
bool WVideo_CapRender_ShowText3(void* handle, uint32_t id, int index, const wchar_t* text, uint32_t colour,
                                int a, int b, int c, int d) {
    return handle && Local(handle)->ShowText3(id, index, text, colour, a, b, c, d);
}
bool WVideo_CapRender_SavePicture(void* handle, uint32_t id, const wchar_t* path) {
    return handle && Local(handle)->SavePicture(id, path);
}
bool WVideo_CapRender_GetState(void* handle, uint32_t id, VideoRender_State* state) {
    return handle && Local(handle)->GetState(id, state);
}
bool WVideo_CapRender_OnDraw(void* handle, uint32_t id) {
    return handle && Local(handle)->OnDraw(id);
}
bool WVideo_CapRender_SetDisplayMode(void* handle, uint32_t id, int mode) {
    return handle && Local(handle)->SetDisplayMode(id, mode);
}
void WVideo_CapRender_Clear(void* handle) {
    if (handle) Local(handle)->Clear();
}
void WVideo_CapRender_SetFormat(void* handle, const tagBITMAPINFOHEADER& format) {
    // The format is given separately from the data: WriteData below carries only bytes and a
    // length, so the manager has no other word from these calls on how the picture is laid out.
    if (handle) Local(handle)->SetFormat(format);
}
void WVideo_CapRender_WriteData(void* handle, uint8_t* data, uint32_t length) {
    // Takes no render id, because the picture is meant for the manager and not for a single
    // preview.
    if (handle) Local(handle)->WriteData(data, length);
}
uint32_t WVideo_CapRender_GetCount(void* handle) {
    return handle ? Local(handle)->GetCount() : 0;
}
void WVideo_CapRender_SetRawDataCallback(void* handle, uint32_t id, void* context,
                                         VideoRenderRawCallback callback) {
    // Nothing is returned, so unlike the boolean calls this one gives the caller no sign of
    // whether the id was found. SetRenderWnd is the same.
    if (handle) Local(handle)->SetRawDataCallback(id, context, callback);
}
void WVideo_CapRender_SetRenderWnd(void* handle, uint32_t id, void* view) {
    if (handle) Local(handle)->SetRenderWnd(id, view);
}
void WVideo_CapRender_SetCamera(void* handle, int camera) {
    if (handle) Local(handle)->SetCamera(camera);
}

void* WVideo_Render_CreateManager() {
    return new (std::nothrow) CWVideoRenderManager();
}
void WVideo_Render_DestroyManager(void* handle) {
    if (!handle) return;
    // Same order as for the local manager: clear first, then delete, with the caller's own copy of
    // the handle left unchanged.
    Remote(handle)->Clear();
    delete Remote(handle);
}
uint32_t WVideo_Render_AddRender(void* handle, void* view, const WBASE_NOTIFY& notify) {
    return handle ? Remote(handle)->AddRender(view, notify) : 0;
}
bool WVideo_Render_SetSyncTime(void* handle, uint32_t id, IPlaySyncTime* clock) {
    // The clock is set per render, so renders of one manager can be given different ones. The
    // local previews have no such call.
    return handle && Remote(handle)->SetSyncTime(id, clock);
}
int WVideo_Render_Write(void* handle, uint32_t id, const uint8_t* data, uint32_t length) {
    if (!handle) return 0;
    // Turns the manager's three results into numbers: kWritten gives 1, kRefused gives -1 and
    // kNoRender gives 0. Callers should compare with 1 and not test for non-zero, since a refused
    // sample is also non-zero.
    switch (Remote(handle)->WriteData(id, data, length)) {
        case CWVideoRenderManager::WriteResult::kWritten:
            return 1;
        case CWVideoRenderManager::WriteResult::kRefused:
            return -1;
        case CWVideoRenderManager::WriteResult::kNoRender:
            // Leaves the switch for the shared return below, so an unknown render and a null
            // handle give the same answer, 0.
            break;
    }
    return 0;
}
bool WVideo_Render_ReadLastFrame(void* handle, uint32_t id, uint8_t* buffer, uint32_t* size) {
    // The buffer and the size pointer go to the manager as given; only the handle is tested here.
    return handle && Remote(handle)->ReadLastFrame(id, buffer, size);
}
bool WVideo_Render_SetRenderPos(void* handle, uint32_t id, const tagRECT& rect) {
    return handle && Remote(handle)->SetRenderPos(id, rect);
}
bool WVideo_Render_GetRenderPos(void* handle, uint32_t id, tagRECT* rect) {
    return handle && Remote(handle)->GetRenderPos(id, rect);
}
bool WVideo_Render_Show(void* handle, uint32_t id, bool show) {
    return handle && Remote(handle)->Show(id, show);
}
bool WVideo_Render_ShowText(void* handle, uint32_t id, const wchar_t* text) {
    return handle && Remote(handle)->ShowText(id, text);
}
bool WVideo_Render_ShowText2(void* handle, uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                             int c, int d) {
    return handle && Remote(handle)->ShowText2(id, text, colour, a, b, c, d);
}
bool WVideo_Render_ShowText3(void* handle, uint32_t id, int index, const wchar_t* text, uint32_t colour,
                             int a, int b, int c, int d) {
    return handle && Remote(handle)->ShowText3(id, index, text, colour, a, b, c, d);
}
bool WVideo_Render_OnDraw(void* handle, uint32_t id) {
    return handle && Remote(handle)->OnDraw(id);
}
bool WVideo_Render_RemoveRender(void* handle, uint32_t id) {
    return handle && Remote(handle)->RemoveRender(id);
}
bool WVideo_Render_SavePicture(void* handle, uint32_t id, const wchar_t* path) {
    return handle && Remote(handle)->SavePicture(id, path);
}
bool WVideo_Render_GetState(void* handle, uint32_t id, VideoRender_State* state) {
    return handle && Remote(handle)->GetState(id, state);
}
bool WVideo_Render_SetDisplayMode(void* handle, uint32_t id, int mode) {
    return handle && Remote(handle)->SetDisplayMode(id, mode);
}
void WVideo_Render_Clear(void* handle) {
    // Empties the manager but keeps it alive, so the handle stays valid and renders can be added
    // again. Only DestroyManager ends its life.
    if (handle) Remote(handle)->Clear();
}
uint32_t WVideo_Render_GetCount(void* handle) {
    return handle ? Remote(handle)->GetCount() : 0;
}
void WVideo_Render_SetRawDataCallback(void* handle, uint32_t id, void* context,
                                      VideoRenderRawCallback callback) {
    // Context and callback travel together in one call, so the manager receives them as a pair for
    // that render id.
    if (handle) Remote(handle)->SetRawDataCallback(id, context, callback);
}
void WVideo_Render_SetRenderWnd(void* handle, uint32_t id, void* view) {
    if (handle) Remote(handle)->SetRenderWnd(id, view);
}
