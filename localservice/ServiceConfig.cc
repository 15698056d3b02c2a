#include "localservice/ServiceConfig.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "framecore/zarivuve/WTiXmlParse.h"

namespace LOCALSERVICE {

namespace {

bool ParseNumber(char const* text, int64_t min, int64_t max, int64_t& out) {
    if (!text || !*text) return false;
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
        out = static_cast<T>(n);
    }
    void Flag(char const* name, bool& out) {
        int v = out ? 1 : 0;
        Number(name, v, 0, 1);
        out = v != 0;
    }
    void Text(char const* name, std::string& out) {
        if (char const* v = m_e->Attribute(name)) out = v;
    }
    void Fail(std::string const& why) {
        if (m_error.empty())
            m_error = "<" + m_e->ValueStr() + "> line " + std::to_string(m_e->Row()) + ": " + why;
    }
    bool ok() const { return m_error.empty(); }

private:
    TiXmlElement* m_e;
    std::string& m_error;
};

std::vector<std::string> SplitWords(std::string const& text) {
    std::vector<std::string> out;
    std::string word;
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

char const* TextOf(TiXmlElement* e) {
    char const* t = e ? e->GetText() : nullptr;
    return t ? t : "";
}

}  // namespace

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
    ServiceConfig c;

    if (TiXmlElement* e = root->FirstChildElement("Network")) {
        AttrReader r(e, error);
        r.Text("host", c.host);
        r.Number("loginPort", c.loginPort, 0, 65535);
        r.Number("roomPort", c.roomPort, 0, 65535);
        r.Number("filePort", c.filePort, 0, 65535);
        if (char const* g = e->Attribute("groupPorts")) {
            c.groupPorts.clear();
            for (auto const& w : SplitWords(g)) {
                int64_t port = 0;
                if (!ParseNumber(w.c_str(), 0, 65535, port)) {
                    r.Fail("groupPorts holds \"" + w + "\"");
                    break;
                }
                c.groupPorts.push_back(static_cast<uint16_t>(port));
            }
        }
    }
    if (TiXmlElement* e = root->FirstChildElement("Front")) {
        AttrReader r(e, error);
        r.Number("appId", c.frontAppId, 1, 65535);
        r.Text("nodeId", c.frontNodeId);
        r.Number("firstGuestId", c.firstGuestId, 1, 0x7FFFFFFF);
    }
    if (TiXmlElement* e = root->FirstChildElement("RoomServer")) {
        AttrReader r(e, error);
        r.Text("nodeId", c.roomSrvNodeId);
        r.Flag("compress", c.compress);
    }
    if (TiXmlElement* e = root->FirstChildElement("FileServer")) {
        AttrReader r(e, error);
        r.Number("appId", c.fileAppId, 1, 65535);
        r.Number("transferAppId", c.transferAppId, 1, 65535);
        r.Flag("enableSaveFile", c.enableSaveFile);
        r.Number("maxFileBytes", c.maxFileBytes, 1, 0xFFFFFFFFll);
        r.Number("maxSubFiles", c.maxSubFiles, 1, 65535);
        if (c.fileAppId == c.transferAppId) r.Fail("appId and transferAppId are the same");
    }
    if (TiXmlElement* e = root->FirstChildElement("WhiteboardServer")) {
        AttrReader r(e, error);
        r.Number("appId", c.wbAppId, 1, 65535);
    }
    if (c.wbAppId == c.fileAppId || c.wbAppId == c.transferAppId)
        error = "the whiteboard server's appId is the file server's or the transfer service's";
    if (TiXmlElement* e = root->FirstChildElement("Sharing")) {
        AttrReader r(e, error);
        r.Number("appId", c.sharingAppId, 1, 65535);
        r.Number("sharerUserId", c.sharerUserId, 1, 0x7FFFFFFF);
        r.Text("sharer", c.sharer);
        if (c.sharingAppId == c.fileAppId || c.sharingAppId == c.transferAppId || c.sharingAppId == c.wbAppId)
            r.Fail("the sharing appId is the file server's");
    }
    if (TiXmlElement* e = root->FirstChildElement("MediaServer")) {
        AttrReader r(e, error);
        r.Number("appId", c.mediaAppId, 1, 65535);
        r.Number("port", c.mediaPort, 0, 65535);
        if (c.mediaAppId == c.fileAppId || c.mediaAppId == c.transferAppId || c.mediaAppId == c.wbAppId ||
            c.mediaAppId == c.sharingAppId || c.mediaAppId == c.frontAppId)
            r.Fail("the media server's appId is another server's");
    }
    if (TiXmlElement* e = root->FirstChildElement("Update")) {
        AttrReader r(e, error);
        r.Text("productId", c.productId);
        r.Text("newVersion", c.newVersion);
        r.Text("minVersion", c.minVersion);
        for (TiXmlElement* u = e->FirstChildElement("DownloadURL"); u;
             u = u->NextSiblingElement("DownloadURL"))
            c.downloadUrls.push_back(TextOf(u));
    }
    if (TiXmlElement* e = root->FirstChildElement("ChairPassword")) c.chairPassword = TextOf(e);

    std::set<uint32_t> ids;
    std::set<std::string> names;
    if (TiXmlElement* list = root->FirstChildElement("Accounts")) {
        for (TiXmlElement* e = list->FirstChildElement("Account"); e && error.empty();
             e = e->NextSiblingElement("Account")) {
            AttrReader r(e, error);
            AccountConfig a;
            r.Number("id", a.id, 1, 0x7FFFFFFF);
            r.Text("name", a.name);
            r.Text("password", a.password);
            r.Text("displayName", a.displayName);
            r.Number("right", a.right, 0, 255);
            r.Number("level", a.level, 0, 255);
            r.Number("sex", a.sex, 0, 255);
            r.Text("tel", a.tel);
            r.Text("mobile", a.mobile);
            r.Text("email", a.email);
            r.Text("deptId", a.deptId);
            if (!r.ok()) break;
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
    std::set<uint32_t> roomIds;
    if (TiXmlElement* list = root->FirstChildElement("Rooms")) {
        for (TiXmlElement* e = list->FirstChildElement("Room"); e && error.empty();
             e = e->NextSiblingElement("Room")) {
            AttrReader r(e, error);
            RoomConfigEntry room;
            room.features = DefaultRoomFeatures();
            r.Number("id", room.id, 1, 0x7FFFFFFF);
            r.Text("name", room.name);
            r.Number("appId", room.appId, 1, 65535);
            r.Number("maxUsers", room.maxUsers, 1, 100000);
            r.Text("password", room.password);
            r.Flag("anonymous", room.anonymous);
            std::string members;
            r.Text("members", members);
            room.members = SplitWords(members);
            r.Number("mode", room.switches.mode, 0, 255);
            r.Number("lock", room.switches.lock, 0, 1);
            r.Number("enableRecord", room.switches.enableRecord, 0, 1);
            r.Number("enableChat", room.switches.enableChat, 0, 1);
            r.Number("enableP2PChat", room.switches.enableP2PChat, 0, 1);
            r.Number("enablePubChat", room.switches.enablePubChat, 0, 1);
            r.Number("enableSendFile", room.switches.enableSendFile, 0, 1);
            r.Number("enableSaveWB", room.switches.enableSaveWB, 0, 1);
            r.Number("enableKeepVideo", room.switches.enableKeepVideo, 0, 1);
            if (TiXmlElement* f = e->FirstChildElement("Features")) {
                AttrReader fr(f, error);
                for (auto& [name, value] : room.features) fr.Number(name.c_str(), value, 0, 0x7FFFFFFF);
                for (TiXmlAttribute* a = f->FirstAttribute(); a; a = a->Next()) {
                    bool known = false;
                    for (auto const& kv : room.features) known = known || kv.first == a->Name();
                    if (!known) fr.Fail(std::string("unknown feature ") + a->Name());
                }
            }
            if (TiXmlElement* w = e->FirstChildElement("Welcome")) room.welcome = TextOf(w);
            if (!r.ok()) break;
            if (room.id == 0)
                r.Fail("a room needs an id");
            else if (!roomIds.insert(room.id).second)
                r.Fail("room id " + std::to_string(room.id) + " is used twice");
            for (auto const& m : room.members)
                if (!c.FindAccount(m)) r.Fail("member \"" + m + "\" is no account");
            if (room.name.empty()) room.name = "Room " + std::to_string(room.id);
            c.rooms.push_back(room);
        }
    }
    if (TiXmlElement* list = root->FirstChildElement("Faults")) {
        for (TiXmlElement* e = list->FirstChildElement("Fault"); e; e = e->NextSiblingElement("Fault"))
            c.faults.push_back(TextOf(e));
    }
    if (!error.empty()) return false;
    config = std::move(c);
    return true;
}

bool LoadServiceConfig(std::string const& path, ServiceConfig& config, std::string& error) {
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
