// The session packets: header, types, sizes, and one writer and one reader
// per packet type. Every multi-byte field is big-endian.
//
// The writers fill caller storage and return the packet size (0 when the
// storage is too small); the readers take a whole packet, check it against
// the acceptance rules of its type and fill a record, or answer false.
#pragma once

#include <cstdint>

// Packet types (high nibble of byte 4).
enum SESSION_PACKET_TYPE : uint8_t {
    SESSION_PACKET_DATA = 0,
    SESSION_PACKET_REQ = 1,
    SESSION_PACKET_ACK = 2,
    SESSION_PACKET_BYE = 3,
    SESSION_PACKET_REREQ = 4,
    SESSION_PACKET_DATAACK = 5,
    SESSION_PACKET_ACTIVE = 6,
    SESSION_PACKET_PING = 7,
    SESSION_PACKET_PINGREP = 8,
};
constexpr uint8_t SESSION_PACKET_TYPE_COUNT = 9;

// The only protocol version (low nibble of byte 4).
constexpr uint8_t SESSION_PACKET_VERSION = 2;

constexpr uint32_t SESSION_PACKET_HEAD_SIZE = 5;
constexpr uint32_t SESSION_RELIABLE_HEAD_SIZE = 7;
constexpr uint32_t SESSION_PACKET_MAX_SIZE = 0xFFFF;
constexpr uint32_t SESSION_REQ_MIN_SIZE = 10;
constexpr uint32_t SESSION_ACK_SIZE = 10;
constexpr uint32_t SESSION_REREQ_SIZE = 12;
constexpr uint32_t SESSION_DATAACK_SIZE = 8;
constexpr uint32_t SESSION_PING_SIZE = 13;
// A SessionReq offers at most 15 security types (a nibble).
constexpr uint32_t SESSION_REQ_MAX_SECURITYS = 15;

// SessionAck results (low nibble of byte 5).
constexpr uint8_t SESSION_ACK_ACCEPTED = 0;
constexpr uint8_t SESSION_ACK_REJECTED = 15;

namespace WSESSION {

inline uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t ReadU32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The 5-byte header.
struct SessionPacketHead {
    uint16_t wPacketSize = 0;
    uint16_t wDstSessionID = 0;
    uint8_t bPacketType = 0;
    uint8_t bVersion = 0;

    // Decodes the first 5 bytes; false when fewer are given. Nothing else is
    // checked here.
    static bool Read(const uint8_t* p, uint32_t len, SessionPacketHead& out);
    void Write(uint8_t* p) const;
};

// Writes a header of version 2.
void WritePacketHead(uint8_t* p, uint16_t size, uint16_t dstSessionId, uint8_t type);

// The type of a datagram that is a session packet: at least 5 bytes and a
// size field equal to its length (the version is not looked at). -1 when it
// is no session packet.
int UdpPacketType(const uint8_t* p, uint32_t len);

struct SessionReqPacket {
    uint8_t bSessionType = 0;  // SESSIONTYPE: 0 reliable, 1 unreliable
    uint16_t wDstAppID = 0;
    uint16_t wSrcSessionID = 0;
    uint8_t bSecurityCount = 0;
    uint8_t abSecurity[SESSION_REQ_MAX_SECURITYS] = {};

    // 10 + count bytes; 0 when `cap` is too small or count is over 15.
    uint32_t Write(uint8_t* out, uint32_t cap) const;
    // At least 10 bytes, size field equal to `len` and to 10 + k, type 1.
    static bool Read(const uint8_t* p, uint32_t len, SessionReqPacket& out);
};

struct SessionAckPacket {
    uint16_t wDstSessionID = 0;  // the requester's session id
    uint8_t bResult = 0;         // low 4 bits used: 0 accepted, 15 rejected
    uint8_t bSecurityType = 0;
    uint16_t wSrcSessionID = 0;  // the acceptor's session id
    uint16_t wLastRecvSeq = 0;   // the acceptor's last received sequence number

    uint32_t Write(uint8_t* out, uint32_t cap) const;
    // The first 10 bytes of `p` as a SessionAck: size field 10, type 2.
    static bool Read(const uint8_t* p, uint32_t len, SessionAckPacket& out);
};

struct SessionRereqPacket {
    uint16_t wDstSessionID = 0;  // the peer's session id
    uint8_t bSessionType = 0;
    uint8_t bSecurityType = 0;
    uint16_t wDstAppID = 0;
    uint16_t wSrcSessionID = 0;  // the requester's own id
    uint16_t wLastRecvSeq = 0;   // the requester's last received sequence number

    uint32_t Write(uint8_t* out, uint32_t cap) const;
    // At least 12 bytes and type 4.
    static bool Read(const uint8_t* p, uint32_t len, SessionRereqPacket& out);
};

struct SessionDataAckPacket {
    uint16_t wDstSessionID = 0;
    uint16_t wLastRecvSeq = 0;

    uint32_t Write(uint8_t* out, uint32_t cap) const;
    // Size 8, type 5 and a count (low nibble of byte 5) of 1; any other
    // DataAck is to be ignored.
    static bool Read(const uint8_t* p, uint32_t len, SessionDataAckPacket& out);
};

// Ping (type 7) and PingRep (type 8): the value and the tick of the Ping.
struct SessionPingPacket {
    uint8_t bPacketType = SESSION_PACKET_PING;
    uint32_t dwValue = 0;
    uint32_t dwTick = 0;

    uint32_t Write(uint8_t* out, uint32_t cap) const;
    // Exactly 13 bytes, size field 13, type 7 or 8.
    static bool Read(const uint8_t* p, uint32_t len, SessionPingPacket& out);
};

// Bye (3) and Active (6): the header alone, 5 bytes.
uint32_t WriteHeadOnlyPacket(uint8_t* out, uint32_t cap, uint16_t dstSessionId, uint8_t type);

// A data packet as received: the sequence number (reliable only) and where
// the payload lies. False when the packet is shorter than its header (5
// bytes, 7 on a reliable session), its size field differs from `len` or its
// type is not 0.
struct SessionDataView {
    uint16_t wDstSessionID = 0;
    uint16_t wSeq = 0;
    const uint8_t* pPayload = nullptr;
    uint32_t dwPayloadLen = 0;

    static bool Read(const uint8_t* p, uint32_t len, bool reliable, SessionDataView& out);
};

// Header size of a data packet.
inline uint32_t DataHeadSize(bool reliable) {
    return reliable ? SESSION_RELIABLE_HEAD_SIZE : SESSION_PACKET_HEAD_SIZE;
}

// Sequence numbers wrap at 65536. The distance from `from` forward to `to`.
inline uint16_t SeqDistance(uint16_t from, uint16_t to) {
    return static_cast<uint16_t>(to - from);
}

}  // namespace WSESSION
