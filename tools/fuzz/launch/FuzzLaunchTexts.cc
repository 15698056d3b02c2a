// What a launch brings and what the launcher reads: the first byte picks the
// reader (0 a launch URL, as the command line or another instance hands it
// over; 1 a line of the instance socket; 2 a property list; 3 a string
// table), the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Login/UrlLaunch.h"
#include "platform/launch/InstanceChannel.h"
#include "platform/launch/LaunchArguments.h"
#include "platform/ui/PropertyList.h"
#include "platform/ui/StringsFile.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

const std::vector<std::string> kSchemes = {"quorvane", "qvmeeting"};

void Url(const std::string& text) {
    // From the command line: the argument is taken and wiped in argv.
    std::vector<char> arg(text.begin(), text.end());
    arg.push_back('\0');
    char program[] = "Quorvane";
    char* argv[] = {program, arg.data(), nullptr};
    const auto taken = platform::launch::takeUrlArgument(2, argv, kSchemes);
    if (taken) {
        Require(*taken == std::string(text.c_str()));
        for (size_t i = 0; i < taken->size(); ++i) Require(arg[i] == '\0');
    }
    std::vector<std::string> prefixes;
    for (const auto& s : kSchemes) prefixes.push_back(s + "://");
    const auto decoded = app::login::formatUrlParam(text, prefixes);
    if (!decoded) return;
    for (unsigned char c : *decoded) Require(c >= 0x20 && c != 0x7F);
    const auto pairs = app::login::GetOperateWithUrlText(*decoded);
    const app::login::UrlLoginParam param = app::login::makeUrlLoginParam(pairs);
    app::login::checkUrlLoginParam(param);
}

void InstanceLine(const std::string& line) {
    const auto message = platform::launch::decodeMessage(line);
    if (!message) return;
    // What is read back writes to a line that reads as the same message.
    const auto wire = platform::launch::encodeMessage(*message);
    Require(wire.has_value() && wire->size() <= platform::launch::kMaxMessage + 16);
    const auto again = platform::launch::decodeMessage(*wire);
    Require(again && *again == *message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0]) {
        case 0:
            Url(text);
            break;
        case 1:
            InstanceLine(text);
            break;
        case 2: {
            std::string error;
            platform::ui::parsePropertyList(text, &error);
            break;
        }
        case 3:
            platform::ui::parseStrings(text);
            break;
        default:
            break;
    }
    return 0;
}
