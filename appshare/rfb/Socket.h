// The socket base of the RFB core: an in-stream, an out-stream and the two
// end points. The viewer's only socket is the session adapter
// (VNCHOST::CVNCHostSocket); there is no network socket. One thread.
#pragma once

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace network {

class Socket {
public:
    Socket(rdr::InStream* i, rdr::OutStream* o, bool own) : instream(i), outstream(o), ownStreams(own) {}
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    rdr::InStream& inStream() { return *instream; }
    rdr::OutStream& outStream() { return *outstream; }

    virtual void shutdown() { isShutdown_ = true; }
    bool isShutdown() const { return isShutdown_; }

    // New texts the caller frees with delete[].
    virtual char* getMyAddress() = 0;
    virtual int getMyPort() = 0;
    virtual char* getMyEndpoint() = 0;
    virtual char* getPeerAddress() = 0;
    virtual int getPeerPort() = 0;
    virtual char* getPeerEndpoint() = 0;
    virtual bool sameMachine() = 0;

protected:
    Socket() = default;
    rdr::InStream* instream = nullptr;
    rdr::OutStream* outstream = nullptr;
    bool ownStreams = false;
    bool isShutdown_ = false;
};

}  // namespace network
