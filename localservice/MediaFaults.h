// The media server's fault knobs, given as fault rules "media:..." (see
// FaultPlan.h for "@N"):
//
//   media:loss:USER:PCT        drop PCT % of the data units sent to USER's
//                              receive channels (USER 0: every receiver)
//   media:burst:USER:LEN:EVERY drop LEN units in a row out of every EVERY
//   media:dup:PCT              send PCT % of the data units twice
//   media:reorder:PCT          hold PCT % of the data units back behind the next
//   media:delay:MS             send every data unit MS ms late
//   media:refusechannel        refuse channel logins (result 1)
//   media:bye:MS               send Bye (8709) MS ms after a control login
//   media:kill:send|recv:MS    close a channel of that kind without a bye MS ms
//                              after its login; the server then offers a new one
//
// Random choices use a fixed seed, so that a run is repeatable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace LOCALSERVICE {

struct MediaFault {
    enum class Kind { kLoss, kBurst, kDup, kReorder, kDelay, kRefuseChannel, kBye, kKill } kind;
    uint32_t user = 0;      // kLoss, kBurst
    uint32_t value = 0;     // percent, ms, LEN
    uint32_t every = 0;     // kBurst
    bool sendKind = false;  // kKill: a send channel (else a receive channel)
    uint32_t limit = 0;     // "@N": occasions it applies to (0: all)
    uint32_t used = 0;
    std::string text;   // as given, for the log
    bool told = false;  // its first use was logged
};

// `body` is the text after "media:" (without "@N"). None and `error` set
// when it does not parse.
std::optional<MediaFault> ParseMediaFault(std::string const& body, std::string& error);

}  // namespace LOCALSERVICE
