// What the TCP and UDP sockets share in reading their parameters and
// system errors.
#pragma once

namespace WNET_NETWORK {

// The call failed only because the socket is non-blocking.
bool WouldBlock(int err);

// The size rules of the 4-byte values the library holds itself: 0, or
// WNET_ERR_FAILED (with *size set to 4 when a size was given).
int CheckParamValue(void* value, int* size);

// WNET_PARAM_SNDBUF or WNET_PARAM_RCVBUF: sets the system's buffer of `fd`
// to the 4-byte value.
int SetSystemBuffer(int fd, int code, void* value, int* size);

}  // namespace WNET_NETWORK
