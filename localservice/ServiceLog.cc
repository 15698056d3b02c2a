/*
 * Turns events and XML commands into single log lines and hands them to a sink, or to stderr when
 * none is set. Command masks the secrets of a command and passes the text through CommandText to
 * Line, which escapes, cuts and writes it under the lock. CommandText masks nothing itself, so its
 * caller must bring text that came from Shown or Redacted.
 */
#include "localservice/ServiceLog.h"

#include <tinyxml.h>

#include <cstdio>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "localservice/CommandXml.h"

namespace LOCALSERVICE {

namespace {

constexpr char const* kSecretFields[] = {"UserPassword", "RoomPassword", "ChairPwd", "Token", "Password"};

}  // namespace

bool ServiceLog::IsSecretField(std::string const& name) {
    for (char const* s : kSecretFields)
        if (name == s) return true;
    return false;
}

namespace {

bool HasSecret(TiXmlElement const* e) {
    for (TiXmlElement const* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (ServiceLog::IsSecretField(c->ValueStr()) || HasSecret(c)) return true;
    }
    return false;
}

// Runs before Line, so a line break shows as \n; left to Escaped it would come out as \x0a.
std::string OneLine(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string ServiceLog::Redacted(TiXmlElement const& cmd) {
    TiXmlElement copy(cmd);
    // Masking works on the copy, so the caller's command keeps its real values.
    for (char const* s : kSecretFields) MaskElements(&copy, s, "***");
    return OneLine(PrintCommand(copy));
}

std::string ServiceLog::Shown(TiXmlElement const& cmd, std::string const& printed) {
    return HasSecret(&cmd) ? Redacted(cmd) : OneLine(printed);
}

std::string ServiceLog::Cut(std::string const& text) {
    if (text.size() <= kMaxLine) return text;
    const std::string marker = "... [cut: " + std::to_string(text.size()) + " bytes]";
    // The marker counts against the limit: for a text of 5321 bytes it takes 21, leaving kMaxLine
    // - 21 for the text.
    return ZARIVUVE::CutUtf8(text, kMaxLine - marker.size()) + marker;
}

std::string ServiceLog::Escaped(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so UTF-8 bytes from 0x80 up pass the range test unchanged instead of turning
    // negative where char is signed.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        static char const kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

// Escaping comes before cutting because it can turn one byte into four; in the other order a line
// could exceed kMaxLine.
void ServiceLog::Line(std::string const& text) {
    // A name from the wire may hold any byte: a zero would end the line
    // early in every sink that writes C strings, a line break would forge
    // a line of its own.
    const std::string line = Cut(Escaped(text));
    ZARIVUVE::WMutexLock hold(m_mutex);
    if (m_sink)
        m_sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void ServiceLog::Command(char const* direction, std::string const& who, uint16_t id,
                         TiXmlElement const& cmd) {
    CommandText(direction, who, id, Redacted(cmd));
}

void ServiceLog::CommandText(char const* direction, std::string const& who, uint16_t id,
                             std::string const& shown) {
    Line(std::string(direction) + " " + who + " " + std::to_string(id) + " " + shown);
}

void ServiceLog::Unreadable(char const* direction, std::string const& who, size_t bytes,
                            std::string const& why) {
    Line(std::string(direction) + " " + who + " unreadable payload of " + std::to_string(bytes) +
         " bytes: " + why);
}

}  // namespace LOCALSERVICE
