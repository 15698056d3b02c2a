// Test support: a tiny update server on loopback, written from the wire
// table alone: it reads "UPDT" + u32 LE length + text, records the request
// and answers as scripted (a 10010 reply, in one piece or split, or
// silence, an early close, garbage, a reply too long).
#pragma once

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// One background thread accepts connections and handles them one after another, while the test
// thread scripts answers and reads what was recorded. The port is fixed in the constructor, before
// the thread starts, so Port needs no lock.
class UpdtTestServer {
public:
    enum class Mode { Reply, SplitReply, Silent, CloseAtOnce, Garbage, Oversize, WrongCommand };

    struct Answer {
        Mode mode = Mode::Reply;
        std::string newVersion;  // empty: field left out
        std::string minVersion;
        std::vector<std::string> urls;
    };

    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // thread starts last because it uses the listening socket and the wake pipe. Listening already
    // began by then, so a client can connect as soon as the object exists.
    UpdtTestServer() {
        m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_nListen, 8);
        socklen_t size = sizeof(addr);
        getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &size);
        m_wPort = ntohs(addr.sin_port);
        if (pipe(m_Wake) != 0) m_Wake[0] = m_Wake[1] = -1;
        m_Thread = std::thread([this] { Serve(); });
    }

    // The flag is set before the wake byte, and the descriptors are closed only after the join
    // because the thread still polls them. Nobody reads that byte, so the pipe stays readable and
    // each later poll returns at once.
    ~UpdtTestServer() {
        m_bStop = true;
        if (m_Wake[1] >= 0) (void)!write(m_Wake[1], "x", 1);
        m_Thread.join();
        close(m_nListen);
        close(m_Wake[0]);
        close(m_Wake[1]);
    }

    uint16_t Port() const { return m_wPort; }
    void Set(const Answer& answer) {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Answer = answer;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Requests;
    }
    int Connections() const { return m_nConnections.load(); }

    // A loopback port nobody listens on (connections are refused).
    static uint16_t RefusingPort() {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding to port 0 yields a free port number; the socket is closed without ever
        // listening.
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t size = sizeof(addr);
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size);
        close(s);
        return ntohs(addr.sin_port);
    }

    // Frames the text with a four-byte tag and a little-endian length that includes the header. A
    // nonzero announced value replaces the true length, so tests can send a false one: 4000 goes
    // out as A0 0F 00 00.
    static std::string Reply(const std::string& xml, uint32_t announced = 0) {
        std::string out = "ABCD";
        const uint32_t total = announced ? announced : static_cast<uint32_t>(8 + xml.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((total >> (8 * i)) & 0xFF));
        return out + xml;
    }

    // Values go in unescaped, so callers pass text that is valid inside a quoted XML attribute.
    // The id can be changed to build a reply to some other command.
    static std::string ReplyXml(const Answer& a, int id = 10010) {
        std::string xml = "<cmd id=\"" + std::to_string(id) + "\">";
        if (!a.newVersion.empty()) xml += "<NewVersion val=\"" + a.newVersion + "\" />";
        if (!a.minVersion.empty()) xml += "<MinVersion val=\"" + a.minVersion + "\" />";
        for (const auto& u : a.urls) xml += "<DownloadURL val=\"" + u + "\" />";
        return xml + "</cmd>";
    }

private:
    // Waits for the connection (or the wake pipe); false when stopping or
    // the peer is gone.
    bool WaitReadable(int fd, int ms) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
        const int n = poll(p, 2, ms);
        // A timeout or a poll error gives false as well. A hangup on fd still counts as ready, and
        // the recv that follows then returns 0.
        return n > 0 && !(p[1].revents & POLLIN) && !m_bStop;
    }

    bool ReadRequest(int fd, std::string& request) {
        char buf[4096];
        while (!m_bStop) {
            // The buffer is checked before each wait, since the whole request may already be
            // there. The announced total includes the header, and each further piece may take up
            // to five seconds.
            if (request.size() >= 8) {
                uint32_t total = 0;
                for (int i = 0; i < 4; ++i)
                    total |= static_cast<uint32_t>(static_cast<uint8_t>(request[4 + i])) << (8 * i);
                if (request.size() >= total) return request.compare(0, 4, "UPDT") == 0;
            }
            if (!WaitReadable(fd, 5000)) return false;
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) return false;
            request.append(buf, static_cast<size_t>(n));
        }
        return false;
    }

    void SendAll(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has hung up into an error return instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    void Handle(int fd) {
        Answer answer;
        {
            // Works on a copy, so the lock is not held while replying; a Set made meanwhile
            // applies to the next connection.
            std::lock_guard<std::mutex> hold(m_Lock);
            answer = m_Answer;
        }
        if (answer.mode == Mode::CloseAtOnce) return;
        std::string request;
        if (!ReadRequest(fd, request)) return;
        {
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in Requests.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Requests.push_back(request);
        }
        switch (answer.mode) {
            case Mode::Reply:
                SendAll(fd, Reply(ReplyXml(answer)));
                break;
            case Mode::SplitReply: {
                const std::string reply = Reply(ReplyXml(answer));
                // Pieces of three bytes split even the 8-byte header, over three sends.
                for (size_t i = 0; i < reply.size(); i += 3) {
                    SendAll(fd, reply.substr(i, 3));
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                break;
            }
            case Mode::Garbage:
                // The framing is right and only the XML is broken: the NewVersion tag is never
                // closed.
                SendAll(fd, Reply("<cmd id=\"10010\"><NewVersion val=\"9\"</cmd>"));
                break;
            case Mode::WrongCommand:
                SendAll(fd, Reply(ReplyXml(answer, 10011)));
                break;
            case Mode::Oversize:
                SendAll(fd, Reply(ReplyXml(answer) + std::string(2100, ' ')));
                break;
            case Mode::Silent:
                // Until the client gives up (or the server stops).
                while (!m_bStop) {
                    pollfd p[2] = {{fd, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
                    if (poll(p, 2, 100) < 0 || (p[1].revents & POLLIN)) break;
                    char c;
                    if ((p[0].revents & (POLLIN | POLLHUP)) && recv(fd, &c, 1, 0) <= 0) break;
                }
                break;
            case Mode::CloseAtOnce:
                break;
        }
        // The close waits until the reply is in the client's hands: nothing of
        // it is still queued on our side.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // SIOCOUTQ counts bytes the peer has not yet acknowledged. The wait on the wake pipe
        // serves as a one-millisecond sleep that a stop cuts short.
        int queued = 0;
        while (!m_bStop && std::chrono::steady_clock::now() < deadline && ioctl(fd, SIOCOUTQ, &queued) == 0 &&
               queued > 0)
            WaitReadable(m_Wake[0], 1);
    }

    void Serve() {
        while (!m_bStop) {
            // The short timeout lets the loop look at m_bStop again even when the wake pipe could
            // not be made.
            if (!WaitReadable(m_nListen, 100)) continue;
            const int fd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++m_nConnections;
            Handle(fd);
            close(fd);
        }
    }

    int m_nListen = -1;
    // The value -1 makes poll skip the entry.
    int m_Wake[2] = {-1, -1};
    uint16_t m_wPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nConnections{0};
    // Guards m_Answer and m_Requests, which both threads use.
    std::mutex m_Lock;
    Answer m_Answer;
    std::vector<std::string> m_Requests;
    std::thread m_Thread;
};

}  // namespace qvtest
