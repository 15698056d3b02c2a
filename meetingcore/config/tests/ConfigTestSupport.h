// Shared pieces of the configuration tests: a temporary HOME and
// XDG_CONFIG_HOME per test, file helpers, and xmllint as an outside judge of
// every file written.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace conftest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

// xmllint (libxml2) accepts the file as well-formed XML.
inline ::testing::AssertionResult XmlLintAccepts(const std::string& path) {
    int status = -1;
    std::string errors = RunCommand("xmllint --noout '" + path + "' 2>&1", &status);
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmllint rejects " << path << ": " << errors << "\n"
                                         << ReadFile(path);
}

// The string value of an XPath expression as libxml2 reads the file.
inline std::string XPathString(const std::string& path, const std::string& expr) {
    std::string out = RunCommand("xmllint --xpath 'string(" + expr + ")' '" + path + "' 2>/dev/null");
    if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends the value with a newline
    return out;
}

inline int XPathCount(const std::string& path, const std::string& expr) {
    std::string out = RunCommand("xmllint --xpath 'count(" + expr + ")' '" + path + "' 2>/dev/null");
    return std::atoi(out.c_str());
}

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qvconfigXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
        data_ = dir_ + "/Documents/";
        std::filesystem::create_directories(data_);
        file_ = data_ + "configData.xml";
        keyFile_ = dir_ + "/xdg/Quorvane/secret.key";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;      // the temporary home
    std::string data_;     // $HOME/Documents/
    std::string file_;     // the settings file
    std::string keyFile_;  // the password key
};

}  // namespace conftest
