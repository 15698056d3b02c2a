// C functions of the WebRTC audio-processing library (Debian's
// libwebrtc-audio-processing 0.3): echo cancellation, gain control, noise
// suppression and voice activity detection. The package exports these
// symbols but installs no header for them, so the prototypes we call are
// declared here; a test links and runs each one.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Echo cancellation (float samples in the 16-bit range, split into bands;
// 16 kHz is one band of 80 or 160 samples).
struct AecConfig {
    int16_t nlpMode;      // 0 conservative, 1 moderate, 2 aggressive
    int16_t skewMode;     // 0 off
    int16_t metricsMode;  // 0 off
    int delay_logging;    // 0 off
};
enum { kAecNlpConservative = 0, kAecNlpModerate = 1, kAecNlpAggressive = 2 };
enum { kAecFalse = 0, kAecTrue = 1 };

void* WebRtcAec_Create();
void WebRtcAec_Free(void* aecInst);
int32_t WebRtcAec_Init(void* aecInst, int32_t sampFreq, int32_t scSampFreq);
int32_t WebRtcAec_BufferFarend(void* aecInst, const float* farend, size_t nrOfSamples);
int32_t WebRtcAec_Process(void* aecInst, const float* const* nearend, size_t num_bands, float* const* out,
                          size_t nrOfSamples, int16_t msInSndCardBuf, int32_t skew);
int WebRtcAec_set_config(void* handle, AecConfig config);
int32_t WebRtcAec_get_error_code(void* aecInst);

// The delay estimator the echo canceller itself uses: far and near
// magnitude spectra in, the near end's delay behind the far end out, in
// blocks (one block per spectrum given). The far-end half keeps
// `history_size` blocks; the near-end half may look `max_lookahead` blocks
// ahead, so that its result is the delay plus the lookahead. The spectra
// must hold at least 44 bins (the bands used are bins 12 to 43).
void* WebRtc_CreateDelayEstimatorFarend(int spectrum_size, int history_size);
void WebRtc_FreeDelayEstimatorFarend(void* handle);
int WebRtc_InitDelayEstimatorFarend(void* handle);
int WebRtc_AddFarSpectrumFloat(void* handle, const float* far_spectrum, int spectrum_size);
void* WebRtc_CreateDelayEstimator(void* farend_handle, int max_lookahead);
void WebRtc_FreeDelayEstimator(void* handle);
int WebRtc_InitDelayEstimator(void* handle);
int WebRtc_enable_robust_validation(void* handle, int enable);
// The delay in blocks, -1 on an error, -2 while it has too little to go on.
int WebRtc_DelayEstimatorProcessFloat(void* handle, const float* near_spectrum, int spectrum_size);

// Automatic gain control (16-bit samples, split into bands).
enum {
    kAgcModeUnchanged = 0,
    kAgcModeAdaptiveAnalog = 1,
    kAgcModeAdaptiveDigital = 2,
    kAgcModeFixedDigital = 3
};

void* WebRtcAgc_Create();
void WebRtcAgc_Free(void* agcInst);
int WebRtcAgc_Init(void* agcInst, int32_t minLevel, int32_t maxLevel, int16_t agcMode, uint32_t fs);
int WebRtcAgc_AddFarend(void* agcInst, const int16_t* inFar, size_t samples);
int WebRtcAgc_AddMic(void* agcInst, int16_t* const* inMic, size_t num_bands, size_t samples);
int WebRtcAgc_Process(void* agcInst, const int16_t* const* inNear, size_t num_bands, size_t samples,
                      int16_t* const* out, int32_t inMicLevel, int32_t* outMicLevel, int16_t echo,
                      uint8_t* saturationWarning);

// Noise suppression (float samples in the 16-bit range; Analyze before
// Process on every frame).
struct NsHandleT;
typedef struct NsHandleT NsHandle;

NsHandle* WebRtcNs_Create();
void WebRtcNs_Free(NsHandle* NS_inst);
int WebRtcNs_Init(NsHandle* NS_inst, uint32_t fs);
int WebRtcNs_set_policy(NsHandle* NS_inst, int mode);
void WebRtcNs_Analyze(NsHandle* NS_inst, const float* spframe);
void WebRtcNs_Process(NsHandle* NS_inst, const float* const* spframe, size_t num_bands,
                      float* const* outframe);

// Voice activity detection (16-bit samples; 10, 20 or 30 ms frames). The
// mode is set after Init. Process: 1 speech, 0 non-speech, -1 error.
struct WebRtcVadInst;
typedef struct WebRtcVadInst VadInst;

VadInst* WebRtcVad_Create();
void WebRtcVad_Free(VadInst* handle);
int WebRtcVad_Init(VadInst* handle);
int WebRtcVad_set_mode(VadInst* handle, int mode);
int WebRtcVad_Process(VadInst* handle, int fs, const int16_t* audio_frame, size_t frame_length);

}  // extern "C"
