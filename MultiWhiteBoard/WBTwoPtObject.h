// The two-point drawing objects: lines and arrows, from p0 to p1.
#pragma once

#include "MultiWhiteBoard/WBObjectBase.h"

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
