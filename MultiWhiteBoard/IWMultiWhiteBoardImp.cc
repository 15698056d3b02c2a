/*
 * Puts the component interface of the whiteboard in front of one board set controller, which does
 * the work; the methods here check arguments, convert text and turn answers into result codes.
 * Initialize comes first and gives the controller its managers and notification record. Create
 * then connects the caller's adaptor, the view bridge and the controller before it starts the
 * board set. Destroy closes the set but keeps the managers, which are released with the object.
 * The module entry at the end offers the class to the component framework.
 */
#include "MultiWhiteBoard/IWMultiWhiteBoardImp.h"

#include <cstring>

#include "FileManager/IFileManager.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "platform/runloop/MainThread.h"

CMultiWhiteBoard::CMultiWhiteBoard(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MultiWhiteBoard", outer, factory) {}

// The controller is closed before the releases, because Init gave it these same two pointers and
// it may still use them while closing. Destroy may have closed it already, so Close has to bear a
// second call.
CMultiWhiteBoard::~CMultiWhiteBoard() {
    m_Controller.Close();
    if (m_pFileManager) m_pFileManager->Release();
    if (m_pSessionManager) m_pSessionManager->Release();
}

HRESULT CMultiWhiteBoard::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IWMultiWhiteBoard)
        return GetComponentInterface(static_cast<IWMultiWhiteBoard*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Each manager is taken only once: a later call keeps the pointer already held but still passes
// the new record to Init. If the file manager's query fails, the session manager stays held and
// Init is not reached; a repeated call then queries only for the file manager.
HRESULT CMultiWhiteBoard::Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify) {
    QV_ASSERT_MAIN_THREAD();
    if (!notify) return E_POINTER;
    if (sessionManager && !m_pSessionManager) {
        void* out = nullptr;
        HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager2, &out);
        if (FAILED(hr)) return hr;
        // The query's reference is kept here and given back in the destructor.
        m_pSessionManager = static_cast<ISessionManager2*>(out);
    }
    if (fileManager && !m_pFileManager) {
        void* out = nullptr;
        HRESULT hr = fileManager->QueryInterface(IID_IFileManager, &out);
        if (FAILED(hr)) return hr;
        m_pFileManager = static_cast<IFileManager*>(out);
    }
    m_Controller.Init(m_pSessionManager, GetComponentFactory(), m_pFileManager, *notify);
    return S_OK;
}

HRESULT CMultiWhiteBoard::Create(void* adaptor, uint32_t type, GUID const* serverGuid, uint32_t userID,
                                 uint32_t checkCode, uint16_t appID, char const* addrLink) {
    QV_ASSERT_MAIN_THREAD();
    auto* bridge = static_cast<IMultiWBControllerCppAdaptor*>(adaptor);
    MultiWBViewProtocol* delegate = nullptr;
    if (bridge) {
        // The parameter is void*, so the cast to IWMultiWBController* must come first: the
        // receiver casts back to that type, and the address of a base can differ from that of the
        // whole object.
        bridge->setIMultiWBController(static_cast<IWMultiWBController*>(&m_Controller));
        delegate = bridge->getMultiWBViewDelegate();
    }
    // Both ends of the view bridge are set before the controller's Create, so that view messages
    // sent during creation find their target. Without an adaptor the delegate is null, which also
    // clears one left by an earlier call.
    m_ViewBridge.SetDelegate(delegate);
    m_ViewBridge.SetController(&m_Controller);
    return m_Controller.Create(&m_ViewBridge, type, serverGuid, userID, checkCode, appID, addrLink) ? S_OK
                                                                                                    : E_FAIL;
}

HRESULT CMultiWhiteBoard::Destroy() {
    m_Controller.Close();
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetMaxCount(uint32_t count) {
    m_Controller.SetMaxCount(count);
    return S_OK;
}

HRESULT CMultiWhiteBoard::Clear() {
    m_Controller.OnClearWB();
    return S_OK;
}

uint32_t CMultiWhiteBoard::Open(wchar_t const* path) {
    return m_Controller.OnOpen(path, WBDOC_WHITEBOARD);
}

uint32_t CMultiWhiteBoard::Open(WFILELISTITEM const& item) {
    return m_Controller.OnOpen(item);
}

HRESULT CMultiWhiteBoard::Save(uint32_t wbID, uint32_t saveType, wchar_t const* path) {
    return m_Controller.OnSave(wbID, saveType, path) ? S_OK : E_FAIL;
}

// Answers S_OK even for a board that is not in the set, unlike Save, where the controller's false
// becomes E_FAIL.
HRESULT CMultiWhiteBoard::Close(uint32_t wbID) {
    m_Controller.OnClosingWB(wbID);
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetAccessMode(uint32_t mode) {
    m_Controller.SetAccessMode(mode);
    return S_OK;
}

HRESULT CMultiWhiteBoard::SetParentGuid(GUID& guid) {
    m_Controller.SetParentGuid(guid);
    return S_OK;
}

wchar_t* CMultiWhiteBoard::GetFileFilter() {
    std::wstring wide;
    ZARIVUVE::Utf8ToWide(g_szFilterWB, wide);
    auto* copy = new wchar_t[wide.size() + 1];
    // size() leaves out the terminator, so one more element is allocated and copied: a filter of
    // 10 characters takes 11.
    std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
    return copy;
}

// Null, empty and unconvertible extensions all answer 0, the same as an unsupported one. The text
// is cut to 256 before the lookup.
int CMultiWhiteBoard::IsSupportFileExName(wchar_t const* extension) {
    if (!extension || !*extension) return 0;
    std::string utf8;
    if (!ZARIVUVE::WideToUtf8(extension, utf8)) return 0;
    utf8 = ZARIVUVE::CutUtf8(utf8, 256);
    return WBSupportedFile(utf8.c_str()) ? 1 : 0;
}

HRESULT CMultiWhiteBoard::SetDocShareSetting(WBDocShareSetting const* setting) {
    if (!setting) return E_POINTER;
    m_Controller.SetDocShareSetting(*setting);
    return S_OK;
}

// Only null is refused; an empty folder is passed on to the controller.
HRESULT CMultiWhiteBoard::SetFileFixedFolder(wchar_t const* folder) {
    if (!folder) return E_POINTER;
    m_Controller.SetFileFixedFolder(folder);
    return S_OK;
}

FRAMEWORKSDK::CFrameUnknown* CMultiWhiteBoard::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                              int* result) {
    // Without a place for the result code a failure could not be reported, so nothing is created.
    if (!result) return nullptr;
    return CPDllNewWithFactory<CMultiWhiteBoard>(outer, factory, result);
}

namespace {

ComponentTemplate g_ComponentTemplates_MultiWhiteBoard[] = {
    {"RUDA", &CLSID_WMultiWhiteBoard, nullptr, &CMultiWhiteBoard::CreateInstance},
};

void OpenModuleLogger(IComponentFactory* factory) {
    if (factory) FWInitLogger(factory, L"whiteboard", 3, 2);
}

}  // namespace

// The class table and the logger function are template arguments, fixed at compile time; only the
// host's table is passed at run time.
HRESULT QVDll_MultiWhiteBoard(ComponentDll* table) {
    return CPDllModule<g_ComponentTemplates_MultiWhiteBoard, OpenModuleLogger>::Entry(table);
}
