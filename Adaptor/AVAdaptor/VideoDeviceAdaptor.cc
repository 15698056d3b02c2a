/*
 * Forwards calls from the application to one camera that the data container owns. create picks a
 * slot of the container's camera list and remembers both the slot number and the pointer found
 * there. The camera methods then start with QV_CAMERA_OR, which asks videoDevice() whether that
 * slot still holds the same pointer and returns a fixed answer if not. Past that check, arguments
 * are narrowed or copied into the camera's own types, the camera is called, and its result code
 * goes back through Wide. The container pointer is borrowed and read on each such call, so the
 * container must outlive the adaptor.
 */
#include "Adaptor/AVAdaptor/VideoDeviceAdaptor.h"

#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/MainThread.h"

namespace {

// Going through int32_t first fixes the sign before widening: the bits 0x80004005 come out as
// -2147467259, not as the positive 2147500037, so callers can still test for failure with "< 0".
int64_t Wide(HRESULT hr) {
    return static_cast<int64_t>(static_cast<int32_t>(hr));
}

constexpr size_t kTextChars = 256;

}  // namespace

// Narrowing comes before the range test, so index 0xFFFFFFFF becomes -1 and falls back to camera
// 0, while 0x100000001 becomes 1. With two cameras, index 5 also gives camera 0.
std::shared_ptr<VideoDeviceAdaptor> VideoDeviceAdaptor::create(uint64_t index,
                                                               CConfDataContainer* container) {
    QV_ASSERT_MAIN_THREAD();
    if (!container) container = CConfDataContainer::getInstance();
    int32_t i = static_cast<int32_t>(index);
    // The count comes from the container and the second limit from the array's size; both are
    // needed so that a count larger than the array cannot lead to a read past its end. With a
    // count of 0 the fallback still reads slot 0, which may be null.
    if (i < 0 || i >= container->m_nVideoDevCount || i >= MAX_VIDEOCHANNEL_COUNT) i = 0;
    IVideoDevice* device = container->m_pVideoDevice[i];
    if (!device) return nullptr;
    return std::shared_ptr<VideoDeviceAdaptor>(new VideoDeviceAdaptor(container, i, device));
}

VideoDeviceAdaptor::VideoDeviceAdaptor(CConfDataContainer* container, int32_t index, IVideoDevice* device)
    : m_pContainer(container), m_nIndex(index), m_pVideoDevice(device) {}

// The camera is borrowed, so it is neither stopped nor released here; a capture that is running
// goes on until someone calls stopCapture.
VideoDeviceAdaptor::~VideoDeviceAdaptor() {
    m_pVideoDevice = nullptr;
}

// The remembered pointer is compared and not followed, so the check works even after the camera
// has been destroyed, provided the container's slot was cleared or refilled with another one.
IVideoDevice* VideoDeviceAdaptor::videoDevice() const {
    QV_ASSERT_MAIN_THREAD();
    return m_pContainer->m_pVideoDevice[m_nIndex] == m_pVideoDevice ? m_pVideoDevice : nullptr;
}

// Parts that are missing from the mirror leave the matching half of the record untouched. The
// callers here pass a zeroed record, so a mirror without encoder parameters sends zeros for all
// encoder fields.
void VideoDeviceAdaptor::Video_CapEnc_ParamObj_ToVideo_CapEnc_Param(
    const std::shared_ptr<Video_CapEnc_ParamObj>& mirror, Video_CapEnc_Param* record) {
    if (!mirror || !record) return;
    if (const auto& c = mirror->videoCaptureParamObj) {
        record->capture.nCapDevIndex = c->nCapDevIndex;
        record->capture.nWidth = c->nWidth;
        record->capture.nHeight = c->nHeight;
        record->capture.nFrameRate = c->nFrameRate;
        record->capture.nVideoInputIndex = c->nVideoInputIndex;
        record->capture.nVideoStandand = c->nVideoStandand;
        record->capture.bVideoDenoise = static_cast<uint8_t>(c->bVideoDenoise);
        record->capture.bVFlip = static_cast<uint8_t>(c->bVFlip);
        record->capture.nVideoCsp = c->nVideoCsp;
    }
    if (const auto& e = mirror->videoEncoderParamObj) {
        record->encoder.nEncoderID = e->nEncoderID;
        record->encoder.nEncoderMode = e->nEncoderMode;
        record->encoder.nFrameRate = e->nFrameRate;
        record->encoder.nVBRQuality = e->nVBRQuality;
        record->encoder.nQuality = e->nQuality;
        record->encoder.nBitRate = e->nBitRate;
        record->encoder.nKeyFrameInterval = e->nKeyFrameInterval;
    }
}

// The mirror's two part objects must exist beforehand, since none are created here; a missing one
// means that half of the record is dropped. A field added to the record has to be added in both
// directions.
void VideoDeviceAdaptor::Video_CapEnc_Param_ToVideo_CapEnc_ParamObj(
    const Video_CapEnc_Param* record, const std::shared_ptr<Video_CapEnc_ParamObj>& mirror) {
    if (!mirror || !record) return;
    if (const auto& c = mirror->videoCaptureParamObj) {
        c->nCapDevIndex = record->capture.nCapDevIndex;
        c->nWidth = record->capture.nWidth;
        c->nHeight = record->capture.nHeight;
        c->nFrameRate = record->capture.nFrameRate;
        c->nVideoInputIndex = record->capture.nVideoInputIndex;
        c->nVideoStandand = record->capture.nVideoStandand;
        c->bVideoDenoise = static_cast<BOOL>(record->capture.bVideoDenoise);
        c->bVFlip = static_cast<BOOL>(record->capture.bVFlip);
        c->nVideoCsp = record->capture.nVideoCsp;
    }
    if (const auto& e = mirror->videoEncoderParamObj) {
        e->nEncoderID = record->encoder.nEncoderID;
        e->nEncoderMode = record->encoder.nEncoderMode;
        e->nFrameRate = record->encoder.nFrameRate;
        e->nVBRQuality = record->encoder.nVBRQuality;
        e->nQuality = record->encoder.nQuality;
        e->nBitRate = record->encoder.nBitRate;
        e->nKeyFrameInterval = record->encoder.nKeyFrameInterval;
    }
}

// Expands to two statements and declares d in the enclosing scope, so it belongs at the top of a
// method body and cannot stand under an if without braces. It also brings in the main thread
// assertion of videoDevice().
#define QV_CAMERA_OR(missing)        \
    IVideoDevice* d = videoDevice(); \
    if (!d) return missing

int32_t VideoDeviceAdaptor::getCapDevicesCount() {
    QV_CAMERA_OR(0);
    return d->GetCapDevicesCount();
}

// The caller's size is ignored: ReadWideName supplies the buffer and its capacity n to the lambda,
// and the result arrives in a std::string that needs no size from outside.
int64_t VideoDeviceAdaptor::getCapDeviceInfo(int32_t index, std::string& name, uint32_t) {
    QV_CAMERA_OR(0);
    return Wide(
        bridge::ReadWideName(name, [&](wchar_t* b, uint32_t n) { return d->GetCapDeviceInfo(index, b, n); }));
}

// A null param does not stop the call: the camera then receives an all-zero record, not a null
// pointer. The 0 returned without a camera equals the success code, so a caller that must tell the
// two apart asks videoDevice() first.
int64_t VideoDeviceAdaptor::startCapture(const std::shared_ptr<Video_CapEnc_ParamObj>& param) {
    QV_CAMERA_OR(0);
    Video_CapEnc_Param record{};
    Video_CapEnc_ParamObj_ToVideo_CapEnc_Param(param, &record);
    return Wide(d->StartCapture(&record));
}

int64_t VideoDeviceAdaptor::stopCapture() {
    QV_CAMERA_OR(1);
    return Wide(d->StopCapture());
}

// A null owner is passed on as a null sink, leaving the decision to the camera. The answer 1
// without a camera is not negative, so a test for "< 0" does not take it for an error.
int64_t VideoDeviceAdaptor::addDataSink(VideoDataSinkOwner* sink, uint64_t userData) {
    QV_CAMERA_OR(1);
    return Wide(d->AddDataSink(sink ? sink->getVideoDataSink() : nullptr, userData));
}

int64_t VideoDeviceAdaptor::removeDataSink(VideoDataSinkOwner* sink) {
    QV_CAMERA_OR(1);
    return Wide(d->RemoveDataSink(sink ? sink->getVideoDataSink() : nullptr));
}

int64_t VideoDeviceAdaptor::setParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param) {
    QV_CAMERA_OR(0);
    Video_CapEnc_Param record{};
    Video_CapEnc_ParamObj_ToVideo_CapEnc_Param(param, &record);
    return Wide(d->SetParam(&record));
}

int64_t VideoDeviceAdaptor::getParam(const std::shared_ptr<Video_CapEnc_ParamObj>& param) {
    QV_CAMERA_OR(0);
    // Zeroed first because the copy below runs even when GetParam fails: a camera that writes
    // nothing then yields zeros in the mirror instead of stack leftovers. With a null param the
    // camera is still asked and its code returned.
    Video_CapEnc_Param record{};
    const HRESULT hr = d->GetParam(&record);
    Video_CapEnc_Param_ToVideo_CapEnc_ParamObj(&record, param);
    return Wide(hr);
}

int64_t VideoDeviceAdaptor::showPropertyPage(void* parent) {
    QV_CAMERA_OR(0);
    return Wide(d->ShowPropertyPage(parent));
}

int64_t VideoDeviceAdaptor::showConfigPage(void* parent) {
    QV_CAMERA_OR(0);
    return Wide(d->ShowConfigPage(parent));
}

int64_t VideoDeviceAdaptor::showCrossbar(void* parent) {
    QV_CAMERA_OR(0);
    return Wide(d->ShowCrossbar(parent));
}

int32_t VideoDeviceAdaptor::getVideoInputCount() {
    QV_CAMERA_OR(0);
    return d->GetVideoInputCount();
}

int64_t VideoDeviceAdaptor::getVideoInputInfo(int32_t index, std::string& inputName, uint32_t,
                                              int64_t* inputType) {
    QV_CAMERA_OR(0);
    // The camera works on a 32-bit int, so a local stands between it and the caller's 64-bit
    // value. An incoming 0x100000005 is passed as 5.
    int type = inputType ? static_cast<int32_t>(*inputType) : 0;
    const HRESULT hr = bridge::ReadWideName(inputName, [&](wchar_t* b, uint32_t n) {
        return d->GetVideoInputInfo(index, b, n, inputType ? &type : nullptr);
    });
    // Written back even on failure. A camera that leaves type alone therefore still reduces the
    // caller's value to its sign-extended low half: 0xFFFFFFFF comes back as -1.
    if (inputType) *inputType = type;
    return Wide(hr);
}

int64_t VideoDeviceAdaptor::getVideoColor(int32_t property, int64_t* value) {
    QV_CAMERA_OR(0);
    // The camera writes a long directly into the caller's int64_t, so both must be 8 bytes wide.
    // On a platform with a 4-byte long this stops the build, where otherwise half of the value
    // would stay unwritten.
    static_assert(sizeof(long) == sizeof(int64_t));
    return Wide(d->GetVideoColor(property, reinterpret_cast<long*>(value)));
}

// Reading uses the full 64 bits but setting passes the low 32, so a value should lie within the
// signed 32-bit range to arrive unchanged.
int64_t VideoDeviceAdaptor::setVideoColor(int32_t property, int64_t value) {
    QV_CAMERA_OR(0);
    return Wide(d->SetVideoColor(property, static_cast<int32_t>(value)));
}

int64_t VideoDeviceAdaptor::setVideoInput(uint32_t input, int64_t type, BOOL inputByIndex) {
    QV_CAMERA_OR(0);
    return Wide(d->SetVideoInput(input, static_cast<int32_t>(type), inputByIndex != 0));
}

// The wide buffer is made inside the call expression and not kept here, so its pointer serves for
// the duration of SetText. The same holds for setText2 and setText3.
int64_t VideoDeviceAdaptor::setText(const std::string& text) {
    QV_CAMERA_OR(0);
    return Wide(d->SetText(bridge::Utf8ToWideBuffer(text, kTextChars).data()));
}

int64_t VideoDeviceAdaptor::setText2(const std::string& text, uint64_t color, int32_t num, int32_t den,
                                     int32_t xPos, int32_t yPos) {
    QV_CAMERA_OR(0);
    return Wide(d->SetText2(bridge::Utf8ToWideBuffer(text, kTextChars).data(), static_cast<uint32_t>(color),
                            num, den, xPos, yPos));
}

int64_t VideoDeviceAdaptor::setText3(int32_t index, const std::string& text, uint64_t color, int32_t num,
                                     int32_t den, int32_t xPos, int32_t yPos) {
    QV_CAMERA_OR(0);
    return Wide(d->SetText3(index, bridge::Utf8ToWideBuffer(text, kTextChars).data(),
                            static_cast<uint32_t>(color), num, den, xPos, yPos));
}

int64_t VideoDeviceAdaptor::enable(BOOL on) {
    QV_CAMERA_OR(0);
    return Wide(d->Enable(on != 0));
}

// The static_assert in getVideoColor guarantees a long of 8 bytes, so this cast loses nothing of
// bufferSize.
int64_t VideoDeviceAdaptor::writeVideoSample(double time, uint8_t* buffer, int64_t bufferSize) {
    QV_CAMERA_OR(0);
    return Wide(d->WriteVideoSample(time, buffer, static_cast<long>(bufferSize)));
}
