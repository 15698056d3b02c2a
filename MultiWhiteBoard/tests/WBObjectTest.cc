// Drawing objects: their "Obj" XML (checked with xmllint as well), the
// bounds on what an element may bring, hit tests, update rectangles, moves
// and handle drags, and the mouse sequences that build them.
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/tests/WBPrinters.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/testing/ImageTools.h"

namespace {

using platform::graphics::testing::run;
using platform::graphics::testing::ScratchFolder;

// Gives a null pointer for a type the factory does not know, so callers that pass on a type from
// outside have to test it.
std::unique_ptr<CWBObject> make(uint32_t type, uint32_t id = 7) {
    return std::unique_ptr<CWBObject>(CreateWBObject(id, type));
}

// Builds an object the way a reader of the document would: the Type attribute picks the class,
// then Load fills it. Text without a root, an unknown type and a refused element all come back as
// null, so a null does not say which step failed.
std::unique_ptr<CWBObject> loaded(std::string const& xml) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* e = doc.RootElement();
    if (!e) return nullptr;
    // A missing or unreadable Type leaves the 0, for which the factory makes nothing.
    int type = 0;
    e->Attribute("Type", &type);
    auto o = make(static_cast<uint32_t>(type));
    if (!o || !o->Load(e)) return nullptr;
    return o;
}

// What xmllint says of an XPath expression over the text.
std::string xpath(std::string const& xml, std::string const& expr) {
    ScratchFolder dir;
    std::string file = dir.file("obj.xml"), out = dir.file("out.txt");
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before xmllint opens the file.
    std::ofstream(file) << xml;
    // The message is returned in place of a value, so a comparison with the expected text fails
    // and prints the reason.
    if (!run("xmllint --noout " + file + " 2>/dev/null")) return "not well-formed";
    // The expression stands in single quotes for the shell and therefore must not contain one
    // itself.
    run("xmllint --xpath '" + expr + "' " + file + " > " + out + " 2>/dev/null");
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only one line break is taken off, so a text that itself ends in one keeps its own.
    if (!text.empty() && text.back() == '\n') text.pop_back();  // xmllint ends its answer with one
    return text;
}

// The values differ from one another, so two fields exchanged on the way through the XML would
// show up.
void setCommon(CWBObject& o) {
    o.SetLineColor(0x00112233);
    o.SetBrushColor(0x00FF0000);
    o.SetTextColor(0x0000FF00);
    o.SetLineWidth(4);
    o.SetLineStyle(2);
    o.SetFillMode(1);
    o.SetBrushStyle(3);
}

// The expected string ends in a space because the test appends one after each attribute name.
struct KindCase {
    uint32_t type;
    char const* expectAttrs;  // attribute names in the order written
};

class ObjXmlRoundTrip : public ::testing::TestWithParam<KindCase> {};

// Builds an object of each kind, saves it, reads the XML with xmllint as an independent witness,
// loads it back and saves it again. Comparing the getters shows that the values survive; comparing
// the two texts also covers the fields without a check of their own.
TEST_P(ObjXmlRoundTrip, EveryKindSavesAndLoadsItsFields) {
    uint32_t type = GetParam().type;
    auto o = make(type, 0xF0000001u);  // above 2^31: written as a negative decimal
    setCommon(*o);
    if (type <= 2) {
        o->LButtonDown({10, 20});
        o->LButtonUp({110, 220});
    } else if (type <= 4) {
        // The moves lie much farther apart than the line width of 4, so they are recorded as
        // points of the stroke.
        o->LButtonDown({10, 20});
        o->MouseMove({40, 60});
        o->MouseMove({90, 20});
        o->LButtonUp({150, 150});
    } else if (type == WBOBJ_HAND) {
        o->LButtonDown({100, 100});  // a hand mark is always 32 x 32
    } else {
        // The corners are given in reverse, so saving also depends on SetRect having put them in
        // order.
        o->SetRect({300, 400, 100, 50});
    }
    if (type == WBOBJ_TEXT) {
        // Mixes markup characters, characters of two and three bytes, a line break and a tab, each
        // of which needs its own care on the way through XML.
        o->SetText("Grüße & <Tags> \xE2\x82\xAC\nline two\ttab");
        tagLOGFONTA f{};
        f.lfHeight = -30;
        f.lfWeight = 700;
        f.lfUnderline = 1;
        snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", "Liberation Sans");
        o->SetFont(f);
    }
    if (type == WBOBJ_PIC) {
        GUID g{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
        // The cast is valid because the factory makes a CPicObject for this type. The last two
        // numbers are the position and the length of the stream.
        static_cast<CPicObject*>(o.get())->Create(g, "bild-\xC3\xA4.jpg", 1024, 4096);
    }

    std::string xml;
    ASSERT_TRUE(o->Save(xml));
    // This holds for the text object as well, so the line break inside its text has to be written
    // as a character reference and not as it is.
    EXPECT_EQ(xml.find('\n'), std::string::npos) << "compact output";
    // 0xF0000001 is 4026531841; read as a signed 32-bit number it is 4026531841 - 4294967296 =
    // -268435455.
    EXPECT_EQ(xpath(xml, "string(/Obj/@ID)"), "-268435455");
    EXPECT_EQ(xpath(xml, "string(/Obj/@Type)"), std::to_string(type));
    // TinyXML hands out attributes in the order they were written, so joining the names checks the
    // order as well as the set.
    std::string names;
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    for (TiXmlAttribute* a = doc.RootElement()->FirstAttribute(); a; a = a->Next())
        names += std::string(a->Name()) + " ";
    EXPECT_EQ(names, GetParam().expectAttrs);

    auto back = loaded(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetObjectID(), 0xF0000001u);
    EXPECT_EQ(back->GetObjType(), type);
    EXPECT_EQ(back->GetPointCount(), o->GetPointCount());
    for (int i = 0; i < o->GetPointCount(); ++i) {
        EXPECT_EQ(back->GetPoints()[i].x, o->GetPoints()[i].x) << i;
        EXPECT_EQ(back->GetPoints()[i].y, o->GetPoints()[i].y) << i;
    }
    std::string again;
    ASSERT_TRUE(back->Save(again));
    // A byte for byte comparison: loading must neither lose a field nor change how one is written.
    EXPECT_EQ(again, xml);
    if (type == WBOBJ_TEXT) {
        EXPECT_STREQ(back->GetText(), o->GetText());
        tagLOGFONTA f;
        back->GetFont(f);
        EXPECT_EQ(f.lfHeight, -30);
        EXPECT_STREQ(f.lfFaceName, "Liberation Sans");
        EXPECT_EQ(back->GetTextColor(), 0x0000FF00u);
        EXPECT_EQ(xpath(xml, "string(/Obj/Text)"), "Grüße & <Tags> €\nline two\ttab");
    }
    if (type == WBOBJ_PIC) {
        auto* pic = static_cast<CPicObject*>(back.get());
        EXPECT_EQ(pic->GetFileName(), "bild-\xC3\xA4.jpg");
        EXPECT_EQ(pic->GetStreamPos(), 1024u);
        EXPECT_EQ(pic->GetStreamLen(), 4096u);
        // The first three GUID fields are written as numbers and the last eight bytes one by one,
        // two before the dash and six after it, in lower case and with braces.
        EXPECT_EQ(xpath(xml, "string(/Obj/Stream/@Guid)"), "{12345678-9abc-def0-0102-030405060708}");
    }
    // Types up to 7 are drawn with a line, and 5 to 7 have a brush in addition; the remaining
    // kinds do not write these attributes, so they have nothing to compare.
    if (type <= 7) {
        EXPECT_EQ(back->GetLineColor(), 0x00112233u);
        EXPECT_EQ(back->GetLineWidth(), 4);
        EXPECT_EQ(back->GetLineStyle(), 2);
    }
    if (type >= 5 && type <= 7) {
        EXPECT_EQ(back->GetBrushColor(), 0x00FF0000u);
        EXPECT_EQ(back->GetBrushStyle(), 3);
        EXPECT_EQ(back->GetFillMode(), 1);
        // Colours are written in decimal: 0x00FF0000 is 255 * 65536 = 16711680.
        EXPECT_EQ(xpath(xml, "string(/Obj/@BC)"), "16711680");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjXmlRoundTrip,
                         ::testing::Values(KindCase{1, "ID Type LS LW LC "}, KindCase{2, "ID Type LS LW LC "},
                                           KindCase{3, "ID Type LS LW LC "}, KindCase{4, "ID Type LS LW LC "},
                                           KindCase{5, "ID Type LS LW LC BC BS FM "},
                                           KindCase{6, "ID Type LS LW LC BC BS FM "},
                                           KindCase{7, "ID Type LS LW LC BC BS FM "},
                                           KindCase{8, "ID Type TC "}, KindCase{9, "ID Type X Y "},
                                           KindCase{10, "ID Type "}),
                         [](auto const& info) { return "Type" + std::to_string(info.param.type); });

// The order of the Pt elements decides, not their Ids: the point with Id 9 comes first and stays
// first, and saving numbers the points from 1 again.
TEST(ObjXmlTest, PointIdsAreRenumberedOnSaveAndIgnoredOnLoad) {
    auto o = loaded(
        R"(<Obj ID="1" Type="1" LS="0" LW="2" LC="255"><Pt Id="9" X="5" Y="6"/><Pt Id="3" X="7" Y="8"/></Obj>)");
    ASSERT_TRUE(o);
    std::string xml;
    ASSERT_TRUE(o->Save(xml));
    EXPECT_EQ(
        xml,
        R"(<Obj ID="1" Type="1" LS="0" LW="2" LC="255"><Pt Id="1" X="5" Y="6" /><Pt Id="2" X="7" Y="8" /></Obj>)");
}

TEST(ObjXmlTest, ShapesAndHandsBecomeNormalisedEightPointObjects) {
    auto r = loaded(
        R"(<Obj ID="1" Type="5" LS="0" LW="1" LC="0" BC="0" BS="0" FM="0"><Pt Id="1" X="100" Y="80"/><Pt Id="2" X="10" Y="20"/></Obj>)");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->GetPointCount(), 8);
    tagPOINT const* p = r->GetPoints();
    // The layout that the handle numbers follow: p0 is the top left corner, then clockwise through
    // edge middles and corners, with p4 opposite p0 and p7 in the middle of the left edge. The
    // middles are averages, (10 + 100) / 2 = 55 and (20 + 80) / 2 = 50.
    tagPOINT want[8] = {{10, 20}, {55, 20}, {100, 20}, {100, 50}, {100, 80}, {55, 80}, {10, 80}, {10, 50}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p[i].x, want[i].x) << i;
        EXPECT_EQ(p[i].y, want[i].y) << i;
    }
    auto hand = loaded(R"(<Obj ID="2" Type="9" X="40" Y="50"/>)");
    ASSERT_TRUE(hand);
    // A hand's X and Y give its top left corner, so the opposite one is at 40 + 32 and 50 + 32.
    EXPECT_EQ(hand->GetPoints()[4].x, 72);
    EXPECT_EQ(hand->GetPoints()[4].y, 82);
}

// Each element lacks or spoils one thing its kind requires. Load has to refuse it as a whole,
// because an object with a missing point or colour could not be told from an intended one later.
TEST(ObjXmlTest, ElementsThatDoNotFitTheirKindAreRefused) {
    struct Case {
        char const* what;
        char const* xml;
    } cases[] = {
        {"pencil of one point",
         R"(<Obj ID="1" Type="3" LS="0" LW="1" LC="0"><Pt Id="1" X="1" Y="1"/></Obj>)"},
        {"line of one point", R"(<Obj ID="1" Type="1" LS="0" LW="1" LC="0"><Pt Id="1" X="1" Y="1"/></Obj>)"},
        {"missing LC",
         R"(<Obj ID="1" Type="1" LS="0" LW="1"><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="1" Y="1"/></Obj>)"},
        {"point without Y",
         R"(<Obj ID="1" Type="1" LS="0" LW="1" LC="0"><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="1"/></Obj>)"},
        {"point without Id",
         R"(<Obj ID="1" Type="1" LS="0" LW="1" LC="0"><Pt Id="1" X="1" Y="1"/><Pt X="1" Y="1"/></Obj>)"},
        {"text without content",
         R"(<Obj ID="1" Type="8" TC="0"><Text/><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)"},
        {"text of an empty CDATA section alone",
         R"(<Obj ID="1" Type="8" TC="0"><Text><![CDATA[]]></Text><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)"},
        {"text without Text",
         R"(<Obj ID="1" Type="8" TC="0"><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)"},
        {"hand without Y", R"(<Obj ID="1" Type="9" X="1"/>)"},
        {"picture without Len",
         R"(<Obj ID="1" Type="10"><Stream Guid="{12345678-9abc-def0-0102-030405060708}" Name="a" Pos="0"/><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)"},
        {"picture with a bad GUID",
         R"(<Obj ID="1" Type="10"><Stream Guid="{nonsense}" Name="a" Pos="0" Len="1"/><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)"},
    };
    for (auto const& c : cases) EXPECT_FALSE(loaded(c.xml)) << c.what;
    // Load and Save are overloaded for elements and strings, so a null has to be cast to select
    // the element version.
    EXPECT_FALSE(make(1)->Load(static_cast<TiXmlElement*>(nullptr)));
    EXPECT_FALSE(make(1)->Load(std::string("<NotObj/>")));
    EXPECT_FALSE(make(1)->Load(std::string("<Obj")));
    // Neither the tag nor the attribute value is closed, and the last byte announces a second one
    // that does not follow; the parser has to stop at the end of the string.
    EXPECT_FALSE(
        make(1)->Load(std::string("<Obj ID=\"\n<Obj ID\x8a\x8a vu\xBC \xC3")));  // ends inside a character
    std::string xml;
    // A new shape has no points until SetRect or the mouse gives it some.
    EXPECT_FALSE(make(5)->Save(xml)) << "an empty shape has nothing to save";
    EXPECT_FALSE(make(1)->Save(static_cast<TiXmlElement*>(nullptr)));
}

// Point i lies at (i, 2 * i), so the place of a point can be told from its coordinates: index 299
// has y = 598.
std::string pencil(int points) {
    std::string xml = R"(<Obj ID="1" Type="3" LS="0" LW="1" LC="0">)";
    for (int i = 0; i < points; ++i)
        xml += "<Pt Id=\"" + std::to_string(i + 1) + "\" X=\"" + std::to_string(i) + "\" Y=\"" +
               std::to_string(2 * i) + "\"/>";
    return xml + "</Obj>";
}

TEST(ObjXmlTest, PencilsLoadAnyNumberOfPointsUpToTheBound) {
    auto o = loaded(pencil(300));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetPointCount(), 300);
    EXPECT_EQ(o->GetPoints()[299].y, 598);
    EXPECT_TRUE(loaded(pencil(kMaxObjPoints)));
    // The bound itself is still accepted. One point more refuses the element instead of cutting
    // the stroke short.
    EXPECT_FALSE(loaded(pencil(kMaxObjPoints + 1)));
}

TEST(ObjXmlTest, TextKeepsItsSpacesAndLineBreaks) {
    // What xmllint reads where it differs: "\x01" is not XML 1.0, and a
    // "\r" that had to go into CDATA reaches a conforming reader as "\n".
    struct Case {
        char const* text;
        // Null means that xmllint must read exactly the given text, an empty string skips that
        // check, and anything else is what xmllint must read instead.
        char const* xmlReaderSees;
    };
    // TinyXML condenses white space by default, which would spoil the leading, trailing and double
    // spaces. "]]>" would end a CDATA section early, and "&#x41;" would come back as "A" if its
    // ampersand were written unescaped.
    for (auto const& [t, seen] : std::vector<Case>{{"  two leading", nullptr},
                                                   {"trailing ", nullptr},
                                                   {"in  between", nullptr},
                                                   {"tab\tand\nline\r\n", nullptr},
                                                   {"a]]>b  c", nullptr},
                                                   {"one space", nullptr},
                                                   {" ", nullptr},
                                                   {"\x01 control  ", ""},
                                                   {"ref &#x41; stays", nullptr},
                                                   {"x &#x", nullptr},
                                                   {"&#x2", nullptr},
                                                   // whitespace alone between CDATA pieces
                                                   {"\n", nullptr},
                                                   {" \t", nullptr},
                                                   {"  \n  indented", nullptr},
                                                   {"&#x\t", nullptr},
                                                   {"\t \t", nullptr},
                                                   {"  \r\n", "  \n"}}) {
        CTextObject text;
        // Without a rectangle the object has no points and could not be saved.
        text.SetRect({0, 0, 10, 10});
        text.SetText(t);
        std::string xml;
        ASSERT_TRUE(text.Save(xml));
        CTextObject back;
        ASSERT_TRUE(back.Load(xml)) << xml;
        if (!seen) {
            EXPECT_EQ(xpath(xml, "string(/Obj/Text)"), t) << xml;
        } else if (*seen) {
            EXPECT_EQ(xpath(xml, "string(/Obj/Text)"), seen) << xml;
        }
        // Our own reader must return the text unchanged in each case, also where xmllint sees
        // something else.
        EXPECT_STREQ(back.GetText(), t) << xml;
    }
}

TEST(ObjXmlTest, InvalidUtf8IsReplacedSoThatTextsReadBackAlike) {
    // In the name, neither C3 is followed by a continuation byte. In the text, BC continues
    // nothing and C3 is cut off by 0E. Each of these bytes alone becomes U+FFFD, written EF BF BD,
    // while 0E and the complete three-byte character stay.
    auto o = loaded(
        "<Obj ID=\"1\" Type=\"8\" TC=\"0\"><Font Name=\"a\xC3\xC3"
        "b\"/><Text>G\xBC\xC3\x0E\xE2\x82\xAC</Text><Pt Id=\"1\" "
        "X=\"1\" Y=\"1\"/><Pt Id=\"2\" X=\"5\" Y=\"5\"/></Obj>");
    ASSERT_TRUE(o);
    EXPECT_STREQ(o->GetText(), "G\xEF\xBF\xBD\xEF\xBF\xBD\x0E\xE2\x82\xAC");
    tagLOGFONTA f;
    o->GetFont(f);
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    EXPECT_STREQ(f.lfFaceName,
                 "a\xEF\xBF\xBD\xEF\xBF\xBD"
                 "b");
    std::string xml;
    ASSERT_TRUE(o->Save(xml));
    auto back = loaded(xml);
    ASSERT_TRUE(back);
    // After the first load the text is valid UTF-8, so a second pass finds nothing more to
    // replace.
    EXPECT_STREQ(back->GetText(), o->GetText());
}

TEST(ObjXmlTest, TextWithoutFontKeepsTheFontItHad) {
    CTextObject t;
    tagLOGFONTA f{};
    f.lfHeight = -40;
    f.lfItalic = 1;
    t.SetFont(f);
    TiXmlDocument doc;
    doc.Parse(
        R"(<Obj ID="1" Type="8" TC="5"><Text>hi</Text><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)");
    // The element has no Font, so the height and the italic flag set above must survive the load.
    ASSERT_TRUE(t.Load(doc.RootElement()));
    t.GetFont(f);
    EXPECT_EQ(f.lfHeight, -40);
    EXPECT_EQ(f.lfItalic, 1);
    // A "Font" resets what the element does not carry.
    doc = TiXmlDocument();
    doc.Parse(
        R"(<Obj ID="1" Type="8" TC="5"><Font Name="X" Height="-12"/><Text>hi</Text><Pt Id="1" X="1" Y="1"/><Pt Id="2" X="5" Y="5"/></Obj>)");
    // Loaded into the same object, which was italic until now, so the 0 below can only come from
    // the Font element resetting it. The pitch goes to its default value and not to zero.
    ASSERT_TRUE(t.Load(doc.RootElement()));
    t.GetFont(f);
    EXPECT_EQ(f.lfHeight, -12);
    EXPECT_EQ(f.lfItalic, 0);
    EXPECT_EQ(f.lfPitchAndFamily, 0x30);
    EXPECT_STREQ(f.lfFaceName, "X");
}

// The field has room for 31 bytes and a terminator. The name repeats a two-byte character, so 31
// bytes would split the sixteenth; the cut falls back to 15 characters, 30 bytes.
TEST(ObjXmlTest, LongFaceNamesAreCutAtACharacterBoundary) {
    CTextObject t;
    std::string name;
    for (int i = 0; i < 20; ++i) name += "\xC3\xA4";  // 40 bytes
    TiXmlDocument doc;
    doc.Parse(("<Obj ID=\"1\" Type=\"8\" TC=\"5\"><Font Name=\"" + name +
               "\"/><Text>x</Text><Pt Id=\"1\" X=\"1\" Y=\"1\"/><Pt Id=\"2\" X=\"5\" Y=\"5\"/></Obj>")
                  .c_str(),
              nullptr, TIXML_ENCODING_UTF8);
    ASSERT_TRUE(t.Load(doc.RootElement()));
    tagLOGFONTA f;
    t.GetFont(f);
    EXPECT_EQ(std::string(f.lfFaceName), name.substr(0, 30));
}

// Reading stops at the first character that is no digit: "12abc" gives 12 and "x" gives 0. Leading
// space and a plus sign are accepted, so " +7" is 7. The width 258 is 256 + 2, of which 2 remains.
TEST(ObjXmlTest, NumbersReadAsTheirLeadingDigitsWithoutOverflow) {
    auto o = loaded(
        R"(<Obj ID="12abc" Type="1" LS="x" LW="258" LC="4294967295"><Pt Id="1" X="99999999999999999999" Y="-99999999999999999999"/><Pt Id="2" X=" +7" Y="-2147483648"/></Obj>)");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetObjectID(), 12u);
    EXPECT_EQ(o->GetLineStyle(), 0);
    EXPECT_EQ(o->GetLineWidth(), 2);  // the low 8 bits
    EXPECT_EQ(o->GetLineColor(), 0xFFFFFFFFu);
    EXPECT_EQ(o->GetPoints()[1].x, 7);
    EXPECT_EQ(o->GetPoints()[1].y, INT_MIN);
    tagRECT r;
    o->GetUpdateRect(r);  // no overflow on the way
}

TEST(ObjGeometryTest, ObjectRectanglesHitTestsAndUpdateRectangles) {
    auto line = make(1);
    line->SetLineWidth(4);
    line->LButtonDown({0, 0});
    line->LButtonUp({100, 0});
    tagRECT r;
    ASSERT_TRUE(line->GetObjectRect(r));
    // The box of the two points, grown by the line width of 4 on each side.
    EXPECT_EQ(r, (tagRECT{-4, -4, 104, 4}));
    EXPECT_TRUE(line->PtInObj({50, 1}));
    EXPECT_FALSE(line->PtInObj({50, 30}));

    auto rect = make(5);
    rect->SetLineWidth(2);
    rect->SetRect({10, 10, 50, 40});
    EXPECT_TRUE(rect->PtInObj({30, 30}));
    EXPECT_FALSE(rect->PtInObj({60, 30}));
    EXPECT_EQ(rect->PtInControlPoint({50, 40}), 4);
    // The click is 4 units below the handle at (30, 10) and still catches it, so handles have some
    // reach around their point.
    EXPECT_EQ(rect->PtInControlPoint({30, 14}), 1);
    EXPECT_EQ(rect->PtInControlPoint({30, 30}), -1);

    // Unchanged: both calls give the object rectangle grown by 5.
    tagRECT a, b;
    rect->GetUpdateRect(a);
    rect->GetUpdateRect(b);
    // The width 2 takes the rectangle to {8, 8, 52, 42}, and the margin of 5 takes that to {3, 3,
    // 57, 47}.
    EXPECT_EQ(a, (tagRECT{3, 3, 57, 47}));
    EXPECT_EQ(b, a);
    // Moved: the update rectangle covers where it was and where it is.
    rect->OffsetObj({100, 0});
    // GetUpdateRect remembers the rectangle of its last call and returns the union with the
    // present one. It therefore changes state: the first call after a move covers 3 to 157, the
    // next one only the new place, so a caller must not drop the first result.
    rect->GetUpdateRect(a);
    EXPECT_EQ(a, (tagRECT{3, 3, 157, 47}));
    rect->GetUpdateRect(a);
    EXPECT_EQ(a, (tagRECT{103, 3, 157, 47}));

    auto hand = make(9);
    hand->LButtonDown({100, 100});
    ASSERT_TRUE(hand->GetObjectRect(r));
    // The mark reaches from 84 to 116, 16 to each side of the click, and its rectangle is 5 larger
    // all round.
    EXPECT_EQ(r, (tagRECT{79, 79, 121, 121}));
    // (84, 84) is the mark's own first corner, yet it is no handle: a hand can be moved but not
    // resized.
    EXPECT_EQ(hand->PtInControlPoint({84, 84}), -1);
}

TEST(ObjGeometryTest, HandleDragsLeaveCrossedCornersUntilSetRect) {
    auto rect = make(5);
    rect->SetRect({10, 10, 50, 40});
    // Handle 2 shares its x with p4, so 50 - 60 = -10 goes to both, and the middle p1 becomes (10
    // - 10) / 2 = 0. The corners are not reordered during a drag, so the handle under the mouse
    // keeps its number.
    rect->OffsetControlPoint(2, {-60, 0});  // the top-right corner left of p0
    tagPOINT const* p = rect->GetPoints();
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[4].x, -10);
    EXPECT_EQ(p[1].x, 0);
    // SetRect puts the crossed corners in order, which is the step that ends such a drag.
    rect->SetRect({p[0].x, p[0].y, p[4].x, p[4].y});
    EXPECT_EQ(rect->GetPoints()[0].x, -10);
    EXPECT_EQ(rect->GetPoints()[4].x, 10);

    // Handles in the middle of an edge move along one axis only: handle 1 takes the 5 as its new
    // top and ignores the 7, and handle 3 does the reverse. Corner handles take both parts of the
    // delta.
    struct Case {
        int index;
        tagSIZE delta;
        tagRECT corners;  // p0 and p4 after the drag
    } cases[] = {
        {0, {5, 5}, {15, 15, 50, 40}}, {1, {7, 5}, {10, 15, 50, 40}}, {3, {5, 7}, {10, 10, 55, 40}},
        {5, {7, 5}, {10, 10, 50, 45}}, {6, {5, 5}, {15, 10, 50, 45}}, {7, {5, 7}, {15, 10, 50, 40}},
    };
    for (auto const& c : cases) {
        // Set anew for each case, as the drag before has changed the points.
        rect->SetRect({10, 10, 50, 40});
        rect->OffsetControlPoint(c.index, c.delta);
        tagPOINT const* q = rect->GetPoints();
        EXPECT_EQ((tagRECT{q[0].x, q[0].y, q[4].x, q[4].y}), c.corners) << c.index;
    }
}

TEST(ObjGeometryTest, DragDirectionsOfHandles) {
    auto rect = make(5);
    rect->SetRect({10, 10, 50, 40});
    CTextObject text;
    text.SetRect({10, 10, 50, 40});
    // Opposite handles share a direction: 2 for the top and bottom middles, 3 for the side
    // middles, 4 for corners 0 and 4, 5 for corners 2 and 6. A quarter turn exchanges 2 with 3 and
    // 4 with 5 for the shape, while the text object ignores the angle. Index 8 is no handle and
    // gives 0.
    struct Case {
        int index, angle;
        uint32_t shape, text;
    } cases[] = {
        {1, 0, 2, 2},  {5, 90, 3, 2}, {3, 0, 3, 3},   {7, 90, 2, 3},  {0, 0, 4, 4},
        {4, 90, 5, 4}, {2, 0, 5, 5},  {6, 270, 4, 5}, {0, -90, 5, 4}, {8, 0, 0, 0},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(rect->GetPtDragDir(c.index, c.angle), c.shape) << c.index << " at " << c.angle;
        EXPECT_EQ(text.GetPtDragDir(c.index, c.angle), c.text) << c.index << " at " << c.angle;
    }
    // Corners far enough apart that (x0 - x4) * (y0 - y4) leaves 64 bits: the directions stay those
    // of any other rectangle.
    for (tagRECT const& far : {tagRECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                               tagRECT{INT32_MIN, INT32_MIN, 20000000, 2147482648}}) {
        // The second rectangle is just over the limit: 2167483648 * 4294966296 is about 9.31e18,
        // against a signed maximum of about 9.22e18. A wrapped product would change its sign and
        // exchange directions 4 and 5.
        rect->SetRect(far);
        EXPECT_EQ(rect->GetPtDragDir(0, 0), 4u);
        EXPECT_EQ(rect->GetPtDragDir(2, 0), 5u);
    }
    auto line = make(1);
    line->LButtonDown({0, 0});
    EXPECT_EQ(line->GetPtDragDir(1, 0), 4u);
    // A line has the two handles 0 and 1, so index 2 already gives no direction.
    EXPECT_EQ(line->GetPtDragDir(2, 0), 0u);
}

TEST(ObjMouseTest, SequencesBuildEachKind) {
    // A click without moving: the pencil (width 1) makes a stroke to +2, +2.
    auto pen = make(3);
    pen->SetLineWidth(1);
    // The mouse methods answer 0 while the object is still being built, 1 when it is complete and
    // -1 when it does not take the event.
    EXPECT_EQ(pen->LButtonDown({10, 10}), 0);
    EXPECT_EQ(pen->LButtonUp({10, 10}), 1);
    // Load refuses a pencil of one point, so a click must leave a second one, here 10 + 2 in both
    // axes.
    ASSERT_EQ(pen->GetPointCount(), 2);
    EXPECT_EQ(pen->GetPoints()[1].x, 12);
    EXPECT_EQ(pen->GetPoints()[1].y, 12);
    EXPECT_FALSE(pen->IsCreating());

    // Moves closer than max(width, 3) are not recorded.
    auto stroke = make(3);
    stroke->SetLineWidth(5);
    stroke->LButtonDown({0, 0});
    // The distance is measured in a straight line: (3, 3) is about 4.2 away, less than the width
    // 5, and is dropped, while (4, 3) is exactly 5 away and counts.
    EXPECT_EQ(stroke->MouseMove({3, 3}), 0);
    EXPECT_EQ(stroke->GetPointCount(), 1);
    stroke->MouseMove({4, 3});
    EXPECT_EQ(stroke->GetPointCount(), 2);
    // The release is only about 1.4 from the last point, so it ends the stroke without adding one.
    EXPECT_EQ(stroke->LButtonUp({5, 4}), 1);
    EXPECT_EQ(stroke->GetPointCount(), 2);

    // The line tool's click is a zero-length line.
    auto line = make(1);
    EXPECT_EQ(line->LButtonDown({7, 8}), 0);
    EXPECT_EQ(line->MouseMove({20, 20}), 0);
    EXPECT_EQ(line->LButtonUp({7, 8}), 1);
    EXPECT_EQ(line->GetPoints()[1].x, 7);
    EXPECT_EQ(line->LButtonDown({1, 1}), -1) << "only an empty object starts";

    auto ellipse = make(7);
    EXPECT_EQ(ellipse->LButtonDown({50, 50}), 0);
    EXPECT_EQ(ellipse->MouseMove({10, 80}), 0);
    // During the drag p4 is left of p0, as the corners follow the mouse without being reordered;
    // the release puts them in order, and then p0 has the smaller x.
    EXPECT_EQ(ellipse->GetPoints()[4].x, 10);
    EXPECT_EQ(ellipse->GetPoints()[0].x, 50) << "only p4 follows the mouse";
    EXPECT_EQ(ellipse->LButtonUp({10, 90}), 1);
    EXPECT_EQ(ellipse->GetPoints()[0].x, 10);
    EXPECT_EQ(ellipse->GetPoints()[4].y, 90);

    auto hand = make(9);
    // A hand is complete with the press and is centred on it, 100 - 16 and 100 + 16, unlike the X
    // and Y of its XML, which name the corner.
    EXPECT_EQ(hand->LButtonDown({100, 100}), 1);
    EXPECT_EQ(hand->GetPoints()[0].x, 84);
    EXPECT_EQ(hand->GetPoints()[4].x, 116);

    CTextObject text;
    EXPECT_EQ(text.LButtonDown({0, 0}), 0);
    // The first press only starts the text; the object reports itself complete at the second one.
    EXPECT_EQ(text.LButtonDown({0, 0}), 1);
    EXPECT_EQ(text.RButtonUp({0, 0}), 1);
    EXPECT_EQ(make(5)->RButtonDown({0, 0}), -1);

    CPicObject pic;
    pic.SetPictureHeight(30);
    EXPECT_EQ(pic.LButtonDown({5, 6}), 1);
    // The corner opposite the click lies the set height below it, 6 + 30 = 36.
    EXPECT_EQ(pic.GetPoints()[4].y, 36);
}

TEST(ObjMouseTest, StrokesStopGrowingAtTheBound) {
    auto pen = make(3);
    pen->LButtonDown({0, 0});
    // The press gives the first point and each step of 3 is long enough to be recorded, so the
    // stroke is full before the loop ends and the later moves add nothing.
    for (int i = 1; i <= kMaxObjPoints + 10; ++i) pen->MouseMove({i * 3, 0});
    EXPECT_EQ(pen->GetPointCount(), kMaxObjPoints);
    // A full stroke still ends normally although no further point fits.
    EXPECT_EQ(pen->LButtonUp({0, 0}), 1);
    std::string xml;
    EXPECT_TRUE(pen->Save(xml));
    // The mouse and the loader share one bound, so a stroke drawn to the limit can be read back by
    // the others.
    EXPECT_TRUE(loaded(xml));
}

// The id is among the copied fields: b was made with 12 and has 11 afterwards, so an assigned
// object carries the same identity as its source.
TEST(ObjCopyTest, AssignmentCopiesTheSharedFields) {
    auto a = make(5, 11);
    setCommon(*a);
    a->SetRect({1, 2, 3, 4});
    // A shape holds a text too, since the field belongs to what the kinds share, and the
    // assignment has to bring it along.
    a->SetText("t");
    auto b = make(5, 12);
    *b = *a;
    EXPECT_EQ(b->GetObjectID(), 11u);
    EXPECT_EQ(b->GetPointCount(), 8);
    EXPECT_EQ(b->GetLineWidth(), 4);
    EXPECT_STREQ(b->GetText(), "t");
}

}  // namespace
