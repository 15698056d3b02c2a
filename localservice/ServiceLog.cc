#include "localservice/ServiceLog.h"

#include <tinyxml.h>

#include <cstdio>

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

std::string ServiceLog::Redacted(TiXmlElement const& cmd) {
    TiXmlElement copy(cmd);
    for (char const* s : kSecretFields) MaskElements(&copy, s, "***");
    std::string text = PrintCommand(copy);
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

void ServiceLog::Line(std::string const& text) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_sink)
        m_sink(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void ServiceLog::Command(char const* direction, std::string const& who, uint16_t id,
                         TiXmlElement const& cmd) {
    std::string line = std::string(direction) + " " + who + " " + std::to_string(id) + " " + Redacted(cmd);
    if (line.size() > kMaxLine) {
        line.resize(kMaxLine);
        line += "...";
    }
    Line(line);
}

void ServiceLog::Unreadable(char const* direction, std::string const& who, size_t bytes,
                            std::string const& why) {
    Line(std::string(direction) + " " + who + " unreadable payload of " + std::to_string(bytes) +
         " bytes: " + why);
}

}  // namespace LOCALSERVICE
