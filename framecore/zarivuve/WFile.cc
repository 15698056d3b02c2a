/*
 * Finds the data folder and creates or removes folder trees through POSIX calls. Creation recurses
 * upwards through missing parents, while removal recurses downwards through open descriptors. Both
 * public folder functions check the path once, before the recursive helpers run.
 */
#include "framecore/zarivuve/WFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/paths/Paths.h"

namespace ZARIVUVE {

namespace {

bool fitsPath(std::string const& path) {
    return path.size() < PATH_MAX;
}

bool isFolder(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tries the full path first and climbs only on ENOENT: for /a/b/c with just /a present, c fails, b
// is made, then c is tried again.
bool createFolders(std::string const& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return isFolder(path);
    if (errno != ENOENT) return false;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (parent == path || !createFolders(parent)) return false;
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // EEXIST is success here too: another process may have made the folder meanwhile, or the path
    // ended in "/" and the recursion on its parent already made it.
    return errno == EEXIST && isFolder(path);
}

// Empties the folder open as `fd` (which it closes), working relative to the
// descriptor so that no path grows and no link is followed.
void emptyFolder(int fd) {
    // On success the stream owns fd, so closedir closes it; only the failure path closes it
    // directly.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (struct dirent* entry = readdir(dir)) {
        char const* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW guards against the entry being replaced by a link after fstatat looked at
            // it.
            int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) emptyFolder(child);
            unlinkat(dirfd(dir), name, AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(dir), name, 0);
        }
    }
    closedir(dir);
}

}  // namespace

char const* GetModulePath(void*) {
    // Keeps the returned pointer valid after the call, with a separate string for each thread.
    thread_local std::string path;
    std::string docs = platform::paths::documentsFolder();
    if (docs.empty()) {
        path.clear();
    } else {
        path = docs.back() == '/' ? docs : docs + "/";
        if (!fitsPath(path)) path.clear();
    }
    return path.c_str();
}

bool WCreateDirectoryEx(char const* path) {
    if (!path) return false;
    std::string p(path);
    if (p.empty() || !fitsPath(p)) return false;
    for (char& c : p)
        if (c == '\\') c = '/';
    return createFolders(p);
}

bool WRemoveDirectoryEx(char const* path) {
    if (!path || !*path) return true;
    std::string p(path);
    if (!fitsPath(p)) return false;
    // A trailing "/" would make lstat follow a link.
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) emptyFolder(fd);
    // Errors while emptying surface here: rmdir fails if anything was left behind.
    return rmdir(p.c_str()) == 0;
}

}  // namespace ZARIVUVE
