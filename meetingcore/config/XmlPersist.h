// The user settings file "configData.xml" as a small registry-like store: a
// root element "Root", one element per section, one element per value whose
// text is the value. Used only from the thread that owns the configuration.
//
// Writes reach the file when the open section is closed (CloseKey, the next
// OpenKey / CreateKey, or Release). Each save rewrites the whole file through
// a temporary file that is flushed and renamed over it, so a save that dies
// half-way leaves the previous file. A file that cannot be parsed is moved
// aside to "configData.xml.bad" instead of being overwritten.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "meetingcore/config/PasswordCipher.h"

template <typename T>
concept StoredInteger = std::is_same_v<T, int8_t> || std::is_same_v<T, uint16_t> ||
    std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>;

class CXmlPersist {
public:
    CXmlPersist();
    virtual ~CXmlPersist();
    CXmlPersist(const CXmlPersist&) = delete;
    CXmlPersist& operator=(const CXmlPersist&) = delete;

    // Loads folder + "configData.xml" (creating the folder and the file when
    // missing). True when the store is open.
    bool Init(char const* folder);
    void Release();

    bool OpenKey(char const* name);
    bool CreateKey(char const* name);
    // Saves the file when modified, then closes the section. False when the
    // save failed; the document and its modified flag stay as they were.
    bool CloseKey();

    // Integers are stored as the signed decimal text of the value as a 32-bit
    // int, and narrowed to the field on read.
    template <typename T>
    requires StoredInteger<T> int8_t ReadValue(char const* name, T& out);
    template <typename T>
    requires StoredInteger<T>
    void WriteValue(char const* name, T value);

    // Copies at most size - 1 bytes (cut at a UTF-8 boundary), always
    // terminated, the rest of the size bytes zero-filled; size becomes the
    // number of text bytes copied.
    bool ReadStringValueA(char const* name, char* buf, uint32_t& size);
    // Texts are cut to 255 bytes.
    bool ReadStringValueA(char const* name, std::string& out);
    bool ReadStringValueW(char const* name, wchar_t* buf, uint32_t& size);
    bool ReadStringValueW(char const* name, std::wstring& out);
    void WriteStringValueA(char const* name, char const* text);
    void WriteStringValueW(char const* name, wchar_t const* text);

    // Secrets: written in the protected form of CPasswordCipher, read back in
    // clear. An older plain value is read as it is and replaced by the
    // protected form at once (the section's close writes it).
    bool ReadPassword(char const* name, std::string& out);
    bool WritePassword(char const* name, char const* text);

    void WriteBinaryValue(char const* name, uint8_t* data, uint32_t size);
    bool ReadBinaryValue(char const* name, uint8_t* data, uint32_t& size);

    bool IsOpen() const { return m_pRoot != nullptr; }
    const std::string& FilePath() const { return m_strFile; }

protected:
    // Writes the whole file image to fd; false on any failure. Tests override
    // it to make a save fail or die half-way.
    virtual bool WriteFileData(int fd, const std::string& data);

private:
    bool SaveFile();
    TiXmlElement* FindValue(char const* name);
    TiXmlElement* ValueForWrite(char const* name);
    bool OpenSection(char const* name, bool create);

    TiXmlDocument m_Doc;
    TiXmlElement* m_pRoot = nullptr;
    TiXmlElement* m_pKey = nullptr;
    uint8_t m_bModified = 0;
    std::string m_strFile;
    CPasswordCipher m_Cipher;
};
