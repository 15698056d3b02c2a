#include "framecore/proxy/CBase64.h"

#include <gtest/gtest.h>

#include <string>

using namespace WNET_NETWORK;

namespace {

std::string encode(std::string const& s, int room) {
    std::string out(static_cast<size_t>(room > 0 ? room : 1), '\0');
    int n =
        CBase64::EncodeBase64(reinterpret_cast<unsigned char const*>(s.data()), static_cast<int>(s.size()),
                              reinterpret_cast<unsigned char*>(out.data()), room);
    if (n < 0) return "<" + std::to_string(n) + ">";
    return out.substr(0, static_cast<size_t>(n));
}

int decode(std::string const& text, std::string* out, int room = 64) {
    std::string buf(static_cast<size_t>(room > 0 ? room : 1), '\0');
    int n = CBase64::DecodeBase64(reinterpret_cast<unsigned char const*>(text.data()),
                                  static_cast<int>(text.size()), reinterpret_cast<unsigned char*>(buf.data()),
                                  room);
    if (out && n > 0) *out = buf.substr(0, static_cast<size_t>(n));
    return n;
}

// RFC 4648 section 10, both ways, into areas of exactly the text's size.
TEST(Base64, MatchesRfc4648VectorsInExactAreas) {
    struct Case {
        char const* plain;
        char const* text;
    } const cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                       {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                       {"abc", "YWJj"},      {"ab", "YWI="},        {"a", "YQ=="}};
    for (auto const& c : cases) {
        std::string plain = c.plain, text = c.text;
        EXPECT_EQ(CBase64::GetEncodeLen(static_cast<int>(plain.size())), static_cast<int>(text.size()));
        EXPECT_EQ(encode(plain, static_cast<int>(text.size())), text);
        std::string back;
        EXPECT_EQ(decode(text, &back, static_cast<int>(plain.size())), static_cast<int>(plain.size()))
            << text;
        EXPECT_EQ(back, plain);
    }
    EXPECT_EQ(encode("", 8), "");
    EXPECT_EQ(decode("", nullptr), 0);
}

TEST(Base64, EncodeRefusesAnAreaOneByteShortInsteadOfTruncating) {
    EXPECT_EQ(encode("foobar", 7), "<-1>");
    EXPECT_EQ(encode("fooba", 7), "<-1>");
}

TEST(Base64, EncodesAllByteValues) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string text = encode(all, 400);
    ASSERT_EQ(text.size(), 344u);
    std::string back;
    ASSERT_EQ(decode(text, &back, 256), 256);
    EXPECT_EQ(back, all);
}

TEST(Base64, DecodeRejectsMalformedText) {
    for (char const* bad : {"Zm9", "Zm9vY", "Zm=v", "=m9v", "Zm9v====", "Z===", "Zm9v!A==", "Zm9 vYg=",
                            "Zm9vYg=\n", "Zg==Zm8=", "\xc3\xa9xyz"}) {
        EXPECT_EQ(decode(bad, nullptr), -1) << bad;
    }
}

TEST(Base64, DecodeRefusesTooSmallArea) {
    EXPECT_EQ(decode("Zm9vYmFy", nullptr, 5), -1);
    std::string back;
    EXPECT_EQ(decode("Zm9vYmE=", &back, 5), 5);
    EXPECT_EQ(back, "fooba");
}

}  // namespace
