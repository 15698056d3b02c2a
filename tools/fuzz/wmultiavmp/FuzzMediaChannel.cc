// The media server's word to a client: the first byte picks the reader
// (0 a control command payload, 1 a message on a receiving channel, 2 one on
// a sending channel), the rest is what the server sent. Channels are logged
// in by an accepted reply of their kind first, so that data reaches their
// quality control, as an audio and as a video channel.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AVCore/avqostransfer/AVQosTransfer.h"
#include "AVCore/wmultiavmp/ControlCommands.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "AVCore/wmultiavmp/MediaReceiver.h"
#include "AVCore/wmultiavmp/MediaSender.h"

namespace {

using namespace WMultiAVMP;

constexpr uint16_t kSession = 7;

void Require(bool ok) {
    if (!ok) std::abort();
}

void Command(const uint8_t* p, size_t len) {
    ServerCommand cmd;
    std::string why;
    const ReadResult r = ReadServerCommand(p, len, cmd, &why);
    if (r == ReadResult::kOk) Require(cmd.id >= kCmdLoginRep && cmd.id <= kCmdBye);
    // Nothing of a refusal is kept from one reading to the next.
    ServerCommand again;
    Require(ReadServerCommand(p, len, again) == r);
    if (r == ReadResult::kOk) Require(again.id == cmd.id);
}

template <class Channel>
void Message(const uint8_t* p, size_t len, uint8_t mediaType, uint8_t loginReply) {
    Channel channel;
    channel.SetUserID(1002);
    channel.SetMedia(mediaType, 0);
    uint8_t accepted[kChanLoginRepLength] = {loginReply, 0, 0, 0, 0, 0};
    channel.OnSessionData(accepted, sizeof accepted, kSession);
    Require(channel.IsLoggedIn());
    // A copy of exactly its length: a read past it shows.
    std::vector<uint8_t> message(p, p + len);
    channel.OnSessionData(message.data(), static_cast<uint32_t>(message.size()), kSession);
    channel.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AVQOS_TRANSFER::AVQosInit(nullptr, 0);
    // Its timer thread is stopped before the library's statics go at exit.
    std::atexit(AVQOS_TRANSFER::AVQosRelease);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const uint8_t* p = data + 1;
    const size_t len = size - 1;
    switch (data[0]) {
        case 0:
            Command(p, len);
            break;
        case 1:
            for (uint8_t media : {MEDIATYPE_AUDIO, MEDIATYPE_VIDEO})
                Message<CMediaReceiver>(p, len, media, kChanRecvLoginRep);
            break;
        case 2:
            for (uint8_t media : {MEDIATYPE_AUDIO, MEDIATYPE_VIDEO})
                Message<CMediaSender>(p, len, media, kChanSendLoginRep);
            break;
        default:
            break;
    }
    return 0;
}
