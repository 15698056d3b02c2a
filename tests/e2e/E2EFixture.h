// A table of end-to-end cases, each with a harness of its own in a fresh
// folder below /tmp; the folder is kept for a look when the case failed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/E2EHarness.h"

namespace qve2e {

template <class Param>
class HarnessTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qv-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        harness = std::make_unique<Harness>(dir);
    }

    void TearDown() override {
        // Every child ends as its user would and must end well; no sanitizer
        // of any child may have reported.
        if (harness)
            for (const std::string& p : harness->EndClients())
                ADD_FAILURE() << p << "\n" << harness->Tails(20);
        StopService();
        if (harness) {
            const std::string reports = harness->SanitizerReports();
            EXPECT_TRUE(reports.empty()) << reports;
        }
        harness.reset();
        std::error_code ec;
        if (!this->HasFailure())
            fs::remove_all(dir, ec);
        else
            std::fprintf(stderr, "kept %s for a look\n", dir.c_str());
    }

    // The service with these --fault rules; a failure when it did not start.
    bool StartService(const std::vector<std::string>& faults,
                      const std::vector<std::string>& extraArgs = {}) {
        std::string error;
        if (harness->StartService(faults, error, extraArgs)) return true;
        ADD_FAILURE() << error;
        return false;
    }

    // The service ends cleanly on SIGTERM, whatever the clients did.
    void StopService() {
        if (harness && harness->ServiceRunning()) {
            EXPECT_EQ(harness->StopService(), 0) << harness->ServiceOutput();
        }
    }

    fs::path dir;
    std::unique_ptr<Harness> harness;
};

}  // namespace qve2e
