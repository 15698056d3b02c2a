/*
 * Keeps one user's video channels in an ordered map, where looking up an absent id yields false or
 * kUnknown and creates no entry. AddChannel creates or replaces an entry, while the modifying
 * calls need an existing one. State changes are only recorded here; ClearStateDone alone reports
 * to the room, through one writer shared by all managers, which must be set beforehand.
 */
#include "meetingcore/records/VideoChannelManager.h"

namespace {
// Not owned: the writer must outlive its registration, so reset this to null before destroying it.
IVideoStateWriter* g_pChannelWriter = nullptr;
}  // namespace

void CVideoChannelManager::SetMsgWriter(IVideoStateWriter* writer) {
    g_pChannelWriter = writer;
}

IVideoStateWriter* CVideoChannelManager::GetMsgWriter() {
    return g_pChannelWriter;
}

bool CVideoChannelManager::IsRecvVideo(uint8_t id) {
    auto it = m_mapChannel.find(id);
    return it != m_mapChannel.end() && it->second.bRecvVideo != 0;
}

bool CVideoChannelManager::IsRecvVideo() {
    for (auto& [id, channel] : m_mapChannel) {
        if (channel.bRecvVideo) return true;
    }
    return false;
}

void CVideoChannelManager::AddChannel(VideoChannel& channel) {
    m_mapChannel[channel.bID] = channel;
}

void CVideoChannelManager::RemoveChannel(uint8_t id) {
    m_mapChannel.erase(id);
}

void CVideoChannelManager::Clear() {
    m_mapChannel.clear();
}

void CVideoChannelManager::ClearStateDone(uint32_t userID) {
    IVideoStateWriter* writer = g_pChannelWriter;
    if (!writer) return;
    // Messages go out in ascending id order. States stay unchanged, so a second call sends the
    // same messages again. The writer must not erase entries from this map while the loop runs.
    for (auto& [id, channel] : m_mapChannel) {
        if (channel.bState == VideoState::kBroadcast)
            writer->WriteUserVideoState(userID, channel.bID, VideoState::kOff);
    }
}

bool CVideoChannelManager::ModifyChannel(uint8_t id, VideoChannel& channel) {
    auto it = m_mapChannel.find(id);
    if (it == m_mapChannel.end()) return false;
    // The record is replaced whole but the key stays id, so channel.bID should equal id:
    // ClearStateDone sends bID, not the key.
    it->second = channel;
    return true;
}

bool CVideoChannelManager::GetChannel(uint8_t id, VideoChannel& channel) {
    auto it = m_mapChannel.find(id);
    if (it == m_mapChannel.end()) return false;
    channel = it->second;
    return true;
}

uint8_t CVideoChannelManager::GetChannelState(uint8_t id) {
    auto it = m_mapChannel.find(id);
    return it == m_mapChannel.end() ? VideoState::kUnknown : it->second.bState;
}

bool CVideoChannelManager::SetChannelState(uint8_t id, uint8_t state) {
    auto it = m_mapChannel.find(id);
    if (it == m_mapChannel.end()) return false;
    it->second.bState = state;
    return true;
}

bool CVideoChannelManager::SetChannelDevIndex(uint8_t id, int index) {
    auto it = m_mapChannel.find(id);
    if (it == m_mapChannel.end()) return false;
    it->second.nCapDevIndex = index;
    return true;
}

bool CVideoChannelManager::HasStateDone() {
    for (auto& [id, channel] : m_mapChannel) {
        if (channel.bState == VideoState::kBroadcast) return true;
    }
    return false;
}

uint32_t CVideoChannelManager::GetChannelCount() {
    return static_cast<uint32_t>(m_mapChannel.size());
}

std::map<uint32_t, VideoChannel>& CVideoChannelManager::GetChannelMap() {
    return m_mapChannel;
}
