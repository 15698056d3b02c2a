// Parameter ids of the audio path, shared by the audio device component,
// its engines and the audio manager (values are 32-bit integers).
//
// 4097 to 4105 are the component's parameters; 4112 to 4117 belong to the
// engines' device layer and never pass through the component.
#pragma once

constexpr int AUDIO_PARAM_AEC = 4097;
constexpr int AUDIO_PARAM_ANS = 4098;
constexpr int AUDIO_PARAM_VAD = 4099;
constexpr int AUDIO_PARAM_AGC = 4100;
constexpr int AUDIO_PARAM_4101 = 4101;  // no name; only an engine may know it
constexpr int AUDIO_PARAM_ENCODER = 4102;
constexpr int AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST = 4103;  // the conference core passes 1 byte
constexpr int AUDIO_PARAM_CAL_ENERGY = 4104;
constexpr int AUDIO_PARAM_CHANGE_PITCH = 4105;

constexpr int AUDIO_PARAM_CAP_VOLUME = 4112;
constexpr int AUDIO_PARAM_PLAY_VOLUME = 4113;
constexpr int AUDIO_PARAM_CAP_MUTE = 4114;
constexpr int AUDIO_PARAM_PLAY_MUTE = 4115;
constexpr int AUDIO_PARAM_PLAY_MUTE_STATE = 4116;
constexpr int AUDIO_PARAM_CAP_INPUT_TYPE = 4117;
