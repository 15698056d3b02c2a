// IPv4 addresses as dotted text. Addresses are u32 in network byte order
// (first octet in the lowest byte).
#pragma once

namespace ZARIVUVE {

// Room for "255.255.255.255" and its terminator.
constexpr int kIPTextSize = 16;

// "%d.%d.%d.%d" of the four octets, lowest byte first, into out (at least
// kIPTextSize). Returns out; null for a null out.
char* IPToString(unsigned int ip, char* out);
wchar_t* IPToWString(unsigned int ip, wchar_t* out);

// A dotted address is copied unchanged; anything else is resolved as an IPv4
// host name and the first address written as dotted text (out holds at least
// kIPTextSize). False for null arguments or a failed look-up.
bool DNSToIPString(char const* host, char* out);

}  // namespace ZARIVUVE
