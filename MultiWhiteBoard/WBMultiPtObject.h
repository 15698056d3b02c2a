// The multi-point drawing objects: free-hand and highlighter strokes.
#pragma once

#include "MultiWhiteBoard/WBObjectBase.h"

// Holds the building, storage and bounds common to strokes, and leaves painting to the derived
// kinds.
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
    // The caller sets the stroke colour and checks the context, den and point count first; nothing
    // is checked here.
    bool StrokePolyline(WBContext* context, int num, int den);
    int32_t MinStep() const;
};

class CPencilObject : public CMultiPtObject {
public:
    using CWBObject::Draw;
    // Overriding this overload hides the one-argument Draw of the base, which the using line
    // brings back.
    bool Draw(WBContext* context, int num, int den) override;
};

class CMaskPencilObject : public CMultiPtObject {
public:
    using CWBObject::Draw;
    bool Draw(WBContext* context, int num, int den) override;
};
