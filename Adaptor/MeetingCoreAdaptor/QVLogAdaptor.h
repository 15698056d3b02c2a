// QVLogAdaptor: a line to the system log and to the conference core's
// logger, for the user interface and the bridge. Any thread; never pass a
// secret.
#pragma once

#include <string>

class QVLogAdaptor {
public:
    // "QVLog:" and the text on standard error and, once the core's logger is
    // open, the text to it. The text is never used as a format.
    static void Log(const std::string& text);
    // printf-style; the result goes as Log's text does, after
    // "QVLogWithFormat:" on standard error.
    static void LogWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // printf-style: a line of the windows' own (geometry, media hand-overs)
    // for the log files only, so that the terminal keeps to the system
    // log's lines; before the core's logger opens it goes to standard error.
    static void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
