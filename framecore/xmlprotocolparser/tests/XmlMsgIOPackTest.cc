/*
 * Checks how XML text becomes a session payload and comes back: one flag byte, 0 for plain or 1
 * for a zlib stream, followed by the text. The fixture joins an initialised packer to a recording
 * sink, so tests can look at the packed bytes directly or at what Output hands to the session.
 * Expected sizes sit on both sides of the compression threshold and the length limits. Compressed
 * output is also inflated by a separate Python process, so a fault shared by packing and unpacking
 * would still show.
 */
#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "framecore/zarivuve/testing/DebianPython.h"

using qvtest::RecordingSink;

namespace {

std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

// Bytes that zlib cannot shrink.
std::string randomText(size_t n, unsigned seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>(byte(gen));
    return s;
}

// Inflates a zlib stream with Python's zlib, which shares no code with ours;
// false when it could not run.
bool pythonInflate(const unsigned char* data, size_t n, std::string* out) {
    // mkstemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the path used by the command and by unlink.
    char in[] = "/tmp/qv-pack-XXXXXX";
    int fd = mkstemp(in);
    if (fd < 0) return false;
    bool wrote = write(fd, data, n) == static_cast<ssize_t>(n);
    close(fd);
    // The shell sees the script in single quotes and Python sees the path in double quotes; the
    // generated path contains neither, so no escaping is needed.
    std::string cmd = std::string(qvtest::kDebianPython) +
                      " -c 'import sys,zlib; sys.stdout.buffer.write(zlib.decompress(open(\"" + in +
                      "\",\"rb\").read()))'";
    // After a short write Python is not started and status stays -1, which makes the function
    // return false.
    FILE* p = wrote ? popen(cmd.c_str(), "r") : nullptr;
    out->clear();
    int status = -1;
    if (p) {
        char buf[8192];
        size_t got;
        while ((got = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, got);
        // A stream that zlib rejects raises an exception in Python, so the exit status is non-zero
        // even if the pipe was read without trouble.
        status = pclose(p);
    }
    unlink(in);
    return status == 0;
}

// Each test gets a fresh fixture, so a setting such as SetCompress(false) does not carry over into
// the next test.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pack.Init(&sink, 1)); }

    // Copies the packed bytes out, because the packer's buffer is overwritten by the next Pack. On
    // refusal it returns an empty vector, so check ok before reading payload[0].
    std::vector<unsigned char> packText(const std::string& text, bool* ok) {
        unsigned char* data = nullptr;
        unsigned int length = 0;
        *ok = pack.Pack(reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<unsigned int>(text.size()), data, length);
        return *ok ? std::vector<unsigned char>(data, data + length) : std::vector<unsigned char>();
    }

    // Copies the text out on success and leaves it untouched on refusal. Reading out[n] relies on
    // the packer keeping one byte beyond the reported length.
    bool unpack(const std::vector<unsigned char>& payload, std::string* text) {
        unsigned char* out = nullptr;
        unsigned int n = 0;
        if (!pack.UnPack(payload.data(), static_cast<unsigned int>(payload.size()), out, n)) return false;
        text->assign(reinterpret_cast<char*>(out), n);
        // The unpacked text is terminated for the XML parser.
        EXPECT_EQ(out[n], 0);
        return true;
    }

    // Declared before pack so that it is destroyed after it; pack is given this object's address
    // in Init.
    RecordingSink sink;
    CXmlMsgIOPack pack;
};

}  // namespace

TEST_F(PackerTest, CompressesFrom257BytesOnly) {
    // 256 bytes still go plain, giving a 257-byte payload; at 257 the flag turns to 1. A run of
    // one letter shrinks well, so the compressed payload is shorter than the text even with its
    // flag byte.
    struct Case {
        size_t length;
        int flag;
    } const cases[] = {{1, 0}, {255, 0}, {256, 0}, {257, 1}, {4000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        bool ok = false;
        std::string text = repeat('a', c.length);
        std::vector<unsigned char> payload = packText(text, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(payload[0], c.flag);
        if (c.flag == 0) {
            EXPECT_EQ(payload.size(), c.length + 1);
            EXPECT_EQ(std::string(payload.begin() + 1, payload.end()), text);
        } else {
            EXPECT_LT(payload.size(), c.length);
            std::string inflated;
            ASSERT_EQ(qvtest::MissingPython({"zlib"}), "");
            // The zlib stream starts after the flag byte, hence the offset of one and the length
            // less one.
            ASSERT_TRUE(pythonInflate(payload.data() + 1, payload.size() - 1, &inflated));
            EXPECT_EQ(inflated, text);
        }
        std::string back;
        ASSERT_TRUE(unpack(payload, &back));
        EXPECT_EQ(back, text);
    }
}

TEST_F(PackerTest, WithCompressionOffEveryTextGoesPlain) {
    pack.SetCompress(false);
    bool ok = false;
    // 5000 equal bytes are well past the 256-byte threshold, so flag 0 here can come only from the
    // switch; the size is 5000 plus the flag.
    std::vector<unsigned char> payload = packText(repeat('b', 5000), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(payload[0], 0);
    EXPECT_EQ(payload.size(), 5001u);
}

TEST_F(PackerTest, LargestTextFitsOneSessionPacket) {
    // A reliable session packet carries 65,528 payload bytes: the flag and
    // 65,527 bytes of text. Random text does not compress, so it goes plain.
    bool ok = false;
    std::string largest = randomText(CXmlMsgIOPack::kMaxSendText, 7);
    ASSERT_EQ(largest.size(), 65527u);
    std::vector<unsigned char> payload = packText(largest, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(payload[0], 0);
    EXPECT_EQ(payload.size(), 65528u);
    std::string back;
    ASSERT_TRUE(unpack(payload, &back));
    EXPECT_EQ(back, largest);

    // One byte more is refused, however well it would compress.
    packText(repeat('c', 65528), &ok);
    EXPECT_FALSE(ok);
    packText(randomText(65528, 8), &ok);
    EXPECT_FALSE(ok);
    packText(repeat('c', 65536), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(PackerTest, OutputOfAnOversizedElementSendsNothing) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 6512);
    // 70,000 characters exceed the 65,527-byte text limit before the markup is counted, and the
    // limit applies to the uncompressed text.
    WXmlParser_AddFieldValue(&cmd, "Text", repeat('x', 70000).c_str());
    EXPECT_EQ(pack.Output(cmd, 3), E_FAIL);
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(PackerTest, OutputPassesTheSessionResultThrough) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 6514);
    // This is the value of E_SEND_BUFFER_FULL. The sink still records the packet, so the test sees
    // both the attempt and the code returned to the caller.
    sink.result = static_cast<HRESULT>(0x8000000Au);
    EXPECT_EQ(pack.Output(cmd, 9), static_cast<HRESULT>(0x8000000Au));
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].session, 9);
    EXPECT_EQ(sink.sent[0].text(), "<cmd id=\"6514\" />");
}

TEST_F(PackerTest, RefusesMalformedPayloads) {
    std::string big = repeat('z', 65536);
    // compressBound gives the worst-case stream size, and the extra byte holds the flag. compress
    // takes n as the room available and sets it to the stream length, so the vector is then cut to
    // n + 1.
    std::vector<unsigned char> inflatesTooFar(compressBound(big.size()) + 1);
    uLongf n = inflatesTooFar.size() - 1;
    ASSERT_EQ(compress(inflatesTooFar.data() + 1, &n, reinterpret_cast<const Bytef*>(big.data()), big.size()),
              Z_OK);
    inflatesTooFar.resize(n + 1);
    inflatesTooFar[0] = 1;

    std::string justFits = repeat('z', 65535);
    std::vector<unsigned char> inflatesToLimit(compressBound(justFits.size()) + 1);
    n = inflatesToLimit.size() - 1;
    ASSERT_EQ(compress(inflatesToLimit.data() + 1, &n, reinterpret_cast<const Bytef*>(justFits.data()),
                       justFits.size()),
              Z_OK);
    inflatesToLimit.resize(n + 1);
    inflatesToLimit[0] = 1;

    // The check value ends the stream, so the data itself inflates to an acceptable length and
    // only the final check can refuse it.
    std::vector<unsigned char> corrupt = inflatesToLimit;
    corrupt.back() ^= 0x55;  // the Adler-32 check
    // One flag byte and 65,536 bytes of text, one more than the 65,535 accepted when unpacking.
    // That limit is wider than the 65,527 allowed when packing.
    std::vector<unsigned char> plainTooLong(65537, 'q');
    plainTooLong[0] = 0;

    struct Case {
        const char* name;
        std::vector<unsigned char> payload;
        bool accepted;
    } const cases[] = {
        {"flag byte alone", {0}, false},
        {"empty", {}, false},
        {"flag 2", {2, '<', 'c', '>'}, false},
        {"flag 255", {255, 'a'}, false},
        {"plain text over the limit", plainTooLong, false},
        {"inflates past 65,535 bytes", inflatesTooFar, false},
        {"inflates to 65,535 bytes", inflatesToLimit, true},
        {"corrupt stream", corrupt, false},
        {"plain, one byte", {0, 'a'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(unpack(c.payload, &text), c.accepted);
    }
    unsigned char* out = nullptr;
    unsigned int outLength = 0;
    EXPECT_FALSE(pack.UnPack(nullptr, 10, out, outLength));
}

TEST_F(PackerTest, InputParsesOnlyCommandElements) {
    struct Case {
        std::string text;
        bool accepted;
    } const cases[] = {
        {"<cmd id=\"6614\" />", true},
        {"<cmd id=\"6612\"><Text val=\"" + repeat('y', 600) + "\" /></cmd>", true},
        {"<notcmd id=\"6614\" />", false},
        {"<cmd id=\"6614\">", false},
        {"plain words", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        bool ok = false;
        // Pack does not look at the XML, so even the bad texts pack and the refusal must come from
        // Input. The 600-character case exceeds 256 bytes and so also takes the compressed path.
        std::vector<unsigned char> payload = packText(c.text, &ok);
        ASSERT_TRUE(ok);
        TiXmlElement e("");
        EXPECT_EQ(pack.Input(payload.data(), static_cast<unsigned int>(payload.size()), e), c.accepted);
        if (c.accepted) {
            EXPECT_STREQ(e.Value(), "cmd");
        }
    }
}

TEST_F(PackerTest, PackingAgainReusesTheBuffer) {
    bool ok = false;
    unsigned char* first = nullptr;
    unsigned int firstLength = 0;
    ASSERT_TRUE(pack.Pack(reinterpret_cast<const unsigned char*>("one"), 3, first, firstLength));
    unsigned char* second = nullptr;
    unsigned int secondLength = 0;
    ASSERT_TRUE(pack.Pack(reinterpret_cast<const unsigned char*>("two"), 3, second, secondLength));
    // The second call overwrote the first result: first now reads "two" after its flag byte. A
    // caller must use or copy the data before packing again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first) + 1, 3), "two");
    (void)ok;
}

// Uses no fixture, since the fixture's SetUp would already have initialised the packer.
TEST(PackerLifecycle, NeedsASinkAndModeOne) {
    CXmlMsgIOPack pack;
    EXPECT_FALSE(pack.Init(nullptr, 1));
    unsigned char* data = nullptr;
    unsigned int length = 0;
    // Never initialised: nothing to pack into.
    EXPECT_FALSE(pack.Pack(reinterpret_cast<const unsigned char*>("abc"), 3, data, length));

    RecordingSink sink;
    CXmlMsgIOPack modeZero;
    ASSERT_TRUE(modeZero.Init(&sink, 0));
    // Init accepts mode 0, yet packing is then refused, so a successful Init alone does not mean
    // that Pack will work.
    EXPECT_FALSE(modeZero.Pack(reinterpret_cast<const unsigned char*>("abc"), 3, data, length));

    ASSERT_TRUE(pack.Init(&sink, 1));
    EXPECT_TRUE(pack.Pack(reinterpret_cast<const unsigned char*>("abc"), 3, data, length));
    // Release puts the packer back into a state where both directions refuse, and a new Init makes
    // it usable again.
    pack.Release();
    EXPECT_FALSE(pack.Pack(reinterpret_cast<const unsigned char*>("abc"), 3, data, length));
    const unsigned char payload[] = {0, 'a'};
    EXPECT_FALSE(pack.UnPack(payload, 2, data, length));
    ASSERT_TRUE(pack.Init(&sink, 1));
    EXPECT_TRUE(pack.UnPack(payload, 2, data, length));
}
