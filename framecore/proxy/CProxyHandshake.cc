/*
 * Runs the client side of SOCKS4, SOCKS5 and HTTP proxy handshakes as state machines that do no
 * I/O themselves. The owner reports a new connection through OnConnected, sends what TakeOutput
 * returns and passes received bytes to OnReceived, until the status is Done or Failed. Reconnect
 * asks for a fresh connection and another OnConnected on the same object. The consumed count
 * matters at the end: bytes beyond it were not used by the handshake and belong to whatever
 * follows on the connection. CExactReader collects the fixed-size SOCKS messages, while CHttpReply
 * parses reply heads and skips bodies.
 */
#include "framecore/proxy/CProxyHandshake.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framecore/proxy/CBase64.h"
#include "framecore/proxy/CNtlmAuth.h"

namespace WNET_NETWORK {

namespace {

constexpr int kNtlmTokenRoom = 1019;

// The cast to unsigned char is required because toupper is undefined for negative char values.
// Scheme names pass through here, so later comparisons can use plain upper-case text.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool equalsNoCase(std::string const& a, char const* b) {
    // Comparing the lengths first keeps the loop inside both strings and stops a mere prefix from
    // matching.
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string trim(std::string const& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Takes the port in host order and appends its high byte first: 443 (0x01BB) becomes 01 BB.
void put16be(std::string& out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

void putIp(std::string& out, uint32_t ipNetworkOrder) {
    uint8_t b[4];
    // The address is already in network order in memory, so its bytes are copied as they lie.
    // Shifting the value instead would reverse them on a little-endian machine.
    std::memcpy(b, &ipNetworkOrder, 4);
    out.append(reinterpret_cast<char const*>(b), 4);
}

}  // namespace

char const* ProxyStatusName(ProxyStatus status) {
    switch (status) {
        case ProxyStatus::NeedMore:
            return "need more";
        case ProxyStatus::Reconnect:
            return "reconnect";
        case ProxyStatus::Done:
            return "done";
        case ProxyStatus::Failed:
            return "failed";
    }
    // Reached only for a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new status has no name.
    return "?";
}

// ---------------------------------------------------------------------------

ProxyStatus CProxyHandshake::OnClosed() {
    return Fail("the proxy closed the connection during the handshake");
}

std::string CProxyHandshake::TakeOutput() {
    std::string out;
    // The swap leaves m_output empty, so each piece of output is handed out once and a second call
    // returns an empty string.
    out.swap(m_output);
    return out;
}

ProxyStatus CProxyHandshake::Fail(std::string why) {
    // The first reason is kept: a later call that fails because the handshake is already over does
    // not hide the original cause. Pending output is dropped, so nothing more is sent after a
    // failure.
    if (m_error.empty()) m_error = std::move(why);
    m_output.clear();
    return ProxyStatus::Failed;
}

// Collects bytes until m_need of them are there, across as many calls as it takes. Surplus input
// is not touched and *used tells how much was taken. With m_need at 8 and 3 bytes stored, an input
// of 10 bytes gives *used = 5 and true.
bool CExactReader::Take(uint8_t const* data, size_t length, size_t* used) {
    size_t want = m_need - m_bytes.size();
    size_t n = std::min(want, length);
    m_bytes.insert(m_bytes.end(), data, data + n);
    *used = n;
    return m_bytes.size() == m_need;
}

// ---------------------------------------------------------------------------

CSocks4Handshake::CSocks4Handshake(uint32_t destIp, uint16_t destPort)
    : m_destIp(destIp), m_destPort(destPort) {}

ProxyStatus CSocks4Handshake::OnConnected() {
    // One object serves a single connection; m_sent is not cleared in these methods, so a second
    // call fails.
    if (m_sent) return Fail("SOCKS4 handshake restarted");
    m_sent = true;
    m_output.clear();
    m_output += '\x04';
    m_output += '\x01';
    put16be(m_output, m_destPort);
    putIp(m_output, m_destIp);
    m_output += '\0';  // empty user id; no host name for an IPv4 destination
    m_reply.Expect(8);
    return ProxyStatus::NeedMore;
}

ProxyStatus CSocks4Handshake::OnReceived(uint8_t const* data, size_t length, size_t* consumed) {
    *consumed = 0;
    if (!m_sent) return Fail("SOCKS4 data before the request");
    // The reply has a fixed size of 8 bytes, so bytes sent right behind it by the destination stay
    // unconsumed for the caller.
    if (!m_reply.Take(data, length, consumed)) return ProxyStatus::NeedMore;
    uint8_t code = m_reply.Bytes()[1];
    // Only the code in the second byte decides, and 0x5A means granted. The port and address in
    // the rest of the reply are not used.
    if (code != 0x5A) {
        return Fail("SOCKS4 proxy refused the connect, reply code " + std::to_string(code));
    }
    return ProxyStatus::Done;
}

// ---------------------------------------------------------------------------

CSocks5Handshake::CSocks5Handshake(bool udp, std::string user, std::string password, uint32_t ip,
                                   uint16_t port, uint32_t proxyIp)
    : m_udp(udp),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_ip(ip),
      m_port(port),
      m_proxyIp(proxyIp) {}

CSocks5Handshake CSocks5Handshake::Connect(std::string user, std::string password, uint32_t destIp,
                                           uint16_t destPort) {
    // The proxy address is needed only for a UDP relay, so 0 is passed here.
    return CSocks5Handshake(false, std::move(user), std::move(password), destIp, destPort, 0);
}

CSocks5Handshake CSocks5Handshake::UdpAssociate(std::string user, std::string password, uint16_t localUdpPort,
                                                uint32_t proxyIp) {
    // The destination address is 0 and the port is the local UDP port, which sendRequest puts into
    // the association request.
    return CSocks5Handshake(true, std::move(user), std::move(password), 0, localUdpPort, proxyIp);
}

ProxyStatus CSocks5Handshake::OnConnected() {
    if (m_phase != Phase::Start) return Fail("SOCKS5 handshake restarted");
    // Both lengths travel as a single byte in the authentication message, so 255 is the limit.
    // Checking here fails before anything is sent.
    if (m_user.size() > 255 || m_password.size() > 255) return Fail("SOCKS5 user name or password too long");
    // Offer user name authentication only when there is a user name to give.
    m_output = m_user.empty() ? std::string("\x05\x01\x00", 3) : std::string("\x05\x02\x00\x02", 4);
    // The reader is armed for the 2-byte method answer together with the phase change. The two
    // must change together, since step() interprets the collected bytes by phase alone.
    m_phase = Phase::Method;
    m_reader.Expect(2);
    return ProxyStatus::NeedMore;
}

// Queues the connect or UDP association request, once the proxy has chosen no authentication or
// has accepted the user name. The fourth byte, 1, announces an IPv4 address. For UDP the address
// is sent as 0 with the local port.
void CSocks5Handshake::sendRequest() {
    m_output += '\x05';
    m_output += m_udp ? '\x03' : '\x01';
    m_output += '\0';
    m_output += '\x01';
    putIp(m_output, m_udp ? 0 : m_ip);
    put16be(m_output, m_port);
    m_phase = Phase::ReplyHead;
    // Only the first four reply bytes have a fixed meaning. The fourth is the address type, which
    // decides how many more must follow.
    m_reader.Expect(4);
}

ProxyStatus CSocks5Handshake::OnReceived(uint8_t const* data, size_t length, size_t* consumed) {
    *consumed = 0;
    if (m_phase == Phase::Start || m_phase == Phase::Finished) return Fail("SOCKS5 data out of turn");
    // One read may carry several messages or only part of one. Each complete message goes to
    // step(), which arms the reader for the next, and the loop goes on while bytes remain. When
    // step() returns Done the loop stops at once, so tunnel data behind the reply is not consumed.
    while (true) {
        size_t used = 0;
        bool complete = m_reader.Take(data + *consumed, length - *consumed, &used);
        *consumed += used;
        if (!complete) return ProxyStatus::NeedMore;
        ProxyStatus s = step(m_reader.Bytes());
        if (s != ProxyStatus::NeedMore) return s;
        if (*consumed == length) return ProxyStatus::NeedMore;
    }
}

// Handles one complete message, whose size was fixed by the preceding Expect, so the indexes below
// are within bounds. Values from b that a later phase needs are saved first, because the next
// message arrives in a new b.
ProxyStatus CSocks5Handshake::step(std::vector<uint8_t> const& b) {
    switch (m_phase) {
        case Phase::Method:
            if (b[0] != 5) return Fail("SOCKS5 proxy answered with version " + std::to_string(b[0]));
            if (b[1] == 0) {
                sendRequest();
                return ProxyStatus::NeedMore;
            }
            // Method 2 is accepted only when it was offered, which OnConnected does just for a
            // non-empty user name.
            if (b[1] == 2 && !m_user.empty()) {
                // The message is a version byte 1, then each text behind its own length byte. User
                // "ab" with an empty password gives 01 02 61 62 00.
                m_output += '\x01';
                m_output += static_cast<char>(m_user.size());
                m_output += m_user;
                m_output += static_cast<char>(m_password.size());
                m_output += m_password;
                m_phase = Phase::Auth;
                m_reader.Expect(2);
                return ProxyStatus::NeedMore;
            }
            if (b[1] == 0xFF) return Fail("SOCKS5 proxy accepts none of the offered methods");
            return Fail("SOCKS5 proxy chose a method that was not offered: " + std::to_string(b[1]));
        case Phase::Auth:
            if (b[1] != 0) return Fail("SOCKS5 proxy rejected the user name or password");
            sendRequest();
            return ProxyStatus::NeedMore;
        case Phase::ReplyHead:
            if (b[0] != 5) return Fail("SOCKS5 reply with version " + std::to_string(b[0]));
            if (b[1] != 0) {
                return Fail(std::string("SOCKS5 proxy refused the ") +
                            (m_udp ? "UDP association" : "connect") + ", reply code " + std::to_string(b[1]));
            }
            // Kept in a member because the address itself arrives as a later message.
            m_boundType = b[3];
            if (b[3] == 1) {
                // Four address bytes plus two port bytes; an IPv6 address needs 16 plus 2, hence
                // 18 below.
                m_reader.Expect(6);
            } else if (b[3] == 4) {
                m_reader.Expect(18);
            } else if (b[3] == 3) {
                // A host name carries its own length byte, so that one byte must be read before
                // the rest can be requested.
                m_phase = Phase::ReplyName;
                m_reader.Expect(1);
                return ProxyStatus::NeedMore;
            } else {
                return Fail("SOCKS5 reply with unknown address type " + std::to_string(b[3]));
            }
            m_phase = Phase::ReplyAddress;
            return ProxyStatus::NeedMore;
        case Phase::ReplyName:
            m_phase = Phase::ReplyAddress;
            // The name's length plus two port bytes: a length byte of 9 asks for 11 more. Even an
            // empty name leaves the 2 bytes that the port needs.
            m_reader.Expect(static_cast<size_t>(b[0]) + 2);
            return ProxyStatus::NeedMore;
        case Phase::ReplyAddress: {
            size_t n = b.size();
            // The port is last whatever the address type, so it is taken from the end: 04 38 gives
            // 1080.
            m_boundPort = static_cast<uint16_t>(b[n - 2] << 8 | b[n - 1]);
            // Only an IPv4 address is stored, and it stays in network order. For a connect, other
            // types are consumed and accepted without being stored.
            if (m_boundType == 1) std::memcpy(&m_boundIp, b.data(), 4);
            // Set before the relay checks, so that even when one of them fails, further data is
            // refused as out of turn.
            m_phase = Phase::Finished;
            if (m_udp) {
                if (m_boundType != 1) return Fail("SOCKS5 relay address is not an IPv4 address");
                if (m_boundIp == 0) m_boundIp = m_proxyIp;  // RFC 1928: the proxy's own address
                if (m_boundPort == 0) return Fail("SOCKS5 relay port is 0");
            }
            return ProxyStatus::Done;
        }
        case Phase::Start:
        case Phase::Finished:
            break;
    }
    return Fail("SOCKS5 data out of turn");
}

// ---------------------------------------------------------------------------

void CHttpReply::Reset() {
    // Clears everything one reply leaves behind. FeedHead appends to m_head and parseHead appends
    // to m_fields, so without this a second reply would be mixed with the first.
    m_head.clear();
    m_status = 0;
    m_fields.clear();
    m_error.clear();
    m_body = BodyMode::None;
    m_left = 0;
    m_total = 0;
    m_line.clear();
}

CHttpReply::Result CHttpReply::fail(std::string why) {
    m_error = std::move(why);
    return Result::Failed;
}

CHttpReply::Result CHttpReply::FeedHead(uint8_t const* data, size_t length, size_t* consumed) {
    *consumed = 0;
    // Goes byte by byte so that it stops exactly behind the empty line; what follows is body or
    // tunnel data. The text collected so far stays in m_head, so the end is found even when its
    // line breaks arrive in separate reads.
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(data[i]);
        m_head += c;
        size_t n = m_head.size();
        // The head ends with an empty line: CRLF CRLF, or bare LF LF.
        if (c == '\n' && n >= 2 &&
            (m_head[n - 2] == '\n' || (n >= 3 && m_head[n - 2] == '\r' && m_head[n - 3] == '\n'))) {
            *consumed = i + 1;
            return parseHead();
        }
        // Tested after the end-of-head check, so a head of exactly kMaxHeadBytes that ends
        // properly is still accepted.
        if (n >= kMaxHeadBytes) {
            *consumed = i + 1;
            return fail("HTTP reply head longer than " + std::to_string(kMaxHeadBytes) + " bytes");
        }
    }
    *consumed = length;
    return Result::NeedMore;
}

// Splits the collected head into lines, checks the status line and stores the fields in the order
// received. Any malformed line fails the whole reply.
CHttpReply::Result CHttpReply::parseHead() {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < m_head.size()) {
        size_t end = m_head.find('\n', start);
        if (end == std::string::npos) end = m_head.size();
        std::string line = m_head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return fail("empty HTTP reply");

    // Status line: HTTP/x.y SP 3DIGIT [SP reason]
    std::string const& sl = lines[0];
    // The shortest valid line, "HTTP/1.1 200", has 12 characters. Checking the size first makes
    // the fixed indexes below valid.
    if (sl.size() < 12 || sl.compare(0, 5, "HTTP/") != 0 ||
        !std::isdigit(static_cast<unsigned char>(sl[5])) || sl[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(sl[7])) || sl[8] != ' ')
        return fail("malformed HTTP status line");
    for (int i = 9; i < 12; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(sl[static_cast<size_t>(i)])))
            return fail("malformed HTTP status code");
    }
    if (sl.size() > 12 && sl[12] != ' ') return fail("malformed HTTP status code");
    // Three digits were verified above, so stoi can neither throw nor overflow.
    m_status = std::stoi(sl.substr(9, 3));

    for (size_t i = 1; i < lines.size(); ++i) {
        std::string const& line = lines[i];
        // line[0] is a real character here: an empty line behind another line would have ended the
        // head in FeedHead, and the trailing ones were removed above.
        if (line[0] == ' ' || line[0] == '\t') {
            // Obsolete line folding continues the previous field.
            if (m_fields.empty()) return fail("malformed HTTP header field");
            m_fields.back().second += ' ' + trim(line);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return fail("malformed HTTP header field");
        std::string name = line.substr(0, colon);
        // Blanks inside the name or before the colon are refused, so "Name : x" fails instead of
        // being stored under a name that no lookup would match.
        if (name.find_first_of(" \t") != std::string::npos) return fail("malformed HTTP header field name");
        m_fields.emplace_back(name, trim(line.substr(colon + 1)));
    }
    return Result::Complete;
}

// Returns one entry for each matching field, in received order and without joining them. Callers
// can therefore detect repeated fields.
std::vector<std::string> CHttpReply::Values(char const* name) const {
    std::vector<std::string> out;
    for (auto const& f : m_fields) {
        if (equalsNoCase(f.first, name)) out.push_back(f.second);
    }
    return out;
}

// Returns pairs of upper-cased scheme and the text behind it. The value 'Basic realm="a,b", NTLM'
// yields ("BASIC", 'realm="a,b"') and ("NTLM", ""), the quoted comma being kept.
std::vector<std::pair<std::string, std::string>> CHttpReply::ProxyChallenges() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string const& value : Values("Proxy-Authenticate")) {
        // Split at commas outside quoted strings; a piece whose first word
        // holds "=" is a parameter of the previous challenge.
        std::vector<std::string> pieces;
        std::string cur;
        bool quoted = false, escaped = false;
        for (char c : value) {
            if (quoted) {
                cur += c;
                // A backslash protects the next character, so an escaped quote does not end the
                // quoted string.
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
                cur += c;
            } else if (c == ',') {
                pieces.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        pieces.push_back(cur);
        for (std::string const& raw : pieces) {
            std::string piece = trim(raw);
            if (piece.empty()) continue;
            size_t sp = piece.find_first_of(" \t");
            std::string word = piece.substr(0, sp);
            // Only the first word is tested, so the "=" padding of a token does no harm: "NTLM
            // TQ==" gives the word "NTLM" and the rest "TQ==". Further parameters after a comma
            // are dropped, not added to the previous entry.
            if (word.find('=') != std::string::npos) continue;
            std::string rest = sp == std::string::npos ? std::string() : trim(piece.substr(sp));
            out.emplace_back(upper(word), rest);
        }
    }
    return out;
}

// Decides from the parsed head how the body is delimited and prepares FeedBody for it. False means
// that no usable end could be determined; m_error then holds the reason and m_body stays None.
bool CHttpReply::StartBody(bool forConnect) {
    m_body = BodyMode::None;
    m_left = 0;
    m_total = 0;
    m_line.clear();
    // Replies with these statuses have no body, whatever their length fields say. After a
    // successful CONNECT the following bytes are tunnel data, which is why the next test skips the
    // length fields too.
    if ((m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304) return true;
    if (forConnect && m_status >= 200 && m_status < 300) return true;
    auto te = Values("Transfer-Encoding");
    if (!te.empty()) {
        // Transfer-Encoding is looked at before Content-Length and wins over it. The last coding
        // listed decides, so "gzip, chunked" is read as chunked; the content is skipped and never
        // decoded.
        std::string last = trim(te.back());
        size_t comma = last.rfind(',');
        if (comma != std::string::npos) last = trim(last.substr(comma + 1));
        if (!equalsNoCase(last, "chunked")) {
            m_error = "HTTP reply body has a transfer coding other than chunked";
            return false;
        }
        m_body = BodyMode::ChunkSize;
        return true;
    }
    auto lengths = Values("Content-Length");
    if (lengths.empty()) {
        m_error = "HTTP reply body is delimited only by the connection's close";
        return false;
    }
    uint64_t length = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        std::string const& v = lengths[i];
        // At most 12 digits keep stoull far from overflow, and the digit check rules out signs and
        // blanks that it would otherwise accept.
        if (v.empty() || v.size() > 12 || v.find_first_not_of("0123456789") != std::string::npos) {
            m_error = "invalid Content-Length in HTTP reply";
            return false;
        }
        uint64_t n = std::stoull(v);
        // Repeated fields are tolerated when they agree: 5 and 5 pass, 5 and 6 fail, because the
        // end of the body would be ambiguous.
        if (i && n != length) {
            m_error = "conflicting Content-Length fields in HTTP reply";
            return false;
        }
        length = n;
    }
    if (length > kMaxBodyBytes) {
        m_error = "HTTP reply body too long";
        return false;
    }
    m_body = BodyMode::Length;
    m_left = length;
    return true;
}

// Skips the body without storing it and stops right behind its last byte. The chunked text "5 CRLF
// hello CRLF 0 CRLF CRLF" goes through ChunkSize, ChunkData, ChunkDataEnd, ChunkSize and Trailer
// to None, consuming 15 bytes.
CHttpReply::Result CHttpReply::FeedBody(uint8_t const* data, size_t length, size_t* consumed) {
    size_t i = 0;
    *consumed = 0;
    while (true) {
        switch (m_body) {
            case BodyMode::None:
                *consumed = i;
                return Result::Complete;
            case BodyMode::Length:
            case BodyMode::ChunkData: {
                // Takes what is available up to the end of the body or chunk. With m_left at 0, as
                // for "Content-Length: 0", it takes nothing and moves straight on, even without
                // input.
                uint64_t n = std::min<uint64_t>(m_left, length - i);
                i += static_cast<size_t>(n);
                m_left -= n;
                if (m_left) {
                    *consumed = i;
                    return Result::NeedMore;
                }
                m_body = m_body == BodyMode::Length ? BodyMode::None : BodyMode::ChunkDataEnd;
                break;
            }
            case BodyMode::ChunkSize:
            case BodyMode::ChunkDataEnd:
            case BodyMode::Trailer: {
                // Line-based parts of the chunked coding.
                const Result r = feedBodyLine(data, length, i);
                if (r != Result::Complete) {
                    *consumed = i;
                    return r;
                }
                break;
            }
        }
    }
}

// Reads one line, moving i past the bytes used, and acts on it according to m_body. A partial line
// waits in m_line for the next call.
CHttpReply::Result CHttpReply::feedBodyLine(uint8_t const* data, size_t length, size_t& i) {
    bool gotLine = false;
    while (i < length) {
        char c = static_cast<char>(data[i++]);
        if (c == '\n') {
            gotLine = true;
            break;
        }
        m_line += c;
        // The limit covers a line that spans several reads too, so m_line cannot grow without end.
        if (m_line.size() > 1024) return fail("HTTP chunk line too long");
    }
    if (!gotLine) return Result::NeedMore;
    std::string line = m_line;
    // Emptied before the line is evaluated, so the next line starts fresh whichever branch is
    // taken.
    m_line.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (m_body == BodyMode::ChunkDataEnd) {
        if (!line.empty()) return fail("HTTP chunk not followed by CRLF");
        m_body = BodyMode::ChunkSize;
    } else if (m_body == BodyMode::Trailer) {
        // Trailer fields are dropped; only the empty line ends the body.
        if (line.empty()) m_body = BodyMode::None;
    } else {
        return takeChunkSize(line);
    }
    return Result::Complete;
}

CHttpReply::Result CHttpReply::takeChunkSize(std::string const& line) {
    // Anything after ";" is a chunk extension and is ignored: "1A;x=1" gives 26.
    std::string size = trim(line.substr(0, line.find(';')));
    // Eight hex digits keep the value within 32 bits, so stoull cannot throw and adding it to
    // m_total cannot wrap.
    if (size.empty() || size.size() > 8 ||
        size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail("malformed HTTP chunk size");
    uint64_t n = std::stoull(size, nullptr, 16);
    m_total += n;
    // The announced size is checked before any of the chunk's data is skipped, so the limit
    // applies to the sum of all chunks.
    if (m_total > kMaxBodyBytes) return fail("HTTP reply body too long");
    if (n == 0) {
        m_body = BodyMode::Trailer;
    } else {
        m_body = BodyMode::ChunkData;
        m_left = n;
    }
    return Result::Complete;
}

// ---------------------------------------------------------------------------

CHttpProxyHandshake::CHttpProxyHandshake(std::string destHost, uint16_t destPort, std::string user,
                                         std::string password, std::string workstation)
    : m_destHost(std::move(destHost)),
      m_destPort(destPort),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_workstation(std::move(workstation)) {}

// Builds the whole CONNECT request. An empty authorization leaves the header out; otherwise the
// text must already include the scheme name.
std::string CHttpProxyHandshake::connectRequest(std::string const& authorization) const {
    std::string hostPort = m_destHost + ":" + std::to_string(m_destPort);
    std::string r = "CONNECT " + hostPort + " HTTP/1.1\r\nHost: " + hostPort + "\r\n";
    if (!authorization.empty()) r += "Proxy-Authorization: " + authorization + "\r\n";
    return r + "\r\n";
}

// The request line carries the absolute URL, the form a proxy expects for a plain GET. The path
// must start with "/" because it directly follows the port.
std::string CHttpProxyHandshake::getRequest(char const* path, std::string const& authorization) const {
    std::string hostPort = m_destHost + ":" + std::to_string(m_destPort);
    std::string r = "GET http://" + hostPort + path + " HTTP/1.1\r\nHost: " + hostPort;
    if (!authorization.empty()) r += "\r\nProxy-Authorization: " + authorization;
    return r +
           "\r\nAccept: */*\r\nContent-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-Length: "
           "0\r\n\r\n";
}

std::string CHttpProxyHandshake::basicCredentials() const {
    std::string plain = m_user + ":" + m_password;
    // Sized exactly for the encoded text. The input is never empty, since it holds at least the
    // colon.
    std::string text(static_cast<size_t>(CBase64::GetEncodeLen(static_cast<int>(plain.size()))), '\0');
    int n = CBase64::EncodeBase64(
        reinterpret_cast<unsigned char const*>(plain.data()), static_cast<int>(plain.size()),
        reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()));
    // The joined user name and password are cleared once they are encoded. The encoded text itself
    // lives on in the returned string.
    explicit_bzero(plain.data(), plain.size());
    return "Basic " + text.substr(0, static_cast<size_t>(n > 0 ? n : 0));
}

bool CHttpProxyHandshake::ntlmNegotiate(std::string* token) {
    unsigned char out[kNtlmTokenRoom];
    CNtlmAuth auth;
    // No domain is sent. The fixed part takes 32 of the 256 bytes allowed, so a workstation name
    // of more than 224 bytes makes this fail.
    int n = auth.MakeRequest("", 0, m_workstation.c_str(), static_cast<int>(m_workstation.size()), out,
                             kNtlmTokenRoom);
    if (n < 1) return false;
    *token = "NTLM " + std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    return true;
}

bool CHttpProxyHandshake::ntlmAuthenticate(std::string* token) {
    unsigned char out[kNtlmTokenRoom];
    CNtlmAuth auth;
    // The empty domain makes MakeResponse use the target name from the challenge. It returns 0 for
    // an empty password, which ends the handshake in onBodyDone.
    int n = auth.MakeResponse(m_user.c_str(), static_cast<int>(m_user.size()), m_password.c_str(),
                              static_cast<int>(m_password.size()), "", 0, m_workstation.c_str(),
                              static_cast<int>(m_workstation.size()), m_challenge.c_str(),
                              static_cast<int>(m_challenge.size()), out, kNtlmTokenRoom);
    if (n < 1) return false;
    *token = "NTLM " + std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    return true;
}

// NTLM wins whenever it is offered, even behind Basic. Any other scheme is ignored and leaves
// None.
CHttpProxyHandshake::Scheme CHttpProxyHandshake::schemeOf(CHttpReply const& reply) const {
    bool basic = false;
    for (auto const& c : reply.ProxyChallenges()) {
        if (c.first == "NTLM") return Scheme::Ntlm;
        if (c.first == "BASIC") basic = true;
    }
    return basic ? Scheme::Basic : Scheme::None;
}

// Chooses the request from the number of this connection and the step the previous one ended in.
// The first sends a CONNECT without credentials. The second repeats it with the scheme the proxy
// asked for, or tries a GET when no known scheme was named. The third repeats that GET with
// credentials. Any other combination fails, so there are at most three connections.
ProxyStatus CHttpProxyHandshake::OnConnected() {
    ++m_connections;
    // A new connection starts with a new reply, so parser state left from the closed one must not
    // leak into it.
    m_reply.Reset();
    m_inBody = false;
    m_bodyEndsHandshake = false;
    m_output.clear();
    std::string token;
    if (m_connections == 1) {
        m_step = Step::PlainConnect;
        m_output = connectRequest("");
    } else if (m_connections == 2 && m_step == Step::PlainConnect) {
        switch (m_connectScheme) {
            case Scheme::Ntlm:
                if (!ntlmNegotiate(&token)) return Fail("cannot build the NTLM negotiate message");
                m_step = Step::NtlmConnectNegotiate;
                m_output = connectRequest(token);
                break;
            case Scheme::Basic:
                m_step = Step::BasicConnect;
                m_output = connectRequest(basicCredentials());
                break;
            case Scheme::None:
                m_step = Step::AckGet;
                m_output = getRequest("/httpproxy.ack", "");
                break;
        }
    } else if (m_connections == 3 && m_step == Step::AckGet) {
        switch (m_getScheme) {
            case Scheme::Ntlm:
                if (!ntlmNegotiate(&token)) return Fail("cannot build the NTLM negotiate message");
                m_step = Step::NtlmGetNegotiate;
                m_output = getRequest("/", token);
                break;
            case Scheme::Basic:
                m_step = Step::BasicAckGet;
                m_output = getRequest("/httpproxy.ack", basicCredentials());
                break;
            case Scheme::None:
                return Fail("HTTP proxy refused the GET and asked for no known authentication");
        }
    } else {
        return Fail("HTTP proxy handshake connected out of turn");
    }
    explicit_bzero(token.data(), token.size());
    return ProxyStatus::NeedMore;
}

// Alternates between reading a reply head and skipping its body, as m_inBody tells. Several
// replies may sit in one read, for example an interim one directly before the final one.
ProxyStatus CHttpProxyHandshake::OnReceived(uint8_t const* data, size_t length, size_t* consumed) {
    *consumed = 0;
    while (true) {
        size_t used = 0;
        ProxyStatus s;
        if (!m_inBody) {
            CHttpReply::Result r = m_reply.FeedHead(data + *consumed, length - *consumed, &used);
            *consumed += used;
            if (r == CHttpReply::Result::NeedMore) return ProxyStatus::NeedMore;
            if (r == CHttpReply::Result::Failed) return Fail(m_reply.Error());
            s = onHead();
        } else {
            CHttpReply::Result r = m_reply.FeedBody(data + *consumed, length - *consumed, &used);
            *consumed += used;
            if (r == CHttpReply::Result::NeedMore) return ProxyStatus::NeedMore;
            if (r == CHttpReply::Result::Failed) return Fail(m_reply.Error());
            // Cleared before onBodyDone, because the next bytes on this connection are the head of
            // the following reply.
            m_inBody = false;
            s = onBodyDone();
        }
        if (s != ProxyStatus::NeedMore) return s;
        // A body still to skip is handled even when no byte is left: its
        // length may be 0.
        if (*consumed == length && !m_inBody) return ProxyStatus::NeedMore;
    }
}

ProxyStatus CHttpProxyHandshake::onHead() {
    int status = m_reply.Status();
    if (status >= 100 && status < 200) {
        // Interim reply: the final one follows.
        m_reply.Reset();
        return ProxyStatus::NeedMore;
    }
    bool ok = status >= 200 && status < 300;
    std::string code = std::to_string(status);
    switch (m_step) {
        case Step::PlainConnect:
            if (ok) return ProxyStatus::Done;
            // Any status outside 2xx leads to a second connection. The scheme is stored now,
            // because OnConnected clears the reply before it chooses the request.
            m_connectScheme = schemeOf(m_reply);
            return ProxyStatus::Reconnect;
        case Step::NtlmConnectNegotiate:
        case Step::NtlmGetNegotiate: {
            // A proxy that lets the CONNECT through at once needs no more.
            if (ok && m_step == Step::NtlmConnectNegotiate) return ProxyStatus::Done;
            m_challenge.clear();
            for (auto const& c : m_reply.ProxyChallenges()) {
                // A bare "NTLM" without a token is only an offer, so it is passed over and the
                // first entry with data is used.
                if (c.first == "NTLM" && !c.second.empty()) {
                    m_challenge = c.second;
                    break;
                }
            }
            if (m_challenge.empty()) return Fail("HTTP proxy sent no NTLM challenge (status " + code + ")");
            // The authenticate message goes on this connection: skip the
            // body of this reply first.
            if (!m_reply.StartBody(m_step == Step::NtlmConnectNegotiate)) return Fail(m_reply.Error());
            m_bodyEndsHandshake = false;
            m_inBody = true;
            return ProxyStatus::NeedMore;
        }
        case Step::NtlmConnectAuthenticate:
        case Step::BasicConnect:
            if (ok) return ProxyStatus::Done;
            return Fail("HTTP proxy refused CONNECT with credentials (status " + code + ")");
        case Step::AckGet:
            if (!ok) {
                // This scheme is kept apart from the one for CONNECT and selects the request on
                // the third connection.
                m_getScheme = schemeOf(m_reply);
                if (m_getScheme == Scheme::None)
                    return Fail("HTTP proxy refused the GET (status " + code +
                                ") and asked for no known authentication");
                return ProxyStatus::Reconnect;
            }
            // A GET that succeeds without credentials ends the same way as an authenticated one.
            [[fallthrough]];
        case Step::NtlmGetAuthenticate:
        case Step::BasicAckGet:
            if (!ok) return Fail("HTTP proxy refused the GET with credentials (status " + code + ")");
            // The reply's own body is not the caller's data; what follows is.
            if (!m_reply.StartBody(false)) return ProxyStatus::Done;
            m_bodyEndsHandshake = true;
            m_inBody = true;
            return ProxyStatus::NeedMore;
    }
    return Fail("HTTP proxy handshake out of turn");
}

ProxyStatus CHttpProxyHandshake::onBodyDone() {
    // The flag separates the two reasons for skipping a body: after the final GET reply the
    // handshake is over, whereas after an NTLM challenge the answer must still be sent.
    if (m_bodyEndsHandshake) return ProxyStatus::Done;
    std::string token;
    if (!ntlmAuthenticate(&token)) return Fail("NTLM challenge unusable or credentials missing");
    // Only the two negotiate steps get this far, so the other branch is the GET. It moves from "/"
    // to "/httpproxy.ack" for the authenticated request.
    if (m_step == Step::NtlmConnectNegotiate) {
        m_step = Step::NtlmConnectAuthenticate;
        m_output = connectRequest(token);
    } else {
        m_step = Step::NtlmGetAuthenticate;
        m_output = getRequest("/httpproxy.ack", token);
    }
    explicit_bzero(token.data(), token.size());
    // The answer to this request arrives on the same connection, without an OnConnected to clear
    // the parser, so it is cleared here.
    m_reply.Reset();
    return ProxyStatus::NeedMore;
}

}  // namespace WNET_NETWORK
