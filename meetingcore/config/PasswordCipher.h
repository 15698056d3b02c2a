// Protected form of the passwords kept in the user settings file.
//
// Values are enciphered with libsodium's secretbox (XSalsa20-Poly1305) under a
// random per-user key kept in $XDG_CONFIG_HOME/Quorvane/secret.key (mode
// 0600), created on first use. The stored text is "qvsb1:" followed by the
// base64 of nonce and box. Any other stored text is an older plain value.
#pragma once

#include <cstdint>
#include <string>

class CPasswordCipher {
public:
    enum class Reveal {
        Plain,   // not in the protected form: an older plain value, returned as it is
        Opened,  // deciphered
        Failed,  // protected, but cannot be deciphered (other key, damaged text)
    };

    // keyFolder: where secret.key lives; empty means the user's configuration
    // folder, looked up at first use.
    explicit CPasswordCipher(std::string keyFolder = std::string());
    ~CPasswordCipher();
    CPasswordCipher(const CPasswordCipher&) = delete;
    CPasswordCipher& operator=(const CPasswordCipher&) = delete;

    // False when no key can be had; out is then untouched.
    bool Protect(const std::string& clear, std::string& out);
    Reveal Open(const std::string& stored, std::string& clear);

    static bool IsProtected(const std::string& stored);
    // The key file's path (empty when no configuration folder can be had).
    std::string KeyPath() const;

private:
    bool LoadKey();
    bool ReadKeyFile(const std::string& path, int& err);
    bool CreateKeyFile(const std::string& path);

    std::string m_strKeyFolder;
    bool m_bHaveKey = false;
    unsigned char m_key[32] = {};
};
