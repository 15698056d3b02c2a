// The whiteboard component "RUDA" (class id CLSID_WMultiWhiteBoard) as its
// users call it: the conference core creates it, initialises it with the
// session manager, the file manager and a notification record, and makes a
// board set for the room with Create; the core bridge hands the user
// interface the set controller and learns where views go through the
// adaptor of its own it passes to Create. Operations are in slot order;
// results are 0 for success unless said otherwise. Main thread only.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

struct ComponentDll;
struct WFILELISTITEM;
class MultiWBViewProtocol;

// How a board's main file is shared; the whiteboard owns the layout.
struct WBDocShareSetting {
    int32_t nOutType;
    uint8_t bSaveNotify;
    uint8_t bSaveInServer;
};

// Codes of the component's notification record (its first parameter).
constexpr uint32_t WB_NOTIFY_CREATE_FAILED = 1;  // no session with the whiteboard server
constexpr uint32_t WB_NOTIFY_LOGIN_REFUSED = 2;
constexpr uint32_t WB_NOTIFY_CLOSED = 3;  // the session ended, or the server said goodbye

// The core bridge's object given to Create.
class IMultiWBControllerCppAdaptor {
public:
    // The set controller (an IWMultiWBController*) for the user interface.
    virtual bool setIMultiWBController(void* controller) = 0;
    // What receives the view messages of the board set.
    virtual MultiWBViewProtocol* getMultiWBViewDelegate() = 0;

protected:
    ~IMultiWBControllerCppAdaptor() = default;
};

class IWMultiWhiteBoard : public IUnknown {
public:
    // E_POINTER without a record; a failing interface query answers its code.
    virtual HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify) = 0;
    // `adaptor` is an IMultiWBControllerCppAdaptor*. Type 1 makes a local
    // board set, 2 one shared through the room's whiteboard server.
    virtual HRESULT Create(void* adaptor, uint32_t type, GUID const* serverGuid, uint32_t userID,
                           uint32_t checkCode, uint16_t appID, char const* addrLink) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT SetMaxCount(uint32_t count) = 0;
    virtual HRESULT Clear() = 0;
    // The new board's id, 0 when none was opened.
    virtual uint32_t Open(wchar_t const* path) = 0;
    virtual uint32_t Open(WFILELISTITEM const& item) = 0;
    virtual HRESULT Save(uint32_t wbID, uint32_t saveType, wchar_t const* path) = 0;
    virtual HRESULT Close(uint32_t wbID) = 0;
    // Null on this platform: the page views place themselves.
    virtual void* GetHwnd() = 0;
    virtual HRESULT SetAccessMode(uint32_t mode) = 0;
    virtual HRESULT SetLanguage(int language) = 0;
    virtual HRESULT SetParentGuid(GUID& guid) = 0;
    // A new copy of the open-file filter; the caller frees it with delete[].
    virtual wchar_t* GetFileFilter() = 0;
    virtual int IsSupportFileExName(wchar_t const* extension) = 0;
    virtual HRESULT SetDocShareSetting(WBDocShareSetting const* setting) = 0;
    virtual HRESULT SetFileFixedFolder(wchar_t const* folder) = 0;

protected:
    ~IWMultiWhiteBoard() = default;
};

// The module entry of the whiteboard (the component "RUDA").
HRESULT QVDll_MultiWhiteBoard(ComponentDll* table);
