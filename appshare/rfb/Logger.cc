/*
 * Keeps a process-wide linked list of log targets, found by name, and formats each line into a
 * stack buffer before handing it to the target's own write.
 */
#include "appshare/rfb/Logger.h"

#include <strings.h>

#include <cstdio>

namespace rfb {

namespace {
Logger* g_loggers = nullptr;
}

Logger::Logger(const char* name) : m_name(name) {}

Logger::~Logger() {
    // Unlink, so that a target that goes away is never written to.
    for (Logger** p = &g_loggers; *p; p = &(*p)->m_next) {
        if (*p == this) {
            *p = m_next;
            break;
        }
    }
}

void Logger::write(int level, const char* logname, const char* format, va_list ap) {
    char buf[4096];
    vsnprintf(buf, sizeof buf, format, ap);
    write(level, logname, static_cast<const char*>(buf));
}

void Logger::registerLogger() {
    // Linking twice would make m_next lead back to this target, and a walk of the list could then
    // loop forever.
    if (m_registered) return;
    m_registered = true;
    m_next = g_loggers;
    g_loggers = this;
}

// Targets join at the head, so of two with the same name the one registered later is found.
Logger* Logger::getLogger(const char* name) {
    for (Logger* l = g_loggers; l; l = l->m_next) {
        if (strcasecmp(l->m_name, name) == 0) return l;
    }
    return nullptr;
}

void Logger::listLoggers() {
    for (Logger* l = g_loggers; l; l = l->m_next) printf("  %s\n", l->m_name);
}

}  // namespace rfb
