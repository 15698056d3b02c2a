// The RFB connection's socket over the sharing frames: an in-stream of the
// received VncData messages and an out-stream whose flushes become VncData
// messages, with the session's end points as its addresses. Made by the
// RFB connection for its frame protocol object; viewer thread only.
#pragma once

#include "appshare/WVncMP/VNCHostInStream.h"
#include "appshare/WVncMP/VNCHostOutStream.h"
#include "appshare/rfb/Socket.h"
#include "framecore/sessionmanager/ISessionManager2.h"

class CVncMPMsgProcessor;

namespace VNCHOST {

class CVNCHostSocket : public network::Socket {
public:
    // The session's end points are read once here; a session the manager
    // does not know reads as 0.0.0.0 port 0.
    CVNCHostSocket(CVncMPMsgProcessor* processor, int outBufferSize);
    ~CVNCHostSocket() override;

    CVNCHostInStream& hostIn() { return *static_cast<CVNCHostInStream*>(instream); }
    CVNCHostOutStream& hostOut() { return *static_cast<CVNCHostOutStream*>(outstream); }
    CVncMPMsgProcessor* processor() const { return m_processor; }

    // Does nothing: the session belongs to the viewer component.
    void shutdown() override {}

    char* getMyAddress() override;
    int getMyPort() override;
    // "%s::%d"
    char* getMyEndpoint() override;
    char* getPeerAddress() override;
    int getPeerPort() override;
    char* getPeerEndpoint() override;
    bool sameMachine() override;

private:
    CVncMPMsgProcessor* m_processor;
    SESSIONINFO m_info{};
};

}  // namespace VNCHOST
