/*
 * Presents a frame protocol session as a network::Socket, pairing the in-stream and out-stream of
 * this folder. Addresses and ports are fetched once, in the constructor, and later calls answer
 * from that copy.
 */
#include "appshare/WVncMP/VNCHostSocket.h"

#include <cstring>
#include <string>

#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "framecore/zarivuve/WIPText.h"

namespace VNCHOST {

namespace {

// The text is allocated with new[] and passes to the caller, who has to release it with delete[].
// An address that cannot be converted gives an empty string.
char* addressText(uint32_t ip) {
    char buf[ZARIVUVE::kIPTextSize] = {};
    if (!ZARIVUVE::IPToString(ip, buf)) buf[0] = '\0';
    char* out = new char[strlen(buf) + 1];
    strcpy(out, buf);
    return out;
}

// Joins address and port with "::", the VNC notation for a port number as opposed to a display
// number.
char* endpointText(uint32_t ip, int port) {
    char* address = addressText(ip);
    std::string text = std::string(address) + "::" + std::to_string(port);
    delete[] address;
    char* out = new char[text.size() + 1];
    memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

CVNCHostSocket::CVNCHostSocket(CVncMPMsgProcessor* processor, int outBufferSize)
    : network::Socket(new CVNCHostInStream(), new CVNCHostOutStream(processor, outBufferSize), true),
      m_processor(processor) {
    if (processor && processor->GetSessionManager()) {
        // Filled in a local record first, so a failed call leaves m_info as it was.
        SESSIONINFO info{};
        if (processor->GetSessionManager()->GetSessionInfo(processor->GetSessionID(), &info) == S_OK)
            m_info = info;
    }
}

CVNCHostSocket::~CVNCHostSocket() = default;

char* CVNCHostSocket::getMyAddress() {
    return addressText(m_info.dwLocalIP);
}
int CVNCHostSocket::getMyPort() {
    return m_info.wLocalPort;
}
char* CVNCHostSocket::getMyEndpoint() {
    return endpointText(m_info.dwLocalIP, getMyPort());
}
char* CVNCHostSocket::getPeerAddress() {
    return addressText(m_info.dwRemoteIP);
}
int CVNCHostSocket::getPeerPort() {
    return m_info.wRemotePort;
}
char* CVNCHostSocket::getPeerEndpoint() {
    return endpointText(m_info.dwRemoteIP, getPeerPort());
}
// Compares addresses only; the ports play no part.
bool CVNCHostSocket::sameMachine() {
    return m_info.dwLocalIP == m_info.dwRemoteIP;
}

}  // namespace VNCHOST
