// The board controller against a mock view, mapping and file manager: the
// opening zoom and fit rules, pages, rotation, colours, what is broadcast
// under which access bits, changes from others, file reports and the draw
// order.
#include "MultiWhiteBoard/WBController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/WBTool.h"
#include "MultiWhiteBoard/tests/WBMocks.h"
#include "MultiWhiteBoard/tests/WBPrinters.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/testing/ImageTools.h"

namespace {

using platform::graphics::testing::convertTool;
using platform::graphics::testing::run;
using platform::graphics::testing::ScratchFolder;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgReferee;

// The fixture opens its board under this number, and expectations that name it fail if the board
// reports to the view, mapping or file manager under another one.
constexpr uint32_t kWB = 5;

// Each test gets a fresh board wired to nice mocks, so calls without an expectation pass silently
// and only the expectations a test sets can fail it. A test calls init() first, then opens a
// document, then drives the board through its handlers.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() {
        view.Configure({800, 1024});
        // gMock's default for a bool result is false, which would read as the file manager
        // refusing the file, so acceptance is set here for every test.
        ON_CALL(files, AddLocalMainFile(_, _, _, _, _, _, _, _)).WillByDefault(Return(true));
    }

    void init(uint32_t kind = CWBController::kNetworkBoard) {
        // ASSERT_TRUE returns from this helper only. A failed Init is reported, but the calling
        // test carries on.
        ASSERT_TRUE(board.Init(kWB, nullptr, &view, &parser, &files, nullptr, kind));
    }

    // Makes a plain gray JPEG of exactly w x h pixels with the external convert tool. The size is
    // part of the name, so different sizes do not overwrite each other. EXPECT is used because
    // ASSERT cannot return from a function that yields a value.
    std::string picture(int w, int h) {
        std::string path = dir.file(std::to_string(w) + "x" + std::to_string(h) + ".jpg");
        EXPECT_TRUE(run(convertTool() + " -size " + std::to_string(w) + "x" + std::to_string(h) +
                        " xc:gray " + path));
        return path;
    }

    // Describes a room document without creating a file. Tests that expect TransferSubFile or
    // deliver a sub-file repeat this same GUID, so change them together. Sizes pass through
    // int16_t and must stay below 32768.
    WFILELISTITEM roomFile(int w, int h, int pages) {
        WFILELISTITEM item{};
        item.guidFile = GUID{0x77, 7, 7, {7}};
        std::wcscpy(item.FileName, L"deck");
        item.FileWidth = static_cast<int16_t>(w);
        item.FileHeight = static_cast<int16_t>(h);
        item.SubFileCount = static_cast<int16_t>(pages);
        return item;
    }

    ScratchFolder dir;
    NiceMock<MockView> view;
    NiceMock<MockParser> parser;
    NiceMock<MockFileManager> files;
    // Declared last so that it is destroyed first, while the mocks it holds pointers to still
    // exist.
    CWBController board;
};

TEST_F(ControllerTest, InitNeedsAViewAFileManagerAndForNetworkBoardsAParser) {
    CWBController b;
    EXPECT_FALSE(b.Init(1, nullptr, nullptr, &parser, &files, nullptr, 2));
    EXPECT_FALSE(b.Init(1, nullptr, &view, &parser, nullptr, nullptr, 2));
    EXPECT_FALSE(b.Init(1, nullptr, &view, nullptr, &files, nullptr, 2));
    // The same null parser that was refused with kind 2 is accepted with kind 1.
    EXPECT_TRUE(b.Init(1, nullptr, &view, nullptr, &files, nullptr, 1));
}

TEST_F(ControllerTest, OpeningZoomFollowsThePageShape) {
    init();
    struct Case {
        // The expected zoom is -2 for fit to page, -1 for fit to width, or a plain percentage. By
        // width over height, 1.6 fits the page, 3.0 and 1.0 open at 100, and 0.67 fits the width.
        int w, h, zoom;
    } cases[] = {{1600, 1000, -2}, {3000, 1000, 100}, {1000, 1000, 100}, {600, 900, -1}};
    for (auto const& c : cases) {
        std::string p = picture(c.w, c.h);
        ASSERT_TRUE(board.Open(L"pic", Utf8ToWide(p).c_str(), 0)) << p;
        EXPECT_EQ(board.GetCurZoom(), c.zoom) << c.w << " x " << c.h;
        EXPECT_EQ(board.GetCurPage(), 1);
        EXPECT_EQ(board.GetExtension(), L"jpg");
    }
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    EXPECT_EQ(board.GetCurZoom(), -1) << "a blank 800 x 1024 board fits its width";
    EXPECT_TRUE(board.IsDocOpen());
}

TEST_F(ControllerTest, FitModesFollowTheWindowAndRefuseWhatCannotFit) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));  // 800 x 1024
    view.Configure({400, 300});
    // Fit to width gives 400 / 800, so the view is told 50 percent rather than the mode -1.
    EXPECT_CALL(view, SetCurZoom(kWB, 50)).Times(1);
    EXPECT_TRUE(board.SetCurZoom(-1));
    EXPECT_EQ(board.GetSetting().nScaleNum, 50);
    // The height is the tighter side: 300 / 1024 is 0.293, cut to 29. Times(1) also proves that
    // the repeated request below does not reach the view again.
    EXPECT_CALL(view, SetCurZoom(kWB, 29)).Times(1);  // min(0.5, 300/1024)
    EXPECT_TRUE(board.SetCurZoom(-2));
    EXPECT_FALSE(board.SetCurZoom(-2)) << "unchanged";
    EXPECT_FALSE(board.SetCurZoom(0));
    EXPECT_FALSE(board.SetCurZoom(-3));
    view.Configure({0, 300});
    EXPECT_FALSE(board.SetCurZoom(-1)) << "a window 0 wide";
    // The refused fit leaves the last good scale in place.
    EXPECT_EQ(board.GetSetting().nScaleNum, 29);
    EXPECT_CALL(view, SetCurZoom(kWB, 250)).Times(1);
    EXPECT_TRUE(board.SetCurZoom(250));
}

TEST_F(ControllerTest, PagesOfNoSizeHaveNoFit) {
    init();
    ASSERT_TRUE(board.Open(roomFile(0, 0, 2)));
    EXPECT_EQ(board.GetWBDocType(), 2);
    EXPECT_FALSE(board.EnableZoom());
    // The 7s are markers: a refused fit must leave the caller's value as it was.
    int num = 7, den = 7;
    EXPECT_FALSE(board.ZoomToScale(-1, num, den));
    EXPECT_FALSE(board.ZoomToScale(-2, num, den));
    EXPECT_EQ(num, 7);
    platform::graphics::RecordingContext rec(100, 100);
    board.OnDraw(&rec, nullptr);  // draws the empty page without dividing by its size
}

TEST_F(ControllerTest, PageChangesAreSentOnlyWithTheLeadBit) {
    init();
    ASSERT_TRUE(board.Open(roomFile(1600, 1200, 3)));
    // Pages count from 1 and sub-files from 0, so page 2 asks for sub-file 1.
    EXPECT_CALL(files, TransferSubFile(GUID{0x77, 7, 7, {7}}, 1)).Times(1);
    EXPECT_CALL(view, SetCurPage(_, _)).Times(AnyNumber());
    // gMock tries the newest matching expectation first. The general one above must therefore come
    // earlier, or it would swallow this call and the count would stay at 0.
    EXPECT_CALL(view, SetCurPage(kWB, 2)).Times(1);
    // The zoom is read now, before the page changes, so this also demands that turning the page
    // keeps the zoom.
    EXPECT_CALL(parser, OnModifyTool(kWB, board.GetCurZoom(), 2)).Times(1);
    board.OnSetCurPage(2);
    EXPECT_EQ(board.GetCurPage(), 2);

    board.SetAccessMode(0xFFFD);  // bit 1 clear
    EXPECT_CALL(files, TransferSubFile(_, 2)).Times(1);
    // Being newer, this takes over from the expectation above, so one more broadcast fails the
    // test. The page still turns locally and its sub-file is still requested.
    EXPECT_CALL(parser, OnModifyTool(_, _, _)).Times(0);
    board.OnSetCurPage(3);
    EXPECT_EQ(board.GetCurPage(), 3);
    // Page 3 is already current, 4 is past the last page and 0 is before the first.
    EXPECT_FALSE(board.SetCurPage(3));
    EXPECT_FALSE(board.SetCurPage(4));
    EXPECT_FALSE(board.SetCurPage(0));
}

TEST_F(ControllerTest, RotationTurnsTheViewOnlyWhenItsOrientationChanges) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    view.Configure({800, 1024}, {0, 0}, {800, 1024});
    // A quarter turn swaps 800 x 1024 to 1024 x 800. The extra parentheses keep the comma inside
    // the braces from splitting the macro's arguments.
    EXPECT_CALL(view, SetViewSize(kWB, (tagSIZE{1024, 800}))).Times(1);
    board.SetRotateAngle(90);
    // 90 and 270 are both sideways, so the size stays as it is. This stays in force for the last
    // call of the test too.
    EXPECT_CALL(view, SetViewSize(_, _)).Times(0);
    board.SetRotateAngle(270);
    EXPECT_EQ(board.GetRotationAngle(), 270);
    // The mapping must receive the angle in degrees, 270, and not the 1 passed to the handler.
    EXPECT_CALL(parser, OnRotateDoc(kWB, 270)).Times(1);
    board.OnSetRotateAngle(1);
}

TEST_F(ControllerTest, RotatedDrawingTurnsAboutTheViewsCorner) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    view.Configure({1024, 800}, {0, 0}, {1024, 800});
    board.SetRotateAngle(90);
    platform::graphics::RecordingContext rec(1024, 800);
    tagRECT area{0, 0, 100, 50};
    board.OnDraw(&rec, &area);
    // Guards the three indexed reads below, which would run past the end of a shorter list.
    ASSERT_GE(rec.calls().size(), 3u);
    EXPECT_EQ(rec.calls()[0], "save");
    // The translation has to precede the quarter turn (pi / 2 = 1.5708). Together they send page
    // point (x, y) to (1024 - y, x), so the corner (800, 1024) lands on (0, 800), inside the
    // turned view.
    EXPECT_EQ(rec.calls()[1], "translate 1024 0");
    EXPECT_EQ(rec.calls()[2], "rotate 1.5708");
    EXPECT_EQ(rec.calls().back(), "restore");
}

TEST_F(ControllerTest, DrawOrderIsBackgroundObjectsPointerToolThenTexts) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    CWBPage* page = board.GetDoc().GetPage(1);
    // The text is added before the rectangle, so finding it drawn last shows that the order does
    // not come from insertion.
    auto* text = new CTextObject;
    text->SetText("on top");
    tagLOGFONTA f{};
    f.lfHeight = -12;
    text->SetFont(f);
    text->SetRect({10, 10, 200, 40});
    page->AddObject(text);
    auto* rect = CreateWBObject(1, WBOBJ_RECT);
    rect->SetRect({100, 100, 300, 200});
    page->AddObject(rect);

    board.OnClickedWBTool(WBTOOL_ELLIPSE);
    ASSERT_TRUE(board.GetCurrentTool());
    // The button is not released, so the ellipse is still held by the tool and not yet by the
    // page.
    board.OnLButtonDown({400, 400});
    board.OnMouseMove({500, 450});
    // Must follow the choice of tool, because a board without the edit bit refuses tool changes.
    board.SetAccessMode(0);  // the remote pointer shows

    platform::graphics::RecordingContext rec(800, 1024);
    board.OnDraw(&rec, nullptr);
    auto const& c = rec.calls();
    // Gives the index of the first call starting with the prefix, or the size of the list if there
    // is none. The final comparison with c.size() therefore proves that the texts were found, and
    // the chain of smaller indexes proves it for the rest.
    auto first = [&](std::string const& prefix) {
        return std::find_if(c.begin(), c.end(),
                            [&](std::string const& s) { return s.rfind(prefix, 0) == 0; }) -
               c.begin();
    };
    long background = first("fillRect"), object = first("rect "), pointer = first("radialGradient"),
         tool = first("ellipse"), texts = first("text");
    EXPECT_LT(background, object);
    EXPECT_LT(object, pointer);
    EXPECT_LT(pointer, tool);
    EXPECT_LT(tool, texts);
    EXPECT_LT(texts, static_cast<long>(c.size()));

    // With the lead bit the pointer is not drawn.
    board.SetAccessMode(0xFFFF);
    // c refers to the recorder's own list, so clearing it drops the first drawing and the search
    // below sees only the second.
    rec.clear();
    board.OnDraw(&rec, nullptr);
    EXPECT_EQ(first("radialGradient"), static_cast<long>(c.size()));
}

TEST_F(ControllerTest, ToolsChangeOnlyOnAnOpenEditableBoard) {
    init();
    // Covers both refusals: first no document is open, then bit 0, the edit bit, is clear in
    // 0xFFFE.
    EXPECT_CALL(view, SetCurTool(_, _)).Times(0);
    board.OnClickedWBTool(WBTOOL_LINE);  // no document yet
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    board.SetAccessMode(0xFFFE);
    board.OnClickedWBTool(WBTOOL_LINE);
    ::testing::Mock::VerifyAndClearExpectations(&view);
    board.SetAccessMode(0xFFFF);
    // One call for three clicks: the repeated tool and the number that makes no tool must both
    // leave the line tool and the view alone.
    EXPECT_CALL(view, SetCurTool(kWB, WBTOOL_LINE)).Times(1);
    board.OnClickedWBTool(WBTOOL_LINE);
    board.OnClickedWBTool(WBTOOL_LINE);                    // unchanged
    board.OnClickedWBTool(static_cast<WB_DRAW_TOOLS>(3));  // makes no tool
    EXPECT_EQ(board.GetWBTool(), WBTOOL_LINE);
    EXPECT_EQ(board.GetCurrentTool()->GetToolID(), WBTOOL_LINE);
}

TEST_F(ControllerTest, LocalFilesThatNeedAConversionAreNotOpened) {
    init();
    EXPECT_FALSE(board.Open(L"report", L"/home/u/report.DOCX", 0));
    EXPECT_EQ(board.GetTotalPage(), 0);
    // The refused Open still records the extension, in lower case, and gives the file a non-empty
    // GUID.
    EXPECT_EQ(board.GetExtension(), L"docx");
    EXPECT_FALSE(board.IsDocOpen());
    EXPECT_FALSE(board.GetFileGuid() == GUID{});
}

TEST_F(ControllerTest, ScrollFromOthersIsInPercentOfThePage) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));  // 800 x 1024
    board.SetCurZoom(200);
    // At 200 percent the page measures 1600 x 2048, so 50 and 25 percent of it are 800 and 512.
    EXPECT_CALL(view, SetScrollPosition(kWB, (tagPOINT{800, 512}))).Times(1);
    board.OnNetSetScroll(kWB, {50, 25});
    board.SetCurZoom(-2);
    // In fit-to-page mode a scroll from others is ignored.
    EXPECT_CALL(view, SetScrollPosition(_, _)).Times(0);
    board.OnNetSetScroll(kWB, {50, 25});
}

TEST_F(ControllerTest, PointerAndDeletionsFromOthers) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    // The height from others counts from the bottom of the page: 1024 - 24 gives 1000, while x is
    // kept.
    board.OnNetSetIndicator(kWB, {100, 24});
    EXPECT_EQ(board.GetIndicator().GetPos(), (tagPOINT{100, 1000})) << "mirrored on the page height";

    auto* rect = CreateWBObject(42, WBOBJ_RECT);
    rect->SetRect({10, 10, 50, 50});
    board.GetDoc().GetPage(1)->AddObject(rect);
    board.OnClickedWBTool(WBTOOL_SELECT);
    // Press and release at the same point inside the rectangle select it, so the deletion below
    // hits an object the tool still refers to.
    board.OnLButtonDown({30, 30});
    board.OnLButtonUp({30, 30});
    auto* select = dynamic_cast<CSelectTool*>(board.GetCurrentTool());
    ASSERT_TRUE(select);
    ASSERT_EQ(select->GetSelection().size(), 1u);
    // The repainted area is the object's rectangle grown by 6 on each side. The single call also
    // covers the last two deletions, which find no object or no page and must change nothing.
    EXPECT_CALL(view, UpdateRect(kWB, (tagRECT{4, 4, 56, 56}), 0)).Times(1);
    board.OnNetDelObject(1, 42);
    EXPECT_TRUE(select->GetSelection().empty());
    EXPECT_EQ(board.GetDoc().GetPage(1)->GetObjectCount(), 0);
    board.OnNetDelObject(1, 42);  // gone already
    board.OnNetDelObject(9, 1);
}

TEST_F(ControllerTest, FileReportsReachTheView) {
    init();
    ASSERT_TRUE(board.Open(roomFile(1600, 1200, 2)));
    EXPECT_CALL(view, SetMessage(_, _)).Times(AnyNumber());
    EXPECT_CALL(view, SetProgress(kWB, 0)).Times(1);
    // A total of 0 must give 0 percent and not a division by zero.
    board.OnFileProgress(GUID{}, 0, 0, 10);
    EXPECT_CALL(view, SetProgress(kWB, 25)).Times(1);
    // 1000000000 of 4000000000 is 25 percent. The total exceeds a signed 32-bit value, and the
    // done count times 100 exceeds an unsigned one, so 32-bit arithmetic would go wrong.
    board.OnFileProgress(GUID{}, 0, 4000000000u, 1000000000u);
    EXPECT_EQ(board.GetProgress(), 25);
    EXPECT_CALL(view, SetMessage(kWB, ::testing::StrEq("AnErrorInDownloadingDocument"))).Times(1);
    board.OnFileError(GUID{}, 0);
    EXPECT_CALL(view, SetProgress(kWB, 100)).Times(1);
    EXPECT_CALL(view, UpdateDocument(kWB)).Times(1);
    board.OnFileFinished(GUID{}, 0);

    ::testing::Mock::VerifyAndClearExpectations(&view);

    // A sub-file that is not a picture is reported as a wrong format.
    std::string junk = dir.file("junk.jpg");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the board reads them.
    std::ofstream(junk) << "no";
    WSUBFILEITEM sub{};
    std::wstring wide = Utf8ToWide(junk);
    // wcsncpy adds no terminator when the path fills all 255 characters, so the item is zeroed
    // first.
    std::wcsncpy(sub.wszFilePath, wide.c_str(), 255);
    EXPECT_CALL(view, WrongFormat(kWB)).Times(1);
    board.OnGetSubFile(GUID{0x77, 7, 7, {7}}, 0, &sub);
}

TEST_F(ControllerTest, BackgroundColoursByIndex) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    EXPECT_CALL(parser, OnSetViewBkColor(kWB, 3)).Times(1);
    EXPECT_CALL(view, OnUpdateViewBkColor(kWB, 3)).Times(1);
    // One call must reach the mapping, the view, the board's own colour and the page that is
    // already open.
    board.SetViewBkColorIndex(3);
    EXPECT_EQ(board.GetViewBkColor(), 0x00FAF3E1u);
    EXPECT_EQ(board.GetDoc().GetPage(1)->GetViewBkColor(), 0x00FAF3E1u);
    // An unknown index keeps the colour; the index itself is passed on.
    EXPECT_CALL(parser, OnSetViewBkColor(kWB, 9)).Times(1);
    EXPECT_CALL(view, OnUpdateViewBkColor(kWB, 9)).Times(1);
    board.SetViewBkColorIndex(9);
    EXPECT_EQ(board.GetViewBkColor(), 0x00FAF3E1u);
}

TEST_F(ControllerTest, NetworkDocumentsAskForTheCurrentSubFile) {
    init();
    ASSERT_TRUE(
        board.GetDoc().Load(std::string(R"(<Doc Count="3" Width="640" Height="480"><Page Id="1"/></Doc>)")));
    // The page arrives before the document is reported open, so the request below is for sub-file
    // 1 and not for the first one.
    board.OnNetSetTool(2, 100);
    EXPECT_EQ(board.GetCurPage(), 2);
    EXPECT_CALL(files, TransferSubFile(_, 1)).Times(1);
    // The total of 3 comes from the Count attribute, although only one Page element is listed.
    EXPECT_CALL(view, InitView(kWB, 3, 2, _, _, _, _, 0)).Times(1);
    board.OnNetDocOpened();
    EXPECT_TRUE(board.IsDocOpen());
}

TEST_F(ControllerTest, CloseAndReleaseGiveTheBoardsFilesBack) {
    init();
    ASSERT_TRUE(board.Open(L"blank", nullptr, 0));
    board.OnClickedWBTool(WBTOOL_RECT);
    // RemoveFile is overloaded, and the typed matcher picks the version that takes a board number.
    EXPECT_CALL(files, RemoveFile(::testing::Matcher<uint32_t>(kWB))).Times(1);
    board.Release();
    EXPECT_FALSE(board.IsDocOpen());
    EXPECT_EQ(board.GetCurrentTool(), nullptr);
    EXPECT_EQ(board.GetTotalPage(), 0);
}

TEST(ControllerThreadTest, EntriesOffTheMainThreadAbort) {
    // This style runs the test afresh in a new process instead of continuing in a plain fork,
    // which suits a body that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread t([] {
                // The board is created and closed on the second thread without Init, so the thread
                // check has to come before any use of the view or files. The join matters:
                // destroying a running thread would also end the process, but without the expected
                // message.
                CWBController b;
                b.Close();
            });
            t.join();
        },
        "must run on the main thread");
}

}  // namespace
