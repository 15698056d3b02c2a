// The user-interface callbacks that the conference procedures report to.
// The bridge implements them; every call comes on the main thread. The
// procedures ignore the answers of OnNeedUpdate and InputRoomPassword.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct RoomInfo;

class IActionNotify {
public:
    // 0 for success, else the result code of the procedure.
    virtual void OnActionResult(int code) = 0;

protected:
    ~IActionNotify() = default;
};

class ILoginActionNotify : public IActionNotify {
public:
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    virtual void OnNotNeedUpdate() = 0;
    virtual bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion,
                              std::list<std::string>& downloadUrls) = 0;

protected:
    ~ILoginActionNotify() = default;
};

class ISelectRoomNotify : public IActionNotify {
public:
    virtual void OnSessionClosed() = 0;
    virtual void LoadRoomList(std::list<RoomInfo>& rooms) = 0;
    virtual void ResetRoomList() = 0;

protected:
    ~ISelectRoomNotify() = default;
};

class IStartupRoomNotify : public IActionNotify {
public:
    virtual void OnUserCancel() = 0;
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    virtual void OnState(int step) = 0;
    virtual bool InputRoomPassword(std::string const& text) = 0;
    virtual bool OnNeedUpdate(int8_t mustUpdate, std::string newVersion,
                              std::list<std::string>& downloadUrls) = 0;

protected:
    ~IStartupRoomNotify() = default;
};
