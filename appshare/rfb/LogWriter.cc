/*
 * Routes printf-style messages from named writers to loggers. Constructed writers link themselves
 * into one global list, which lookup, listing and configuration walk. A message passes only if its
 * writer has a logger and the level is within the writer's limit; setLogParams changes both from a
 * text setting. The list has no lock.
 */
#include "appshare/rfb/LogWriter.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appshare/rfb/Logger.h"
#include "appshare/rfb/util.h"

namespace rfb {

namespace {
// Constant-initialised, so static writers in different modules can link themselves in whatever
// their construction order.
LogWriter* g_writers = nullptr;
}

// New writers go to the front, so the list runs from newest to oldest.
LogWriter::LogWriter(const char* name) : m_name(name), m_next(g_writers) {
    g_writers = this;
}

LogWriter::~LogWriter() {
    // p points at the link itself rather than the writer, so removing the head needs no special
    // case.
    for (LogWriter** p = &g_writers; *p; p = &(*p)->m_next) {
        if (*p == this) {
            *p = m_next;
            break;
        }
    }
}

void LogWriter::write(int level, const char* format, va_list ap) {
    // Lower numbers are more urgent: with a limit of 30, a message of level 30 passes and one of
    // 31 is dropped.
    if (m_log && level <= m_level) m_log->write(level, m_name, format, ap);
}

void LogWriter::error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write(LEVEL_ERROR, format, ap);
    va_end(ap);
}

void LogWriter::info(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write(LEVEL_INFO, format, ap);
    va_end(ap);
}

void LogWriter::debug(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write(LEVEL_DEBUG, format, ap);
    va_end(ap);
}

LogWriter* LogWriter::getLogWriter(const char* name) {
    for (LogWriter* w = g_writers; w; w = w->m_next) {
        // Case is ignored, and of several writers with the same name the newest is found.
        if (strcasecmp(w->m_name, name) == 0) return w;
    }
    return nullptr;
}

void LogWriter::listLogWriters(int) {
    fprintf(stderr, "  ");
    for (LogWriter* w = g_writers; w; w = w->m_next)
        fprintf(stderr, "%s%s", w->m_name, w->m_next ? ", " : "");
    fprintf(stderr, "\n");
}

// Takes "writer:logger:level", so "Cursor:x:30" gives the writer Cursor the logger x and limit 30.
// "*" as the writer applies the setting to every writer in the list at that moment; later ones are
// unaffected.
bool LogWriter::setLogParams(const char* params) {
    CharArray logwriterName, loggerAndLevel;
    if (!strSplit(params, ':', &logwriterName.buf, &loggerAndLevel.buf)) {
        fprintf(stderr, "failed to parse log params:%s\n", params);
        return false;
    }
    CharArray loggerName, levelStr;
    if (!strSplit(loggerAndLevel.buf, ':', &loggerName.buf, &levelStr.buf)) {
        fprintf(stderr, "failed to parse log params:%s\n", params);
        return false;
    }
    // Text that does not start with a number gives level 0.
    int level = atoi(levelStr.buf);
    Logger* logger = nullptr;
    // An empty logger name leaves the pointer null, which silences the chosen writers.
    if (loggerName.buf[0] != '\0') {
        logger = Logger::getLogger(loggerName.buf);
        if (!logger) fprintf(stderr, "no logger found! %s\n", loggerName.buf);
    }
    if (strcmp(logwriterName.buf, "*") == 0) {
        for (LogWriter* w = g_writers; w; w = w->m_next) {
            w->setLog(logger);
            w->setLevel(level);
        }
        return true;
    }
    LogWriter* writer = getLogWriter(logwriterName.buf);
    if (!writer) {
        fprintf(stderr, "no logwriter found! %s\n", logwriterName.buf);
        return false;
    }
    writer->setLog(logger);
    writer->setLevel(level);
    return true;
}

}  // namespace rfb
