// The one interface through which the conference procedures receive
// everything that happens asynchronously: the decoded commands of their
// sessions (IConfMsgReadCallback), the session events, the results of
// components and services, and the file-list events. Every operation does
// nothing by default, so a procedure overrides only what it needs. All calls
// come on the main thread.
#pragma once

#include <cstdint>

#include "FileManager/IFileManager.h"
#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/dispatch/ConfMsgReadCallbackFwd.h"

class IPicutreAttrib {
public:
    virtual int GetImageSize(uint32_t /*width*/, uint32_t /*height*/) { return 1; }

protected:
    ~IPicutreAttrib() = default;
};

class IConfEventCallback : public IConfMsgReadCallback, public IPicutreAttrib {
public:
    // Session events (0x1005 is the break of the connection).
    virtual void OnSessionReconnecting(uint16_t /*sessionId*/) {}
    virtual void OnSessionReconnected(uint16_t /*sessionId*/) {}
    virtual void OnSessionCreateFailed(uint16_t /*sessionId*/) {}
    virtual void OnSessionClosed(uint16_t /*sessionId*/) {}
    virtual void OnSessionCreated(uint16_t /*sessionId*/) {}
    // Message 1128.
    virtual void OnTimer(uint32_t /*timerId*/) {}
    // Message 203: 0 the media login succeeded, 4097 it failed.
    virtual void OnAVMPLoginResult(int /*result*/) {}
    // Message 210.
    virtual void OnCMNotify(uint64_t /*wParam*/, int64_t /*lParam*/) {}
    // Message 208: the file server's login result.
    virtual void OnFileServerLoginResult(int /*result*/) {}
    // File-list events.
    virtual void OnAddFile(WFILELISTITEM const* /*item*/) {}
    virtual void OnDelFile(GUID const* /*file*/) {}
    virtual void OnAddDir(WFILELISTITEM const* /*item*/) {}
    virtual void OnDelDir(GUID const* /*dir*/) {}
    virtual void OnRenameRep(GUID const& /*file*/, wchar_t const* /*newName*/, uint16_t /*result*/) {}
    virtual void OnMoveFileRep(GUID const& /*file*/, GUID const& /*newParent*/, uint16_t /*result*/) {}
    // Message 209: the result of the update check.
    virtual void OnUpdateResult(int /*result*/) {}
    // Messages 217 and 218.
    virtual void OnUploadNotify(uint32_t /*wParam*/, uint32_t /*lParam*/) {}
    virtual void OnDownLoadNotify(uint32_t /*wParam*/, uint32_t /*lParam*/) {}
    virtual void OnVNCViewChangeNotify(uint32_t /*wParam*/, uint32_t /*lParam*/) {}
    int GetImageSize(uint32_t /*width*/, uint32_t /*height*/) override { return 1; }
    // Messages 220-224; no handler delivers them.
    virtual void OnRegResult(int /*result*/) {}
    virtual void OnLoginResult(int /*result*/) {}
    virtual void OnAddMeetingResult(int /*result*/) {}
    virtual void OnMeetingLstResult(int /*result*/) {}
    virtual void OnDelMeestingResult(int /*result*/) {}
};
