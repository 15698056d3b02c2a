// The drawing objects of a whiteboard page: lines, arrows, free-hand and
// highlighter strokes, rectangles, rounded rectangles, ellipses, text boxes,
// hand marks and pictures. Each reads and writes its "Obj" element, draws
// itself into a board's context, answers hit tests and update rectangles,
// moves and resizes, and is built from mouse events by the tools.
//
// Main thread only; a picture's lock guards its image against a concurrent
// free and draw. Objects are owned by their page (or by the tool that is
// building one).
//
// Texts (object text, face name, picture name) are UTF-8 throughout and are
// written and read unchanged. An "Obj" brings at most kMaxObjPoints points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MultiWhiteBoard/WBDef.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WLock.h"

class TiXmlElement;
class IWMultiFileManager;
class WBImageAdaptor;

class CWBObject {
public:
    CWBObject();
    virtual ~CWBObject();

    virtual CWBObject& operator=(CWBObject const& other);

    // Element forms. Save refuses (false, nothing written) a null element or
    // points that do not fit the kind.
    virtual bool Load(TiXmlElement* element) = 0;
    virtual bool Save(TiXmlElement* element) = 0;
    // Text forms: the element "Obj" in TinyXML's compact output.
    virtual bool Load(std::string const& text);
    virtual bool Save(std::string& text);

    // False when nothing was drawn (bad line style, den below 1, points that
    // do not fit, a picture that cannot be read).
    virtual bool Draw(WBContext* context);
    virtual bool Draw(WBContext* context, int num, int den) = 0;
    virtual void DrawControlPoint(WBContext* context, int num, int den);

    // Mouse building: 0 keep going, 1 complete, -1 not handled.
    virtual int32_t RButtonUp(tagPOINT const& point);
    virtual int32_t RButtonDown(tagPOINT const& point);
    virtual int32_t LButtonUp(tagPOINT const& point);
    virtual int32_t MouseMove(tagPOINT const& point);
    virtual int32_t LButtonDown(tagPOINT const& point);

    virtual int32_t PtInControlPoint(tagPOINT const& point);
    virtual bool RectInObj(tagRECT const& rect);
    virtual bool PtInObj(tagPOINT const& point);
    virtual void OffsetControlPoint(int index, tagSIZE const& delta);
    virtual void OffsetObj(tagSIZE const& delta);
    virtual uint32_t GetPtDragDir(int index, int angle);
    virtual void SetRect(tagRECT const& rect);
    virtual void GetUpdateRect(tagRECT& rect);
    // Writes nothing when the points do not fit the kind; false then.
    virtual bool GetObjectRect(tagRECT& rect);

    virtual void SetText(char const* text);
    virtual char const* GetText();
    virtual void SetFont(tagLOGFONTA const& font);
    virtual void GetFont(tagLOGFONTA& font);
    virtual void SetTextColor(uint32_t const& colour);
    virtual uint32_t GetTextColor();
    virtual void SetLineColor(uint32_t const& colour);
    virtual uint32_t GetLineColor();
    virtual void SetBrushColor(uint32_t const& colour);
    virtual uint32_t GetBrushColor();
    virtual void SetLineWidth(uint8_t width);
    virtual uint8_t GetLineWidth();
    virtual void SetLineStyle(uint8_t style);
    virtual uint8_t GetLineStyle();
    virtual void SetFillMode(uint8_t mode);
    virtual uint8_t GetFillMode();
    virtual void SetBrushStyle(uint8_t style);
    virtual uint8_t GetBrushStyle();
    virtual void SetObjectID(uint32_t id);
    virtual uint32_t GetObjectID();
    virtual uint32_t GetObjType();

    // Mirrors every point: y = cy - y when onX, else x = cx - x.
    virtual void TurnPointOnPageSize(tagSIZE size, bool onX);

    void SetObjType(uint32_t type) { m_dwObjType = type; }
    int32_t GetPointCount() const { return m_nPtCount; }
    tagPOINT const* GetPoints() const { return m_pPoints.get(); }
    bool IsCreating() const { return m_bCreating != 0; }
    tagRECT const& GetLastUpdateRect() const { return m_rcLastUpdate; }

protected:
    // Makes room for n points plus `spare`, keeping those in use. False when
    // n is past kMaxObjPoints.
    bool CheckPtSize(int32_t n, int32_t spare);
    bool AppendPoint(tagPOINT const& p);
    // The attributes shared by the kinds, in the order they are written.
    bool LoadAttr(TiXmlElement* e, char const* const* names, int count);
    void SaveAttr(TiXmlElement* e, char const* const* names, int count);
    // Reads the "Pt" children into the points; at most `limit` of them.
    void LoadPoints(TiXmlElement* e, int32_t limit);
    void SavePoints(TiXmlElement* e, int first, int second);
    void SaveAllPoints(TiXmlElement* e);
    tagPOINT ScaledPoint(int i, int num, int den) const;

    std::unique_ptr<tagPOINT[]> m_pPoints;
    int32_t m_nPtCount = 0;
    int32_t m_nPtCapacity = 0;
    uint32_t m_dwObjID = 0;
    uint32_t m_dwObjType = 0;
    tagLOGFONTA m_LogFont;
    uint32_t m_dwTextColor = 0;
    uint32_t m_dwLineColor = 0;
    uint32_t m_dwBrushColor = 0;
    uint8_t m_byLineWidth = 1;
    uint8_t m_byLineStyle = 0;
    uint8_t m_byFillMode = 1;
    uint8_t m_byBrushStyle = 0;
    tagRECT m_rcLastUpdate{0, 0, 0, 0};
    std::string m_strText;
    uint8_t m_bCreating = 0;

private:
    bool ReadAttribute(TiXmlElement* e, char const* name);
    void WriteAttribute(TiXmlElement* e, char const* name);
};

class CTwoPtObject : public CWBObject {
public:
    bool Load(TiXmlElement* element) override;
    bool Save(TiXmlElement* element) override;
    using CWBObject::Load;
    using CWBObject::Save;
    int32_t LButtonUp(tagPOINT const& point) override;
    int32_t MouseMove(tagPOINT const& point) override;
    int32_t LButtonDown(tagPOINT const& point) override;
    bool RectInObj(tagRECT const& rect) override;
    bool PtInObj(tagPOINT const& point) override;
    void OffsetControlPoint(int index, tagSIZE const& delta) override;
    uint32_t GetPtDragDir(int index, int angle) override;
    bool GetObjectRect(tagRECT& rect) override;

protected:
    // Line style 0 to 4, 2 points and den at least 1: strokes p0-p1.
    bool StrokeLine(WBContext* context, int num, int den);
};

class CLineObject : public CTwoPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};

class CArrowObject : public CTwoPtObject {
public:
    using CWBObject::Draw;
    // The line, then a head at p1; an arrow of zero length has no direction
    // and so no head.
    bool Draw(WBContext* context, int num, int den) override;
};

class CMultiPtObject : public CWBObject {
public:
    bool Load(TiXmlElement* element) override;
    bool Save(TiXmlElement* element) override;
    using CWBObject::Load;
    using CWBObject::Save;
    int32_t LButtonUp(tagPOINT const& point) override;
    int32_t MouseMove(tagPOINT const& point) override;
    int32_t LButtonDown(tagPOINT const& point) override;
    void OffsetControlPoint(int index, tagSIZE const& delta) override;
    uint32_t GetPtDragDir(int index, int angle) override;
    bool GetObjectRect(tagRECT& rect) override;

protected:
    bool StrokePolyline(WBContext* context, int num, int den);
    int32_t MinStep() const;
};

class CPencilObject : public CMultiPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};

class CMaskPencilObject : public CMultiPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};

class CEightPtObject : public CWBObject {
public:
    bool Load(TiXmlElement* element) override;
    bool Save(TiXmlElement* element) override;
    using CWBObject::Load;
    using CWBObject::Save;
    int32_t LButtonUp(tagPOINT const& point) override;
    int32_t MouseMove(tagPOINT const& point) override;
    int32_t LButtonDown(tagPOINT const& point) override;
    void OffsetControlPoint(int index, tagSIZE const& delta) override;
    uint32_t GetPtDragDir(int index, int angle) override;
    void SetRect(tagRECT const& rect) override;
    bool GetObjectRect(tagRECT& rect) override;
    // Mirrored and normalised again, so that an object read from the
    // shared document is kept (and written) exactly as its maker keeps it.
    void TurnPointOnPageSize(tagSIZE size, bool onX) override;

protected:
    // Builds the eight handles from p0 and p4 as they are.
    void BuildFromCorners();
    // (p0, p4) normalised.
    tagRECT CornerRect() const;
    // The shape kinds: outline and fill by the fill mode.
    enum class Shape { Rect, RoundRect, Ellipse };
    bool DrawShape(WBContext* context, int num, int den, Shape shape);
    // Reads the two "Pt" of a shape and sets the rectangle from them.
    bool LoadCorners(TiXmlElement* element);
};

class CRectObject : public CEightPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};

class CRoundRectObject : public CEightPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};

class CEllipseObject : public CEightPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};

class CTextObject : public CEightPtObject {
public:
    bool Load(TiXmlElement* element) override;
    bool Save(TiXmlElement* element) override;
    using CWBObject::Draw;
    using CWBObject::Load;
    using CWBObject::Save;
    bool Draw(WBContext* context, int num, int den) override;
    int32_t RButtonUp(tagPOINT const& point) override;
    int32_t RButtonDown(tagPOINT const& point) override;
    int32_t LButtonUp(tagPOINT const& point) override;
    int32_t MouseMove(tagPOINT const& point) override;
    int32_t LButtonDown(tagPOINT const& point) override;

    int32_t GetClickCount() const { return m_nClick; }

private:
    int32_t m_nClick = 0;
};

class CHandObject : public CEightPtObject {
public:
    bool Load(TiXmlElement* element) override;
    bool Save(TiXmlElement* element) override;
    using CWBObject::Draw;
    using CWBObject::Load;
    using CWBObject::Save;
    bool Draw(WBContext* context, int num, int den) override;
    void DrawControlPoint(WBContext* context, int num, int den) override;
    int32_t LButtonUp(tagPOINT const& point) override;
    int32_t MouseMove(tagPOINT const& point) override;
    int32_t LButtonDown(tagPOINT const& point) override;
    int32_t PtInControlPoint(tagPOINT const& point) override;
    void OffsetControlPoint(int index, tagSIZE const& delta) override;
    bool GetObjectRect(tagRECT& rect) override;
};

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
