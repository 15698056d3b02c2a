/*
 * Holds named sections of values as an XML document in memory and writes the whole document out
 * when a changed section is closed. Init has to succeed first; then a section is opened or
 * created, and reads and writes act on that section alone. Without one, reads find nothing and
 * writes change nothing. Writers edit the document and raise a single modified flag, which closing
 * and Release consult. Saving renders the document with the printer below, compares the result
 * with the file and replaces the file by rename if they differ. Passwords pass through the cipher
 * in both directions.
 */
#include "meetingcore/config/XmlPersist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framecore/zarivuve/WTiXmlParse.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSupport.h"
#include "platform/paths/Paths.h"

namespace {

constexpr char kFileName[] = "configData.xml";
constexpr size_t kMaxName = 255;
constexpr size_t kTextBuffer = 256;

bool ValidName(char const* name) {
    // The limit counts bytes, not characters. The name's characters are not checked, and
    // AppendElement writes them unescaped, so callers must pass valid XML element names.
    return name && *name && strlen(name) <= kMaxName;
}

// Decimal text as the C library's atoi reads it, wrapped to 32 bits.
int32_t DecimalValue(const char* text) {
    // Reads leading digits and yields 0 when there are none. With a 64-bit long, "3000000000"
    // wraps to 3000000000 - 4294967296 = -1294967296, which a cast to uint32_t turns back into
    // 3000000000.
    long v = strtol(text, nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
}

// --- Writing the file ------------------------------------------------------
// TinyXML's own printer passes "&#x..." through unescaped, writes control
// characters as references XML forbids and keeps invalid UTF-8, and its reader
// folds runs of white space. This printer writes only well-formed UTF-8 XML,
// and writes white space that a folding reader would lose as references, so
// every value reads back as it was written.

enum class Context { Text, Attribute, Comment, CData };

// The character range of XML 1.0: surrogates, U+FFFE, U+FFFF and control characters other than
// tab, line feed and carriage return are out, even as references.
bool IsXmlChar(long cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool IsSpaceChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Walks the text one code point at a time; NextUtf8CodePoint moves i on, and the bytes from start
// to i are copied as they were. Invalid sequences and characters XML forbids become U+FFFD in
// every context, so the result always parses.
void AppendEscaped(std::string& out, const std::string& text, Context ctx) {
    static const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        long cp = ZARIVUVE::NextUtf8CodePoint(text, i);
        if (cp < 0 || !IsXmlChar(cp)) {
            out += kReplacement;
            continue;
        }
        if (ctx == Context::Comment) {
            // "--" may not appear inside a comment, nor may one end with "-".
            if (cp == '-' && (i >= text.size() || text[i] == '-')) {
                // i is already past the hyphen here. "a--b" comes out as "a- -b", and a hyphen at
                // the very end gets a space after it.
                out += "- ";
                continue;
            }
            out.append(text, start, i - start);
            continue;
        }
        if (ctx == Context::CData) {
            if (text.compare(start, 3, "]]>") == 0) {
                // Splits the forbidden sequence over two adjacent sections: the first ends after
                // "]]" and the second begins with ">".
                out += "]]]]><![CDATA[>";
                i = start + 3;
                continue;
            }
            out.append(text, start, i - start);
            continue;
        }
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                // Attribute values are written between double quotes, so only there would a raw
                // quote end the value.
                out += ctx == Context::Attribute ? "&quot;" : "\"";
                break;
            case '\t':
                // Written raw, a tab or line break would be read back as a plain space, or folded
                // away with its neighbours.
                out += "&#x9;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            // In "a  b" the first space is followed by another and goes out as a reference, while
            // the second stands before "b" and stays raw.
            case ' ':
                // A folding reader drops leading and trailing spaces and merges
                // runs; a space written raw only between two other characters
                // survives, the others go as references.
                if (ctx == Context::Text && (start == 0 || i >= text.size() || IsSpaceChar(text[i])))
                    out += "&#x20;";
                else
                    out += ' ';
                break;
            default:
                out.append(text, start, i - start);
        }
    }
}

void AppendNode(std::string& out, const TiXmlNode* node, int depth, bool inlineMode);

// inlineMode is inherited downwards: once an element holds text, everything beneath it is written
// without indentation or line breaks.
void AppendElement(std::string& out, const TiXmlElement* el, int depth, bool inlineMode) {
    std::string indent = inlineMode ? std::string() : std::string(static_cast<size_t>(depth) * 4, ' ');
    out += indent;
    out += '<';
    out += el->ValueStr();
    for (const TiXmlAttribute* a = el->FirstAttribute(); a; a = a->Next()) {
        out += ' ';
        out += a->NameTStr();
        out += "=\"";
        AppendEscaped(out, a->ValueStr(), Context::Attribute);
        out += '"';
    }
    const TiXmlNode* first = el->FirstChild();
    // A value whose text is empty has no child node, so it is saved as a self-closed element and
    // not left out.
    if (!first) {
        out += inlineMode ? " />" : " />\n";
        return;
    }
    // Mixed content is written without added white space, which would become
    // part of the text.
    bool hasText = false;
    for (const TiXmlNode* c = first; c; c = c->NextSibling())
        if (c->ToText()) hasText = true;
    out += '>';
    if (hasText || inlineMode) {
        // Depth is 0 because inline children write no indent.
        for (const TiXmlNode* c = first; c; c = c->NextSibling()) AppendNode(out, c, 0, true);
    } else {
        out += '\n';
        for (const TiXmlNode* c = first; c; c = c->NextSibling()) AppendNode(out, c, depth + 1, false);
        out += indent;
    }
    out += "</";
    out += el->ValueStr();
    out += inlineMode ? ">" : ">\n";
}

void AppendNode(std::string& out, const TiXmlNode* node, int depth, bool inlineMode) {
    if (const TiXmlElement* el = node->ToElement()) {
        AppendElement(out, el, depth, inlineMode);
    } else if (const TiXmlText* text = node->ToText()) {
        const std::string& v = text->ValueStr();
        // A text of white space only is dropped by TinyXML's reader unless it
        // is a CDATA section.
        bool blank = !v.empty() && v.find_first_not_of(" \t\n\r") == std::string::npos;
        // A value of three spaces, for example, goes out as CDATA and so survives the next load.
        if (text->CDATA() || blank) {
            out += "<![CDATA[";
            AppendEscaped(out, text->ValueStr(), Context::CData);
            out += "]]>";
        } else {
            AppendEscaped(out, text->ValueStr(), Context::Text);
        }
    } else if (const TiXmlComment* comment = node->ToComment()) {
        if (!inlineMode) out += std::string(static_cast<size_t>(depth) * 4, ' ');
        out += "<!--";
        AppendEscaped(out, comment->ValueStr(), Context::Comment);
        out += inlineMode ? "-->" : "-->\n";
    }
    // Declarations are written afresh; unknown constructs (DOCTYPE, processing
    // instructions) are not kept: TinyXML cannot say whether they are sound.
}

// The same document must always give the same bytes, since SaveFile compares this image with the
// file to decide whether to write.
std::string FileImage(const TiXmlDocument& doc) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    for (const TiXmlNode* n = doc.FirstChild(); n; n = n->NextSibling()) {
        if (n->ToDeclaration() || n->ToUnknown()) continue;
        AppendNode(out, n, 0, false);
    }
    return out;
}

void SyncFolder(const std::string& file) {
    std::string folder = file.substr(0, file.find_last_of('/'));
    // For a file directly under the root folder, cutting at the last slash leaves nothing, hence
    // "/".
    int fd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// err is 0 on success, otherwise fopen's errno or EIO for a failed read. Init needs the
// distinction: ENOENT means a first start, anything else means hands off.
bool ReadWholeFile(const std::string& path, std::string& out, int& err) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        err = errno;
        return false;
    }
    char buf[16384];
    size_t n;
    out.clear();
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    err = ferror(f) ? EIO : 0;
    fclose(f);
    return err == 0;
}

}  // namespace

CXmlPersist::CXmlPersist() = default;

CXmlPersist::~CXmlPersist() {
    // A save made from here runs this class's own WriteFileData, because a derived override is
    // already gone during destruction.
    Release();
}

bool CXmlPersist::Init(char const* folder) {
    // Pending changes of an open section are saved under the old path before m_strFile is changed.
    Release();
    if (!folder || !*folder) return false;
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    platform::paths::makeFolders(dir.substr(0, dir.size() - 1));
    m_strFile = dir + kFileName;

    std::string text;
    int err = 0;
    bool fresh = false;
    if (!ReadWholeFile(m_strFile, text, err)) {
        if (err != ENOENT) {
            // Unreadable but present: never replace what cannot be looked at.
            confcfg::DesktopLog("CXmlPersist::Init: %s cannot be read (%s); settings are not kept.\n",
                                m_strFile.c_str(), strerror(err));
            return false;
        }
        fresh = true;
    } else {
        ZARIVUVE::TiXmlParseText(m_Doc, text, TIXML_ENCODING_UTF8);
        bool broken = m_Doc.Error();
        std::string why = broken ? m_Doc.ErrorDesc() : std::string();
        // Every top-level element must be "Root". A file with no element at all is not broken; it
        // gets its root further down.
        for (const TiXmlElement* e = m_Doc.FirstChildElement(); !broken && e; e = e->NextSiblingElement()) {
            if (e->ValueStr() != "Root") {
                broken = true;
                why = "root element is not \"Root\"";
            }
        }
        if (broken) {
            std::string aside = m_strFile + ".bad";
            confcfg::DesktopLog(
                "CXmlPersist::Init: %s cannot be parsed (%s, row %d, col %d); moved aside to %s.\n",
                m_strFile.c_str(), why.c_str(), m_Doc.ErrorRow(), m_Doc.ErrorCol(), aside.c_str());
            // The move must succeed before the store opens. Otherwise the next save would
            // overwrite a file nobody has been able to inspect, so m_pRoot stays null and sections
            // cannot be opened.
            if (rename(m_strFile.c_str(), aside.c_str()) != 0) {
                confcfg::DesktopLog("CXmlPersist::Init: cannot move %s aside (%s); settings are not kept.\n",
                                    m_strFile.c_str(), strerror(errno));
                m_Doc.Clear();
                return false;
            }
            fresh = true;
        }
    }
    if (fresh) {
        m_Doc.Clear();
        // This node only completes the document in memory; FileImage skips it and writes its own
        // declaration line.
        m_Doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        m_bModified = 1;
    }
    m_pRoot = m_Doc.FirstChildElement("Root");
    if (!m_pRoot) {
        m_pRoot = m_Doc.LinkEndChild(new TiXmlElement("Root"))->ToElement();
        m_bModified = 1;
        // Puts the file on disk at once. If this save fails, Init still succeeds and the flag
        // stays set, so closing a section tries again.
        SaveFile();
    }
    return m_pRoot != nullptr;
}

void CXmlPersist::Release() {
    if (m_pKey && m_bModified) SaveFile();
    // Clearing the document deletes its elements, so both pointers into it must be dropped along
    // with it.
    m_Doc.Clear();
    m_pRoot = nullptr;
    m_pKey = nullptr;
    m_bModified = 0;
}

// A bad name is refused before the current section is closed, which therefore stays open. When the
// section is missing and create is false, no section is open afterwards.
bool CXmlPersist::OpenSection(char const* name, bool create) {
    if (!ValidName(name) || !m_pRoot) return false;
    // Saves the previous section's changes. If that fails, the flag stays set and the new
    // section's close writes them too.
    CloseKey();
    m_pKey = m_pRoot->FirstChildElement(name);
    if (!m_pKey && create) {
        m_pKey = m_pRoot->LinkEndChild(new TiXmlElement(name))->ToElement();
        m_bModified = 1;
    }
    return m_pKey != nullptr;
}

bool CXmlPersist::OpenKey(char const* name) {
    return OpenSection(name, false);
}

bool CXmlPersist::CreateKey(char const* name) {
    return OpenSection(name, true);
}

// With no section open there is nothing to do and the answer is true. The section is closed even
// when its save fails.
bool CXmlPersist::CloseKey() {
    if (!m_pKey) return true;
    bool ok = !m_bModified || SaveFile();
    m_pKey = nullptr;
    return ok;
}

TiXmlElement* CXmlPersist::FindValue(char const* name) {
    if (!m_pKey || !ValidName(name)) return nullptr;
    return m_pKey->FirstChildElement(name);
}

TiXmlElement* CXmlPersist::ValueForWrite(char const* name) {
    if (!m_pKey || !ValidName(name)) return nullptr;
    TiXmlElement* el = m_pKey->FirstChildElement(name);
    // New values are appended, so the file keeps the order in which they were first written.
    // Raising m_bModified is left to the caller.
    if (!el) el = m_pKey->LinkEndChild(new TiXmlElement(name))->ToElement();
    return el;
}

namespace {

void SetText(TiXmlElement* el, const std::string& text) {
    // Removes all former children, so a value never ends up with two texts.
    el->Clear();
    if (!text.empty()) el->LinkEndChild(new TiXmlText(text));
}

std::string TextOf(const TiXmlElement* el) {
    const char* t = el->GetText();
    return t ? std::string(t) : std::string();
}

}  // namespace

template <typename T>
requires StoredInteger<T> int8_t CXmlPersist::ReadValue(char const* name, T& out) {
    TiXmlElement* el = FindValue(name);
    if (!el) return 0;
    const char* text = el->GetText();
    if (!text) return 0;  // no value text: keep the caller's default
    // Narrowing keeps the low bits: "65537" read into a uint16_t gives 1, and "257" into an int8_t
    // gives 1. Text without digits gives 0 and still counts as found.
    out = static_cast<T>(DecimalValue(text));
    return 1;
}

template <typename T>
requires StoredInteger<T>
void CXmlPersist::WriteValue(char const* name, T value) {
    TiXmlElement* el = ValueForWrite(name);
    if (!el) return;
    // A uint32_t above 2147483647 is stored as a negative number; ReadValue's cast restores it.
    SetText(el, std::to_string(static_cast<int32_t>(value)));
    m_bModified = 1;
}

// The template bodies live in this source file, so other sources can link only to the types
// instantiated here. The list must match StoredInteger.
template int8_t CXmlPersist::ReadValue<int8_t>(char const*, int8_t&);
template int8_t CXmlPersist::ReadValue<uint16_t>(char const*, uint16_t&);
template int8_t CXmlPersist::ReadValue<int32_t>(char const*, int32_t&);
template int8_t CXmlPersist::ReadValue<uint32_t>(char const*, uint32_t&);
template void CXmlPersist::WriteValue<int8_t>(char const*, int8_t);
template void CXmlPersist::WriteValue<uint16_t>(char const*, uint16_t);
template void CXmlPersist::WriteValue<int32_t>(char const*, int32_t);
template void CXmlPersist::WriteValue<uint32_t>(char const*, uint32_t);

bool CXmlPersist::ReadStringValueA(char const* name, char* buf, uint32_t& size) {
    TiXmlElement* el = FindValue(name);
    if (!el || !buf || size == 0) return false;
    // One byte is kept for the terminator. size is both input and output: the buffer's capacity on
    // entry, the text length on return.
    std::string text = ZARIVUVE::CutUtf8(TextOf(el), size - 1);
    memset(buf, 0, size);
    memcpy(buf, text.data(), text.size());
    size = static_cast<uint32_t>(text.size());
    return true;
}

bool CXmlPersist::ReadStringValueA(char const* name, std::string& out) {
    // The 256-byte buffer sets the 255-byte limit; out is assigned only after a successful read.
    char buf[kTextBuffer];
    uint32_t size = sizeof(buf);
    if (!ReadStringValueA(name, buf, size)) return false;
    out.assign(buf, size);
    return true;
}

bool CXmlPersist::ReadStringValueW(char const* name, wchar_t* buf, uint32_t& size) {
    TiXmlElement* el = FindValue(name);
    if (!el || !buf || size == 0) return false;
    std::wstring wide = ZARIVUVE::Utf8ToWideReplacing(TextOf(el));
    // An empty text counts as not found here, so the caller keeps its default; ReadStringValueA
    // returns true for the same element.
    if (wide.empty()) return false;
    if (wide.size() > size - 1) wide.resize(size - 1);
    std::fill(buf, buf + size, L'\0');
    std::copy(wide.begin(), wide.end(), buf);
    size = static_cast<uint32_t>(wide.size());
    return true;
}

bool CXmlPersist::ReadStringValueW(char const* name, std::wstring& out) {
    wchar_t buf[kTextBuffer];
    uint32_t size = kTextBuffer;
    if (!ReadStringValueW(name, buf, size)) return false;
    out.assign(buf, size);
    return true;
}

void CXmlPersist::WriteStringValueA(char const* name, char const* text) {
    TiXmlElement* el = ValueForWrite(name);
    if (!el) return;
    SetText(el, text ? text : "");
    m_bModified = 1;
}

void CXmlPersist::WriteStringValueW(char const* name, wchar_t const* text) {
    std::string utf8 = ZARIVUVE::WideToUtf8Replacing(text ? std::wstring(text) : std::wstring());
    // A text of more than 1023 UTF-8 bytes is not stored at all, and the former value stays.
    if (utf8.size() > 1023) return;
    WriteStringValueA(name, utf8.c_str());
}

bool CXmlPersist::ReadPassword(char const* name, std::string& out) {
    TiXmlElement* el = FindValue(name);
    if (!el) return false;
    std::string stored = TextOf(el);
    std::string clear;
    switch (m_Cipher.Open(stored, clear)) {
        case CPasswordCipher::Reveal::Opened:
            out = ZARIVUVE::CutUtf8(clear, kTextBuffer - 1);
            return true;
        case CPasswordCipher::Reveal::Plain: {
            // The cut comes before sealing, so what is protected is exactly what the caller
            // receives.
            out = ZARIVUVE::CutUtf8(stored, kTextBuffer - 1);
            // An older file keeps it in clear: replace it now, the section's
            // close writes the protected form.
            std::string sealed;
            if (!stored.empty() && m_Cipher.Protect(out, sealed)) {
                SetText(el, sealed);
                m_bModified = 1;
            }
            return true;
        }
        case CPasswordCipher::Reveal::Failed:
            break;
    }
    confcfg::DesktopLog("CXmlPersist::ReadPassword: %s cannot be deciphered with this user's key.\n", name);
    return false;
}

bool CXmlPersist::WritePassword(char const* name, char const* text) {
    TiXmlElement* el = ValueForWrite(name);
    if (!el) return false;
    std::string clear = text ? text : "";
    std::string sealed;
    // An empty password needs no key and is stored as an empty element.
    bool ok = clear.empty() || m_Cipher.Protect(clear, sealed);
    if (!ok)
        confcfg::DesktopLog("CXmlPersist::WritePassword: %s cannot be protected; it is not saved.\n", name);
    // If Protect failed, sealed is still empty: the old value is cleared, and the clear text does
    // not enter the document.
    SetText(el, sealed);
    m_bModified = 1;
    return ok;
}

void CXmlPersist::WriteBinaryValue(char const*, uint8_t*, uint32_t) {}

bool CXmlPersist::ReadBinaryValue(char const*, uint8_t*, uint32_t&) {
    return false;
}

bool CXmlPersist::WriteFileData(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool CXmlPersist::SaveFile() {
    if (m_strFile.empty()) return false;
    std::string image = FileImage(m_Doc);
    // Settings are saved again at every sign-in, mostly unchanged: a file that already holds them is
    // left as it is, since the write's syncs can take the disk's whole latency on the caller's
    // (the main) thread.
    std::string current;
    int readError = 0;
    if (ReadWholeFile(m_strFile, current, readError) && current == image) {
        m_bModified = 0;
        return true;
    }
    // The temporary file lies in the same folder because rename replaces a file atomically only
    // within one file system.
    std::string tmp = m_strFile + ".tmp";
    // The file holds sealed passwords: the user's only, whatever the umask
    // or an older file's mode.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        confcfg::DesktopLog("CXmlPersist: cannot save %s (%s: %s); the previous file stays.\n",
                            m_strFile.c_str(), tmp.c_str(), strerror(errno));
        return false;
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    bool ok = fchmod(fd, 0600) == 0 && WriteFileData(fd, image) && fsync(fd) == 0;
    // close and unlink may change errno, so the cause is kept for the log.
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), m_strFile.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        unlink(tmp.c_str());
        confcfg::DesktopLog("CXmlPersist: cannot save %s: %s; the previous file stays.\n", m_strFile.c_str(),
                            strerror(saved));
        return false;
    }
    SyncFolder(m_strFile);
    m_bModified = 0;
    return true;
}
