// The service's log: one line per event, one line per command received or
// sent. Secrets (passwords, entry tokens) are masked in every command line.
#pragma once

#include <functional>
#include <string>

#include "framecore/zarivuve/WLog.h"
#include "framecore/zarivuve/WMutex.h"

class TiXmlElement;

namespace LOCALSERVICE {

class ServiceLog {
public:
    using Sink = std::function<void(std::string const& line)>;

    // The longest line, its end included: what the file log (ZARIVUVE::WLog)
    // writes whole with its line break. Longer lines (a room's user list can
    // be long) are cut and say so: "... [cut: 5321 bytes]".
    static constexpr size_t kMaxLine = ZARIVUVE::WLog::kMaxMessage - 1;

    explicit ServiceLog(Sink sink = {}) : m_sink(std::move(sink)) {}

    // Any thread. The sink gets one line, never longer than kMaxLine.
    void Line(std::string const& text);
    // A line as Line hands it on: cut, at a UTF-8 boundary, with the marker.
    static std::string Cut(std::string const& text);
    // The text with every control byte (a zero, a line break) written
    // "\xNN", as Line writes it.
    static std::string Escaped(std::string const& text);
    // "recv front#3 30000 <cmd .../>" or "send room#5 6601 ...".
    void Command(char const* direction, std::string const& who, uint16_t id, TiXmlElement const& cmd);
    // The same with the command's text already shown (Shown).
    void CommandText(char const* direction, std::string const& who, uint16_t id, std::string const& shown);
    // The same for a text that did not parse (shown as its byte count only).
    void Unreadable(char const* direction, std::string const& who, size_t bytes, std::string const& why);

    // The names of the fields that are never shown.
    static bool IsSecretField(std::string const& name);
    // The command text with every secret field's value replaced by "***" and
    // line breaks escaped.
    static std::string Redacted(TiXmlElement const& cmd);
    // The same from a command and its printed text: the text is reused when
    // the command holds no secret field.
    static std::string Shown(TiXmlElement const& cmd, std::string const& printed);

private:
    Sink m_sink QV_GUARDED_BY(m_mutex);
    ZARIVUVE::WMutex m_mutex;
};

}  // namespace LOCALSERVICE
