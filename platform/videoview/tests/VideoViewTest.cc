/*
 * Runs surfaces against recording views, and the picture pool by itself. The test thread acts as
 * the main thread: surfaces made there get their painter at once, while paints wait until
 * runUntilIdle. Pictures are compared by address, so a test knows exactly which one was shown or
 * reused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"
#include "platform/videoview/VideoView.h"

namespace platform::videoview {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<Picture> Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    auto p = std::make_shared<Picture>();
    p->width = w;
    p->height = h;
    p->pixels.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < p->pixels.size(); i += 4) {
        p->pixels[i] = b;
        p->pixels[i + 1] = g;
        p->pixels[i + 2] = r;
        p->pixels[i + 3] = 255;
    }
    return p;
}

TEST(VideoSurface, PicturesFromAWorkerArePaintedOnTheMainThreadLatestWins) {
    RecordingView view(320, 240);
    Surface surface(view.Handle());
    // No loop run is needed first, because the constructor builds the painter directly on this
    // thread.
    EXPECT_EQ(view.DrawingCount(), 1);
    EXPECT_EQ(surface.Bounds().right, 320);
    EXPECT_EQ(surface.Bounds().bottom, 240);
    auto red = Solid(4, 2, 0, 0, 255), green = Solid(4, 2, 0, 255, 0), blue = Solid(4, 2, 255, 0, 0);
    std::thread worker([&] {
        surface.Present(red);
        surface.Present(green);
        surface.Present(blue);
    });
    // Joined before the loop runs, so all three pictures are in before the first paint. Otherwise
    // the count could be more than one.
    worker.join();
    platform::runloop::runUntilIdle();
    // One paint for the three, and it shows the last one handed over.
    EXPECT_EQ(view.PaintCount(), 1u);
    EXPECT_EQ(view.LastPicture(), blue);
    EXPECT_EQ(view.PaintThread(), std::this_thread::get_id());
    // A second round shows that the pending flag was cleared by the first paint.
    surface.Present(red);
    platform::runloop::runUntilIdle();
    EXPECT_EQ(view.PaintCount(), 2u);
    EXPECT_EQ(view.LastPicture(), red);
}

TEST(VideoSurface, APaintQueuedForAGoneSurfaceDoesNothing) {
    RecordingView view;
    auto picture = Solid(8, 8, 1, 2, 3);
    // A weak reference sees whether the picture is freed without keeping it alive; the worker
    // moves the strong one into Present.
    std::weak_ptr<const Picture> watch = picture;
    {
        std::thread worker([&] {
            Surface surface(view.Handle());
            surface.Present(std::move(picture));
            // Destroyed off the main thread with its paint still queued.
        });
        worker.join();
    }
    platform::runloop::runUntilIdle();
    EXPECT_EQ(view.PaintCount(), 0u);
    // The worker left three functions in the queue: build the painter, paint, drop the painter.
    // The first finds the surface dead and builds nothing.
    EXPECT_EQ(view.DrawingCount(), 0);
    EXPECT_TRUE(watch.expired()) << "the queued picture is released with its surface";
}

TEST(VideoSurface, MovesToAnotherViewAndFollowsItsSize) {
    RecordingView first(100, 50), second(640, 360);
    Surface surface(first.Handle());
    surface.SetParent(second.Handle());
    EXPECT_EQ(first.DrawingCount(), 0);
    EXPECT_EQ(second.DrawingCount(), 1);
    EXPECT_EQ(surface.Bounds().right, 640);
    second.Resize(352, 288);
    // Resize writes straight into the size object shared with the surface, so the new bounds show
    // without running the loop.
    EXPECT_EQ(surface.Bounds().right, 352);
    EXPECT_EQ(surface.Bounds().bottom, 288);
    surface.Present(Solid(2, 2, 0, 0, 0));
    platform::runloop::runUntilIdle();
    EXPECT_EQ(second.PaintCount(), 1u);
    EXPECT_EQ(first.PaintCount(), 0u);
}

TEST(VideoSurface, AnUnknownViewDrawsNowhere) {
    // The address of an int matches no recording view, so the surface gets no painter and its size
    // stays 0 x 0.
    int notAView = 0;
    Surface surface(&notAView);
    surface.Present(Solid(2, 2, 0, 0, 0));
    platform::runloop::runUntilIdle();
    EXPECT_EQ(surface.Bounds().right, 0);
}

TEST(PicturePool, ReusesOnlyPicturesNobodyHolds) {
    PicturePool pool(2);
    auto a = pool.Take(4, 4);
    const Picture* first = a.get();
    auto b = pool.Take(4, 4);
    EXPECT_NE(b.get(), first);
    a.reset();
    // `b` is still held, so the slot `a` gave up is the only one free. It takes on the new shape,
    // although 4 x 4 and 8 x 2 both need 64 bytes.
    auto c = pool.Take(8, 2);
    EXPECT_EQ(c.get(), first);
    EXPECT_EQ(c->pixels.size(), 8u * 2 * 4);
}

// The last holder lets go on another thread while the pool's thread waits
// for the picture: its size and pixels are written again only after the
// other thread's reads (a ThreadSanitizer build checks the order).
TEST(PicturePool, APictureLetGoOnAnotherThreadIsFilledAgainOnlyAfterItsReads) {
    // With one slot kept, a Take during the reader's work returns an extra picture that the pool
    // does not store, and the loop below lets it go on the next pass.
    PicturePool pool(1);
    auto picture = pool.Take(64, 64);
    std::fill(picture->pixels.begin(), picture->pixels.end(), uint8_t{7});
    // Kept only to compare addresses, since `picture` is moved into the reader.
    const Picture* kept = picture.get();
    std::atomic<unsigned> sum{0};
    std::thread reader([held = std::move(picture), &sum]() mutable {
        unsigned s = static_cast<unsigned>(held->width + held->height);
        for (uint8_t v : held->pixels) s += v;
        sum = s;
        held.reset();
    });
    std::shared_ptr<Picture> again;
    // The time limit turns a slot that is never freed into a failed check instead of a test that
    // hangs.
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::yield()) {
        again = pool.Take(64, 64);
        if (again.get() == kept) break;
    }
    ASSERT_EQ(again.get(), kept);
    // Written before the join on purpose: only the pool's flag orders these writes after the
    // reader's reads.
    std::fill(again->pixels.begin(), again->pixels.end(), uint8_t{1});
    reader.join();
    // Width and height give 128, and 16384 bytes of value 7 give 114688, together 114816. A byte
    // already overwritten with 1 would lower the sum.
    EXPECT_EQ(sum.load(), 64u + 64 + 64u * 64 * 4 * 7);
}

}  // namespace
}  // namespace platform::videoview
