// The framework started with the real network service answers IID_IWNetwork
// with a working network, and its release stops it again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "framecore/framework/FWNetworkService.h"
#include "framecore/framework/FrameWorkHost.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/wnetwork/WNetFrameworkService.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

// Runs one loopback connection through the interface the framework hands out, rather than through
// the WNET_ functions directly. The service is installed before the framework starts, and the
// sockets are closed before the references go. The last connect uses the library directly, since
// the interface is released by then.
TEST(NetFrameworkService, FrameworkHandsOutAWorkingNetwork) {
    char tmpl[] = "/tmp/qvnetfwXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string home = tmpl;
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);

    ASSERT_EQ(WNET_InstallFrameworkService(), S_OK);
    IComponentFactory* factory = nullptr;
    const std::wstring logPath(home.begin(), home.end());
    ASSERT_EQ(FWInitFrameWorkFromPath(0, L"Quorvane", logPath.c_str(), &factory), S_OK);
    ASSERT_NE(factory, nullptr);

    IWNetwork* network = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&network)), S_OK);
    ASSERT_NE(network, nullptr);

    // Its target carries the sink's own address, so it must outlive the sockets that notify it.
    Sink sink;
    uint32_t listen = 0;
    uint16_t port = 0;
    // FreePort closes its probe socket before returning, so another process can take the port
    // first; an id of 0 moves on to a fresh port.
    for (int attempt = 0; attempt < 20 && !listen; ++attempt) {
        port = FreePort();
        listen = network->TCP_AddListen(Loopback(), port, sink.Target());
    }
    ASSERT_NE(listen, 0u);
    const uint32_t client = network->TCP_Connect(Loopback(), port, 0, sink.Target(), 0);
    ASSERT_NE(client, 0u);
    EXPECT_TRUE(sink.WaitFor(WNET_EVENT_CONNECTED, client));
    EXPECT_EQ(network->TCP_Close(client), 0);
    EXPECT_EQ(network->TCP_RemoveListen(listen), 0);

    network->Release();
    factory->Release();
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    FWSetNetworkService(nullptr);
    // Stopped with the framework: a socket can no longer be made.
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), port, 0, sink.Target(), 0), 0u);

    setenv("HOME", oldHome.c_str(), 1);
    std::filesystem::remove_all(home);
}
