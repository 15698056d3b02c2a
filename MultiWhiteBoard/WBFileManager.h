// The files behind the boards of one board set: the document or pictures a
// board was opened from, pictures placed on pages, and the room files whose
// pages become page backgrounds. In a shared set they move through the
// room's file server: local files are uploaded so that others can fetch
// them, and files named in the shared document are downloaded page by page
// into "temp/<file guid>/" under the user's documents folder. Transfers are
// reported to the set controller (IWMultiFileNotify), which routes them to
// the board concerned.
//
// The file manager's notifications are taken on its thread and handed to
// the main thread through the run loop (never waiting); everything else
// runs on the main thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "MultiWhiteBoard/WBInterfaces.h"
#include "platform/runloop/RunLoop.h"

class IComponentFactory;
class IFileManager;
class ISessionManager2;

// The documents folder and folder creation.
namespace WBMacAndIosFileHelper {
// The user's documents folder (no trailing "/"), cut to size - 1 bytes.
void getTempDirectory(uint32_t size, char* out);
std::string getTempDirectory();
// True when the path exists; otherwise one folder is made (no parents).
bool createDir(char const* path);
bool isFileExist(char const* path);
}  // namespace WBMacAndIosFileHelper

class CWBFileManager : public IWMultiFileManager {
public:
    static constexpr uint32_t kFileMsg = 200;

    CWBFileManager();
    ~CWBFileManager() override;
    CWBFileManager(CWBFileManager const&) = delete;
    CWBFileManager& operator=(CWBFileManager const&) = delete;

    // A shared set needs the factory, the session manager and the file
    // manager.
    bool Init(int8_t local, IWMultiFileNotify* notify, IComponentFactory* factory,
              ISessionManager2* sessionManager, IFileManager* fileManager, IWMultiWBView* view,
              WBDocShareSetting* setting);
    void Release();
    void SetParentGuid(GUID const& guid) { m_guidParent = guid; }

    bool AddLocalMainFile(uint32_t wbID, GUID const& file, int8_t temporary, uint16_t subFileCount,
                          char const* folder, char const* fileName, char const* documentName,
                          char const* extension) override;
    bool AddLocalFile(uint32_t wbID, GUID const& file, int8_t temporary, char const* folder,
                      char const* fileName) override;
    bool RecvFile(uint32_t wbID, GUID const& file, int8_t mainFile, int8_t limitRange, char const* addrLink,
                  uint16_t appID, uint32_t checkCode) override;
    bool SendFile(GUID const& file) override;
    void RemoveFile(GUID const& file) override;
    void RemoveFile(uint32_t wbID) override;
    void TransferSubFile(GUID const& file, int index) override;
    bool GetFileList(uint32_t wbID, std::vector<WBFILEITEM>& out) override;
    std::string LoadStream(GUID const& file, char const* name, uint32_t position, uint32_t length) override;
    bool GetFileItem(GUID const& file, WBFILEITEM& out) override;
    bool GetFilePathName(GUID const& file, char const* name, char* out, uint32_t size) override;

    // The callback of the records given to the file manager (context: this
    // object). Any thread; it only posts.
    static int8_t OnWBFileMsgCallback(uint32_t message, uint64_t first, int64_t second, uint32_t third,
                                      uint64_t context);
    // Main thread: one notification of the file manager.
    void OnFileNotify(uint32_t code, uint32_t itemID, uint32_t extra);

    size_t ItemCount() const { return m_Items.size(); }

private:
    WBFILEITEM* Find(GUID const& file);
    void Remove(WBFILEITEM& item);
    WBASE_NOTIFY Record();

    std::list<WBFILEITEM> m_Items;
    IWMultiWBView* m_pView = nullptr;
    IFileManager* m_pFileManager = nullptr;
    IWMultiFileNotify* m_pNotify = nullptr;
    bool m_bLocal = true;
    GUID m_guidParent{};
    WBDocShareSetting* m_pSetting = nullptr;
    platform::runloop::Receiver m_Receiver;
};
