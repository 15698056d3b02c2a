// Pictures placed on a page (or a page's background): the file they come
// from and its image, read through the file manager. A picture's lock
// guards its image against a concurrent free and draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MultiWhiteBoard/WBEightPtObject.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WLock.h"

class IWMultiFileManager;
class WBImageAdaptor;

class CPicObject : public CEightPtObject {
public:
    // `fileManager` is not owned. When `ownsFile`, destroying the object
    // removes the picture's file from the file manager (a picture placed on
    // a page); a page background shares the document's file and does not.
    explicit CPicObject(IWMultiFileManager* fileManager = nullptr, bool ownsFile = true);
    ~CPicObject() override;

    bool Load(TiXmlElement* element) override;
    bool Save(TiXmlElement* element) override;
    using CWBObject::Draw;
    using CWBObject::Load;
    using CWBObject::Save;
    bool Draw(WBContext* context, int num, int den) override;
    int32_t LButtonUp(tagPOINT const& point) override;
    int32_t MouseMove(tagPOINT const& point) override;
    int32_t LButtonDown(tagPOINT const& point) override;
    // A picture made from a file: a new id, type 10, the rectangle (0, 0,
    // width, height).
    virtual bool Load(GUID const& guid, wchar_t const* name, uint32_t length, uint16_t width,
                      uint16_t height);

    void Create(GUID const& guid, char const* name, uint32_t pos, uint32_t len);
    bool LoadPicture(IWMultiFileManager* fileManager, GUID const& guid, char const* name, uint32_t pos,
                     uint32_t len);
    void FreePicture();
    bool HasPicture();
    void DisplayMessage(WBContext* context, int num, int den);

    // The size of the picture in any format the image layer reads; false and
    // 0 x 0 when it cannot be read.
    static bool GetPictureSize(char const* path, tagSIZE& size);
    // Answers true and fills nothing.
    static bool GetPictureSize(IWMultiFileManager* fileManager, GUID const& guid, char const* name,
                               uint32_t pos, uint32_t len, tagSIZE& size);

    void SetFileManager(IWMultiFileManager* fileManager) { m_pFileManager = fileManager; }
    IWMultiFileManager* GetFileManager() const { return m_pFileManager; }
    GUID const& GetFileGuid() const { return m_guidFile; }
    std::string const& GetFileName() const { return m_strFileName; }
    uint32_t GetStreamPos() const { return m_dwPos; }
    uint32_t GetStreamLen() const { return m_dwLen; }
    void SetPictureHeight(int32_t h) { m_nPicHeight = h; }

private:
    IWMultiFileManager* m_pFileManager;
    bool m_bOwnsFile;
    GUID m_guidFile{};
    std::string m_strFileName;
    uint32_t m_dwPos = 0;
    uint32_t m_dwLen = 0;
    int32_t m_nPicWidth = 0;
    int32_t m_nPicHeight = 0;
    std::unique_ptr<WBImageAdaptor> m_pImage;
    ZARIVUVE::WLock m_Lock;
};
