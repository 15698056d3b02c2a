// Expected server texts for the tests, written from the wire tables.
#pragma once

#include <cstdint>
#include <string>

namespace LOCALSERVICE::test {

// A reply holding nothing but a result code, with no ver attribute. Result(30003, 7) gives the
// text a list request gets when its result is forced to 7.
inline std::string Result(uint16_t id, int result) {
    return "<cmd id=\"" + std::to_string(id) + "\"><Result val=\"" + std::to_string(result) + "\"/></cmd>";
}

// The refused room login differs from Result(6601, ...) by its ver attribute, so the two cannot
// stand in for each other in a comparison.
inline std::string LoginRefused(int result) {
    return "<cmd id=\"6601\" ver=\"1.2\"><Result val=\"" + std::to_string(result) + "\"/></cmd>";
}

// A fragment and not a whole command: LoginOk places it inside RoomInfo, right after CurTime. It
// has no "*", so a changed default in the service has to be changed here as well.
inline std::string RoomConfigDefaults() {
    return "<RoomConfig><EnableWB val=\"1\"/><EnableWeb val=\"1\"/><EnableApp val=\"1\"/><EnableMedia "
           "val=\"1\"/>"
           "<EnableChat val=\"1\"/><EnableFile val=\"1\"/><EnableVote val=\"1\"/><EnablePhoneInvite "
           "val=\"1\"/>"
           "<EnableAudio val=\"1\"/><EnableVideo val=\"1\"/><EnableMultiVideo val=\"0\"/><EnableDualDisp "
           "val=\"0\"/>"
           "<EnableAVMix val=\"0\"/><WndMode val=\"0\"/><AudioBrdCount val=\"16\"/><VideoBrdCount "
           "val=\"16\"/>"
           "<VideoRcvCountChair val=\"16\"/><VideoRcvCountAttender val=\"16\"/><VideoWidth val=\"720\"/>"
           "<VideoHeight val=\"576\"/><VideoBitrate val=\"1000\"/><VideoFrameRate val=\"30\"/></RoomConfig>";
}

// The room login reply of a successful entry into a room with default
// switches (the lock as given); `media`: the service runs its media server
// and names it.
inline std::string LoginOk(std::string const& roomName, int right, std::string const& displayName,
                           int lock = 0, std::string const& srvNode = "200", bool media = false) {
    return "<cmd id=\"6601\" ver=\"1.2\"><Result val=\"0\"/><UserSrvNodeID val=\"" + srvNode +
           "\"/><RoomInfo><Name val=\"" + roomName + "\"/><Mode val=\"0\"/><Lock val=\"" +
           std::to_string(lock) +
           "\"/><EnableRecord val=\"0\"/><EnableChat val=\"1\"/><EnableP2PChat val=\"1\"/>"
           "<EnablePubChat val=\"1\"/><EnableSendFile val=\"1\"/><EnableSaveWB val=\"0\"/><EnableKeepVideo "
           "val=\"0\"/>"
           "<StartTime val=\"*\"/><CurTime val=\"*\"/>" +
           RoomConfigDefaults() + "</RoomInfo><UserInfo><Right val=\"" + std::to_string(right) +
           "\"/><DisplayName val=\"" + displayName +
           "\"/><UserLevel val=\"*\"/><SeatList val=\"0\"/><UserNodeID val=\"100\"/><DeptID val=\"\"/>"
           "<UserIP val=\"127.0.0.1\"/><Sex val=\"0\"/><Tel val=\"\"/><Mobile val=\"\"/><EMail val=\"\"/>"
           "<CallRight val=\"0\"/><BuyServer val=\"0\"/></UserInfo>"
           "<FilesServer><AppID val=\"40\"/><Addr val=\"*\"/></FilesServer>"
           "<WBDoc><AppID val=\"42\"/><CheckCode val=\"*\"/><Addr val=\"*\"/><Guid val=\"*\"/></WBDoc>"
           "<VNCServer><AppID val=\"50\"/><CheckCode val=\"*\"/><Addr val=\"*\"/><Guid "
           "val=\"*\"/></VNCServer>" +
           std::string(media ? "<AVServer><AppID val=\"51\"/><CheckCode val=\"*\"/><Addr val=\"*\"/>"
                               "<Guid val=\"*\"/></AVServer>"
                             : "") +
           "</cmd>";
}

// One 6602 user record with the states at their entry values; `middle` goes
// between UserType and AudioShareID (audio, video, private talk).
inline std::string UserRecord(uint32_t id, int right, std::string const& name, std::string const& display,
                              int userType, std::string const& middle = "", int groupState = 0,
                              int dataState = 0) {
    // Mind the order of the last two arguments: groupState comes before dataState in the call, but
    // DataState comes first in the text. A call that sets only the data state still has to pass 0
    // for the group state. The string middle is inserted as it is and must be complete elements.
    return "<User><UserID val=\"" + std::to_string(id) + "\"/><Right val=\"" + std::to_string(right) +
           "\"/><UserLevel val=\"*\"/><SeatList val=\"0\"/><Name val=\"" + name + "\"/><DisplayName val=\"" +
           display + "\"/><DataState val=\"" + std::to_string(dataState) +
           "\"/><VNCState val=\"0\"/><GroupState val=\"" + std::to_string(groupState) +
           "\"/><WBMarkState val=\"0\"/><UserNodeID val=\"100\"/><DeptID val=\"\"/><UserIP "
           "val=\"127.0.0.1\"/>"
           "<Tel val=\"\"/><Mobile val=\"\"/><EMail val=\"\"/><Sex val=\"0\"/><UserType val=\"" +
           std::to_string(userType) + "\"/>" + middle +
           "<AudioShareID val=\"0\"/><VideoShareID val=\"0\"/><AudioOutMute val=\"0\"/><TerminalType "
           "val=\"1\"/>"
           "<EnableChat val=\"1\"/></User>";
}

// Takes records already joined, so several users in one message are UserRecord(...) +
// UserRecord(...). Called with nothing it gives an empty 6602 command; a list split over messages
// needs one UserList for each.
inline std::string UserList(std::string const& users = "") {
    return "<cmd id=\"6602\">" + users + "</cmd>";
}

}  // namespace LOCALSERVICE::test
