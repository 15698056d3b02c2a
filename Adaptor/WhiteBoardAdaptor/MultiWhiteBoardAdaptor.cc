#include "Adaptor/WhiteBoardAdaptor/MultiWhiteBoardAdaptor.h"

#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"
#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "MultiWhiteBoard/MultiWBViewProtocol.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"

// The object the component's Create takes: it receives the controller and
// hands out the view delegate, which it holds.
class MultiWBControllerCppAdaptor final : public IMultiWBControllerCppAdaptor {
public:
    bool setIMultiWBController(void* controller) override {
        m_pController = controller;
        return true;
    }
    MultiWBViewProtocol* getMultiWBViewDelegate() override { return m_pDelegate.get(); }
    void* getIMultiWBController() const { return m_pController; }
    void setMultiWBViewDelegate(std::shared_ptr<MultiWBViewProtocol> delegate) {
        m_pDelegate = std::move(delegate);
    }
    void forgetController() { m_pController = nullptr; }

private:
    void* m_pController = nullptr;  // IWMultiWBController*
    std::shared_ptr<MultiWBViewProtocol> m_pDelegate;
};

namespace {

constexpr int64_t kNone = -1;

int64_t Signed(HRESULT hr) {
    return static_cast<int64_t>(static_cast<int32_t>(hr));
}

// The component's adaptor objects, kept (reachable) for the process: the
// component may still hold their addresses and the delegates they hold.
std::vector<std::unique_ptr<MultiWBControllerCppAdaptor>>& KeptAdaptors() {
    static auto* kept = new std::vector<std::unique_ptr<MultiWBControllerCppAdaptor>>;
    return *kept;
}

}  // namespace

// ---- MultiWhiteBoardAdaptor ----

MultiWhiteBoardAdaptor::MultiWhiteBoardAdaptor(CConfDataContainer* container)
    : m_pContainer(container ? container : CConfDataContainer::getInstance()),
      m_pOcAdaptor(std::make_shared<MultiWBControllerOcAdaptor>(&m_pContainer->m_pWhiteBoard)),
      m_pCppAdaptor(new MultiWBControllerCppAdaptor) {
    QV_ASSERT_MAIN_THREAD();
}

MultiWhiteBoardAdaptor::~MultiWhiteBoardAdaptor() {
    QV_ASSERT_MAIN_THREAD();
    KeptAdaptors().emplace_back(m_pCppAdaptor);
}

IWMultiWhiteBoard* MultiWhiteBoardAdaptor::p_IMultiWhiteBoard() const {
    QV_ASSERT_MAIN_THREAD();
    return m_pWhiteBoard && m_pContainer->m_pWhiteBoard == m_pWhiteBoard ? m_pWhiteBoard : nullptr;
}

BOOL MultiWhiteBoardAdaptor::create(const std::shared_ptr<MultiWBViewProtocol>& delegate) {
    QV_ASSERT_MAIN_THREAD();
    m_pCppAdaptor->setMultiWBViewDelegate(delegate);
    // Whatever controller there was goes with the boards the core destroys.
    m_pCppAdaptor->forgetController();
    m_pOcAdaptor->setController(nullptr, nullptr);
    m_pWhiteBoard = m_pContainer->CreateWhiteBoard(static_cast<IMultiWBControllerCppAdaptor*>(m_pCppAdaptor));
    if (!m_pWhiteBoard) return 0;
    m_pOcAdaptor->setController(m_pCppAdaptor->getIMultiWBController(), m_pWhiteBoard);
    return 1;
}

#define QV_BOARDS_OR(missing)                    \
    IWMultiWhiteBoard* w = p_IMultiWhiteBoard(); \
    if (!w) return missing

int64_t MultiWhiteBoardAdaptor::setMaxCount(uint64_t count) {
    QV_BOARDS_OR(kNone);
    return Signed(w->SetMaxCount(static_cast<uint32_t>(count)));
}

int64_t MultiWhiteBoardAdaptor::clear() {
    QV_BOARDS_OR(kNone);
    return Signed(w->Clear());
}

uint64_t MultiWhiteBoardAdaptor::open(const std::string& path) {
    QV_BOARDS_OR(static_cast<uint64_t>(kNone));
    return w->Open(bridge::Utf8ToWideWhole(path).data());
}

uint64_t MultiWhiteBoardAdaptor::openWithFileListItem(const std::shared_ptr<WFILELISTITEMObj>& item) {
    QV_BOARDS_OR(static_cast<uint64_t>(kNone));
    WFILELISTITEM record;
    if (!WFILELISTITEM_OC2CPP(item, record)) return static_cast<uint64_t>(kNone);
    return w->Open(record);
}

int64_t MultiWhiteBoardAdaptor::save(uint64_t wbID, uint64_t dwSaveType, const std::string& wszSavePath) {
    QV_BOARDS_OR(kNone);
    return Signed(w->Save(static_cast<uint32_t>(wbID), static_cast<uint32_t>(dwSaveType),
                          bridge::Utf8ToWideWhole(wszSavePath).data()));
}

int64_t MultiWhiteBoardAdaptor::close(uint64_t wbID) {
    QV_BOARDS_OR(kNone);
    return Signed(w->Close(static_cast<uint32_t>(wbID)));
}

void* MultiWhiteBoardAdaptor::getHwnd() {
    QV_BOARDS_OR(nullptr);
    return w->GetHwnd();
}

int64_t MultiWhiteBoardAdaptor::setAccessMode(uint64_t mode) {
    QV_BOARDS_OR(kNone);
    return Signed(w->SetAccessMode(static_cast<uint32_t>(mode)));
}

int64_t MultiWhiteBoardAdaptor::setLanguage(int32_t language) {
    QV_BOARDS_OR(kNone);
    return Signed(w->SetLanguage(language));
}

int64_t MultiWhiteBoardAdaptor::setParentGuid(const std::string& guid) {
    QV_BOARDS_OR(kNone);
    GUID g;
    if (!stringToGuid2(guid, g)) return kNone;
    return Signed(w->SetParentGuid(g));
}

std::optional<std::string> MultiWhiteBoardAdaptor::getFileFilter() {
    QV_BOARDS_OR(std::nullopt);
    wchar_t* filter = w->GetFileFilter();
    if (!filter) return std::nullopt;
    std::wstring text(filter);
    delete[] filter;
    if (text.empty()) return std::nullopt;
    return bridge::WideBufferToUtf8(text.c_str(), text.size() + 1, 4 * text.size());
}

BOOL MultiWhiteBoardAdaptor::isSupportFileExName(const std::string& extension) {
    QV_BOARDS_OR(0);
    return w->IsSupportFileExName(bridge::Utf8ToWideWhole(extension).data()) ? 1 : 0;
}

int64_t MultiWhiteBoardAdaptor::setDocShareSetting(const std::shared_ptr<WBDocShareSettingObj>& setting) {
    QV_BOARDS_OR(kNone);
    WBDocShareSetting record{};
    if (setting) {
        record.nOutType = static_cast<int32_t>(setting->nOutType);
        record.bSaveNotify = static_cast<uint8_t>(setting->bSaveNotify);
        record.bSaveInServer = static_cast<uint8_t>(setting->bSaveInServer);
    }
    return Signed(w->SetDocShareSetting(&record));
}

int64_t MultiWhiteBoardAdaptor::setFileFixedFolder(const std::string& folder) {
    QV_BOARDS_OR(kNone);
    return Signed(w->SetFileFixedFolder(bridge::Utf8ToWideWhole(folder).data()));
}
