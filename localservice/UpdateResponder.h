// The update check's protocol, apart from any socket: collect one request
// ("UPDT", u32 little-endian total length, the XML of command 10000) and
// answer it with command 10010 in the same framing, shaped by the run's
// faults. Whatever carries the bytes (our own TCP server, or a raw
// application on the session listens) feeds them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localservice/CommandXml.h"
#include "localservice/FaultPlan.h"
#include "localservice/ServiceConfig.h"
#include "localservice/ServiceLog.h"

namespace LOCALSERVICE {

class UpdateResponder {
public:
    // A client's request is at most 1,024 bytes; this leaves room to spare
    // and still bounds what a peer can make us hold.
    static constexpr uint32_t kMaxRequest = 8192;
    // What a client takes as one reply.
    static constexpr uint32_t kMaxReply = 2048;
    // Pieces of a split reply are this far apart, so that they arrive apart.
    static constexpr uint32_t kPieceGapMs = 30;

    struct Answer {
        enum class Action {
            kNeedMore,  // not a whole request yet
            kReply,     // send the pieces (after delayMs; piece i at i * kPieceGapMs more)
            kClose,     // close without a word
            kSilent,    // keep the connection and never answer
        } action = Action::kNeedMore;
        std::vector<std::string> pieces;
        uint32_t delayMs = 0;
    };

    UpdateResponder(ServiceConfig const& config, FaultPlan& faults, ServiceLog& log)
        : m_config(config), m_faults(faults), m_log(log) {}

    // `buffer` holds everything received so far on the connection `who`.
    // Call it on the service's one thread (the fault plan is shared).
    Answer OnBytes(std::string const& who, std::string const& buffer);

    // The version one step above: the last number part plus one, its width
    // kept ("03.09.00.01" -> "03.09.00.02", "3.9" -> "3.10").
    static std::string NextVersion(std::string const& version);
    // "UPDT", the total length, the text.
    static std::string Frame(std::string const& text);

private:
    // The whole request, read and logged; none while more is needed or when
    // the connection is to be closed (then said in `a`).
    CommandPtr ReadRequest(std::string const& who, std::string const& buffer, Answer& a);
    // True when a fault rule closes the connection or keeps it silent.
    bool EndedByFault(std::string const& who, Answer& a);
    // The framed reply to a client of that version.
    std::string ReplyTo(std::string const& who, std::string const& version);
    void CutIntoPieces(std::string const& who, std::string const& framed, Answer& a);

    ServiceConfig const& m_config;
    FaultPlan& m_faults;
    ServiceLog& m_log;
};

}  // namespace LOCALSERVICE
