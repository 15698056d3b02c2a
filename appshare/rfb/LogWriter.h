// Named sources of the RFB core's log lines ("CConnection", "Config",
// "VideoDecoder", "PixelBuffer", "PixerBufferAndroid", "Cursor",
// "SMsgWriter"). A line reaches its writer's target only when one is set
// and the writer's level admits it; none is set in this system. Writers are
// static objects, made before main; any thread may write.
#pragma once

#include <cstdarg>

namespace rfb {

class Logger;

class LogWriter {
public:
    explicit LogWriter(const char* name);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    static constexpr int LEVEL_ERROR = 0;
    static constexpr int LEVEL_INFO = 30;
    static constexpr int LEVEL_DEBUG = 100;

    void setLog(Logger* logger) { m_log = logger; }
    void setLevel(int level) { m_level = level; }
    int getLevel() const { return m_level; }
    const char* getName() const { return m_name; }

    void write(int level, const char* format, va_list ap) __attribute__((format(printf, 3, 0)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Case-insensitive; null when none.
    static LogWriter* getLogWriter(const char* name);
    // Two spaces, the names separated by ", ", a newline, on standard error.
    static void listLogWriters(int width = 79);
    // One item "writer:target:level"; the writer "*" means every writer.
    // An unparsable item or an unknown writer writes a line to standard
    // error and gives false; an unknown target is reported and left empty.
    static bool setLogParams(const char* params);

private:
    const char* m_name;
    Logger* m_log = nullptr;
    int m_level = 0;
    LogWriter* m_next;
};

}  // namespace rfb
