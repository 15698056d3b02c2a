// A room user's video channels (one per camera), keyed by channel id.
// Embedded in every RoomUserInfo, so it is copied with the record. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "meetingcore/records/StateValues.h"

// Where ClearStateDone says that channels are no longer published: the
// conference command writer (IConfMsgWriter) in the client.
class IVideoStateWriter {
public:
    virtual void WriteUserVideoState(unsigned int userID, unsigned char channelID, unsigned char state) = 0;

protected:
    ~IVideoStateWriter() = default;
};

struct VideoChannel {
    int32_t nCapDevIndex = 0;  // capture device on the publishing computer
    int32_t nOperation = 0;    // operation code carried with the channel
    uint8_t bID = 0;           // channel (media) id, the key of the table
    uint8_t bState = 0;        // a VideoState value
    uint8_t bHasVideo = 0;     // a capture is running
    uint8_t bRecvVideo = 0;    // this client receives the channel
    std::string strName;

    bool operator==(const VideoChannel&) const = default;
};

class CVideoChannelManager {
public:
    CVideoChannelManager() = default;
    CVideoChannelManager(const CVideoChannelManager&) = default;
    CVideoChannelManager& operator=(const CVideoChannelManager&) = default;
    virtual ~CVideoChannelManager() = default;

    virtual bool IsRecvVideo(uint8_t id);
    virtual bool IsRecvVideo();
    virtual void AddChannel(VideoChannel& channel);
    virtual void RemoveChannel(uint8_t id);
    virtual void Clear();
    // Tells the room that every published channel of this user is no longer
    // published; the table itself stays as it is.
    virtual void ClearStateDone(uint32_t userID);
    virtual bool ModifyChannel(uint8_t id, VideoChannel& channel);
    virtual bool GetChannel(uint8_t id, VideoChannel& channel);
    // 255 when the channel is unknown.
    virtual uint8_t GetChannelState(uint8_t id);
    virtual bool SetChannelState(uint8_t id, uint8_t state);
    virtual bool SetChannelDevIndex(uint8_t id, int index);
    virtual bool HasStateDone();
    virtual uint32_t GetChannelCount();
    virtual std::map<uint32_t, VideoChannel>& GetChannelMap();

    // The protocol writer ClearStateDone writes through: the data container
    // sets its own writer at start-up and clears it at shutdown. Without one,
    // ClearStateDone sends nothing.
    static void SetMsgWriter(IVideoStateWriter* writer);
    static IVideoStateWriter* GetMsgWriter();

    // The current virtual video device; kept for the user interface only.
    int32_t m_nCurVirtualDev = -1;

private:
    std::map<uint32_t, VideoChannel> m_mapChannel;
};
