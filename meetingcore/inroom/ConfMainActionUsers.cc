// CConfMainAction's room commands about users: the user list, each user's states and rights, private talk.
#include "meetingcore/inroom/ConfMainAction.h"

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/inroom/IRoomContext.h"

namespace {

// The talk is running: the local client receives its partner instead of the other speakers. State
// 1 is handled separately, and a change from 2 to 0 brings the speakers back.
constexpr uint8_t kPrivateTalkOn = 2;
// Users of this type stay in the list, marked offline, after they leave; other types are removed.
constexpr uint8_t kUserStaysListed = 1;

// What a server record may not overwrite: this client's own bookkeeping.
// Every user keeps its playback source (the source is this client's, not
// the server's) and the video channels it is receiving; the local user also
// keeps its audio channel and video channels, which describe its own
// devices.
void KeepLocalFields(RoomUserInfo const& stored, RoomUserInfo& merged, bool localUser) {
    if (localUser) {
        merged.audioChannel = stored.audioChannel;
        merged.vclMgr = stored.vclMgr;
        merged.bEnableWaterMark = stored.bEnableWaterMark;
        return;
    }
    // For other users the source number is the one audio field kept; the rest of the channel comes
    // from the server's record.
    merged.audioChannel.dwSourceID = stored.audioChannel.dwSourceID;
    CVideoChannelManager old = stored.vclMgr;
    // The walk goes over the announced channels, so a channel the server dropped does not come
    // back. With 0 and 1 being received and 1 and 2 announced, 1 is marked as received and 0 stays
    // gone.
    for (auto& [id, channel] : merged.vclMgr.GetChannelMap()) {
        if (old.IsRecvVideo(static_cast<uint8_t>(id))) channel.bRecvVideo = 1;
    }
}

// Changes the stored record of a listed user; false, with nothing stored,
// for a user who is not in the list.
template <typename Change>
bool ChangeUser(IUserManager& manager, uint32_t userID, Change change) {
    // A working copy: the change reaches the list through ModifyUser, not through this object.
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return false;
    change(user);
    manager.ModifyUser(userID, user);
    return true;
}

}  // namespace

// ---- users ----

bool CConfMainAction::MayHear(uint32_t userID, ClientConfig const& client) {
    // The local user's own audio is not received back, and client modes 2 and 3 receive nobody's
    // through this check.
    const int32_t mode = client.ClientCapa.nClientMode;
    return userID != m_Context.UserManager().GetLocalUserID() && mode != 2 && mode != 3;
}

// Takes new users and re-announced ones alike. For each, the record is stored first, then audio
// reception is brought in line with the announced state, and last the window is told.
void CConfMainAction::OnUserEnter(std::vector<RoomUserInfo>& users) {
    ClientConfig client;
    m_Context.Config().ReadClientConfig(client);
    IUserManager& manager = m_Context.UserManager();
    const uint32_t localID = manager.GetLocalUserID();
    for (RoomUserInfo const& announced : users) {
        RoomUserInfo copy = announced;
        const uint32_t id = copy.dwUserID;
        RoomUserInfo stored;
        // Must be found out before AddUser, since it later decides between OnUserOnline for a
        // listed user and OnUserEnter for a new one.
        const bool known = manager.GetUser(id, stored);
        if (known) {
            // Has to run before ModifyUser. Otherwise the server's record would wipe out the
            // source number, and the audio being received could no longer be recognised and
            // stopped.
            KeepLocalFields(stored, copy, id == localID);
            manager.ModifyUser(id, copy);
        } else {
            // A source number in the announcement means nothing to this client; 0 says that
            // nothing is being received yet.
            copy.audioChannel.dwSourceID = 0;
            manager.AddUser(copy);
        }
        if (m_Context.HasMediaTransport() && MayHear(id, client)) {
            // One source per user: a re-announcement with audio keeps the
            // one it has, one without audio gives it back.
            if (copy.audioChannel.bState == AudioState::kSpeaking) {
                m_Context.StartRecvUserAudio(id);
            } else if (copy.audioChannel.dwSourceID != 0) {
                m_Context.StopRecvUserAudio(id);
            }
            // Read again because starting or stopping reception can change the stored record, and
            // the window should get its present state.
            manager.GetUser(id, copy);
        }
        // Skips the notice, not the batch: the remaining users are stored even without a window.
        if (!m_pNotify) continue;
        if (known) {
            m_pNotify->OnUserOnline(copy);
        } else {
            m_pNotify->OnUserEnter(copy);
        }
    }
    // The offline users' list (their state 1) is not the one awaited.
    const bool present = users.empty() || users.front().bUserState == 0;
    // An empty list also ends the wait, as a room without users is a valid answer. The flag is
    // cleared before the callback, so one wait leads to one OnSyncOver even if the callback causes
    // another list to be handled.
    if (m_bAwaitingUserList && present) {
        m_bAwaitingUserList = false;
        if (m_pNotify) m_pNotify->OnSyncOver(1);
    }
}

// The order matters: reception stops while the user is still listed, then the user goes offline,
// the window is told, and the record is removed last. The window can therefore still look the user
// up in its callback.
void CConfMainAction::OnUserLeave(unsigned int userID) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    const bool known = manager.GetUser(userID, user);
    if (known) {
        // The source is checked as well as the state, because a user who is no longer speaking may
        // still hold one that has to be given back.
        if (m_Context.HasMediaTransport() &&
            (user.audioChannel.bState == AudioState::kSpeaking || user.audioChannel.dwSourceID != 0)) {
            m_Context.StopRecvUserAudio(userID);
        }
        manager.UserOffline(userID);
    }
    // Sent for an unknown ID too, so that the window can drop an entry it may still show.
    if (m_pNotify) m_pNotify->OnUserLeave(userID);
    // user is the copy read at the start, so its type is still available after UserOffline and the
    // callback.
    if (known && user.bUserType != kUserStaysListed) manager.RemoveUser(userID);
}

// kickID is the user removed and userID the one who did it. An ID missing from the list is
// ignored, without a notice.
void CConfMainAction::OnUserKicked(unsigned int kickID, unsigned int userID) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(kickID, user)) return;
    if (kickID != manager.GetLocalUserID()) {
        // Someone else was removed: for this client that user has left.
        confcfg::DesktopLog("User %u was kicked by %u.\n", kickID, userID);
        OnUserLeave(kickID);
        return;
    }
    // Both sessions are closed before the window hears of it, so its callback already runs outside
    // the meeting.
    m_Context.CloseMainSession();
    m_Context.CloseLoginSession();
    if (m_pNotify) m_pNotify->OnUserKicked(kickID);
}

void CConfMainAction::OnCloseRoom(int reason) {
    // The room is left first; the window's callback must not count on a running session.
    m_Context.ExitRoom();
    if (m_pNotify) m_pNotify->OnCloseRoom(reason);
}

void CConfMainAction::OnUserAVInfoState(unsigned int userID, signed char audioValid, signed char videoValid,
                                        AudioChannel& audio, std::map<unsigned int, VideoChannel>& videos) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    // Audio is taken over for operation 1 alone; with another value the stored channel stays
    // whole, though video may still change below.
    if (audioValid && audio.nOperation == 1) {
        confcfg::DesktopLog("On User Audio Info,UserID = %d,HasAudio = %d,Operation = %d,MediaID = %d.\n",
                            static_cast<int>(userID), audio.bHasAudio, 1, audio.bID);
        AudioChannel announced = audio;
        // The announcement says what the user publishes; whether this client
        // receives it, and the user's audio state, stay as they are.
        announced.dwSourceID = user.audioChannel.dwSourceID;
        announced.bState = user.audioChannel.bState;
        if (userID == manager.GetLocalUserID()) {
            // Which device the local user captures from, and whether there is one, is known here
            // and not to the server.
            announced.nCapDevIndex = user.audioChannel.nCapDevIndex;
            announced.bHasAudio = user.audioChannel.bHasAudio;
        }
        user.audioChannel = announced;
    }
    if (videoValid) {
        for (auto& [key, channel] : videos) {
            // 2 changes a channel and 1 adds one. The channel is identified by its own bID, not by
            // the map's key.
            if (channel.nOperation == 2) {
                user.vclMgr.ModifyChannel(channel.bID, channel);
            } else if (channel.nOperation == 1) {
                // A newly added channel is not yet received by this client, whatever the
                // announcement says. This also changes the caller's map.
                channel.bRecvVideo = 0;
                user.vclMgr.AddChannel(channel);
            }
        }
    }
    // Audio and video changes are stored together, before the notice. That carries just the ID, so
    // the window reads the details from the list.
    manager.ModifyUser(userID, user);
    if (m_pNotify) m_pNotify->OnUserAVInfoState(userID);
}

void CConfMainAction::OnUserAudioState(unsigned int userID, unsigned char mediaID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    // Taken before the record is overwritten: whether reception must be stopped depends on what
    // the user was doing until now.
    const uint8_t oldState = user.audioChannel.bState;
    ClientConfig client;
    m_Context.Config().ReadClientConfig(client);
    RoomUserInfo local;
    const bool haveLocal = manager.GetLocalUser(local);
    user.audioChannel.bState = state;
    manager.ModifyUser(userID, user);
    const bool inPrivateTalk = haveLocal && local.bPrivateTalkState == kPrivateTalkOn;
    // During a private talk the new state is stored but reception is left alone, so the other
    // speakers stay silent. When the talk ends, OnUserPrivateTalkState2 starts reception from
    // these stored states.
    if (!inPrivateTalk && MayHear(userID, client)) {
        if (state == AudioState::kSpeaking) {
            m_Context.StartRecvUserAudio(userID);
        } else if (oldState == AudioState::kSpeaking || user.audioChannel.dwSourceID != 0) {
            m_Context.StopRecvUserAudio(userID);
        }
    }
    if (m_pNotify) m_pNotify->OnUserAudioState(userID, mediaID, state);
}

void CConfMainAction::OnUserDataState(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    if (!ChangeUser(manager, userID, [&](RoomUserInfo& u) { u.bDataState = state; })) return;
    // The whiteboard access of this client depends on its own user, so other users' changes do not
    // trigger the update.
    if (userID == manager.GetLocalUserID()) m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnUserDataState(userID, state);
}

void CConfMainAction::OnUserVideoState(unsigned int userID, std::map<unsigned int, VideoChannel>& videos) {
    // The channel states go into the record in one change, and the window is called afterwards,
    // once per channel. Its first callback thus already finds all the new states.
    const bool known = ChangeUser(m_Context.UserManager(), userID, [&](RoomUserInfo& u) {
        for (auto& [key, channel] : videos) u.vclMgr.SetChannelState(channel.bID, channel.bState);
    });
    if (!known) return;
    if (!m_pNotify) return;
    for (auto& [key, channel] : videos) m_pNotify->OnUserVideoState(userID, channel.bState, channel.bID);
}

void CConfMainAction::OnUserVNCState(unsigned int userID, unsigned char state) {
    if (!ChangeUser(m_Context.UserManager(), userID, [&](RoomUserInfo& u) { u.bVNCState = state; })) return;
    if (m_pNotify) m_pNotify->OnUserVNCState(userID, state);
}

void CConfMainAction::OnUserWBMarkState(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(userID, user)) return;
    user.bWBMarkState = state;
    manager.ModifyUser(userID, user);
    // While the local user's data state is kMain, the mark state does not lead to an update of the
    // whiteboard access.
    if (userID == manager.GetLocalUserID() && user.bDataState != DataState::kMain)
        m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnUserWBMarkState(userID, state);
}

void CConfMainAction::OnUserMediaShare(unsigned int userID, unsigned char audioShareID,
                                       unsigned char videoShareID) {
    // Both IDs are stored in one change, so no reader of the list finds a new audio share beside
    // an old video share.
    const bool known = ChangeUser(m_Context.UserManager(), userID, [&](RoomUserInfo& u) {
        u.bAudioShareID = audioShareID;
        u.bVideoShareID = videoShareID;
    });
    if (!known) return;
    if (m_pNotify) m_pNotify->OnUserMediaShare(userID, audioShareID, videoShareID);
}

void CConfMainAction::OnUserAudioOutMute(unsigned int userID, unsigned char mute) {
    IUserManager& manager = m_Context.UserManager();
    if (!ChangeUser(manager, userID, [&](RoomUserInfo& u) { u.bAudioOutMute = mute; })) return;
    // Another user's mute is recorded and shown, but just the local user's own mute silences
    // playback here.
    if (userID == manager.GetLocalUserID()) m_Context.SetPlaySoftMute(static_cast<int8_t>(mute));
    if (m_pNotify) m_pNotify->OnUserAudioOutMute(userID, mute);
}

void CConfMainAction::OnUserUpdateInfo(const RoomUserInfo& announced) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (!manager.GetUser(announced.dwUserID, user)) return;
    // Fields are copied one by one because the announcement holds a full record: taking it whole
    // would also overwrite rights, states and channels. The window gets the merged record, not the
    // announced one.
    user.bSex = announced.bSex;
    user.strNickName = announced.strNickName;
    user.strTel = announced.strTel;
    user.strMobile = announced.strMobile;
    user.strEMail = announced.strEMail;
    manager.ModifyUser(user.dwUserID, user);
    if (m_pNotify) m_pNotify->OnUserUpdateInfo(user);
}

void CConfMainAction::OnUserRight(unsigned int userID, unsigned char right) {
    IUserManager& manager = m_Context.UserManager();
    if (!ChangeUser(manager, userID, [&](RoomUserInfo& u) { u.bUserRight = right; })) return;
    // Runs after the new right is in the list, so an access mode worked out from it is current.
    if (userID == manager.GetLocalUserID()) m_Context.UpdateWBAccessMode();
    if (m_pNotify) m_pNotify->OnUserRight(userID, right);
}

void CConfMainAction::OnUserEnableChat(unsigned int userID, signed char enable) {
    // The record holds the flag unsigned: an enable of -1 is stored as 255, while the window still
    // gets -1.
    const auto chat = static_cast<uint8_t>(enable);
    if (!ChangeUser(m_Context.UserManager(), userID, [&](RoomUserInfo& u) { u.bEnableChat = chat; })) return;
    if (m_pNotify) m_pNotify->OnUserEnableChat(userID, enable);
}

void CConfMainAction::OnUserGroupStateMsg(unsigned int userID, unsigned char state) {
    IUserManager& manager = m_Context.UserManager();
    RoomUserInfo user;
    if (manager.GetUser(userID, user)) {
        // A user who moves to a group room is no longer heard from here. The local user is left
        // out, having no reception of its own to stop.
        if (state == GroupState::kInGroupRoom && userID != manager.GetLocalUserID() &&
            (user.audioChannel.bState == AudioState::kSpeaking || user.audioChannel.dwSourceID != 0) &&
            m_Context.HasMediaTransport()) {
            m_Context.StopRecvUserAudio(userID);
            // Stopping can change the stored source. Without this second read, ModifyUser below
            // would put the old one back.
            manager.GetUser(userID, user);
        }
        user.bGroupState = state;
        manager.ModifyUser(userID, user);
    }
    // The window is told even about a user who is not in the list, unlike in most handlers of user
    // states.
    if (m_pNotify) m_pNotify->OnUserGroupStateMsg(userID, state);
}

// ---- private talk ----

void CConfMainAction::OnUserPrivateTalkState(unsigned int optUserID, unsigned int userID,
                                             unsigned int dstUserID, unsigned char state) {
    PRIVATETALKINFO info{optUserID, userID, dstUserID, state};
    // This first notice comes at once, even for a change that then has to wait.
    // OnUserPrivateTalkState follows when it is applied.
    if (m_pNotify) m_pNotify->OnProprcessUserPrivateTalkState(info);
    // Must be read before the push. An entry stays in the queue while it is being applied, so a
    // non-empty queue means that a call further up is already working through it.
    const bool idle = m_PrivateTalkQueue.empty();
    m_PrivateTalkQueue.push_back(info);
    // A change that comes in while one is applied waits its turn.
    if (!idle) return;
    while (!m_PrivateTalkQueue.empty()) {
        // A copy, because the call below can lead to callbacks that change the queue.
        PRIVATETALKINFO next = m_PrivateTalkQueue.front();
        OnUserPrivateTalkState2(next.dwOptUserID, next.dwStateUserID, next.dwDstUserID,
                                next.bPrivateTalkState);
        // Removed after it was applied, not before, or a change arriving meanwhile would find the
        // queue empty and start at once. The test covers a queue that was emptied during the call.
        if (!m_PrivateTalkQueue.empty()) m_PrivateTalkQueue.pop_front();
    }
}

void CConfMainAction::OnUserPrivateTalkState2(uint32_t optUserID, uint32_t userID, uint32_t dstUserID,
                                              uint8_t state) {
    IUserManager& manager = m_Context.UserManager();
    const uint32_t localID = manager.GetLocalUserID();
    RoomUserInfo user;
    // For an unknown user nothing is changed and the second notice is not sent.
    if (!manager.GetUser(userID, user)) return;
    const bool local = userID == localID;
    // Read before dwPrivateTalkDstUserID is overwritten; when the talk ends, this is the user
    // whose audio must be stopped.
    const uint32_t oldPartner = local ? user.dwPrivateTalkDstUserID : 0;
    const uint8_t oldState = user.bPrivateTalkState;
    user.bPrivateTalkState = state;
    user.dwPrivateTalkDstUserID = dstUserID;
    manager.ModifyUser(userID, user);

    // The partner's record is made to mirror the local one. If local user 5 turns to user 9, the
    // record of 9 gets state 1 and partner 5. A partner who is not listed is skipped.
    if (state == 1 && local) {
        RoomUserInfo partner;
        if (manager.GetUser(dstUserID, partner)) {
            partner.bPrivateTalkState = 1;
            partner.dwPrivateTalkDstUserID = localID;
            manager.ModifyUser(dstUserID, partner);
        }
    }

    ClientConfig client;
    m_Context.Config().ReadClientConfig(client);
    const int32_t mode = client.ClientCapa.nClientMode;
    // A talk between two other users changes their records but not what this client hears.
    if (local && mode != 2 && mode != 3) {
        const uint32_t everyone = USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP | USERLIST_WITH_LOCAL;
        // Ending a talk goes in two steps: the partner's reception is stopped, then reception
        // starts for the users whose stored state is speaking. A partner who still speaks is
        // picked up again there.
        if (state == 0 && oldState == kPrivateTalkOn) {
            m_Context.StopRecvUserAudio(oldPartner);
            std::vector<RoomUserInfo> all;
            manager.GetUserList(all, everyone);
            for (RoomUserInfo const& u : all) {
                if (u.audioChannel.bState == AudioState::kSpeaking) m_Context.StartRecvUserAudio(u.dwUserID);
            }
        } else if (state == kPrivateTalkOn) {
            // The speakers are stopped first, the partner among them if speaking. The partner must
            // be started after the loop, which would otherwise stop that audio again, and is
            // started whatever the stored audio state.
            std::vector<RoomUserInfo> all;
            manager.GetUserList(all, everyone);
            for (RoomUserInfo const& u : all) {
                if (u.audioChannel.bState == AudioState::kSpeaking) m_Context.StopRecvUserAudio(u.dwUserID);
            }
            m_Context.StartRecvUserAudio(dstUserID);
        }
    }
    // oldState goes along because the record already holds the new state, and the window could not
    // tell the end of a running talk from a refused one.
    if (m_pNotify) m_pNotify->OnUserPrivateTalkState(optUserID, userID, dstUserID, state, oldState);
}
