// The login, system and network sections of the configuration: their defaults, field tables and rules.
#include "meetingcore/config/ConfConfig.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSection.h"
#include "meetingcore/config/ConfigSupport.h"

using confcfg::DesktopLog;
using namespace confcfg::section;

// --- Login ---------------------------------------------------------------------

bool CConfConfig::MakeLoginAddrLink(LoginParam& login, NetworkParam& net) {
    // One port serves every entry of the link. A stored dwServerPort counts only while
    // bSetServerPort is set; otherwise kDefaultServerPort is used, whatever number the record
    // holds.
    const uint32_t port = net.bSetServerPort ? net.dwServerPort : kDefaultServerPort;
    const std::string portText = std::to_string(static_cast<int32_t>(port));
    if (login.bSetServerAddr) {
        const std::string& addr = login.strLastServerAddr;
        // The early returns in this branch leave strLoginAddrLink as it was, because the link is
        // assigned only after the address has been resolved. A caller must check the result before
        // using the link.
        if (addr.empty()) return false;
        if (addr.size() > kMaxText) {
            // No host name is that long; cutting it would name another host.
            DesktopLog("MakeLoginAddrLink: server address of %zu bytes refused.\n", addr.size());
            return false;
        }
        std::string ip;
        if (!confcfg::DNSToIPString(addr, ip)) {
            DesktopLog("MakeLoginAddrLink: %s cannot be resolved.\n", addr.c_str());
            return false;
        }
        // The single server chosen by the user gets no closing semicolon, unlike the entries of
        // the list below.
        login.strLoginAddrLink = "TCP:" + ip + ":" + portText;
        return true;
    }
    // The link holds every configured server; it is not cut to a fixed size.
    std::string link;
    // With no default servers the loop adds nothing, so the link becomes empty and the result is
    // still true. LoadLoginParam keeps out of this case by turning bSetServerAddr on when the list
    // is empty.
    for (const std::string& server : m_ClientConfig.lsDefServer) {
        std::string ip;
        // An entry that cannot be resolved stays, with an empty address, which
        // the link parser skips.
        if (!confcfg::DNSToIPString(server, ip)) {
            DesktopLog("MakeLoginAddrLink: %s cannot be resolved.\n", server.c_str());
            ip.clear();
        }
        // Each entry ends with a semicolon. With port 5000 and two servers, the second of which
        // cannot be resolved, the link is "TCP:", the first address, then ":5000;TCP::5000;".
        link += "TCP:" + ip + ":" + portText + ";";
    }
    login.strLoginAddrLink = link;
    return true;
}

bool CConfConfig::ReadLoginParam(LoginParam& param) {
    param = m_LoginParam;
    return true;
}

// The record in memory is replaced before the save. If the save fails the result is false, yet
// ReadLoginParam already returns the new values. The other Write methods of the configuration
// follow the same order.
bool CConfConfig::WriteLoginParam(LoginParam const& param) {
    m_LoginParam = param;
    return SaveLoginParam();
}

namespace {

// Assigning a new record first drops the old lists, names and password, so nothing of an earlier
// login survives. Neither nUserLoginType nor strLoginAddrLink has an entry in LoginFields, so both
// live in memory only.
void SetDefaults(LoginParam& r) {
    r = LoginParam();
    r.nUserLoginType = 1;
}

// LoadLoginParam and SaveLoginParam share this table, so a setting added here takes part in both.
// V ties one key to one member; Rule takes its own pair of load and save functions for whatever
// does not fit that form.
std::vector<Field<LoginParam>> LoginFields() {
    using R = LoginParam;
    return {
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                LoadTextList(x, "ServerAddr", r.lsServerAddr);
                LoadTextList(x, "UserName", r.lsUserName);
                LoadTextList(x, "NickName", r.lsNickName);
            },
            [](CXmlPersist& x, const R& r) {
                SaveTextList(x, "ServerAddr", r.lsServerAddr);
                SaveTextList(x, "UserName", r.lsUserName);
                SaveTextList(x, "NickName", r.lsNickName);
                return true;
            }),
        V("LastNickName", &R::strLastNickName),
        V("LastServerAddr", &R::strLastServerAddr),
        V("LastUserName", &R::strLastUserName),
        V("SavePwd", &R::bSaveUserPassword),
        V("LoginRoomID", &R::dwLoginRoomID),
        V("UnRegister", &R::bLoginWithUnRegister),
        V("SetServerAddr", &R::bSetServerAddr),
        V("AutoLogin", &R::bAutoLogin),
        Rule<R>([](CXmlPersist& x, R& r) { x.ReadPassword("UserPwd", r.strUserPassword); },
                [](CXmlPersist& x, const R& r) {
                    // The flag decides what reaches the file, not what stays in memory: with
                    // bSaveUserPassword at 0 an empty text is written, while r keeps the password
                    // for the running session.
                    return x.WritePassword("UserPwd", r.bSaveUserPassword ? r.strUserPassword.c_str() : "");
                }),
    };
}

}  // namespace

void CConfConfig::LoadLoginParam() {
    LoadSection(m_XmlPersist, "Login", m_LoginParam, LoginFields());
    // This must follow the load, since it overrules the value from the file, and m_ClientConfig
    // must be filled before it. Without default servers only an address given by the user can
    // produce a usable link. The change reaches the file with the next save.
    if (!m_LoginParam.bSetServerAddr && m_ClientConfig.lsDefServer.empty()) m_LoginParam.bSetServerAddr = 1;
}

bool CConfConfig::SaveLoginParam() {
    return SaveSection(m_XmlPersist, "Login", m_LoginParam, LoginFields());
}

// --- System ----------------------------------------------------------------------

namespace {

void SetDefaults(SysParam& r) {
    r = SysParam();
    r.bNotifyP2PSoftware = 1;
}

// All system settings are plain pairs of key and member. The keys are the names in stored files,
// so renaming one would lose the value saved under the old name.
std::vector<Field<SysParam>> SysFields() {
    using R = SysParam;
    return {
        V("Language", &R::wLanguage),
        V("NotifyP2PSW", &R::bNotifyP2PSoftware),
        V("UpgradeSilentVersion", &R::strUpgradeSilentVersion),
        V("AutoRun", &R::bAutoRun),
        V("ShowDept", &R::bShowDept),
    };
}

}  // namespace

void CConfConfig::LoadSysParam() {
    LoadSection(m_XmlPersist, "System", m_SysParam, SysFields());
}
bool CConfConfig::SaveSysParam() {
    return SaveSection(m_XmlPersist, "System", m_SysParam, SysFields());
}

bool CConfConfig::ReadSysParam(SysParam& param) {
    param = m_SysParam;
    return true;
}

bool CConfConfig::WriteSysParam(SysParam const& param) {
    m_SysParam = param;
    return SaveSysParam();
}

// --- Network -----------------------------------------------------------------------

namespace {

// strProxyAddr is the one field of the table not set here, so GetDefaultNetParam leaves the
// caller's proxy address in place.
void SetDefaults(NetworkParam& p) {
    p.bSetServerPort = 0;
    p.dwServerPort = kDefaultServerPort;
    p.bUserProxy = 0;
    p.Proxy = WNET_PROXY();
    // The whole proxy record is replaced before its type and port are set; the other order would
    // wipe them. Port 1080 is the usual one for SOCKS.
    p.Proxy.dwType = WNET_PROXY_SOCKS5;
    p.Proxy.wProxyPort = 1080;
    p.bEnableQos = 0;
    p.bPreferLoginIP = 1;
    p.bReuseUdpPort = 1;
    p.dwMTU = 1024;
}

// Values inside the nested Proxy record cannot be named by a member pointer of NetworkParam, so
// they go through rules. The proxy address is a string of NetworkParam itself and needs only V.
std::vector<Field<NetworkParam>> NetFields() {
    using R = NetworkParam;
    return {
        V("SetServerPort", &R::bSetServerPort),
        V("ServerPort", &R::dwServerPort),
        V("UseProxy", &R::bUserProxy),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                // The variable has no initial value and is used only after a successful read, so a
                // missing key keeps the current proxy type. The signed form matches the one
                // written on save.
                int32_t type;
                if (x.ReadValue("ProxyType", type)) r.Proxy.dwType = static_cast<uint32_t>(type);
                x.ReadValue("ProxyPort", r.Proxy.wProxyPort);
            },
            [](CXmlPersist& x, const R& r) {
                x.WriteValue("ProxyType", static_cast<int32_t>(r.Proxy.dwType));
                x.WriteValue("ProxyPort", r.Proxy.wProxyPort);
                return true;
            }),
        V("ProxyAddr", &R::strProxyAddr),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                // The size goes in as the room in the buffer and is then used as the length of the
                // text. The buffer is as large as the field it feeds.
                char buf[sizeof(r.Proxy.szUserName)];
                uint32_t size = sizeof(buf);
                if (x.ReadStringValueA("ProxyUserName", buf, size))
                    ZARIVUVE::CopyToField(r.Proxy.szUserName, sizeof(r.Proxy.szUserName),
                                          std::string(buf, size));
                std::string pwd;
                if (x.ReadPassword("ProxyUserPassword", pwd))
                    ZARIVUVE::CopyToField(r.Proxy.szPassword, sizeof(r.Proxy.szPassword), pwd);
            },
            [](CXmlPersist& x, const R& r) {
                // The temporary string lives until the call ends, so its c_str() stays valid for
                // the write. Passing the array size gives the conversion a bound.
                x.WriteStringValueA(
                    "ProxyUserName",
                    ZARIVUVE::FieldText(r.Proxy.szUserName, sizeof(r.Proxy.szUserName)).c_str());
                return x.WritePassword(
                    "ProxyUserPassword",
                    ZARIVUVE::FieldText(r.Proxy.szPassword, sizeof(r.Proxy.szPassword)).c_str());
            }),
        V("QOS", &R::bEnableQos),
        V("PreferLoginIP", &R::bPreferLoginIP),
        V("ReusePort", &R::bReuseUdpPort),
        V("MTU", &R::dwMTU),
    };
}

}  // namespace

// This fills the caller's record only; the stored settings change when that record is handed to
// WriteNetParam.
bool CConfConfig::GetDefaultNetParam(NetworkParam& p) {
    SetDefaults(p);
    return true;
}

void CConfConfig::LoadNetParam() {
    LoadSection(m_XmlPersist, "Network", m_NetworkParam, NetFields());
}
bool CConfConfig::SaveNetParam() {
    return SaveSection(m_XmlPersist, "Network", m_NetworkParam, NetFields());
}

bool CConfConfig::ReadNetParam(NetworkParam& param) {
    param = m_NetworkParam;
    return true;
}

bool CConfConfig::WriteNetParam(NetworkParam const& param) {
    m_NetworkParam = param;
    return SaveNetParam();
}

// --- The group's defaults ----------------------------------------------------------

void CConfConfig::InitLoginDefaults() {
    // This replaces all three records, so it has to run before the Load methods or it would
    // discard what they read.
    SetDefaults(m_LoginParam);
    SetDefaults(m_SysParam);
    // A new record comes first because SetDefaults for the network leaves strProxyAddr alone; the
    // login and system versions start from a new record themselves.
    m_NetworkParam = NetworkParam();
    SetDefaults(m_NetworkParam);
}
