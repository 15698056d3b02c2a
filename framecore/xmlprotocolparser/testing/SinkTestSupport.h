// Test doubles of the XML command packer's users: a session sink that
// records what is sent, and helpers to turn a payload back into text.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/xmlprotocolparser/IConfSessionSink.h"

namespace qvtest {

// Decodes a payload with zlib directly (not through the packer): the flag
// byte, then the plain or compressed text.
inline std::string payloadText(const std::vector<uint8_t>& payload) {
    if (payload.empty()) return "<empty payload>";
    if (payload[0] == 0) return std::string(payload.begin() + 1, payload.end());
    if (payload[0] != 1) return "<bad flag>";
    std::vector<unsigned char> out(1 << 17);
    uLongf n = out.size();
    if (uncompress(out.data(), &n, payload.data() + 1, payload.size() - 1) != Z_OK) return "<bad stream>";
    return std::string(reinterpret_cast<char*>(out.data()), n);
}

struct SentPayload {
    uint16_t session = 0;
    std::vector<uint8_t> bytes;
    std::string text() const { return payloadText(bytes); }
};

class RecordingSink : public IConfSessionSink {
public:
    HRESULT Send(uint16_t sessionID, const uint8_t* data, uint32_t length) override {
        sent.push_back({sessionID, std::vector<uint8_t>(data, data + length)});
        return result;
    }
    bool GetSessionServer(uint16_t sessionID, std::string& ip, uint16_t& port) override {
        if (serverIP.empty() || sessionID != serverSession) return false;
        ip = serverIP;
        port = serverPort;
        return true;
    }

    std::string lastText() const { return sent.empty() ? "<nothing sent>" : sent.back().text(); }

    std::vector<SentPayload> sent;
    HRESULT result = 0;
    // The session whose server is known, and its address.
    uint16_t serverSession = 0;
    std::string serverIP;
    uint16_t serverPort = 0;
};

}  // namespace qvtest
