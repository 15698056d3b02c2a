/*
 * Keeps a room's users in a map by id and answers lookups, filtered lists and the display order
 * from it. Adding, modifying, removing and taking a user offline also maintain the id of the data
 * user, which GetDataUser resolves through the map, so the map and that id have to change
 * together. Lookups and lists hand out copies, so editing a result leaves the stored record as it
 * was until ModifyUser writes it back. Sorting and filtering both depend on the local user id, so
 * SetLocalUserID belongs before them.
 */
#include "meetingcore/room/UserManager.h"

#include <algorithm>
#include <cstring>

CUserManager::CUserManager() = default;

CUserManager::~CUserManager() {
    Clear();
}

// Tries the keys from strongest to weakest and returns at the first difference: local user, lower
// state, seat, higher level, higher right, then name. A later key counts only when all earlier
// ones are equal.
int32_t CUserManager::compareuser(const RoomUserInfo& a, const RoomUserInfo& b, uint32_t localUserID) {
    if (a.dwUserID == localUserID) return -1;
    if (b.dwUserID == localUserID) return 1;
    if (a.bUserState != b.bUserState) return a.bUserState < b.bUserState ? -1 : 1;
    if (a.nSeatList != b.nSeatList) {
        // Seat 0 goes after every other value, negative ones included, so seats 0, 5 and -2 come
        // out as -2, 5, 0.
        if (a.nSeatList == 0) return 1;
        if (b.nSeatList == 0) return -1;
        return a.nSeatList < b.nSeatList ? -1 : 1;
    }
    if (a.bUserLevel != b.bUserLevel) return a.bUserLevel > b.bUserLevel ? -1 : 1;
    if (a.bUserRight != b.bUserRight) return a.bUserRight > b.bUserRight ? -1 : 1;
    return std::strcmp(a.strNickName.c_str(), b.strNickName.c_str());
}

void CUserManager::FormatDisplayName(std::string& name) {
    // Only the last slash counts: in "a/b/c" it is at index 3 of 5 characters, which gives "a/b
    // c".
    size_t slash = name.rfind('/');
    if (slash == std::string::npos || slash + 1 == name.size()) return;
    name[slash] = ' ';
}

int32_t CUserManager::CompareUser(uint32_t id1, uint32_t id2) {
    auto a = m_mapUser.find(id1);
    // A missing first id is decided before the second is looked up, so two missing ids give -1 as
    // well.
    if (a == m_mapUser.end()) return -1;
    auto b = m_mapUser.find(id2);
    if (b == m_mapUser.end()) return 1;
    return CompareUser(a->second, b->second);
}

int32_t CUserManager::CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) {
    return compareuser(a, b, m_dwLocalUserID);
}

void CUserManager::SortUserList(std::vector<RoomUserInfo>& users) {
    uint32_t local = m_dwLocalUserID;
    // The local user compares before everyone, itself included; the sort
    // must never see an element ordered before itself.
    std::sort(users.begin(), users.end(), [local](const RoomUserInfo& a, const RoomUserInfo& b) {
        if (a.dwUserID == local && b.dwUserID == local) return false;
        return compareuser(a, b, local) < 0;
    });
}

void CUserManager::ComputeLevels(std::list<DeptNodeInfo>& nodes) {
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        it->nLevel = 1;
        // Only nodes ahead of this one are searched, and their levels are already final, so one
        // forward pass is enough. A root, its child and its grandchild in that order get 1, 2 and
        // 3; a node listed before its parent keeps 1.
        for (auto parent = nodes.begin(); parent != it; ++parent) {
            if (parent->strNodeID == it->strParentID) {
                it->nLevel = parent->nLevel + 1;
                break;
            }
        }
    }
}

void CUserManager::SetNodeList(const std::list<DeptNodeInfo>& nodes) {
    m_lsNode = nodes;
    ComputeLevels(m_lsNode);
}

void CUserManager::SetDeptList(const std::list<DeptNodeInfo>& depts) {
    m_lsDept = depts;
    ComputeLevels(m_lsDept);
}

bool CUserManager::GetNodeList(std::list<DeptNodeInfo>& nodes) {
    nodes = m_lsNode;
    return true;
}

bool CUserManager::GetDeptList(std::list<DeptNodeInfo>& depts) {
    depts = m_lsDept;
    return true;
}

void CUserManager::SetShowUserTree(int8_t show) {
    m_bShowUserTree = show;
}

int8_t CUserManager::GetShowUserTree() {
    return m_bShowUserTree;
}

bool CUserManager::GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) {
    // Tests the same kind as GetUserTreeParentNodeID, so that the node list and a user's parent id
    // come from the same tree.
    nodes = m_dwTreeKind == 1 ? m_lsNode : m_lsDept;
    return true;
}

std::string CUserManager::GetUserTreeParentNodeID(const RoomUserInfo& user) {
    return m_dwTreeKind == 1 ? user.strNodeID : user.strDeptID;
}

bool CUserManager::GetLocalUser(RoomUserInfo& user) {
    return GetUser(m_dwLocalUserID, user);
}

bool CUserManager::GetUserByUserName(const char* name, RoomUserInfo& user) {
    if (!name) return false;
    // Scans in ascending id order, so of two users with the same login name the lower id is found.
    for (auto& [id, stored] : m_mapUser) {
        if (stored.strUserName == name) {
            user = stored;
            return true;
        }
    }
    return false;
}

bool CUserManager::GetUser(uint32_t id, RoomUserInfo& user) {
    auto it = m_mapUser.find(id);
    if (it == m_mapUser.end()) return false;
    user = it->second;
    return true;
}

bool CUserManager::ModifyUser(uint32_t id, RoomUserInfo& user) {
    auto it = m_mapUser.find(id);
    if (it == m_mapUser.end()) return false;
    // Changes the caller's record too, which leaves it with the same name as the stored copy.
    FormatDisplayName(user.strNickName);
    it->second = user;
    if (user.bDataState == DataState::kMain) {
        m_dwDataUserID = user.dwUserID;
    } else if (m_dwDataUserID == user.dwUserID) {
        m_dwDataUserID = 0;
    }
    return true;
}

void CUserManager::RemoveUser(uint32_t id) {
    m_mapUser.erase(id);
    if (m_dwDataUserID == id) m_dwDataUserID = 0;
}

void CUserManager::AddUser(RoomUserInfo& user) {
    FormatDisplayName(user.strNickName);
    // emplace does nothing when the id is already present, so the first record stays.
    m_mapUser.emplace(user.dwUserID, user);
    if (user.bDataState == DataState::kMain) m_dwDataUserID = user.dwUserID;
    if (user.bUserRight == UserRight::kChair) m_dwChairUserID = user.dwUserID;
}

void CUserManager::UserOffline(uint32_t id) {
    auto it = m_mapUser.find(id);
    if (it == m_mapUser.end()) return;
    RoomUserInfo& user = it->second;
    // The record stays in the map with its name, seat and right, so USERLIST_WITH_OFFLINE can
    // still list it.
    user.bUserState = UserState::kOffline;
    user.bDataState = DataState::kNone;
    user.bVNCState = 0;
    user.bGroupState = GroupState::kNone;
    user.bWBMarkState = 0;
    user.audioChannel.bState = AudioState::kOff;
    if (m_dwDataUserID == id) m_dwDataUserID = 0;
}

uint32_t CUserManager::GetLocalUserID() {
    return m_dwLocalUserID;
}

void CUserManager::SetLocalUserID(uint32_t id) {
    m_dwLocalUserID = id;
}

uint32_t CUserManager::GetUserCount() {
    return static_cast<uint32_t>(m_mapUser.size());
}

uint32_t CUserManager::GetOnlineUserCount() {
    uint32_t n = 0;
    for (auto& [id, user] : m_mapUser) n += user.bUserState == UserState::kOnline ? 1 : 0;
    return n;
}

bool CUserManager::PassesFilter(const RoomUserInfo& user, uint32_t flags) const {
    // Each flag lifts one exclusion: with flags 0 only online users outside a group pass, without
    // the local user.
    return ((flags & USERLIST_WITH_OFFLINE) || user.bUserState == UserState::kOnline) &&
           ((flags & USERLIST_WITH_GROUP) || user.bGroupState == GroupState::kNone) &&
           ((flags & USERLIST_WITH_LOCAL) || user.dwUserID != m_dwLocalUserID);
}

void CUserManager::GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) {
    for (auto& [id, user] : m_mapUser) {
        if (PassesFilter(user, flags)) users.push_back(user);
    }
    SortUserList(users);
}

void CUserManager::GetUserRightList(std::vector<RoomUserInfo>& users, int32_t right, uint32_t flags) {
    for (auto& [id, user] : m_mapUser) {
        if (PassesFilter(user, flags) && (right == UserRight::kNone || user.bUserRight == right))
            users.push_back(user);
    }
    SortUserList(users);
}

void CUserManager::SearchUser(const char* text, std::vector<RoomUserInfo>& users) {
    if (!text) return;
    // Matches are appended in ascending id order and are not put into display order; an empty text
    // matches every name.
    for (auto& [id, user] : m_mapUser) {
        if (user.bUserState == UserState::kOnline && user.bUserRight != UserRight::kListener &&
            user.strNickName.find(text) != std::string::npos) {
            users.push_back(user);
        }
    }
}

bool CUserManager::GetDataUser(RoomUserInfo& user) {
    return m_dwDataUserID != 0 && GetUser(m_dwDataUserID, user);
}

bool CUserManager::HasDataUser() {
    return m_dwDataUserID != 0;
}

void CUserManager::Clear() {
    m_mapUser.clear();
    m_lsNode.clear();
    m_lsDept.clear();
    // The local id goes as well, so it has to be set again before the next use; the chair id is
    // kept.
    m_dwLocalUserID = 0;
    m_dwDataUserID = 0;
}

void CUserManager::ResetVideoRecvState() {
    for (auto& [id, user] : m_mapUser) {
        for (auto& [channelID, channel] : user.vclMgr.GetChannelMap()) channel.bRecvVideo = 0;
    }
}

uint32_t CUserManager::GetChairUserID() {
    return m_dwChairUserID;
}
