// The conference command reader: unpacks one received session payload,
// parses it and calls the one callback that belongs to the command (for the
// user and room state commands, one per field present). Commands that lack a
// mandatory element, unknown ids and ids the client does not read are
// dropped without a call. Main thread only; one reader per session event
// processor.
#pragma once

#include <cstdint>

#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"
#include "meetingcore/protocol/IConfMsgReadCallback.h"

class TiXmlElement;

class ConfMsgParser : public CXmlMsgIOPack {
public:
    // Ready to read: the reader never sends, so it is initialised with a
    // sink that refuses every send.
    ConfMsgParser();
    ~ConfMsgParser() override;

    // Initialises the packer again after Release.
    bool Init();

    // Always 0.
    int ProcessMsg(unsigned char* data, unsigned int length, IConfMsgReadCallback* callback);

private:
    void ReadFront(uint16_t id, TiXmlElement* cmd);
    void ReadFrontUserLoginRep(TiXmlElement* cmd);
    void ReadFrontRoomListRep(TiXmlElement* cmd);
    void ReadFrontRoomLoginRep(TiXmlElement* cmd);

    void ReadRoom(uint16_t id, TiXmlElement* cmd);
    void ReadLoginRep(TiXmlElement* cmd);
    void ReadUserList(TiXmlElement* cmd, bool online);
    void ReadOnlineUsers(TiXmlElement* cmd);
    void ReadOfflineUsers(TiXmlElement* cmd);
    void ReadSilentNotify(TiXmlElement* cmd);
    void ReadRoomLockedWaiting(TiXmlElement* cmd);
    void ReadUserLeave(TiXmlElement* cmd);
    void ReadUserKicked(TiXmlElement* cmd);
    void ReadCloseRoom(TiXmlElement* cmd);
    void ReadUserAVInfo(TiXmlElement* cmd);
    void ReadUserState(TiXmlElement* cmd);
    void ReadAllowKnock(TiXmlElement* cmd);
    void ReadKnockUser(TiXmlElement* cmd);
    void ReadSysMsg(TiXmlElement* cmd);
    void ReadChairRightRet(TiXmlElement* cmd);

    void ReadRoomSwitches(TiXmlElement* cmd);
    void ReadChatMsg(TiXmlElement* cmd);
    void ReadWndState(TiXmlElement* cmd);
    void ReadMeetingChar(TiXmlElement* cmd);
    void ReadSendFile(TiXmlElement* cmd);
    void ReadAVMixParam(TiXmlElement* cmd);
    void ReadOSDParam(TiXmlElement* cmd);
    void ReadCreateGroupRoom(TiXmlElement* cmd);
    void ReadEnterGroupRoom(TiXmlElement* cmd);
    void ReadCloseGroupRoom(TiXmlElement* cmd);
    void ReadEnterMainRoom(TiXmlElement* cmd);

    void ReadRelay(TiXmlElement* cmd);

    IConfMsgReadCallback* m_pReadCallback = nullptr;
};
