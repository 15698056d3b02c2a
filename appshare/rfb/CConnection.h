// The client's RFB state machine (versions 3.3, 3.7 and 3.8): version,
// security types, security, security result, initialisation and then the
// server's messages, one step per processMsg call. A step whose unit has
// not fully arrived reads nothing and leaves the state as it is. A
// subclass supplies the security objects, the reader and writer (in
// securityCompleted) and the handler operations. One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/CMsgHandler.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

class CMsgReader;
class CMsgWriter;
class CConnection;

constexpr int secTypeInvalid = 0;
constexpr int secTypeNone = 1;
constexpr int secTypeVncAuth = 2;
constexpr int secTypeRA2 = 5;
constexpr int secTypeRA2ne = 6;
constexpr int secTypeSSPI = 7;
constexpr int secTypeSSPIne = 8;

const char* secTypeName(int num);
// Case-insensitive; 0 for an unknown name.
int secTypeNum(const char* name);
bool secTypeEncrypts(int num);
// The numbers of the known names of a comma-separated list, in order.
std::vector<int> parseSecTypes(const char* types);

class CSecurity {
public:
    virtual ~CSecurity() = default;
    // True when this security method has finished.
    virtual bool processMsg(CConnection* cc) = 0;
    virtual void destroy() { delete this; }
    virtual int getType() const = 0;
    virtual const char* description() const = 0;
};

class CSecurityNone : public CSecurity {
public:
    bool processMsg(CConnection*) override { return true; }
    int getType() const override { return secTypeNone; }
    const char* description() const override { return "No Encryption"; }
};

class CConnection : public CMsgHandler {
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED,
        RFBSTATE_PROTOCOL_VERSION,
        RFBSTATE_SECURITY_TYPES,
        RFBSTATE_SECURITY,
        RFBSTATE_SECURITY_RESULT,
        RFBSTATE_INITIALISATION,
        RFBSTATE_NORMAL,
        RFBSTATE_INVALID
    };

    CConnection();
    ~CConnection() override;

    void setStreams(rdr::InStream* is, rdr::OutStream* os);
    // Throws "too many security types" at the ninth.
    void addSecType(rdr::U8 secType);
    void setShared(bool s) { shared = s; }
    void setServerName(const char* name);
    // The version state: the next step reads the server's version line.
    void initialiseProtocol();
    // One step of the state machine; throws rdr::Exception on any fault.
    void processMsg();

    virtual CSecurity* getCSecurity(int secType) = 0;
    virtual void* getIdentityVerifier() { return nullptr; }
    virtual void authSuccess() {}
    // Security has finished: the subclass makes its reader and writer and
    // writes ClientInit.
    virtual void securityCompleted();

    void serverInit() override;

    stateEnum state() const { return state_; }
    CMsgReader* reader() const { return reader_.get(); }
    CMsgWriter* writer() const { return writer_.get(); }
    rdr::InStream* getInStream() const { return is; }
    rdr::OutStream* getOutStream() const { return os; }
    const char* getServerName() const { return serverName.c_str(); }

protected:
    void setState(stateEnum s) { state_ = s; }
    void setReader(CMsgReader* r);
    void setWriter(CMsgWriter* w);

private:
    void processVersionMsg();
    void processSecurityTypesMsg();
    void processSecurityMsg();
    void processSecurityResultMsg();
    void securityChosen(int secType);
    [[noreturn]] void throwConnFailed();

    rdr::InStream* is = nullptr;
    rdr::OutStream* os = nullptr;
    std::unique_ptr<CMsgReader> reader_;
    std::unique_ptr<CMsgWriter> writer_;
    bool shared = false;
    CSecurity* security = nullptr;
    std::vector<rdr::U8> secTypes;
    bool clientSecTypeOrder = false;
    stateEnum state_ = RFBSTATE_UNINITIALISED;
    std::string serverName;
    bool useProtocol3_3 = false;
};

}  // namespace rfb
