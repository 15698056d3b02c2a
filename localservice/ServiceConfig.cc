/*
 * Turns the service's XML settings into a ServiceConfig, with defaults for whatever the XML leaves
 * out. Tables of rules pair attribute names with struct fields, and an AttrReader runs them
 * against one element. The readers share a single error string, in which the first failure is
 * normally kept and which, when not empty at the end, makes the whole parse fail. Sections are
 * read first, then accounts, then rooms, because a room's members are looked up among the accounts
 * already read. The result is built in a local object and handed to the caller only on success, so
 * a bad file leaves the caller's configuration as it was.
 */
#include "localservice/ServiceConfig.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "framecore/zarivuve/WTiXmlParse.h"

namespace LOCALSERVICE {

namespace {

// Accepts a decimal number only if it takes up the rest of the text, so "80" passes while "80x"
// and "" fail. Null is refused too, and `out` is written only on success.
bool ParseNumber(char const* text, int64_t min, int64_t max, int64_t& out) {
    if (!text || !*text) return false;
    // strtoll reports overflow only through errno and does not clear it on success, so a value
    // left by an earlier call would otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno || *end || v < min || v > max) return false;
    out = v;
    return true;
}

// Reads the attributes of one element; the first failure is kept.
class AttrReader {
public:
    AttrReader(TiXmlElement* e, std::string& error) : m_e(e), m_error(error) {}

    // An absent attribute is no error: the field keeps the value it had, which is how defaults
    // survive. A bad value also leaves the field alone and records the failure.
    template <typename T>
    void Number(char const* name, T& out, int64_t min, int64_t max) {
        char const* v = m_e->Attribute(name);
        if (!v) return;
        int64_t n = 0;
        if (!ParseNumber(v, min, max, n)) {
            Fail(std::string("attribute ") + name + "=\"" + v + "\" is not a number in " +
                 std::to_string(min) + ".." + std::to_string(max));
            return;
        }
        // The cast does not check for narrowing, so the caller's min and max must fit T. A
        // uint16_t port, for example, needs a max of no more than 65535.
        out = static_cast<T>(n);
    }
    // Goes through Number with the range 0..1, so "true" or "yes" is an error. The current value
    // seeds `v`, so an absent or bad attribute writes back what was there.
    void Flag(char const* name, bool& out) {
        int v = out ? 1 : 0;
        Number(name, v, 0, 1);
        out = v != 0;
    }
    // Unlike an absent attribute, one that is present but empty overwrites the field with an empty
    // string.
    void Text(char const* name, std::string& out) {
        if (char const* v = m_e->Attribute(name)) out = v;
    }
    void Fail(std::string const& why) {
        if (m_error.empty())
            m_error = "<" + m_e->ValueStr() + "> line " + std::to_string(m_e->Row()) + ": " + why;
    }
    // Tells about the shared error string, not just this reader: a failure recorded through
    // another reader on the same string makes this false as well.
    bool ok() const { return m_error.empty(); }

private:
    TiXmlElement* m_e;
    // A reference to the caller's string, which must outlive the reader. This is what lets several
    // readers report into one place.
    std::string& m_error;
};

// Splits at commas and white space. Runs of separators yield no empty words, so "a, b" gives "a"
// and "b", and blank text gives an empty list.
std::vector<std::string> SplitWords(std::string const& text) {
    std::vector<std::string> out;
    std::string word;
    // The added space ends the last word, which would otherwise not be pushed.
    for (char c : text + " ") {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// Gives "" for a null element or one without text, so callers can assign the result to a
// std::string, which must not be built from null.
char const* TextOf(TiXmlElement* e) {
    char const* t = e ? e->GetText() : nullptr;
    return t ? t : "";
}

}  // namespace

// Also the list of names that <Features> may use: ReadFeatures refuses an attribute that is not
// here, so a new feature has to be added to this list before a configuration can set it.
std::vector<std::pair<std::string, int>> DefaultRoomFeatures() {
    return {{"EnableWB", 1},
            {"EnableWeb", 1},
            {"EnableApp", 1},
            {"EnableMedia", 1},
            {"EnableChat", 1},
            {"EnableFile", 1},
            {"EnableVote", 1},
            {"EnablePhoneInvite", 1},
            {"EnableAudio", 1},
            {"EnableVideo", 1},
            {"EnableMultiVideo", 0},
            {"EnableDualDisp", 0},
            {"EnableAVMix", 0},
            {"WndMode", 0},
            {"AudioBrdCount", 16},
            {"VideoBrdCount", 16},
            {"VideoRcvCountChair", 16},
            {"VideoRcvCountAttender", 16},
            {"VideoWidth", 720},
            {"VideoHeight", 576},
            {"VideoBitrate", 1000},
            {"VideoFrameRate", 30}};
}

// A linear search with exact, case-sensitive comparison; null when nothing matches. The pointer
// refers into `accounts`, so adding to or replacing that vector can invalidate it. The other two
// lookups work the same way.
AccountConfig const* ServiceConfig::FindAccount(std::string const& name) const {
    for (auto const& a : accounts)
        if (a.name == name) return &a;
    return nullptr;
}

AccountConfig const* ServiceConfig::FindAccount(uint32_t id) const {
    for (auto const& a : accounts)
        if (a.id == id) return &a;
    return nullptr;
}

RoomConfigEntry const* ServiceConfig::FindRoom(uint32_t id) const {
    for (auto const& r : rooms)
        if (r.id == id) return &r;
    return nullptr;
}

namespace {

// One attribute of an element and the field it fills.
template <typename Rec>
using AttrRule = std::function<void(AttrReader&, Rec&)>;

// Builds a rule from a pointer to member, with Rec and T deduced from it. The closure holds only
// the `name` pointer, so the name must live as long as the rule; the tables pass string literals,
// which do.
template <typename Rec, typename T>
AttrRule<Rec> Num(char const* name, T Rec::*field, int64_t min, int64_t max) {
    return [=](AttrReader& r, Rec& rec) { r.Number(name, rec.*field, min, max); };
}

template <typename Rec>
AttrRule<Rec> Text(char const* name, std::string Rec::*field) {
    return [=](AttrReader& r, Rec& rec) { r.Text(name, rec.*field); };
}

template <typename Rec>
AttrRule<Rec> Flag(char const* name, bool Rec::*field) {
    return [=](AttrReader& r, Rec& rec) { r.Flag(name, rec.*field); };
}

template <typename Rec>
void ReadAttrs(AttrReader& r, Rec& rec, std::vector<AttrRule<Rec>> const& rules) {
    for (auto const& rule : rules) rule(r, rec);
}

using SC = ServiceConfig;

// A present attribute replaces the whole default list, even with nothing when it is empty. Port 0
// is accepted, and order and duplicates are kept.
void ReadGroupPorts(TiXmlElement* e, AttrReader& r, SC& c) {
    char const* g = e->Attribute("groupPorts");
    if (!g) return;
    c.groupPorts.clear();
    for (auto const& w : SplitWords(g)) {
        int64_t port = 0;
        if (!ParseNumber(w.c_str(), 0, 65535, port)) {
            r.Fail("groupPorts holds \"" + w + "\"");
            return;
        }
        c.groupPorts.push_back(static_cast<uint16_t>(port));
    }
}

void CheckFileAppIds(TiXmlElement*, AttrReader& r, SC& c) {
    if (c.fileAppId == c.transferAppId) r.Fail("appId and transferAppId are the same");
}

// Compares with ids that other elements may set, so those elements must be read earlier. The order
// of the table in Sections() sees to that.
void CheckSharingAppId(TiXmlElement*, AttrReader& r, SC& c) {
    if (c.sharingAppId == c.fileAppId || c.sharingAppId == c.transferAppId || c.sharingAppId == c.wbAppId)
        r.Fail("the sharing appId is the file server's");
}

void CheckMediaAppId(TiXmlElement*, AttrReader& r, SC& c) {
    if (c.mediaAppId == c.fileAppId || c.mediaAppId == c.transferAppId || c.mediaAppId == c.wbAppId ||
        c.mediaAppId == c.sharingAppId || c.mediaAppId == c.frontAppId)
        r.Fail("the media server's appId is another server's");
}

// Appends in document order; an element without text adds an empty string.
void ReadDownloadUrls(TiXmlElement* e, AttrReader&, SC& c) {
    for (TiXmlElement* u = e->FirstChildElement("DownloadURL"); u; u = u->NextSiblingElement("DownloadURL"))
        c.downloadUrls.push_back(TextOf(u));
}

void ReadChairPassword(TiXmlElement* e, AttrReader&, SC& c) {
    c.chairPassword = TextOf(e);
}

// One element of the service's own settings: its attributes, then what its
// content or its values need beyond them.
struct Section {
    char const* element;
    std::vector<AttrRule<SC>> attrs;
    // May be null. Runs after `attrs`, even if one of them failed, so it sees the fields as read
    // so far.
    void (*then)(TiXmlElement*, AttrReader&, SC&);
};

// The order of the entries matters: the checks for Sharing and MediaServer compare against ids
// filled in by Front, FileServer and WhiteboardServer, and MediaServer also against Sharing.
// Moving one of them up would make it compare with defaults instead of configured ids.
std::vector<Section> const& Sections() {
    static std::vector<Section> const kSections = {
        {"Network",
         {Text("host", &SC::host), Num("loginPort", &SC::loginPort, 0, 65535),
          Num("roomPort", &SC::roomPort, 0, 65535), Num("filePort", &SC::filePort, 0, 65535)},
         ReadGroupPorts},
        {"Front",
         {Num("appId", &SC::frontAppId, 1, 65535), Text("nodeId", &SC::frontNodeId),
          Num("firstGuestId", &SC::firstGuestId, 1, 0x7FFFFFFF)},
         nullptr},
        {"RoomServer", {Text("nodeId", &SC::roomSrvNodeId), Flag("compress", &SC::compress)}, nullptr},
        {"FileServer",
         {Num("appId", &SC::fileAppId, 1, 65535), Num("transferAppId", &SC::transferAppId, 1, 65535),
          Flag("enableSaveFile", &SC::enableSaveFile),
          Num("maxFileBytes", &SC::maxFileBytes, 1, 0xFFFFFFFFll),
          Num("maxSubFiles", &SC::maxSubFiles, 1, 65535)},
         CheckFileAppIds},
        {"WhiteboardServer", {Num("appId", &SC::wbAppId, 1, 65535)}, nullptr},
        {"Sharing",
         {Num("appId", &SC::sharingAppId, 1, 65535), Num("sharerUserId", &SC::sharerUserId, 1, 0x7FFFFFFF),
          Text("sharer", &SC::sharer)},
         CheckSharingAppId},
        {"MediaServer",
         {Num("appId", &SC::mediaAppId, 1, 65535), Num("port", &SC::mediaPort, 0, 65535)},
         CheckMediaAppId},
        {"Update",
         {Text("productId", &SC::productId), Text("newVersion", &SC::newVersion),
          Text("minVersion", &SC::minVersion)},
         ReadDownloadUrls},
        {"ChairPassword", {}, ReadChairPassword},
    };
    return kSections;
}

void ReadSections(TiXmlElement* root, SC& c, std::string& error) {
    for (auto const& s : Sections()) {
        // Only the first element of each name is used. When there is none, the fields keep their
        // defaults and `then` is not called.
        TiXmlElement* e = root->FirstChildElement(s.element);
        if (!e) continue;
        AttrReader r(e, error);
        ReadAttrs(r, c, s.attrs);
        if (s.then) s.then(e, r, c);
    }
    // Whatever else was wrong, this is the line reported.
    if (c.wbAppId == c.fileAppId || c.wbAppId == c.transferAppId)
        error = "the whiteboard server's appId is the file server's or the transfer service's";
}

using AC = AccountConfig;

std::vector<AttrRule<AC>> const& AccountAttrs() {
    static std::vector<AttrRule<AC>> const kAttrs = {
        Num("id", &AC::id, 1, 0x7FFFFFFF), Text("name", &AC::name),
        Text("password", &AC::password),   Text("displayName", &AC::displayName),
        Num("right", &AC::right, 0, 255),  Num("level", &AC::level, 0, 255),
        Num("sex", &AC::sex, 0, 255),      Text("tel", &AC::tel),
        Text("mobile", &AC::mobile),       Text("email", &AC::email),
        Text("deptId", &AC::deptId),
    };
    return kAttrs;
}

void ReadAccounts(TiXmlElement* root, SC& c, std::string& error) {
    TiXmlElement* list = root->FirstChildElement("Accounts");
    if (!list) return;
    // These sets live for the whole list, so each id and name is checked against those of all
    // earlier accounts.
    std::set<uint32_t> ids;
    std::set<std::string> names;
    // The loop stops at the first error, and does not start at all if the sections already left
    // one.
    for (TiXmlElement* e = list->FirstChildElement("Account"); e && error.empty();
         e = e->NextSiblingElement("Account")) {
        AttrReader r(e, error);
        AccountConfig a;
        ReadAttrs(r, a, AccountAttrs());
        if (!r.ok()) return;
        // The rule for id starts at 1, so a 0 here means that the attribute was absent.
        if (a.id == 0 || a.name.empty())
            r.Fail("an account needs an id and a name");
        else if (!ids.insert(a.id).second)
            r.Fail("user id " + std::to_string(a.id) + " is used twice");
        else if (!names.insert(a.name).second)
            r.Fail("account name \"" + a.name + "\" is used twice");
        if (a.displayName.empty()) a.displayName = a.name;
        c.accounts.push_back(a);
    }
}

using RC = RoomConfigEntry;
using RS = RoomSwitches;

std::vector<AttrRule<RC>> const& RoomAttrs() {
    static std::vector<AttrRule<RC>> const kAttrs = {
        Num("id", &RC::id, 1, 0x7FFFFFFF),  Text("name", &RC::name),
        Num("appId", &RC::appId, 1, 65535), Num("maxUsers", &RC::maxUsers, 1, 100000),
        Text("password", &RC::password),    Flag("anonymous", &RC::anonymous),
    };
    return kAttrs;
}

std::vector<AttrRule<RS>> const& SwitchAttrs() {
    static std::vector<AttrRule<RS>> const kAttrs = {
        Num("mode", &RS::mode, 0, 255),
        Num("lock", &RS::lock, 0, 1),
        Num("enableRecord", &RS::enableRecord, 0, 1),
        Num("enableChat", &RS::enableChat, 0, 1),
        Num("enableP2PChat", &RS::enableP2PChat, 0, 1),
        Num("enablePubChat", &RS::enablePubChat, 0, 1),
        Num("enableSendFile", &RS::enableSendFile, 0, 1),
        Num("enableSaveWB", &RS::enableSaveWB, 0, 1),
        Num("enableKeepVideo", &RS::enableKeepVideo, 0, 1),
    };
    return kAttrs;
}

// Works in two passes. The first looks up each known feature and overrides its default; the second
// walks the attributes actually written, so that a misspelt name is reported instead of being
// silently ignored.
void ReadFeatures(TiXmlElement* f, RoomConfigEntry& room, std::string& error) {
    AttrReader fr(f, error);
    // Binds by reference, so the numbers land in the room's own list and its order stays that of
    // the defaults.
    for (auto& [name, value] : room.features) fr.Number(name.c_str(), value, 0, 0x7FFFFFFF);
    for (TiXmlAttribute* a = f->FirstAttribute(); a; a = a->Next()) {
        bool known = false;
        for (auto const& kv : room.features) known = known || kv.first == a->Name();
        if (!known) fr.Fail(std::string("unknown feature ") + a->Name());
    }
}

// False when the room's own values are wrong; what is wrong beside them
// (an id used twice, a member who is no account) is kept in `error`.
bool ReadRoom(TiXmlElement* e, SC const& c, std::set<uint32_t>& roomIds, std::string& error,
              RoomConfigEntry& room) {
    AttrReader r(e, error);
    // Must come before ReadFeatures, which only changes entries that already exist.
    room.features = DefaultRoomFeatures();
    ReadAttrs(r, room, RoomAttrs());
    std::string members;
    r.Text("members", members);
    room.members = SplitWords(members);
    ReadAttrs(r, room.switches, SwitchAttrs());
    if (TiXmlElement* f = e->FirstChildElement("Features")) ReadFeatures(f, room, error);
    if (TiXmlElement* w = e->FirstChildElement("Welcome")) room.welcome = TextOf(w);
    // Also catches failures from ReadFeatures, whose own reader writes to the same string.
    if (!r.ok()) return false;
    if (room.id == 0)
        r.Fail("a room needs an id");
    else if (!roomIds.insert(room.id).second)
        r.Fail("room id " + std::to_string(room.id) + " is used twice");
    // Members are matched by account name, not by id, which is why the accounts have to be in `c`
    // by now.
    for (auto const& m : room.members)
        if (!c.FindAccount(m)) r.Fail("member \"" + m + "\" is no account");
    // Room 7 without a name becomes "Room 7".
    if (room.name.empty()) room.name = "Room " + std::to_string(room.id);
    return true;
}

void ReadRooms(TiXmlElement* root, SC& c, std::string& error) {
    TiXmlElement* list = root->FirstChildElement("Rooms");
    if (!list) return;
    std::set<uint32_t> roomIds;
    for (TiXmlElement* e = list->FirstChildElement("Room"); e && error.empty();
         e = e->NextSiblingElement("Room")) {
        RoomConfigEntry room;
        if (!ReadRoom(e, c, roomIds, error, room)) return;
        c.rooms.push_back(room);
    }
}

// Takes no error string: the texts are stored as they stand, without being checked here.
void ReadFaults(TiXmlElement* root, SC& c) {
    TiXmlElement* list = root->FirstChildElement("Faults");
    if (!list) return;
    for (TiXmlElement* e = list->FirstChildElement("Fault"); e; e = e->NextSiblingElement("Fault"))
        c.faults.push_back(TextOf(e));
}

}  // namespace

// On failure `config` is untouched and `error` says why; on success `error` is empty.
bool ParseServiceConfig(std::string const& text, ServiceConfig& config, std::string& error) {
    error.clear();
    TiXmlDocument doc;
    ZARIVUVE::TiXmlParseText(doc, text, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        error = std::string("not well-formed XML (line ") + std::to_string(doc.ErrorRow()) +
                "): " + doc.ErrorDesc();
        return false;
    }
    TiXmlElement* root = doc.RootElement();
    if (!root || root->ValueStr() != "LocalService") {
        error = "the root element is not <LocalService>";
        return false;
    }
    // Starts from fresh defaults, so nothing from the caller's previous `config` carries over into
    // the new one.
    ServiceConfig c;
    ReadSections(root, c, error);
    ReadAccounts(root, c, error);
    ReadRooms(root, c, error);
    ReadFaults(root, c);
    if (!error.empty()) return false;
    config = std::move(c);
    return true;
}

// Puts the path before any parse error, so the message names file, element and row. `config`
// changes only on success.
bool LoadServiceConfig(std::string const& path, ServiceConfig& config, std::string& error) {
    // Binary mode keeps the bytes as they are in the file, with no line-end translation before
    // parsing.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseServiceConfig(text.str(), config, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace LOCALSERVICE
