// Public face of the QoS transfer library: the sending and receiving clients, the relay-side
// endpoint and the eight functions that create and destroy them.
#pragma once

#include <cstdint>

#include "AVCore/avqostransfer/AVQosDefs.h"
#include "framecore/zarivuve/WBaseDefs.h"

namespace AVQOS_TRANSFER {

class IAVQosClientS {
public:
    virtual HRESULT SetCallback(IAVQosMsgCallback* msg, IAVQosStateCallback* state) = 0;
    // duration in ms, 0 when the owner has none. Audio samples over 1,000 bytes are refused.
    virtual HRESULT WriteAudioSample(uint8_t* data, uint32_t len, uint32_t duration) = 0;
    virtual HRESULT WriteVideoSample(uint8_t* data, uint32_t len, signed char key) = 0;
    // The content of a media-channel QoS message.
    virtual HRESULT WriteQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) = 0;
    virtual HRESULT GetQosState(AVQosState* out) = 0;
    virtual HRESULT SetFEC(signed char automatic, int K, int R) = 0;
    virtual ~IAVQosClientS() = default;
};

class IAVQosClientR {
public:
    virtual HRESULT SetCallback(IAVQosMsgCallback* msg, IAVQosSampleCallback* sample) = 0;
    virtual HRESULT WriteDataUnit(uint8_t* data, uint32_t len) = 0;
    virtual HRESULT WriteQosData(uint8_t* data, uint32_t len) = 0;
    virtual HRESULT GetQosState(AVQosState* out) = 0;
    virtual HRESULT GetProperty(int* mediaType, uint32_t* fromID, uint32_t* fromParam) = 0;
    virtual HRESULT SetVideoWndSize(uint16_t width, uint16_t height) = 0;
    virtual ~IAVQosClientR() = default;
};

class IAVQosServer {
public:
    virtual HRESULT SetCallback(IAVQosMsgCallback* callback) = 0;
    // A data unit from the sender (p1, p2: the sender's ids).
    virtual HRESULT WriteDataUnit(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) = 0;
    // A state or window-size unit from a receiver (p1, p2: its toID and toParam).
    virtual HRESULT WriteQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) = 0;
    virtual HRESULT AddReceiver(uint32_t toID, uint32_t toParam) = 0;
    virtual HRESULT RemoveReceiver(uint32_t toID, uint32_t toParam) = 0;
    virtual HRESULT PauseReceiver(uint32_t toID, uint32_t toParam, signed char pause) = 0;
    virtual HRESULT GetReceiverQosState(AVQosState* out, uint32_t toID, uint32_t toParam) = 0;
    virtual HRESULT GetSenderQosState(AVQosState* out) = 0;
    virtual ~IAVQosServer() = default;
};

// Starts the library (counted); both arguments are ignored. Always true.
bool AVQosInit(void* reserved, signed char reserved2);
// Stops it at the last matching call: deletes what is left and saves the settings file.
void AVQosRelease();
IAVQosClientS* AVQosCreateClientS(int mediaType, uint32_t toID, uint32_t toParam);
void AVQosDestroyClientS(IAVQosClientS* client);
IAVQosClientR* AVQosCreateClientR(int mediaType, uint32_t fromID, uint32_t fromParam);
void AVQosDestroyClientR(IAVQosClientR* client);
IAVQosServer* AVQosCreateServer(int mediaType);
void AVQosDestroyServer(IAVQosServer* server);

}  // namespace AVQOS_TRANSFER
