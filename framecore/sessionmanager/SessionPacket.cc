/*
 * Packs session records into caller storage and parses received bytes back into them, with fields
 * at fixed byte offsets. Each writer checks the storage, has WritePacketHead fill the first five
 * bytes, then adds its own fields from byte 5 on. Each reader decodes the header first, tests
 * length, type and size field, and only then touches its record, so a refused packet leaves the
 * record as it was. No state is kept between calls. The version is decoded, but no reader here
 * compares it.
 */
#include "framecore/sessionmanager/SessionPacket.h"

namespace WSESSION {

bool SessionPacketHead::Read(const uint8_t* p, uint32_t len, SessionPacketHead& out) {
    if (!p || len < SESSION_PACKET_HEAD_SIZE) return false;
    out.wPacketSize = ReadU16(p);
    out.wDstSessionID = ReadU16(p + 2);
    // Type and version share byte 4: 0x22 is type 2, version 2.
    out.bPacketType = static_cast<uint8_t>(p[4] >> 4);
    out.bVersion = static_cast<uint8_t>(p[4] & 0x0F);
    return true;
}

void SessionPacketHead::Write(uint8_t* p) const {
    WriteU16(p, wPacketSize);
    WriteU16(p + 2, wDstSessionID);
    p[4] = static_cast<uint8_t>((bPacketType << 4) | (bVersion & 0x0F));
}

void WritePacketHead(uint8_t* p, uint16_t size, uint16_t dstSessionId, uint8_t type) {
    SessionPacketHead head;
    head.wPacketSize = size;
    head.wDstSessionID = dstSessionId;
    head.bPacketType = type;
    head.bVersion = SESSION_PACKET_VERSION;
    head.Write(p);
}

int UdpPacketType(const uint8_t* p, uint32_t len) {
    SessionPacketHead head;
    // A 13-byte datagram whose size field says 10 gives -1. The type itself is not range-checked,
    // so values from 9 to 15 are returned as they are and the caller has to handle them.
    if (!SessionPacketHead::Read(p, len, head) || head.wPacketSize != len) return -1;
    return head.bPacketType;
}

uint32_t SessionReqPacket::Write(uint8_t* out, uint32_t cap) const {
    // The count must fit the high nibble of byte 5 as well as the array. Three types with session
    // type 1 give a size of 13 and 0x31 in byte 5.
    if (!out || bSecurityCount > SESSION_REQ_MAX_SECURITYS) return 0;
    const uint32_t size = SESSION_REQ_MIN_SIZE + bSecurityCount;
    if (cap < size) return 0;
    // Destination id 0: the acceptor's session id becomes known only from its SessionAck.
    WritePacketHead(out, static_cast<uint16_t>(size), 0, SESSION_PACKET_REQ);
    out[5] = static_cast<uint8_t>((bSecurityCount << 4) | (bSessionType & 0x0F));
    WriteU16(out + 6, wDstAppID);
    WriteU16(out + 8, wSrcSessionID);
    for (uint32_t i = 0; i < bSecurityCount; ++i) out[10 + i] = abSecurity[i];
    return size;
}

bool SessionReqPacket::Read(const uint8_t* p, uint32_t len, SessionReqPacket& out) {
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head) || len < SESSION_REQ_MIN_SIZE) return false;
    if (head.bPacketType != SESSION_PACKET_REQ || head.wPacketSize != len) return false;
    const uint8_t count = static_cast<uint8_t>(p[5] >> 4);
    // The count comes from the sender, so it must account for the exact length before the loop
    // trusts it. A nibble is at most 15, which also keeps the loop inside abSecurity. Entries from
    // count on keep their previous contents.
    if (len != SESSION_REQ_MIN_SIZE + count) return false;
    out.bSessionType = static_cast<uint8_t>(p[5] & 0x0F);
    out.bSecurityCount = count;
    out.wDstAppID = ReadU16(p + 6);
    out.wSrcSessionID = ReadU16(p + 8);
    for (uint32_t i = 0; i < count; ++i) out.abSecurity[i] = p[10 + i];
    return true;
}

uint32_t SessionAckPacket::Write(uint8_t* out, uint32_t cap) const {
    if (!out || cap < SESSION_ACK_SIZE) return 0;
    WritePacketHead(out, SESSION_ACK_SIZE, wDstSessionID, SESSION_PACKET_ACK);
    out[5] = static_cast<uint8_t>((bSecurityType << 4) | (bResult & 0x0F));
    WriteU16(out + 6, wSrcSessionID);
    WriteU16(out + 8, wLastRecvSeq);
    return SESSION_ACK_SIZE;
}

bool SessionAckPacket::Read(const uint8_t* p, uint32_t len, SessionAckPacket& out) {
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head) || len < SESSION_ACK_SIZE) return false;
    // The size field must be exactly 10, but `len` may be larger: on a stream, further bytes can
    // already lie behind the ack, and they are left to the caller.
    if (head.bPacketType != SESSION_PACKET_ACK || head.wPacketSize != SESSION_ACK_SIZE) return false;
    out.wDstSessionID = head.wDstSessionID;
    out.bResult = static_cast<uint8_t>(p[5] & 0x0F);
    out.bSecurityType = static_cast<uint8_t>(p[5] >> 4);
    out.wSrcSessionID = ReadU16(p + 6);
    out.wLastRecvSeq = ReadU16(p + 8);
    return true;
}

uint32_t SessionRereqPacket::Write(uint8_t* out, uint32_t cap) const {
    if (!out || cap < SESSION_REREQ_SIZE) return 0;
    WritePacketHead(out, SESSION_REREQ_SIZE, wDstSessionID, SESSION_PACKET_REREQ);
    out[5] = static_cast<uint8_t>((bSecurityType << 4) | (bSessionType & 0x0F));
    WriteU16(out + 6, wDstAppID);
    WriteU16(out + 8, wSrcSessionID);
    WriteU16(out + 10, wLastRecvSeq);
    return SESSION_REREQ_SIZE;
}

bool SessionRereqPacket::Read(const uint8_t* p, uint32_t len, SessionRereqPacket& out) {
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head) || len < SESSION_REREQ_SIZE) return false;
    // Here the size field is only a lower bound and is not matched against `len`. The fields read
    // all lie in the first 12 bytes, which the length test above has covered.
    if (head.bPacketType != SESSION_PACKET_REREQ || head.wPacketSize < SESSION_REREQ_SIZE) return false;
    out.wDstSessionID = head.wDstSessionID;
    out.bSessionType = static_cast<uint8_t>(p[5] & 0x0F);
    out.bSecurityType = static_cast<uint8_t>(p[5] >> 4);
    out.wDstAppID = ReadU16(p + 6);
    out.wSrcSessionID = ReadU16(p + 8);
    out.wLastRecvSeq = ReadU16(p + 10);
    return true;
}

uint32_t SessionDataAckPacket::Write(uint8_t* out, uint32_t cap) const {
    if (!out || cap < SESSION_DATAACK_SIZE) return 0;
    WritePacketHead(out, SESSION_DATAACK_SIZE, wDstSessionID, SESSION_PACKET_DATAACK);
    // A count of 1 in the low nibble, the one value Read accepts.
    out[5] = 1;
    WriteU16(out + 6, wLastRecvSeq);
    return SESSION_DATAACK_SIZE;
}

bool SessionDataAckPacket::Read(const uint8_t* p, uint32_t len, SessionDataAckPacket& out) {
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head) || len != SESSION_DATAACK_SIZE) return false;
    if (head.bPacketType != SESSION_PACKET_DATAACK || head.wPacketSize != SESSION_DATAACK_SIZE) return false;
    // Just the low nibble counts: 0x31 passes, 0x02 does not.
    if ((p[5] & 0x0F) != 1) return false;
    out.wDstSessionID = head.wDstSessionID;
    out.wLastRecvSeq = ReadU16(p + 6);
    return true;
}

uint32_t SessionPingPacket::Write(uint8_t* out, uint32_t cap) const {
    if (!out || cap < SESSION_PING_SIZE) return 0;
    // The record carries its own type because Ping and PingRep share one layout; any other value
    // writes nothing and returns 0.
    if (bPacketType != SESSION_PACKET_PING && bPacketType != SESSION_PACKET_PINGREP) return 0;
    WritePacketHead(out, SESSION_PING_SIZE, 0, bPacketType);
    // Both values sit at odd offsets, 5 and 9, so they go through the bytewise helpers and need no
    // alignment.
    WriteU32(out + 5, dwValue);
    WriteU32(out + 9, dwTick);
    return SESSION_PING_SIZE;
}

bool SessionPingPacket::Read(const uint8_t* p, uint32_t len, SessionPingPacket& out) {
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head) || len != SESSION_PING_SIZE) return false;
    if (head.wPacketSize != SESSION_PING_SIZE) return false;
    if (head.bPacketType != SESSION_PACKET_PING && head.bPacketType != SESSION_PACKET_PINGREP) return false;
    out.bPacketType = head.bPacketType;
    out.dwValue = ReadU32(p + 5);
    out.dwTick = ReadU32(p + 9);
    return true;
}

// `type` is written unchecked; the caller picks one that consists of the header alone.
uint32_t WriteHeadOnlyPacket(uint8_t* out, uint32_t cap, uint16_t dstSessionId, uint8_t type) {
    if (!out || cap < SESSION_PACKET_HEAD_SIZE) return 0;
    WritePacketHead(out, SESSION_PACKET_HEAD_SIZE, dstSessionId, type);
    return SESSION_PACKET_HEAD_SIZE;
}

bool SessionDataView::Read(const uint8_t* p, uint32_t len, bool reliable, SessionDataView& out) {
    SessionPacketHead head;
    if (!SessionPacketHead::Read(p, len, head)) return false;
    if (head.bPacketType != SESSION_PACKET_DATA || head.wPacketSize != len) return false;
    // The packet does not say whether its session is reliable, so `reliable` must come from the
    // session. Of a 12-byte packet, a reliable session gets 5 payload bytes from offset 7, an
    // unreliable one 7 bytes from offset 5.
    const uint32_t headSize = DataHeadSize(reliable);
    // The header read guarantees only 5 bytes. Without this test a 6-byte packet on a reliable
    // session would make the unsigned payload length wrap to 4294967295.
    if (len < headSize) return false;
    out.wDstSessionID = head.wDstSessionID;
    out.wSeq = reliable ? ReadU16(p + 5) : 0;
    // Points into the caller's buffer without copying, so the view is usable only while that
    // buffer stays unchanged. A packet of just the header gives length 0.
    out.pPayload = p + headSize;
    out.dwPayloadLen = len - headSize;
    return true;
}

}  // namespace WSESSION
