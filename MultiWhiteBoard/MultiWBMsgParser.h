// The shared-document mapping: the boards of a shared board set mirrored in
// the one XML document the room's whiteboard server keeps. Outward, each
// change made here (a board shared, a file added, an object added, changed
// or removed, page, zoom, scroll, pointer, rotation, background, selection,
// a board closed) becomes an insert, modify or delete of one node, named by
// a node path ("WBItem ID=7/Doc/Page Id=2/Obj ID=40") and written through
// the frame writer. Inward, the document received at the join and every
// node change after it are applied to the boards through the set
// controller and each board's controller.
//
// Objects are kept upright on this side (y grows upwards on a page) and
// top-down in the shared document: what is read is mirrored on the page
// height, and what is written is mirrored back first, so that every client
// sees an object in the same place. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "MultiWhiteBoard/WBInterfaces.h"

class CMultiWBController;
class CWBController;
class IXMLDocMsgWriter;
class TiXmlElement;

class CMultiWBMsgParser : public IMultiWBMsgParser {
public:
    CMultiWBMsgParser() = default;
    ~CMultiWBMsgParser() override = default;
    CMultiWBMsgParser(CMultiWBMsgParser const&) = delete;
    CMultiWBMsgParser& operator=(CMultiWBMsgParser const&) = delete;

    // The controller, the writer and the file manager are needed.
    bool Init(IWMultiWBView* view, CMultiWBController* controller, IXMLDocMsgWriter* writer,
              IWMultiFileManager* fileManager);
    void Release();

    // Splits the first component of `path` in place: its name, and the
    // attribute and value of "Name Attr=Value" (null when absent). Returns
    // the rest after the first "/", or null when there is none (also for an
    // empty path or a missing output).
    static char* ParsePath(char* path, char** name, char** attribute, char** value);

    // Outward.
    bool OnDocOpened(uint32_t wbID, bool files) override;
    bool OnAddFileItem(uint32_t wbID, GUID const& file, uint32_t checkCode, uint16_t appID,
                       char const* addrLink) override;
    bool OnRemoveFile(uint32_t wbID, GUID const& file) override;
    bool OnAddObject(uint32_t wbID, int page, CWBObject* object) override;
    bool OnRemoveObject(uint32_t wbID, int page, CWBObject* object) override;
    bool OnModifyObject(uint32_t wbID, int page, CWBObject* object) override;
    bool OnModifyTool(uint32_t wbID, int zoom, int page) override;
    bool OnModifyScroll(uint32_t wbID, int page, WB_CONTROL_SCROLL scroll) override;
    bool OnModifyIndicator(uint32_t wbID, int x, int y) override;
    bool OnAction(uint32_t wbID, char const* name) override;
    bool OnRotateDoc(uint32_t wbID, int angle) override;
    bool OnSetViewBkColor(uint32_t wbID, int index) override;
    bool OnActiveWB(uint32_t wbID);
    bool OnCloseWB(uint32_t wbID);
    bool OnInitServerDoc();
    bool OnClearWB();
    bool DelWBNode(uint32_t wbID);

    // Inward.
    bool OnClearDoc() override;
    bool OnGetDocRep(char* text, uint32_t size) override;
    bool OnInsertDocNode(uint8_t first, uint8_t second, char* path, char* name, char* xml) override;
    bool OnModifyDocNode(char* path, char* xml) override;
    bool OnDelDocNode(char* path) override;

    bool SelectionSeen() const { return m_bSelSeen; }

    // The compact text of an element, as written to the server.
    static std::string Print(TiXmlElement const& element);

private:
    bool LoadWBElement(TiXmlElement* element);
    bool LoadSelElement(TiXmlElement* element);
    bool LoadDocElement(uint32_t wbID, TiXmlElement* element);
    bool LoadFileListElement(uint32_t wbID, TiXmlElement* element);
    bool LoadWBFileElement(uint32_t wbID, TiXmlElement* element);
    bool LoadToolElement(uint32_t wbID, TiXmlElement* element);
    bool LoadRotateElement(uint32_t wbID, TiXmlElement* element);
    bool LoadBkColorElement(uint32_t wbID, TiXmlElement* element);
    bool LoadIndicatorElement(uint32_t wbID, TiXmlElement* element);
    bool LoadScrollElement(uint32_t wbID, TiXmlElement* element);
    bool LoadActionElement(uint32_t wbID, TiXmlElement* element);
    bool InsertWBDocNode(uint32_t wbID, char* rest, char const* xml);
    bool InsertWBFileNode(uint32_t wbID, char const* xml);
    bool ModifyWBDocNode(uint32_t wbID, char* rest, char const* xml);
    // Whether shared page, zoom, rotation and colour apply to the board.
    bool Follows(CWBController* board) const;
    bool Modify(std::string const& path, TiXmlElement const& element);
    bool Insert(std::string const& path, TiXmlElement const& element, uint8_t second = 0);
    bool Delete(std::string const& path);
    // The object's text as the shared document holds it (top-down).
    bool ObjectText(uint32_t wbID, CWBObject* object, std::string& out);

    CMultiWBController* m_pController = nullptr;
    IWMultiWBView* m_pView = nullptr;
    IXMLDocMsgWriter* m_pWriter = nullptr;
    IWMultiFileManager* m_pFileManager = nullptr;
    bool m_bSelSeen = false;
};

// "WBItem ID=%d" and the like: board ids as signed 32-bit numbers.
std::string WBItemPath(uint32_t wbID);
