/*
 * Builds the update request and turns the server's reply into an update decision. A message is an
 * 8-byte header, four characters and a little-endian total length, followed by XML text. Feed
 * appends received pieces until the announced length is there, then parses the text and lets
 * DecideUpdateResult compare the versions. Because it appends, Reset has to come before each new
 * reply.
 */
#include "meetingcore/procedures/UpdateProtocol.h"

#include <tinyxml.h>

#include <cstring>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "meetingcore/log/DesktopLog.h"

using meetingcore::DesktopLogPrint;

namespace {

// Lowest byte first: 300 is written as 2C 01 00 00.
void PutU32LE(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetU32LE(const char* p) {
    // The cast to uint8_t comes first because char may be signed, and a byte such as FF would
    // otherwise spread into the higher bits.
    return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

// One part: its digits without leading zeros, then whatever follows them.
void SplitPart(const std::string& part, std::string& digits, std::string& rest) {
    size_t i = 0;
    while (i < part.size() && part[i] >= '0' && part[i] <= '9') ++i;
    digits = part.substr(0, i);
    rest = part.substr(i);
    // "007b" gives "7" and "b". A part of zeros alone gives empty digits, which makes it equal to
    // a missing part.
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? std::string() : digits.substr(first);
}

std::list<std::string> Parts(const std::string& text) {
    std::list<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        // Empty parts are kept: "1..2" gives three parts, and an empty text gives one.
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

bool WriteVersionReq(const std::string& productID, const std::string& version, std::string& request) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kUpdateRequestCommand);
    WXmlParser_SetVersion(&cmd, "0");
    WXmlParser_AddFieldValue(&cmd, "ProductID", productID.c_str());
    WXmlParser_AddFieldValue(&cmd, "Version", version.c_str());
    std::string text;
    text << cmd;
    // The 8 bytes are the header. On this return the caller's request is still unchanged.
    if (text.size() > kUpdateRequestMax - 8) return false;
    request.clear();
    request.append("UPDT");
    // The length includes the header, so 100 bytes of text are announced as 108.
    PutU32LE(request, static_cast<uint32_t>(8 + text.size()));
    request.append(text);
    return true;
}

// Returns -1, 0 or 1. The shorter list is padded with empty parts, so "1.2" equals "1.2.0".
int CompareVersionText(const std::string& a, const std::string& b) {
    std::list<std::string> pa = Parts(a), pb = Parts(b);
    while (pa.size() < pb.size()) pa.push_back(std::string());
    while (pb.size() < pa.size()) pb.push_back(std::string());
    for (auto ia = pa.begin(), ib = pb.begin(); ia != pa.end(); ++ia, ++ib) {
        std::string da, ra, db, rb;
        SplitPart(*ia, da, ra);
        SplitPart(*ib, db, rb);
        // Without leading zeros the longer number is the larger, so "1.10" is above "1.9", and no
        // conversion can overflow.
        if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
        if (int c = da.compare(db)) return c < 0 ? -1 : 1;
        if (int c = ra.compare(rb)) return c < 0 ? -1 : 1;
    }
    return 0;
}

int DecideUpdateResult(const std::string& minVersion, const std::string& newVersion,
                       const std::string& clientVersion) {
    // The minimum is tested first, so a client below both versions must update. Client 2.0 with
    // minimum 1.5 and newest 2.1 gets an optional update.
    if (CompareVersionText(minVersion, clientVersion) > 0) return UPDATE_RESULT_REQUIRED;
    if (CompareVersionText(newVersion, clientVersion) > 0) return UPDATE_RESULT_OPTIONAL;
    return UPDATE_RESULT_NONE;
}

void CUpdateReplyCollector::Reset() {
    m_nRecvLen = 0;
    m_RecvBuf[0] = '\0';
}

bool CUpdateReplyCollector::Feed(const uint8_t* data, size_t length, const std::string& clientVersion,
                                 int& result, std::string& minVersion, std::string& newVersion,
                                 std::list<std::string>& urls) {
    // Testing length alone first keeps the sum from wrapping on a huge value.
    if (length > kUpdateReplyMax || m_nRecvLen + length > kUpdateReplyMax) {
        DesktopLogPrint("Client Update,Reply longer than %u bytes.\n",
                        static_cast<unsigned>(kUpdateReplyMax));
        result = UPDATE_RESULT_FAILED;
        return true;
    }
    if (length > 0) memcpy(m_RecvBuf + m_nRecvLen, data, length);
    m_nRecvLen += static_cast<uint32_t>(length);
    // At the full kUpdateReplyMax this writes one byte past the data, so the buffer needs that
    // extra place.
    m_RecvBuf[m_nRecvLen] = '\0';
    // False asks for more data: with 120 announced and 80 received, the collector keeps waiting.
    if (m_nRecvLen < 8 || m_nRecvLen < GetU32LE(m_RecvBuf + 4)) return false;

    // Everything after the header is the text, also beyond the announced
    // length; the parse never reads past what was collected.
    TiXmlElement cmd("cmd");
    if (!WXmlParser_LoadCommand(cmd, m_RecvBuf + 8, static_cast<int>(m_nRecvLen - 8))) {
        DesktopLogPrint("Client Update,WXmlParser_LoadCommand Failed.\n");
        result = UPDATE_RESULT_FAILED;
        return true;
    }
    uint16_t id = 0;
    if (!WXmlParser_GetCommand(&cmd, id)) {
        DesktopLogPrint("Client Update,WXmlParser_GetCommand Failed.\n");
        result = UPDATE_RESULT_FAILED;
        return true;
    }
    if (id != kUpdateReplyCommand) {
        DesktopLogPrint("Client Update,Invalid Command,Command = %d.\n", id);
        result = UPDATE_RESULT_FAILED;
        return true;
    }
    // A missing field leaves the caller's string as it was.
    if (const char* v = WXmlParser_GetFieldValue(&cmd, "NewVersion", static_cast<char*>(nullptr), 0))
        newVersion = v;
    if (const char* v = WXmlParser_GetFieldValue(&cmd, "MinVersion", static_cast<char*>(nullptr), 0))
        minVersion = v;
    for (TiXmlElement* e = cmd.FirstChildElement("DownloadURL"); e;
         e = e->NextSiblingElement("DownloadURL")) {
        // Addresses are added to the caller's list, which is not emptied here.
        if (const char* v = e->Attribute("val")) urls.push_back(v);
    }
    DesktopLogPrint("Client Update Version,MinVersion = %s,LastVersion = %s.\n", minVersion.c_str(),
                    newVersion.c_str());
    result = DecideUpdateResult(minVersion, newVersion, clientVersion);
    return true;
}
