/*
 * Helpers that validate 4-byte socket parameters, apply system buffer sizes and classify
 * non-blocking errors.
 */
#include "framecore/wnetwork/WSockParam.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "framecore/wnetwork/WNetDefs.h"

namespace WNET_NETWORK {

bool WouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

int CheckParamValue(void* value, int* size) {
    if (!size) return WNET_ERR_FAILED;
    // A caller passing size 2 gets 4 back and so learns the size needed.
    if (!value || *size < 4) {
        *size = 4;
        return WNET_ERR_FAILED;
    }
    return 0;
}

int SetSystemBuffer(int fd, int code, void* value, int* size) {
    if (int r = CheckParamValue(value, size)) return r;
    int v;
    // memcpy, because the caller's value may be unaligned.
    std::memcpy(&v, value, 4);
    *size = 4;
    if (fd < 0 ||
        setsockopt(fd, SOL_SOCKET, code == WNET_PARAM_SNDBUF ? SO_SNDBUF : SO_RCVBUF, &v, sizeof v) != 0)
        return WNET_ERR_SOCKET;
    return 0;
}

}  // namespace WNET_NETWORK
