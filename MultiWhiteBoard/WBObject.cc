// The factory of the drawing objects, by kind.
#include "MultiWhiteBoard/WBObject.h"

// The object is made with new and belongs to the caller, who has to delete it or hand it to a
// page. A type not listed gives nullptr, so the result needs a check before use.
CWBObject* CreateWBObject(uint32_t id, uint32_t type) {
    CWBObject* o = nullptr;
    switch (type) {
        case WBOBJ_LINE:
            o = new CLineObject;
            break;
        case WBOBJ_ARROW:
            o = new CArrowObject;
            break;
        case WBOBJ_PENCIL:
            o = new CPencilObject;
            break;
        case WBOBJ_MASKPENCIL:
            o = new CMaskPencilObject;
            break;
        case WBOBJ_RECT:
            o = new CRectObject;
            break;
        case WBOBJ_ROUNDRECT:
            o = new CRoundRectObject;
            break;
        case WBOBJ_ELLIPSE:
            o = new CEllipseObject;
            break;
        case WBOBJ_TEXT:
            o = new CTextObject;
            break;
        case WBOBJ_HAND:
            o = new CHandObject;
            break;
        case WBOBJ_PIC:
            o = new CPicObject;
            break;
        default:
            return nullptr;
    }
    // The constructors take no arguments, so kind and ID are set here, before any attributes are
    // loaded.
    o->SetObjType(type);
    o->SetObjectID(id);
    return o;
}
