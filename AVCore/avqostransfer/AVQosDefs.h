// Records and callback interfaces shared by the QoS transfer library and its users.
#pragma once

#include <cstdint>

namespace AVQOS_TRANSFER {

// Media types of the media interfaces.
constexpr int QOS_MEDIA_AUDIO = 1;
constexpr int QOS_MEDIA_VIDEO = 2;

// Loss record handed between the parser, the clients, the FEC adaptation and the owners.
struct AVQosState {
    uint8_t overload;  // residual loss >= 3 % that the sender's FEC cannot cover
    uint32_t bitrate;  // kbit/s over the report window
    uint32_t plr;      // data-unit loss, percent
    uint32_t pld;      // longest run of lost data units
    uint32_t fplr;     // data frames still missing after FEC, percent
    uint32_t bc;       // receivers a relay summarises (0 from a client)
    uint32_t bovr;     // percent of those receivers in overload
    uint32_t bplr;     // their plr, averaged
    uint32_t bpld;     // their pld, averaged
    uint32_t bfplr;    // their fplr, averaged
};

// Receives what CAVQosMsgParser::Parse reads.
class IAVQosMsgProcessor {
public:
    virtual int8_t OnDataUnit(int K, int R, uint16_t seq, uint8_t* frames, int frameCount, uint32_t frameLen,
                              uint32_t p1, uint32_t p2) = 0;
    virtual void OnState(AVQosState& state, uint16_t seq, uint32_t p1, uint32_t p2) = 0;
    virtual void OnVideoWndWidth(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) = 0;

protected:
    virtual ~IAVQosMsgProcessor() = default;
};

// Implemented by the owner of a client: puts finished units on the wire.
class IAVQosMsgCallback {
public:
    // A state or window-size unit.
    virtual void OnQosData(uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) = 0;
    // A data unit; mediaType 1 audio, 2 video.
    virtual void OnDataUnit(int mediaType, uint8_t* data, uint32_t len, uint32_t p1, uint32_t p2) = 0;

protected:
    virtual ~IAVQosMsgCallback() = default;
};

// For the media sender: feedback about its stream.
class IAVQosStateCallback {
public:
    virtual void OnQosState(AVQosState* state, uint32_t p1, uint32_t p2) = 0;
    virtual void OnVideoWndSize(uint16_t width, uint16_t height, uint32_t p1, uint32_t p2) = 0;

protected:
    virtual ~IAVQosStateCallback() = default;
};

// For the media receiver: restored samples.
class IAVQosSampleCallback {
public:
    virtual void OnAudioSample(uint8_t* data, uint32_t len, uint32_t fromID, uint32_t fromParam) = 0;
    virtual void OnVideoSample(uint8_t* data, uint32_t len, uint32_t fromID, uint32_t fromParam) = 0;

protected:
    virtual ~IAVQosSampleCallback() = default;
};

// Data frames the FEC decoder hands on, in order.
class IFecDecoderCallback {
public:
    virtual void OnFrameCallback(uint8_t* payload, uint32_t len, uint16_t group, uint8_t index) = 0;

protected:
    virtual ~IFecDecoderCallback() = default;
};

// Full frames of the frame packer.
class IFramePacketCallback {
public:
    virtual void OnFramePacket(uint8_t* frame, uint32_t len) = 0;

protected:
    virtual ~IFramePacketCallback() = default;
};

// Whole samples of the frame unpacker; key is 1 for a sample that began with a key-start segment.
class IFrameUnPackCallback {
public:
    virtual void OnSample(signed char key, uint8_t* data, uint32_t len) = 0;

protected:
    virtual ~IFrameUnPackCallback() = default;
};

// New FEC group parameters chosen by the adaptation.
class IFECAdjustNotify {
public:
    virtual void OnFECParam(int K, int R, int frameLen) = 0;

protected:
    virtual ~IFECAdjustNotify() = default;
};

}  // namespace AVQOS_TRANSFER
