// The padded parses against TinyXML's own: the same documents and errors,
// and no read past text that ends in a UTF-8 lead byte, which TinyXML's own
// calls make.
#include "framecore/zarivuve/WTiXmlParse.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "framecore/zarivuve/tests/TiXmlParseWatch.h"

using namespace ZARIVUVE;

namespace {

// Two pages, the second unreadable: text put at the end of the first has
// nothing readable behind it.
class GuardedPage {
public:
    GuardedPage() {
        m_nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* m = mmap(nullptr, 2 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        m_pBase = static_cast<char*>(m);
        if (mprotect(m_pBase + m_nPage, m_nPage, PROT_NONE) != 0) {
            munmap(m_pBase, 2 * m_nPage);
            m_pBase = nullptr;
        }
    }
    ~GuardedPage() {
        if (m_pBase) munmap(m_pBase, 2 * m_nPage);
    }
    bool Ok() const { return m_pBase != nullptr; }
    // The bytes end where the unreadable page starts.
    char const* Place(std::string const& bytes) {
        char* at = m_pBase + m_nPage - bytes.size();
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

private:
    char* m_pBase = nullptr;
    size_t m_nPage = 0;
};

std::string Printed(TiXmlDocument const& doc) {
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.Str();
}

// Each ends in a lead byte, in a text, an attribute, a name, a comment, a
// CDATA section, a declaration, after a whole document, or as a first byte
// of the byte order mark.
const char* const kLeadByteEndings[] = {
    "<a>x\xF0",   "<a>x\xE2",
    "<a>x\xC3",   "<a>x\xE2\x82",
    "<a x='\xF0", "<a\xF0",
    "<a>\xEF",    "\xEF",
    "<!--\xF0",   "<a><![CDATA[\xF0",
    "<?xml \xF0", "<a>&\xF0",
    "<a/>\xF0",   "<root><v>1</v></root>\xF0",
};

TEST(TiXmlParseText, TextEndingInALeadByteParsesAsFromAZeroTailWithoutReadingPastIt) {
    GuardedPage page;
    ASSERT_TRUE(page.Ok());
    for (const char* text : kLeadByteEndings) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_DEFAULT_ENCODING}) {
            // TinyXML's own answer, from a copy with zeros enough behind it.
            std::string roomy(text);
            roomy.append(64, '\0');
            TiXmlDocument expected;
            expected.Parse(roomy.c_str(), nullptr, encoding);

            // Not even a terminator is readable behind the text; and the
            // watch puts the copy TinyXML parses at a page's end too.
            const std::string bytes(text);
            TiXmlDocument doc;
            zarivuvetest::TiXmlParseWatch watch;
            const bool ok = TiXmlParseText(doc, std::string_view(page.Place(bytes), bytes.size()), encoding);
            EXPECT_EQ(watch.Unpadded(), 0);
            EXPECT_EQ(ok, !expected.Error());
            EXPECT_EQ(doc.ErrorId(), expected.ErrorId());
            EXPECT_EQ(Printed(doc), Printed(expected));
        }
    }
}

TEST(TiXmlParseText, StopsAtAZeroByteAndTellsAnEmptyText) {
    TiXmlDocument doc;
    EXPECT_TRUE(TiXmlParseText(doc, std::string_view("<a>1</a>\0<b>", 12), TIXML_ENCODING_UTF8));
    EXPECT_EQ(Printed(doc), "<a>1</a>\n");
    EXPECT_FALSE(TiXmlParseText(doc, "", TIXML_ENCODING_UTF8));
    EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    EXPECT_TRUE(TiXmlParseText(doc, "<b/>", TIXML_ENCODING_UTF8)) << "the error of the last parse is gone";
}

// The fault the padding is for, in TinyXML itself: its terminator the last
// readable byte, the parse steps over it into the unreadable page.
TEST(TiXmlParseTextDeathTest, TinyXmlsOwnParseReadsPastTextEndingInALeadByte) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GuardedPage page;
            if (!page.Ok()) std::abort();
            TiXmlDocument doc;
            doc.Parse(page.Place(std::string("<a>x\xF0", 6)), nullptr, TIXML_ENCODING_UTF8);
        },
        "");
}

class TiXmlLoadFileTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tixmlparse-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    std::string Write(std::string const& name, std::string const& bytes) {
        const std::string path = m_Dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string m_Dir;
};

TEST_F(TiXmlLoadFileTest, LoadsAsTinyXmlsOwnLoader) {
    const std::string files[] = {
        std::string("<root>\r\n<a>1</a>\r<b x=\"2\r\n3\"/>\r\n</root>\r\n"),
        std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>\xC3\xA9</root>"),
        std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root>\xE9</root>"),
        std::string("<root><a>1</a>"),
        std::string("<root>\r\n<a>1</b>\r\n</root>"),
        std::string("<root/>\0<junk", 13),
        std::string(),
    };
    int n = 0;
    for (std::string const& bytes : files) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const std::string path = Write("f" + std::to_string(n++) + ".xml", bytes);
        for (TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_UTF8}) {
            TiXmlDocument expected;
            const bool expectedOk = expected.LoadFile(path.c_str(), encoding);
            TiXmlDocument doc;
            EXPECT_EQ(TiXmlLoadFile(doc, path, encoding), expectedOk);
            EXPECT_EQ(doc.ErrorId(), expected.ErrorId());
            EXPECT_EQ(doc.ErrorRow(), expected.ErrorRow());
            EXPECT_EQ(doc.ErrorCol(), expected.ErrorCol());
            EXPECT_STREQ(doc.Value(), expected.Value());
            EXPECT_EQ(Printed(doc), Printed(expected));
        }
    }
    TiXmlDocument missing;
    EXPECT_FALSE(TiXmlLoadFile(missing, m_Dir + "/none.xml"));
    EXPECT_EQ(missing.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
}

TEST_F(TiXmlLoadFileTest, AFileEndingInALeadByteLoadsAsFromAZeroTail) {
    const std::string path = Write("lead.xml", "<root>\r\n<v>1</v></root>\xF0");
    zarivuvetest::TiXmlParseWatch watch;
    TiXmlDocument doc;
    EXPECT_TRUE(TiXmlLoadFile(doc, path, TIXML_ENCODING_UTF8)) << doc.ErrorDesc();
    EXPECT_EQ(Printed(doc), "<root>\n    <v>1</v>\n</root>\n");
    // Reloading replaces what the document held.
    Write("lead.xml", "<other/>\xE2");
    EXPECT_TRUE(TiXmlLoadFile(doc, path, TIXML_ENCODING_UTF8));
    EXPECT_EQ(Printed(doc), "<other />\n");
    EXPECT_EQ(watch.Unpadded(), 0);
}

// The watch the loaders' tests rely on tells the padded parses from
// TinyXML's own, and a parse under it of text ending in a lead byte that is
// not padded reads into the unreadable page.
TEST_F(TiXmlLoadFileTest, TheParseWatchTellsPaddedParsesFromOthers) {
    const std::string path = Write("a.xml", "<a/>");
    zarivuvetest::TiXmlParseWatch watch;
    TiXmlDocument doc;
    ASSERT_TRUE(TiXmlLoadFile(doc, path));
    ASSERT_TRUE(TiXmlParseText(doc, "<b/>"));
    EXPECT_EQ(watch.Parses(), 2);
    EXPECT_EQ(watch.Unpadded(), 0);
    ASSERT_TRUE(doc.LoadFile(path.c_str()));
    doc.Parse("<c/>");
    EXPECT_EQ(watch.Parses(), 4);
    EXPECT_EQ(watch.Unpadded(), 2);
}

TEST(TiXmlParseWatchDeathTest, AnUnpaddedParseOfTextEndingInALeadByteFaultsUnderTheWatch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            zarivuvetest::TiXmlParseWatch watch;
            TiXmlDocument doc;
            doc.Parse(std::string("<a>x\xF0").c_str(), nullptr, TIXML_ENCODING_UTF8);
        },
        "");
}

}  // namespace
