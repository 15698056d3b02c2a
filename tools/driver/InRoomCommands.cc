/*
 * Carries out the driver's script commands: each handler checks the words of one line, then calls
 * the conference core or its bridge. FindCommand() maps the first word to a table row, whose
 * handler gets a CommandCall with the split words, the raw line and the room objects. Numbers and
 * lists are read from the words, while free text is cut from the raw line with After(), so its
 * inner spaces survive. A refusing handler returns false and leaves the reason in `why`. Votes are
 * kept in the script's Votes() map, so a vote must be started or received before other commands
 * can name it.
 */
#include "tools/driver/InRoomCommands.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/protocol/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/records/UserRecords.h"
#include "meetingcore/vote/VoteInfo.h"
#include "tools/driver/DeviceCommands.h"
#include "tools/driver/DriverOutput.h"
#include "tools/driver/FileCommands.h"
#include "tools/driver/InRoomScript.h"
#include "tools/driver/MediaCommands.h"
#include "tools/driver/MediaShareCommands.h"
#include "tools/driver/ShareCommands.h"
#include "tools/driver/WBCommands.h"

namespace qvdriver {

// Returns false so that a handler can refuse in one statement, `return k.Usage();`. A handler with
// several forms passes the text of the form that was mistyped, since the row's own text covers
// them all.
bool CommandCall::Usage(const char* text) {
    why = std::string("usage: ") + (text ? text : usage);
    return false;
}

// For a well-formed command that cannot be carried out, such as one naming a vote the script does
// not hold.
bool CommandCall::Refuse(std::string reason) {
    why = std::move(reason);
    return false;
}

// On failure `out` keeps its old value. Commands that parse with Number() directly, such as kick,
// do not take "self".
bool CommandCall::UserOf(std::string const& text, uint32_t& out) const {
    if (text == "self") {
        out = self;
        return true;
    }
    return Number(text, out);
}

// Reads a whole word or nothing, and writes `out` only on success. The limit of ten characters
// fits 4294967295, the largest 32-bit value, and keeps strtoull far from its own overflow, so
// errno need not be looked at.
bool Number(std::string const& text, uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // strtoull would quietly stop at a letter and would negate a value with a minus sign, so both
    // are tested here. "12a" fails because `end` stops at the 'a'; 4294967296 has ten digits but
    // fails the range test.
    if (*end != '\0' || v > 0xFFFFFFFFull || text[0] == '-' || text[0] == '+') return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Goes through a 32-bit value so that the range is tested before narrowing: 255 passes, while 256
// is refused instead of becoming 0.
bool SmallNumber(std::string const& text, uint8_t& out) {
    uint32_t v = 0;
    if (!Number(text, v) || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// Appends to `out`, so the caller passes an empty list, and must ignore it on false because the
// ids before a bad one are already in it. An empty part is refused: "1002,,1003" fails at the
// second part. Duplicates are kept.
bool IdList(std::string const& text, std::list<uint32_t>& out) {
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        uint32_t id = 0;
        if (!Number(part, id)) return false;
        out.push_back(id);
    }
    return !out.empty();
}

// Keeps empty parts in the middle but yields none after a closing separator: "a||b" gives three
// parts, "a|" gives one, and an empty text gives none. Callers therefore check the number of parts
// before they index.
std::vector<std::string> Split(std::string const& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) out.push_back(part);
    return out;
}

// Steps over n words, each time to the start of a word and then to the blank behind it, and
// returns the rest untouched. With n = 3, "state 1002 name Ann  Lee" gives "Ann  Lee", both inner
// spaces kept. A line with no more than n words gives an empty string.
std::string After(std::string const& line, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return {};
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// The name is appended to the data folder's path, so the slash must stay out of the allowed set.
// Refusing a leading dot also rules out "." and "..". Letters are compared as ASCII ranges, which
// makes the result independent of the locale.
bool PlainFileName(std::string const& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '.' || ch == '_' || ch == '-';
    });
}

namespace {

// ---------------------------------------------------------------- the script and the views

bool Wait(CommandCall& k) {
    // The limit of 600000 ms is ten minutes. The call to the script returns at once, so "ok wait"
    // is printed before the pause, and it is the following lines that are held back.
    uint32_t ms = 0;
    if (k.n() != 2 || !Number(k.w[1], ms) || ms > 600000) return k.Usage();
    k.script.Wait(ms);
    return true;
}

bool Exit(CommandCall& k) {
    // Puts the end of the input ahead of the lines already queued, so those are not run. The "ok
    // exit" answer still comes first, as the queue is looked at again after this handler returns.
    k.script.EndInputNow();
    return true;
}

bool Users(CommandCall& k) {
    std::vector<RoomUserInfo> users;
    k.c.m_UserManager.GetUserList(users, USERLIST_WITH_LOCAL | USERLIST_WITH_GROUP);
    std::vector<uint32_t> ids;
    for (auto const& u : users) ids.push_back(u.dwUserID);
    // Sorted so that the printed list does not depend on the order in which the user manager hands
    // out its users.
    std::sort(ids.begin(), ids.end());
    Print("driver: users [%s]", IdText(ids).c_str());
    return true;
}

bool User(CommandCall& k) {
    uint32_t id = 0;
    if (k.n() != 2 || !k.UserOf(k.w[1], id)) return k.Usage();
    auto u = std::make_shared<RoomUserInfoObj>();
    // A user who is not found is an answer to the question, not a refusal: the line says "unknown"
    // and the command still ends with "ok". A missing user manager is treated the same way.
    if (!k.facade.userMgr || !k.facade.userMgr->getUser(id, u)) {
        Print("driver: user %u unknown", id);
        return true;
    }
    Print(
        "driver: user %u name=%s right=%u state=%u data=%u vnc=%u wbmark=%u outmute=%u group=%u "
        "enablechat=%u share=%u:%u audio=%u privatetalk=%llu:%u",
        id, Text(u->strNickName).c_str(), u->bUserRight, u->bUserState, u->bDataState, u->bVNCState,
        u->bWBMarkState, u->bAudioOutMute, u->bGroupState, u->bEnableChat, u->bAudioShareID, u->bVideoShareID,
        u->audioChannel->bState, static_cast<unsigned long long>(u->dwPrivateTalkDstUserID),
        u->bPrivateTalkState);
    return true;
}

bool RoomInfoView(CommandCall& k) {
    auto r = std::make_shared<RoomInfoObj>();
    k.facade.getCurrentRoomInfo(r);
    Print(
        "driver: room %llu mode=%u lock=%u record=%d chat=%d p2pchat=%d pubchat=%d sendfile=%d savewb=%d "
        "keepvideo=%d",
        static_cast<unsigned long long>(r->dwRoomID), r->bRoomMode, r->bRoomLock, r->bEnableRecord,
        r->bEnableChat, r->bEnableP2PChat, r->bEnablePubChat, r->bEnableSendFile, r->bEnableSaveWB,
        r->bReservePresenterVideo);
    return true;
}

// These rows do not ask for in-room operations, so they also work in a group room. Run() passes
// them a null `a`, which their handlers must not use.
constexpr std::array kScriptCommands{
    Command{"wait", "wait <ms>", Wait, false},
    Command{"exit", "exit", Exit, false},
    Command{"users", "users", Users, false},
    Command{"user", "user <userId|self>", User, false},
    Command{"room-info", "room-info", RoomInfoView, false},
};

// ---------------------------------------------------------------- chat, states, room switches

bool Chat(CommandCall& k) {
    uint32_t dst = 0;
    if (k.n() < 3 || !Number(k.w[1], dst)) return k.Usage();
    // The text is taken from the line and not from the words, so "chat 0 a  b" sends "a  b" with
    // both spaces.
    k.room.ChatMsg(k.self, dst, nullptr, After(k.line, 2), nullptr);
    return true;
}

bool Greet(CommandCall& k) {
    // Without a text the greeting becomes empty, which turns greeting off, because OnUserArrived()
    // returns early on an empty one.
    k.script.SetGreeting(After(k.line, 1));
    return true;
}

// Fields that take free text or two values are handled first, since each has its own word count.
// What remains takes exactly one value, so a single check of n and w[3] serves the whole chain
// below.
bool State(CommandCall& k) {
    MeetingRoomStateAdaptor& room = k.room;
    auto const& w = k.w;
    const size_t n = k.n();
    uint32_t user = 0;
    uint8_t v1 = 0, v2 = 0;
    if (n < 4 || !k.UserOf(w[1], user)) return k.Usage();
    const std::string& f = w[2];
    if (f == "name") {
        auto record = std::make_shared<RoomUserInfoObj>();
        // The present record is read first and only its name is replaced, because the update takes
        // a whole record. Sending a fresh one would carry default values in the other fields.
        if (!k.facade.userMgr || !k.facade.userMgr->getUser(user, record)) return k.Refuse("no such user");
        record->strNickName = After(k.line, 3);
        room.UserUpdateInfo(record);
        return true;
    }
    if (f == "privatetalk") {
        uint32_t dst = 0;
        if (n != 5 || !Number(w[3], dst) || !SmallNumber(w[4], v1))
            return k.Usage("state <user> privatetalk <dst> <state>");
        room.UserPrivateTalkState(user, dst, v1);
        return true;
    }
    if (f == "share" || f == "audio" || f == "video") {
        if (n != 5 || !SmallNumber(w[3], v1) || !SmallNumber(w[4], v2))
            return k.Usage("state <user> share|audio|video <a> <b>");
        if (f == "share") room.UserMediaShare(user, v1, v2);
        if (f == "audio") room.UserAudioState(user, v1, v2);
        if (f == "video") room.UserVideoState(user, v1, v2);
        return true;
    }
    // Beyond this point the line must have four words: "state self vnc 1" passes, "state self vnc
    // 1 0" does not.
    if (n != 4 || !SmallNumber(w[3], v1)) return k.Usage("state <user> <field> <value>");
    if (f == "data")
        room.UserDataState(user, v1);
    else if (f == "vnc")
        room.UserVNCState(user, v1);
    else if (f == "wbmark")
        room.UserWBMarkState(user, v1);
    else if (f == "outmute")
        room.UserAudioOutMute(user, v1);
    else if (f == "group")
        k.a->UserGroupState(user, v1);  // the bridge passes it on to no one
    else if (f == "enablechat")
        room.UserEnableChat(user, v1);
    else
        return k.Usage(
            "state <user> data|vnc|wbmark|outmute|group|enablechat|share|audio|video|privatetalk|name");
    return true;
}

// The value is checked before the switch name, so a bad number gets the row's usage and an unknown
// switch gets the list of names. Values up to 255 are passed on as they are; their meaning is not
// checked here.
bool Room(CommandCall& k) {
    MeetingRoomStateAdaptor& a = k.room;
    uint8_t v = 0;
    if (k.n() != 3 || !SmallNumber(k.w[2], v)) return k.Usage();
    const std::string& f = k.w[1];
    if (f == "mode")
        a.RoomMode(v);
    else if (f == "lock")
        a.RoomLock(v);
    else if (f == "record")
        a.RoomRecord(v);
    else if (f == "chat")
        a.RoomEnableChat(v);
    else if (f == "p2pchat")
        a.RoomEnableP2PChat(v);
    else if (f == "pubchat")
        a.RoomEnablePubChat(v);
    else if (f == "sendfile")
        a.RoomEnableSendFile(v);
    else if (f == "savewb")
        a.RoomEnableSaveWB(v);
    else if (f == "keepvideo")
        a.RoomReservePresenterVideo(v);
    else
        return k.Usage("room mode|lock|record|chat|p2pchat|pubchat|sendfile|savewb|keepvideo <value>");
    return true;
}

// ---------------------------------------------------------------- chair and layout

bool Chair(CommandCall& k) {
    // The password is never echoed.
    if (k.n() != 2) return k.Usage();
    // The first argument tells the two chair commands apart: 1 asks for the right with a password,
    // 0 in ReleaseChair() gives it back with none. The password is a single word, so it cannot
    // contain blanks.
    k.room.ReqChairRight(1, k.w[1]);
    return true;
}

bool ReleaseChair(CommandCall& k) {
    k.room.ReqChairRight(0, "");
    return true;
}

// Nothing is sent until every word has been parsed, so one bad tile refuses the whole layout. For
// "layout 2 split=4 1002:1:3" the mode is 2, the split field is 4, and one tile puts user 1002,
// media 1, at position 3.
bool Layout(CommandCall& k) {
    uint8_t mode = 0;
    if (k.n() < 2 || !SmallNumber(k.w[1], mode)) return k.Usage();
    // The layout of a record the window has not changed but for its mode.
    auto state = std::make_shared<RoomWndStateObj>();
    // The conversion fills the record from a default one, so it has to come before the mode, split
    // and full values are set or it could overwrite them.
    QVTypeConvert::CPPTOOC(RoomWndState{}, state);
    state->bMode = mode;
    std::vector<std::shared_ptr<RecordVideoItemPosObj>> tiles;
    for (size_t i = 2; i < k.n(); ++i) {
        // split=<n> and full=<n> set the record's split and full-screen choice.
        if (k.w[i].rfind("split=", 0) == 0) {
            // 6 is the length of "split="; the number after it is written straight into the
            // record. The prefix words may stand anywhere after the mode, and a repeated one
            // replaces the earlier value.
            if (!SmallNumber(k.w[i].substr(6), state->bVideoRelayID)) return k.Usage();
            continue;
        }
        if (k.w[i].rfind("full=", 0) == 0) {
            if (!SmallNumber(k.w[i].substr(5), state->bFull)) return k.Usage();
            continue;
        }
        auto parts = Split(k.w[i], ':');
        uint32_t user = 0;
        auto t = std::make_shared<RecordVideoItemPosObj>();
        // The number of parts is tested first, as the later tests index into them. "1002:1" has
        // two parts and is refused.
        if (parts.size() != 3 || !Number(parts[0], user) || !SmallNumber(parts[1], t->bMediaID) ||
            !SmallNumber(parts[2], t->bPos))
            return k.Usage();
        t->dwUserID = user;
        tiles.push_back(t);
    }
    k.room.WndState(state, tiles, 0);
    return true;
}

bool Caption(CommandCall& k) {
    uint32_t duration = 0, roll = 0, color = 0;
    if (k.n() < 5 || !Number(k.w[1], duration) || !Number(k.w[2], roll) || !Number(k.w[3], color))
        return k.Usage();
    // Not through the bridge: its caption always goes with colour 0.
    k.a->CmdMeetingChar(duration, After(k.line, 4).c_str(), static_cast<int32_t>(roll), color);
    return true;
}

bool Silent(CommandCall& k) {
    k.room.CmdSilent();
    return true;
}

// ---------------------------------------------------------------- parameter requests

template <void (MeetingRoomStateAdaptor::*Request)(uint64_t, uint64_t)>
bool ParamReq(CommandCall& k) {
    // The request is a template argument, which makes each use a plain function that fits the
    // table's handler pointer. Three rows share this body and differ only in the adaptor method
    // they name.
    uint32_t dst = 0;
    if (k.n() != 2 || !Number(k.w[1], dst)) return k.Usage();
    (k.room.*Request)(k.self, dst);
    return true;
}

// ---------------------------------------------------------------- votes

bool VoteStart(CommandCall& k) {
    // vote-start <dst,...> <remember 0|1> <name>|<question>|<option>,<option>...
    std::list<uint32_t> dsts;
    uint8_t remember = 0;
    // Split before the word count is checked, which does no harm: on a short line After() returns
    // an empty string and Split() no parts, so the next test refuses it.
    const auto parts = Split(After(k.line, 3), '|');
    if (k.n() < 4 || !IdList(k.w[1], dsts) || !SmallNumber(k.w[2], remember) || parts.size() < 3)
        return k.Usage();
    // The vote window's vote; the bridge sends none, so it goes to the core.
    auto vote = std::make_shared<CVoteInfoObj>();
    vote->setName(parts[0]);
    vote->setCreateUserID(k.self);
    vote->setRememNameVote(remember != 0 ? 1 : 0);
    std::vector<std::shared_ptr<VoteItemObj>> items;
    // After the name, the parts go in pairs of question and options.
    // "Lunch|Where?|Cafe,Park|When?|12,13" has five parts, so i takes 1 and 3 and two items
    // result. The condition i + 1 < size keeps parts[i + 1] in range; a last question without
    // options is left out.
    for (size_t i = 1; i + 1 < parts.size(); i += 2) {
        auto item = std::make_shared<VoteItemObj>();
        item->strContent = parts[i];
        for (auto const& o : Split(parts[i + 1], ',')) {
            auto option = std::make_shared<VoteOptionObj>();
            option->strText = o;
            item->lsOption.push_back(option);
        }
        items.push_back(item);
    }
    vote->setVoteItemList(items);
    // The expected number of voters is the length of the destination list, so an id given twice
    // counts twice.
    vote->setAllUserCnt(dsts.size());
    vote->startVote();
    k.a->StartVote(k.self, dsts, *vote->voteInfo());
    const uint32_t id = static_cast<uint32_t>(vote->getVoteID());
    // Kept under its id so that incoming answers can be added to it and later commands can find
    // it.
    k.script.Votes()[id] = vote;
    Print("driver: vote %u started", id);
    return true;
}

bool VoteAnswer(CommandCall& k) {
    // vote-answer <voteId> giveup | <item>:<option>[+<option>] ...
    uint32_t id = 0;
    if (k.n() < 3 || !Number(k.w[1], id)) return k.Usage();
    auto& votes = k.script.Votes();
    auto it = votes.find(id);
    if (it == votes.end()) return k.Refuse("no such vote");
    std::vector<std::shared_ptr<VoteItemResultObj>> answers;
    // With "giveup" the loop below does not run, so both the local result and the message carry an
    // empty answer list and only the flag tells it from a real answer.
    const bool giveUp = k.w[2] == "giveup";
    for (size_t i = 2; i < k.n() && !giveUp; ++i) {
        auto parts = Split(k.w[i], ':');
        uint32_t item = 0;
        if (parts.size() != 2 || !Number(parts[0], item))
            return k.Usage("vote-answer <voteId> <item>:<option>");
        auto r = std::make_shared<VoteItemResultObj>();
        r->nItem = static_cast<int32_t>(item);
        // "2:1+3" becomes item 2 with the selections 1 and 3. A bad number returns before the
        // stored vote is touched, so a refused command leaves no partial answer behind.
        for (auto const& sel : Split(parts[1], '+')) {
            uint32_t option = 0;
            if (!Number(sel, option)) return k.Usage("vote-answer <voteId> <item>:<option>[+<option>]");
            r->lsSel.push_back(static_cast<int32_t>(option));
        }
        answers.push_back(r);
    }
    it->second->updateLocalResult(answers);
    std::list<VoteItemResult> results;
    CVoteInfoObj::ArrayVoteResult(answers, &results);
    // The answer is addressed to the vote's creator, who is the one to count it; see
    // OnVoteAnswer() in the script for the receiving side.
    k.a->VoteResult(k.self, static_cast<uint32_t>(it->second->getCreateUserID()), id, giveUp ? 1 : 0,
                    results);
    return true;
}

bool VoteBroadcast(CommandCall& k) {
    uint32_t id = 0;
    std::list<uint32_t> dsts;
    if (k.n() != 3 || !Number(k.w[1], id) || !IdList(k.w[2], dsts)) return k.Usage();
    auto& votes = k.script.Votes();
    auto it = votes.find(id);
    if (it == votes.end()) return k.Refuse("no such vote");
    // Sends the script's stored copy, with whatever answers have been added to it so far. The
    // command can be repeated as more arrive.
    k.a->BrdVoteResult(k.self, dsts, *it->second->voteInfo());
    return true;
}

bool VoteSave(CommandCall& k) {
    // The result report, as the vote window saves it, in the data folder.
    uint32_t id = 0;
    if (k.n() != 3 || !Number(k.w[1], id) || !PlainFileName(k.w[2])) return k.Usage();
    auto& votes = k.script.Votes();
    auto it = votes.find(id);
    if (it == votes.end()) return k.Refuse("no such vote");
    // The name is joined on without a separator, so DataDir() has to end with one for the report
    // to land inside the folder.
    const std::string path = k.script.DataDir() + k.w[2];
    if (!it->second->saveResult(path)) return k.Refuse("the result report was not written");
    Print("driver: vote %u result written to %s", id, Text(path).c_str());
    return true;
}

// ---------------------------------------------------------------- files, users, the room

bool SendFile(CommandCall& k) {
    std::list<uint32_t> dsts;
    uint32_t size = 0;
    if (k.n() != 4 || !IdList(k.w[1], dsts) || !Number(k.w[3], size)) return k.Usage();
    // Each offer gets a new id, which is printed so that later output can be matched to it. Only
    // the offer is sent: name and size are taken from the command and no file is opened.
    GUID guid{};
    ZARIVUVE::CoCreateGuid(&guid);
    k.a->SendFileInfo(dsts, guid, k.w[2].c_str(), size, 0, 0, "");
    Print("driver: file %s offered", ZARIVUVE::GuidToString(guid).c_str());
    return true;
}

bool Kick(CommandCall& k) {
    uint32_t id = 0;
    if (k.n() != 2 || !Number(k.w[1], id)) return k.Usage();
    k.room.KickUser(k.self, id);
    return true;
}

bool CloseRoom(CommandCall& k) {
    k.room.CloseRoom(0, "");
    return true;
}

bool AllowKnock(CommandCall& k) {
    uint32_t id = 0;
    uint8_t allow = 0;
    // Limited to 0 and 1 before the cast, so the signed argument cannot turn negative.
    if (k.n() != 3 || !Number(k.w[1], id) || !SmallNumber(k.w[2], allow) || allow > 1) return k.Usage();
    k.a->AllowKnockNotify(id, static_cast<int8_t>(allow));
    return true;
}

// ---------------------------------------------------------------- group rooms

bool GroupCreate(CommandCall& k) {
    if (k.n() < 2) return k.Usage();
    std::list<GroupRoomInfo> rooms;
    // One room for each part between bars, so a theme may contain blanks: "group-create Team
    // A|Team B" asks for two rooms.
    for (auto const& theme : Split(After(k.line, 1), '|')) {
        GroupRoomInfo room;
        room.strTheme = theme;
        room.bEnableJoin = 1;
        room.bEnableLeave = 1;
        rooms.push_back(room);
    }
    k.a->CreateGroupRoom(rooms);
    return true;
}

bool GroupMove(CommandCall& k) {
    uint32_t room = 0;
    std::list<uint32_t> ids;
    if (k.n() != 3 || !Number(k.w[1], room) || !IdList(k.w[2], ids)) return k.Usage();
    std::map<uint32_t, GroupRoomUser> users;
    // The map is keyed by user id, so an id listed twice is sent once.
    for (uint32_t id : ids) users[id] = GroupRoomUser{id, 1};
    k.a->EnterGroupRoomReq(room, users);
    return true;
}

bool GroupBack(CommandCall& k) {
    std::list<uint32_t> ids;
    if (k.n() > 2 || (k.n() == 2 && !IdList(k.w[1], ids))) return k.Usage();
    // Without a list the local user is the one to go back. IdList() refuses an empty list, so an
    // empty `ids` here means that no word was given.
    if (ids.empty()) ids.push_back(k.self);
    k.a->EnterMainRoomReq(ids);
    return true;
}

bool GroupClose(CommandCall& k) {
    std::list<uint32_t> ids;
    if (k.n() != 2 || !IdList(k.w[1], ids)) return k.Usage();
    k.a->CloseGroupRoom(ids, k.c.m_wMainSessionID);
    return true;
}

// Every row here asks for in-room operations. That is what lets the handlers above use k.a without
// a null test, because Run() refuses the command when there are none.
constexpr std::array kRoomCommands{
    Command{"chat", "chat <dstUserId|0> <text>", Chat, true},
    // said to everyone who enters from now on; {name} is the newcomer's
    Command{"greet", "greet <text>", Greet, true},
    // fields: data vnc wbmark outmute group enablechat <v>, share <a> <v>,
    // audio|video <media> <v>, privatetalk <dst> <v>, name <display name>
    Command{"state", "state <userId|self> <field> <values>", State, true},
    Command{"room", "room <switch> <value>", Room, true},
    Command{"chair", "chair <password>", Chair, true},
    Command{"release-chair", "release-chair", ReleaseChair, true},
    Command{"layout", "layout <mode> [split=<n>] [full=<n>] [<user>:<media>:<pos>...]", Layout, true},
    Command{"caption", "caption <duration> <rollTime> <color> <text>", Caption, true},
    Command{"silent", "silent", Silent, true},
    Command{"audio-param-req", "*-param-req <userId>", ParamReq<&MeetingRoomStateAdaptor::AudioParamReq>,
            true},
    Command{"video-param-req", "*-param-req <userId>", ParamReq<&MeetingRoomStateAdaptor::VideoParamReq>,
            true},
    Command{"camera-param-req", "*-param-req <userId>", ParamReq<&MeetingRoomStateAdaptor::CameraParamReq>,
            true},
    Command{"vote-start", "vote-start <dst,...> <0|1> <name>|<question>|<option>,<option>[|<question>|...]",
            VoteStart, true},
    Command{"vote-answer", "vote-answer <voteId> giveup|<item>:<option>[+<option>]...", VoteAnswer, true},
    Command{"vote-broadcast", "vote-broadcast <voteId> <dst,...>", VoteBroadcast, true},
    Command{"vote-save", "vote-save <voteId> <file name>", VoteSave, true},
    Command{"send-file", "send-file <dst,...> <name> <size>", SendFile, true},
    Command{"kick", "kick <userId>", Kick, true},
    Command{"close-room", "close-room", CloseRoom, true},
    Command{"allow-knock", "allow-knock <userId> <0|1>", AllowKnock, true},
    Command{"group-create", "group-create <theme>[|<theme>...]", GroupCreate, true},
    Command{"group-move", "group-move <groupRoomId> <user,...>", GroupMove, true},
    Command{"group-back", "group-back [user,...]", GroupBack, true},
    Command{"group-close", "group-close <groupRoomId,...>", GroupClose, true},
};

}  // namespace

std::span<const Command> ScriptCommands() {
    return kScriptCommands;
}

std::span<const Command> RoomCommands() {
    return kRoomCommands;
}

// Compares whole names, case included, and returns the first match, so a name present in two
// tables resolves to the earlier one. The ScriptCommands() and RoomCommands() rows are static, so
// a pointer to one stays good for the whole run.
const Command* FindCommand(std::string_view name) {
    for (auto table : {ScriptCommands(), RoomCommands(), FileCommands(), ShareCommands(), DeviceCommands(),
                       WBCommands(), MediaCommands(), MediaShareCommands()})
        for (Command const& row : table)
            if (name == row.name) return &row;
    return nullptr;
}

}  // namespace qvdriver
