/*
 * Checks which URLs and files are passed on for opening and which are refused. The fixture
 * installs an open handler that records each URL and reports success, so a test can compare the
 * return value with what got through. Scheme parsing is tested on its own, without the fixture.
 */
#include "platform/ui/Workspace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/ui/testing/UiTesting.h"

namespace platform::ui {
namespace {

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        setOpenHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The handler captures `this`, so it must be removed before the fixture is destroyed.
    void TearDown() override { setOpenHandler(nullptr); }
    std::vector<std::string> opened;
};

struct UrlCase {
    const char* url;
    bool opens;
};

class WorkspaceUrlTest : public WorkspaceTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(WorkspaceUrlTest, OpensOnlyAllowedSchemes) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(openURL(c.url), c.opens) << c.url;
    // Each case gets a new fixture, so `opened` starts empty and a refused URL must leave it so.
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
}

// The upper-case HTTP case shows that schemes match regardless of case. The case with a line break
// has an allowed scheme and is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Urls, WorkspaceUrlTest,
    ::testing::Values(UrlCase{"https://example.org/help", true}, UrlCase{"HTTP://example.org/", true},
                      UrlCase{"mailto:help@example.org", true}, UrlCase{"file:///etc/passwd", false},
                      UrlCase{"javascript:alert(1)", false},
                      UrlCase{"macappstores://itunes.example/app", false}, UrlCase{"qvChat://Bob", false},
                      UrlCase{"/usr/bin/xterm", false}, UrlCase{"", false},
                      UrlCase{"https://example.org/\nX-Injected: 1", false},
                      UrlCase{"1http://example.org", false}));

TEST_F(WorkspaceTest, TheAllowListCanBeChanged) {
    const auto before = allowedUrlSchemes();
    setAllowedUrlSchemes({"https"});
    EXPECT_FALSE(openURL("http://example.org"));
    EXPECT_TRUE(openURL("https://example.org"));
    // The list outlives the test, so it is put back. The checks above are EXPECT, not ASSERT, so
    // that this line is reached even when one fails.
    setAllowedUrlSchemes(before);
}

TEST_F(WorkspaceTest, OpensExistingFilesAsFileUrls) {
    char path[] = "/tmp/qv-workspace-XXXXXX";
    // mkstemp writes the chosen name over the X characters, which is why `path` is an array and
    // not a pointer to a literal.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(openFile(path));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::string("file://") + path);
    ::close(fd);
    std::remove(path);
    EXPECT_FALSE(openFile(path));
    EXPECT_FALSE(openFile("relative/name"));
    // Still the one entry from the first call: neither the deleted file nor the relative name
    // reached the handler.
    EXPECT_EQ(opened.size(), 1u);
}

TEST(UrlScheme, FollowsTheUriGrammar) {
    EXPECT_EQ(urlScheme("HtTpS://x"), "https");
    EXPECT_EQ(urlScheme("a+b-c.d:rest"), "a+b-c.d");
    EXPECT_EQ(urlScheme("no scheme here"), "");
    EXPECT_EQ(urlScheme(":empty"), "");
}

}  // namespace
}  // namespace platform::ui
