// Feeds arbitrary text to the whiteboard's loaders ("Obj" through a page, as
// the shared document brings objects, "Page" and "Doc"), then saves what
// loaded, loads that again, and draws it both into the recording context and
// into a small image. Checks: no crash, no undefined behaviour, no hang; an
// object that loaded saves; its saved form loads with the same text, and
// saving that again gives the same form. (Names in attributes may change once:
// TinyXML writes a "&#x" in them as it stands.)
#include <tinyxml.h>

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "MultiWhiteBoard/WBDoc.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/WBXml.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/RecordingContext.h"

namespace {

void exercise(CWBObject* o) {
    tagRECT r;
    o->GetUpdateRect(r);
    o->GetObjectRect(r);
    o->RectInObj({0, 0, 3, 3});
    o->PtInObj({1, 1});
    o->PtInControlPoint({1, 1});
    o->GetPtDragDir(0, 90);
    platform::graphics::RecordingContext rec(64, 64);
    o->Draw(&rec, 1, 1);
    o->DrawControlPoint(&rec, 3, 7);
}

std::unique_ptr<CWBObject> reload(std::string const& text, uint32_t id, uint32_t type) {
    std::unique_ptr<CWBObject> o(CreateWBObject(id, type));
    if (!o || !o->Load(text)) __builtin_trap();
    return o;
}

void checkObject(CWBObject* o) {
    std::string first, second, third;
    if (!o->Save(first)) __builtin_trap();
    auto again = reload(first, o->GetObjectID(), o->GetObjType());
    if (std::strcmp(again->GetText(), o->GetText()) != 0) __builtin_trap();
    if (again->GetPointCount() != o->GetPointCount()) __builtin_trap();
    if (!again->Save(second)) __builtin_trap();
    auto once_more = reload(second, o->GetObjectID(), o->GetObjType());
    if (!once_more->Save(third) || third != second) __builtin_trap();
}

void draw(CWBPage& page) {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    platform::graphics::QPainterContext ctx(img, platform::graphics::Orientation::BottomUp);
    tagRECT area{0, 0, 64, 64};
    page.Draw(&ctx, 1, 1, &area);
    page.DrawText(&ctx, 1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string text(reinterpret_cast<char const*>(data), size);
    TiXmlDocument doc;
    TiXmlElement* root = WBParseText(text, doc);
    if (!root) return 0;

    if (!std::strcmp(root->Value(), "Obj")) {
        CWBPage page(nullptr);
        page.SetPageSize({640, 480});
        if (CWBObject* o = page.AddObjElement(root)) {
            exercise(o);
            checkObject(o);
            o->TurnPointOnPageSize({640, 480}, true);
            o->OffsetObj({100000, -100000});
            o->OffsetControlPoint(2, {-7, 7});
            exercise(o);
            draw(page);
        }
    } else if (!std::strcmp(root->Value(), "Page")) {
        CWBPage page(nullptr);
        page.SetPageSize({640, 480});
        if (page.Load(root)) {
            std::string saved;
            page.Save(saved);
            CWBPage again(nullptr);
            again.SetPageSize({640, 480});
            if (!again.Load(saved)) __builtin_trap();
            std::list<CWBObject*> hit;
            page.GetRectObjects({0, 0, 2, 2}, {0, 0, 2, 2}, hit);
            draw(page);
        }
    } else if (!std::strcmp(root->Value(), "Doc")) {
        CWBDoc d;
        if (d.Load(root)) {
            std::string saved;
            if (!d.Save(saved)) __builtin_trap();
            CWBDoc again;
            if (!again.Load(saved) || again.GetTotalPage() != d.GetTotalPage()) __builtin_trap();
            if (CWBPage* p = d.GetPage(1)) draw(*p);
        }
    }
    return 0;
}
