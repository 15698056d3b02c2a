/*
 * Frees both streams on destruction, but only for a socket that owns them.
 */
#include "appshare/rfb/Socket.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"

namespace network {

Socket::~Socket() {
    if (ownStreams) {
        delete instream;
        delete outstream;
    }
}

}  // namespace network
