// The document a whiteboard shows: numbered pages of one size, opened as a
// blank board, as local pictures (one page each), as a shared room file (one
// page per sub-file, whose background arrives later), or read from the
// shared document ("Doc"). Owned by its board controller; main thread only
// (checked on loading, saving and opening).
//
// Refused on reading: a "Doc" whose Count is below 1 or above kMaxDocPages,
// or whose page sides lie outside 1 to kMaxPageSide.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "MultiWhiteBoard/WBDef.h"
#include "framecore/zarivuve/WGuid.h"

class TiXmlElement;
class IWMultiFileManager;
class CWBPage;
struct WFILELISTITEM;
struct WSUBFILEITEM;

class CWBDoc {
public:
    CWBDoc();
    virtual ~CWBDoc();
    CWBDoc(CWBDoc const&) = delete;
    CWBDoc& operator=(CWBDoc const&) = delete;

    bool Init(uint32_t wbID, IWMultiFileManager* fileManager);
    // Deletes every page.
    void Close();

    bool Load(TiXmlElement* element);
    bool Save(TiXmlElement* element);
    bool Load(std::string const& text);
    bool Save(std::string& text);
    bool LoadBGElement(TiXmlElement* element);

    // A room file: one empty page per sub-file.
    bool Open(WFILELISTITEM const& item);
    // Local pictures, one page each; a blank page when there is none or they
    // cannot be taken.
    bool Open(wchar_t const* name, std::list<std::wstring> const& paths, int8_t flag, GUID const* guid,
              wchar_t const* extension);
    bool OpenPicFile(IWMultiFileManager* fileManager, std::list<std::wstring> const& paths, int8_t flag,
                     GUID const* guid);
    bool OpenDefault(IWMultiFileManager* fileManager, int pages);

    // Page n (1-based) or null.
    CWBPage* GetPage(int n);
    int GetTotalPage() const { return static_cast<int>(m_Pages.size()); }
    bool GetPageSize(tagSIZE& size) const;
    // Width and height exchanged when the angle is not a multiple of 180.
    bool GetPageSize(tagSIZE& size, int angle) const;

    bool OnGetSubFile(GUID const& guid, uint32_t index, WSUBFILEITEM const* item);
    void SetViewBkColor(uint32_t colour);
    // Writes the document to `path` as its "Doc" XML (pages, objects, the
    // background's reference; top-down, the form the board is shared in and
    // Load reads), unrotated, whatever the type. The file is replaced only by a complete one. True
    // when it was written; false without pages, without a path, or when the
    // file cannot be written (what was there stays).
    bool SaveAs(uint32_t type, wchar_t const* path, int angle);

    int32_t GetDocType() const { return m_nDocType; }
    GUID const& GetBGFileGuid() const { return m_guidBGFile; }
    // A background file is known (and not cleared by a "Doc" without one).
    bool HasBackgroundFile() const { return !m_bNoBGFile && !(m_guidBGFile == GUID{}); }
    std::wstring const& GetDocName() const { return m_strDocName; }
    std::wstring const& GetDocExName() const { return m_strDocExName; }
    std::wstring const& GetBGFileName() const { return m_strBGFileName; }
    std::wstring const& GetBGFileExName() const { return m_strBGFileExName; }
    uint32_t GetViewBkColor() const { return m_dwViewBkColor; }

private:
    void MakePages(int count);

    IWMultiFileManager* m_pFileManager = nullptr;
    uint32_t m_dwWBID = 0;
    std::wstring m_strDocName;
    std::wstring m_strDocExName;
    std::vector<CWBPage*> m_Pages;
    tagSIZE m_PageSize{800, 600};
    int32_t m_nDocType = WBDOC_WEB;
    GUID m_guidBGFile{};
    std::wstring m_strBGFileName;
    std::wstring m_strBGFileExName;
    uint8_t m_bNoBGFile = 0;
    uint32_t m_dwViewBkColor = 0x00FFFFFF;
};
