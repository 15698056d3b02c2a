// The optional client-to-client transfer component (CLSID_C2CTransfer,
// IID_IC2CTransfer) as the media transport calls it, and the callbacks it
// would make. No module provides it: the media transport asks for it once,
// logs that it is missing and works without it.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/FrameUnknown.h"

class IC2CTransferNotify {
public:
    // Post to the component's control thread (messages 201, 202).
    virtual HRESULT OnRecvFromC2C(uint32_t userID, uint8_t mediaType, uint8_t mediaID, bool receiving) = 0;
    virtual HRESULT OnSendToC2C(uint32_t userID, uint8_t mediaType, uint8_t mediaID, bool sending) = 0;
    // A data unit that came through the component; any thread.
    virtual HRESULT OnResData(uint32_t userID, uint8_t mediaType, uint8_t mediaID, uint8_t* data,
                              uint16_t length) = 0;

protected:
    ~IC2CTransferNotify() = default;
};

class IC2CTransfer : public IUnknown {
public:
    virtual HRESULT C2CLogin(GUID const* conference, uint32_t localUserID, char const* multicastGroup,
                             uint32_t port, IC2CTransferNotify* notify) = 0;
    virtual HRESULT C2CLogout() = 0;
    virtual HRESULT C2COpenChannel(uint32_t userID, uint8_t mediaType, uint8_t mediaID) = 0;
    virtual HRESULT C2CCloseChannel(uint32_t userID, uint8_t mediaType, uint8_t mediaID) = 0;
    virtual HRESULT C2CSendData(uint32_t userID, uint8_t mediaType, uint8_t mediaID, uint8_t* data,
                                uint16_t length) = 0;

protected:
    ~IC2CTransfer() = default;
};

namespace WMultiAVMP {
// What C2CLogin is given: an administratively scoped group and port.
constexpr char kC2CMulticastGroup[] = "239.255.88.88";
constexpr uint32_t kC2CPort = 8888;
}  // namespace WMultiAVMP
