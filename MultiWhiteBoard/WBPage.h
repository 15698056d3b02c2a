// One numbered page of a whiteboard document: its size, an optional
// background picture from a file of the board's file manager, and its
// drawing objects in drawing order (first drawn first). Reads and writes the
// "Page" element; draws itself; answers the tools' selection query. Owned by
// its document; main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "MultiWhiteBoard/WBDef.h"
#include "framecore/zarivuve/WGuid.h"

class TiXmlElement;
class IWMultiFileManager;
class CWBObject;
class CPicObject;

class CWBPage {
public:
    explicit CWBPage(IWMultiFileManager* fileManager);
    ~CWBPage();
    CWBPage(CWBPage const&) = delete;
    CWBPage& operator=(CWBPage const&) = delete;

    // Deletes every object and the background picture.
    void Close();

    // Reading mirrors every object on the page height (the shared document
    // is top-down). At most kMaxPageObjects objects are taken.
    bool Load(TiXmlElement* element);
    bool Save(TiXmlElement* element);
    bool Load(std::string const& text);
    bool Save(std::string& text);
    bool SetBGElement(TiXmlElement* element);
    // The object read from an "Obj" element and appended; null when it cannot
    // be read.
    CWBObject* AddObjElement(TiXmlElement* element);

    // Takes ownership.
    void AddObject(CWBObject* object);
    // Deletes the first object with that id.
    void RemoveObject(uint32_t id);
    // Deletes exactly this object when the page holds it; false otherwise.
    bool RemoveObject(CWBObject* object);
    bool HasObject(CWBObject const* object) const;
    void Clear();
    int GetObjectCount() const;
    CWBObject* GetObject(uint32_t id);
    std::list<CWBObject*> const& GetObjects() const { return m_Objects; }

    bool SetBgStream(GUID const& guid, char const* name, uint32_t pos, uint32_t len, int8_t shared);
    void SetPageSize(tagSIZE const& size);
    tagSIZE GetPageSize() const { return m_PageSize; }
    void SetPageIndex(int index) { m_nPageID = index; }
    int GetPageIndex() const { return m_nPageID; }
    void SetViewBkColor(uint32_t colour) { m_dwViewBkColor = colour; }
    uint32_t GetViewBkColor() const { return m_dwViewBkColor; }
    // False: the pictures' images are freed (they load again when drawn).
    void Active(bool active);

    GUID const& GetBGFileGuid() const { return m_guidBGFile; }
    std::string const& GetBGName() const { return m_strBGName; }
    CPicObject* GetBGPicture() const { return m_pBGPicture.get(); }

    // The background and every object but texts whose update rectangle meets
    // `area` (page units; all of them when area is null).
    void Draw(WBContext* context, int num, int den, tagRECT const* area);
    // The text objects, in list order, on top of everything.
    void DrawText(WBContext* context, int num, int den);

    // Objects under `rect` (texts: under `textRect`), topmost visited first,
    // returned in drawing order; a rectangle below 5 x 5 is a click and takes
    // only the topmost one. Returns the list's size.
    int GetRectObjects(tagRECT const& rect, tagRECT const& textRect, std::list<CWBObject*>& out);

private:
    IWMultiFileManager* m_pFileManager;
    std::list<CWBObject*> m_Objects;
    tagSIZE m_PageSize{0, 0};
    int m_nPageID = 0;
    GUID m_guidBGFile{};
    std::string m_strBGName;
    uint32_t m_dwBGPos = 0;
    uint32_t m_dwBGLen = 0;
    uint8_t m_bBGShared = 0;
    std::unique_ptr<CPicObject> m_pBGPicture;
    uint32_t m_dwViewBkColor = 0x00FFFFFF;
};
