// A view for tests: it keeps the last picture painted into it, how many
// paints it received and the thread that painted, so that a test can check
// what a user would have seen without a window system.
//
// Its address is the view handle (`void*`) handed to renders. Any thread may
// read it; painting happens on the main thread of platform/runloop, as for
// a real view.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/videoview/VideoView.h"

namespace platform::videoview {

class RecordingView {
public:
    RecordingView(int width = 320, int height = 240);
    ~RecordingView();
    RecordingView(const RecordingView&) = delete;
    RecordingView& operator=(const RecordingView&) = delete;

    void* Handle() { return this; }
    // The view's size as drawings inside it see it.
    void Resize(int width, int height);

    PicturePtr LastPicture() const;
    uint32_t PaintCount() const;
    std::thread::id PaintThread() const;
    // Drawings currently placed in the view.
    int DrawingCount() const;
    // Called on the painting thread after each paint, with the picture.
    void OnPaint(std::function<void(const PicturePtr&)> observer);

    struct State;

private:
    std::shared_ptr<State> m_state;
    int m_factory;
};

}  // namespace platform::videoview
