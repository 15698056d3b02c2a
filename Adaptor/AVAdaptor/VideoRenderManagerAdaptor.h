// VideoRenderManagerAdaptor: a video tile's way to a render manager, the
// preview manager of one local camera or the manager of the remote videos:
// renders drawing into views, their positions, texts, display modes and
// states, and the render notifications, which reach the adaptor's target on
// the main thread without waiting.
//
// It borrows the container's manager and answers as the audio wrapper does
// (AudioDeviceAdaptor.h): the manager's 32-bit result widened with its
// sign, 0 without a manager (also once the container no longer holds the
// manager it was made over). Texts go to the manager as at most 255 wide
// characters.
//
// Notifications: each render is registered with a record whose context is
// a number of this adaptor (ComponentBridge.h), never its address, so a
// notification that comes after the adaptor went finds nothing and is
// dropped. One target and action serve every render of the adaptor:
// addRender replaces them, setTarget replaces the target. The adaptor does
// not remove its renders when it goes; its owner does (removeRender).
//
// Main thread only, except the notification callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/AVAdaptor/AVAdaptorTypes.h"
#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"

class CConfDataContainer;
class IVideoRenderManager;

using RenderAction = bridge::TargetAction<RenderNotifyDict>;

class VideoRenderManagerAdaptor {
public:
    // initForLocalRenderManagerWithIndex: the preview manager of camera
    // `index` (read as signed 32 bits) when it is in the container's list,
    // else of camera 0; null when that element is empty.
    static std::shared_ptr<VideoRenderManagerAdaptor> createForLocalRenderManager(
        uint64_t index, CConfDataContainer* container = nullptr);
    // initForRemoteRenderManager; null without one.
    static std::shared_ptr<VideoRenderManagerAdaptor> createForRemoteRenderManager(
        CConfDataContainer* container = nullptr);
    // Takes its context back: later notifications of its renders are dropped.
    ~VideoRenderManagerAdaptor();
    VideoRenderManagerAdaptor(const VideoRenderManagerAdaptor&) = delete;
    VideoRenderManagerAdaptor& operator=(const VideoRenderManagerAdaptor&) = delete;

    // The borrowed manager while the container still holds it; else null.
    IVideoRenderManager* videoRenderManager() const;

    // A render drawing into the view; its id (from 1), 0 when refused or
    // without a manager. The target and action replace those of every
    // earlier render of this adaptor.
    uint32_t addRender(void* view, const std::weak_ptr<void>& target, RenderAction action);
    template <typename T>
    uint32_t addRender(void* view, const std::shared_ptr<T>& target,
                       void (T::*action)(const RenderNotifyDict&)) {
        return addRender(view, std::weak_ptr<void>(target), bridge::MemberAction(action));
    }
    // The clock is the owner's getPlaySyncTimePtr (none for null).
    int64_t setSyncTime(uint64_t renderID, PlaySyncTimeOwner* syncTime);
    int64_t removeRender(uint64_t renderID);
    int64_t write(uint64_t renderID, uint8_t* data, uint64_t dataLen);
    // {left x, top y, right x + width, bottom y + height}, each sum made in
    // double and truncated toward zero.
    int64_t setRenderPos(uint64_t renderID, const QVRect& rect);
    int64_t show(uint64_t renderID, BOOL showOrNot);
    int64_t showText(uint64_t renderID, const std::string& text);
    int64_t onDraw(uint64_t renderID);
    int64_t savePicture(uint64_t renderID, const std::string& filePath);
    // Fills the mirror from a zeroed record whatever the manager answered;
    // without a manager the mirror stays as it was.
    int64_t getState(uint64_t renderID, const std::shared_ptr<VideoRender_StateObj>& state);
    int64_t showText2(uint64_t renderID, const std::string& text, uint64_t color, int32_t num, int32_t den,
                      int32_t xPos, int32_t yPos);
    int64_t showText3(uint64_t renderID, int32_t textIndex, const std::string& text, uint64_t color,
                      int32_t num, int32_t den, int32_t xPos, int32_t yPos);
    int64_t setDisplayMode(uint64_t renderID, int32_t mode);
    // The size goes in as its low 32 bits and comes back widened.
    int64_t readLastFrame(uint64_t renderID, uint8_t* buffer, uint64_t* size);
    // Does nothing; 0.
    int64_t setRawDataCallback(uint64_t renderID, const std::weak_ptr<void>& target, RenderAction action);
    int64_t setRenderWnd(uint64_t renderID, void* wnd);
    // Every render of this adaptor notifies this target from now on.
    void setTarget(const std::weak_ptr<void>& target);

    // The record's callback (RenderNotifyCallback): any thread.
    static int8_t RenderNotifyCallback(uint32_t msgID, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                       uint64_t context);

private:
    enum class Which { kLocal, kRemote };
    VideoRenderManagerAdaptor(CConfDataContainer* container, Which which, int32_t index,
                              IVideoRenderManager* manager);

    CConfDataContainer* m_pContainer;
    Which m_eWhich;
    int32_t m_nIndex;
    IVideoRenderManager* m_pVideoRenderManager;
    std::shared_ptr<bridge::NotifyHop<RenderNotifyDict>> m_pHop;
};
