/*
 * Keeps one poll from definition to report. A definition is built in memory or read with Load;
 * StartVote then clears old answers and notes the start tick, AddVoteResult files each reply and
 * raises the option counts, and SaveResult turns those counts into percentages. A copy that gets
 * its results from elsewhere takes them over with UpdateVoteResult, while UpdateLocalResult marks
 * the local user's own choices. Questions and options are addressed by their position in the
 * vectors, so answers fit only a vote with the same order. Both XML writers share the same head.
 */
#include "meetingcore/vote/VoteInfo.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WTiXmlParse.h"
#include "framecore/zarivuve/WTime.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/room/IUserManager.h"

// Shared by all votes of the process and raised after each id drawn.
uint32_t CVoteInfo::m_dwVoteIDBase = 1;

namespace {

// Not owned. It has to stay valid while it is set; null makes the report leave the voters' names
// empty.
IUserManager* g_pVoteUsers = nullptr;

// The definition file holds names, descriptions and questions in 255 bytes.
constexpr size_t kFileText = 255;
// Deleting items stops after this many, whatever is left.
constexpr int kMaxItemDeletes = 10001;

// LinkEndChild takes ownership, so the elements made with new are freed with the document they end
// up in.
void addText(TiXmlElement* parent, const char* name, const std::string& text) {
    auto* e = new TiXmlElement(name);
    e->LinkEndChild(new TiXmlText(text.c_str()));
    parent->LinkEndChild(e);
}

// The format must hold exactly one long long conversion. Widening keeps a uint32_t id positive
// (0x9000ABCD gives 2415963085) and makes an int8_t print as a number instead of a character.
void addNumber(TiXmlElement* parent, const char* name, const char* format, long long value) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), format, value);
    addText(parent, name, buf);
}

// The text of a child element: null when the element is missing, "" when it
// is empty.
const char* childText(TiXmlElement* parent, const char* name) {
    TiXmlElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    if (!e) return nullptr;
    const char* text = e->GetText();
    return text ? text : "";
}

// Fails only when the element is missing, and then leaves out as it was. Text that is not a number
// still succeeds and gives 0.
bool childNumber(TiXmlElement* parent, const char* name, long long& out) {
    const char* text = childText(parent, name);
    if (!text) return false;
    out = std::strtoll(text, nullptr, 10);
    return true;
}

// The declaration and the root every vote file starts with.
// The "Vote" root with the vote's own values, as the definition and the
// result report both begin.
TiXmlElement* startDocument(TiXmlDocument& doc, uint32_t id, const std::string& name, const std::string& desc,
                            int32_t duration, int8_t rememName) {
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("Vote");
    doc.LinkEndChild(root);
    addNumber(root, "ID", "%lld", id);
    addText(root, "Name", name);
    addText(root, "Desc", desc);
    addNumber(root, "Duration", "%lld", duration);
    addNumber(root, "RememName", "%lld", rememName);
    return root;
}

// A "VoteItem" with its type and content; the options follow.
TiXmlElement* addItem(TiXmlElement* root, const VoteItem& item) {
    auto* e = new TiXmlElement("VoteItem");
    root->LinkEndChild(e);
    addNumber(e, "Type", "%lld", item.nType);
    addText(e, "Content", item.strContent);
    return e;
}

// With three entries 0 to 2 pass; with none, nothing does.
bool isValidIndex(int32_t index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

}  // namespace

CVoteInfo::CVoteInfo() {
    Initialize();
}

CVoteInfo::~CVoteInfo() = default;

void CVoteInfo::SetUserManager(IUserManager* users) {
    g_pVoteUsers = users;
}

// The low 16 bits are those of the counter, the high 16 come from the clock and rand(): seed
// 0x00012345 with counter 7 gives 0x23450007. Ids drawn in the same millisecond therefore still
// differ, until the counter's low half repeats after 65536 draws.
uint32_t CVoteInfo::GenerateVoteID() {
    uint32_t seed = ZARIVUVE::GetTickCount() + static_cast<uint32_t>(std::rand());
    uint32_t id = (seed << 16) + m_dwVoteIDBase;
    ++m_dwVoteIDBase;
    return id;
}

void CVoteInfo::Initialize() {
    m_dwAllUserCount = 0;
    m_dwCreator = 0;
    m_dwVoteID = GenerateVoteID();
    m_nDuration = 15;
    m_bRememName = 0;
    m_bStarted = 0;
    m_dwStartTick = 0;
    m_dwVotedCount = 0;
    m_dwGiveupCount = 0;
}

void CVoteInfo::RemvoeAll() {
    Initialize();
    RemvoeAllItem();
}

// Erases from the front, so if the limit is reached the last items are the ones that stay: of
// 10002 items one is left.
void CVoteInfo::RemvoeAllItem() {
    for (int i = 0; i < kMaxItemDeletes && !m_vecItem.empty(); ++i) m_vecItem.erase(m_vecItem.begin());
}

// The items behind move down by one, so indices held elsewhere, including those in answers, then
// name other questions.
void CVoteInfo::DeleteItem(int32_t index) {
    if (!isValidIndex(index, m_vecItem.size())) return;
    m_vecItem.erase(m_vecItem.begin() + index);
}

bool CVoteInfo::FindItem(const char* text) {
    if (!text) return false;
    for (const VoteItem& item : m_vecItem) {
        if (item.strContent == text) return true;
    }
    return false;
}

// Hands out a copy; item is untouched when the index is out of range. Changes go back through
// UpdateItem.
bool CVoteInfo::FindItem(int32_t index, VoteItem& item) {
    if (!isValidIndex(index, m_vecItem.size())) return false;
    item = m_vecItem[index];
    return true;
}

// Replaces the answers and counts along with the texts, so writing back an old copy also undoes
// votes that came in meanwhile.
void CVoteInfo::UpdateItem(int32_t index, const VoteItem& item) {
    if (!isValidIndex(index, m_vecItem.size())) return;
    VoteItem& target = m_vecItem[index];
    target.nType = item.nType;
    target.strContent = item.strContent;
    target.lsOption = item.lsOption;
    target.mapVoteRet = item.mapVoteRet;
}

bool CVoteInfo::Save(const char* path) {
    if (!path) return false;
    TiXmlDocument doc;
    TiXmlElement* root = startDocument(doc, m_dwVoteID, m_strName, m_strDesc, m_nDuration, m_bRememName);
    for (const VoteItem& item : m_vecItem) {
        TiXmlElement* e = addItem(root, item);
        for (const VoteOption& option : item.lsOption) addText(e, "Option", option.strText);
    }
    return doc.SaveFile(path);
}

// Fills this object as it reads, so a failure part way leaves the values read so far. The running
// state and the user lists are not touched.
bool CVoteInfo::Load(const char* path) {
    if (!path) return false;
    TiXmlDocument doc;
    if (!ZARIVUVE::TiXmlLoadFile(doc, path, TIXML_ENCODING_UTF8)) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root || std::string(root->Value()) != "Vote") return false;

    long long number = 0;
    if (!childNumber(root, "ID", number)) return false;
    m_dwVoteID = static_cast<uint32_t>(number);
    const char* name = childText(root, "Name");
    if (!name) return false;
    m_strName = ZARIVUVE::CutUtf8(name, kFileText);
    // Desc is optional: without it the former description stays.
    if (const char* desc = childText(root, "Desc")) m_strDesc = ZARIVUVE::CutUtf8(desc, kFileText);
    if (!childNumber(root, "Duration", number)) return false;
    m_nDuration = static_cast<int32_t>(number);
    if (!childNumber(root, "RememName", number)) return false;
    m_bRememName = static_cast<int8_t>(number);

    // Cleared only after the head was accepted, so a file refused earlier leaves the old items in
    // place.
    RemvoeAllItem();
    for (TiXmlElement* e = root->FirstChildElement("VoteItem"); e; e = e->NextSiblingElement("VoteItem")) {
        VoteItem item;
        const char* content = childText(e, "Content");
        // An empty Content passes, since childText gives "" for it; a missing one drops the
        // question.
        if (!childNumber(e, "Type", number) || !content) continue;
        item.nType = static_cast<int32_t>(number);
        item.strContent = ZARIVUVE::CutUtf8(content, kFileText);
        for (TiXmlElement* o = e->FirstChildElement("Option"); o; o = o->NextSiblingElement("Option")) {
            const char* text = o->GetText();
            if (!text || !*text) continue;
            // Options stay UTF-8 like every other text; one that is not
            // valid UTF-8 is dropped.
            std::wstring check;
            // The wide text serves only as a validity test; the original bytes are stored, and
            // unlike the other texts they are not cut.
            if (!ZARIVUVE::Utf8ToWide(text, check)) continue;
            VoteOption option;
            option.strText = text;
            item.lsOption.push_back(option);
        }
        if (!item.lsOption.empty()) m_vecItem.push_back(item);
    }
    return !m_vecItem.empty();
}

bool CVoteInfo::SaveResult(const char* path) {
    if (!path) return false;
    TiXmlDocument doc;
    TiXmlElement* root = startDocument(doc, m_dwVoteID, m_strName, m_strDesc, m_nDuration, m_bRememName);
    for (const VoteItem& item : m_vecItem) {
        TiXmlElement* e = addItem(root, item);
        int64_t total = 0;
        for (const VoteOption& option : item.lsOption) total += option.nVotedCount;
        for (size_t i = 0; i < item.lsOption.size(); ++i) {
            const VoteOption& option = item.lsOption[i];
            addText(e, "Option", option.strText);
            auto* result = new TiXmlElement("OptionItem");
            e->LinkEndChild(result);
            // A share of all choices made in this question, not of the voters. Multiplying before
            // dividing keeps the whole percents, rounded down: counts 1 and 2 give 33 and 66. A
            // question nobody answered gives 0 instead of dividing by zero.
            int64_t percent = total == 0 ? 0 : static_cast<int64_t>(option.nVotedCount) * 100 / total;
            char buf[48];
            std::snprintf(buf, sizeof(buf), "%d(%d%%)", option.nVotedCount, static_cast<int>(percent));
            addText(result, "Result", buf);
            if (m_bRememName == 0) continue;
            std::string names;
            // The map is ordered by user id, so the names are too, whatever the order of voting.
            for (const auto& [userID, selected] : item.mapVoteRet) {
                bool chose = false;
                for (int32_t sel : selected) chose = chose || sel == static_cast<int32_t>(i);
                RoomUserInfo user;
                // A voter the manager no longer knows is left out here but still counted, so there
                // can be fewer names than votes.
                if (!chose || !g_pVoteUsers || !g_pVoteUsers->GetUser(userID, user)) continue;
                if (!names.empty()) names += ", ";
                names += user.strNickName;
            }
            addText(result, "VoteUser", names);
        }
    }
    return doc.SaveFile(path);
}

// The user lists must be emptied with the counts: AddVoteResult refuses an id it finds there, so a
// voter of the previous run could not vote again.
void CVoteInfo::StartVote() {
    m_bStarted = 1;
    m_dwStartTick = ZARIVUVE::GetTickCount();
    m_lsVotedUser.clear();
    m_lsGiveupUser.clear();
    m_dwVotedCount = 0;
    m_dwGiveupCount = 0;
    for (VoteItem& item : m_vecItem) {
        for (VoteOption& option : item.lsOption) {
            option.nVotedCount = 0;
            option.bLocalSel = 0;
        }
        item.mapVoteRet.clear();
    }
}

void CVoteInfo::StopVote() {
    m_bStarted = 0;
}

uint32_t CVoteInfo::GetVoteRemainSecond() {
    if (!m_bStarted) return 0;
    // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFE0C and now 500
    // give 1000 ms, so a 15-minute vote has 899 seconds left.
    uint32_t elapsed = (ZARIVUVE::GetTickCount() - m_dwStartTick) / 1000;
    int64_t remain = static_cast<int64_t>(m_nDuration) * 60 - elapsed;
    return remain > 0 ? static_cast<uint32_t>(remain) : 0;
}

uint32_t CVoteInfo::GetAllUserCount() {
    return m_dwAllUserCount;
}

uint32_t CVoteInfo::GetVotedUserCount() {
    return m_dwVotedCount;
}

uint32_t CVoteInfo::GetGiveupUserCount() {
    return m_dwGiveupCount;
}

// The first reply of a user wins, separately for voting and giving up. The id is checked before
// the answers are read, so a repeated reply changes no count.
void CVoteInfo::AddVoteResult(uint32_t userID, int8_t giveUp, const std::list<VoteItemResult>& answers) {
    std::list<uint32_t>& target = giveUp ? m_lsGiveupUser : m_lsVotedUser;
    for (uint32_t id : target) {
        if (id == userID) return;
    }
    target.push_back(userID);
    if (giveUp) {
        ++m_dwGiveupCount;
        return;
    }
    for (const VoteItemResult& answer : answers) {
        if (!isValidIndex(answer.nItem, m_vecItem.size())) continue;
        VoteItem& item = m_vecItem[answer.nItem];
        if (item.mapVoteRet.count(userID)) continue;
        // Kept as received, even indices that do not exist; only valid ones are counted. With two
        // options, {0, 9} is stored whole and raises option 0 alone.
        item.mapVoteRet[userID] = answer.lsSel;
        for (int32_t sel : answer.lsSel) {
            if (isValidIndex(sel, item.lsOption.size())) ++item.lsOption[sel].nVotedCount;
        }
    }
    ++m_dwVotedCount;
}

// Takes over counts and texts position by position as far as both sides reach, adding and removing
// nothing. bLocalSel is left out because it belongs to this side's user.
void CVoteInfo::UpdateVoteResult(const CVoteInfo& received) {
    m_dwVotedCount = received.m_dwVotedCount;
    m_dwGiveupCount = received.m_dwGiveupCount;
    m_lsVotedUser = received.m_lsVotedUser;
    m_lsGiveupUser = received.m_lsGiveupUser;
    for (size_t i = 0; i < m_vecItem.size() && i < received.m_vecItem.size(); ++i) {
        VoteItem& mine = m_vecItem[i];
        const VoteItem& theirs = received.m_vecItem[i];
        mine.strContent = theirs.strContent;
        mine.nType = theirs.nType;
        mine.mapVoteRet = theirs.mapVoteRet;
        for (size_t j = 0; j < mine.lsOption.size() && j < theirs.lsOption.size(); ++j) {
            mine.lsOption[j].strText = theirs.lsOption[j].strText;
            mine.lsOption[j].nVotedCount = theirs.lsOption[j].nVotedCount;
        }
    }
}

void CVoteInfo::UpdateLocalResult(const std::list<VoteItemResult>& answers) {
    for (const VoteItemResult& answer : answers) {
        // An unknown question ends the whole update, an unknown option only its own answer; marks
        // already set stay.
        if (!isValidIndex(answer.nItem, m_vecItem.size())) return;
        VoteItem& item = m_vecItem[answer.nItem];
        for (int32_t sel : answer.lsSel) {
            if (!isValidIndex(sel, item.lsOption.size())) break;
            item.lsOption[sel].bLocalSel = 1;
        }
    }
}
