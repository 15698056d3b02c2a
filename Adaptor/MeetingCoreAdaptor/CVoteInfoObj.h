// The votes bridge: CVoteInfoObj, the user interface's handle on one vote
// record of the conference core (which it owns), with the mirrors of a
// question (VoteItemObj), an answer option (VoteOptionObj) and one user's
// answer to one question (VoteItemResultObj). Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"

class CVoteInfo;
struct VoteItem;
struct VoteItemResult;

// One user's answer to one question.
class VoteItemResultObj {
public:
    int32_t nItem = 0;
    std::vector<int32_t> lsSel;  // the chosen options, in order
};

class VoteOptionObj {
public:
    std::string strText;
    BOOL bLocalSel = 0;  // the local user chose it
    int32_t nVotedCount = 0;
};

// One question.
class VoteItemObj {
public:
    int32_t nType = 0;
    std::string strContent;
    std::vector<std::shared_ptr<VoteOptionObj>> lsOption;
    std::map<uint64_t, std::vector<int32_t>> mapVoteRet;  // user id -> chosen options
};

class CVoteInfoObj {
public:
    // A new vote: a new vote id, 15 minutes, no questions, not started.
    CVoteInfoObj();
    // A vote holding a copy of the record.
    explicit CVoteInfoObj(const CVoteInfo& vote);
    ~CVoteInfoObj();
    CVoteInfoObj(const CVoteInfoObj&) = delete;
    CVoteInfoObj& operator=(const CVoteInfoObj&) = delete;

    CVoteInfo* voteInfo() const { return m_pVoteInfo.get(); }
    // Takes the record, destroying the one held before.
    void setVoteInfo(std::unique_ptr<CVoteInfo> vote);

    // ---- conversions ----
    // Into a fresh record: options in order; a user id already present keeps
    // its first list.
    static void VoteItemObject(const std::shared_ptr<VoteItemObj>& item, VoteItem* ToVoteItemParam);
    // Appends the options and sets the users' answers (by ascending id).
    static void VoteItemParam(const VoteItem* item, const std::shared_ptr<VoteItemObj>& ToVoteItemObject);
    // Appends one answer per mirror, in order (nil skipped).
    static void ArrayVoteResult(const std::vector<std::shared_ptr<VoteItemResultObj>>& results,
                                std::list<VoteItemResult>* ToVoteResult);
    // The answers of an event, as new mirrors.
    static std::vector<std::shared_ptr<VoteItemResultObj>> VoteResultArray(
        const std::list<VoteItemResult>& results);

    // ---- the record's operations ----
    void updateLocalResult(const std::vector<std::shared_ptr<VoteItemResultObj>>& results);
    // Counts, answers and texts taken from a vote received (nil: nothing).
    void updateVoteResult(const std::shared_ptr<CVoteInfoObj>& other);
    void addVoteResult(uint64_t userID, BOOL GiveUp,
                       const std::vector<std::shared_ptr<VoteItemResultObj>>& Result);
    BOOL isVoting();
    uint64_t getAllUserCount();
    uint64_t getVoteUserCount();
    uint64_t getGiveupUserCount();
    void setVotedUserCount(uint64_t count);
    void setGiveupUserCount(uint64_t count);
    uint64_t getVoteRemainSecond();
    void stopVote();
    void startVote();
    BOOL load(const std::string& path);
    BOOL save(const std::string& path);
    BOOL saveResult(const std::string& path);
    void updateItem(int32_t index, const std::shared_ptr<VoteItemObj>& Item);
    BOOL findItem(const std::string& text);
    // Fills the mirror when the question exists; NO and the mirror unchanged
    // when not.
    BOOL findItem(int32_t index, const std::shared_ptr<VoteItemObj>& Item);
    void deleteItem(int32_t index);
    void removeAllItem();
    void removeAll();
    void setAllUserCnt(uint64_t count);
    void setCreateUserID(uint64_t userID);
    uint64_t getCreateUserID();
    void setVoteID(uint64_t voteID);
    uint64_t getVoteID();
    void setName(const std::string& name);
    void getName(std::string& name);
    void setDesc(const std::string& desc);
    void getDesc(std::string& desc);
    void setDurationMinute(uint64_t minutes);
    uint64_t getDurationMinute();
    void setRememNameVote(BOOL remember);
    BOOL getRememNameVote();
    // Replaces every question.
    void setVoteItemList(const std::vector<std::shared_ptr<VoteItemObj>>& items);
    // Appends one new mirror per question.
    void getVoteItemList(std::vector<std::shared_ptr<VoteItemObj>>& items);

private:
    std::unique_ptr<CVoteInfo> m_pVoteInfo;
};
