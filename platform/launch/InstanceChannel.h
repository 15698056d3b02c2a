// One running instance per user: the first process of an application listens
// on a local socket in the user's runtime folder; later launches hand it
// their URL (or ask it to come forward) and end.
//
// The socket lives in a folder only the user can enter ($XDG_RUNTIME_DIR
// when it is the user's own and mode 0700, else a 0700 folder of our own
// under /tmp), and every connection is checked with the peer's credentials:
// another user's process is dropped before a byte is read. A message is one
// line of at most kMaxMessage bytes, "activate" or "url <text>", without
// control characters; anything else is refused. The answer is "ok" or
// "refused". Texts that come in are never logged (a URL may carry a
// password).
//
// InstanceServer is served by its owner's event loop: it offers its socket
// (fd()) and serve() accepts and reads what is waiting. Main thread of the
// owner; sendToInstance() on any thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace platform::launch {

constexpr std::size_t kMaxMessage = 4096;

// A message of the channel.
struct InstanceMessage {
    enum class Kind { Activate, Url };
    Kind kind = Kind::Activate;
    std::string url;  // Url only
    bool operator==(const InstanceMessage&) const = default;
};

// The wire form of a message ("activate\n", "url <text>\n"); nullopt when
// the URL is empty, too long or holds control characters.
std::optional<std::string> encodeMessage(const InstanceMessage& message);
// One line as it came (with or without its "\n"); nullopt when it is not a
// well-formed message.
std::optional<InstanceMessage> decodeMessage(const std::string& line);

// The folder the sockets of this user live in, created 0700 when missing;
// "" when no safe folder can be had (another user's, a link, wrong mode).
std::string runtimeFolder();
// <runtimeFolder>/<appID>.instance; "" when the folder is not safe or the
// path is too long for a socket.
std::string socketPathFor(const std::string& appID);

enum class SendResult {
    Delivered,   // the running instance took the message
    NoInstance,  // nobody listens (no socket, or a stale one)
    Refused,     // an instance listens and refused the message
    Failed,      // no answer in time, or no safe folder
};

// Hands the message to the instance of `appID`, waiting at most `timeout`
// for its answer.
SendResult sendToInstance(const std::string& appID, const InstanceMessage& message,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

class InstanceServer {
public:
    using Handler = std::function<void(const InstanceMessage&)>;

    InstanceServer() = default;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    enum class ListenResult { Listening, OtherInstance, Failed };
    // Listens for `appID`. A socket left by an instance that ended is
    // replaced; one that answers belongs to a running instance
    // (OtherInstance, nothing changed).
    ListenResult listen(const std::string& appID);
    // The listening socket (-1 when not listening), for the owner's loop.
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Accepts every waiting connection and hands each well-formed message of
    // the user's own processes to `handler`. A client gets at most
    // `readTimeout` to send its line.
    void serve(const Handler& handler,
               std::chrono::milliseconds readTimeout = std::chrono::milliseconds(200));
    // Stops listening and removes the socket.
    void close();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform::launch
