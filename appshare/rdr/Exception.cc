/*
 * Builds each exception's text in an array inside the object, cutting off what does not fit.
 */
#include "appshare/rdr/Exception.h"

#include <cstdio>
#include <cstring>

namespace rdr {

Exception::Exception(const char* text) {
    // append finds its place with strlen, so a terminator must be there first.
    m_text[0] = '\0';
    append(text ? text : "Exception");
}

void Exception::append(const char* more) {
    size_t used = strlen(m_text);
    if (!more || used >= static_cast<size_t>(kMaxText)) return;
    size_t room = kMaxText - used;
    size_t n = strnlen(more, room);
    memcpy(m_text + used, more, n);
    m_text[used + n] = '\0';
}

SystemException::SystemException(const char* text, int e) : Exception(text), err(e) {
    append(": ");
    char buf[128];
    // The GNU strerror_r may return a static string instead of filling buf.
    const char* msg = strerror_r(e, buf, sizeof buf);
    append(msg);
    append(" (");
    // Reusing buf is possible here because msg, which may point into it, has already been
    // appended.
    snprintf(buf, sizeof buf, "%d", e);
    append(buf);
    append(")");
}

}  // namespace rdr
