// The whiteboard component "RUDA" (CMultiWhiteBoard): a thin shell over the
// set controller, which does the work, and the view bridge, which the
// component owns and gives the set controller as its views. Main thread
// only; it takes no lock of its own.
#pragma once

#include <cstdint>

#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/MultiWBViewCppAdaptor.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/FrameUnknown.h"

class IFileManager;
class ISessionManager2;

class CMultiWhiteBoard : public IWMultiWhiteBoard, public FRAMEWORKSDK::CFrameUnknown {
public:
    CMultiWhiteBoard(IUnknown* outer, IComponentFactory* factory);
    ~CMultiWhiteBoard() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify) override;
    HRESULT Create(void* adaptor, uint32_t type, GUID const* serverGuid, uint32_t userID, uint32_t checkCode,
                   uint16_t appID, char const* addrLink) override;
    HRESULT Destroy() override;
    HRESULT SetMaxCount(uint32_t count) override;
    HRESULT Clear() override;
    uint32_t Open(wchar_t const* path) override;
    uint32_t Open(WFILELISTITEM const& item) override;
    // S_OK when the board was written to `path`, else E_FAIL.
    HRESULT Save(uint32_t wbID, uint32_t saveType, wchar_t const* path) override;
    HRESULT Close(uint32_t wbID) override;
    void* GetHwnd() override { return nullptr; }
    HRESULT SetAccessMode(uint32_t mode) override;
    HRESULT SetLanguage(int) override { return S_OK; }
    HRESULT SetParentGuid(GUID& guid) override;
    wchar_t* GetFileFilter() override;
    int IsSupportFileExName(wchar_t const* extension) override;
    HRESULT SetDocShareSetting(WBDocShareSetting const* setting) override;
    HRESULT SetFileFixedFolder(wchar_t const* folder) override;

    CMultiWBController& Controller() { return m_Controller; }
    MultiWBViewCppAdaptor& ViewBridge() { return m_ViewBridge; }

    // Without a factory: E_FAIL and no object.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);

private:
    IFileManager* m_pFileManager = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    MultiWBViewCppAdaptor m_ViewBridge;
    CMultiWBController m_Controller;
};
