// Log targets of the RFB core's log writers. No target class is registered
// in this system, so every line written through a LogWriter is dropped; the
// viewer's own lines go to the framework logger "vncmp" instead. Targets
// register once, during start-up, before any thread writes.
#pragma once

#include <cstdarg>

namespace rfb {

class Logger {
public:
    explicit Logger(const char* name);
    virtual ~Logger();

    // The line as formatted (at most 4,095 characters).
    virtual void write(int level, const char* logname, const char* text) = 0;
    void write(int level, const char* logname, const char* format, va_list ap)
        __attribute__((format(printf, 4, 0)));

    // Links the target, once, into the process-wide list.
    void registerLogger();
    // Case-insensitive; null when none.
    static Logger* getLogger(const char* name);
    // "  %s\n" per target, on standard output.
    static void listLoggers();

private:
    const char* m_name;
    bool m_registered = false;
    Logger* m_next = nullptr;
};

}  // namespace rfb
