// Hand marks: a pointing hand placed at one point of the page.
#pragma once

#include "MultiWhiteBoard/WBEightPtObject.h"

// Takes its box storage from the eight-point base but turns the base's handles off: the overrides
// of PtInControlPoint, OffsetControlPoint and DrawControlPoint do nothing. A change to handle
// behaviour in the base therefore does not reach hand marks through them.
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
