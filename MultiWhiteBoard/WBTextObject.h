// Text boxes: UTF-8 text in a font and colour, drawn in their rectangle.
#pragma once

#include "MultiWhiteBoard/WBEightPtObject.h"

// Loads, saves and draws a text box and takes its mouse events on top of CEightPtObject. The
// using-declarations keep the other Draw, Load and Save overloads of CWBObject callable, which the
// overrides here would otherwise hide.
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
