/*
 * Wraps one CVoteInfo for callers that use shared mirror objects, 64-bit numbers and UTF-8
 * strings. The static conversions copy items and results between the mirrors and the core's
 * records, and the operations use them before or after calling the wrapped vote. Each operation
 * enters through QV_VOTE_ENTRY, which asserts the main thread and returns early, with 0 where
 * there is a result, when no vote is held. A 0 can therefore mean either a real zero or no vote.
 */
#include "Adaptor/MeetingCoreAdaptor/CVoteInfoObj.h"

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/vote/VoteInfo.h"
#include "platform/runloop/MainThread.h"

CVoteInfoObj::CVoteInfoObj() : m_pVoteInfo(std::make_unique<CVoteInfo>()) {}

// Copies the vote, so later changes made through this object do not reach the caller's record.
CVoteInfoObj::CVoteInfoObj(const CVoteInfo& vote) : m_pVoteInfo(std::make_unique<CVoteInfo>(vote)) {}

// Defined here because unique_ptr needs the complete CVoteInfo to delete it, and VoteInfo.h is
// included above.
CVoteInfoObj::~CVoteInfoObj() = default;

// Takes ownership and destroys the previous vote, so raw pointers to that one become invalid. Null
// is accepted and turns the operations below into early returns.
void CVoteInfoObj::setVoteInfo(std::unique_ptr<CVoteInfo> vote) {
    m_pVoteInfo = std::move(vote);
}

// ---------------------------------------------------------------- conversions

void CVoteInfoObj::VoteItemObject(const std::shared_ptr<VoteItemObj>& item, VoteItem* out) {
    // Adds to out without clearing it; the callers in this file pass a fresh VoteItem. With a null
    // item, out keeps its defaults.
    if (!item || !out) return;
    out->nType = item->nType;
    QVTypeConvert::OCTOCPP(item->strContent, out->strContent);
    for (const auto& option : item->lsOption) {
        if (!option) continue;
        VoteOption o;
        QVTypeConvert::OCTOCPP(option->strText, o.strText);
        o.bLocalSel = option->bLocalSel;
        o.nVotedCount = option->nVotedCount;
        out->lsOption.push_back(o);
    }
    // User keys are cut to 32 bits, and emplace does not overwrite: if two keys end up equal, the
    // first one met keeps its selections.
    for (const auto& [user, selected] : item->mapVoteRet)
        out->mapVoteRet.emplace(static_cast<uint32_t>(user),
                                std::list<int32_t>(selected.begin(), selected.end()));
}

// The reverse direction also appends options to what out already holds, but assigns the selections
// per user, so an existing entry for the same user is replaced.
void CVoteInfoObj::VoteItemParam(const VoteItem* item, const std::shared_ptr<VoteItemObj>& out) {
    if (!item || !out) return;
    out->nType = item->nType;
    QVTypeConvert::CPPTOOC(item->strContent, out->strContent);
    for (const VoteOption& o : item->lsOption) {
        auto option = std::make_shared<VoteOptionObj>();
        QVTypeConvert::CPPTOOC(o.strText, option->strText);
        option->bLocalSel = o.bLocalSel;
        option->nVotedCount = o.nVotedCount;
        out->lsOption.push_back(option);
    }
    for (const auto& [user, selected] : item->mapVoteRet)
        out->mapVoteRet[user] = std::vector<int32_t>(selected.begin(), selected.end());
}

void CVoteInfoObj::ArrayVoteResult(const std::vector<std::shared_ptr<VoteItemResultObj>>& results,
                                   std::list<VoteItemResult>* out) {
    if (!out) return;
    for (const auto& r : results) {
        // Null entries are dropped, so three results with one null give two records. Nothing is
        // lost in meaning, since each record carries its own nItem rather than relying on its
        // position.
        if (!r) continue;
        VoteItemResult item;
        item.nItem = r->nItem;
        item.lsSel.assign(r->lsSel.begin(), r->lsSel.end());
        out->push_back(item);
    }
}

std::vector<std::shared_ptr<VoteItemResultObj>> CVoteInfoObj::VoteResultArray(
    const std::list<VoteItemResult>& results) {
    std::vector<std::shared_ptr<VoteItemResultObj>> out;
    for (const VoteItemResult& r : results) {
        auto item = std::make_shared<VoteItemResultObj>();
        item->nItem = r.nItem;
        item->lsSel.assign(r.lsSel.begin(), r.lsSel.end());
        out.push_back(item);
    }
    return out;
}

// ---------------------------------------------------------------- operations

#define QV_VOTE_ENTRY(fail)           \
    QV_ASSERT_MAIN_THREAD();          \
    CVoteInfo* v = m_pVoteInfo.get(); \
    if (!v) return fail

void CVoteInfoObj::updateLocalResult(const std::vector<std::shared_ptr<VoteItemResultObj>>& results) {
    QV_VOTE_ENTRY();
    std::list<VoteItemResult> list;
    ArrayVoteResult(results, &list);
    v->UpdateLocalResult(list);
}

void CVoteInfoObj::updateVoteResult(const std::shared_ptr<CVoteInfoObj>& other) {
    QV_VOTE_ENTRY();
    // A null object and an object holding no vote are both ignored, leaving the current results as
    // they are.
    if (other && other->voteInfo()) v->UpdateVoteResult(*other->voteInfo());
}

void CVoteInfoObj::addVoteResult(uint64_t userID, BOOL GiveUp,
                                 const std::vector<std::shared_ptr<VoteItemResultObj>>& Result) {
    QV_VOTE_ENTRY();
    std::list<VoteItemResult> list;
    ArrayVoteResult(Result, &list);
    // Only the low 32 bits of the user id are kept: 4294967297 would be counted as user 1.
    v->AddVoteResult(static_cast<uint32_t>(userID), GiveUp, list);
}

BOOL CVoteInfoObj::isVoting() {
    QV_VOTE_ENTRY(0);
    // Reads the started flag alone; the remaining time is not consulted.
    return v->m_bStarted;
}

uint64_t CVoteInfoObj::getAllUserCount() {
    QV_VOTE_ENTRY(0);
    return v->GetAllUserCount();
}

uint64_t CVoteInfoObj::getVoteUserCount() {
    QV_VOTE_ENTRY(0);
    return v->GetVotedUserCount();
}

uint64_t CVoteInfoObj::getGiveupUserCount() {
    QV_VOTE_ENTRY(0);
    return v->GetGiveupUserCount();
}

void CVoteInfoObj::setVotedUserCount(uint64_t count) {
    QV_VOTE_ENTRY();
    // Writes the field directly, while getVoteUserCount calls a method of the vote. Values above
    // 32 bits wrap.
    v->m_dwVotedCount = static_cast<uint32_t>(count);
}

void CVoteInfoObj::setGiveupUserCount(uint64_t count) {
    QV_VOTE_ENTRY();
    v->m_dwGiveupCount = static_cast<uint32_t>(count);
}

uint64_t CVoteInfoObj::getVoteRemainSecond() {
    QV_VOTE_ENTRY(0);
    return v->GetVoteRemainSecond();
}

void CVoteInfoObj::stopVote() {
    QV_VOTE_ENTRY();
    v->StopVote();
}

void CVoteInfoObj::startVote() {
    QV_VOTE_ENTRY();
    v->StartVote();
}

BOOL CVoteInfoObj::load(const std::string& path) {
    QV_VOTE_ENTRY(0);
    return v->Load(path.c_str());
}

BOOL CVoteInfoObj::save(const std::string& path) {
    QV_VOTE_ENTRY(0);
    return v->Save(path.c_str());
}

BOOL CVoteInfoObj::saveResult(const std::string& path) {
    QV_VOTE_ENTRY(0);
    return v->SaveResult(path.c_str());
}

void CVoteInfoObj::updateItem(int32_t index, const std::shared_ptr<VoteItemObj>& Item) {
    QV_VOTE_ENTRY();
    // A null Item still leads to an update, with a default VoteItem.
    VoteItem item;
    VoteItemObject(Item, &item);
    v->UpdateItem(index, item);
}

BOOL CVoteInfoObj::findItem(const std::string& text) {
    QV_VOTE_ENTRY(0);
    return v->FindItem(text.c_str());
}

BOOL CVoteInfoObj::findItem(int32_t index, const std::shared_ptr<VoteItemObj>& Item) {
    QV_VOTE_ENTRY(0);
    VoteItem item;
    // On failure Item is left untouched. On success its options are appended, so pass an empty
    // object; a null Item still returns 1, which makes this usable as an existence test.
    if (!v->FindItem(index, item)) return 0;
    VoteItemParam(&item, Item);
    return 1;
}

void CVoteInfoObj::deleteItem(int32_t index) {
    QV_VOTE_ENTRY();
    v->DeleteItem(index);
}

void CVoteInfoObj::removeAllItem() {
    QV_VOTE_ENTRY();
    v->RemvoeAllItem();
}

void CVoteInfoObj::removeAll() {
    QV_VOTE_ENTRY();
    v->RemvoeAll();
}

void CVoteInfoObj::setAllUserCnt(uint64_t count) {
    QV_VOTE_ENTRY();
    v->m_dwAllUserCount = static_cast<uint32_t>(count);
}

void CVoteInfoObj::setCreateUserID(uint64_t userID) {
    QV_VOTE_ENTRY();
    v->m_dwCreator = static_cast<uint32_t>(userID);
}

uint64_t CVoteInfoObj::getCreateUserID() {
    QV_VOTE_ENTRY(0);
    return v->m_dwCreator;
}

void CVoteInfoObj::setVoteID(uint64_t voteID) {
    QV_VOTE_ENTRY();
    v->m_dwVoteID = static_cast<uint32_t>(voteID);
}

uint64_t CVoteInfoObj::getVoteID() {
    QV_VOTE_ENTRY(0);
    return v->m_dwVoteID;
}

void CVoteInfoObj::setName(const std::string& name) {
    QV_VOTE_ENTRY();
    QVTypeConvert::OCTOCPP(name, v->m_strName);
}

void CVoteInfoObj::getName(std::string& name) {
    QV_VOTE_ENTRY();
    QVTypeConvert::CPPTOOC(v->m_strName, name);
}

void CVoteInfoObj::setDesc(const std::string& desc) {
    QV_VOTE_ENTRY();
    QVTypeConvert::OCTOCPP(desc, v->m_strDesc);
}

void CVoteInfoObj::getDesc(std::string& desc) {
    QV_VOTE_ENTRY();
    QVTypeConvert::CPPTOOC(v->m_strDesc, desc);
}

void CVoteInfoObj::setDurationMinute(uint64_t minutes) {
    QV_VOTE_ENTRY();
    // Keeps the low 32 bits and then stores them as signed: 4294967301 becomes 5, and 4294967295
    // becomes -1.
    v->m_nDuration = static_cast<int32_t>(static_cast<uint32_t>(minutes));
}

uint64_t CVoteInfoObj::getDurationMinute() {
    QV_VOTE_ENTRY(0);
    // Going through uint32_t stops sign extension: a stored -1 reads back as 4294967295, not as a
    // huge 64-bit number.
    return static_cast<uint32_t>(v->m_nDuration);
}

void CVoteInfoObj::setRememNameVote(BOOL remember) {
    QV_VOTE_ENTRY();
    v->m_bRememName = remember;
}

BOOL CVoteInfoObj::getRememNameVote() {
    QV_VOTE_ENTRY(0);
    return v->m_bRememName;
}

void CVoteInfoObj::setVoteItemList(const std::vector<std::shared_ptr<VoteItemObj>>& items) {
    QV_VOTE_ENTRY();
    std::vector<VoteItem> list;
    for (const auto& i : items) {
        VoteItem item;
        // A null entry becomes a default item instead of being skipped, so three entries stay
        // three and the later indexes do not shift.
        VoteItemObject(i, &item);
        list.push_back(item);
    }
    v->m_vecItem = list;
}

void CVoteInfoObj::getVoteItemList(std::vector<std::shared_ptr<VoteItemObj>>& items) {
    QV_VOTE_ENTRY();
    // Appends to the caller's vector: reading a vote of four items twice into the same vector
    // leaves eight. The objects are copies, so edits reach the vote only through setVoteItemList
    // or updateItem.
    for (const VoteItem& i : v->m_vecItem) {
        auto item = std::make_shared<VoteItemObj>();
        VoteItemParam(&i, item);
        items.push_back(item);
    }
}
