// The update service's framing over plain TCP, apart from any socket:
//
//   request:  "UPDT", u32 LE total length (8 + n), the XML text of 10000
//   reply:    4 bytes (not examined), u32 LE total length, the XML of 10010
//
// The reply collector takes the bytes as they come, a few at a time if need
// be, and says when the reply is complete and what it means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

// Results of an update check.
constexpr int UPDATE_RESULT_NONE = 0;      // the client version is current
constexpr int UPDATE_RESULT_NOLINK = 1;    // no login address link could be built
constexpr int UPDATE_RESULT_FAILED = 2;    // no server list, or no usable answer
constexpr int UPDATE_RESULT_OPTIONAL = 3;  // NewVersion is greater than the client's
constexpr int UPDATE_RESULT_REQUIRED = 4;  // MinVersion is greater than the client's

constexpr uint16_t kUpdateRequestCommand = 10000;
constexpr uint16_t kUpdateReplyCommand = 10010;
// The whole request fits this buffer, so its text has at most 1,016 bytes.
constexpr size_t kUpdateRequestMax = 1024;
constexpr size_t kUpdateReplyMax = 2048;
// The longest client version text the check takes.
constexpr size_t kUpdateMaxVersionText = 63;

// Builds the request; false (nothing built) when its text would not fit.
bool WriteVersionReq(const std::string& productID, const std::string& version, std::string& request);

// Compares dot-separated versions part by part as numbers: "03.09.00.10" is
// above "03.09.00.9", "3.9" equals "3.9.0". A part's digits are compared as
// a number of any length, anything after them as bytes. <0, 0, >0.
int CompareVersionText(const std::string& a, const std::string& b);

// What the versions of a reply mean for the client.
int DecideUpdateResult(const std::string& minVersion, const std::string& newVersion,
                       const std::string& clientVersion);

class CUpdateReplyCollector {
public:
    CUpdateReplyCollector() { Reset(); }

    void Reset();
    // Appends the bytes. False while the reply is not complete; true once it
    // is, with `result` set (UPDATE_RESULT_FAILED for a reply that is too
    // long, unreadable or of another command). The versions found are
    // stored in the given texts (a missing field leaves its text), the
    // download addresses appended to `urls`.
    bool Feed(const uint8_t* data, size_t length, const std::string& clientVersion, int& result,
              std::string& minVersion, std::string& newVersion, std::list<std::string>& urls);

    uint32_t Collected() const { return m_nRecvLen; }

private:
    // One more byte than a reply may have: the text is terminated.
    char m_RecvBuf[kUpdateReplyMax + 1];
    uint32_t m_nRecvLen = 0;
};
