// The tools' mouse sequences against a mock view and a mock shared-document
// mapping: what each sequence builds or changes, what it announces and what
// it repaints; the view/page transforms; the remote pointer's throttle.
#include "MultiWhiteBoard/WBTool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "MultiWhiteBoard/Indicator.h"
#include "MultiWhiteBoard/WBDoc.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/tests/WBMocks.h"
#include "MultiWhiteBoard/tests/WBPrinters.h"
#include "framecore/zarivuve/WTime.h"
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
using ::testing::StrictMock;

// Given to the document and the tools on opening and expected back in the parser and view calls,
// so a tool that reports another board number fails.
constexpr uint32_t kWB = 3;

// A document with an open page, and mocks on three sides of the tool under test. The parser is
// strict: a message to the shared document that a test has not announced is a failure, so tests
// without a parser expectation also prove that nothing was sent. The view and the file manager let
// unexpected calls pass.
class ToolTest : public ::testing::Test {
protected:
    ToolTest() : settings(DefaultWBSetting()) {
        doc.Init(kWB, &files);
        doc.OpenDefault(&files, 2);
        settings.nCurPage = 1;
        view.Configure({800, 1024});
        // Lets repaints through in any number. A test that counts them must first clear this
        // expectation, or a stray repaint would match here and go unnoticed.
        EXPECT_CALL(view, UpdateRect(_, _, _)).Times(AnyNumber());
    }

    // Makes a tool of the wanted class and opens it on the fixture's objects. The tool keeps
    // referring to them, so it has to be gone before the fixture is, which a local in the test
    // body ensures.
    template <typename T>
    std::unique_ptr<T> open() {
        auto t = std::make_unique<T>();
        t->Open(kWB, &doc, &view, &files, &settings, &parser);
        return t;
    }

    CWBPage* page() { return doc.GetPage(1); }

    // Puts a rectangle straight onto the page without a tool, so no message goes out. The pointer
    // belongs to the page and must not be used once the object is removed.
    CWBObject* addRect(uint32_t id, tagRECT r) {
        CWBObject* o = CreateWBObject(id, WBOBJ_RECT);
        o->SetRect(r);
        page()->AddObject(o);
        return o;
    }

    // Press and release at one point with no move between them.
    void click(CWBTool& t, tagPOINT p) {
        t.OnLButtonDown(p);
        t.OnLButtonUp(p);
    }

    NiceMock<MockView> view;
    StrictMock<MockParser> parser;
    NiceMock<MockFileManager> files;
    CWBDoc doc;
    // Passed to the tools by address, so a change made after Open takes effect at once; the
    // transform test relies on it.
    WBSETTING settings;
};

// At 200 % and scrolled by 50, the view point (150, 40) is page point ((150 + 50) / 2, 40 / 2) =
// (100, 20). The way back doubles first and then takes off the scroll: 100 x 2 - 50 = 150.
TEST_F(ToolTest, ViewAndPagePointsTurnIntoEachOther) {
    settings.nScaleNum = 200;
    settings.nScaleDen = 100;
    view.Configure({800, 1024}, {50, 0});
    CWBTool t;
    t.Open(kWB, &doc, &view, &files, &settings, &parser);
    tagPOINT p{150, 40};
    t.DPToLP(p, true);
    EXPECT_EQ(p, (tagPOINT{100, 20}));
    t.LPToDP(p, true);
    EXPECT_EQ(p, (tagPOINT{150, 40}));
    tagRECT r{150, 40, 250, 140};
    t.DPToLP(r, true);
    EXPECT_EQ(r, (tagRECT{100, 20, 150, 70}));

    // Rotated a quarter on an 800 x 1024 page: scaled first, then turned.
    settings.nAngle = 90;
    // A quarter turn swaps the sides, so the view is now 1024 x 800. At 100 %, view (100, 50)
    // becomes page (50, 1024 - 100) = (50, 924): the view's y turns into the page's x.
    view.Configure({1024, 800}, {0, 0});
    settings.nScaleNum = 100;
    p = tagPOINT{100, 50};
    t.DPToLP(p, true);
    EXPECT_EQ(p, (tagPOINT{50, 924}));
    t.LPToDP(p, true);
    EXPECT_EQ(p, (tagPOINT{100, 50}));

    // Without a view nothing is converted.
    CWBTool bare;
    p = tagPOINT{1, 2};
    bare.DPToLP(p, true);
    EXPECT_EQ(p, (tagPOINT{1, 2}));
}

// Handle 4 is the corner opposite handle 0, so dragging it by 10 moves the right side to 210 and
// leaves the left at 100. The expectation comes after the selecting click, which must send nothing
// itself, and the move and the release together may send one message.
TEST_F(ToolTest, DraggingASelectedRectanglesHandleSendsOneModify) {
    CWBObject* rect = addRect(1, {100, 100, 200, 150});
    auto t = open<CSelectTool>();
    click(*t, {150, 125});  // selects it on release
    ASSERT_EQ(t->GetSelection().size(), 1u);
    EXPECT_EQ(t->GetDragState(), CSelectTool::Idle);

    EXPECT_CALL(parser, OnModifyObject(kWB, 1, rect)).Times(1);
    t->OnLButtonDown({200, 150});  // handle 4
    EXPECT_EQ(t->GetDragState(), CSelectTool::DraggingHandle);
    t->OnMouseMove({205, 150});
    t->OnLButtonUp({210, 150});
    EXPECT_EQ(rect->GetPoints()[4].x, 210);
    EXPECT_EQ(rect->GetPoints()[0].x, 100);
    EXPECT_EQ(t->GetDragState(), CSelectTool::Idle);
}

TEST_F(ToolTest, DraggingTheSelectionMovesEveryObjectAndSendsEach) {
    CWBObject* a = addRect(1, {0, 0, 100, 100});
    CWBObject* b = addRect(2, {300, 300, 400, 400});
    auto t = open<CSelectTool>();
    // The press has to miss both rectangles, or it would pick one up instead of starting a band.
    t->OnLButtonDown({-10, -10});
    t->OnMouseMove({200, 200});
    t->OnLButtonUp({500, 500});  // a band round both
    ASSERT_EQ(t->GetSelection().size(), 2u);

    EXPECT_CALL(parser, OnModifyObject(kWB, 1, a)).Times(1);
    EXPECT_CALL(parser, OnModifyObject(kWB, 1, b)).Times(1);
    // The drag goes from (50, 50) to (70, 60), an offset of (20, 10) for both objects: 0 becomes
    // 20 and 400 becomes 420. The move on the way must not be counted twice, which would give 30
    // and 430.
    t->OnLButtonDown({50, 50});
    EXPECT_EQ(t->GetDragState(), CSelectTool::DraggingSelection);
    t->OnMouseMove({60, 55});
    t->OnLButtonUp({70, 60});
    EXPECT_EQ(a->GetPoints()[0].x, 20);
    EXPECT_EQ(a->GetPoints()[0].y, 10);
    EXPECT_EQ(b->GetPoints()[4].x, 420);
}

TEST_F(ToolTest, ClickOnAnEmptySpotClearsTheSelectionAndDeleteKeyRemoves) {
    CWBObject* a = addRect(1, {0, 0, 100, 100});
    addRect(2, {300, 300, 400, 400});
    auto t = open<CSelectTool>();
    click(*t, {50, 50});
    ASSERT_EQ(t->GetSelection().size(), 1u);
    // Nothing lies at (700, 700), so the selection is dropped; the strict parser shows that
    // selecting and clearing are not announced.
    click(*t, {700, 700});
    EXPECT_TRUE(t->GetSelection().empty());

    click(*t, {50, 50});
    EXPECT_CALL(parser, OnRemoveObject(kWB, 1, a)).Times(1);
    // Removes the selected object alone: the second rectangle stays on the page and one removal is
    // sent.
    t->OnKeyDown(46, 0, 0);
    EXPECT_EQ(page()->GetObjectCount(), 1);
    EXPECT_EQ(page()->GetObject(1), nullptr);
    EXPECT_TRUE(t->GetSelection().empty());
}

// Three ways for an object to leave a selection: taken off the page without notice, reported
// through OnObjectDeleted, or left behind by a page change. No parser call is expected in the
// whole test, so a stale selection that still sent a modify or a remove would fail it.
TEST_F(ToolTest, SelectionForgetsObjectsThatLeaveThePage) {
    addRect(1, {0, 0, 100, 100});
    auto t = open<CSelectTool>();
    click(*t, {50, 50});
    ASSERT_EQ(t->GetSelection().size(), 1u);
    // Removed behind the tool's back (a reload, another participant).
    page()->RemoveObject(1u);
    // A drag and the delete key on the spot where the object was. The tool has to notice that the
    // object is gone before it uses it.
    t->OnLButtonDown({50, 50});
    t->OnMouseMove({60, 60});
    t->OnLButtonUp({60, 60});
    t->OnKeyDown(46, 0, 0);
    EXPECT_TRUE(t->GetSelection().empty());

    addRect(2, {0, 0, 100, 100});
    click(*t, {50, 50});
    // This tells the tool alone; the object is still on the page, which is why the next click can
    // select it again.
    t->OnObjectDeleted(2);
    EXPECT_TRUE(t->GetSelection().empty());
    click(*t, {50, 50});
    t->OnPageChanged();
    EXPECT_TRUE(t->GetSelection().empty());
}

// Both rectangles cover the same box, and the one added later lies on top, so a click takes object
// 2 and leaves object 1. The band then takes the remaining two, with one message for each.
TEST_F(ToolTest, DeleteToolRemovesTheTopmostOnClickAndAllInItsBand) {
    CWBObject* low = addRect(1, {0, 0, 100, 100});
    CWBObject* top = addRect(2, {0, 0, 100, 100});
    addRect(3, {500, 500, 600, 600});
    auto t = open<CDeleteTool>();
    EXPECT_CALL(parser, OnRemoveObject(kWB, 1, top)).Times(1);
    click(*t, {50, 50});
    EXPECT_EQ(page()->GetObjectCount(), 2);
    EXPECT_EQ(page()->GetObject(1), low);

    EXPECT_CALL(parser, OnRemoveObject(kWB, 1, _)).Times(2);
    t->OnLButtonDown({-5, -5});
    t->OnMouseMove({300, 300});
    t->OnLButtonUp({700, 700});
    EXPECT_EQ(page()->GetObjectCount(), 0);
    t->OnKeyDown(46, 0, 0);  // the delete tool has no key
}

TEST_F(ToolTest, LineToolBuildsAndAnnouncesOneObjectWithTheSettings) {
    settings.dwLineWidth = 7;
    settings.dwLineColor = 0x00123456;
    settings.dwLineStyle = 2;
    auto t = open<CLineTool>();
    CWBObject* sent = nullptr;
    // Keeps the announced pointer, to check below that the object sent is the very one the page
    // holds. WillOnce also fails the test if the object is announced twice.
    EXPECT_CALL(parser, OnAddObject(kWB, 1, _)).WillOnce([&](uint32_t, int, CWBObject* o) {
        sent = o;
        return true;
    });
    t->OnLButtonDown({10, 20});
    EXPECT_TRUE(t->IsCreatingObject());
    t->OnMouseMove({50, 60});
    t->OnLButtonUp({100, 120});
    EXPECT_FALSE(t->IsCreatingObject());
    ASSERT_EQ(page()->GetObjectCount(), 1);
    CWBObject* o = page()->GetObjects().front();
    EXPECT_EQ(sent, o);
    EXPECT_EQ(o->GetObjType(), WBOBJ_LINE);
    EXPECT_EQ(o->GetLineWidth(), 7);
    EXPECT_EQ(o->GetLineColor(), 0x00123456u);
    EXPECT_EQ(o->GetLineStyle(), 2);
    // The tool has to give the new object a number of its own, since 0 would not identify it to
    // the other participants.
    EXPECT_NE(o->GetObjectID(), 0u);
    EXPECT_EQ(o->GetPoints()[1].x, 100);
}

TEST_F(ToolTest, EscapeWhileDrawingDeletesTheObjectRepaintsAndSendsNothing) {
    auto t = open<CRectTool>();
    t->OnLButtonDown({10, 10});
    t->OnMouseMove({60, 60});
    ::testing::Mock::VerifyAndClearExpectations(&view);
    // The fixture's permission for repaints has just been cleared, so exactly one repaint may
    // follow: the one that wipes the unfinished rectangle from the view.
    EXPECT_CALL(view, UpdateRect(kWB, _, 0)).Times(1);
    t->OnKeyDown(27, 0, 0);
    EXPECT_FALSE(t->IsCreatingObject());
    EXPECT_EQ(page()->GetObjectCount(), 0);
}

// The press is turned into page coordinates and the drawing scales them up again, so (20, 20) goes
// through (10, 10) and has to come out as (20, 20). A missing scale would give 10, a double one
// 40.
TEST_F(ToolTest, TheObjectBeingBuiltIsDrawnAtTheBoardsScale) {
    settings.nScaleNum = 200;
    auto t = open<CLineTool>();
    t->OnLButtonDown({20, 20});  // page (10, 10) at 200 %
    t->OnMouseMove({60, 20});
    platform::graphics::RecordingContext rec(400, 400);
    t->OnDraw(&rec);
    EXPECT_THAT(rec.calls(), ::testing::Contains("moveTo 20 20"));
    EXPECT_THAT(rec.calls(), ::testing::Contains("lineTo 60 20"));
}

TEST_F(ToolTest, HandToolPlacesAMarkAtOnce) {
    auto t = open<CHandTool>();
    EXPECT_CALL(parser, OnAddObject(kWB, 1, _)).Times(1);
    // The press alone creates, adds and announces the mark; there is no release in this test. The
    // mark is 32 x 32 with the pressed point at its centre: 100 - 16 = 84 and 100 + 16 = 116.
    t->OnLButtonDown({100, 100});
    EXPECT_FALSE(t->IsCreatingObject());
    ASSERT_EQ(page()->GetObjectCount(), 1);
    tagRECT r;
    CWBObject* hand = page()->GetObjects().front();
    ASSERT_TRUE(hand->GetObjectRect(r));
    EXPECT_EQ(hand->GetPoints()[0], (tagPOINT{84, 84}));
    EXPECT_EQ(hand->GetPoints()[4], (tagPOINT{116, 116}));
}

// A click gives a single position, which has no length to draw. The stroke gets a second point 2
// further on both axes, so (30, 30) is followed by (32, 32).
TEST_F(ToolTest, PencilClickMakesAShortStroke) {
    settings.dwLineWidth = 1;
    auto t = open<CPencilTool>();
    EXPECT_CALL(parser, OnAddObject(kWB, 1, _)).Times(1);
    click(*t, {30, 30});
    CWBObject* o = page()->GetObjects().front();
    ASSERT_EQ(o->GetPointCount(), 2);
    EXPECT_EQ(o->GetPoints()[1], (tagPOINT{32, 32}));
}

// With no page 9 to receive it, the finished ellipse is discarded: the tool leaves its creating
// state, the first page stays empty and nothing is announced.
TEST_F(ToolTest, WithoutACurrentPageNewObjectsAreDropped) {
    settings.nCurPage = 9;
    auto t = open<CEllipseTool>();
    t->OnLButtonDown({10, 10});
    t->OnLButtonUp({50, 50});
    EXPECT_FALSE(t->IsCreatingObject());
    EXPECT_EQ(page()->GetObjectCount(), 0);
}

// Goes through the ways a box can end: the release, a new press while the box is pending, the
// right button and Close. None of them may add an object or send a message.
TEST_F(ToolTest, TextToolTracksABoxButAddsNothingWithoutTextEntry) {
    auto t = open<CTextTool>();
    t->OnLButtonDown({10, 10});
    EXPECT_TRUE(t->IsTracking());
    t->OnLButtonUp({100, 50});
    EXPECT_FALSE(t->IsTracking());
    t->OnLButtonDown({0, 0});  // the pending box ends
    t->OnRButtonUp({0, 0});
    t->Close();
    EXPECT_EQ(page()->GetObjectCount(), 0);
}

TEST_F(ToolTest, PictureToolUploadsAndPlacesAPictureFittedToThePage) {
    ScratchFolder dir;
    std::string path = dir.file("wide.png");
    ASSERT_TRUE(run(convertTool() + " -size 1600x400 xc:gray " + path));
    GUID uploaded{};
    EXPECT_CALL(files,
                AddLocalFile(kWB, _, 1, ::testing::StrEq(dir.path() + "/"), ::testing::StrEq("wide.png")))
        .WillOnce([&](uint32_t, GUID const& g, int8_t, char const*, char const*) {
            // The tool chooses the identifier itself. Keeping it allows the check that the placed
            // object refers to the same file that was uploaded.
            uploaded = g;
            return true;
        });
    EXPECT_CALL(files, SendFile(_)).WillOnce(Return(true));
    EXPECT_CALL(parser, OnAddObject(kWB, 1, _)).Times(1);
    auto t = open<CPicFileTool>();
    ASSERT_TRUE(t->CreatePicObject(path.c_str(), 1, {10, 20}));
    ASSERT_EQ(page()->GetObjectCount(), 1);
    auto* pic = dynamic_cast<CPicObject*>(page()->GetObjects().front());
    ASSERT_TRUE(pic);
    EXPECT_TRUE(pic->GetFileGuid() == uploaded);
    EXPECT_EQ(pic->GetFileName(), "wide.png");
    // 1600 x 400 on an 800 x 1024 page: halved.
    EXPECT_EQ(pic->GetPoints()[0], (tagPOINT{10, 20}));
    // 800 x 200 from the corner (10, 20). The size is fitted to the page, not the position, so the
    // right side at 810 lies past the page's 800.
    EXPECT_EQ(pic->GetPoints()[4], (tagPOINT{810, 220}));
}

// Refusals at successive stages: a path without a folder, a file that does not exist, and a good
// picture that the file manager will not take. In the last case the sending must not start and no
// object may be left on the page.
TEST_F(ToolTest, PictureToolRefusesWhatItCannotPlace) {
    ScratchFolder dir;
    std::string path = dir.file("p.png");
    ASSERT_TRUE(run(convertTool() + " -size 10x10 xc:gray " + path));
    auto t = open<CPicFileTool>();
    EXPECT_FALSE(t->CreatePicObject("nofolder.png", 0, {0, 0}));
    EXPECT_FALSE(t->CreatePicObject((dir.path() + "/missing.png").c_str(), 0, {0, 0}));
    EXPECT_CALL(files, AddLocalFile(_, _, _, _, _)).WillOnce(Return(false));
    EXPECT_CALL(files, SendFile(_)).Times(0);
    EXPECT_FALSE(t->CreatePicObject(path.c_str(), 0, {0, 0}));
    EXPECT_EQ(page()->GetObjectCount(), 0);
}

TEST_F(ToolTest, PointerIsSentAtMost201MillisecondsApartAndOnlyWhenItMoves) {
    CIndicator pointer;
    pointer.Open(kWB, &doc, &view, &files, &settings, &parser);
    EXPECT_EQ(pointer.GetPos(), (tagPOINT{400, 512})) << "starts at the page's centre";
    // The clock offset is shared by the whole process, so it is saved here and put back at the
    // end; otherwise later tests would run with a shifted clock.
    uint32_t saved = ZARIVUVE::GetTickCountOffset();
    // Sent top-down, as the shared document carries points (page 1,024
    // high); the position kept is the board's own.
    EXPECT_CALL(parser, OnModifyIndicator(kWB, 10, 1004)).Times(1);
    // The first move is sent at once, with y mirrored: 1024 - 20 = 1004.
    pointer.OnMouseMove({10, 20});
    EXPECT_EQ(pointer.GetPos(), (tagPOINT{10, 20}));
    pointer.OnMouseMove({30, 40});  // too soon
    // Moves the clock instead of sleeping. The call after it repeats the position sent last, so it
    // must stay silent although the wait is over.
    ZARIVUVE::SetTickCountOffset(saved + 201);
    pointer.OnMouseMove({10, 20});  // due, but not moved
    EXPECT_CALL(parser, OnModifyIndicator(kWB, 30, 984)).Times(1);
    // Sent without a further wait: 1024 - 40 = 984. The silent call before it must not have
    // restarted the interval.
    pointer.OnMouseMove({30, 40});
    ZARIVUVE::SetTickCountOffset(saved);
}

TEST_F(ToolTest, PointerRepaintsItsOldAndNewBoxes) {
    CIndicator pointer;
    pointer.Open(kWB, &doc, &view, &files, &settings, &parser);
    ::testing::Mock::VerifyAndClearExpectations(&view);
    // The box reaches 8 to each side of the position, so the start (400, 512) gives 392 to 408 by
    // 504 to 520. Both boxes are needed: without the old one, the pointer's former image would
    // stay on the view.
    EXPECT_CALL(view, UpdateRect(kWB, (tagRECT{392, 504, 408, 520}), 0)).Times(1);
    EXPECT_CALL(view, UpdateRect(kWB, (tagRECT{92, 192, 108, 208}), 0)).Times(1);
    pointer.SetPos({100, 200});
    tagRECT r;
    pointer.GetRect(&r);
    EXPECT_EQ(r, (tagRECT{92, 192, 108, 208}));
    // A null rectangle is accepted and ignored.
    pointer.GetRect(nullptr);
}

// The ids have gaps, and an id without a tool has to give null instead of a default tool. The
// caller owns what NewWBTool returns; the tools are destroyed here without having been opened,
// which they have to bear.
TEST(ToolFactoryTest, EveryToolIdMakesItsToolAndOthersNone) {
    for (uint32_t id : {1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 19u}) {
        std::unique_ptr<CWBTool> t(NewWBTool(id));
        ASSERT_TRUE(t) << id;
        EXPECT_EQ(t->GetToolID(), id);
    }
    for (uint32_t id : {0u, 3u, 4u, 15u, 16u, 17u, 18u, 20u}) EXPECT_EQ(NewWBTool(id), nullptr) << id;
}

}  // namespace
