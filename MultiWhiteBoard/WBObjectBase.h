// The base of the drawing objects: its points, colours, line and fill, the
// attributes every kind reads and writes, and the defaults of the mouse and
// hit-test entries that each kind overrides. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MultiWhiteBoard/WBDef.h"

class TiXmlElement;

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
