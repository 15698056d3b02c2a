/*
 * Keeps a board's pages and the identity of its background file, and moves both between memory,
 * XML and disk. A document is filled from a file-list item, from picture paths, from a "Doc"
 * element or as blank pages; each way first drops the old pages and then sets the size that new
 * pages copy. The document owns its pages and numbers them from 1. Background pictures can arrive
 * later through OnGetSubFile, which attaches them page by page. Init has to come before any
 * opening, since pages receive the file manager when they are constructed.
 */
#include "MultiWhiteBoard/WBDoc.h"

#include <fcntl.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/WBInterfaces.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/WBXml.h"
#include "MultiWhiteBoard/adaptors/WBImageAdaptor.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "platform/runloop/MainThread.h"

namespace {

// Splits a path at its last "/": folder (with the "/") and file name. False
// when there is none or it is the first character.
bool splitPath(std::string const& path, std::string& folder, std::string& name) {
    // "/a/b.png" gives "/a/" and "b.png"; "/b.png" is refused because its only slash is the first
    // character.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
    return true;
}

// Writes `text` to a file beside `path` and renames it over `path`, so that
// a failure at any step leaves whatever was there.
bool writeWholeFile(std::string const& path, std::string const& text) {
    // The temporary file sits in the target's folder so that rename stays within one file system,
    // where it replaces the target in a single step.
    const std::string tmp = path + ".part";
    // O_TRUNC discards what an interrupted save left behind, and O_NOFOLLOW makes the open fail if
    // the temporary name is a symbolic link.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    // write may take only part of the data, so the loop continues from the bytes done. An
    // interrupted call is repeated; a result of 0 counts as failure, which prevents an endless
    // loop.
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The data is forced to disk before the rename, otherwise a power loss could leave the new
    // name on incomplete contents.
    ok = ok && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when an earlier
    // step failed.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno, and SaveAs prints it as the reason for the failure.
        const int err = errno;
        unlink(tmp.c_str());
        errno = err;
    }
    return ok;
}

// The fixed-size fields of a list item may be full and then have no terminator, so the scan stops
// at the field's size as well as at a zero.
std::wstring fieldText(wchar_t const* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::wstring(field, n);
}

// LoadBGElement applies the same limit of 255 when reading, so a name written here is not cut
// further there.
std::string cut256(std::wstring const& text) {
    return ZARIVUVE::CutUtf8(WideToUtf8(text), 255);
}

}  // namespace

CWBDoc::CWBDoc() = default;

CWBDoc::~CWBDoc() {
    Close();
}

bool CWBDoc::Init(uint32_t wbID, IWMultiFileManager* fileManager) {
    m_dwWBID = wbID;
    m_pFileManager = fileManager;
    return true;
}

// Deletes the pages, so pointers obtained from GetPage are invalid afterwards. The view colour
// survives and is given to the pages of the next document.
void CWBDoc::Close() {
    for (CWBPage* p : m_Pages) delete p;
    m_Pages.clear();
}

// Appends, so callers empty the list first; otherwise page i would not sit at position i - 1,
// where GetPage looks. The page size must be set before the call because each page copies it.
void CWBDoc::MakePages(int count) {
    for (int i = 1; i <= count; ++i) {
        auto* page = new CWBPage(m_pFileManager);
        page->SetPageIndex(i);
        page->SetPageSize(m_PageSize);
        page->SetViewBkColor(m_dwViewBkColor);
        m_Pages.push_back(page);
    }
}

bool CWBDoc::Save(TiXmlElement* element) {
    QV_ASSERT_MAIN_THREAD();
    if (!element) return false;
    WBWriteIntAttr(element, "Count", static_cast<int64_t>(m_Pages.size()));
    WBWriteIntAttr(element, "Width", m_PageSize.cx);
    WBWriteIntAttr(element, "Height", m_PageSize.cy);
    WBWriteIntAttr(element, "Type", m_nDocType);
    if (HasBackgroundFile()) {
        char guid[ZARIVUVE::kGuidTextLength + 1];
        // If the GUID cannot be written as text, the "BG" element is left out and the rest of the
        // document is still saved.
        if (ZARIVUVE::StringFromGUID2(m_guidBGFile, guid, sizeof guid) != 0) {
            auto* bg = new TiXmlElement("BG");
            bg->SetAttribute("Guid", guid);
            bg->SetAttribute("Name", cut256(m_strBGFileName).c_str());
            bg->SetAttribute("ExName", cut256(m_strBGFileExName).c_str());
            element->LinkEndChild(bg);
        }
    }
    for (CWBPage* p : m_Pages) {
        auto* page = new TiXmlElement("Page");
        // Linking hands the element to the tree, which deletes it later; it must not be deleted
        // here.
        element->LinkEndChild(page);
        p->Save(page);
    }
    return true;
}

// The old pages are dropped before the attributes are checked, so a refused document leaves the
// board without pages. "Count" decides how many pages exist; the "Page" elements only fill them
// in, in whatever order their ids give.
bool CWBDoc::Load(TiXmlElement* element) {
    QV_ASSERT_MAIN_THREAD();
    if (!element) return false;
    Close();
    int32_t count = 0, width = 0, height = 0, type = WBDOC_WHITEBOARD;
    if (!WBReadIntAttr(element, "Count", count) || !WBReadIntAttr(element, "Width", width) ||
        !WBReadIntAttr(element, "Height", height))
        return false;
    if (count < 1 || count > kMaxDocPages) {
        FrameLogPrint(1, "whiteboard: a document of %d pages is refused\n", count);
        return false;
    }
    // A page of no size would divide every fit-zoom by zero.
    if (width < 1 || height < 1 || width > kMaxPageSide || height > kMaxPageSide) {
        FrameLogPrint(1, "whiteboard: a document with pages of %d x %d is refused\n", width, height);
        return false;
    }
    WBReadIntAttr(element, "Type", type);
    m_nDocType = type;
    m_PageSize = tagSIZE{width, height};
    MakePages(count);
    for (TiXmlElement* pe = element->FirstChildElement("Page"); pe; pe = pe->NextSiblingElement("Page")) {
        int32_t id = 0;
        // The first bad page ends the reading but not the load. If the second of five elements has
        // id 9, the first page keeps its content, the others stay blank and the result is still
        // true.
        if (!WBReadIntAttr(pe, "Id", id) || id < 1 || id > count) break;
        CWBPage* page = m_Pages[static_cast<size_t>(id - 1)];
        if (!page->Load(pe)) break;
        // Each page read replaces the document's GUID, so the last one stands unless a valid "BG"
        // element below supplies its own.
        m_guidBGFile = page->GetBGFileGuid();
    }
    // Assumes no background file until LoadBGElement accepts one. Its result is ignored, so a
    // malformed "BG" does not reject the document.
    m_bNoBGFile = 1;
    if (TiXmlElement* bg = element->FirstChildElement("BG")) LoadBGElement(bg);
    return true;
}

bool CWBDoc::Load(std::string const& text) {
    TiXmlDocument doc;
    TiXmlElement* root = WBParseRoot(text, "Doc", doc);
    return root && Load(root);
}

// On failure text keeps its previous content.
bool CWBDoc::Save(std::string& text) {
    TiXmlElement e("Doc");
    if (!Save(&e)) return false;
    text = WBPrintCompact(e);
    return true;
}

bool CWBDoc::LoadBGElement(TiXmlElement* element) {
    if (!element) return false;
    char const* guidText = element->Attribute("Guid");
    char const* name = element->Attribute("Name");
    char const* exName = element->Attribute("ExName");
    if (!guidText || !name || !exName) return false;
    GUID guid{};
    // Parsed into a local so that no member changes until every attribute has been accepted.
    if (ZARIVUVE::GUIDFromString(guidText, &guid) != S_OK) return false;
    m_guidBGFile = guid;
    m_strBGFileName = Utf8ToWide(ZARIVUVE::CutUtf8(WBValidUtf8(name), 255));
    m_strBGFileExName = Utf8ToWide(ZARIVUVE::CutUtf8(WBValidUtf8(exName), 255));
    m_bNoBGFile = 0;
    return true;
}

bool CWBDoc::Open(WFILELISTITEM const& item) {
    QV_ASSERT_MAIN_THREAD();
    Close();
    m_PageSize = tagSIZE{item.FileWidth, item.FileHeight};
    m_strDocName = fieldText(item.FileDisplayName, 64);
    // By this point the old pages are gone and the size and display name are replaced, so false
    // leaves an empty document, not the previous one.
    if (item.SubFileCount <= 0) return false;
    m_guidBGFile = item.guidFile;
    m_strBGFileName = fieldText(item.FileName, 64);
    m_strBGFileExName = fieldText(item.FileExName, 16);
    m_bNoBGFile = 0;
    // An item without picture dimensions is treated as a web page: 0 x 0 gives WBDOC_WEB, 800 x
    // 600 gives WBDOC_WHITEBOARD.
    m_nDocType = item.FileWidth != 0 && item.FileHeight != 0 ? WBDOC_WHITEBOARD : WBDOC_WEB;
    MakePages(std::min<int>(item.SubFileCount, kMaxDocPages));
    return true;
}

// Falls back to one blank page when there are no paths or the pictures cannot be opened, so a true
// result does not prove that a picture was loaded. A null extension leaves the stored one
// unchanged.
bool CWBDoc::Open(wchar_t const* name, std::list<std::wstring> const& paths, int8_t flag, GUID const* guid,
                  wchar_t const* extension) {
    m_strDocName = name ? name : L"NoName";
    if (extension) m_strDocExName = extension;
    if (!paths.empty() && OpenPicFile(m_pFileManager, paths, flag, guid)) return true;
    return OpenDefault(m_pFileManager, 1);
}

// The first picture sets the size for all pages: with 640 x 480 followed by 1000 x 500, both pages
// are 640 x 480. A false result can come after the old pages were dropped; Open then makes a blank
// page.
bool CWBDoc::OpenPicFile(IWMultiFileManager* fileManager, std::list<std::wstring> const& paths, int8_t flag,
                         GUID const* guid) {
    if (paths.empty()) return false;
    Close();
    std::string first = ZARIVUVE::CutUtf8(WideToUtf8(paths.front()), 1023);
    tagSIZE size{0, 0};
    if (!CPicObject::GetPictureSize(first.c_str(), size) || size.cx < 1 || size.cy < 1 ||
        size.cx > kMaxPageSide || size.cy > kMaxPageSide) {
        // A picture whose size cannot be read still gets its page, of the
        // blank board's size, rather than a page of no size.
        FrameLogPrint(1, "whiteboard: the size of %s cannot be read; pages of 800 x 1024\n", first.c_str());
        size = tagSIZE{800, 1024};
    }
    m_PageSize = size;
    // A caller that already has an id for the file passes it in; otherwise a new one is made. The
    // same id goes to every page and to the file manager, and OnGetSubFile later matches reports
    // against it.
    if (guid) {
        m_guidBGFile = *guid;
    } else {
        GUID g{};
        ZARIVUVE::CoCreateGuid(&g);
        m_guidBGFile = g;
    }
    m_bNoBGFile = 0;

    std::string folder, fileName;
    if (!splitPath(WideToUtf8(paths.front()), folder, fileName)) return false;
    size_t dot = fileName.rfind('.');
    // A leading dot does not start an extension: ".png" is all name, while "a.b.png" splits into
    // "a.b" and "png".
    if (dot != std::string::npos && dot != 0) {
        m_strBGFileName = Utf8ToWide(fileName.substr(0, dot));
        m_strBGFileExName = Utf8ToWide(fileName.substr(dot + 1));
    } else {
        m_strBGFileName = Utf8ToWide(fileName);
        m_strBGFileExName.clear();
    }
    int index = 0;
    for (std::wstring const& p : paths) {
        if (index == kMaxDocPages) break;
        // Overwrites folder and fileName on each pass, so after the loop they describe the last
        // path. The file manager below is given that one folder for the whole set, so the pictures
        // are expected to lie together.
        if (!splitPath(WideToUtf8(p), folder, fileName)) {
            Close();
            return false;
        }
        auto* page = new CWBPage(m_pFileManager);
        page->SetPageIndex(++index);
        page->SetPageSize(m_PageSize);
        page->SetViewBkColor(m_dwViewBkColor);
        page->SetBgStream(m_guidBGFile, fileName.c_str(), 0, 0, 0);
        m_Pages.push_back(page);
    }
    if (m_Pages.empty()) return false;
    if (fileManager) {
        std::string docName = cut256(m_strDocName), docExt = cut256(m_strDocExName);
        // A single picture is registered by its file name; for several, null is passed and the
        // folder stands for the set.
        fileManager->AddLocalMainFile(m_dwWBID, m_guidBGFile, flag, static_cast<uint16_t>(paths.size()),
                                      folder.c_str(), paths.size() == 1 ? fileName.c_str() : nullptr,
                                      docName.c_str(), docExt.c_str());
    }
    m_nDocType = WBDOC_WHITEBOARD;
    return true;
}

bool CWBDoc::OpenDefault(IWMultiFileManager*, int pages) {
    Close();
    m_PageSize = tagSIZE{800, 1024};
    // A negative count becomes 0, which leaves no pages and makes the function return false.
    MakePages(std::clamp(pages, 0, kMaxDocPages));
    m_nDocType = WBDOC_WHITEBOARD;
    return !m_Pages.empty();
}

// Numbers start at 1, so 0, -1 and anything past the end give null, which callers must check. The
// document keeps ownership of the page.
CWBPage* CWBDoc::GetPage(int n) {
    if (n < 1 || n > GetTotalPage()) return nullptr;
    return m_Pages[static_cast<size_t>(n - 1)];
}

bool CWBDoc::GetPageSize(tagSIZE& size) const {
    size = m_PageSize;
    return true;
}

bool CWBDoc::GetPageSize(tagSIZE& size, int angle) const {
    size = m_PageSize;
    // An odd quarter turn exchanges the sides: 800 x 1024 at 90 or -90 is 1024 x 800, while 0 and
    // ±180 leave it alone.
    if (angle % 180 != 0) size = tagSIZE{m_PageSize.cy, m_PageSize.cx};
    return true;
}

// Here index counts from 0, unlike GetPage. A report for another file, without an item or past the
// last page is ignored and still answers true; false means only that the picture could not be
// read.
bool CWBDoc::OnGetSubFile(GUID const& guid, uint32_t index, WSUBFILEITEM const* item) {
    QV_ASSERT_MAIN_THREAD();
    if (!(guid == m_guidBGFile) || !item || !HasBackgroundFile() || index >= m_Pages.size()) return true;
    std::string path = ZARIVUVE::CutUtf8(WideToUtf8(fieldText(item->wszFilePath, 256)), 255);
    std::string name = path;
    size_t slash = path.rfind('/');
    // A path with a folder is checked by loading the picture, which is then discarded; the page
    // receives just the file name. A bare name is passed on without this check.
    if (slash != std::string::npos) {
        WBImageAdaptor image;
        if (!image.initWithContentsOfFile(path.c_str())) return false;
        name = path.substr(slash + 1);
    }
    m_Pages[index]->SetBgStream(m_guidBGFile, name.c_str(), 0, 0, static_cast<int8_t>(m_bNoBGFile));
    return true;
}

// The colour is stored as well as applied, so pages made later start with it.
void CWBDoc::SetViewBkColor(uint32_t colour) {
    m_dwViewBkColor = colour;
    for (CWBPage* p : m_Pages) p->SetViewBkColor(colour);
}

bool CWBDoc::SaveAs(uint32_t, wchar_t const* path, int) {
    QV_ASSERT_MAIN_THREAD();
    if (!path || !*path || m_Pages.empty()) return false;
    // Top-down, as the board is shared and as Load reads it: every object is
    // mirrored for the text and back, so the board stays as drawn.
    auto mirror = [this] {
        for (CWBPage* page : m_Pages)
            for (CWBObject* o : page->GetObjects()) o->TurnPointOnPageSize(page->GetPageSize(), true);
    };
    std::string text;
    mirror();
    const bool saved = Save(text);
    // Mirrors back before the result is examined, so that a failed save does not leave the board
    // upside down. Nothing may draw or edit between the two calls, because the live objects are
    // the ones being turned.
    mirror();
    if (!saved) return false;
    const std::string target = WideToUtf8(path);
    // Save produces only the "Doc" element, so the XML declaration is added here. The error text
    // in the log relies on errno as writeWholeFile left it.
    if (!writeWholeFile(target, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text + "\n")) {
        FrameLogPrint(1, "whiteboard: the board cannot be saved to %s (%s)\n", target.c_str(),
                      strerror(errno));
        return false;
    }
    return true;
}
