/*
 * Translates between file-list operations and XML commands exchanged with the file server.
 * Outgoing, each Write method builds a "cmd" element, sets its command number and fields, and
 * hands it to Output, which passes it to m_Pack for the given session. Incoming, ProcessMsg
 * unpacks the bytes, picks a branch by command number and calls the matching method of the reader
 * given to Init. Both directions refuse work until Init has succeeded and again after Release. No
 * request is remembered here: apart from login and the lists, replies are identified to the reader
 * by their Guid.
 */
#include "FileManager/FileMgrMsgProcessor.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"

namespace {

using namespace FileMgrCmd;

// Numbers travel as unsigned decimals of their fields.
void AddUnsigned(TiXmlElement* e, char const* name, uint64_t value) {
    WXmlParser_AddFieldValue(e, name, std::to_string(value).c_str());
}

// The starting value -1 turns into 65535, so a reply without a Result field stays distinct from
// one that carries 0.
uint16_t ReadResult(TiXmlElement* e) {
    int value = -1;
    WXmlParser_GetFieldValue(e, "Result", value);
    return static_cast<uint16_t>(value);
}

// Missing integers read as 0.
uint32_t ReadU32(TiXmlElement* e, char const* name) {
    int value = 0;
    WXmlParser_GetFieldValue(e, name, value);
    return static_cast<uint32_t>(value);
}

// A text into a fixed wide field: cut to what the field holds, always
// terminated; a missing or undecodable text leaves the field as it is.
template <size_t N>
void ReadWide(TiXmlElement* e, char const* name, wchar_t (&field)[N]) {
    // Called with no buffer, the parser is used only for the text pointer it returns, so the cut
    // to the field's length happens after decoding, on whole wide characters.
    char const* text = WXmlParser_GetFieldValue(e, name, static_cast<char*>(nullptr), 0);
    std::wstring wide;
    if (!text || !ZARIVUVE::Utf8ToWide(text, wide)) return;
    // One place is kept for the terminator: a 70-character text for a 64-element field is cut to
    // 63 characters, and field[63] becomes 0.
    const size_t n = std::min(wide.size(), N - 1);
    std::copy_n(wide.data(), n, field);
    field[n] = 0;
}

// Shared by the add-file and add-folder requests, so a folder is sent with the file fields too.
// ReadList reads records back under these same names; a field renamed here must be renamed there.
void AddRecordFields(TiXmlElement* cmd, WFILELISTITEM const& item) {
    WXmlParser_AddFieldValue(cmd, "Guid", item.guidFile);
    WXmlParser_AddFieldValue(cmd, "GuidParent", item.guidParent);
    WXmlParser_AddFieldValue(cmd, "FileDisplayName", item.FileDisplayName);
    WXmlParser_AddFieldValue(cmd, "FileName", item.FileName);
    WXmlParser_AddFieldValue(cmd, "FileExName", item.FileExName);
    AddUnsigned(cmd, "FileSize", item.FileSize);
    AddUnsigned(cmd, "CreatorID", item.CreatorID);
    // The signed 16-bit fields pass through uint16_t so that they travel as plain unsigned
    // numbers: -1 is sent as 65535, and the int16_t cast in ReadList turns that back into -1.
    // Without the cast, sign extension to 64 bits would send a 20-digit number.
    AddUnsigned(cmd, "FileType", static_cast<uint16_t>(item.FileType));
    AddUnsigned(cmd, "FileWidth", static_cast<uint16_t>(item.FileWidth));
    AddUnsigned(cmd, "FileHeight", static_cast<uint16_t>(item.FileHeight));
    AddUnsigned(cmd, "SubFileCount", static_cast<uint16_t>(item.SubFileCount));
    AddUnsigned(cmd, "CheckCode", item.CheckCode);
    WXmlParser_AddFieldValue(cmd, "FileUrl", item.FileUrl);
    AddUnsigned(cmd, "ServerAppID", item.ServerAppID);
    std::string link = ZARIVUVE::FieldText(item.ServerAddrLink, sizeof item.ServerAddrLink);
    WXmlParser_AddFieldValue(cmd, "ServerAddrLink", link.c_str());
}

}  // namespace

CFileMgrMsgProcessor::CFileMgrMsgProcessor() = default;

CFileMgrMsgProcessor::~CFileMgrMsgProcessor() {
    Release();
}

// The sink gets its session manager before m_Pack is given the sink, and m_bReady is set last. If
// m_Pack.Init fails, the reader and session manager members keep their previous values and the
// flag is not raised.
bool CFileMgrMsgProcessor::Init(ISessionManager2* sessionManager, IFileMgrMsgReader* reader) {
    if (!sessionManager || !reader) return false;
    m_Sink.SetSessionManager(sessionManager);
    if (!m_Pack.Init(&m_Sink, 1)) return false;
    m_pSessionManager = sessionManager;
    m_pReader = reader;
    m_bReady = true;
    return true;
}

// The flag drops before the packer is released, so later calls to Output and ProcessMsg stop at
// their own check. The reader and session manager pointers are left set; m_bReady is what closes
// the object.
void CFileMgrMsgProcessor::Release() {
    m_bReady = false;
    m_Pack.Release();
}

// Every Write method ends here, so this one check gives them all E_FAIL before Init or after
// Release.
HRESULT CFileMgrMsgProcessor::Output(TiXmlElement& cmd, uint16_t session) {
    if (!m_bReady) return E_FAIL;
    return m_Pack.Output(cmd, session);
}

// Null texts are sent as empty ones, so each of these fields is present in the command whatever
// the caller passes.
HRESULT CFileMgrMsgProcessor::WriteLoginReq(char const* roomNodeID, uint32_t roomID, uint8_t loginNameType,
                                            char const* userNodeID, wchar_t const* userName,
                                            char const* userPassword, char const* roomPassword,
                                            uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kLogin);
    WXmlParser_SetVersion(&cmd, "0");
    WXmlParser_AddFieldValue(&cmd, "RoomNodeID", roomNodeID ? roomNodeID : "");
    AddUnsigned(&cmd, "RoomID", roomID);
    AddUnsigned(&cmd, "LoginNameType", loginNameType);
    WXmlParser_AddFieldValue(&cmd, "UserNodeID", userNodeID ? userNodeID : "");
    WXmlParser_AddFieldValue(&cmd, "UserName", userName ? userName : L"");
    WXmlParser_AddFieldValue(&cmd, "UserPassword", userPassword ? userPassword : "");
    WXmlParser_AddFieldValue(&cmd, "RoomPassword", roomPassword ? roomPassword : "");
    std::string ip;
    uint16_t port = 0;
    // The server address is an optional field, written as ip, colon, port. When the sink cannot
    // name the session's server, the login still goes out without it.
    if (m_Sink.GetSessionServer(session, ip, port))
        WXmlParser_AddFieldValue(&cmd, "LoginServerAddr", (ip + ":" + std::to_string(port)).c_str());
    return Output(cmd, session);
}

// The session alone says who is leaving, so no fields are added. ProcessMsg drops the answer to
// this command, so the reader is not told of it.
HRESULT CFileMgrMsgProcessor::WriteLogoutReq(uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kLogout);
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteSendFileReq(GUID const& guid, uint8_t saveInServer, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kSendFile);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    // Any nonzero flag is sent as 1, for example 5 becomes 1.
    AddUnsigned(&cmd, "SaveInServer", saveInServer ? 1 : 0);
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteAddFileReq(WFILELISTITEM const& item, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kAddFile);
    AddRecordFields(&cmd, item);
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteRefreshReq(uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kRefresh);
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteDelFileReq(GUID const& guid, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kDelFile);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteAddDirReq(WFILELISTITEM const& item, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kAddDir);
    AddRecordFields(&cmd, item);
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteDelDirReq(GUID const& guid, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kDelDir);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    return Output(cmd, session);
}

// A null name is sent as an empty text rather than leaving the field out.
HRESULT CFileMgrMsgProcessor::WriteRenameReq(GUID const& guid, wchar_t const* displayName, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kRename);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    WXmlParser_AddFieldValue(&cmd, "FileDisplayName", displayName ? displayName : L"");
    return Output(cmd, session);
}

HRESULT CFileMgrMsgProcessor::WriteMoveReq(GUID const& guid, GUID const& parentGuid, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kMove);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    // Move commands call this field "ParentGuid", while records call it "GuidParent". The move
    // branch of ProcessMsg reads the same spelling as here, so the two names must not be merged on
    // one side only.
    WXmlParser_AddFieldValue(&cmd, "ParentGuid", parentGuid);
    return Output(cmd, session);
}

// The check code and server address use the same field names as the send and receive replies read
// in ProcessMsg: "SrvAppID" and "SrvAddrLink", not the "ServerAppID" and "ServerAddrLink" of list
// records.
HRESULT CFileMgrMsgProcessor::WriteRecvFileReq(GUID const& guid, uint32_t checkCode, uint16_t serverAppID,
                                               char const* serverAddrLink, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kRecvFile);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    AddUnsigned(&cmd, "CheckCode", checkCode);
    AddUnsigned(&cmd, "SrvAppID", serverAppID);
    WXmlParser_AddFieldValue(&cmd, "SrvAddrLink", serverAddrLink ? serverAddrLink : "");
    return Output(cmd, session);
}

// Returns what the reader answered for the last record delivered, not a summary: answers of true,
// true, false give false. A list without a usable record also gives false.
bool CFileMgrMsgProcessor::ReadList(TiXmlElement& cmd, char const* name, bool folders) {
    bool result = false;
    for (TiXmlElement* e = cmd.FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        // A new zeroed record for each element keeps a missing field from inheriting the previous
        // record's value.
        WFILELISTITEM item{};
        // An element without a Guid is skipped; the rest of the list is still delivered and the
        // result so far is kept.
        if (!WXmlParser_GetFieldValue(e, "Guid", item.guidFile)) continue;
        WXmlParser_GetFieldValue(e, "GuidParent", item.guidParent);
        ReadWide(e, "FileDisplayName", item.FileDisplayName);
        item.CreatorID = ReadU32(e, "CreatorID");
        item.FileType = static_cast<int16_t>(ReadU32(e, "FileType"));
        // For folders the file fields are not read even if present, so the reader sees them as
        // zero or empty.
        if (!folders) {
            ReadWide(e, "FileName", item.FileName);
            ReadWide(e, "FileExName", item.FileExName);
            item.FileSize = ReadU32(e, "FileSize");
            item.CheckCode = ReadU32(e, "CheckCode");
            item.FileWidth = static_cast<int16_t>(ReadU32(e, "FileWidth"));
            item.FileHeight = static_cast<int16_t>(ReadU32(e, "FileHeight"));
            item.SubFileCount = static_cast<int16_t>(ReadU32(e, "SubFileCount"));
            item.ServerAppID = static_cast<uint16_t>(ReadU32(e, "ServerAppID"));
            ReadWide(e, "FileUrl", item.FileUrl);
            if (char const* link =
                    WXmlParser_GetFieldValue(e, "ServerAddrLink", static_cast<char*>(nullptr), 0))
                ZARIVUVE::CopyToField(item.ServerAddrLink, sizeof item.ServerAddrLink, link);
        }
        // Each record is delivered before the next one is read.
        result = folders ? m_pReader->OnAddDir(item) : m_pReader->OnAddFile(item);
    }
    return result;
}

// False means that the data was not accepted, that the command is not one handled here, or that
// the reader itself returned false; the caller cannot tell these apart.
bool CFileMgrMsgProcessor::ProcessMsg(uint8_t const* data, uint32_t length) {
    if (!m_bReady || !m_pReader || !data) return false;
    TiXmlElement cmd("cmd");
    uint16_t id = 0;
    if (!m_Pack.Input(data, length, cmd) || !WXmlParser_GetCommand(&cmd, id)) return false;
    // This relies on the numeric order of the command ids: those handled below must lie from
    // kLoginRep to kRecvFileRep. A new id beyond that range is dropped here until the bounds are
    // changed.
    if (id < kLoginRep || id > kRecvFileRep || id == kLogoutRep) return false;
    if (id == kLoginRep) {
        return m_pReader->OnLoginRep(ReadU32(&cmd, "UserID"), ReadResult(&cmd),
                                     static_cast<uint8_t>(ReadU32(&cmd, "Right")),
                                     static_cast<int8_t>(ReadU32(&cmd, "EnableSaveFile")));
    }
    // The login reply and both lists are handled before the Guid check because they are read
    // without a Guid on the command itself; in a list each record has its own.
    if (id == kFileList) return ReadList(cmd, "File", false);
    if (id == kDirList) return ReadList(cmd, "FileDir", true);

    GUID guid{};
    if (!WXmlParser_GetFieldValue(&cmd, "Guid", guid)) return false;
    // Read once for all the replies below; the two removal notices are passed on without it.
    const uint16_t result = ReadResult(&cmd);
    switch (id) {
        case kSendFileRep:
        case kRecvFileRep: {
            const uint32_t check = ReadU32(&cmd, "CheckCode");
            const auto app = static_cast<uint16_t>(ReadU32(&cmd, "SrvAppID"));
            // A missing address link does not reject the reply here; the reader gets it together
            // with the result and has to decide.
            char const* link = WXmlParser_GetFieldValue(&cmd, "SrvAddrLink", static_cast<char*>(nullptr), 0);
            return id == kSendFileRep ? m_pReader->OnSendFileRep(guid, result, check, app, link)
                                      : m_pReader->OnRecvFileRep(guid, result, check, app, link);
        }
        case kAddFileRep:
            return m_pReader->OnAddFileRep(guid, result);
        case kDelFileRep:
            return m_pReader->OnDelFileRep(guid, result);
        case kFileRemoved:
            return m_pReader->OnDelFile(guid);
        case kAddDirRep:
            return m_pReader->OnAddDirRep(guid, result);
        case kDelDirRep:
            return m_pReader->OnDelDirRep(guid, result);
        case kDirRemoved:
            return m_pReader->OnDelDir(guid);
        case kRenameRep: {
            // The receiver cuts the name to its own field.
            std::wstring name;
            char const* text =
                WXmlParser_GetFieldValue(&cmd, "FileDisplayName", static_cast<char*>(nullptr), 0);
            // A missing or undecodable name reaches the reader as an empty text, not as null, and
            // the rename result is still reported.
            if (text && !ZARIVUVE::Utf8ToWide(text, name)) name.clear();
            return m_pReader->OnRenameRep(guid, name.c_str(), result);
        }
        case kMoveRep: {
            GUID parent{};
            // A move reply needs both Guids; without the parent the reader is not called at all.
            if (!WXmlParser_GetFieldValue(&cmd, "ParentGuid", parent)) return false;
            return m_pReader->OnMoveFileRep(guid, parent, result);
        }
        // Catches ids inside the accepted range that have no branch above.
        default:
            return false;
    }
}
