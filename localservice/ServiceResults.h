// The non-zero Result codes the service answers with. Codes from 4097 up are
// protocol errors to the client; 8454 and 8457 have a fixed meaning there
// (no room server; room password needed), the others are this service's own.
#pragma once

#include <cstdint>

namespace LOCALSERVICE {

constexpr int32_t kResultOk = 0;
constexpr int32_t kResultBadAccount = 8449;    // unknown account or wrong password
constexpr int32_t kResultNotLoggedIn = 8450;   // front request before a user login
constexpr int32_t kResultRoomNotFound = 8451;  // no such room (or not on this server)
constexpr int32_t kResultNoRight = 8452;       // the user may not enter / do this
constexpr int32_t kResultNotAdmitted = 8453;   // room login without a valid entry token
// Also the answer to a wrong room password: the client asks the user again.
constexpr int32_t kResultRoomPasswordNeeded = 8457;
// Not sent by the room login (a wrong password asks again, above).
constexpr int32_t kResultRoomPasswordWrong = 8458;
constexpr int32_t kResultKnockRefused = 8459;  // the chair did not let the user in
constexpr int32_t kResultChairPasswordWrong = 8460;
constexpr int32_t kResultRoomFull = 8461;
constexpr int32_t kResultUnknownProduct = 8462;

}  // namespace LOCALSERVICE
