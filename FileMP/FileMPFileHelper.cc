/*
 * Answers questions about file size and existence, and makes the folders and files that transfers
 * write to. A relative name has to pass IsSafeRelativeName before CreateParentsBelow, which splits
 * it at "/" without checking the parts itself. The creating functions report failure by their
 * return value: false, null or an empty string. Apart from the atomic counter in TemporaryBeside,
 * no state is kept between calls.
 */
#include "FileMP/FileMPFileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "framecore/zarivuve/WFile.h"

uint64_t FileMPMacAndIosFileHelper::getFileSize(char const* path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// stat follows links, so a link whose target is missing counts as not existing.
bool FileMPMacAndIosFileHelper::isFileExist(char const* path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

namespace FileMPPath {

bool IsSafeRelativeName(std::wstring const& name) {
    if (name.empty() || name.size() > 255 || name.front() == L'/') return false;
    size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "a/" start becomes 2, equal to the
    // size, and the empty last part is refused.
    while (start <= name.size()) {
        size_t end = name.find(L'/', start);
        if (end == std::wstring::npos) end = name.size();
        const std::wstring part = name.substr(start, end - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        start = end + 1;
    }
    for (wchar_t c : name)
        if (c < 0x20 || c == 0x7F || c == L'\\' || (c >= 0x80 && c < 0xA0)) return false;
    return true;
}

std::string Join(std::string const& folder, std::string const& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool CreateFolders(std::string const& folder) {
    if (folder.empty()) return false;
    std::string path;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        path = folder.substr(0, end);
        start = end + 1;
        // An absolute path begins with an empty prefix: "/a/b" gives "", skipped here, then "/a"
        // and "/a/b".
        if (path.empty()) continue;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        // EEXIST also covers a plain file of that name, so the type is checked separately.
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

// Walks down by directory descriptors, making and opening each part relative to the folder just
// opened. For "a/b/c.txt" it makes a and a/b; the last part is left to the caller.
bool CreateParentsBelow(std::string const& base, std::string const& name) {
    int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    size_t start = 0;
    bool ok = true;
    for (;;) {
        const size_t end = name.find('/', start);
        if (end == std::string::npos) break;
        const std::string part = name.substr(start, end - start);
        start = end + 1;
        if (mkdirat(dir, part.c_str(), 0700) != 0 && errno != EEXIST) {
            ok = false;
            break;
        }
        // O_NOFOLLOW: a link in the way is refused rather than followed.
        const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
        if (dir < 0) {
            ok = false;
            break;
        }
    }
    // After a failed openat dir is negative and its parent already closed, so nothing is left to
    // close.
    if (dir >= 0) close(dir);
    return ok;
}

FILE* OpenForWriting(std::string const& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // O_TRUNC has done the emptying, since fdopen does not truncate. On success the FILE owns the
    // descriptor, so it is closed here only when fdopen fails.
    FILE* f = fdopen(fd, "wb+");
    if (!f) close(fd);
    return f;
}

std::string MakeWorkFolder(std::string const& parent, std::string const& prefix) {
    std::string base = parent;
    if (base.empty()) {
        char const* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = Join(base, prefix + "XXXXXX");
    // mkdtemp replaces the six X in place, so it needs a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return std::string(buf.data()) + "/";
}

std::string TemporaryBeside(std::string const& target) {
    static std::atomic<uint32_t> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (;;) {
        // For "/a/b.txt" in process 42 the first candidate is "/a/.qvpart-42-1". The atomic
        // counter gives threads different names, and the process id separates processes.
        std::string candidate =
            folder + ".qvpart-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        struct stat st {};
        // lstat does not follow links, so a dangling link counts as a taken name too.
        if (lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

void RemoveWorkFolder(std::string const& folder) {
    // MakeWorkFolder returns an empty string on failure, which must not reach the removal.
    if (!folder.empty()) ZARIVUVE::WRemoveDirectoryEx(folder.c_str());
}

}  // namespace FileMPPath
