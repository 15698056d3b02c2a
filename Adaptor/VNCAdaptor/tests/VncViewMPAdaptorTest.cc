// The sharing viewer wrapper over the conference core's container and a
// recording viewer registered in the framework as the component: the
// settings conversions with their rounding, start, settings both ways and
// stop, and the notifications from the viewer's thread, which never wait
// for the main thread, carry their code, and never reach a delegate after
// its view was stopped, replaced or its adaptor went.
#include "Adaptor/VNCAdaptor/VncViewMPAdaptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "appshare/WVncMP/IVncViewMP.h"
#include "meetingcore/container/tests/ContainerFixture.h"
#include "platform/runloop/MainThread.h"

namespace {

using namespace qvtest;
using namespace qvtest::doubles;

// The viewer: keeps its notification record and settings, notifies from a
// thread of its own as the real one does, and joins that thread in
// StopView.
class RecordingViewer : public IVncViewMP, public CFrameUnknown, Counted {
public:
    RecordingViewer(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("RecordingViewer", outer, factory) {
        Current() = this;
    }
    ~RecordingViewer() override {
        if (Current() == this) Current() = nullptr;
    }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IVncViewMP) return GetComponentInterface(static_cast<IVncViewMP*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Initialize(IUnknown*, WBASE_NOTIFY const* n) override {
        if (n) notify = *n;
        return S_OK;
    }
    HRESULT StartView(GUID const&, uint32_t, uint32_t host, uint32_t, uint16_t, char const*,
                      VNCViewConfig const* c) override {
        this->host = host;
        if (c) config = *c;
        return S_OK;
    }
    HRESULT SetConfig(VNCViewConfig const* c) override {
        if (c) config = *c;
        return static_cast<HRESULT>(0x80004005u);
    }
    HRESULT GetConfig(VNCViewConfig* c) override {
        if (c) *c = config;
        return S_OK;
    }
    HRESULT StopView() override {
        stopped = true;
        if (thread.joinable()) thread.join();
        return S_OK;
    }
    // Notifies `count` times from the viewer's thread.
    void NotifyFromThread(uint32_t code, uint64_t wParam, int64_t lParam, int count = 1) {
        if (thread.joinable()) thread.join();
        thread = std::thread([=, this] {
            for (int i = 0; i < count && !stopped; ++i) answer = Notify(code, wParam, lParam);
        });
    }
    int8_t Notify(uint32_t code, uint64_t wParam, int64_t lParam, uint32_t msg = 0) {
        return notify.pNotifyProc(msg ? msg : notify.dwNotifyMsg, wParam, lParam, code, notify.dwUserData);
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new RecordingViewer(outer, factory);
    }
    static RecordingViewer*& Current() {
        static RecordingViewer* current = nullptr;
        return current;
    }

    WBASE_NOTIFY notify{};
    VNCViewConfig config{};
    uint32_t host = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> answer{-1};
    std::thread thread;
};

inline constexpr ClassEntry kViewerModule[] = {
    {Kind::Vnc, {"VncViewMP", &CLSID_VncViewMP, nullptr, &RecordingViewer::CreateInstance}}};

class Delegate : public VNCViewDelegate {
public:
    void onVNCCallBack(const QVSize& size) override {
        EXPECT_TRUE(platform::runloop::isMainThread());
        sizes.push_back(size);
    }
    void onVNCNotify(uint32_t code, const QVSize& size, const QVSize& viewSize) override {
        codes.push_back(code);
        views.push_back(viewSize);
        VNCViewDelegate::onVNCNotify(code, size, viewSize);
    }
    void onVNCFailed(uint32_t reason) override { failures.push_back(reason); }
    std::vector<QVSize> sizes, views;
    std::vector<uint32_t> codes, failures;
};

class Viewer : public ContainerFixture {
protected:
    void SetUp() override {
        initInSetUp = false;
        ContainerFixture::SetUp();
        // The framework takes the module entries when it starts.
        FWSetComponentEntry("AppShare", &Module<kViewerModule, 1>::Entry);
        ASSERT_TRUE(container->Init(dataDir.c_str()));
    }
    void TearDown() override {
        rl::runUntilIdle();
        ContainerFixture::TearDown();
    }
    RecordingViewer& Running() { return *RecordingViewer::Current(); }
    std::shared_ptr<VNCViewConfigObj> Config() {
        auto c = std::make_shared<VNCViewConfigObj>();
        c->rcView = QVRect{0.5, 0.5, 99.9, 99.9};
        c->bSendPointerEvent = 1;
        c->nZoomPercent = 150;
        return c;
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST(VncConfig, RectanglesRoundTowardZeroAndComeBackFromTheRecord) {
    struct Case {
        QVRect in;
        tagRECT record;
        QVRect back;
    };
    const Case table[] = {
        {{0.5, 0.5, 99.9, 99.9}, {0, 0, 100, 100}, {0, 0, 100, 100}},
        {{10.7, 20.2, 100.6, 50.9}, {10, 20, 111, 71}, {10, 20, 101, 51}},
        {{-1.5, -0.5, 1.0, 0.25}, {-1, 0, 0, 0}, {-1, 0, 1, 0}},
    };
    for (const Case& c : table) {
        auto m = std::make_shared<VNCViewConfigObj>();
        m->rcView = c.in;
        m->bSendKeyboardEvent = 2;  // a byte that is not 1 stays
        m->nZoomPercent = -2;
        int parent = 0;
        m->hWndParent = &parent;
        VNCViewConfig r{};
        ASSERT_EQ(VncViewMPAdaptor::OCTOCPP(m, &r), 1);
        EXPECT_EQ(std::make_tuple(r.rcView.left, r.rcView.top, r.rcView.right, r.rcView.bottom),
                  std::make_tuple(c.record.left, c.record.top, c.record.right, c.record.bottom));
        EXPECT_EQ(std::make_tuple(r.hWndParent, r.bSendKeyboardEvent, r.nZoomPercent),
                  std::make_tuple(static_cast<void*>(&parent), uint8_t{2}, -2));
        auto back = std::make_shared<VNCViewConfigObj>();
        ASSERT_EQ(VncViewMPAdaptor::CPPTOOC(&r, back), 1);
        EXPECT_EQ(back->rcView, c.back);
        EXPECT_EQ(back->bSendKeyboardEvent, 2);
    }
    VNCViewConfig r{};
    EXPECT_EQ(VncViewMPAdaptor::OCTOCPP(nullptr, &r), 0);
    EXPECT_EQ(VncViewMPAdaptor::CPPTOOC(&r, nullptr), 0);
}

TEST_F(Viewer, StartSettingsAndStop) {
    VncViewMPAdaptor adaptor(container.get());
    EXPECT_EQ(adaptor.stopView(), 0);  // nothing runs: nothing happens
    EXPECT_EQ(adaptor.setConfig(Config()), 0);
    EXPECT_EQ(adaptor.getConfig(Config()), 0);
    EXPECT_EQ(adaptor.startView(1002, nullptr, delegate), 0);  // nil settings
    EXPECT_EQ(adaptor.delegate_CallBack.lock(), delegate);

    ASSERT_EQ(adaptor.startView(0x100000000ull + 1002, Config(), delegate), 1);
    ASSERT_NE(adaptor.vncViewMP(), nullptr);
    EXPECT_EQ(Running().host, 1002u);
    EXPECT_EQ(Running().notify.dwNotifyMsg, 207u);
    EXPECT_NE(Running().notify.dwUserData, reinterpret_cast<uint64_t>(&adaptor));
    EXPECT_EQ(std::make_tuple(Running().config.rcView.right, Running().config.bSendPointerEvent,
                              Running().config.nZoomPercent),
              std::make_tuple(100, uint8_t{1}, 150));

    auto c = Config();
    c->nZoomPercent = 75;
    EXPECT_EQ(adaptor.setConfig(c), -2147467259);  // the viewer's code, with its sign
    EXPECT_EQ(adaptor.setConfig(nullptr), 0);
    auto read = std::make_shared<VNCViewConfigObj>();
    EXPECT_EQ(adaptor.getConfig(read), 1);
    EXPECT_EQ(read->nZoomPercent, 75);
    EXPECT_EQ(read->rcView, (QVRect{0, 0, 100, 100}));
    EXPECT_EQ(adaptor.getConfig(nullptr), 0);

    EXPECT_EQ(adaptor.stopView(), 0);
    EXPECT_EQ(adaptor.vncViewMP(), nullptr);
    EXPECT_EQ(container->m_pVncViewMP, nullptr);
    EXPECT_EQ(adaptor.getConfig(read), 0);
}

TEST_F(Viewer, NotificationsCarrySizeAndCodeToTheMainThread) {
    VncViewMPAdaptor adaptor(container.get());
    ASSERT_EQ(adaptor.startView(1002, Config(), delegate), 1);
    RecordingViewer& v = Running();
    v.NotifyFromThread(VNCViewNotifySizeChanged, (640ull << 16) | 480, (1280ll << 16) | 768);
    v.thread.join();  // the viewer's thread never waits for this one
    EXPECT_EQ(v.answer.load(), 1);
    EXPECT_TRUE(delegate->sizes.empty());
    rl::runUntilIdle();
    ASSERT_EQ(delegate->sizes.size(), 1u);
    EXPECT_EQ(delegate->sizes[0], (QVSize{1280, 768}));
    EXPECT_EQ(delegate->views[0], (QVSize{640, 480}));
    EXPECT_EQ(delegate->codes[0], VNCViewNotifySizeChanged);

    // Started, failed and closed reach the delegate as 0 x 0, with their code.
    for (uint32_t code : {VNCViewNotifyStarted, VNCViewNotifyFailed, VNCViewNotifyClosed})
        EXPECT_EQ(v.Notify(code, 0, 0), 1);
    rl::runUntilIdle();
    EXPECT_EQ(delegate->codes, (std::vector<uint32_t>{5, 1, 2, 3}));
    EXPECT_EQ(delegate->sizes.back(), (QVSize{0, 0}));
    // A failure says why: the relay's answer, carried in wParam.
    EXPECT_EQ(delegate->failures, (std::vector<uint32_t>{0}));
    EXPECT_EQ(v.Notify(VNCViewNotifyFailed, VNCViewFailedNotAllowed, 0), 1);
    rl::runUntilIdle();
    EXPECT_EQ(delegate->failures, (std::vector<uint32_t>{0, VNCViewFailedNotAllowed}));
    delegate->codes.pop_back();

    // Another message id: 1 and nothing.
    EXPECT_EQ(v.Notify(VNCViewNotifySizeChanged, 0, 5, 206), 1);
    rl::runUntilIdle();
    EXPECT_EQ(delegate->codes.size(), 4u);

    // A delegate that went hears nothing.
    auto other = std::make_shared<Delegate>();
    adaptor.delegate_CallBack = other;
    v.Notify(VNCViewNotifyClosed, 0, 0);
    other.reset();
    rl::runUntilIdle();
    EXPECT_EQ(delegate->codes.size(), 4u);
    adaptor.stopView();
}

TEST_F(Viewer, StoppingWhileTheViewerNotifiesNeverHangsAndNothingLateArrives) {
    VncViewMPAdaptor adaptor(container.get());
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(adaptor.startView(1002, Config(), delegate), 1);
        Running().NotifyFromThread(VNCViewNotifySizeChanged, 0, (800ll << 16) | 600, 200);
        if (round % 2) rl::runFor(std::chrono::milliseconds(1));
        const size_t before = delegate->codes.size();
        adaptor.stopView();  // joins the viewer's thread
        rl::runUntilIdle();
        EXPECT_EQ(delegate->codes.size(), before) << "a notification of a stopped view arrived";
    }
}

TEST_F(Viewer, AStartThroughAnotherAdaptorEndsTheFirstOnesNotifications) {
    VncViewMPAdaptor first(container.get()), second(container.get());
    auto other = std::make_shared<Delegate>();
    ASSERT_EQ(first.startView(1002, Config(), delegate), 1);
    RecordingViewer* old = &Running();
    const WBASE_NOTIFY oldRecord = old->notify;
    ASSERT_EQ(second.startView(1003, Config(), other), 1);
    // The first adaptor no longer holds a view, and its context finds nothing.
    EXPECT_EQ(first.vncViewMP(), nullptr);
    EXPECT_EQ(first.getConfig(Config()), 0);
    EXPECT_EQ(oldRecord.pNotifyProc(207, 0, 5, 5, oldRecord.dwUserData), 1);
    rl::runUntilIdle();
    EXPECT_TRUE(delegate->codes.empty());
    first.stopView();  // leaves the second's view alone
    EXPECT_NE(second.vncViewMP(), nullptr);
    Running().Notify(VNCViewNotifyStarted, 0, 0);
    rl::runUntilIdle();
    EXPECT_EQ(other->codes.size(), 1u);
    second.stopView();
}

TEST_F(Viewer, WithoutAViewerComponentNothingStarts) {
    Script().absent = {Kind::Vnc};
    VncViewMPAdaptor adaptor(container.get());
    EXPECT_EQ(adaptor.startView(1002, Config(), delegate), 0);
    EXPECT_EQ(adaptor.vncViewMP(), nullptr);
    EXPECT_EQ(adaptor.delegate_CallBack.lock(), delegate);
}

}  // namespace
