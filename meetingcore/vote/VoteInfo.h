// One vote (poll): its definition, its running state, the answers received
// and the per-option counts; it is stored as a definition file and written
// as a result report (both XML, UTF-8). Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class IUserManager;

struct VoteOption {
    std::string strText;
    int8_t bLocalSel = 0;  // the local user chose it
    int32_t nVotedCount = 0;

    bool operator==(const VoteOption&) const = default;
};

// One question.
struct VoteItem {
    int32_t nType = 0;  // carried unchanged
    std::string strContent;
    std::vector<VoteOption> lsOption;
    std::map<uint32_t, std::list<int32_t>> mapVoteRet;  // user id -> chosen option indices

    bool operator==(const VoteItem&) const = default;
};

// One user's answer to one question.
struct VoteItemResult {
    int32_t nItem = 0;
    std::list<int32_t> lsSel;

    bool operator==(const VoteItemResult&) const = default;
};

class CVoteInfo {
public:
    CVoteInfo();
    CVoteInfo(const CVoteInfo&) = default;
    CVoteInfo& operator=(const CVoteInfo&) = default;
    virtual ~CVoteInfo();

    // Resets the counts and state and draws a new vote id; the texts, the
    // items and the user lists stay.
    void Initialize();
    static uint32_t GenerateVoteID();
    void RemvoeAll();
    void RemvoeAllItem();
    void DeleteItem(int32_t index);
    bool FindItem(const char* text);
    bool FindItem(int32_t index, VoteItem& item);
    void UpdateItem(int32_t index, const VoteItem& item);

    // The definition file.
    bool Save(const char* path);
    bool Load(const char* path);
    // The result report; voters' names come from the user manager set with
    // SetUserManager.
    bool SaveResult(const char* path);

    void StartVote();
    void StopVote();
    uint32_t GetVoteRemainSecond();
    uint32_t GetAllUserCount();
    uint32_t GetVotedUserCount();
    uint32_t GetGiveupUserCount();

    void AddVoteResult(uint32_t userID, int8_t giveUp, const std::list<VoteItemResult>& answers);
    void UpdateVoteResult(const CVoteInfo& received);
    void UpdateLocalResult(const std::list<VoteItemResult>& answers);

    // The room's user manager whose display names the result report prints;
    // the data container sets its own at start-up.
    static void SetUserManager(IUserManager* users);

    uint32_t m_dwAllUserCount = 0;
    uint32_t m_dwCreator = 0;
    uint32_t m_dwVoteID = 0;
    std::string m_strName;
    std::string m_strDesc;
    int32_t m_nDuration = 15;  // minutes
    int8_t m_bRememName = 0;   // the report names each option's voters
    std::vector<VoteItem> m_vecItem;
    int8_t m_bStarted = 0;
    uint32_t m_dwStartTick = 0;
    uint32_t m_dwVotedCount = 0;
    std::list<uint32_t> m_lsVotedUser;
    uint32_t m_dwGiveupCount = 0;
    std::list<uint32_t> m_lsGiveupUser;

    static uint32_t m_dwVoteIDBase;
};
