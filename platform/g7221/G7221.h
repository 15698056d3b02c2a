// The four routines of a G.722.1 codec (transform, encoder, decoder, inverse
// transform) for 320-sample frames of 16 kHz mono audio.
//
// This implementation stands in for the ITU-T fixed-point codec, which Debian
// does not package. It keeps the routines' call sequence and data layout: the
// encoder writes exactly `number_of_available_bits` bits as 16-bit words, most
// significant bit first, and the decoder reads them back through a bit reader.
// The coding itself is done by libopus in hard constant-bit-rate mode, so the
// bit stream does not interoperate with a real G.722.1 peer. Because libopus
// keeps state from frame to frame, each stream has an encoder or decoder
// stream object, created once per stream and passed to every call.
#pragma once

#include <cstdint>

namespace g7221 {

constexpr int kFrameSamples = 320;  // 20 ms at 16 kHz
constexpr int kSampleRate = 16000;
constexpr int kNumberOfRegions = 14;  // 7 kHz bandwidth
constexpr int kMinBitsPerFrame = 160;
constexpr int kMaxBitsPerFrame = 640;
constexpr int kMaxWordsPerFrame = kMaxBitsPerFrame / 16;

// True for the frame sizes this codec codes: multiples of 16 bits from 160 to
// 640 (8 to 32 kbit/s), which covers 160, 240, 480 and 640.
bool IsValidBitsPerFrame(int bits);

// Bit reader over a frame of 16-bit words, most significant bit first.
struct Bit_Obj {
    const int16_t* code_word_ptr;  // next word to load
    int16_t current_word;
    int16_t code_bit_count;  // bits left in current_word
    int16_t number_of_bits_left;
    int16_t next_bit;
};

// Noise generator state of the decoder (four seeds).
struct Rand_Obj {
    int16_t seed0;
    int16_t seed1;
    int16_t seed2;
    int16_t seed3;
};

// Per-stream coder state; one object serves exactly one stream.
struct EncoderStream;
struct DecoderStream;

EncoderStream* CreateEncoderStream();
void DestroyEncoderStream(EncoderStream* stream);
DecoderStream* CreateDecoderStream();
void DestroyDecoderStream(DecoderStream* stream);

// Loads the next bit of the reader into next_bit; 0 once the frame is used up.
void get_next_bit(Bit_Obj* bitobj);

// Transform of one frame: `new_samples` (dct_length samples) against the
// stored `old_samples` (replaced by the new ones) into `coefs`. Returns the
// magnitude shift of the coefficients.
int16_t samples_to_rmlt_coefs(const int16_t* new_samples, int16_t* old_samples, int16_t* coefs,
                              int dct_length);

// Codes one frame of coefficients into exactly number_of_available_bits bits,
// written to out_words (number_of_available_bits / 16 words). Returns false
// when the stream is null or the bit count is not one this codec codes.
bool encoder(EncoderStream* stream, int number_of_available_bits, int number_of_regions,
             const int16_t* mlt_coefs, int16_t mag_shift, int16_t* out_words);

// Decodes one frame from the bit reader into decoder_mlt_coefs (320 values).
// With frame_error_flag set, or a frame that cannot be decoded, the frame is
// concealed from the previous ones. The previous coefficients are kept in
// old_decoder_mlt_coefs and the previous magnitude shift in p_old_mag_shift.
void decoder(DecoderStream* stream, Bit_Obj* bitobj, Rand_Obj* randobj, int number_of_regions,
             int16_t* decoder_mlt_coefs, int16_t* p_mag_shift, int16_t* p_old_mag_shift,
             int16_t* old_decoder_mlt_coefs, int16_t frame_error_flag);

// Inverse transform of one frame of coefficients into dct_length samples;
// old_samples holds the overlap (dct_length / 2 samples) between frames.
void rmlt_coefs_to_samples(const int16_t* coefs, int16_t* old_samples, int16_t* out_samples, int dct_length,
                           int16_t mag_shift);

}  // namespace g7221
