// The machine's own IPv4 addresses and small socket helpers. Addresses are
// u32 in network byte order (first octet in the lowest byte).
#pragma once

#include <cstdint>
#include <vector>

namespace ZARIVUVE {

// Every IPv4 address of every interface, loopback and duplicates included,
// in the reverse of the system's interface order (the order in which the
// framework lists them). False when the interface list cannot be read;
// `error` (when not null) then holds the system error number.
bool ReadInterfaceAddresses(std::vector<uint32_t>& out, int* error = nullptr);

// Fills `list` with at most `count` interface addresses, skipping
// 255.255.255.255 and, unless withLoopback is set, 127.0.0.1. On entry
// `count` is the capacity, on return the number written. False (count
// unchanged) for a null list, a capacity of 0 or an unreadable interface
// list.
bool GetPhysicalIPList(uint32_t* list, uint32_t& count, int8_t withLoopback);

// Sets or clears the non-blocking flag of a descriptor; false for the
// invalid socket (all bits set) or when the flags cannot be changed.
bool SetSockNonBlocking(unsigned int sock, int8_t on);

// True for 0.x.x.x, 10.x.x.x, 192.168.x.x, 169.254.x.x and 172.16-31.x.x.
bool IsLanIP(uint32_t ip);

}  // namespace ZARIVUVE
