// The users of one room with the user tree, the data user and the chair.
// Main thread only; no locks.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "meetingcore/room/IUserManager.h"

class CUserManager : public IUserManager {
public:
    CUserManager();
    ~CUserManager() override;

    int32_t CompareUser(uint32_t id1, uint32_t id2) override;
    int32_t CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) override;
    void SortUserList(std::vector<RoomUserInfo>& users) override;
    void SetNodeList(const std::list<DeptNodeInfo>& nodes) override;
    void SetDeptList(const std::list<DeptNodeInfo>& depts) override;
    bool GetNodeList(std::list<DeptNodeInfo>& nodes) override;
    bool GetDeptList(std::list<DeptNodeInfo>& depts) override;
    void SetShowUserTree(int8_t show) override;
    int8_t GetShowUserTree() override;
    bool GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) override;
    std::string GetUserTreeParentNodeID(const RoomUserInfo& user) override;
    bool GetLocalUser(RoomUserInfo& user) override;
    bool GetUserByUserName(const char* name, RoomUserInfo& user) override;
    bool GetUser(uint32_t id, RoomUserInfo& user) override;
    bool ModifyUser(uint32_t id, RoomUserInfo& user) override;
    void RemoveUser(uint32_t id) override;
    void AddUser(RoomUserInfo& user) override;
    void UserOffline(uint32_t id) override;
    uint32_t GetLocalUserID() override;
    void SetLocalUserID(uint32_t id) override;
    uint32_t GetUserCount() override;
    uint32_t GetOnlineUserCount() override;
    void GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) override;
    void GetUserRightList(std::vector<RoomUserInfo>& users, int32_t right, uint32_t flags) override;
    void SearchUser(const char* text, std::vector<RoomUserInfo>& users) override;
    bool GetDataUser(RoomUserInfo& user) override;
    bool HasDataUser() override;
    void Clear() override;
    void ResetVideoRecvState() override;
    uint32_t GetChairUserID() override;

    // The display order: negative when a comes before b.
    static int32_t compareuser(const RoomUserInfo& a, const RoomUserInfo& b, uint32_t localUserID);
    // "a/b" is shown as "a b": the last '/' becomes a blank unless it ends
    // the name.
    static void FormatDisplayName(std::string& name);

private:
    bool PassesFilter(const RoomUserInfo& user, uint32_t flags) const;
    static void ComputeLevels(std::list<DeptNodeInfo>& nodes);

    int8_t m_bShowUserTree = 0;
    uint32_t m_dwTreeKind = 2;  // 1: nodes and strNodeID; else departments and strDeptID
    std::map<uint32_t, RoomUserInfo> m_mapUser;
    std::list<DeptNodeInfo> m_lsNode;
    std::list<DeptNodeInfo> m_lsDept;
    uint32_t m_dwLocalUserID = 0;
    uint32_t m_dwDataUserID = 0;
    uint32_t m_dwChairUserID = 0xFFFFFFFFu;
};
