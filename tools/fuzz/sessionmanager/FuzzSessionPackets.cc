// The session packet readers, one per type: the first byte picks the reader
// (0 request, 1 ack, 2 re-request, 3 data-ack, 4 ping and ping reply, 5 data
// on a reliable session, 6 data on an unreliable one), the rest is the
// packet. What a reader accepts must hold its type's fixed sizes, point only
// into the packet, and come out of the type's writer as a packet the reader
// takes again with the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framecore/sessionmanager/SessionPacket.h"

namespace {

using namespace WSESSION;

void Require(bool ok) {
    if (!ok) std::abort();
}

template <class Packet, class Same>
void RoundTrip(const uint8_t* p, uint32_t len, Same same) {
    Packet read;
    if (!Packet::Read(p, len, read)) return;
    uint8_t again[64];
    const uint32_t n = read.Write(again, sizeof again);
    Require(n >= SESSION_PACKET_HEAD_SIZE && n <= len);
    Packet back;
    Require(Packet::Read(again, n, back));
    Require(same(read, back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > SESSION_PACKET_MAX_SIZE + 1) return 0;
    const uint8_t* p = data + 1;
    const uint32_t len = static_cast<uint32_t>(size - 1);
    // The readers may look at the type of any datagram.
    const int type = UdpPacketType(p, len);
    Require(type < 0 || (len >= SESSION_PACKET_HEAD_SIZE && type < 16));
    switch (data[0]) {
        case 0:
            RoundTrip<SessionReqPacket>(p, len, [&](auto const& a, auto const& b) {
                Require(len == SESSION_REQ_MIN_SIZE + a.bSecurityCount);
                return a.bSessionType == b.bSessionType && a.wDstAppID == b.wDstAppID &&
                       a.wSrcSessionID == b.wSrcSessionID && a.bSecurityCount == b.bSecurityCount &&
                       std::memcmp(a.abSecurity, b.abSecurity, a.bSecurityCount) == 0;
            });
            break;
        case 1:
            RoundTrip<SessionAckPacket>(p, len, [](auto const& a, auto const& b) {
                Require(a.bResult < 16 && a.bSecurityType < 16);
                return a.wDstSessionID == b.wDstSessionID && a.bResult == b.bResult &&
                       a.bSecurityType == b.bSecurityType && a.wSrcSessionID == b.wSrcSessionID &&
                       a.wLastRecvSeq == b.wLastRecvSeq;
            });
            break;
        case 2:
            RoundTrip<SessionRereqPacket>(p, len, [](auto const& a, auto const& b) {
                return a.wDstSessionID == b.wDstSessionID && a.bSessionType == b.bSessionType &&
                       a.bSecurityType == b.bSecurityType && a.wDstAppID == b.wDstAppID &&
                       a.wSrcSessionID == b.wSrcSessionID && a.wLastRecvSeq == b.wLastRecvSeq;
            });
            break;
        case 3:
            RoundTrip<SessionDataAckPacket>(p, len, [](auto const& a, auto const& b) {
                return a.wDstSessionID == b.wDstSessionID && a.wLastRecvSeq == b.wLastRecvSeq;
            });
            break;
        case 4:
            RoundTrip<SessionPingPacket>(p, len, [](auto const& a, auto const& b) {
                return a.bPacketType == b.bPacketType && a.dwValue == b.dwValue && a.dwTick == b.dwTick;
            });
            break;
        case 5:
        case 6: {
            const bool reliable = data[0] == 5;
            SessionDataView view;
            if (!SessionDataView::Read(p, len, reliable, view)) break;
            Require(view.pPayload == p + DataHeadSize(reliable));
            Require(view.dwPayloadLen == len - DataHeadSize(reliable));
            // Every byte of the payload is readable (AddressSanitizer checks).
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < view.dwPayloadLen; ++i) sum = sum + view.pPayload[i];
            Require(type == SESSION_PACKET_DATA);
            break;
        }
        default:
            break;
    }
    return 0;
}
