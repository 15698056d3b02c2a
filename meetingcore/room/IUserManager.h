// The users of one room, in the order and with the filters the user list
// shows them. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"

// Filter flags of GetUserList and GetUserRightList.
enum : uint32_t {
    USERLIST_WITH_OFFLINE = 1,  // also users that are offline
    USERLIST_WITH_GROUP = 2,    // also users in a group room
    USERLIST_WITH_LOCAL = 4,    // also the local user
};

class IUserManager {
public:
    // Negative when the first comes first in the user list.
    virtual int32_t CompareUser(uint32_t id1, uint32_t id2) = 0;
    virtual int32_t CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) = 0;
    virtual void SortUserList(std::vector<RoomUserInfo>& users) = 0;
    virtual void SetNodeList(const std::list<DeptNodeInfo>& nodes) = 0;
    virtual void SetDeptList(const std::list<DeptNodeInfo>& depts) = 0;
    virtual bool GetNodeList(std::list<DeptNodeInfo>& nodes) = 0;
    virtual bool GetDeptList(std::list<DeptNodeInfo>& depts) = 0;
    virtual void SetShowUserTree(int8_t show) = 0;
    virtual int8_t GetShowUserTree() = 0;
    virtual bool GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) = 0;
    virtual std::string GetUserTreeParentNodeID(const RoomUserInfo& user) = 0;
    virtual bool GetLocalUser(RoomUserInfo& user) = 0;
    virtual bool GetUserByUserName(const char* name, RoomUserInfo& user) = 0;
    virtual bool GetUser(uint32_t id, RoomUserInfo& user) = 0;
    virtual bool ModifyUser(uint32_t id, RoomUserInfo& user) = 0;
    virtual void RemoveUser(uint32_t id) = 0;
    virtual void AddUser(RoomUserInfo& user) = 0;
    virtual void UserOffline(uint32_t id) = 0;
    virtual uint32_t GetLocalUserID() = 0;
    virtual void SetLocalUserID(uint32_t id) = 0;
    virtual uint32_t GetUserCount() = 0;
    virtual uint32_t GetOnlineUserCount() = 0;
    virtual void GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) = 0;
    virtual void GetUserRightList(std::vector<RoomUserInfo>& users, int32_t right, uint32_t flags) = 0;
    virtual void SearchUser(const char* text, std::vector<RoomUserInfo>& users) = 0;
    virtual bool GetDataUser(RoomUserInfo& user) = 0;
    virtual bool HasDataUser() = 0;
    virtual void Clear() = 0;
    virtual ~IUserManager() = default;
    virtual void ResetVideoRecvState() = 0;
    virtual uint32_t GetChairUserID() = 0;
};
