// The page views under Qt's offscreen platform: two board sets in one
// process, each with its own in-memory session, the frames of the first
// handed to the second as the whiteboard server would relay them. The
// second client's page, grabbed as a picture, shows what the first drew,
// upright and in place; both pictures are kept as artefacts and compared
// pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/pageview/WBQtPageViews.h"
#include "MultiWhiteBoard/tests/WBSessionDoubles.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "platform/ui/testing/UiTesting.h"

namespace {

namespace uit = platform::ui::testing;

// The meeting window's data area: one view per board.
class Tabs : public MultiWBViewProtocol {
public:
    Tabs() { window.resize(900, 700); }
    void* GetWndHandle(uint64_t) override { return &window; }
    bool AddWB(uint64_t, char const*, int docType) override { return docType == 1; }
    QWidget window;
};

// One client: its session, board set, bridge and window.
struct Client {
    explicit Client(uint32_t user) : allocator(nullptr, nullptr), factory(&allocator) {
        allocator.AddRef();
        allocator.Init2(128, 0x400000, 4);
        WBASE_NOTIFY n{};
        set.Init(&sessions, &factory, &files, n);
        bridge.SetDelegate(&tabs);
        bridge.SetController(&set);
        GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
        EXPECT_TRUE(set.Create(&bridge, 2, &g, user, 7, 42, "TCP:127.0.0.1:1"));
        set.SetAccessMode(0xFFFF);
        Event(0x1001);
        Event(0x1004, std::string("\0\x10\x15\0\0\0\0", 7));
        const std::string doc = "<WBDoc><WBSel Sel=\"0\"/></WBDoc>";
        std::string chunk("\0\x13\x15", 3);
        const uint32_t n32 = static_cast<uint32_t>(doc.size());
        chunk.append(reinterpret_cast<char const*>(&n32), 4);
        chunk.append("\0\0", 2);
        const uint16_t n16 = static_cast<uint16_t>(doc.size());
        chunk.append(reinterpret_cast<char const*>(&n16), 2);
        chunk += doc;
        Event(0x1004, chunk);
        EXPECT_TRUE(set.IsDocReceived());
        tabs.window.show();
        relayed = sessions.SentData().size();
    }
    ~Client() { set.Close(); }
    void Event(uint32_t code, std::string const& data = {}) {
        sessions.InjectEvent(sessions.Created().back().id, code, data);
        uit::processEvents(10);
    }
    // What this client sent since the last call, as the server relays it.
    void RelayTo(Client& other) {
        auto sent = sessions.SentData();
        for (size_t i = relayed; i < sent.size(); ++i)
            other.Event(0x1004, std::string(sent[i].data.begin(), sent[i].data.end()));
        relayed = sent.size();
    }
    QImage Page(uint32_t id) {
        auto* view = dynamic_cast<WBQtPageContainerView*>(bridge.GetContainer(id));
        if (!view) return {};
        uit::processEvents(50);
        return view->PageWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    CMemoryAllocator allocator;
    wbtest::Factory factory;
    qvtest::FakeSessionManager sessions;
    wbtest::Files files;
    Tabs tabs;
    MultiWBViewCppAdaptor bridge;
    CMultiWBController set;
    size_t relayed = 0;
};

// Pixels that differ by more than `tolerance` in any channel.
int Differing(QImage const& a, QImage const& b, int tolerance) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}

void Drag(CMultiWBController& set, uint32_t id, WB_DRAW_TOOLS tool, std::vector<tagPOINT> points) {
    set.OnClickedWBTool(id, tool);
    set.OnLButtonDown(id, points.front());
    for (size_t i = 1; i < points.size(); ++i) set.OnMouseMove(id, points[i]);
    set.OnLButtonUp(id, points.back());
}

TEST(PageViews, TheOtherClientsPageShowsTheSameBoardUpright) {
    uit::ensureApplication();
    InstallQtPageViews();
    Client alice(1001), bob(1002);
    const uint32_t id = alice.set.OnOpen(nullptr, 1);
    ASSERT_NE(id, 0u);
    alice.set.OnSetCurZoom(id, 50);
    alice.RelayTo(bob);
    ASSERT_NE(bob.set.GetWBController(id), nullptr);
    bob.set.OnSetCurZoom(id, 50);
    tagSIZE page{0, 0};
    alice.set.GetWBController(id)->GetDoc().GetPageSize(page);
    // Device points at zoom 50 are half the page's; y grows upwards.
    const int top = page.cy / 2;
    alice.set.OnSetFillMode(id, WBFILL_FILL);
    alice.set.OnSetBrushColor(id, 0x000000FF);                            // red, as 0x00BBGGRR
    Drag(alice.set, id, WBTOOL_RECT, {{20, top - 20}, {120, top - 80}});  // near the top left
    alice.set.OnSetLineColor(id, 0x00FF0000);                             // blue
    alice.set.OnSetLineWidth(id, 5);
    Drag(alice.set, id, WBTOOL_LINE, {{40, 40}, {360, 40}});  // near the bottom
    alice.set.OnSetBrushColor(id, 0x0000C000);
    Drag(alice.set, id, WBTOOL_ELLIPSE, {{250, top - 60}, {370, top - 160}});
    Drag(alice.set, id, WBTOOL_PENCIL, {{60, 200}, {90, 230}, {130, 210}, {170, 260}});
    // A text (no tool takes text input here): placed and announced as the
    // driver does.
    CWBController* board = alice.set.GetWBController(id);
    CWBObject* text = CreateWBObject(NewWBObjectID(), WBOBJ_TEXT);
    text->SetRect(tagRECT{400, 500, 760, 560});
    tagLOGFONTA font{};
    board->GetLogFont(font);
    text->SetFont(font);
    text->SetTextColor(0);
    text->SetText("Upright text");
    board->GetDoc().GetPage(1)->AddObject(text);
    alice.set.Parser().OnAddObject(id, 1, text);
    alice.RelayTo(bob);
    EXPECT_EQ(bob.set.GetWBController(id)->GetDoc().GetPage(1)->GetObjectCount(), 5);

    const QImage a = alice.Page(id), b = bob.Page(id);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), QSize(page.cx / 2, page.cy / 2));
    a.save(QString::fromStdString(uit::artefactFolder() + "/wb-pageview-alice.png"));
    b.save(QString::fromStdString(uit::artefactFolder() + "/wb-pageview-bob.png"));
    EXPECT_EQ(Differing(a, b, 8), 0);
    // Upright: the red rectangle is near the top of the picture, the blue
    // line near its bottom.
    const QColor rect = b.pixelColor(70, 50), line = b.pixelColor(200, b.height() - 40),
                 blank = b.pixelColor(b.width() - 10, b.height() / 2);
    EXPECT_GT(rect.red(), 200);
    EXPECT_LT(rect.green(), 60);
    EXPECT_GT(line.blue(), 200);
    EXPECT_LT(line.red(), 60);
    EXPECT_GT(blank.red(), 240);
    EXPECT_GT(blank.green(), 240);
    // The whole window too, for a look.
    uit::saveArtefact(&bob.tabs.window, "wb-pageview-bob-window");
    // The layout: page centred, the top margin of 20 above it.
    auto* view = dynamic_cast<WBQtPageContainerView*>(bob.bridge.GetContainer(id));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->PageWidget()->geometry().top(), 20);
}

}  // namespace
