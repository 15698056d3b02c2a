/*
 * Works out the client's folders from environment variables, the password database and the place
 * of the running executable. The two QV_ overrides win over the executable's location, and HOME
 * wins over the password database. An empty string means that no base folder was found. The
 * documents and config folders are created on the way; the bundle folders are only named.
 */
#include "platform/paths/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::paths {

namespace {

// An unset variable and an empty one give the same result, so callers test for empty alone.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    // getpwuid_r puts the strings of pw into this buffer; the return below copies pw_dir out
    // before the buffer goes.
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". The results "/" and "." are their own
// parents, which ends the recursion in makeFolders.
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    if (aSlash && bSlash) return a + b.substr(1);
    if (aSlash || bSlash) return a + b;
    return a + "/" + b;
}

// Climbs to the nearest existing folder, then creates the missing ones on the way back, each with
// the same mode.
bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentOf(path);
    if (parent != path && !makeFolders(parent, mode)) return false;
    // EEXIST means that someone else made the path after the first stat; the second stat tells
    // whether it is a folder.
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

std::string documentsFolder() {
    std::string home = homeFolder();
    if (home.empty()) return {};
    std::string docs = join(home, "Documents");
    makeFolders(docs);
    return docs;
}

std::string configFolder() {
    std::string base = env("XDG_CONFIG_HOME");
    if (base.empty() || base.front() != '/') {
        std::string home = homeFolder();
        if (home.empty()) return {};
        base = join(home, ".config");
    }
    std::string folder = join(base, "Quorvane");
    // A missing parent such as .config also gets mode 0700.
    makeFolders(folder, 0700);
    return folder;
}

std::string bundleContentsFolder() {
    std::string over = env("QV_BUNDLE_CONTENTS");
    if (!over.empty()) return over;
    std::vector<char> buf(4096);
    // readlink does not terminate the string, so its length comes from n.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string exe(buf.data(), static_cast<size_t>(n));
    // .../Contents/MacOS/<exe> -> .../Contents
    return parentOf(parentOf(exe));
}

std::string resourceFolder() {
    std::string over = env("QV_BUNDLE_RESOURCES");
    if (!over.empty()) return over;
    std::string contents = bundleContentsFolder();
    return contents.empty() ? std::string() : join(contents, "Resources");
}

std::string languageResourceFolder(const std::string& language) {
    return join(resourceFolder(), language + ".lproj");
}

}  // namespace platform::paths
