/*
 * Seals passwords into printable text and opens them again, using a 32-byte key kept in a file
 * that is made on first need. Sealing and opening share one lazy key load, which caches the key in
 * the object, so after a success the file is not read again. Text without the prefix is returned
 * unchanged and needs no key. A key file with unusable content is renamed aside and replaced by a
 * new key, while one that cannot be opened or has another owner stops the operation.
 */
#include "meetingcore/config/PasswordCipher.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "meetingcore/config/ConfigSupport.h"
#include "platform/paths/Paths.h"

namespace {

constexpr char kPrefix[] = "qvsb1:";
// sizeof counts the closing NUL, so this is 7 - 1 = 6, the characters that Open skips before the
// base64.
constexpr size_t kPrefixLen = sizeof(kPrefix) - 1;
constexpr char kKeyFile[] = "secret.key";

// The header declares m_key as 32 plain bytes without including libsodium; this check ties that
// number to the library's key size.
static_assert(crypto_secretbox_KEYBYTES == 32, "key size");

// write may take fewer bytes than asked, so the rest is offered again; a signal is retried, and a
// return of 0 counts as failure so the loop ends.
bool WriteFull(int fd, const unsigned char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Flushes the folder entry, so a newly linked name survives a crash. Best effort: a failure here
// is not reported.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

CPasswordCipher::CPasswordCipher(std::string keyFolder) : m_strKeyFolder(std::move(keyFolder)) {}

CPasswordCipher::~CPasswordCipher() {
    // Unlike memset, sodium_memzero is not optimised away before the object dies.
    sodium_memzero(m_key, sizeof(m_key));
}

bool CPasswordCipher::IsProtected(const std::string& stored) {
    // A text shorter than the prefix, the empty one included, compares unequal and so counts as
    // plain.
    return stored.compare(0, kPrefixLen, kPrefix) == 0;
}

std::string CPasswordCipher::KeyPath() const {
    std::string folder = m_strKeyFolder.empty() ? platform::paths::configFolder() : m_strKeyFolder;
    return folder.empty() ? std::string() : platform::paths::join(folder, kKeyFile);
}

// err steers LoadKey: open's errno, EPERM for a file that is not regular or not owned by this
// user, EINVAL for a wrong size or a failed read. Only EINVAL leads to replacement.
bool CPasswordCipher::ReadKeyFile(const std::string& path, int& err) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        // Not ours to use or to replace.
        close(fd);
        err = EPERM;
        return false;
    }
    err = 0;
    bool ok = st.st_size == static_cast<off_t>(sizeof(m_key));
    if (ok && (st.st_mode & 077) != 0) {
        // Someone loosened it; a key readable by others protects nothing.
        confcfg::DesktopLog("CPasswordCipher: key file mode %o tightened to 0600.\n",
                            static_cast<unsigned>(st.st_mode & 0777));
        ok = fchmod(fd, 0600) == 0;
    }
    if (ok) {
        size_t got = 0;
        while (got < sizeof(m_key)) {
            ssize_t n = read(fd, m_key + got, sizeof(m_key) - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = got == sizeof(m_key);
    }
    close(fd);
    if (!ok) {
        // A short read may have filled part of m_key; half a key must not stay behind.
        sodium_memzero(m_key, sizeof(m_key));
        err = EINVAL;
    }
    return ok;
}

bool CPasswordCipher::CreateKeyFile(const std::string& path) {
    // Written whole under a temporary name, then linked into place, so that
    // no reader ever sees a short key and a concurrent creator wins cleanly.
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    unsigned char key[sizeof(m_key)];
    randombytes_buf(key, sizeof(key));
    bool ok = fchmod(fd, 0600) == 0 && WriteFull(fd, key, sizeof(key)) && fsync(fd) == 0;
    sodium_memzero(key, sizeof(key));
    ok = close(fd) == 0 && ok;
    // EEXIST counts as success: the other creator's key stands, and LoadKey reads it back by path,
    // so both use the same key.
    if (ok && link(name.data(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    unlink(name.data());
    if (ok) SyncFolder(path.substr(0, path.find_last_of('/')));
    return ok;
}

bool CPasswordCipher::LoadKey() {
    if (m_bHaveKey) return true;
    if (sodium_init() < 0) {
        confcfg::DesktopLog("CPasswordCipher: libsodium cannot start.\n");
        return false;
    }
    std::string path = KeyPath();
    if (path.empty()) {
        confcfg::DesktopLog("CPasswordCipher: no configuration folder for the key.\n");
        return false;
    }
    if (!m_strKeyFolder.empty()) platform::paths::makeFolders(m_strKeyFolder, 0700);
    int err = 0;
    if (ReadKeyFile(path, err)) return m_bHaveKey = true;
    if (err == EINVAL) {
        // A damaged key deciphers nothing; keep it for inspection and start over.
        std::string aside = path + ".bad";
        confcfg::DesktopLog("CPasswordCipher: key file is unusable, moved aside to %s.\n", aside.c_str());
        if (rename(path.c_str(), aside.c_str()) != 0) return false;
    } else if (err != ENOENT) {
        confcfg::DesktopLog("CPasswordCipher: cannot open the key file: %s.\n", strerror(err));
        return false;
    }
    if (!CreateKeyFile(path)) {
        confcfg::DesktopLog("CPasswordCipher: cannot create the key file: %s.\n", strerror(errno));
        return false;
    }
    // The key is taken from the file, not from CreateKeyFile, because another process may have
    // linked its own first.
    if (ReadKeyFile(path, err)) return m_bHaveKey = true;
    confcfg::DesktopLog("CPasswordCipher: the new key file cannot be read.\n");
    return false;
}

bool CPasswordCipher::Protect(const std::string& clear, std::string& out) {
    if (!LoadKey()) return false;
    // Layout is nonce (24), authentication tag (16), ciphertext. A 6-byte password gives 46 bytes,
    // 64 base64 characters and 70 stored characters with the prefix.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce for each call is required under a fixed key; the same password therefore
    // yields a different text every time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce, m_key);
    std::vector<char> text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    out = std::string(kPrefix) + text.data();
    return true;
}

CPasswordCipher::Reveal CPasswordCipher::Open(const std::string& stored, std::string& clear) {
    if (!IsProtected(stored)) {
        clear = stored;
        return Reveal::Plain;
    }
    const char* b64 = stored.c_str() + kPrefixLen;
    size_t b64Len = stored.size() - kPrefixLen;
    // Base64 decodes to fewer bytes than it has characters, so its own length is enough room.
    std::vector<unsigned char> sealed(b64Len);
    size_t sealedLen = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), b64, b64Len, nullptr, &sealedLen, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sealedLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return Reveal::Failed;
    if (!LoadKey()) return Reveal::Failed;
    size_t boxLen = sealedLen - crypto_secretbox_NONCEBYTES;
    // The extra byte keeps the buffer non-empty when the sealed password was empty.
    std::vector<unsigned char> plain(boxLen - crypto_secretbox_MACBYTES + 1);
    // The tag is checked first: a different key or one changed byte fails here, and clear is left
    // untouched.
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + crypto_secretbox_NONCEBYTES, boxLen,
                                   sealed.data(), m_key) != 0)
        return Reveal::Failed;
    clear.assign(reinterpret_cast<const char*>(plain.data()), boxLen - crypto_secretbox_MACBYTES);
    sodium_memzero(plain.data(), plain.size());
    return Reveal::Opened;
}
