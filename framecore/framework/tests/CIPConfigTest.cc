/*
 * Checks how CIPConfig parses, edits and prints its semicolon-separated address list, which
 * interfaces it answers, and how it fills the list from the machine's own IPv4 addresses. The
 * tests share a fixture that makes a new object per test and holds a reference from SetUp to
 * TearDown; most read the list back through List, which also catches writes past the given size.
 */
#include "framecore/framework/CIPConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/frameworksdk/ComponentIds.h"

namespace {

class IPConfigTest : public ::testing::Test {
protected:
    void SetUp() override { m_pConfig->NonDelegatingAddRef(); }
    void TearDown() override { m_pConfig->NonDelegatingRelease(); }

    // One byte more than the size passed is allocated and filled with 'x'; that last byte must
    // survive the call.
    std::string List(unsigned int size = 256) {
        std::vector<char> buf(size + 1, 'x');
        EXPECT_EQ(m_pConfig->GetIPList(buf.data(), size), S_OK);
        EXPECT_EQ(buf[size], 'x') << "written past the size";
        return std::string(buf.data());
    }

    CIPConfig* m_pConfig = new CIPConfig(nullptr, nullptr);
};

}  // namespace

TEST_F(IPConfigTest, SetIPListKeepsAddressesAndDottedNamesOnly) {
    EXPECT_EQ(m_pConfig->SetIPList(nullptr, 3), E_POINTER);
    ASSERT_EQ(m_pConfig->SetIPList("10.0.0.1;;media.example;word;", 3), S_OK);
    EXPECT_EQ(List(), "10.0.0.1;media.example;");

    struct Step {
        char const* list;
        int mode;
        HRESULT result;
        char const* after;
    };
    // The steps build on one another. Rejected calls leave the list as it was; mode 1 adds what is
    // missing, mode 2 removes one copy per name given and ignores absent ones, and mode 3 replaces
    // the list, duplicates included.
    const Step steps[] = {
        {"word;;", 3, E_INVALIDARG, "10.0.0.1;media.example;"},
        {"10.0.0.2", 4, E_INVALIDARG, "10.0.0.1;media.example;"},
        {"10.0.0.2", 0, E_INVALIDARG, "10.0.0.1;media.example;"},
        {"10.0.0.2;10.0.0.1", 1, S_OK, "10.0.0.1;media.example;10.0.0.2;"},
        {"10.0.0.1;10.0.0.9", 2, S_OK, "media.example;10.0.0.2;"},
        {"1.1.1.1;1.1.1.1", 3, S_OK, "1.1.1.1;1.1.1.1;"},
        {"1.1.1.1", 2, S_OK, "1.1.1.1;"},
    };
    for (Step const& s : steps) {
        EXPECT_EQ(m_pConfig->SetIPList(s.list, s.mode), s.result) << s.list << " mode " << s.mode;
        EXPECT_EQ(List(), s.after) << s.list << " mode " << s.mode;
    }
}

TEST_F(IPConfigTest, GetIPListSkipsWhatDoesNotFit) {
    ASSERT_EQ(m_pConfig->SetIPList("1.2.3.45;1.2.3.4", 3), S_OK);
    EXPECT_EQ(m_pConfig->GetIPList(nullptr, 10), E_POINTER);
    EXPECT_EQ(List(8), "");
    EXPECT_EQ(List(9), "1.2.3.4;");
    EXPECT_EQ(List(10), "1.2.3.45;");
    EXPECT_EQ(List(18), "1.2.3.45;1.2.3.4;");
    char untouched = 'x';
    EXPECT_EQ(m_pConfig->GetIPList(&untouched, 0), S_OK);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(IPConfigTest, AnswersItsInterfaceAndTheUnknown) {
    void* out = nullptr;
    ASSERT_EQ(m_pConfig->QueryInterface(IID_IIPConfig, &out), S_OK);
    EXPECT_EQ(out, static_cast<IIPConfig*>(m_pConfig));
    static_cast<IIPConfig*>(out)->Release();
    ASSERT_EQ(m_pConfig->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(m_pConfig->QueryInterface(IID_IMemoryAllocator, &out), E_NOINTERFACE);
    EXPECT_EQ(m_pConfig->QueryInterface(IID_IIPConfig, nullptr), E_POINTER);
}

TEST_F(IPConfigTest, InitIPListListsTheInterfacesWithoutLoopback) {
    FILE* p = popen("ip -4 -o addr show 2>/dev/null", "r");
    if (!p) GTEST_SKIP() << "ip tool not available";
    std::vector<std::string> addrs;
    char line[512];
    while (fgets(line, sizeof(line), p)) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w == "inet" && words >> w) {
                addrs.push_back(w.substr(0, w.find('/')));
                break;
            }
        }
    }
    if (pclose(p) != 0 || addrs.empty()) GTEST_SKIP() << "ip tool not available";
    std::string expected;
    // InitIPList is expected to list addresses in the reverse of the tool's order.
    for (auto it = addrs.rbegin(); it != addrs.rend(); ++it) {
        if (*it != "127.0.0.1") expected += *it + ";";
    }
    // This entry must be gone afterwards, which shows that InitIPList replaces the list rather
    // than adding to it.
    ASSERT_EQ(m_pConfig->SetIPList("9.9.9.9", 3), S_OK);
    ASSERT_TRUE(m_pConfig->InitIPList());
    EXPECT_EQ(List(4096), expected);
}
