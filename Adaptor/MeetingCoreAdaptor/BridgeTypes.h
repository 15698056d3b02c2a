// The types every header of the core bridge shares: the scalar names the
// mirrors and messages use, the by-value GUID, and the stand-ins of the
// toolkit's colour and font objects. Any code may include it.
//
// How the bridge's classes read in C++ (the rule every header follows):
// - Class, property and message names are the bridge's own. A message
//   `a:b:c:` is the member `a(x, b, c)`: its first part names the function,
//   the others name the parameters. Where two messages that one receiver may
//   implement would become the same function, the parts are joined with '_'
//   (`OnNeedUpdate_updataVersion_downloadUrl`).
// - A mirror's property is a public member of the property's name; setting
//   it is assigning it. Only properties with behaviour of their own have
//   functions (`VideoChannelMgrAdaptor::setVideoChannelManager`).
// - Objects are held by std::shared_ptr, so that identity stays: the
//   converters write into the sub-mirrors a mirror already holds and never
//   replace them. A null shared_ptr is nil: a converter given nil changes
//   nothing and answers false, an adaptor given nil does what the caller's
//   nil would do.
// - Texts are UTF-8 std::string values; a mirror's text is never nil.
//   Where an event's text may be nil (null or not valid UTF-8 in the core),
//   it is a std::optional<std::string>.
// - Arrays are std::vector and dictionaries ordered std::map, with number
//   keys as 64-bit integers; a dictionary property that may be nil is a
//   shared_ptr to the map.
// - Receivers (delegates) are abstract classes; an adaptor holds its
//   receiver as a std::weak_ptr and locks it for the duration of each send.
//   A receiver that is gone receives nothing, and a message that answers a
//   value answers NO (0).
// - Everything runs on the main thread; every adaptor and callback entry
//   checks it.
#pragma once

#include <cstdint>
#include <memory>

// The platform's 8-bit signed truth value: 0 is NO, anything else is YES
// (a non-zero byte is never turned into 1).
using BOOL = int8_t;

// A GUID as it crosses between the bridge and the user interface, by value.
struct _guid_adaptor {
    uint64_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    bool operator==(const _guid_adaptor&) const = default;
};

// A rectangle of a view, in the view's coordinates (origin top left).
struct QVRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const QVRect&) const = default;
};

struct QVSize {
    double width = 0;
    double height = 0;

    bool operator==(const QVSize&) const = default;
};

// The colour object of the meeting-room messages that carry one: the core's
// colour, 0xRRGGBB.
struct QVColorObj {
    uint64_t dwColor = 0;
};

// The font object of the chat messages. The bridge never converts the core's
// font record, so it is always nil.
class QVFontObj;

// The argument of the call events of the meeting-room receiver; the core has
// no call events, so nothing ever fills one.
class CallUserInfoObj {};
