// Faults the service injects, chosen per run (the configuration's <Faults>
// or the command line's --fault). A rule is one text:
//
//   refuse[:APPID]         refuse new sessions (of that application id)
//   drop:CMD               on CMD, break the connection without a word
//   bye:CMD                on CMD, close the session politely (Bye), no reply
//   silent:CMD             from CMD on, answer nothing on that connection
//                          (CMD 0: from the start)
//   delay:CMD:MS           send what answers CMD MS milliseconds later
//   split:CMD[:N]          answer CMD in pieces: the user list (6517) one user
//                          a message; the update reply (10000) in N sends
//   omit:REPLY:FIELD       leave every FIELD element out of REPLY
//   result:REPLY:CODE      refuse with Result CODE where REPLY would succeed
//   update:newer           announce a newer optional version
//   update:required        announce a newer minimum version
//   update:badxml          answer the update check with broken XML
//   update:wrongid         answer the update check with another command id
//   dropdata:BYTES         break a file transfer channel's connection once it
//                          has moved BYTES bytes of its sub-file
//   busy                   answer a download's sub-file request with 8199
//                          ("not yet")
//   badname                name a downloaded sub-file "../qv-escape-N.txt"
//   wbbad                  send malformed whiteboard frames before the
//                          shared document (bad flag, cut strings, chunks
//                          out of order, an enormous document size)
//   sharing:refuse[:CODE]  refuse a view with ViewRep result CODE (default 1)
//   sharing:end:N          the test sharer ends each view after N updates
//   sharing:malformed:N    ... sends a rectangle past the desktop after N
//   sharing:stall:N        ... answers no update request after N
//   media:...              the media server's knobs (MediaFaults.h)
//
// On whiteboard sessions drop:FRAME and bye:FRAME take frame ids (5381 is an
// insert) and split:5395:N sends the document in N uneven chunks.
//
// Any rule may end in "@N": it then applies to its first N occasions only.
// CMD and REPLY are command ids; 10000 and 10010 are the update check's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framecore/zarivuve/WMutex.h"

namespace LOCALSERVICE {

enum class FaultKind {
    kRefuse,
    kDrop,
    kBye,
    kSilent,
    kDelay,
    kSplit,
    kOmit,
    kResult,
    kUpdateNewer,
    kUpdateRequired,
    kUpdateBadXml,
    kUpdateWrongId,
    kDropData,
    kBusy,
    kBadName,
    kWbMalformed,
    kSharing,  // field: refuse, end, malformed or stall
    kMedia,    // field: the text after "media:"
};

struct FaultRule {
    FaultKind kind;
    uint32_t command = 0;  // the trigger or the reply; the app id for kRefuse (0 any)
    int32_t value = 0;     // ms, pieces, result code
    std::string field;     // kOmit
    uint32_t limit = 0;    // 0: every occasion
    uint32_t used = 0;
    std::string text;  // as given, for the log
};

// Shared by the service's threads (the update check runs on its own), so
// every operation takes the plan's lock.
class FaultPlan {
public:
    // False with the reason for a rule that does not parse.
    bool Add(std::string const& rule, std::string& error);

    // The first rule of that kind and command that still applies, counted as
    // used; none when no rule applies.
    std::optional<FaultRule> Take(FaultKind kind, uint32_t command);
    // The same without counting it.
    std::optional<FaultRule> Peek(FaultKind kind, uint32_t command);
    // Every kOmit rule of that reply, counted as used.
    std::vector<std::string> TakeOmissions(uint32_t reply);

    std::vector<FaultRule> rules() const;

private:
    mutable ZARIVUVE::WMutex m_mutex;
    std::vector<FaultRule> m_rules QV_GUARDED_BY(m_mutex);
};

}  // namespace LOCALSERVICE
