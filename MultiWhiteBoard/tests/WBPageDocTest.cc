// Pages and documents: "Page" and "Doc" XML with their bounds, the ways of
// opening a document, sub-file backgrounds, the draw order and the
// selection query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "MultiWhiteBoard/WBDoc.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/tests/WBMocks.h"
#include "MultiWhiteBoard/tests/WBPrinters.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/graphics/testing/ImageTools.h"

namespace {

using platform::graphics::testing::convertTool;
using platform::graphics::testing::run;
using platform::graphics::testing::ScratchFolder;
using ::testing::_;
using ::testing::IsNull;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

// Saved Guid attributes are compared with this text character by character, so it has to stay in
// the form the writer produces: braces and lower-case hex digits.
char const kGuidText[] = "{12345678-9abc-def0-0102-030405060708}";

// Only the id and the two heights vary, because the callers look at which objects survive a load
// and at how y is mirrored. On a page 600 high, y0 = 100 ends up as 500.
std::string line(int id, int y0, int y1) {
    return "<Obj ID=\"" + std::to_string(id) +
           "\" Type=\"1\" LS=\"0\" LW=\"2\" LC=\"255\"><Pt Id=\"1\" X=\"10\" Y=\"" + std::to_string(y0) +
           "\"/><Pt Id=\"2\" X=\"50\" Y=\"" + std::to_string(y1) + "\"/></Obj>";
}

// Evaluates an XPath expression by running xmllint on a scratch copy of the text. A first pass
// checks the syntax, so broken XML yields "not well-formed" instead of an empty result that could
// be taken for a missing attribute. The expression goes to the shell in single quotes and so must
// not contain one; use double quotes or none inside it.
std::string xpath(std::string const& xml, std::string const& expr) {
    ScratchFolder dir;
    std::string file = dir.file("doc.xml"), out = dir.file("out.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // xmllint opens the file.
    std::ofstream(file) << xml;
    if (!run("xmllint --noout " + file + " 2>/dev/null")) return "not well-formed";
    run("xmllint --xpath '" + expr + "' " + file + " > " + out + " 2>/dev/null");
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // xmllint ends its output with a newline, which would spoil the exact comparisons in the
    // tests.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Count alone fixes how many pages exist; the Page elements only fill them. With Count 3, Id 5
// lies outside 1 to 3 and ends the reading, so the valid Id 2 behind it is not reached and page 2
// stays empty.
TEST(DocXmlTest, PagesAreReadUntilAnIdOutsideTheDocument) {
    CWBDoc doc;
    std::string xml = "<Doc Count=\"3\" Width=\"800\" Height=\"600\" Type=\"1\"><Page Id=\"1\">" +
                      line(1, 100, 200) + "</Page><Page Id=\"5\">" + line(2, 1, 2) +
                      "</Page><Page Id=\"2\">" + line(3, 1, 2) + "</Page></Doc>";
    ASSERT_TRUE(doc.Load(xml));
    ASSERT_EQ(doc.GetTotalPage(), 3);
    EXPECT_EQ(doc.GetPage(1)->GetObjectCount(), 1);
    EXPECT_EQ(doc.GetPage(2)->GetObjectCount(), 0) << "reading stopped at Id 5";
    EXPECT_EQ(doc.GetPage(3)->GetObjectCount(), 0);
    // Objects arrive top-down and are mirrored on the page height.
    CWBObject* o = doc.GetPage(1)->GetObject(1);
    ASSERT_TRUE(o);
    // 600 - 100 = 500, and for the second point 600 - 200 = 400.
    EXPECT_EQ(o->GetPoints()[0].y, 500);
    EXPECT_EQ(o->GetPoints()[1].y, 400);
    // A page that no element filled still has the document's size.
    EXPECT_EQ(doc.GetPage(2)->GetPageSize(), (tagSIZE{800, 600}));
}

// One document is loaded three times, so each step also relies on Load replacing what the previous
// one left. Guid and Name without ExName do not make a background file; all three together do.
TEST(DocXmlTest, TypeDefaultsToOneAndBackgroundNeedsACompleteBG) {
    CWBDoc doc;
    ASSERT_TRUE(doc.Load(std::string("<Doc Count=\"2\" Width=\"10\" Height=\"20\"/>")));
    EXPECT_EQ(doc.GetDocType(), 1);
    EXPECT_EQ(doc.GetTotalPage(), 2);
    EXPECT_FALSE(doc.HasBackgroundFile());
    ASSERT_TRUE(doc.Load("<Doc Count=\"1\" Width=\"10\" Height=\"20\" Type=\"2\"><BG Guid=\"" +
                         std::string(kGuidText) + "\" Name=\"plan\"/></Doc>"));
    EXPECT_FALSE(doc.HasBackgroundFile()) << "no ExName";
    ASSERT_TRUE(doc.Load("<Doc Count=\"1\" Width=\"10\" Height=\"20\" Type=\"2\"><BG Guid=\"" +
                         std::string(kGuidText) + "\" Name=\"pl\xC3\xA4n\" ExName=\"ppt\"/></Doc>"));
    EXPECT_TRUE(doc.HasBackgroundFile());
    // The UTF-8 bytes C3 A4 become the single wide character U+00E4 on loading, and Save below
    // must turn them back into the same two bytes.
    EXPECT_EQ(doc.GetBGFileName(), L"pl\u00e4n");
    EXPECT_EQ(doc.GetDocType(), 2);

    std::string out;
    ASSERT_TRUE(doc.Save(out));
    EXPECT_EQ(xpath(out, "string(/Doc/BG/@Name)"), "pl\xC3\xA4n");
    EXPECT_EQ(xpath(out, "string(/Doc/BG/@Guid)"), kGuidText);
    // The loaded text had no Page element at all; the writer still puts one out for the page that
    // Count created.
    EXPECT_EQ(xpath(out, "count(/Doc/Page)"), "1");
}

// Every case must make Load fail, but what remains afterwards differs: a Doc with bad values
// leaves no pages, while a root element other than Doc leaves the earlier content alone.
TEST(DocXmlTest, RefusesCountsAndSizesThatCannotBeAPage) {
    struct Case {
        char const* what;
        char const* xml;
    } cases[] = {
        {"no Count", R"(<Doc Width="10" Height="10"/>)"},
        {"Count 0", R"(<Doc Count="0" Width="10" Height="10"/>)"},
        {"too many pages", R"(<Doc Count="10001" Width="10" Height="10"/>)"},
        {"no Height", R"(<Doc Count="1" Width="10"/>)"},
        {"width 0", R"(<Doc Count="1" Width="0" Height="10"/>)"},
        {"negative height", R"(<Doc Count="1" Width="10" Height="-5"/>)"},
        {"huge width", R"(<Doc Count="1" Width="2147483647" Height="10"/>)"},
        {"not a Doc", R"(<Page Id="1"/>)"},
    };
    for (auto const& c : cases) {
        CWBDoc doc;
        // Two pages are loaded first so that the count after the refusal tells a cleared document
        // (0) from an untouched one (2).
        ASSERT_TRUE(doc.Load(std::string(R"(<Doc Count="2" Width="10" Height="10"/>)")));
        EXPECT_FALSE(doc.Load(std::string(c.xml))) << c.what;
        // Wrapping the literal in std::string compares the characters; two plain literals would be
        // compared by address.
        EXPECT_EQ(doc.GetTotalPage(), c.what == std::string("not a Doc") ? 2 : 0) << c.what;
    }
}

TEST(DocXmlTest, TextsThatAreUnsafeToParseAreRefused) {
    std::string deep = R"(<Doc Count="1" Width="10" Height="10">)";
    // None of these 5000 elements is closed, so each one nests inside the one before it.
    for (int i = 0; i < 5000; ++i) deep += "<Page Id=\"1\">";
    CWBDoc doc;
    // What nests past what TinyXML can recurse safely is skipped, unread;
    // the rest loads.
    EXPECT_TRUE(doc.Load(deep));
    EXPECT_EQ(doc.GetTotalPage(), 1);
    // The text breaks off after C3, the first byte of a two-byte UTF-8 sequence, and inside an
    // attribute value.
    EXPECT_FALSE(doc.Load(std::string("<Doc Count=\"1\" Width=\"10\" Height=\"10\" Type=\"\xC3")));
    // Byte 01 is a control character that XML 1.0 does not allow.
    EXPECT_FALSE(doc.Load(std::string("<Doc Count=\"1\" Width=\"1\x01\" Height=\"10\"/>")));
    // The same document object must still load a good text after the refusals.
    EXPECT_TRUE(doc.Load(std::string(R"(<Doc Count="1" Width="10" Height="10"/>)")));
}

TEST(PageXmlTest, SharedBackgroundIsWrittenBackUnchanged) {
    NiceMock<MockFileManager> files;
    CWBPage page(&files);
    // The size has to be set before Load, since the objects are mirrored on the page height while
    // they are read.
    page.SetPageSize({800, 600});
    std::string in = "<Page Id=\"4\"><BG Guid=\"" + std::string(kGuidText) +
                     "\" Name=\"slide-4.jpg\" Pos=\"512\" Len=\"-1\" />" + line(9, 0, 600) + "</Page>";
    ASSERT_TRUE(page.Load(in));
    EXPECT_EQ(page.GetPageIndex(), 4);
    EXPECT_EQ(page.GetBGName(), "slide-4.jpg");
    std::string out;
    ASSERT_TRUE(page.Save(out));
    EXPECT_EQ(xpath(out, "string(/Page/BG/@Guid)"), kGuidText);
    EXPECT_EQ(xpath(out, "string(/Page/BG/@Name)"), "slide-4.jpg");
    EXPECT_EQ(xpath(out, "string(/Page/BG/@Pos)"), "512");
    EXPECT_EQ(xpath(out, "string(/Page/BG/@Len)"), "-1");
    EXPECT_EQ(xpath(out, "count(/Page/Obj)"), "1");
    // Saved as the model keeps it: mirrored relative to what came in.
    EXPECT_EQ(xpath(out, "string(/Page/Obj/Pt[1]/@Y)"), "600");

    // A background of the page's own making is not shared.
    page.SetBgStream(GUID{}, "local.png", 0, 0, 0);
    ASSERT_TRUE(page.Save(out));
    EXPECT_EQ(xpath(out, "count(/Page/BG)"), "0");
}

// A missing page Id fails the whole load, whereas a bad part inside a page is skipped and reading
// goes on behind it. Here the background with an unreadable Guid, the object of Type 99, the Type
// 1 object without points and the one without an ID are dropped, which leaves objects 1 and 4.
TEST(PageXmlTest, BadPartsAreDroppedAndAPageNeedsAnId) {
    CWBPage page(nullptr);
    page.SetPageSize({100, 100});
    EXPECT_FALSE(page.Load(std::string("<Page>" + line(1, 1, 2) + "</Page>")));
    std::string xml = "<Page Id=\"1\"><BG Guid=\"bad\" Name=\"x\" Pos=\"0\" Len=\"0\"/>" + line(1, 1, 2) +
                      "<Obj ID=\"2\" Type=\"99\"/><Obj ID=\"3\" Type=\"1\"/><Obj Type=\"1\"/>" +
                      line(4, 1, 2) + "</Page>";
    ASSERT_TRUE(page.Load(xml));
    EXPECT_EQ(page.GetObjectCount(), 2);
    EXPECT_TRUE(page.GetObject(1));
    EXPECT_TRUE(page.GetObject(4));
    EXPECT_FALSE(page.GetBGPicture());
}

// The loop writes one element more than the bound, with IDs from 0 to kMaxPageObjects. The surplus
// does not fail the load; the count just stops at the bound.
TEST(PageXmlTest, APageTakesAtMostTheBoundOfObjects) {
    std::string xml = "<Page Id=\"1\">";
    // An element takes 33 characters plus the digits of its ID, so 40 for each avoids regrowing
    // the string.
    xml.reserve(static_cast<size_t>(kMaxPageObjects + 2) * 40);
    for (int i = 0; i <= kMaxPageObjects; ++i)
        xml += "<Obj ID=\"" + std::to_string(i) + "\" Type=\"9\" X=\"1\" Y=\"1\"/>";
    xml += "</Page>";
    CWBPage page(nullptr);
    ASSERT_TRUE(page.Load(xml));
    EXPECT_EQ(page.GetObjectCount(), kMaxPageObjects);
}

// The mock is not a nice one, and its only expectation for this overload accepts picGuid alone. A
// RemoveFile call for the background's GUID, on replacement or on destruction, would therefore
// fail the test.
TEST(PageTest, ReplacingABackgroundKeepsTheDocumentsFileButPicturesGiveTheirsBack) {
    MockFileManager files;
    GUID picGuid{7, 7, 7, {7}};
    EXPECT_CALL(files, RemoveFile(::testing::Matcher<GUID const&>(picGuid))).Times(1);
    {
        // The page lives in an inner block so that it is destroyed while the file manager still
        // exists. It owns the added picture, whose file must have been given back by then.
        CWBPage page(&files);
        page.SetPageSize({100, 100});
        page.SetBgStream(GUID{1, 1, 1, {1}}, "a.jpg", 0, 0, 1);
        page.SetBgStream(GUID{1, 1, 1, {1}}, "b.jpg", 0, 0, 1);
        auto* pic = new CPicObject(&files);
        pic->Create(picGuid, "p.png", 0, 10);
        pic->SetRect({0, 0, 5, 5});
        page.AddObject(pic);
    }
}

TEST(PageTest, DrawsBackgroundThenObjectsInOrderAndTextsLast) {
    CWBPage page(nullptr);
    page.SetPageSize({200, 200});
    // The text is added first on purpose: by insertion order it would be drawn before the shapes,
    // so finding it last shows that DrawText handles texts in a pass of their own.
    auto* text = new CTextObject;
    tagLOGFONTA f{};
    f.lfHeight = -10;
    text->SetFont(f);
    text->SetText("label");
    text->SetRect({0, 0, 50, 20});
    page.AddObject(text);
    auto* a = CreateWBObject(1, WBOBJ_RECT);
    a->SetRect({10, 10, 20, 20});
    page.AddObject(a);
    auto* b = CreateWBObject(2, WBOBJ_ELLIPSE);
    b->SetRect({100, 100, 120, 120});
    page.AddObject(b);

    platform::graphics::RecordingContext rec(200, 200);
    page.Draw(&rec, 1, 1, nullptr);
    page.DrawText(&rec, 1, 1);
    auto const& calls = rec.calls();
    // Yields the index of the first recorded call that starts with the prefix, or calls.size() if
    // there is none. The space in "rect " makes it match the whole word.
    auto pos = [&](std::string const& prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](std::string const& c) { return c.rfind(prefix, 0) == 0; }) -
               calls.begin();
    };
    EXPECT_EQ(pos("fillRect"), 1) << "the background comes first";
    EXPECT_LT(pos("rect "), pos("ellipse"));
    EXPECT_LT(pos("ellipse"), pos("text"));
    EXPECT_EQ(calls.back().rfind("text \"label\"", 0), 0u);

    // Only objects whose update rectangle meets the area are drawn.
    rec.clear();
    // The area from 90 to 130 meets the ellipse at 100 to 120 but not the rectangle at 10 to 20,
    // so the search for the rectangle must return calls.size().
    tagRECT area{90, 90, 130, 130};
    page.Draw(&rec, 1, 1, &area);
    EXPECT_EQ(pos("rect "), static_cast<long>(calls.size()));
    EXPECT_LT(pos("ellipse"), static_cast<long>(calls.size()));
}

// Three rectangles lie exactly on top of each other, so only the order of adding can decide which
// one a click finds. A fourth stands apart, and the text is out of reach of both object queries.
TEST(PageTest, SelectionQueryTakesTheTopmostOnClickAndAllInABand) {
    CWBPage page(nullptr);
    for (uint32_t id = 1; id <= 3; ++id) {
        auto* r = CreateWBObject(id, WBOBJ_RECT);
        r->SetRect({0, 0, 100, 100});
        page.AddObject(r);
    }
    auto* far = CreateWBObject(4, WBOBJ_RECT);
    far->SetRect({500, 500, 600, 600});
    page.AddObject(far);
    auto* text = new CTextObject;
    text->SetRect({1000, 1000, 1100, 1050});
    page.AddObject(text);

    std::list<CWBObject*> out;
    // A rectangle of 2 by 2 counts as a click and gives one object, the last one added at that
    // place.
    EXPECT_EQ(page.GetRectObjects({49, 49, 51, 51}, {0, 0, 0, 0}, out), 1);
    EXPECT_EQ(out.front()->GetObjectID(), 3u) << "the topmost";
    out.clear();
    EXPECT_EQ(page.GetRectObjects({-10, -10, 700, 700}, {0, 0, 0, 0}, out), 4);
    std::vector<uint32_t> ids;
    for (CWBObject* o : out) ids.push_back(o->GetObjectID());
    EXPECT_THAT(ids, ::testing::ElementsAre(1, 2, 3, 4)) << "in drawing order";
    out.clear();
    // A text object is tested against the text rectangle only.
    EXPECT_EQ(page.GetRectObjects({990, 990, 1200, 1200}, {0, 0, 5, 5}, out), 0);
    // The first rectangle touches the corner of the three stacked shapes as well, yet the single
    // result is the text, which was added after them and is hit by the second rectangle.
    EXPECT_EQ(page.GetRectObjects({0, 0, 2, 2}, {1040, 1020, 1042, 1022}, out), 1);
    EXPECT_EQ(out.front(), text);
}

// The file manager is a nice mock, so calls a test does not care about pass silently and bool
// results default to false. Pictures are real image files made by the convert tool, because
// opening a document reads their sizes.
class DocOpenTest : public ::testing::Test {
protected:
    ScratchFolder dir;
    NiceMock<MockFileManager> files;
    std::string picture(std::string const& sub, std::string const& name, int w, int h) {
        run("mkdir -p '" + dir.file(sub) + "'");
        std::string path = dir.file(sub + "/" + name);
        // An ASSERT cannot be used here, since it returns without a value and this helper returns
        // a string.
        EXPECT_TRUE(run(convertTool() + " -size " + std::to_string(w) + "x" + std::to_string(h) +
                        " xc:gray " + path));
        return path;
    }
};

TEST_F(DocOpenTest, PicturesBecomePagesAndAreAnnouncedAsOneMainFile) {
    std::string x = picture("a", "x.jpg", 400, 300);
    std::string y = picture("b", "y.png", 50, 50);
    GUID g{0xabc, 1, 2, {3}};
    // With several pictures the announcement carries the page count, the folder of the last
    // picture and no file name, while the document's own background file name comes from the first
    // picture.
    EXPECT_CALL(files,
                AddLocalMainFile(7, g, 1, 2, StrEq(dir.file("b/")), IsNull(), StrEq("Holiday"), StrEq("")))
        .WillOnce(Return(true));
    CWBDoc doc;
    doc.Init(7, &files);
    ASSERT_TRUE(doc.Open(L"Holiday", {Utf8ToWide(x), Utf8ToWide(y)}, 1, &g, nullptr));
    ASSERT_EQ(doc.GetTotalPage(), 2);
    EXPECT_EQ(doc.GetPage(1)->GetBGName(), "x.jpg");
    EXPECT_EQ(doc.GetPage(2)->GetBGName(), "y.png");
    EXPECT_EQ(doc.GetBGFileName(), L"x");
    EXPECT_EQ(doc.GetBGFileExName(), L"jpg");
    EXPECT_EQ(doc.GetPage(2)->GetPageSize(), (tagSIZE{400, 300})) << "the first picture's size";
    EXPECT_EQ(doc.GetDocType(), 1);
    EXPECT_TRUE(doc.HasBackgroundFile());
}

TEST_F(DocOpenTest, ASinglePictureIsAnnouncedWithItsName) {
    std::string x = picture("a", "only.gif", 64, 32);
    EXPECT_CALL(files,
                AddLocalMainFile(_, _, _, 1, StrEq(dir.file("a/")), StrEq("only.gif"), _, StrEq("gif")))
        .WillOnce(Return(true));
    CWBDoc doc;
    doc.Init(1, &files);
    // Each null argument has its fallback: the name becomes "NoName" and a GUID is generated.
    ASSERT_TRUE(doc.Open(nullptr, {Utf8ToWide(x)}, 0, nullptr, L"gif"));
    EXPECT_EQ(doc.GetDocName(), L"NoName");
    EXPECT_EQ(doc.GetPage(1)->GetPageSize(), (tagSIZE{64, 32})) << "any format's size, not only JPEG's";
    EXPECT_FALSE(doc.GetBGFileGuid() == GUID{}) << "a new GUID";
}

// Neither a path without a folder nor one directly under the root is usable. Open still succeeds
// with one blank page of 800 by 1024, and nothing is announced; an empty list ends the same way.
TEST_F(DocOpenTest, UnusablePathsFallBackToABlankPage) {
    CWBDoc doc;
    doc.Init(1, &files);
    EXPECT_CALL(files, AddLocalMainFile(_, _, _, _, _, _, _, _)).Times(0);
    for (std::wstring p : {L"nofolder.jpg", L"/rooted.jpg"}) {
        ASSERT_TRUE(doc.Open(L"n", {p}, 0, nullptr, nullptr));
        EXPECT_EQ(doc.GetTotalPage(), 1);
        EXPECT_EQ(doc.GetPage(1)->GetPageSize(), (tagSIZE{800, 1024}));
        EXPECT_FALSE(doc.GetPage(1)->GetBGPicture());
    }
    ASSERT_TRUE(doc.Open(L"n", {}, 0, nullptr, nullptr));
    EXPECT_EQ(doc.GetTotalPage(), 1);
}

TEST_F(DocOpenTest, APictureOfUnreadableSizeGetsABlankBoardsPage) {
    std::string junk = dir.file("junk.jpg");
    std::ofstream(junk) << "not a picture";
    // Without this the nice mock would answer false, as if the announcement had failed.
    ON_CALL(files, AddLocalMainFile(_, _, _, _, _, _, _, _)).WillByDefault(Return(true));
    CWBDoc doc;
    doc.Init(1, &files);
    ASSERT_TRUE(doc.Open(L"n", {Utf8ToWide(junk)}, 0, nullptr, nullptr));
    EXPECT_EQ(doc.GetPage(1)->GetPageSize(), (tagSIZE{800, 1024}));
}

// Builds a room file in which only the size and the number of sub-files vary. The numbers are
// narrowed to 16 bits, so keep them at or below 32767.
WFILELISTITEM roomFile(int w, int h, int subFiles) {
    WFILELISTITEM item{};
    item.guidFile = GUID{0x55, 5, 5, {5}};
    std::wcscpy(item.FileDisplayName, L"Quarterly");
    std::wcscpy(item.FileName, L"q3");
    std::wcscpy(item.FileExName, L"PPT");
    item.FileWidth = static_cast<int16_t>(w);
    item.FileHeight = static_cast<int16_t>(h);
    item.SubFileCount = static_cast<int16_t>(subFiles);
    return item;
}

TEST_F(DocOpenTest, RoomFilesOpenOnePagePerSubFile) {
    CWBDoc doc;
    doc.Init(1, &files);
    ASSERT_TRUE(doc.Open(roomFile(1600, 1200, 4)));
    EXPECT_EQ(doc.GetTotalPage(), 4);
    EXPECT_EQ(doc.GetDocType(), 1);
    EXPECT_EQ(doc.GetDocName(), L"Quarterly");
    EXPECT_EQ(doc.GetBGFileExName(), L"PPT");
    // A width of 0 switches the document to type 2; the page count still comes from the sub-files.
    // A file with no sub-files is refused.
    ASSERT_TRUE(doc.Open(roomFile(0, 1200, 4)));
    EXPECT_EQ(doc.GetDocType(), 2);
    EXPECT_FALSE(doc.Open(roomFile(1600, 1200, 0)));
}

// OnGetSubFile returns false only for a file that is no image. A foreign GUID, an index past the
// last page or a null item means there is nothing to do and returns true, with the pages left as
// they were.
TEST_F(DocOpenTest, SubFilesBecomeBackgroundsWhenTheyArePictures) {
    CWBDoc doc;
    doc.Init(1, &files);
    WFILELISTITEM item = roomFile(1600, 1200, 3);
    ASSERT_TRUE(doc.Open(item));
    std::string slide = picture("t", "slide2.jpg", 80, 60);
    WSUBFILEITEM sub{};
    std::wstring wide = Utf8ToWide(slide);
    std::wcsncpy(sub.wszFilePath, wide.c_str(), 255);
    // Sub-file indexes start at 0 and pages at 1, so index 1 fills page 2. With three pages the
    // last valid index is 2.
    EXPECT_TRUE(doc.OnGetSubFile(item.guidFile, 1, &sub));
    EXPECT_EQ(doc.GetPage(2)->GetBGName(), "slide2.jpg");
    EXPECT_FALSE(doc.GetPage(1)->GetBGPicture());

    std::string junk = dir.file("t/junk.jpg");
    std::ofstream(junk) << "no";
    wide = Utf8ToWide(junk);
    // wcsncpy pads the rest of the 255 characters with zeros, so nothing of the previous path
    // remains behind this one.
    std::wcsncpy(sub.wszFilePath, wide.c_str(), 255);
    EXPECT_FALSE(doc.OnGetSubFile(item.guidFile, 0, &sub)) << "not an image";
    EXPECT_TRUE(doc.OnGetSubFile(GUID{1, 0, 0, {0}}, 0, &sub)) << "another file: nothing to do";
    EXPECT_TRUE(doc.OnGetSubFile(item.guidFile, 3, &sub)) << "past the last page";
    EXPECT_TRUE(doc.OnGetSubFile(item.guidFile, 0, nullptr));
    EXPECT_FALSE(doc.GetPage(1)->GetBGPicture());
}

TEST(DocTest, PageSizesTurnWithTheAngleAndSaveAsNeedsAPathAndPages) {
    ScratchFolder dir;
    CWBDoc doc;
    ASSERT_TRUE(doc.OpenDefault(nullptr, 1));
    tagSIZE s;
    // The default page is 800 by 1024. Quarter turns of 90 and 270 swap the sides, while -180
    // leaves them as they are.
    doc.GetPageSize(s, 90);
    EXPECT_EQ(s, (tagSIZE{1024, 800}));
    doc.GetPageSize(s, -180);
    EXPECT_EQ(s, (tagSIZE{800, 1024}));
    doc.GetPageSize(s, 270);
    EXPECT_EQ(s, (tagSIZE{1024, 800}));
    // Every type writes to a path; without one nothing is written.
    EXPECT_FALSE(doc.SaveAs(2, nullptr, 0));
    EXPECT_FALSE(doc.SaveAs(1, nullptr, 0));
    const std::wstring path = Utf8ToWide(dir.file("x.wwb"));
    EXPECT_TRUE(doc.SaveAs(1, path.c_str(), 0));
    // Page numbers run from 1 to the page count, so with one page both neighbours give null.
    EXPECT_EQ(doc.GetPage(0), nullptr);
    EXPECT_EQ(doc.GetPage(2), nullptr);
    doc.Close();
    // The path worked before Close, so this refusal is due to the missing pages alone.
    EXPECT_FALSE(doc.SaveAs(2, path.c_str(), 0)) << "no pages";
}

TEST(DocTest, InactivePagesFreeTheirPictures) {
    ScratchFolder dir;
    std::string png = dir.file("p.png");
    ASSERT_TRUE(run(convertTool() + " -size 20x20 xc:red " + png));
    NiceMock<MockFileManager> files;
    // Whatever is asked for, the mock answers with the path of the real PNG, so the background and
    // the picture object both have something to load.
    ON_CALL(files, LoadStream(_, _, _, _)).WillByDefault(Return(png));
    CWBPage page(&files);
    page.SetPageSize({20, 20});
    page.SetBgStream(GUID{1, 0, 0, {0}}, "p.png", 0, 0, 0);
    auto* pic = new CPicObject(&files);
    pic->SetRect({0, 0, 10, 10});
    page.AddObject(pic);
    platform::graphics::RecordingContext rec(20, 20);
    // Both pictures must be present after drawing; otherwise the checks after Active(false) would
    // pass without anything having been freed.
    page.Draw(&rec, 1, 1, nullptr);
    EXPECT_TRUE(page.GetBGPicture()->HasPicture());
    EXPECT_TRUE(pic->HasPicture());
    // Only the loaded pictures go. The background object and the page's picture object stay, and
    // are still queried below.
    page.Active(false);
    EXPECT_FALSE(page.GetBGPicture()->HasPicture());
    EXPECT_FALSE(pic->HasPicture());
}

}  // namespace
