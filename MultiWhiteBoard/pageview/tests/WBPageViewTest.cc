// The page views under Qt's offscreen platform: two board sets in one
// process, each with its own in-memory session, the frames of the first
// handed to the second as the whiteboard server would relay them. The
// second client's page, grabbed as a picture, shows what the first drew,
// upright and in place; both pictures are kept as artefacts and compared
// pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/pageview/WBQtPageViews.h"
#include "MultiWhiteBoard/tests/WBSessionDoubles.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WUtf8.h"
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

// A frame of the whiteboard server inserting `xml` under `path`, as the
// session hands it on: a leading 0 (not compressed), then the frame.
std::string InsertFrame(std::string const& path, std::string const& xml) {
    std::string b("\0\x05\x15\x02\x00", 5);
    auto text = [&](std::string const* t) {
        const uint16_t n = t ? static_cast<uint16_t>(t->size() + 1) : 0;
        b.append(reinterpret_cast<char const*>(&n), 2);
        if (t) b.append(t->c_str(), t->size() + 1);
    };
    text(&path);
    text(nullptr);
    text(&xml);
    return b;
}

struct Colour {
    int r, g, b;
};
bool Near(QColor c, Colour want, int tolerance = 40) {
    return std::abs(c.red() - want.r) <= tolerance && std::abs(c.green() - want.g) <= tolerance &&
           std::abs(c.blue() - want.b) <= tolerance;
}

// Where things land on a 400 x 300 page at 100 %: the picture the board
// was opened with (made by ImageMagick, top-down as every picture file),
// a rectangle written into the shared document by hand as another
// participant's client writes it (top-down), and the page view's place in
// its area. Pixels are read from the page view as a person sees it.
TEST(PageViews, PictureAndShapesLandWhereTheyWereDrawn) {
    uit::ensureApplication();
    InstallQtPageViews();
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(uit::artefactFolder()) / "wb-pageview-places";
    fs::create_directories(dir);
    const fs::path jpeg = dir / "plan.jpg";
    // Yellow, with a blue band over rows 40 to 120 and a blue disc about
    // (200, 210).
    const std::string cmd =
        "convert -size 400x300 xc:'rgb(250,220,60)' -fill 'rgb(30,60,160)' -draw "
        "'rectangle 40,40 360,120' -draw 'circle 200,210 200,250' '" +
        jpeg.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Colour yellow{250, 220, 60}, blue{30, 60, 160}, red{255, 0, 0};

    Client alice(1001), bob(1002);
    const std::wstring wpath = ZARIVUVE::Utf8ToWideReplacing(jpeg.string());
    const uint32_t id = alice.set.OnOpen(wpath.c_str(), 1);
    ASSERT_NE(id, 0u);
    alice.set.OnSetCurZoom(id, 100);
    alice.RelayTo(bob);
    CWBController* board = bob.set.GetWBController(id);
    ASSERT_NE(board, nullptr);
    bob.set.OnSetCurZoom(id, 100);

    // Another client's red rectangle over rows 160 to 280 of the page.
    const std::string rect =
        "<Obj ID=\"77\" Type=\"5\" LS=\"0\" LW=\"1\" LC=\"255\" FM=\"2\" BS=\"0\" BC=\"255\"><Pt Id=\"1\" "
        "X=\"60\" Y=\"160\"/><Pt Id=\"2\" X=\"340\" Y=\"280\"/></Obj>";
    bob.Event(0x1004,
              InsertFrame("WBItem ID=" + std::to_string(static_cast<int32_t>(id)) + "/Doc/Page Id=1", rect));
    ASSERT_EQ(board->GetDoc().GetPage(1)->GetObjectCount(), 1);

    // Before the picture is here the page is white; the rectangle shows.
    QImage before = bob.Page(id);
    ASSERT_EQ(before.size(), QSize(400, 300));
    EXPECT_TRUE(Near(before.pixelColor(200, 20), {255, 255, 255}, 10));
    EXPECT_TRUE(Near(before.pixelColor(200, 220), red));

    // The picture arrives as a download does: the file in the board's
    // folder, then the sub-file reported.
    GUID guid{};
    ASSERT_TRUE(board->GetBGFileGuid(guid));
    char guidText[ZARIVUVE::kGuidTextLength + 1];
    ASSERT_NE(ZARIVUVE::StringFromGUID2(guid, guidText, sizeof guidText), 0);
    bob.Event(0x1004, InsertFrame("WBItem ID=" + std::to_string(static_cast<int32_t>(id)) + "/FileList",
                                  std::string("<File Guid=\"") + guidText +
                                      "\" Link=\"TCP:127.0.0.1:1\" AppID=\"41\" CheckCode=\"5\"/>"));
    const std::string there = bob.set.GetFileManager()->LoadStream(guid, "plan.jpg", 0, 0);
    ASSERT_FALSE(there.empty());
    fs::create_directories(fs::path(there).parent_path());
    fs::copy_file(jpeg, there, fs::copy_options::overwrite_existing);
    WSUBFILEITEM sub{};
    const std::wstring wthere = ZARIVUVE::Utf8ToWideReplacing(there);
    wthere.copy(sub.wszFilePath, 255);
    bob.set.OnGetSubFile(id, guid, 0, &sub);
    const QImage page = bob.Page(id);
    page.save(QString::fromStdString((dir / "bob-page.png").string()));
    ASSERT_EQ(page.size(), QSize(400, 300));

    struct Place {
        const char* what;
        int x, y;
        Colour colour;
    };
    const Place places[] = {
        {"the picture's top edge, yellow", 200, 10, yellow},
        {"the picture's band, rows 40 to 120", 200, 80, blue},
        {"yellow between band and rectangle", 200, 140, yellow},
        {"the rectangle's inside, rows 160 to 280", 200, 185, red},
        {"the rectangle's inside, near its bottom", 100, 270, red},
        {"the picture's left of the rectangle", 30, 220, yellow},
        {"the picture's bottom edge under the rectangle", 200, 292, yellow},
        {"the band's left end", 45, 80, blue},
        {"left of the band", 20, 80, yellow},
    };
    for (Place const& p : places)
        EXPECT_TRUE(Near(page.pixelColor(p.x, p.y), p.colour))
            << p.what << " at (" << p.x << ", " << p.y
            << "): " << page.pixelColor(p.x, p.y).name().toStdString();
    // The rectangle's edges: the row above and below it are the picture's.
    EXPECT_TRUE(Near(page.pixelColor(200, 156), yellow)) << page.pixelColor(200, 156).name().toStdString();
    EXPECT_TRUE(Near(page.pixelColor(200, 164), red)) << page.pixelColor(200, 164).name().toStdString();
    EXPECT_TRUE(Near(page.pixelColor(200, 276), red)) << page.pixelColor(200, 276).name().toStdString();
    EXPECT_TRUE(Near(page.pixelColor(200, 284), yellow)) << page.pixelColor(200, 284).name().toStdString();

    // At 50 % everything is at half its place.
    bob.set.OnSetCurZoom(id, 50);
    const QImage half = bob.Page(id);
    half.save(QString::fromStdString((dir / "bob-page-50.png").string()));
    ASSERT_EQ(half.size(), QSize(200, 150));
    for (Place const& p : places)
        EXPECT_TRUE(Near(half.pixelColor(p.x / 2, p.y / 2), p.colour))
            << p.what << " at 50 %: " << half.pixelColor(p.x / 2, p.y / 2).name().toStdString();

    // The one who opened it sees the same page.
    const QImage mine = alice.Page(id);
    ASSERT_EQ(mine.size(), page.size());
    EXPECT_TRUE(Near(mine.pixelColor(200, 80), blue));
    EXPECT_TRUE(Near(mine.pixelColor(200, 10), yellow));
}

// A page taller than its area opens at 100 % at its top left: the top
// margin shows above the page, the vertical scroller at its start; at 50 %
// it fits and sits centred across, the top margin above it.
TEST(PageViews, ATallPageOpensAtItsTopLeft) {
    uit::ensureApplication();
    InstallQtPageViews();
    Client alice(1001), bob(1002);
    const uint32_t id = alice.set.OnOpen(nullptr, 1);
    ASSERT_NE(id, 0u);
    alice.set.OnSetCurZoom(id, 100);
    alice.RelayTo(bob);
    ASSERT_NE(bob.set.GetWBController(id), nullptr);
    EXPECT_EQ(bob.set.GetWBController(id)->GetCurZoom(), 100) << "a received board starts at 100 %";
    tagSIZE page{0, 0};
    bob.set.GetWBController(id)->GetDoc().GetPageSize(page);
    auto* view = dynamic_cast<WBQtPageContainerView*>(bob.bridge.GetContainer(id));
    ASSERT_NE(view, nullptr);
    bob.tabs.window.resize(700, 500);
    uit::processEvents(50);
    ASSERT_GT(page.cy + 40, view->ScrollArea()->viewport()->height());
    auto top = [&] { return view->PageWidget()->mapTo(view->ScrollArea()->viewport(), QPoint(0, 0)); };
    EXPECT_EQ(view->ScrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(top().y(), 20);
    EXPECT_EQ(top().x(), 20);
    uit::saveArtefact(&bob.tabs.window, "wb-pageview-tall-100");
    bob.set.OnSetCurZoom(id, 25);
    uit::processEvents(50);
    const int viewport = view->ScrollArea()->viewport()->width();
    EXPECT_EQ(top().y(), 20);
    EXPECT_NEAR(top().x(), (viewport - page.cx / 4) / 2, 2) << "centred across the visible area";
    uit::saveArtefact(&bob.tabs.window, "wb-pageview-tall-25");
}

}  // namespace
