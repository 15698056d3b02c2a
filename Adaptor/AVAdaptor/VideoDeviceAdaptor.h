// VideoDeviceAdaptor: the windows' way to one of the room's cameras (its
// capture and encoder parameters, inputs, colours, text overlays).
//
// It borrows one element of the data container's camera list and answers
// as the audio wrapper does (AudioDeviceAdaptor.h): the camera's 32-bit
// result widened with its sign, 0 without a camera (also once the container
// no longer holds the camera it was made over), except stopCapture,
// addDataSink and removeDataSink, which answer 1 then. Texts go to the
// camera as at most 255 wide characters.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/AVAdaptor/AVAdaptorTypes.h"
#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"

class CConfDataContainer;
class IVideoDevice;
struct Video_CapEnc_Param;

class VideoDeviceAdaptor {
public:
    // initWithIndex: camera `index` (read as signed 32 bits) when it is in
    // the container's list, else camera 0; null when that element is empty.
    static std::shared_ptr<VideoDeviceAdaptor> create(uint64_t index,
                                                      CConfDataContainer* container = nullptr);
    ~VideoDeviceAdaptor();
    VideoDeviceAdaptor(const VideoDeviceAdaptor&) = delete;
    VideoDeviceAdaptor& operator=(const VideoDeviceAdaptor&) = delete;

    // The borrowed camera while the container still holds it; else null.
    IVideoDevice* videoDevice() const;

    // Video_CapEnc_ParamObj:ToVideo_CapEnc_Param: and the way back: the
    // sixteen fields in record order (a nil mirror or part, or a null
    // record, copies nothing).
    static void Video_CapEnc_ParamObj_ToVideo_CapEnc_Param(
        const std::shared_ptr<Video_CapEnc_ParamObj>& mirror, Video_CapEnc_Param* record);
    static void Video_CapEnc_Param_ToVideo_CapEnc_ParamObj(
        const Video_CapEnc_Param* record, const std::shared_ptr<Video_CapEnc_ParamObj>& mirror);

    int32_t getCapDevicesCount();
    int64_t getCapDeviceInfo(int32_t index, std::string& name, uint32_t size);
    int64_t startCapture(const std::shared_ptr<Video_CapEnc_ParamObj>& param);
    int64_t stopCapture();
    int64_t addDataSink(VideoDataSinkOwner* sink, uint64_t userData);
    int64_t removeDataSink(VideoDataSinkOwner* sink);
    int64_t setParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param);
    // The record comes back into the mirror whatever the camera answered.
    int64_t getParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param);
    int64_t showPropertyPage(void* parent);
    int64_t showConfigPage(void* parent);
    int64_t showCrossbar(void* parent);
    int32_t getVideoInputCount();
    // The type goes in as its low 32 bits and comes back widened with sign.
    int64_t getVideoInputInfo(int32_t index, std::string& inputName, uint32_t size, int64_t* inputType);
    int64_t getVideoColor(int32_t property, int64_t* value);
    int64_t setVideoColor(int32_t property, int64_t value);
    int64_t setVideoInput(uint32_t input, int64_t type, BOOL inputByIndex);
    int64_t setText(const std::string& text);
    int64_t setText2(const std::string& text, uint64_t color, int32_t num, int32_t den, int32_t xPos,
                     int32_t yPos);
    int64_t setText3(int32_t index, const std::string& text, uint64_t color, int32_t num, int32_t den,
                     int32_t xPos, int32_t yPos);
    int64_t enable(BOOL enable);
    int64_t writeVideoSample(double time, uint8_t* buffer, int64_t bufferSize);

private:
    VideoDeviceAdaptor(CConfDataContainer* container, int32_t index, IVideoDevice* device);

    CConfDataContainer* m_pContainer;
    int32_t m_nIndex;
    IVideoDevice* m_pVideoDevice;
};
