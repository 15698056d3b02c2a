// The conference core's receiver of the file manager's file-list events. It
// keeps the room's shared file list, passes every event on to the registered
// room-event receivers, and posts the file server's login result (message
// 208) to the procedure that asked for the login.
//
// The file-list events and the receiver list belong to the main thread;
// OnLoginResult may come on any thread and only posts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "FileManager/IFileManager.h"

class IConfMainNotify;

// The room's shared files and folders, in the order they were announced. A
// record announced again replaces the old one in place.
class RoomFileList {
public:
    void Add(WFILELISTITEM const& item);
    // False when no entry has that id.
    bool Remove(GUID const& id);
    // The display name is cut to what its field holds, always terminated.
    bool Rename(GUID const& id, wchar_t const* displayName);
    bool Move(GUID const& id, GUID const& newParent);
    void Clear();

    bool Find(GUID const& id, WFILELISTITEM& out) const;
    std::vector<WFILELISTITEM> const& Items() const { return m_Items; }
    size_t Count() const { return m_Items.size(); }

private:
    std::vector<WFILELISTITEM>::iterator Locate(GUID const& id);

    std::vector<WFILELISTITEM> m_Items;
};

class FileNotifyDispatcher : public IFileListNotify {
public:
    FileNotifyDispatcher();
    ~FileNotifyDispatcher() override;

    // No duplicate check; removal takes every occurrence.
    void AddNotify(IConfMainNotify* notify);
    void RmvNotify(IConfMainNotify* notify);

    // Each applies the change to the room's file list (renames and moves only
    // when the result is 0) and then passes the event on to every receiver,
    // in order. A null record or id changes nothing and is not passed on.
    // All return 0.
    int OnAddFile(WFILELISTITEM const* item) override;
    int OnDelFile(GUID const* file) override;
    int OnAddDir(WFILELISTITEM const* item) override;
    int OnDelDir(GUID const* dir) override;
    int OnRenameRep(GUID const& file, wchar_t const* name, uint16_t result) override;
    int OnMoveFileRep(GUID const& file, GUID const& newParent, uint16_t result) override;
    // Any thread: posts 208 with wParam = localError (0 = signed in) to the
    // requester set below. The other arguments are not used.
    int OnLoginResult(uint32_t fileServerUserID, uint8_t right, int8_t enableSaveFile,
                      uint32_t localError) override;

    // The CommonMsgHandler requester id (GetRequesterID) of the procedure
    // that starts the file-server login; 0: nobody waits for the result.
    void SetLoginRequester(uint64_t requesterID);

    RoomFileList const& GetRoomFileList() const { return m_FileList; }
    // Leaving the room empties the list.
    void ClearRoomFileList();

private:
    template <typename Call>
    void FanOut(Call call);

    std::list<IConfMainNotify*> m_lsNotify;
    RoomFileList m_FileList;
    std::atomic<uint64_t> m_qwLoginRequester{0};
};
