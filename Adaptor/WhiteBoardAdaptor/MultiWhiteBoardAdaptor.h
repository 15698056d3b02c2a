// MultiWhiteBoardAdaptor: the meeting window's way to the room's
// whiteboards: it has the conference core (re)create the board set for a
// view delegate, wraps the component's operations (open, save, close,
// settings), and hands the set's controller to MultiWBControllerOcAdaptor,
// which wraps the eight controller operations the windows use (page, zoom,
// background colour, the active board).
//
// The component keeps the address of the adaptor object given to Create
// (MultiWBControllerCppAdaptor) and the view delegate it fetched from it,
// so that object and the delegate it holds stay alive for the process, also
// after the MultiWhiteBoardAdaptor went. The whiteboard and its controller
// are borrowed: once the container no longer holds the whiteboard a
// successful create: returned (room exit), every message answers as before
// create: (-1, NO, null) and calls nothing, and the controller wrapper does
// nothing. A failed create: leaves no controller (the old boards were
// destroyed by it).
//
// Main thread only; the component calls the delegate on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Adaptor/FileManagerAdaptor/FileManagerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"

class CConfDataContainer;
class IWMultiWhiteBoard;
class MultiWBViewProtocol;
class MultiWBControllerCppAdaptor;

// WBDocShareSetting: how a board's main file is shared.
class WBDocShareSettingObj {
public:
    int64_t nOutType = 0;
    BOOL bSaveNotify = 0;
    BOOL bSaveInServer = 0;
};

class MultiWBControllerOcAdaptor {
public:
    // `current` is where the container keeps its whiteboard.
    explicit MultiWBControllerOcAdaptor(IWMultiWhiteBoard* const* current);

    // The controller (an IWMultiWBController*) while the whiteboard it came
    // with is the container's; else null.
    void* vptr_IMultiWBController() const;
    void setController(void* controller, IWMultiWhiteBoard* whiteBoard);

    // -1 without a controller (as the component's fit-width zoom).
    int32_t getWBDocType(uint64_t wbID);
    int32_t getTotalPage(uint64_t wbID);
    int32_t getCurPage(uint64_t wbID);
    int32_t getCurZoom(uint64_t wbID);
    // Nothing without a controller.
    void setCurPage(uint64_t wbID, int32_t nPage);
    void setCurZoom(uint64_t wbID, int32_t nZoom);
    void setViewBkColor(uint64_t wbID, int32_t ncolor);
    void setActiveWB(uint64_t wbID);

private:
    IWMultiWhiteBoard* const* m_ppCurrent;
    void* m_pController = nullptr;
    IWMultiWhiteBoard* m_pWhiteBoard = nullptr;
};

class MultiWhiteBoardAdaptor {
public:
    // init: the controller wrapper and the component's adaptor object.
    explicit MultiWhiteBoardAdaptor(CConfDataContainer* container = nullptr);
    // The component's adaptor object stays (the component keeps its address).
    ~MultiWhiteBoardAdaptor();
    MultiWhiteBoardAdaptor(const MultiWhiteBoardAdaptor&) = delete;
    MultiWhiteBoardAdaptor& operator=(const MultiWhiteBoardAdaptor&) = delete;

    const std::shared_ptr<MultiWBControllerOcAdaptor>& adaptor_MultiWBControllerOcAdaptor() const {
        return m_pOcAdaptor;
    }
    MultiWBControllerCppAdaptor* adaptor_MultiWBControllerCppAdaptor() const { return m_pCppAdaptor; }
    // The whiteboard of the last successful create:, while the container
    // still holds it; else null.
    IWMultiWhiteBoard* p_IMultiWhiteBoard() const;

    // The delegate (held from now on) gets the board set's view messages;
    // YES when the core made the board set.
    BOOL create(const std::shared_ptr<MultiWBViewProtocol>& delegate);

    int64_t setMaxCount(uint64_t count);
    int64_t clear();
    // The new board's id, -1 (all bits) without a whiteboard.
    uint64_t open(const std::string& path);
    // -1 also when the mirror's GUID texts are malformed.
    uint64_t openWithFileListItem(const std::shared_ptr<WFILELISTITEMObj>& item);
    int64_t save(uint64_t wbID, uint64_t dwSaveType, const std::string& wszSavePath);
    int64_t close(uint64_t wbID);
    void* getHwnd();
    int64_t setAccessMode(uint64_t mode);
    int64_t setLanguage(int32_t language);
    // -1 also for a malformed GUID text.
    int64_t setParentGuid(const std::string& guid);
    // The open-file filter; nullopt without a whiteboard or for an empty one.
    std::optional<std::string> getFileFilter();
    BOOL isSupportFileExName(const std::string& extension);
    int64_t setDocShareSetting(const std::shared_ptr<WBDocShareSettingObj>& setting);
    int64_t setFileFixedFolder(const std::string& folder);

private:
    CConfDataContainer* m_pContainer;
    std::shared_ptr<MultiWBControllerOcAdaptor> m_pOcAdaptor;
    MultiWBControllerCppAdaptor* m_pCppAdaptor;
    IWMultiWhiteBoard* m_pWhiteBoard = nullptr;
};
