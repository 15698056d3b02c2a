// The payload of one session data packet that carries a command: a form
// byte (0 plain UTF-8 text, 1 zlib "compress" stream of it) and the text.
// Written here from the wire format, not shared with the client, so that
// each side checks the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace LOCALSERVICE {

// A command text never exceeds this, plain or inflated.
constexpr size_t kMaxCommandText = 65535;
// What fits in one reliable data packet after its 7 header bytes.
constexpr size_t kMaxPayload = 65535 - 7;
// Shorter texts always go plain.
constexpr size_t kMinCompressText = 257;

// Builds the payload; false when the text is longer than kMaxCommandText or
// does not fit in one packet even compressed.
bool PackPayload(std::string_view text, bool compress, std::string& payload);

// Recovers the text; false (with the reason) for an empty payload, an
// unknown form byte, a broken stream or a text over kMaxCommandText.
bool UnpackPayload(uint8_t const* data, size_t length, std::string& text, std::string* error = nullptr);

}  // namespace LOCALSERVICE
