/*
 * Keeps the room's file list in step with the file server's events and passes each event on to the
 * registered receivers. The list is changed before the receivers are called, so one that looks an
 * item up during its call finds the new state. A login result takes another path: it is posted
 * through MsgMgr to the one requester stored beforehand. List and receivers belong to the main
 * thread; the requester id is atomic and may be set from elsewhere.
 */
#include "meetingcore/dispatch/FileNotifyDispatcher.h"

#include <algorithm>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/IConfMainNotify.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "platform/runloop/MainThread.h"

// ---- RoomFileList ----

std::vector<WFILELISTITEM>::iterator RoomFileList::Locate(GUID const& id) {
    return std::find_if(m_Items.begin(), m_Items.end(),
                        [&](WFILELISTITEM const& item) { return item.guidFile == id; });
}

void RoomFileList::Add(WFILELISTITEM const& item) {
    // The file id is the key. Adding a known id overwrites the entry in place, so the order stays
    // and no id occurs twice.
    auto it = Locate(item.guidFile);
    if (it != m_Items.end())
        *it = item;
    else
        m_Items.push_back(item);
}

bool RoomFileList::Remove(GUID const& id) {
    auto it = Locate(id);
    if (it == m_Items.end()) return false;
    m_Items.erase(it);
    return true;
}

bool RoomFileList::Rename(GUID const& id, wchar_t const* displayName) {
    auto it = Locate(id);
    if (it == m_Items.end()) return false;
    constexpr size_t kRoom = sizeof(it->FileDisplayName) / sizeof(wchar_t);
    size_t n = 0;
    if (displayName) {
        // Stops one short of the array's size to leave room for the terminator: an array of 4
        // would keep "abc" of "abcdef".
        while (n + 1 < kRoom && displayName[n] != L'\0') {
            it->FileDisplayName[n] = displayName[n];
            ++n;
        }
    }
    // Terminates the name and wipes the rest of a longer old one. With a null name n is 0, so the
    // name becomes empty.
    std::fill(it->FileDisplayName + n, it->FileDisplayName + kRoom, L'\0');
    return true;
}

bool RoomFileList::Move(GUID const& id, GUID const& newParent) {
    auto it = Locate(id);
    if (it == m_Items.end()) return false;
    it->guidParent = newParent;
    return true;
}

void RoomFileList::Clear() {
    m_Items.clear();
}

bool RoomFileList::Find(GUID const& id, WFILELISTITEM& out) const {
    auto it = std::find_if(m_Items.begin(), m_Items.end(),
                           [&](WFILELISTITEM const& item) { return item.guidFile == id; });
    if (it == m_Items.end()) return false;
    // Written only on a match; otherwise the caller's item stays as it was.
    out = *it;
    return true;
}

// ---- FileNotifyDispatcher ----

FileNotifyDispatcher::FileNotifyDispatcher() = default;
FileNotifyDispatcher::~FileNotifyDispatcher() = default;

void FileNotifyDispatcher::AddNotify(IConfMainNotify* notify) {
    QV_ASSERT_MAIN_THREAD();
    // Duplicates are not filtered: a receiver added twice is called twice per event, and one
    // RmvNotify removes both entries.
    m_lsNotify.push_back(notify);
}

void FileNotifyDispatcher::RmvNotify(IConfMainNotify* notify) {
    QV_ASSERT_MAIN_THREAD();
    m_lsNotify.remove(notify);
}

template <typename Call>
void FileNotifyDispatcher::FanOut(Call call) {
    // A receiver may unregister itself (or another) from its call.
    const std::list<IConfMainNotify*> snapshot = m_lsNotify;
    // Walks the copy but checks the live list before each call. A receiver removed by an earlier
    // call is skipped without its pointer being used, and one added meanwhile waits for the next
    // event.
    for (IConfMainNotify* notify : snapshot) {
        if (notify && std::find(m_lsNotify.begin(), m_lsNotify.end(), notify) != m_lsNotify.end())
            call(notify);
    }
}

int FileNotifyDispatcher::OnAddFile(WFILELISTITEM const* item) {
    QV_ASSERT_MAIN_THREAD();
    if (!item) return 0;
    m_FileList.Add(*item);
    FanOut([&](IConfMainNotify* n) { n->OnAddFile(item); });
    return 0;
}

int FileNotifyDispatcher::OnDelFile(GUID const* file) {
    QV_ASSERT_MAIN_THREAD();
    if (!file) return 0;
    // Whether the id was known does not matter; the receivers are told either way.
    m_FileList.Remove(*file);
    FanOut([&](IConfMainNotify* n) { n->OnDelFile(file); });
    return 0;
}

int FileNotifyDispatcher::OnAddDir(WFILELISTITEM const* item) {
    QV_ASSERT_MAIN_THREAD();
    if (!item) return 0;
    // Directories share the list with files and are found by the same id.
    m_FileList.Add(*item);
    FanOut([&](IConfMainNotify* n) { n->OnAddDir(item); });
    return 0;
}

int FileNotifyDispatcher::OnDelDir(GUID const* dir) {
    QV_ASSERT_MAIN_THREAD();
    if (!dir) return 0;
    m_FileList.Remove(*dir);
    FanOut([&](IConfMainNotify* n) { n->OnDelDir(dir); });
    return 0;
}

int FileNotifyDispatcher::OnRenameRep(GUID const& file, wchar_t const* name, uint16_t result) {
    QV_ASSERT_MAIN_THREAD();
    // Only result 0 changes the list, but the receivers also hear of a failure, with its code.
    if (result == 0) m_FileList.Rename(file, name);
    FanOut([&](IConfMainNotify* n) { n->OnRenameRep(file, name, result); });
    return 0;
}

int FileNotifyDispatcher::OnMoveFileRep(GUID const& file, GUID const& newParent, uint16_t result) {
    QV_ASSERT_MAIN_THREAD();
    if (result == 0) m_FileList.Move(file, newParent);
    FanOut([&](IConfMainNotify* n) { n->OnMoveFileRep(file, newParent, result); });
    return 0;
}

int FileNotifyDispatcher::OnLoginResult(uint32_t /*fileServerUserID*/, uint8_t /*right*/,
                                        int8_t /*enableSaveFile*/, uint32_t localError) {
    // Read once, so the check and the message use the same id even if another thread stores a new
    // one in between.
    const uint64_t requester = m_qwLoginRequester.load();
    if (requester == 0)
        confcfg::DesktopLog("FileNotifyDispatcher::OnLoginResult: result %u, nobody waits for it.\n",
                            localError);
    // Also sent for requester 0; no handler takes it then, since their ids start at 1.
    MsgMgr::getInstance()->sendMsg(MSGID_FILESRV_LOGIN, localError, 0, static_cast<int64_t>(requester));
    return 0;
}

void FileNotifyDispatcher::SetLoginRequester(uint64_t requesterID) {
    // A new requester replaces the former one, and 0 means that nobody waits.
    m_qwLoginRequester.store(requesterID);
}

void FileNotifyDispatcher::ClearRoomFileList() {
    QV_ASSERT_MAIN_THREAD();
    // Empties the list without telling the receivers, who stay registered.
    m_FileList.Clear();
}
