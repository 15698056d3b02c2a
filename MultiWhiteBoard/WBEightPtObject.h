// The eight-point drawing objects: rectangles, rounded rectangles and
// ellipses, with the eight handles they are resized by (the base of text
// boxes, hand marks and pictures too).
#pragma once

#include "MultiWhiteBoard/WBObjectBase.h"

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
