/*
 * Holds a reference to a picture (GUID, name, position, length) and reads the image only when it
 * is needed. Draw calls LoadPicture when no image is held; that asks the file manager for a path
 * and opens the file there. FreePicture drops just the image, so the next Draw reads it again.
 * Draw also needs the eight points, which come from LoadCorners or SetRect.
 */
#include "MultiWhiteBoard/WBPicObject.h"

#include <tinyxml.h>

#include <algorithm>

#include "MultiWhiteBoard/WBInterfaces.h"
#include "MultiWhiteBoard/WBObjectSupport.h"
#include "MultiWhiteBoard/adaptors/WBImageAdaptor.h"
#include "platform/graphics/Image.h"

using namespace wbobject;

CPicObject::CPicObject(IWMultiFileManager* fileManager, bool ownsFile)
    : m_pFileManager(fileManager), m_bOwnsFile(ownsFile) {}

// Calls into the file manager when the file is owned, so the manager must outlive such pictures.
CPicObject::~CPicObject() {
    if (m_pFileManager && m_bOwnsFile) m_pFileManager->RemoveFile(m_guidFile);
    FreePicture();
}

bool CPicObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kIdAttrs, 2)) return false;
    TiXmlElement* stream = element->FirstChildElement("Stream");
    if (!stream) return false;
    char const* guidText = stream->Attribute("Guid");
    char const* name = stream->Attribute("Name");
    int32_t pos = 0, len = 0;
    if (!guidText || !name || !readInt(stream, "Pos", pos) || !readInt(stream, "Len", len)) return false;
    // Parsed into a local so that bad text leaves m_guidFile alone; the destructor uses that field
    // to choose the file it removes.
    GUID guid{};
    if (ZARIVUVE::GUIDFromString(guidText, &guid) != S_OK) return false;
    m_guidFile = guid;
    m_strFileName = WBValidUtf8(name);
    m_dwPos = static_cast<uint32_t>(pos);
    m_dwLen = static_cast<uint32_t>(len);
    return LoadCorners(element);
}

bool CPicObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount != 8) return false;
    char guidText[ZARIVUVE::kGuidTextLength + 1];
    // The GUID is formatted before anything is written, so a refusal leaves the element untouched.
    if (ZARIVUVE::StringFromGUID2(m_guidFile, guidText, sizeof guidText) == 0) return false;
    SaveAttr(element, kIdAttrs, 2);
    TiXmlElement stream("Stream");
    stream.SetAttribute("Guid", guidText);
    stream.SetAttribute("Name", m_strFileName.c_str());
    writeInt(&stream, "Pos", m_dwPos);
    writeInt(&stream, "Len", m_dwLen);
    // InsertEndChild stores a copy, so the attributes have to be set on `stream` before this call.
    element->InsertEndChild(stream);
    SavePoints(element, 0, 4);
    return true;
}

bool CPicObject::Draw(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_nPtCount != 8) return false;
    tagRECT r = CornerRect();
    // Multiplying before dividing keeps the fraction: 101 at 3/2 gives 151, while 3 / 2 taken
    // first would give 101.
    int64_t width = (int64_t(r.right) - r.left) * num / den;
    int64_t height = (int64_t(r.bottom) - r.top) * num / den;
    double ox = ScaleCoord(r.left, num, den), oy = ScaleCoord(r.top, num, den);
    // Held until the image is drawn, so a FreePicture on another thread cannot drop it in between.
    // LoadPicture takes the same lock again, so it must be one that its holder can re-enter.
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_pImage && !LoadPicture(m_pFileManager, m_guidFile, m_strFileName.c_str(), m_dwPos, m_dwLen))
        return false;
    int side = static_cast<int>(std::clamp<int64_t>(width, 0, INT32_MAX));
    int tall = static_cast<int>(std::clamp<int64_t>(height, 0, INT32_MAX));
    platform::graphics::Image image = m_pImage->getCGImageRef(side, tall);
    platform::graphics::StateSaver saved(*context);
    context->setAlpha(1);
    context->drawImage(Rect{ox, oy, static_cast<double>(width), static_cast<double>(height)}, image);
    return true;
}

// A picture that already has points keeps its rectangle. The press reports complete either way, so
// no drag is needed.
int32_t CPicObject::LButtonDown(tagPOINT const& point) {
    if (m_nPtCount == 0 && !m_bCreating) {
        m_nPicWidth = 0;
        SetRect(tagRECT{point.x, point.y, point.x, add(point.y, m_nPicHeight)});
    }
    return 1;
}
int32_t CPicObject::MouseMove(tagPOINT const&) {
    return 1;
}
int32_t CPicObject::LButtonUp(tagPOINT const&) {
    return 1;
}

// The stream is the whole file, from position 0. Nothing is read here, and the 16-bit sizes limit
// the rectangle to 65535 a side.
bool CPicObject::Load(GUID const& guid, wchar_t const* name, uint32_t length, uint16_t width,
                      uint16_t height) {
    m_dwObjID = NewWBObjectID();
    m_dwObjType = WBOBJ_PIC;
    m_guidFile = guid;
    m_strFileName = name ? WideToUtf8(name) : std::string();
    m_dwPos = 0;
    m_dwLen = length;
    SetRect(tagRECT{0, 0, width, height});
    return true;
}

// Leaves id, type and points alone; the caller must still call SetRect before the picture can be
// drawn.
void CPicObject::Create(GUID const& guid, char const* name, uint32_t pos, uint32_t len) {
    m_guidFile = guid;
    m_strFileName = name ? name : "";
    m_dwPos = pos;
    m_dwLen = len;
}

bool CPicObject::LoadPicture(IWMultiFileManager* fileManager, GUID const& guid, char const* name,
                             uint32_t pos, uint32_t len) {
    if (!fileManager) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // The old image goes first, so after any failure HasPicture answers false and the next Draw
    // tries again.
    m_pImage.reset();
    std::string path = fileManager->LoadStream(guid, name, pos, len);
    if (path.empty()) return false;
    auto image = std::make_unique<WBImageAdaptor>();
    if (!image->initWithContentsOfFile(path.c_str())) return false;
    // Stored only once the file has opened, so Draw never meets a half-initialised image.
    m_pImage = std::move(image);
    return true;
}

void CPicObject::FreePicture() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_pImage.reset();
}

// The answer can be out of date as soon as the lock is released; Draw therefore makes its own
// check under the lock.
bool CPicObject::HasPicture() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_pImage != nullptr;
}

void CPicObject::DisplayMessage(WBContext*, int, int) {}

bool CPicObject::GetPictureSize(char const* path, tagSIZE& size) {
    size = tagSIZE{0, 0};
    if (!path) return false;
    platform::graphics::ImageInfo info = platform::graphics::probeImage(path);
    if (!info.valid) return false;
    size = tagSIZE{info.width, info.height};
    return true;
}

bool CPicObject::GetPictureSize(IWMultiFileManager*, GUID const&, char const*, uint32_t, uint32_t, tagSIZE&) {
    return true;
}
