/*
 * Takes a client connection through the RFB handshake and then passes control to the message
 * reader. processMsg dispatches on state_, and each step reads from is, writes any answer to os
 * and sets the next state. Streams, security types and initialiseProtocol must come before the
 * first processMsg. The steps from the choice of security type to the security result chain within
 * one call when they can, and failed version or authentication checks leave the connection in
 * RFBSTATE_INVALID before throwing. The free functions translate between security type names and
 * numbers.
 */
#include "appshare/rfb/CConnection.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/CMsgReader.h"
#include "appshare/rfb/CMsgWriter.h"
#include "appshare/rfb/Exception.h"

namespace rfb {

namespace {

struct SecTypeName {
    int num;
    const char* name;
};
const SecTypeName kSecTypes[] = {{1, "None"},  {2, "VncAuth"}, {5, "RA2"},
                                 {6, "RA2ne"}, {7, "SSPI"},    {8, "SSPIne"}};

}  // namespace

const char* secTypeName(int num) {
    for (const SecTypeName& s : kSecTypes) {
        if (s.num == num) return s.name;
    }
    return "[unknown secType]";
}

// Returning 0, the value of secTypeInvalid, lets callers test the result as a truth value.
int secTypeNum(const char* name) {
    if (!name) return 0;
    for (const SecTypeName& s : kSecTypes) {
        if (strcasecmp(s.name, name) == 0) return s.num;
    }
    return 0;
}

// Of the table's types only RA2 and SSPI count as encrypting; their "ne" variants do not.
bool secTypeEncrypts(int num) {
    return num == secTypeRA2 || num == secTypeSSPI;
}

std::vector<int> parseSecTypes(const char* types) {
    std::vector<int> out;
    if (!types) return out;
    std::string all(types);
    size_t start = 0;
    // The <= lets a trailing comma yield one last empty piece, which matches no name and is
    // dropped. "None,,VncAuth" gives 1, 2. Blanks are not trimmed, so "None, VncAuth" gives only
    // 1. Duplicates stay.
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string one = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int n = secTypeNum(one.c_str());
        if (n) out.push_back(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Defined here rather than in the header because the unique_ptr members need CMsgReader and
// CMsgWriter to be complete types.
CConnection::CConnection() = default;

CConnection::~CConnection() {
    // Released through destroy rather than delete, so a security object can override how it is
    // disposed of. The streams are not owned and are left alone.
    if (security) security->destroy();
}

void CConnection::setStreams(rdr::InStream* is_, rdr::OutStream* os_) {
    is = is_;
    os = os_;
}

void CConnection::addSecType(rdr::U8 secType) {
    if (secTypes.size() >= 8) throw rdr::Exception("too many security types");
    secTypes.push_back(secType);
}

void CConnection::setServerName(const char* name) {
    serverName = name ? name : "";
}

void CConnection::setReader(CMsgReader* r) {
    // Takes ownership and deletes any earlier reader, so this must not be called from inside a
    // call of that reader.
    reader_.reset(r);
}

void CConnection::setWriter(CMsgWriter* w) {
    writer_.reset(w);
}

void CConnection::initialiseProtocol() {
    state_ = RFBSTATE_PROTOCOL_VERSION;
}

void CConnection::processMsg() {
    switch (state_) {
        case RFBSTATE_UNINITIALISED:
            throw rdr::Exception("CConnection::processMsg: not initialised yet?");
        case RFBSTATE_PROTOCOL_VERSION:
            processVersionMsg();
            break;
        case RFBSTATE_SECURITY_TYPES:
            processSecurityTypesMsg();
            break;
        case RFBSTATE_SECURITY:
            processSecurityMsg();
            break;
        case RFBSTATE_SECURITY_RESULT:
            processSecurityResultMsg();
            break;
        case RFBSTATE_INITIALISATION:
            // The reader must exist by now, so securityCompleted has to set it. The state moves on
            // only when serverInit is called.
            reader_->readServerInit();
            break;
        case RFBSTATE_NORMAL:
            reader_->readMsg();
            break;
        case RFBSTATE_INVALID:
            throw rdr::Exception("CConnection::processMsg: invalid state");
    }
}

void CConnection::processVersionMsg() {
    bool done = false;
    if (!cp.readVersion(is, &done)) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB server?");
    }
    // Without a complete version line the state stays as it is, and the next processMsg tries
    // again.
    if (!done) return;
    if (cp.beforeVersion(3, 3)) {
        char text[96];
        snprintf(text, sizeof(text), "Server gave unsupported RFB protocol version %d.%d", cp.majorVersion,
                 cp.minorVersion);
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception(text);
    }
    // Settles on one of three versions: 3.5 becomes 3.3, 3.7 stays, and anything newer, such as
    // 3.9 or 4.1, becomes 3.8. The result replaces the server's version in cp, so the later checks
    // there see the agreed version.
    if (useProtocol3_3 || (cp.majorVersion == 3 && cp.minorVersion < 7)) {
        cp.setVersion(3, 3);
    } else if (cp.majorVersion == 3 && cp.minorVersion == 7) {
        cp.setVersion(3, 7);
    } else {
        cp.setVersion(3, 8);
    }
    cp.writeVersion(os);
    state_ = RFBSTATE_SECURITY_TYPES;
}

void CConnection::throwConnFailed() {
    // Set before the read, so the connection is invalid even if reading the reason throws.
    state_ = RFBSTATE_INVALID;
    char* reason = is->readString();
    // Copied so that the array can be freed before the throw.
    std::string text = reason ? reason : "";
    delete[] reason;
    throw ConnFailedException(text.c_str());
}

void CConnection::processSecurityTypesMsg() {
    int chosen = secTypeInvalid;
    // In 3.3 the server decides and sends a single 32-bit type. The client sends no answer; it can
    // only accept the type if it is also in secTypes.
    if (cp.isVersion(3, 3)) {
        if (is->avail() < 4) return;
        rdr::U32 type = is->readU32();
        if (type == secTypeInvalid) throwConnFailed();
        if (type != secTypeNone && type != secTypeVncAuth) throw rdr::Exception("Unknown 3.3 security type");
        for (rdr::U8 t : secTypes) {
            if (t == type) chosen = static_cast<int>(type);
        }
    } else {
        if (is->avail() < 1) return;
        // Looks at the count without consuming it, so that an early return leaves it for the next
        // call. A count of 2 needs 3 bytes in all.
        const rdr::U8* start = is->getptr();
        const int count = start[0];
        if (count != 0 && is->avail() < 1 + count) return;
        is->skip(1);
        // An empty list is the server's refusal, and a reason text follows it.
        if (count == 0) throwConnFailed();
        std::vector<rdr::U8> offered(static_cast<size_t>(count));
        is->readBytes(offered.data(), count);
        // The outer loop's list sets the preference, and the first match is kept. With 2, 1
        // offered and 1, 2 accepted here, client order picks 1 and server order picks 2.
        if (clientSecTypeOrder) {
            for (rdr::U8 mine : secTypes) {
                for (rdr::U8 t : offered) {
                    if (t == mine && chosen == secTypeInvalid) chosen = t;
                }
            }
        } else {
            for (rdr::U8 t : offered) {
                for (rdr::U8 mine : secTypes) {
                    if (t == mine && chosen == secTypeInvalid) chosen = t;
                }
            }
        }
        if (chosen != secTypeInvalid) {
            os->writeU8(static_cast<rdr::U8>(chosen));
            // The server waits for this byte before it goes on, so it must not stay in the buffer.
            os->flush();
        }
    }
    if (chosen == secTypeInvalid) {
        state_ = RFBSTATE_INVALID;
        throw rdr::Exception("No matching security types");
    }
    securityChosen(chosen);
}

void CConnection::securityChosen(int secType) {
    // Set before the first security step, which may need more input; later processMsg calls then
    // resume in this state.
    state_ = RFBSTATE_SECURITY;
    if (security) security->destroy();
    // Cleared before getCSecurity, which may throw; otherwise the destructor would destroy the old
    // object a second time.
    security = nullptr;
    security = getCSecurity(secType);
    processSecurityMsg();
}

void CConnection::processSecurityMsg() {
    // False means the method needs more input, and the state stays. When it finishes, the result
    // step runs at once, since with type None before 3.8 the server sends nothing more that could
    // prompt another call.
    if (security->processMsg(this)) {
        state_ = RFBSTATE_SECURITY_RESULT;
        processSecurityResultMsg();
    }
}

void CConnection::processSecurityResultMsg() {
    // Before 3.8 a server sends no result for type None, so waiting for one would stall the
    // connection.
    if (cp.beforeVersion(3, 8) && security->getType() == secTypeNone) {
        securityCompleted();
        return;
    }
    if (is->avail() < 4) return;
    const rdr::U32 result = is->readU32();
    if (result == 0) {
        securityCompleted();
        return;
    }
    if (result != 1 && result != 2) throw rdr::Exception("Unknown security result from server");
    std::string reason = "Authentication failure";
    // Only 3.8 sends a reason after a failure; older versions keep the fixed text.
    if (!cp.beforeVersion(3, 8)) {
        char* r = is->readString();
        reason = r ? r : "";
        delete[] r;
    }
    state_ = RFBSTATE_INVALID;
    throw AuthFailureException(reason.c_str());
}

// An override must still bring the state to RFBSTATE_INITIALISATION, by calling this or setState,
// because no other step does so.
void CConnection::securityCompleted() {
    state_ = RFBSTATE_INITIALISATION;
}

void CConnection::serverInit() {
    state_ = RFBSTATE_NORMAL;
}

}  // namespace rfb
