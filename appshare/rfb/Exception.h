// The connection's own failures, all derived from rdr::Exception: thrown by
// the RFB connection's handshake and caught with the rest of the family at
// the viewer thread's loop.
#pragma once

#include "appshare/rdr/Exception.h"

namespace rfb {

class AuthFailureException : public rdr::Exception {
public:
    explicit AuthFailureException(const char* reason = "Authentication failure") : rdr::Exception(reason) {}
};

class AuthCancelledException : public rdr::Exception {
public:
    explicit AuthCancelledException(const char* reason = "Authentication cancelled")
        : rdr::Exception(reason) {}
};

class ConnFailedException : public rdr::Exception {
public:
    explicit ConnFailedException(const char* reason) : rdr::Exception(reason) {}
};

}  // namespace rfb
