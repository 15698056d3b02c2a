/*
 * Codes 20 ms frames of 16 kHz PCM with the g7221 routines. Encoding runs the samples through the
 * lapped transform, codes the coefficients into 16-bit words and writes these out as bytes;
 * decoding goes the same way backwards. The heap states hold what one frame passes on to the next,
 * so a state serves a single stream whose frames come in order. The two classes wrap these
 * functions for the codec layer, owning one state between Open and Close.
 */
#include "AVCore/audiocodec/G7221Fixed.h"

#include <cstring>
#include <new>

#include "platform/g7221/G7221.h"

namespace {

constexpr int kFrameSamples = g7221::kFrameSamples;
constexpr int kPcmFrameBytes = kFrameSamples * 2;

// The transform overlaps neighbouring frames, so the previous frame's samples must be kept. They
// start at zero, as if silence came before the first frame.
struct G7221EncoderState {
    uint32_t bitRate = 0;
    int16_t oldSamples[kFrameSamples] = {};
    g7221::EncoderStream* stream = nullptr;
};

// Here the overlap needs only half a frame of samples. The last coefficients and their scale,
// oldMagShift, belong together, since the coefficients mean nothing without the shift they were
// stored with.
struct G7221DecoderState {
    uint32_t bitRate = 0;
    int16_t oldCoefs[kFrameSamples] = {};
    int16_t oldSamples[kFrameSamples / 2] = {};
    int16_t oldMagShift = 0;
    g7221::DecoderStream* stream = nullptr;
};

bool ValidRate(int bitrate) {
    // At 50 frames per second the rate must divide evenly: 24000 / 50 gives 480 bits per frame,
    // whereas 24010 would be cut to the same 480 and is refused by the remainder test.
    return bitrate > 0 && g7221::IsValidBitsPerFrame(bitrate / 50) && bitrate % 50 == 0;
}

}  // namespace

void G7221Fixed_init() {}

void* G7221Fixed_CreateEncoder(int bitrate) {
    if (!ValidRate(bitrate)) return nullptr;
    auto* state = new (std::nothrow) G7221EncoderState;
    if (!state) return nullptr;
    state->bitRate = static_cast<uint32_t>(bitrate);
    state->stream = g7221::CreateEncoderStream();
    if (!state->stream) {
        // Without its stream the state is useless, so the caller gets either both or null.
        delete state;
        return nullptr;
    }
    return state;
}

int G7221Fixed_Encode(void* handle, const short* pcm, int bytes, void* out) {
    auto* state = static_cast<G7221EncoderState*>(handle);
    if (!state || !pcm || !out || bytes != kPcmFrameBytes) return 0;
    const int bits = static_cast<int>(state->bitRate / 50);
    // The caller's PCM may sit at any byte offset of a packet buffer.
    int16_t samples[kFrameSamples];
    std::memcpy(samples, pcm, kPcmFrameBytes);
    int16_t coefs[kFrameSamples];
    // The shift returned here is the scale of coefs, and the encoder needs it to read their true
    // size.
    const int16_t magShift = g7221::samples_to_rmlt_coefs(samples, state->oldSamples, coefs, kFrameSamples);
    int16_t words[g7221::kMaxWordsPerFrame];
    if (!g7221::encoder(state->stream, bits, g7221::kNumberOfRegions, coefs, magShift, words)) return 0;
    // Words go out in memory order, each little-endian.
    auto* dst = static_cast<uint8_t*>(out);
    // At 24000 bit/s, 480 bits make 30 words and so 60 bytes. Splitting by shifts keeps the stream
    // the same on any host: 0x1234 is stored as 34 12.
    for (int i = 0; i < bits / 16; ++i) {
        const auto w = static_cast<uint16_t>(words[i]);
        dst[2 * i] = static_cast<uint8_t>(w & 0xFF);
        dst[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return bits / 8;
}

void G7221Fixed_DestroyEncoder(void* handle) {
    auto* state = static_cast<G7221EncoderState*>(handle);
    if (!state) return;
    g7221::DestroyEncoderStream(state->stream);
    delete state;
}

void* G7221Fixed_CreateDecoder(int bitrate) {
    if (!ValidRate(bitrate)) return nullptr;
    auto* state = new (std::nothrow) G7221DecoderState;
    if (!state) return nullptr;
    state->bitRate = static_cast<uint32_t>(bitrate);
    state->stream = g7221::CreateDecoderStream();
    if (!state->stream) {
        delete state;
        return nullptr;
    }
    return state;
}

int G7221Fixed_Decode(void* handle, const uint16_t* in, int bytes, uint8_t* out) {
    auto* state = static_cast<G7221DecoderState*>(handle);
    if (!state || !in || !out) return 0;
    const int bits = static_cast<int>(state->bitRate / 50);
    // A frame has no header to tell its size, so a wrong length is the only damage that can be
    // noticed here.
    if (bytes != bits / 8) return 0;
    int16_t words[g7221::kMaxWordsPerFrame];
    const auto* src = reinterpret_cast<const uint8_t*>(in);
    for (int i = 0; i < bits / 16; ++i) {
        // Working on single bytes makes the result independent of the host's byte order and of the
        // buffer's alignment.
        words[i] = static_cast<int16_t>(src[2 * i] | (src[2 * i + 1] << 8));
    }
    // Bit reader and noise generator start afresh for every frame.
    g7221::Bit_Obj bitobj{words, words[0], 0, static_cast<int16_t>(bits), 0};
    g7221::Rand_Obj randobj{1, 1, 1, 1};
    int16_t coefs[kFrameSamples];
    int16_t magShift = 0;
    // oldMagShift and oldCoefs come from the state, while coefs and magShift receive this frame's
    // result for the inverse transform below.
    g7221::decoder(state->stream, &bitobj, &randobj, g7221::kNumberOfRegions, coefs, &magShift,
                   &state->oldMagShift, state->oldCoefs, 0);
    int16_t samples[kFrameSamples];
    g7221::rmlt_coefs_to_samples(coefs, state->oldSamples, samples, kFrameSamples, magShift);
    for (int i = 0; i < kFrameSamples; ++i) {
        // The two lowest bits are cleared, leaving 14 significant bits: 1003 becomes 1000, and -1
        // becomes -4.
        const auto s = static_cast<uint16_t>(samples[i] & 0xFFFC);
        out[2 * i] = static_cast<uint8_t>(s & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    return kPcmFrameBytes;
}

void G7221Fixed_DestroyDecoder(void* handle) {
    auto* state = static_cast<G7221DecoderState*>(handle);
    if (!state) return;
    // The stream has to go first, as its only pointer lies in the state deleted next.
    g7221::DestroyDecoderStream(state->stream);
    delete state;
}

namespace WAUDIOFILTER {

CG7221FixedEncoder::~CG7221FixedEncoder() {
    Close();
}

bool CG7221FixedEncoder::Open(const AudioCodecInfo& info) {
    Close();
    m_pState = G7221Fixed_CreateEncoder(static_cast<int>(info.nBitrate));
    // Bits per second / 50 frames / 8 bits is the same as dividing by 400: 32000 gives 80 bytes.
    m_nEncBytes = info.nBitrate / 400;
    return m_pState != nullptr;
}

bool CG7221FixedEncoder::Encode(AudioStreamPacket& packet) {
    packet.nOutputLen = 0;
    // A capacity of 0 means the caller guarantees room for one frame.
    if (packet.nOutputSize != 0 && packet.nOutputSize < m_nEncBytes) return false;
    const int produced = G7221Fixed_Encode(m_pState, reinterpret_cast<const short*>(packet.pInput),
                                           static_cast<int>(packet.nInputLen), packet.pOutput);
    // Zero covers a closed codec, null buffers and an input that is not exactly 640 bytes, so
    // these need no tests of their own here.
    if (produced == 0) return false;
    packet.nInputUsed = kPcmFrameBytes;
    packet.nOutputLen = static_cast<uint32_t>(produced);
    return true;
}

void CG7221FixedEncoder::Close() {
    // Destroying null does nothing, so Close may be called repeatedly or before Open.
    G7221Fixed_DestroyEncoder(m_pState);
    m_pState = nullptr;
}

CG7221FixedDecoder::~CG7221FixedDecoder() {
    Close();
}

bool CG7221FixedDecoder::Open(const AudioCodecInfo& info) {
    Close();
    m_pState = G7221Fixed_CreateDecoder(static_cast<int>(info.nBitrate));
    return m_pState != nullptr;
}

bool CG7221FixedDecoder::Decode(AudioStreamPacket& packet, int flag) {
    (void)flag;  // the frame error flag is always 0 here
    packet.nOutputLen = 0;
    if (packet.nOutputSize != 0 && packet.nOutputSize < kPcmFrameBytes) return false;
    const int produced = G7221Fixed_Decode(m_pState, reinterpret_cast<const uint16_t*>(packet.pInput),
                                           static_cast<int>(packet.nInputLen), packet.pOutput);
    // Unlike the AMR-WB decoder, this one does not conceal a frame of the wrong length; it fails
    // and leaves the output unwritten.
    if (produced == 0) return false;
    packet.nInputUsed = packet.nInputLen;
    packet.nOutputLen = static_cast<uint32_t>(produced);
    return true;
}

void CG7221FixedDecoder::Close() {
    G7221Fixed_DestroyDecoder(m_pState);
    m_pState = nullptr;
}

}  // namespace WAUDIOFILTER
