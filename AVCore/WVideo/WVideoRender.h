// The video library's C functions of the renders: the local preview
// managers of the video devices (WVideo_CapRender_*) and the remote video
// render manager (WVideo_Render_*). Every function does nothing and answers
// 0 or false for a null handle; the boolean ones answer false for a render
// id not in use.
//
// Callers: the device module's video device and render manager components.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WImageFilter/VideoRenderDefs.h"
#include "framecore/zarivuve/WNotify.h"

class IPlaySyncTime;

void* WVideo_CapRender_CreateManager();
void WVideo_CapRender_DestroyManager(void* handle);
uint32_t WVideo_CapRender_AddRender(void* handle, void* view, const WBASE_NOTIFY& notify);
bool WVideo_CapRender_RemoveRender(void* handle, uint32_t id);
bool WVideo_CapRender_Show(void* handle, uint32_t id, bool show);
bool WVideo_CapRender_SetRenderPos(void* handle, uint32_t id, const tagRECT& rect);
bool WVideo_CapRender_GetRenderPos(void* handle, uint32_t id, tagRECT* rect);
bool WVideo_CapRender_ShowText(void* handle, uint32_t id, const wchar_t* text);
bool WVideo_CapRender_ShowText2(void* handle, uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                                int c, int d);
bool WVideo_CapRender_ShowText3(void* handle, uint32_t id, int index, const wchar_t* text, uint32_t colour,
                                int a, int b, int c, int d);
bool WVideo_CapRender_SavePicture(void* handle, uint32_t id, const wchar_t* path);
bool WVideo_CapRender_GetState(void* handle, uint32_t id, VideoRender_State* state);
bool WVideo_CapRender_OnDraw(void* handle, uint32_t id);
bool WVideo_CapRender_SetDisplayMode(void* handle, uint32_t id, int mode);
void WVideo_CapRender_Clear(void* handle);
void WVideo_CapRender_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void WVideo_CapRender_WriteData(void* handle, uint8_t* data, uint32_t length);
uint32_t WVideo_CapRender_GetCount(void* handle);
void WVideo_CapRender_SetRawDataCallback(void* handle, uint32_t id, void* context,
                                         VideoRenderRawCallback callback);
void WVideo_CapRender_SetRenderWnd(void* handle, uint32_t id, void* view);
// The camera the previews of this manager show.
void WVideo_CapRender_SetCamera(void* handle, int camera);

void* WVideo_Render_CreateManager();
void WVideo_Render_DestroyManager(void* handle);
uint32_t WVideo_Render_AddRender(void* handle, void* view, const WBASE_NOTIFY& notify);
bool WVideo_Render_SetSyncTime(void* handle, uint32_t id, IPlaySyncTime* clock);
// 1 queued (or dropped by the queue's rules), 0 no such render, -1 a sample
// too short to carry a header and a byte.
int WVideo_Render_Write(void* handle, uint32_t id, const uint8_t* data, uint32_t length);
bool WVideo_Render_ReadLastFrame(void* handle, uint32_t id, uint8_t* buffer, uint32_t* size);
bool WVideo_Render_SetRenderPos(void* handle, uint32_t id, const tagRECT& rect);
bool WVideo_Render_GetRenderPos(void* handle, uint32_t id, tagRECT* rect);
bool WVideo_Render_Show(void* handle, uint32_t id, bool show);
bool WVideo_Render_ShowText(void* handle, uint32_t id, const wchar_t* text);
bool WVideo_Render_ShowText2(void* handle, uint32_t id, const wchar_t* text, uint32_t colour, int a, int b,
                             int c, int d);
bool WVideo_Render_ShowText3(void* handle, uint32_t id, int index, const wchar_t* text, uint32_t colour,
                             int a, int b, int c, int d);
bool WVideo_Render_OnDraw(void* handle, uint32_t id);
bool WVideo_Render_RemoveRender(void* handle, uint32_t id);
// Writes the render's current picture as a bitmap file; false when there
// is none yet or the file cannot be written.
bool WVideo_Render_SavePicture(void* handle, uint32_t id, const wchar_t* path);
bool WVideo_Render_GetState(void* handle, uint32_t id, VideoRender_State* state);
bool WVideo_Render_SetDisplayMode(void* handle, uint32_t id, int mode);
void WVideo_Render_Clear(void* handle);
uint32_t WVideo_Render_GetCount(void* handle);
void WVideo_Render_SetRawDataCallback(void* handle, uint32_t id, void* context,
                                      VideoRenderRawCallback callback);
void WVideo_Render_SetRenderWnd(void* handle, uint32_t id, void* view);
