// The payload form byte and zlib, checked against Python's zlib, which
// shares no code with this service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framecore/zarivuve/testing/DebianPython.h"
#include "localservice/PayloadCodec.h"

namespace LOCALSERVICE {
namespace {

// Runs a Python snippet with `input` on standard input; its standard output.
std::string Python(std::string const& code, std::string const& input) {
    // popen opens a pipe in one direction only, so the input reaches Python through a temporary
    // file. mkstemp fills in the X characters in place, which is why this is a writable array.
    char in[] = "/tmp/qv-ls-in-XXXXXX";
    int fd = mkstemp(in);
    if (fd < 0) return {};
    // After a short write Python is not started and the result stays empty, but the file is still
    // removed.
    bool ok = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(fd);
    // The shell gets the snippet in single quotes, so the snippet itself must not contain one.
    std::string cmd = std::string(qvtest::kDebianPython) + " -c '" + code + "' < " + in;
    std::string out;
    if (FILE* p = ok ? popen(cmd.c_str(), "r") : nullptr) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        // The exit status is not looked at: a snippet that fails before writing gives empty
        // output, which the caller's comparison then catches.
        pclose(p);
    }
    unlink(in);
    return out;
}

// Builds a text of exactly the given length, which must be at least 6 for the closing tag. For 256
// the loop fills up to 250 and the tag adds 6. The filler starts and stops inside an element, so
// the text is not well-formed XML; the codec tests compare only bytes.
std::string Xml(size_t length) {
    std::string text = "<cmd id=\"6602\">";
    while (text.size() + 6 < length) text += "<U a=\"x\"/>"[text.size() % 10];
    text.resize(length - 6);
    return text + "</cmd>";
}

TEST(PayloadCodec, ShortTextsGoPlainLongOnesCompressed) {
    struct Case {
        size_t length;
        bool compress;
        uint8_t form;
    } cases[] = {{256, true, 0}, {257, true, 1}, {4000, true, 1}, {4000, false, 0}};
    // 256 bytes is the longest text sent plain when compression is allowed; 257 is the first one
    // compressed. Without permission even 4000 bytes go plain.
    for (auto const& c : cases) {
        std::string text = Xml(c.length), payload, back;
        ASSERT_TRUE(PackPayload(text, c.compress, payload));
        EXPECT_EQ(static_cast<uint8_t>(payload[0]), c.form) << c.length;
        // Unpacking is not told how the text was packed; the form byte alone decides.
        ASSERT_TRUE(UnpackPayload(reinterpret_cast<uint8_t const*>(payload.data()), payload.size(), back));
        EXPECT_EQ(back, text);
    }
}

// Each direction is checked against Python, because a mistake shared by packing and unpacking
// would cancel out in a round trip.
TEST(PayloadCodec, AgreesWithPythonZlib) {
    ASSERT_EQ(qvtest::MissingPython({"zlib"}), "");
    std::string text = Xml(3000), payload;
    ASSERT_TRUE(PackPayload(text, true, payload));
    EXPECT_EQ(Python("import sys,zlib; d=sys.stdin.buffer.read(); assert d[0]==1; "
                     "sys.stdout.buffer.write(zlib.decompress(d[1:]))",
                     payload),
              text);
    std::string theirs = Python(
        "import sys,zlib; sys.stdout.buffer.write(b\"\\x01\"+zlib.compress(sys.stdin.buffer.read(),9))",
        text);
    std::string back;
    ASSERT_TRUE(UnpackPayload(reinterpret_cast<uint8_t const*>(theirs.data()), theirs.size(), back));
    EXPECT_EQ(back, text);
}

TEST(PayloadCodec, RefusesWhatDoesNotFit) {
    std::string payload, text, why;
    // This text would compress to very little, so the refusal shows that the limit counts the text
    // and not the packed size.
    EXPECT_FALSE(PackPayload(std::string(kMaxCommandText + 1, 'a'), true, payload));
    // Incompressible text that fills the limit does not fit one packet plain.
    std::string noise;
    // A fixed seed gives the same noise on every run. The remainder of 90 added to '!' keeps the
    // characters printable, from '!' to 'z'.
    uint32_t x = 12345;
    for (size_t i = 0; i < kMaxCommandText; ++i)
        noise += static_cast<char>('!' + ((x = x * 1103515245u + 12345u) >> 16) % 90);
    EXPECT_FALSE(PackPayload(noise, false, payload));
    // A stream that inflates past the limit (a "zip bomb") is refused.
    std::string bomb = std::string(kMaxCommandText + 1, 'a');
    ASSERT_EQ(qvtest::MissingPython({"zlib"}), "");
    {
        std::string packed = Python(
            "import sys,zlib; sys.stdout.buffer.write(b\"\\x01\"+zlib.compress(sys.stdin.buffer.read()))",
            bomb);
        EXPECT_FALSE(
            UnpackPayload(reinterpret_cast<uint8_t const*>(packed.data()), packed.size(), text, &why));
        // Empty output from Python would be refused as well; the limit in the message shows that
        // the size was the reason.
        EXPECT_NE(why.find("65535"), std::string::npos) << why;
        // Exactly at the limit it is taken.
        std::string edge = Python(
            "import sys,zlib; sys.stdout.buffer.write(b\"\\x01\"+zlib.compress(sys.stdin.buffer.read()))",
            std::string(kMaxCommandText, 'a'));
        EXPECT_TRUE(UnpackPayload(reinterpret_cast<uint8_t const*>(edge.data()), edge.size(), text, &why))
            << why;
        EXPECT_EQ(text.size(), kMaxCommandText);
    }
    std::string truncated;
    ASSERT_TRUE(PackPayload(Xml(2000), true, truncated));
    // The stream still begins correctly but has no end, so text inflated from half of it must not
    // pass as a whole command.
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(
        UnpackPayload(reinterpret_cast<uint8_t const*>(truncated.data()), truncated.size(), text, &why));
}

}  // namespace
}  // namespace LOCALSERVICE
