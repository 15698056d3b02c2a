// The services the whiteboard model reports to, implemented higher up: the
// board views (IWMultiWBView), the shared-document mapping
// (IMultiWBMsgParser) and the whiteboard file manager (IWMultiFileManager,
// which reports back through IWMultiFileNotify); with the file record
// WBFILEITEM and the document-sharing setting. Operations are in slot order.
// Everything is called on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "MultiWhiteBoard/WBDef.h"
#include "framecore/zarivuve/WGuid.h"

class CWBObject;

// One file of the board set. Texts are UTF-8, cut to 255 bytes and a
// terminator.
struct WBFILEITEM {
    uint32_t dwWBID;
    // SendFile, TransferSubFile and LoadStream name a file by this value alone, without a board
    // number.
    GUID guidFile;
    char szFolder[256];  // ends with its separator
    char szFileName[256];
    char szExName[256];
    char szDocName[256];
    uint8_t bMainFile;
    uint8_t bTemporary;
    uint8_t bSaveInServer;
    uint16_t wSubFileCount;
    uint8_t bLimitRange;
    uint8_t bUpload;
    uint32_t dwTransferID;
};

// Most operations name a board by its ID, while GetWBIndex and GetWBID convert between ID and
// position. The operations are pure, so an implementation has to supply them all before it can be
// created. A new operation put in the middle shifts the slots of those after it.
class IWMultiWBView {
public:
    virtual void Enable(int8_t enable, int8_t enableDoc, int8_t enableSave) = 0;
    virtual void SetFollowPage(int8_t follow) = 0;
    virtual void UpdateToolBar(uint32_t wbID) = 0;
    virtual void SetCurZoom(uint32_t wbID, int zoom) = 0;
    virtual void SetTotalPage(uint32_t wbID, int total) = 0;
    virtual void SetCurPage(uint32_t wbID, int page) = 0;
    virtual void SetMessage(uint32_t wbID, char const* text) = 0;
    virtual void SetProgress(uint32_t wbID, int percent) = 0;
    virtual void SetCurTool(uint32_t wbID, WB_DRAW_TOOLS tool) = 0;
    // The handle is untyped, so the caller has to know which window type the view hands out before
    // casting it.
    virtual void* GetWndHandle(uint32_t wbID) = 0;
    virtual void GetWndSize(uint32_t wbID, tagSIZE& size) = 0;
    virtual void UpdateRect(uint32_t wbID, tagRECT const& rect, int8_t erase) = 0;
    virtual void SetViewSize(uint32_t wbID, tagSIZE const& size) = 0;
    virtual void GetViewSize(uint32_t wbID, tagSIZE& size) = 0;
    virtual void GetViewOrg(uint32_t wbID, tagPOINT& origin) = 0;
    virtual void UpdateDocument(uint32_t wbID) = 0;
    virtual void NextAnimation(uint32_t wbID) = 0;
    virtual int GetWBIndex(uint32_t wbID) = 0;
    virtual uint32_t GetWBID(int index) = 0;
    virtual uint32_t GetWBCount() = 0;
    virtual void ClearWB() = 0;
    virtual void ActiveWB(uint32_t wbID) = 0;
    virtual void CloseWB(uint32_t wbID) = 0;
    virtual bool AddWB(uint32_t wbID, char const* name, int docType) = 0;
    virtual void SetScrollPosition(uint32_t wbID, tagPOINT position) = 0;
    virtual void SetScrollRealPosition(uint32_t wbID, tagPOINT position, int8_t send) = 0;
    virtual void GetScrollRealPosition(uint32_t wbID, tagPOINT& position) = 0;
    virtual uint32_t MessageBox(char const* text, uint32_t type) = 0;
    // The ID is 64 bits wide here and 32 bits elsewhere in this class. An override has to repeat
    // uint64_t, or it declares a separate function and leaves the class abstract.
    virtual void WrongFormat(uint64_t wbID) = 0;
    virtual void OnUpdateViewBkColor(uint32_t wbID, int index) = 0;
    // Carries in one call what SetTotalPage, SetCurPage, SetCurZoom, SetMessage and SetProgress
    // carry singly. The size is a non-const reference, so an implementation can change the
    // caller's value.
    virtual void InitView(uint32_t wbID, int totalPages, int page, int zoom, tagSIZE& size,
                          char const* message, int progress, int colourIndex) = 0;
    // Declared after the operations so that they keep the first slots.
    virtual ~IWMultiWBView() = default;
};

// The outgoing side of a board: each kind of local change has its own call, with the board ID
// first where one board is meant. OnClearDoc and the document node calls take no board ID.
class IMultiWBMsgParser {
public:
    virtual bool OnDocOpened(uint32_t wbID, bool files) = 0;
    // Passes on the check code, application ID and link that OnSendFileRep delivers after an
    // upload. RecvFile needs the same three values to fetch the file elsewhere.
    virtual bool OnAddFileItem(uint32_t wbID, GUID const& file, uint32_t checkCode, uint16_t appID,
                               char const* addrLink) = 0;
    virtual bool OnRemoveFile(uint32_t wbID, GUID const& file) = 0;
    virtual bool OnAddObject(uint32_t wbID, int page, CWBObject* object) = 0;
    virtual bool OnRemoveObject(uint32_t wbID, int page, CWBObject* object) = 0;
    virtual bool OnModifyObject(uint32_t wbID, int page, CWBObject* object) = 0;
    virtual bool OnModifyTool(uint32_t wbID, int zoom, int page) = 0;
    virtual bool OnModifyScroll(uint32_t wbID, int page, WB_CONTROL_SCROLL scroll) = 0;
    virtual bool OnModifyIndicator(uint32_t wbID, int x, int y) = 0;
    virtual bool OnAction(uint32_t wbID, char const* name) = 0;
    virtual bool OnRotateDoc(uint32_t wbID, int angle) = 0;
    virtual bool OnSetViewBkColor(uint32_t wbID, int index) = 0;
    virtual bool OnClearDoc() = 0;
    // The text goes into the caller's buffer, whose capacity is passed in size.
    virtual bool OnGetDocRep(char* text, uint32_t size) = 0;
    // The texts are pointers to non-const char, so string literals and c_str() results cannot be
    // passed directly; the caller needs writable buffers.
    virtual bool OnInsertDocNode(uint8_t a, uint8_t b, char* path, char* name, char* xml) = 0;
    virtual bool OnModifyDocNode(char* path, char* xml) = 0;
    virtual bool OnDelDocNode(char* path) = 0;
    virtual ~IMultiWBMsgParser() = default;
};

// Files enter by AddLocalMainFile or AddLocalFile when they are on this machine, and by RecvFile
// when they have to be fetched. SendFile is given no path or board, so the file has to be added
// before it is sent.
class IWMultiFileManager {
public:
    virtual bool AddLocalMainFile(uint32_t wbID, GUID const& file, int8_t temporary, uint16_t subFileCount,
                                  char const* folder, char const* fileName, char const* documentName,
                                  char const* extension) = 0;
    virtual bool AddLocalFile(uint32_t wbID, GUID const& file, int8_t temporary, char const* folder,
                              char const* fileName) = 0;
    virtual bool RecvFile(uint32_t wbID, GUID const& file, int8_t mainFile, int8_t limitRange,
                          char const* addrLink, uint16_t appID, uint32_t checkCode) = 0;
    virtual bool SendFile(GUID const& file) = 0;
    // The two overloads differ only in the argument type. A derived class that declares just one
    // of them hides the other from calls made through that class.
    virtual void RemoveFile(GUID const& file) = 0;
    virtual void RemoveFile(uint32_t wbID) = 0;
    virtual void TransferSubFile(GUID const& file, int index) = 0;
    virtual bool GetFileList(uint32_t wbID, std::vector<WBFILEITEM>& out) = 0;
    // The local path of the file that holds the stream; "" when there is
    // none.
    virtual std::string LoadStream(GUID const& file, char const* name, uint32_t position,
                                   uint32_t length) = 0;
    // Hands out a copy of the record, so later changes to the manager's own record do not show in
    // it. The four text arrays alone make it over 1,024 bytes.
    virtual bool GetFileItem(GUID const& file, WBFILEITEM& out) = 0;
    virtual bool GetFilePathName(GUID const& file, char const* name, char* out, uint32_t size) = 0;
    virtual ~IWMultiFileManager() = default;
};

// Every call carries both board and file, so one receiver can serve several boards. The upload
// argument tells the two directions of a transfer apart.
class IWMultiFileNotify {
public:
    virtual void OnGetSubFile(uint32_t wbID, GUID const& file, uint32_t index, WSUBFILEITEM* item) = 0;
    virtual void OnFileError(uint32_t wbID, GUID const& file, int8_t upload) = 0;
    virtual void OnFileFinished(uint32_t wbID, GUID const& file, int8_t upload) = 0;
    // The total comes before the amount done. With total 400 and done 100, the share for
    // SetProgress is 25 percent; a total of 0 has to be handled before dividing.
    virtual void OnFileProgress(uint32_t wbID, GUID const& file, int8_t upload, uint32_t total,
                                uint32_t done) = 0;
    // The order is check code, application ID, link, as in OnAddFileItem. RecvFile takes the same
    // values in reverse order, so they cannot be forwarded there position by position.
    virtual void OnSendFileRep(uint32_t wbID, GUID const& file, uint32_t checkCode, uint16_t appID,
                               char const* addrLink) = 0;
    virtual ~IWMultiFileNotify() = default;
};
