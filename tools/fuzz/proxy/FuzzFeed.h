// Shared driver of the proxy handshake fuzz targets. An input is laid out as
//
//   byte 0      options of the target (credentials, command)
//   byte 1      low 4 bits: the number k of piece sizes that follow
//   k bytes     piece sizes, used in turn; 0 is an empty read
//   the rest    what the proxy sends, one connection after another, each
//               ended by kNextConnection
//
// The stream is fed once in those pieces and once whole; both runs must end
// the same way, send the same bytes and take the same bytes, since a proxy's
// replies may arrive split anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framecore/proxy/CProxyHandshake.h"

namespace proxyfuzz {

using WNET_NETWORK::CProxyHandshake;
using WNET_NETWORK::ProxyStatus;

inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// A heap block of exactly n bytes (none for 0), so that the sanitizer
// catches any access past it.
struct Exact {
    explicit Exact(size_t n, uint8_t const* from = nullptr) : p(static_cast<uint8_t*>(std::malloc(n))) {
        if (from && n) std::memcpy(p, from, n);
    }
    ~Exact() { std::free(p); }
    Exact(Exact const&) = delete;
    Exact& operator=(Exact const&) = delete;
    uint8_t* p;
};

// Ends one connection's bytes in the stream: on Reconnect the rest of the
// old connection is dropped, as closing it would.
constexpr char kNextConnection[] = "\n--next connection--\n";

struct Input {
    uint8_t options = 0;
    std::vector<uint8_t> sizes;
    uint8_t const* stream = nullptr;
    size_t streamSize = 0;
};

inline bool Split(uint8_t const* data, size_t size, Input* in) {
    if (size < 2) return false;
    size_t k = data[1] & 15u;
    if (size < 2 + k) return false;
    in->options = data[0];
    in->sizes.assign(data + 2, data + 2 + k);
    in->stream = data + 2 + k;
    in->streamSize = size - 2 - k;
    return true;
}

struct Outcome {
    ProxyStatus status = ProxyStatus::NeedMore;
    size_t consumed = 0;  // where in the stream the handshake stopped
    int connections = 0;
    std::string sent;  // every request, each connection's behind a "|NEW|" line
    std::string error;
};

// Whether a run in pieces and a run over the whole stream ended alike. A
// failure drops what its call had queued, so on failure the whole run may
// have sent less: requests whose replies came in the same call.
inline bool Same(Outcome const& pieces, Outcome const& whole) {
    if (pieces.status != whole.status || pieces.consumed != whole.consumed ||
        pieces.connections != whole.connections || pieces.error != whole.error)
        return false;
    if (pieces.status == ProxyStatus::Failed)
        return pieces.sent.compare(0, whole.sent.size(), whole.sent) == 0;
    return pieces.sent == whole.sent;
}

// Checks the contract every handshake keeps after a call.
inline void CheckStatus(CProxyHandshake& hs, ProxyStatus s, std::string const& secret) {
    if (s == ProxyStatus::Failed) {
        Check(!hs.Error().empty());
        Check(!hs.HasOutput());
        if (!secret.empty()) Check(hs.Error().find(secret) == std::string::npos);
    }
}

// Runs the handshake over the stream. A Reconnect opens the next connection
// at once, whose replies follow the next kNextConnection; the end of the
// stream is the proxy closing the connection.
inline Outcome Run(CProxyHandshake& hs, Input const& in, bool whole, int maxConnections,
                   std::string const& secret) {
    Outcome o;
    auto connect = [&] {
        ++o.connections;
        Check(o.connections <= maxConnections + 1);
        o.sent += "|NEW|";
        ProxyStatus s = hs.OnConnected();
        CheckStatus(hs, s, secret);
        if (s == ProxyStatus::NeedMore) Check(hs.HasOutput());
        Check(s == ProxyStatus::NeedMore || s == ProxyStatus::Failed);
        o.sent += hs.TakeOutput();
        return s;
    };
    ProxyStatus s = connect();
    size_t at = 0, turn = 0, steps = 0;
    bool lastEmpty = false;
    while (s == ProxyStatus::NeedMore) {
        // Every step takes a byte, reconnects or is a single empty read.
        Check(++steps <= 2 * in.streamSize + 2 * static_cast<size_t>(maxConnections) + 4);
        if (at == in.streamSize) {
            s = hs.OnClosed();
            CheckStatus(hs, s, secret);
            Check(s == ProxyStatus::Failed);
            break;
        }
        size_t left = in.streamSize - at;
        size_t n = left;
        if (!whole && !in.sizes.empty()) {
            n = in.sizes[turn++ % in.sizes.size()];
            if (n == 0 && lastEmpty) n = 1;
            if (n > left) n = left;
        }
        lastEmpty = n == 0;
        // An exact-size copy, so that any read past the piece is caught.
        Exact piece(n, in.stream + at);
        size_t used = n + 1;
        s = hs.OnReceived(piece.p, n, &used);
        CheckStatus(hs, s, secret);
        Check(used <= n);
        if (s == ProxyStatus::NeedMore) Check(used == n);
        at += used;
        o.sent += hs.TakeOutput();
        if (s == ProxyStatus::Reconnect) {
            std::string_view rest(reinterpret_cast<char const*>(in.stream) + at, in.streamSize - at);
            size_t next = rest.find(kNextConnection);
            at = next == std::string_view::npos ? in.streamSize : at + next + sizeof kNextConnection - 1;
            s = connect();
        }
    }
    o.status = s;
    o.consumed = at;
    o.error = hs.Error();
    // PROXYFUZZ_TRACE=1 shows how each input ends, for checking seeds.
    if (!whole && std::getenv("PROXYFUZZ_TRACE")) {
        std::fprintf(stderr, "%s after %zu of %zu bytes, %d connection(s) %s\n",
                     WNET_NETWORK::ProxyStatusName(s), at, in.streamSize, o.connections, o.error.c_str());
    }
    return o;
}

}  // namespace proxyfuzz
