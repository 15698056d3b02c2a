/*
 * Keeps one list of microphones and one of cameras, each under its own lock, and notes in each
 * entry the engine or capture object using it. CreateInstance builds and fills the single manager,
 * GetInstance reads it, and ReleaseInstance deletes it; reference counts do not. Asking for a
 * capture device count refreshes that list, and indices refer to the list as it then stands. What
 * CreateAudioEngine and CreateVideoCapture hand out must come back through the matching Destroy
 * call, which clears the entry before deleting the object.
 */
#include "AVCore/WAVDevice/GlobalDeviceManager.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/NormalSpeexEngine.h"
#include "AVCore/WAVDevice/PluginAudioEngine.h"
#include "AVCore/waudio/DeviceName.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WText.h"

namespace WAVDevice {

namespace {

// The instance; creation and release are serialised, readers load it.
std::atomic<CGlobalDeviceManager*> g_pDeviceManager{nullptr};
ZARIVUVE::WMutex g_InstanceLock;

// The field must have room for kCapDevNameChars characters. Longer names are cut to leave space
// for the terminator, and a null name gives an empty one.
void CopyName(wchar_t* field, const wchar_t* name) {
    const size_t n = name ? std::min<size_t>(std::wcslen(name), kCapDevNameChars - 1) : 0;
    if (n) std::wmemcpy(field, name, n);
    field[n] = L'\0';
}

HRESULT AddPlugin(ZARIVUVE::WLock& lock, std::vector<CapDevItem>& list, IAVPlugin* plugin, wchar_t* name) {
    if (!plugin || !name) return E_POINTER;
    CapDevItem item;
    // The plug-in is asked for its kind before the lock is taken, so its code does not run while
    // the list is held.
    item.nKind = plugin->GetKind();
    item.pPlugin = plugin;
    CopyName(item.szName, name);
    ZARIVUVE::WAutoLock hold(&lock);
    // Plug-ins are told apart by pointer. Adding one again succeeds but keeps the first entry and
    // its name.
    for (const CapDevItem& i : list)
        if (i.pPlugin == plugin) return S_OK;
    list.push_back(item);
    return S_OK;
}

HRESULT GetInfo(ZARIVUVE::WLock& lock, const std::vector<CapDevItem>& list, int index, wchar_t* name,
                uint32_t capacity) {
    if (!name || capacity == 0) return E_INVALIDARG;
    ZARIVUVE::WAutoLock hold(&lock);
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return E_INVALIDARG;
    const size_t length = std::wcslen(list[index].szName);
    // The capacity counts the terminator: a name of 5 characters needs 6, and with 5 the call
    // fails and leaves the buffer untouched.
    if (length >= capacity) return E_OUTOFMEMORY;
    std::wmemcpy(name, list[index].szName, length + 1);
    return S_OK;
}

// The caller holds the list's lock, or the answer may be out of date when the index is used.
bool InList(const std::vector<CapDevItem>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

}  // namespace

CGlobalDeviceManager::CGlobalDeviceManager(IUnknown* outer, IComponentFactory* factory, int* result)
    : CFrameUnknown("GlobalDeviceManager", outer, factory) {
    // The result pointer is written on both paths, so it must not be null; CreateInstance checks
    // that. Without a factory the play device list is not made.
    if (factory) {
        m_pPlayInfo = std::make_unique<WAudio::LinuxAudioPlayInfo>();
        *result = S_OK;
    } else {
        *result = E_FAIL;
    }
    AVDevLog("Construction CGlobalDeviceManager Component.\n");
}

CGlobalDeviceManager::~CGlobalDeviceManager() {
    AVDevLog("Destruction CGlobalDeviceManager Component.\n");
}

FRAMEWORKSDK::CFrameUnknown* CGlobalDeviceManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                  int* result) {
    if (!result) return nullptr;
    ZARIVUVE::WMutexLock hold(g_InstanceLock);
    // Later calls get the same object, and their outer and factory arguments are ignored.
    if (CGlobalDeviceManager* existing = g_pDeviceManager.load()) {
        *result = S_OK;
        return existing;
    }
    auto* manager = new CGlobalDeviceManager(outer, factory, result);
    // A manager that failed to construct is deleted without being published, so a later call can
    // try again.
    if (*result < 0) {
        delete manager;
        return nullptr;
    }
    // The lists are filled before the pointer is stored, because GetInstance reads it without the
    // lock and must not find a manager still being set up.
    manager->Initialize();
    g_pDeviceManager.store(manager);
    return manager;
}

CGlobalDeviceManager* CGlobalDeviceManager::GetInstance() {
    // Null before creation and after release. The pointer carries no reference, so it must not be
    // used past ReleaseInstance.
    return g_pDeviceManager.load();
}

void CGlobalDeviceManager::ReleaseInstance() {
    ZARIVUVE::WMutexLock hold(g_InstanceLock);
    // The pointer is withdrawn before teardown, so new callers of GetInstance get null rather than
    // a manager being taken apart. A second release finds null and does nothing.
    CGlobalDeviceManager* manager = g_pDeviceManager.exchange(nullptr);
    if (!manager) return;
    manager->UnInitialize();
    delete manager;
}

HRESULT CGlobalDeviceManager::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IAVDevManager) return GetComponentInterface(static_cast<IAVDevManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Does not delete the object and does not return 0: going from 1 to 0 reports 1, and a further
// release stays at 0 and reports 1 again. This keeps the manager alive until ReleaseInstance.
uint32_t CGlobalDeviceManager::NonDelegatingRelease() {
    ZARIVUVE::WAutoLock hold(&m_RefLock);
    if (m_cRef > 0) --m_cRef;
    return m_cRef == 0 ? 1 : m_cRef;
}

bool CGlobalDeviceManager::Initialize() {
    UpdateAudioCaptureDevice();
    UpdateVideoCaptureDevice();
    AVDevLog("CGlobalDeviceManager Initialized.\n");
    return true;
}

void CGlobalDeviceManager::UnInitialize() {
    {
        // The two list locks are taken one after the other, not nested, so no order between them
        // has to be kept.
        ZARIVUVE::WAutoLock hold(&m_AudioLock);
        m_AudioCapDevs.clear();
    }
    {
        ZARIVUVE::WAutoLock hold(&m_VideoLock);
        m_VideoCapDevs.clear();
    }
    AVDevLog("CGlobalDeviceManager UnInitialized.\n");
}

void CGlobalDeviceManager::UpdateAudioCaptureDevice() {
    // The system's list is read before the lock: it may take a round trip
    // to the sound server.
    WAudio::LinuxAudioCapInfo info;
    const uint32_t count = info.GetAudioCapDevicesCount();
    std::vector<CapDevItem> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        char utf8[WAudio::kDeviceNameSize] = {};
        info.GetAudioCapDevicesName(static_cast<int>(i), utf8);
        ZARIVUVE::ConvertUtf8ToUnicode(utf8, names[i].szName, static_cast<int>(kCapDevNameChars));
    }
    // One hold covers both reading the old entries and the swap. Otherwise an engine recorded by
    // CreateAudioEngine in between would be lost with the old list.
    ZARIVUVE::WAutoLock hold(&m_AudioLock);
    std::vector<CapDevItem> fresh;
    fresh.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CapDevItem item = names[i];
        // An engine in use stays with the device at the same place; plug-in
        // microphones are not carried over.
        if (i < m_AudioCapDevs.size() && !m_AudioCapDevs[i].IsPlugin())
            item.pEngine = m_AudioCapDevs[i].pEngine;
        fresh.push_back(item);
    }
    m_AudioCapDevs.swap(fresh);
}

void CGlobalDeviceManager::UpdateVideoCaptureDevice() {
    const uint32_t count = camera::GetDevicesCount();
    ZARIVUVE::WAutoLock hold(&m_VideoLock);
    std::vector<CapDevItem> fresh;
    fresh.reserve(count + m_VideoCapDevs.size());
    for (uint32_t i = 0; i < count; ++i) {
        CapDevItem item;
        // The result is not checked: a failed lookup leaves an empty name, and the entry is still
        // added so that list positions keep matching camera indices.
        camera::GetDeviceInfo(static_cast<int>(i), item.szName, kCapDevNameChars);
        item.szName[kCapDevNameChars - 1] = L'\0';
        if (i < m_VideoCapDevs.size() && !m_VideoCapDevs[i].IsPlugin())
            item.pCapture = m_VideoCapDevs[i].pCapture;
        fresh.push_back(item);
    }
    // Plug-in cameras stay, after the system's, in their order.
    for (const CapDevItem& old : m_VideoCapDevs)
        if (old.IsPlugin() && old.pPlugin) fresh.push_back(old);
    // Positions can move here. With two system cameras a plug-in sits at index 2; when a third
    // camera appears the plug-in moves to 3, so callers should not keep an index across a refresh.
    m_VideoCapDevs.swap(fresh);
}

HRESULT CGlobalDeviceManager::AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) {
    return AddPlugin(m_AudioLock, m_AudioCapDevs, plugin, name);
}

HRESULT CGlobalDeviceManager::AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) {
    return AddPlugin(m_VideoLock, m_VideoCapDevs, plugin, name);
}

HRESULT CGlobalDeviceManager::RemoveAudioPlugin(IAVPlugin* plugin) {
    if (!plugin) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_AudioLock);
    auto it = std::find_if(m_AudioCapDevs.begin(), m_AudioCapDevs.end(),
                           [&](const CapDevItem& i) { return i.pPlugin == plugin; });
    if (it == m_AudioCapDevs.end()) return S_OK;
    // Engines of plug-in devices are always plug-in engines (CreateAudioEngine).
    if (it->pEngine && it->IsPlugin()) static_cast<CPluginAudioEngine*>(it->pEngine)->DetachAVPlugin();
    // Later entries move down by one. The engine itself is not deleted; its holder still gives it
    // to DestroyAudioEngine, which then finds no entry and just deletes it.
    m_AudioCapDevs.erase(it);
    return S_OK;
}

HRESULT CGlobalDeviceManager::RemoveVideoPlugin(IAVPlugin* plugin) {
    if (!plugin) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_VideoLock);
    auto it = std::find_if(m_VideoCapDevs.begin(), m_VideoCapDevs.end(),
                           [&](const CapDevItem& i) { return i.pPlugin == plugin; });
    // An unknown plug-in counts as already removed, so removing it twice succeeds.
    if (it == m_VideoCapDevs.end()) return S_OK;
    // Detached while the lock is held, so DestroyVideoCapture, which needs the same lock to clear
    // the entry, cannot delete the object meanwhile.
    if (it->pCapture) camera::DetachAVPlugin(it->pCapture);
    m_VideoCapDevs.erase(it);
    return S_OK;
}

uint32_t CGlobalDeviceManager::GetAudioCapDevCount() {
    // The refresh takes and drops m_AudioLock itself; the lock is then taken anew just to read the
    // size.
    UpdateAudioCaptureDevice();
    ZARIVUVE::WAutoLock hold(&m_AudioLock);
    return static_cast<uint32_t>(m_AudioCapDevs.size());
}

HRESULT CGlobalDeviceManager::GetAudioCapDevInfo(int index, wchar_t* name, uint32_t capacity) {
    return GetInfo(m_AudioLock, m_AudioCapDevs, index, name, capacity);
}

uint32_t CGlobalDeviceManager::GetVideoCapDevCount() {
    UpdateVideoCaptureDevice();
    ZARIVUVE::WAutoLock hold(&m_VideoLock);
    return static_cast<uint32_t>(m_VideoCapDevs.size());
}

HRESULT CGlobalDeviceManager::GetVideoCapDevInfo(int index, wchar_t* name, uint32_t capacity) {
    return GetInfo(m_VideoLock, m_VideoCapDevs, index, name, capacity);
}

HRESULT CGlobalDeviceManager::CreateAudioEngine(int deviceIndex, IAudioEngine** out, int) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ZARIVUVE::WAutoLock hold(&m_AudioLock);
    const bool listed = InList(m_AudioCapDevs, deviceIndex);
    // This pointer into the vector holds only under the lock, since a refresh swaps the vector and
    // an added plug-in may move its elements. An index outside the list, such as -1, still gets an
    // ordinary engine, but no entry records it.
    CapDevItem* item = listed ? &m_AudioCapDevs[deviceIndex] : nullptr;
    IAudioEngine* engine;
    if (deviceIndex > 0 && item && item->IsPlugin()) {
        // Only a plug-in microphone is refused when taken. An ordinary one can be given to several
        // engines, and its entry then notes the latest.
        if (item->pEngine) return kDeviceInUse;
        engine = new CPluginAudioEngine(item->pPlugin);
    } else {
        engine = new CNormalSpeexEngine();
    }
    if (item) item->pEngine = engine;
    *out = engine;
    return S_OK;
}

void CGlobalDeviceManager::DestroyAudioEngine(IAudioEngine* engine) {
    if (!engine) return;
    {
        ZARIVUVE::WAutoLock hold(&m_AudioLock);
        for (CapDevItem& item : m_AudioCapDevs) {
            if (item.pEngine == engine) {
                // Cleared before the deletion below, so RemoveAudioPlugin cannot reach a deleted
                // engine through the list.
                item.pEngine = nullptr;
                break;
            }
        }
    }
    // Runs after the lock is dropped, so the engine's teardown does not hold up users of the list.
    // Engines without an entry are deleted too.
    engine->DeleteSelfObject();
}

// Tells whether a device change needs a new object rather than a switch on the present one. With
// two ordinary devices at 0 and 1 and a plug-in at 2, 0 to 1 gives false, 0 to 2 and -1 to 1 give
// true, and 1 to 7 gives false because there is nothing to change to. The caller holds the list's
// lock.
bool CGlobalDeviceManager::NeedRecreate(const std::vector<CapDevItem>& list, int oldIndex, int newIndex) {
    if (!InList(list, newIndex)) return false;
    if (!InList(list, oldIndex)) return true;
    return list[oldIndex].IsPlugin() || list[newIndex].IsPlugin();
}

bool CGlobalDeviceManager::NeedRecreateAudioEngine(int oldIndex, int newIndex) {
    if (oldIndex == newIndex) return false;
    ZARIVUVE::WAutoLock hold(&m_AudioLock);
    return NeedRecreate(m_AudioCapDevs, oldIndex, newIndex);
}

bool CGlobalDeviceManager::NeedRecreateVideoCapture(int oldIndex, int newIndex) {
    if (oldIndex == newIndex) return false;
    ZARIVUVE::WAutoLock hold(&m_VideoLock);
    return NeedRecreate(m_VideoCapDevs, oldIndex, newIndex);
}

HRESULT CGlobalDeviceManager::CreateVideoCapture(Video_CapEnc_Param* param, IVideoDataSink* sink,
                                                 IVideoCapture** out) {
    if (!param || !sink || !out) return E_POINTER;
    *out = nullptr;
    ZARIVUVE::WAutoLock hold(&m_VideoLock);
    const int index = static_cast<int>(param->capture.nCapDevIndex);
    if (!InList(m_VideoCapDevs, index)) return E_INVALIDARG;
    CapDevItem& item = m_VideoCapDevs[index];
    // A camera entry has one user at a time, plug-in or not, unlike an ordinary microphone.
    if (item.pCapture) return kDeviceInUse;
    IVideoCapture* capture =
        item.IsPlugin() ? camera::NewPluginVideoCapture(item.pPlugin) : camera::NewVideoCapture();
    if (!capture) return E_FAIL;
    *out = capture;
    // Starts under m_VideoLock, so the sink must not wait here for another thread that needs the
    // camera list.
    const HRESULT hr = capture->StartCapture(param, sink);
    if (FAILED(hr)) {
        // A start that failed part way is still stopped before the object is deleted, and the
        // caller's pointer is cleared so that it does not refer to a deleted object.
        capture->StopCapture();
        capture->DeleteSelfObject();
        *out = nullptr;
        return hr;
    }
    // Recorded only after a successful start, so a failed one leaves the camera free for the next
    // attempt.
    item.pCapture = capture;
    return hr;
}

HRESULT CGlobalDeviceManager::CreateVideoDisableCapture(Video_CapEnc_Param* param, IVideoDataSink* sink,
                                                        IVideoCapture** out) {
    // Takes the same path as an ordinary capture, so the in-use check and the immediate start
    // apply here too.
    return CreateVideoCapture(param, sink, out);
}

void CGlobalDeviceManager::DestroyVideoCapture(IVideoCapture* capture) {
    if (!capture) return;
    {
        ZARIVUVE::WAutoLock hold(&m_VideoLock);
        for (CapDevItem& item : m_VideoCapDevs) {
            if (item.pCapture == capture) {
                // Frees the camera for the next CreateVideoCapture and keeps RemoveVideoPlugin
                // away from the object about to be deleted.
                item.pCapture = nullptr;
                break;
            }
        }
    }
    capture->DeleteSelfObject();
}

uint32_t CGlobalDeviceManager::GetAudioPlayDevCount() {
    // Without a play device list the count is 0, which also makes every index fail the range check
    // in GetAudioPlayDevInfo.
    return m_pPlayInfo ? m_pPlayInfo->GetAudioPlayDevicesCount() : 0;
}

HRESULT CGlobalDeviceManager::GetAudioPlayDevInfo(int index, wchar_t* name, uint32_t capacity) {
    if (!name) return E_POINTER;
    // An index out of range is not an error here: the call returns S_OK and leaves the name as it
    // was. Callers compare with the count, or empty the buffer first, to tell the difference.
    if (index >= 0 && static_cast<uint32_t>(index) < GetAudioPlayDevCount()) {
        char utf8[WAudio::kDeviceNameSize] = {};
        m_pPlayInfo->GetAudioPlayDevicesName(index, utf8);
        ZARIVUVE::ConvertUtf8ToUnicode(utf8, name, static_cast<int>(capacity));
    }
    return S_OK;
}

}  // namespace WAVDevice
