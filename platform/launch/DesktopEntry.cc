/*
 * Builds the text of XDG desktop entries and keeps per-user autostart entries on disk.
 * setAutostartEntry() resolves the path through autostartPath(), fills the fields, has
 * desktopEntryText() render them with each Exec argument passed through quoteExecArgument(), and
 * replaces the file in one rename. An empty string from the path helpers means that no usable
 * location exists, and callers must test for it before touching the disk. No state is kept between
 * calls: the environment is read anew each time.
 */
#include "platform/launch/DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/paths/Paths.h"

namespace platform::launch {

namespace {

// The id becomes a file name: a slash could lead out of the folder. Bytes from 0x80 up pass, so
// UTF-8 names work.
bool plainName(const std::string& id) {
    if (id.empty() || id == "." || id == "..") return false;
    for (unsigned char c : id)
        if (c == '/' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// Keeps a value on one line: control characters become blanks.
std::string oneLine(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
}

// Readers see the old file or the whole new one: the text goes to a sibling in the same folder,
// which rename() then puts in place in one step.
bool writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::size_t off = 0;
    bool ok = true;
    while (off < text.size()) {
        const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the new name does not point at unwritten data after a
    // crash. The call stands left of "&& ok" so that fsync and close run even after a failed
    // write.
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

std::string quoteExecArgument(const std::string& argument) {
    // Plain arguments stay bare: some launchers split Exec at blanks and
    // take quotes for part of the path.
    if (argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos && !argument.empty()) {
        std::string bare;
        for (char c : argument) {
            if (c == '%') bare += '%';
            bare += c;
        }
        return oneLine(bare);
    }
    // First the Exec quoting, then the string type's own escape of '\'.
    std::string quoted = "\"";
    // For a\b the first pass gives "a\\b" and the second "a\\\\b", so one backslash ends as four;
    // a$b ends as "a\\$b".
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return oneLine(out);
}

std::string desktopEntryText(const DesktopEntryFields& f) {
    std::string t = "[Desktop Entry]\nType=Application\n";
    t += "Name=" + oneLine(f.name) + "\n";
    if (!f.comment.empty()) t += "Comment=" + oneLine(f.comment) + "\n";
    std::string exec;
    for (const std::string& a : f.exec) {
        if (!exec.empty()) exec += ' ';
        exec += quoteExecArgument(a);
    }
    // Bypasses quoteExecArgument(), which would turn "%u" into "%%u", a literal percent sign.
    if (!f.fieldCode.empty()) exec += " " + f.fieldCode;
    t += "Exec=" + exec + "\n";
    if (!f.mimeTypes.empty()) {
        t += "MimeType=";
        for (const std::string& m : f.mimeTypes) t += oneLine(m) + ";";
        t += "\n";
    }
    if (!f.categories.empty()) t += "Categories=" + oneLine(f.categories) + "\n";
    t += std::string("Terminal=") + (f.terminal ? "true" : "false") + "\n";
    if (f.noDisplay) t += "NoDisplay=true\n";
    for (const std::string& l : f.extraLines) t += oneLine(l) + "\n";
    return t;
}

std::string autostartFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return paths::join(xdg, "autostart");
    const std::string home = homeFolder();
    return home.empty() ? "" : paths::join(home, ".config/autostart");
}

std::string autostartPath(const std::string& id) {
    const std::string folder = autostartFolder();
    if (folder.empty() || !plainName(id)) return "";
    return paths::join(folder, id + ".desktop");
}

bool setAutostartEntry(const std::string& id, bool enabled, const std::string& name,
                       const std::string& program) {
    const std::string path = autostartPath(id);
    if (path.empty()) return false;
    if (!enabled) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // Checked only when enabling, so an entry can be removed without naming a program.
    if (program.empty() || program[0] != '/') return false;
    if (!paths::makeFolders(autostartFolder(), 0700)) return false;
    DesktopEntryFields f;
    f.name = name;
    f.comment = "Starts " + name + " when you log in";
    f.exec = {program};
    f.noDisplay = true;
    f.extraLines = {"X-GNOME-Autostart-enabled=true"};
    return writeFileAtomically(path, desktopEntryText(f));
}

bool hasAutostartEntry(const std::string& id) {
    const std::string path = autostartPath(id);
    // stat() follows links, so a link to a regular file counts as an entry; a dangling one does
    // not.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform::launch
