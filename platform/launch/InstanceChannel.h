// One running instance per user: the first process of an application listens
// on a local socket in the user's runtime folder; later launches hand it
// their URL (or ask it to come forward) and end.
//
// The socket lives in a folder only the user can enter ($XDG_RUNTIME_DIR
// when it is the user's own and mode 0700, else a 0700 folder of our own
// under /tmp), and every connection is checked with the peer's credentials:
// another user's process is dropped before a byte is read. A message is one
// line of at most kMaxMessage bytes, "activate", "url <text>" or
// "refused-url <reason>" (a launch whose URL could not be handed over, so
// that the running instance can tell its user why), without control
// characters; anything else is refused. The answer is "ok" or "refused".
// Texts that come in are never logged (a URL may carry a password).
//
// InstanceServer is served by its owner's event loop: it offers one
// descriptor (fd()) that turns readable when anything waits, and serve()
// accepts and reads what is there without ever waiting. Connections are read
// side by side, each given a short time to send its line and dropped after
// it, so that idle ones never hold up a launch. Main thread of the owner;
// sendToInstance() on any thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform::launch {

constexpr std::size_t kMaxMessage = 4096;

// A message of the channel.
struct InstanceMessage {
    enum class Kind { Activate, Url, RefusedUrl };
    Kind kind = Kind::Activate;
    std::string url;     // Url only
    std::string reason;  // RefusedUrl only: a word of "a" to "z" and "-"
    bool operator==(const InstanceMessage&) const = default;
};

// The longest URL a message carries.
constexpr std::size_t kMaxUrlLength = kMaxMessage - 5;
// The reason of a URL longer than that.
inline constexpr const char* kRefusedTooLong = "too-long";

// The message that hands a launch URL over. Control characters go as
// percent escapes, which the receiving application's decoding of the URL
// undoes (it then judges them); a URL that is still too long goes as a
// RefusedUrl with kRefusedTooLong.
InstanceMessage urlMessage(const std::string& url);

// The wire form of a message ("activate\n", "url <text>\n",
// "refused-url <reason>\n"); nullopt when the URL is empty, too long or
// holds control characters, or the reason is empty, longer than 32 or not
// such a word.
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
    // What the owner's loop watches for reading (-1 when not listening): it
    // is readable while a connection waits, has sent something, or is due to
    // be dropped.
    int fd() const { return poll_; }
    const std::string& path() const { return path_; }
    // Accepts every waiting connection, reads what each has sent, and hands
    // each well-formed message of the user's own processes to `handler`;
    // never waits. A client gets `readTimeout` from its connection to send
    // its line, then it is dropped.
    void serve(const Handler& handler,
               std::chrono::milliseconds readTimeout = std::chrono::milliseconds(200));
    // Connections accepted and not yet answered or dropped.
    std::size_t pending() const { return clients_.size(); }
    // Stops listening, drops every connection and removes the socket.
    void close();

    // Connections read at once at most; the oldest goes for a new one.
    static constexpr std::size_t kMaxPending = 32;

private:
    struct Client {
        std::chrono::steady_clock::time_point deadline;
        std::string line;
    };
    void acceptWaiting(std::chrono::milliseconds readTimeout);
    // Reads what the connection has; true when it is done with (answered
    // or dropped).
    bool readFrom(int fd, Client& client, const Handler& handler);
    void drop(int fd);
    void armTimer();

    int fd_ = -1;     // the listening socket
    int poll_ = -1;   // epoll over the socket, the connections and the timer
    int timer_ = -1;  // fires at the earliest deadline
    std::map<int, Client> clients_;
    std::string path_;
};

}  // namespace platform::launch
