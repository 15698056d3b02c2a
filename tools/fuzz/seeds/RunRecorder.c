// Preloaded into the processes of a real run (LD_PRELOAD) by capture.sh, for
// the fuzz seeds of the parsers that read what they get: writes what each
// process receives on its sockets into QV_RECV_LOG, one file per connection
// or datagram socket (streams as they came, datagrams each after its u32
// length, little-endian; named program-pid-sequence-tcp|udp-localport-
// peerport), and keeps a copy of each file of the kinds the programs read
// back that they write (settings, votes, recorded sound) in its files/
// folder, named basename-pid-sequence.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Stands in front of the C library's recv, recvfrom, rename, fclose and close: each wrapper looks
// up the real function with dlsym on first use, calls it and returns its result. Received bytes go
// through record to a stream that file_for opens on the first receive, and close ends that stream
// with the descriptor. The other path copies files: rename, fclose and close hand a finished
// file's path to keep_file. Both paths number their output from one counter under g_lock. Without
// QV_RECV_LOG in the environment nothing is written.
#define MAX_FDS 4096

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// Indexed by descriptor number; NULL means no recording is open for it. Read and changed only with
// g_lock held.
static FILE* g_files[MAX_FDS];
static unsigned g_sequence;

static uint16_t port_of(const struct sockaddr_storage* a) {
    if (a->ss_family == AF_INET) return ntohs(((const struct sockaddr_in*)a)->sin_port);
    if (a->ss_family == AF_INET6) return ntohs(((const struct sockaddr_in6*)a)->sin6_port);
    return 0;
}

// The caller must hold g_lock. When fopen fails the slot stays NULL, so the next receive tries
// again under a new number.
static FILE* file_for(int fd, int dgram, const struct sockaddr* from) {
    if (fd < 0 || fd >= MAX_FDS) return NULL;
    if (g_files[fd]) return g_files[fd];
    const char* dir = getenv("QV_RECV_LOG");
    if (!dir) return NULL;
    struct sockaddr_storage local, peer;
    socklen_t n = sizeof local;
    memset(&local, 0, sizeof local);
    memset(&peer, 0, sizeof peer);
    getsockname(fd, (struct sockaddr*)&local, &n);
    n = sizeof peer;
    // An unconnected datagram socket has no peer, so the first recorded sender names the file and
    // later senders share it. With neither, the peer port is 0.
    if (getpeername(fd, (struct sockaddr*)&peer, &n) != 0 && from) memcpy(&peer, from, sizeof(struct sockaddr_in));
    char comm[32] = "process";
    FILE* c = fopen("/proc/self/comm", "r");
    if (c) {
        if (fgets(comm, sizeof comm, c)) comm[strcspn(comm, "\n")] = 0;
        // This enters the fclose below while g_lock is held; the stream is read-only, so
        // written_path answers 0 and keep_file, which may take the lock, is not called.
        fclose(c);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/%s-%d-%04u-%s-%u-%u", dir, comm, (int)getpid(), g_sequence++,
             dgram ? "udp" : "tcp", port_of(&local), port_of(&peer));
    g_files[fd] = fopen(path, "wb");
    return g_files[fd];
}

static int is_dgram(int fd) {
    int type = 0;
    socklen_t n = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &n) == 0 && type == SOCK_DGRAM;
}

static void record(int fd, const void* data, ssize_t length, const struct sockaddr* from) {
    if (length <= 0) return;
    // The calls below may change errno, and the program must find the value the real receive left.
    const int saved = errno;
    const int dgram = is_dgram(fd);
    pthread_mutex_lock(&g_lock);
    FILE* f = file_for(fd, dgram, from);
    if (f) {
        if (dgram) {
            const uint32_t n = (uint32_t)length;
            // Lowest byte first: a length of 300 (0x12C) is written as 2C 01 00 00.
            const unsigned char le[4] = {n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, n >> 24};
            fwrite(le, 1, 4, f);
        }
        fwrite(data, 1, (size_t)length, f);
        // Flushed each time, so a process that is killed still leaves what it received.
        fflush(f);
    }
    pthread_mutex_unlock(&g_lock);
    errno = saved;
}

ssize_t recv(int fd, void* buf, size_t len, int flags) {
    static ssize_t (*real)(int, void*, size_t, int);
    if (!real) real = (ssize_t(*)(int, void*, size_t, int))dlsym(RTLD_NEXT, "recv");
    const ssize_t n = real(fd, buf, len, flags);
    // Peeked bytes stay queued and are returned again by a later read; recording them here would
    // double them.
    if (!(flags & MSG_PEEK)) record(fd, buf, n, NULL);
    return n;
}

ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from, socklen_t* fromLen) {
    static ssize_t (*real)(int, void*, size_t, int, struct sockaddr*, socklen_t*);
    if (!real) real = (ssize_t(*)(int, void*, size_t, int, struct sockaddr*, socklen_t*))dlsym(RTLD_NEXT, "recvfrom");
    const ssize_t n = real(fd, buf, len, flags, from, fromLen);
    // With MSG_TRUNC the result is the datagram's full length, which may exceed the buffer: 1500
    // bytes into a buffer of 512 record 512.
    if (!(flags & MSG_PEEK)) record(fd, buf, n > (ssize_t)len ? (ssize_t)len : n, from);
    return n;
}

// The files worth keeping, by the end of their name.
static int kept_kind(const char* path) {
    static const char* const ends[] = {".xml", ".data", ".wav", ".plist", ".strings"};
    const size_t n = strlen(path);
    for (size_t i = 0; i < sizeof ends / sizeof ends[0]; ++i) {
        const size_t e = strlen(ends[i]);
        // The length test keeps the pointer inside the string when the path is shorter than the
        // ending.
        if (n > e && strcmp(path + n - e, ends[i]) == 0) return 1;
    }
    return 0;
}

static void keep_file(const char* path) {
    const char* dir = getenv("QV_RECV_LOG");
    struct stat st;
    if (!dir || !kept_kind(path) || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20))
        return;
    if (strstr(path, dir) == path) return;
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    char target[4096];
    pthread_mutex_lock(&g_lock);
    const unsigned seq = g_sequence++;
    pthread_mutex_unlock(&g_lock);
    snprintf(target, sizeof target, "%s/files", dir);
    mkdir(target, 0755);
    snprintf(target, sizeof target, "%s/files/%s-%d-%04u", dir, base, (int)getpid(), seq);
    FILE* in = fopen(path, "rb");
    if (!in) return;
    FILE* out = fopen(target, "wb");
    char buf[65536];
    size_t got;
    while (out && (got = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, got, out);
    // Enters the fclose below, but the copy's name ends in its number, so kept_kind turns it down
    // and no copy of a copy is made.
    if (out) fclose(out);
    fclose(in);
}

// The path of an open descriptor when it is a regular file written to.
static int written_path(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminator, so one byte is left for it.
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    const int flags = fcntl(fd, F_GETFL);
    // Sockets and pipes have link texts such as "socket:[123]", which the leading slash rules out.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && path[0] == '/';
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int r = real(from, to);
    // Copied under the new name, so a file written under a temporary name is judged by its final
    // ending.
    if (r == 0) keep_file(to);
    return r;
}

int fclose(FILE* f) {
    static int (*real)(FILE*);
    if (!real) real = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    char path[4096];
    const int fd = f ? fileno(f) : -1;
    // The path must be found while the descriptor is open; the copy waits until the real fclose
    // has flushed the buffered data.
    const int keep = fd >= 0 && written_path(fd, path, sizeof path);
    const int r = real(f);
    if (keep) keep_file(path);
    return r;
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    FILE* done = NULL;
    if (fd >= 0 && fd < MAX_FDS) {
        pthread_mutex_lock(&g_lock);
        done = g_files[fd];
        // Emptied before the real close, so a later socket given the same number starts its own
        // file.
        g_files[fd] = NULL;
        pthread_mutex_unlock(&g_lock);
    }
    // Outside the lock: fclose closes through here too.
    if (done) fclose(done);
    char path[4096];
    const int keep = !done && fd >= 0 && written_path(fd, path, sizeof path);
    const int r = real(fd);
    if (keep) keep_file(path);
    return r;
}
