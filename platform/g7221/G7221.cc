#include "platform/g7221/G7221.h"

#include <opus.h>

#include <cstring>
#include <new>

namespace g7221 {

struct EncoderStream {
    OpusEncoder* opus = nullptr;
    int bits = 0;  // frame size the encoder is set up for
};

struct DecoderStream {
    OpusDecoder* opus = nullptr;
};

bool IsValidBitsPerFrame(int bits) {
    return bits >= kMinBitsPerFrame && bits <= kMaxBitsPerFrame && bits % 16 == 0;
}

EncoderStream* CreateEncoderStream() {
    int error = OPUS_OK;
    // The transform-coding mode only (restricted low delay): like G.722.1 it
    // codes lapped-transform coefficients of the whole 7 kHz band, and it
    // keeps tones and speech alike at the low rates of the table.
    OpusEncoder* opus = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    if (!opus || error != OPUS_OK) return nullptr;
    // Hard CBR: every frame has exactly the size the frame's bit count gives,
    // as a transform codec of fixed rate would. No DTX and no in-band FEC, so
    // no frame is ever shorter or depends on the next one.
    opus_encoder_ctl(opus, OPUS_SET_VBR(0));
    opus_encoder_ctl(opus, OPUS_SET_DTX(0));
    opus_encoder_ctl(opus, OPUS_SET_INBAND_FEC(0));
    opus_encoder_ctl(opus, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
    auto* stream = new (std::nothrow) EncoderStream;
    if (!stream) {
        opus_encoder_destroy(opus);
        return nullptr;
    }
    stream->opus = opus;
    return stream;
}

void DestroyEncoderStream(EncoderStream* stream) {
    if (!stream) return;
    opus_encoder_destroy(stream->opus);
    delete stream;
}

DecoderStream* CreateDecoderStream() {
    int error = OPUS_OK;
    OpusDecoder* opus = opus_decoder_create(kSampleRate, 1, &error);
    if (!opus || error != OPUS_OK) return nullptr;
    auto* stream = new (std::nothrow) DecoderStream;
    if (!stream) {
        opus_decoder_destroy(opus);
        return nullptr;
    }
    stream->opus = opus;
    return stream;
}

void DestroyDecoderStream(DecoderStream* stream) {
    if (!stream) return;
    opus_decoder_destroy(stream->opus);
    delete stream;
}

void get_next_bit(Bit_Obj* bitobj) {
    if (bitobj->number_of_bits_left <= 0) {
        bitobj->next_bit = 0;
        return;
    }
    if (bitobj->code_bit_count == 0) {
        bitobj->current_word = *bitobj->code_word_ptr++;
        bitobj->code_bit_count = 16;
    }
    bitobj->code_bit_count--;
    bitobj->next_bit =
        static_cast<int16_t>((static_cast<uint16_t>(bitobj->current_word) >> bitobj->code_bit_count) & 1);
    bitobj->number_of_bits_left--;
}

int16_t samples_to_rmlt_coefs(const int16_t* new_samples, int16_t* old_samples, int16_t* coefs,
                              int dct_length) {
    // The lapped transform is libopus's own; here the coefficients carry the
    // frame's samples to the encoder unchanged, at full scale (no shift).
    std::memcpy(coefs, new_samples, sizeof(int16_t) * dct_length);
    std::memcpy(old_samples, new_samples, sizeof(int16_t) * dct_length);
    return 0;
}

bool encoder(EncoderStream* stream, int number_of_available_bits, int number_of_regions,
             const int16_t* mlt_coefs, int16_t mag_shift, int16_t* out_words) {
    (void)number_of_regions;  // the band limit is set up once (wide band)
    (void)mag_shift;
    if (!stream || !out_words || !mlt_coefs || !IsValidBitsPerFrame(number_of_available_bits)) return false;
    const int bytes = number_of_available_bits / 8;
    if (stream->bits != number_of_available_bits) {
        opus_encoder_ctl(stream->opus, OPUS_SET_BITRATE(number_of_available_bits * 50));
        stream->bits = number_of_available_bits;
    }
    unsigned char packet[kMaxBitsPerFrame / 8];
    int len = opus_encode(stream->opus, mlt_coefs, kFrameSamples, packet, bytes);
    if (len < 1) return false;
    // CBR frames come out at the full size already; padding makes sure of it.
    if (len < bytes && opus_packet_pad(packet, len, bytes) != OPUS_OK) return false;
    for (int i = 0; i < bytes / 2; ++i) {
        out_words[i] = static_cast<int16_t>((packet[2 * i] << 8) | packet[2 * i + 1]);
    }
    return true;
}

void decoder(DecoderStream* stream, Bit_Obj* bitobj, Rand_Obj* randobj, int number_of_regions,
             int16_t* decoder_mlt_coefs, int16_t* p_mag_shift, int16_t* p_old_mag_shift,
             int16_t* old_decoder_mlt_coefs, int16_t frame_error_flag) {
    (void)randobj;  // no noise filling: libopus fills its own bands
    (void)number_of_regions;
    if (!decoder_mlt_coefs) return;
    int produced = -1;
    if (stream && bitobj && !frame_error_flag) {
        const int bytes = bitobj->number_of_bits_left / 8;
        if (IsValidBitsPerFrame(bytes * 8)) {
            unsigned char packet[kMaxBitsPerFrame / 8];
            for (int i = 0; i < bytes; ++i) {
                int value = 0;
                for (int b = 0; b < 8; ++b) {
                    get_next_bit(bitobj);
                    value = (value << 1) | bitobj->next_bit;
                }
                packet[i] = static_cast<unsigned char>(value);
            }
            produced = opus_decode(stream->opus, packet, bytes, decoder_mlt_coefs, kFrameSamples, 0);
        }
    }
    if (produced != kFrameSamples && stream) {
        // Lost or undecodable frame: conceal it from the frames before.
        produced = opus_decode(stream->opus, nullptr, 0, decoder_mlt_coefs, kFrameSamples, 0);
    }
    if (produced != kFrameSamples) std::memset(decoder_mlt_coefs, 0, sizeof(int16_t) * kFrameSamples);
    if (old_decoder_mlt_coefs)
        std::memcpy(old_decoder_mlt_coefs, decoder_mlt_coefs, sizeof(int16_t) * kFrameSamples);
    if (p_old_mag_shift && p_mag_shift) *p_old_mag_shift = *p_mag_shift;
    if (p_mag_shift) *p_mag_shift = 0;
}

void rmlt_coefs_to_samples(const int16_t* coefs, int16_t* old_samples, int16_t* out_samples, int dct_length,
                           int16_t mag_shift) {
    (void)mag_shift;  // always 0 for this codec's coefficients
    std::memcpy(out_samples, coefs, sizeof(int16_t) * dct_length);
    if (old_samples) {
        const int half = dct_length / 2;
        std::memcpy(old_samples, coefs + half, sizeof(int16_t) * half);
    }
}

}  // namespace g7221
