/*
 * Keeps one non-owning pointer to the registered host and checks for the main thread at each
 * access.
 */
#include "MainFrame/Host/QVMainFrameHost.h"

#include "platform/runloop/MainThread.h"

namespace mainframe {

namespace {
QVMainFrameHost* g_host = nullptr;
}

QVMainFrameHost* QVMainFrameHost::instance() {
    QV_ASSERT_MAIN_THREAD();
    return g_host;
}

void QVMainFrameHost::setInstance(QVMainFrameHost* host) {
    QV_ASSERT_MAIN_THREAD();
    g_host = host;
}

void QVMainFrameHost::clearInstance(QVMainFrameHost* host) {
    QV_ASSERT_MAIN_THREAD();
    // A host that goes after a newer one has registered leaves the newer one in place.
    if (g_host == host) g_host = nullptr;
}

}  // namespace mainframe
