/*
 * Keeps a page's objects as owned raw pointers in one list, whose order is the drawing order, and
 * uses it for XML, drawing and selection. Load builds objects through AddObjElement and then
 * mirrors them with the stored page size, so SetPageSize has to come before Load. Draw paints the
 * background and the objects other than texts; DrawText has to follow it, or the background would
 * cover the texts. Clear and both RemoveObject forms delete objects, after which pointers handed
 * out earlier are dangling.
 */
#include "MultiWhiteBoard/WBPage.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBXml.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WUtf8Field.h"

CWBPage::CWBPage(IWMultiFileManager* fileManager) : m_pFileManager(fileManager) {}

CWBPage::~CWBPage() {
    Close();
}

void CWBPage::Close() {
    Clear();
    m_pBGPicture.reset();
}

void CWBPage::Clear() {
    for (CWBObject* o : m_Objects) delete o;
    m_Objects.clear();
}

bool CWBPage::Save(TiXmlElement* element) {
    if (!element) return false;
    element->SetAttribute("Id", m_nPageID);
    // A background set with `shared` 0 is left out and Save still succeeds. SetBGElement passes 1,
    // so a background that was read is written again.
    if (m_pBGPicture && m_bBGShared) {
        TiXmlElement* bg = new TiXmlElement("BG");
        element->LinkEndChild(bg);
        char guid[ZARIVUVE::kGuidTextLength + 1];
        // BG is already linked here, so a false result leaves a partly filled element that the
        // caller should discard.
        if (ZARIVUVE::StringFromGUID2(m_guidBGFile, guid, sizeof guid) == 0) return false;
        bg->SetAttribute("Guid", guid);
        bg->SetAttribute("Name", m_strBGName.c_str());
        WBWriteIntAttr(bg, "Pos", m_dwBGPos);
        WBWriteIntAttr(bg, "Len", m_dwBGLen);
    }
    for (CWBObject* o : m_Objects) {
        TiXmlElement* obj = new TiXmlElement("Obj");
        element->LinkEndChild(obj);
        o->Save(obj);
    }
    return true;
}

// The old objects and background go before "Id" is read, so a failed load leaves an empty page
// under its former number. An unreadable BG does not fail the load.
bool CWBPage::Load(TiXmlElement* element) {
    if (!element) return false;
    Clear();
    m_pBGPicture.reset();
    int32_t id = 0;
    if (!WBReadIntAttr(element, "Id", id)) return false;
    m_nPageID = id;
    if (TiXmlElement* bg = element->FirstChildElement("BG")) SetBGElement(bg);
    int taken = 0;
    for (TiXmlElement* obj = element->FirstChildElement("Obj"); obj; obj = obj->NextSiblingElement("Obj")) {
        // Only objects that were really added count; an unreadable "Obj" does not use up the
        // limit.
        if (taken == kMaxPageObjects) {
            FrameLogPrint(1, "whiteboard: page %d brings more than %d objects; the rest is dropped\n", id,
                          kMaxPageObjects);
            break;
        }
        if (CWBObject* o = AddObjElement(obj)) {
            // With a page height of 600, a point at y = 100 moves to 500; with the size still 0 x
            // 0 it would land at -100.
            o->TurnPointOnPageSize(m_PageSize, true);
            ++taken;
        }
    }
    return true;
}

bool CWBPage::Load(std::string const& text) {
    TiXmlDocument doc;
    TiXmlElement* root = WBParseRoot(text, "Page", doc);
    return root && Load(root);
}

// The text is assigned only after the element form succeeds, so a failure leaves the caller's
// string as it was.
bool CWBPage::Save(std::string& text) {
    TiXmlElement e("Page");
    if (!Save(&e)) return false;
    text = WBPrintCompact(e);
    return true;
}

// Everything is checked before SetBgStream runs, so a bad element leaves the present background in
// place.
bool CWBPage::SetBGElement(TiXmlElement* element) {
    if (!element) return false;
    char const* guidText = element->Attribute("Guid");
    char const* name = element->Attribute("Name");
    int32_t pos = 0, len = 0;
    if (!guidText || !name || !WBReadIntAttr(element, "Pos", pos) || !WBReadIntAttr(element, "Len", len))
        return false;
    GUID guid{};
    if (ZARIVUVE::GUIDFromString(guidText, &guid) != S_OK) return false;
    std::string cut = ZARIVUVE::CutUtf8(WBValidUtf8(name), 255);
    return SetBgStream(guid, cut.c_str(), static_cast<uint32_t>(pos), static_cast<uint32_t>(len), 1);
}

CWBObject* CWBPage::AddObjElement(TiXmlElement* element) {
    if (!element) return nullptr;
    int32_t id = 0, type = 0;
    if (!WBReadIntAttr(element, "ID", id) || !WBReadIntAttr(element, "Type", type)) return nullptr;
    CWBObject* o = CreateWBObject(static_cast<uint32_t>(id), static_cast<uint32_t>(type));
    if (!o) return nullptr;
    // A picture needs the file manager to fetch its image; without one LoadPicture fails and
    // nothing is drawn.
    if (auto* pic = dynamic_cast<CPicObject*>(o)) pic->SetFileManager(m_pFileManager);
    if (!o->Load(element)) {
        delete o;
        return nullptr;
    }
    m_Objects.push_back(o);
    return o;
}

// The same object must not be added twice, since Clear would delete it twice.
void CWBPage::AddObject(CWBObject* object) {
    if (object) m_Objects.push_back(object);
}

// With duplicate ids the first in drawing order goes, the same one GetObject returns.
void CWBPage::RemoveObject(uint32_t id) {
    auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                           [id](CWBObject* o) { return o->GetObjectID() == id; });
    if (it == m_Objects.end()) return;
    CWBObject* o = *it;
    m_Objects.erase(it);
    delete o;
}

bool CWBPage::RemoveObject(CWBObject* object) {
    auto it = std::find(m_Objects.begin(), m_Objects.end(), object);
    if (it == m_Objects.end()) return false;
    m_Objects.erase(it);
    delete object;
    return true;
}

bool CWBPage::HasObject(CWBObject const* object) const {
    return std::find(m_Objects.begin(), m_Objects.end(), object) != m_Objects.end();
}

int CWBPage::GetObjectCount() const {
    return static_cast<int>(m_Objects.size());
}

CWBObject* CWBPage::GetObject(uint32_t id) {
    for (CWBObject* o : m_Objects)
        if (o->GetObjectID() == id) return o;
    return nullptr;
}

// Only records where the picture lies; the file is first read when the page is drawn, so true does
// not mean that the picture exists.
bool CWBPage::SetBgStream(GUID const& guid, char const* name, uint32_t pos, uint32_t len, int8_t shared) {
    m_pBGPicture.reset();
    m_guidBGFile = guid;
    m_strBGName = name ? name : "";
    m_dwBGPos = pos;
    m_dwBGLen = len;
    m_bBGShared = static_cast<uint8_t>(shared);
    // The background shares the document's file: replacing it must not take
    // the file away from the other pages.
    m_pBGPicture = std::make_unique<CPicObject>(m_pFileManager, false);
    m_pBGPicture->Create(guid, m_strBGName.c_str(), pos, len);
    m_pBGPicture->SetRect(tagRECT{0, 0, m_PageSize.cx, m_PageSize.cy});
    return true;
}

// The background is stretched to the new size, but the objects keep their points: they are not
// mirrored or scaled again.
void CWBPage::SetPageSize(tagSIZE const& size) {
    m_PageSize = size;
    if (m_pBGPicture) m_pBGPicture->SetRect(tagRECT{0, 0, size.cx, size.cy});
}

void CWBPage::Active(bool active) {
    if (active) return;
    if (m_pBGPicture) m_pBGPicture->FreePicture();
    for (CWBObject* o : m_Objects)
        if (auto* pic = dynamic_cast<CPicObject*>(o)) pic->FreePicture();
}

void CWBPage::Draw(WBContext* context, int num, int den, tagRECT const* area) {
    if (!context || den == 0) return;
    if (m_pBGPicture) {
        m_pBGPicture->Draw(context, num, den);
    } else {
        context->setFillColor(ColorFromRef(m_dwViewBkColor));
        context->fillRect(context->clipBoundingBox());
    }
    for (CWBObject* o : m_Objects) {
        if (dynamic_cast<CTextObject*>(o)) continue;
        tagRECT update, meet;
        o->GetUpdateRect(update);
        // `area` is compared before scaling: at num 2, den 1, a drawn region 200 wide must be
        // passed as 100.
        if (area && !IntersectRect(meet, update, *area)) continue;
        o->Draw(context, num, den);
    }
}

void CWBPage::DrawText(WBContext* context, int num, int den) {
    if (!context || den == 0) return;
    for (CWBObject* o : m_Objects)
        if (dynamic_cast<CTextObject*>(o)) o->Draw(context, num, den);
}

int CWBPage::GetRectObjects(tagRECT const& rect, tagRECT const& textRect, std::list<CWBObject*>& out) {
    // Worked out in 64 bits so that extreme edges cannot overflow. A 4 x 4 rectangle is a click, 5
    // x 4 is not. Reversed edges give negative sizes that also pass as a click, so callers should
    // order them first.
    bool click = (int64_t(rect.right) - rect.left) < 5 && (int64_t(rect.bottom) - rect.top) < 5;
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) {
        CWBObject* o = *it;
        bool text = dynamic_cast<CTextObject*>(o) != nullptr;
        if (!(text ? o->RectInObj(textRect) : o->RectInObj(rect))) continue;
        // Walking backwards and pushing to the front restores drawing order: hits C, then A, come
        // out as A, C. `out` is not cleared, so earlier entries stay and count in the result.
        out.push_front(o);
        if (click) break;
    }
    return static_cast<int>(out.size());
}
