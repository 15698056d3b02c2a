// Test support: a container whose update check goes to a tiny update server
// on loopback, which by default answers that no newer version exists.
#pragma once

#include <string>

#include "meetingcore/container/tests/ContainerFixture.h"
#include "meetingcore/procedures/tests/UpdtTestServer.h"

namespace qvtest {

class UpdateCheckFixture : public ContainerFixture {
protected:
    void SetUp() override {
        ContainerFixture::SetUp();
        server.Set({UpdtTestServer::Mode::Reply, "03.09.00.01", "", {}});
        container->m_NetworkParamCache.bSetServerPort = 1;
        container->m_NetworkParamCache.dwServerPort = server.Port();
    }

    // The address link the check finds the server by.
    std::string Link() const { return "TCP:127.0.0.1:" + std::to_string(server.Port()) + ";"; }

    UpdtTestServer server;
};

}  // namespace qvtest
