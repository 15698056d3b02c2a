// The launch URL is taken from the command line and its bytes wiped there.
#include "platform/launch/LaunchArguments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::launch {
namespace {

// The near misses show that the whole scheme must match: an extra letter before or after it fails,
// and so does the bare name without its colon.
TEST(LaunchArguments, SchemeMatchIgnoresLetterCaseOnly) {
    const std::vector<std::string> schemes = {"quorvane"};
    struct Case {
        const char* text;
        bool match;
    } cases[] = {
        {"quorvane://roomID(1)", true}, {"QuorVane://x", true},
        {"quorvane:x", true},           {"quorvanex://x", false},
        {"xquorvane://x", false},       {"quorvane", false},
        {"-resetConfigData", false},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasScheme(c.text, schemes), c.match) << c.text;
    EXPECT_FALSE(hasScheme("quorvane://x", {}));
}

TEST(LaunchArguments, UrlIsCopiedAndWipedFromArgv) {
    // The strings own writable bytes, which the wiping needs; string literals could not be passed
    // directly.
    std::vector<std::string> storage = {"/b/Quorvane", "-resetConfigData", "quorvane://userPwd(secret)",
                                        "quorvane://second"};
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    const auto url = takeUrlArgument(static_cast<int>(argv.size()), argv.data(), {"quorvane"});
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, "quorvane://userPwd(secret)");
    EXPECT_STREQ(argv[1], "-resetConfigData");
    // Both URLs are wiped, although only the first is returned.
    for (int i : {2, 3}) {
        EXPECT_EQ(std::strlen(argv[i]), 0u);
        // The string still knows its old length, so this checks every byte, where strlen stops at
        // the first zero.
        for (char c : storage[i]) EXPECT_EQ(c, '\0');
    }
    // The program path is never taken for a URL.
    std::string self = "quorvane://x";
    // With argc 1 there is nothing after the program path.
    char* only[] = {self.data()};
    EXPECT_FALSE(takeUrlArgument(1, only, {"quorvane"}));
}

}  // namespace
}  // namespace platform::launch
