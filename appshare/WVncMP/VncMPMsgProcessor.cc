/*
 * Cuts outgoing RFB messages into numbered session frames and turns received frames into calls on
 * the reader. WriteData sends fragments directly until the session reports a full buffer; from
 * then on they go to m_SendQueue, which SendData empties from the front. ProcessMsg checks a
 * frame's length by its type, decodes control frames for the reader and gives data frames to
 * ProcessVncData, which joins fragments in m_pReassembly. Until Init has succeeded, control writes
 * return E_FAIL and ProcessMsg returns false.
 */
#include "appshare/WVncMP/VncMPMsgProcessor.h"

#include <cstring>
#include <new>

#include "appshare/WVncMP/VncMpLog.h"

namespace {

// Fields are written byte by byte, so the order does not depend on the processor (0x1304 becomes
// 04 13) and no alignment is needed: replies hold 32-bit values at offset 22.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a signed int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Writes 16 bytes. The first three fields are numbers and get the frame's byte order; Data4 is a
// plain byte array and is copied as it stands.
void putGuid(uint8_t* p, GUID const& g) {
    put32(p, g.Data1);
    put16(p + 4, g.Data2);
    put16(p + 6, g.Data3);
    memcpy(p + 8, g.Data4, 8);
}
// Reads 16 bytes without a check of its own; the exact lengths tested in ProcessMsg guarantee
// them.
GUID getGuid(const uint8_t* p) {
    GUID g;
    g.Data1 = get32(p);
    g.Data2 = get16(p + 4);
    g.Data3 = get16(p + 6);
    memcpy(g.Data4, p + 8, 8);
    return g;
}

}  // namespace

CVncMPMsgProcessor::~CVncMPMsgProcessor() {
    Release();
}

bool CVncMPMsgProcessor::Init(ISessionManager* sessionManager, IMemoryAllocator* allocator,
                              IVncMPMsgReader* reader, uint16_t sessionId, uint32_t reassemblySize) {
    // Refused before anything is changed, so the bindings of an earlier Init survive a failed
    // call.
    if (!sessionManager || !allocator || !reader || sessionId == 0) return false;
    m_pSessionManager = sessionManager;
    m_pAllocator = allocator;
    m_pReader = reader;
    m_wSessionID = sessionId;
    // A repeated Init renews only the reassembly buffer. The send queue and the sequence state
    // stay as they are unless Release is called first.
    delete[] m_pReassembly;
    m_pReassembly = nullptr;
    m_dwReassemblySize = 0;
    m_dwGathered = 0;
    if (reassemblySize) {
        // A failed allocation does not fail Init: the size stays 0, messages of one fragment still
        // arrive, and longer ones are refused in ProcessVncData.
        m_pReassembly = new (std::nothrow) uint8_t[reassemblySize];
        if (m_pReassembly) m_dwReassemblySize = reassemblySize;
    }
    return true;
}

void CVncMPMsgProcessor::Release() {
    ClearSendingBuffer();
    delete[] m_pReassembly;
    m_pReassembly = nullptr;
    m_dwReassemblySize = 0;
    m_dwGathered = 0;
    if (m_pSendBuffer) {
        m_pSendBuffer->Release();
        m_pSendBuffer = nullptr;
    }
    m_wSendSeq = 0;
    m_wLastSeq = 0;
    m_bLastCount = 0;
    m_bLastIndex = 0;
    // With no message started, the next first fragment is accepted under any number and not logged
    // as a gap.
    m_bStarted = false;
    m_bBroken = false;
}

void CVncMPMsgProcessor::ClearSendingBuffer() {
    // The queue holds one reference to each buffer, given back here without sending.
    for (IWBuffer* b : m_SendQueue) b->Release();
    m_SendQueue.clear();
    m_dwSendingBytes = 0;
}

// Allocates on first use and then keeps the one buffer that direct sends fill again and again. Its
// 65,536 bytes hold the largest data frame, 64,512 + 6 = 64,518.
bool CVncMPMsgProcessor::AllocSendBuffer() {
    if (!m_pSendBuffer && m_pAllocator) {
        IWBuffer* b = nullptr;
        if (m_pAllocator->Alloc(kVncSendBufferSize, &b) >= 0 && b) m_pSendBuffer = b;
    }
    return m_pSendBuffer != nullptr;
}

// The values given must fill the frame to exactly the length passed: a view reply has 6 + 16 + 2 *
// 4 = 30 bytes. The array has the size of the largest control frame, the view request with 4 + 16
// + 3 * 4 = 32, and bytes 2 and 3 stay zero.
HRESULT CVncMPMsgProcessor::WriteControl(uint16_t type, uint32_t length, bool reply, uint16_t result,
                                         GUID const& guid, std::initializer_list<uint32_t> values) {
    if (!m_pSessionManager) return E_FAIL;
    // Requests and byes: GUID at 4, values from 20; replies: result at 4,
    // GUID at 6, values from 22.
    uint8_t f[kVncViewReqLength] = {};
    put16(f, type);
    uint32_t at = 4;
    if (reply) {
        put16(f + 4, result);
        at = 6;
    }
    putGuid(f + at, guid);
    at += 16;
    for (uint32_t v : values) {
        put32(f + at, v);
        at += 4;
    }
    // Goes past m_SendQueue, so a control frame can leave before data that is still waiting there.
    return m_pSessionManager->Send(m_wSessionID, f, length);
}

HRESULT CVncMPMsgProcessor::WriteViewReq(GUID const& relay, uint32_t local, uint32_t remote, uint32_t check) {
    return WriteControl(kVncFrameViewReq, kVncViewReqLength, false, 0, relay, {local, remote, check});
}

HRESULT CVncMPMsgProcessor::WriteViewBye(GUID const& relay, uint32_t local, uint32_t remote) {
    return WriteControl(kVncFrameViewBye, kVncViewByeLength, false, 0, relay, {local, remote});
}

HRESULT CVncMPMsgProcessor::WriteViewRep(GUID const& relay, uint32_t first, uint32_t second,
                                         uint16_t result) {
    return WriteControl(kVncFrameViewRep, kVncViewRepLength, true, result, relay, {first, second});
}

HRESULT CVncMPMsgProcessor::WriteHostReq(GUID const& guid, uint32_t first, uint32_t second) {
    return WriteControl(kVncFrameHostReq, kVncHostReqLength, false, 0, guid, {first, second});
}

HRESULT CVncMPMsgProcessor::WriteHostRep(GUID const& guid, uint32_t value, uint16_t result) {
    return WriteControl(kVncFrameHostRep, kVncHostRepLength, true, result, guid, {value});
}

HRESULT CVncMPMsgProcessor::WriteHostBye(GUID const& guid, uint32_t value) {
    return WriteControl(kVncFrameHostBye, kVncHostByeLength, false, 0, guid, {value});
}

// The caller owns the buffer until Enqueue takes it over. Null means that nothing was allocated.
IWBuffer* CVncMPMsgProcessor::TakeBuffer(uint32_t size) {
    IWBuffer* b = nullptr;
    if (!m_pAllocator || m_pAllocator->Alloc(size, &b) < 0) return nullptr;
    return b;
}

// Takes over the buffer. The length is stored in it because SendData reads it back from there; the
// byte count includes the frame headers.
void CVncMPMsgProcessor::Enqueue(IWBuffer* buffer, uint32_t length) {
    buffer->SetLength(length);
    m_SendQueue.push_back(buffer);
    m_dwSendingBytes += length;
}

void CVncMPMsgProcessor::WriteData(uint8_t* data, uint32_t n) {
    QV_DCHECK_RUN_ON(&m_ViewerThread);
    // Keeps the fragment count within its one byte in the header: the longest message accepted,
    // 16,450,559 bytes, needs 255 fragments.
    if (n >= kVncMaxMessage) {
        VncMpLog("Write data too big.\n");
        return;
    }
    // Rounds up: 130,000 bytes make three fragments of 64,512, 64,512 and 976 bytes. An empty
    // message makes none, yet still uses up a sequence number.
    const uint32_t count = (n + kVncDataMaxPayload - 1) / kVncDataMaxPayload;
    // While older frames wait, a direct send would overtake them, so this message has to line up
    // behind them from its first fragment.
    bool queued = !m_SendQueue.empty();
    uint32_t remaining = n;
    for (uint32_t index = 0; index < count && m_pSessionManager; index++) {
        const uint32_t chunk = remaining < kVncDataMaxPayload ? remaining : kVncDataMaxPayload;
        const uint32_t frameLength = chunk + kVncDataHeaderLength;
        IWBuffer* buffer = nullptr;
        if (queued) {
            // A queued fragment needs a buffer of its own, since the shared one is overwritten by
            // the next direct send.
            buffer = TakeBuffer(frameLength);
            if (!buffer) break;
        } else {
            if (!AllocSendBuffer()) break;
            buffer = m_pSendBuffer;
        }
        uint8_t* frame = nullptr;
        buffer->GetBuffer(&frame);
        put16(frame, kVncFrameData);
        put16(frame + 2, m_wSendSeq);
        frame[4] = static_cast<uint8_t>(count);
        frame[5] = static_cast<uint8_t>(index);
        memcpy(frame + kVncDataHeaderLength, data, chunk);

        if (queued) {
            Enqueue(buffer, frameLength);
        } else {
            HRESULT hr = m_pSessionManager->Send(m_wSessionID, frame, frameLength);
            if (hr == E_SEND_BUFFER_FULL) {
                // The refused frame lies in the shared buffer, so it is copied before it is
                // queued. Setting queued sends the rest of the message the same way, behind it.
                IWBuffer* copy = TakeBuffer(frameLength);
                if (!copy) {
                    VncMpLog("Write data failed,out of memoey,datalen = %u\n", n);
                    break;
                }
                uint8_t* to = nullptr;
                copy->GetBuffer(&to);
                memcpy(to, frame, frameLength);
                Enqueue(copy, frameLength);
                queued = true;
            } else if (hr < 0) {
                VncMpLog("Write data failed,hr = %x,datalen = %u\n", static_cast<unsigned>(hr), n);
                // Gives up the rest of the message. The receiver is left with an incomplete one,
                // which it abandons when the next number starts.
                break;
            }
        }
        data += chunk;
        remaining -= chunk;
    }
    // Advances even after a failure, so that a message whose tail was lost
    // is never continued under its number.
    m_wSendSeq++;
}

void CVncMPMsgProcessor::SendData() {
    QV_DCHECK_RUN_ON(&m_ViewerThread);
    while (!m_SendQueue.empty() && m_pSessionManager) {
        IWBuffer* b = m_SendQueue.front();
        uint32_t length = 0;
        uint8_t* data = nullptr;
        b->GetLength(&length);
        b->GetBuffer(&data);
        // On any answer but S_OK the frame stays at the front, unchanged and still counted, and
        // the next call tries it again.
        if (m_pSessionManager->Send(m_wSessionID, data, length) != S_OK) return;
        b->Release();
        m_SendQueue.pop_front();
        m_dwSendingBytes -= length;
    }
}

bool CVncMPMsgProcessor::ProcessMsg(uint8_t* frame, uint32_t length) {
    QV_DCHECK_RUN_ON(&m_ViewerThread);
    // Enough for reading the type; what lies beyond is read only after the length test of each
    // case.
    if (!frame || length < 3 || !m_pReader) return false;
    switch (get16(frame)) {
        case kVncFrameHostReq:
            if (length != kVncHostReqLength) return false;
            return m_pReader->OnHostReq(getGuid(frame + 4), get32(frame + 20), get32(frame + 24));
        case kVncFrameHostBye:
            if (length != kVncHostByeLength) return false;
            return m_pReader->OnHostBye(getGuid(frame + 4), get32(frame + 20));
        case kVncFrameViewReq:
            if (length != kVncViewReqLength) return false;
            return m_pReader->OnViewReq(getGuid(frame + 4), get32(frame + 20), get32(frame + 24),
                                        get32(frame + 28));
        case kVncFrameViewBye:
            if (length != kVncViewByeLength) return false;
            return m_pReader->OnViewBye(getGuid(frame + 4), get32(frame + 20), get32(frame + 24));
        case kVncFrameData:
            // At least one byte of payload is required, so valid lengths run from 7 to 64,518.
            if (length <= kVncDataHeaderLength || length > kVncDataHeaderLength + kVncDataMaxPayload)
                return false;
            return ProcessVncData(get16(frame + 2), frame[4], frame[5], frame + kVncDataHeaderLength,
                                  length - kVncDataHeaderLength);
        case kVncFrameHostRep:
            if (length != kVncHostRepLength) return false;
            // In replies the result takes bytes 4 and 5, which moves the GUID to 6 and the values
            // to 22.
            return m_pReader->OnHostRep(getGuid(frame + 6), get32(frame + 22), get16(frame + 4));
        case kVncFrameViewRep:
            if (length != kVncViewRepLength) return false;
            return m_pReader->OnViewRep(getGuid(frame + 6), get32(frame + 22), get32(frame + 26),
                                        get16(frame + 4));
        default:
            return false;
    }
}

// False does not always mean an error: it is also the answer to a good fragment whose message is
// not complete yet.
bool CVncMPMsgProcessor::ProcessVncData(uint16_t s, uint8_t c, uint8_t i, uint8_t* p, uint32_t m) {
    // Ends the message in progress. m_bBroken makes its later fragments fail until a fragment with
    // index 0 starts afresh; the log comes first because it reports the bytes gathered so far.
    auto invalidFrame = [&] {
        VncMpLog(
            "Invalid vnc frame data,seqnum = %d,sub seqnum = %d,sub count = %d,datalen = %u;last sub seqnum "
            "= "
            "%d,sub count = %d,recved len = %u.\n",
            s, i, c, m, m_bLastIndex, m_bLastCount, m_dwGathered);
        m_dwGathered = 0;
        m_bBroken = true;
        return false;
    };
    if (c == 0 || i >= c) {
        // An impossible count or index breaks the current message only if it carries that
        // message's number; under another number it leaves the state alone.
        if (m_bStarted && s == m_wLastSeq) return invalidFrame();
        VncMpLog("Invalid vnc frame data,seqnum = %d,sub seqnum = %d,sub count = %d,datalen = %u.\n", s, i, c,
                 m);
        return false;
    }
    if (!m_bStarted || s != m_wLastSeq) {
        // A new number has to begin with index 0. Otherwise m_wLastSeq stays, so the later
        // fragments of that message are refused too, while the message in progress can still go
        // on.
        if (i != 0) {
            VncMpLog(
                "Invalid vnc begin data,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d,sub "
                "count = "
                "%d,datalen = %u.\n",
                m_wLastSeq, s, i, c, m);
            return false;
        }
        // The cast lets numbers wrap: after 65535 the next is 0, where the plain sum would be
        // 65536. A gap is only logged, and the new message is accepted.
        if (m_bStarted && s != static_cast<uint16_t>(m_wLastSeq + 1) && m_bLastCount != 0) {
            VncMpLog(
                "Lost frame,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d,sub count = "
                "%d,datalen = "
                "%u.\n",
                m_wLastSeq, s, i, c, m);
        }
        m_bStarted = true;
        m_wLastSeq = s;
    }

    // A message of one fragment is handed over straight from the received frame, so it needs no
    // reassembly buffer. The reader must keep what it wants before it returns.
    if (c == 1) {
        m_bLastCount = 1;
        m_bLastIndex = 0;
        m_dwGathered = 0;
        m_bBroken = false;
        return m_pReader->OnData(p, m);
    }

    if (i == 0) {
        // A first fragment always starts the message afresh.
        m_bLastCount = c;
        m_bLastIndex = 0;
        m_dwGathered = 0;
        m_bBroken = false;
    } else if (m_bBroken) {
        return false;
    } else if (c != m_bLastCount || i != m_bLastIndex + 1) {
        return invalidFrame();
    }
    // m_dwGathered never exceeds the size, so the difference cannot wrap. After 65 full fragments
    // a buffer of 4,194,304 bytes has 1,024 left. Without a buffer the difference is 0 and every
    // fragment is refused before the copy.
    if (m > m_dwReassemblySize - m_dwGathered) return invalidFrame();
    memcpy(m_pReassembly + m_dwGathered, p, m);
    m_dwGathered += m;
    m_bLastIndex = i;
    if (i != c - 1) return false;
    // The state is settled before OnData is called, because an exception of the reader leaves this
    // method at once.
    uint32_t total = m_dwGathered;
    m_dwGathered = 0;
    // The message is complete: a further fragment of it can only be stray.
    m_bBroken = true;
    return m_pReader->OnData(m_pReassembly, total);
}
