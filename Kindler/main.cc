// Kindler, the login-item launcher: started by the desktop session at login
// (the autostart entry the client writes), it brings the meeting client
// forward or starts it, and ends.
#include <cstdio>
#include <cstring>

#include "Kindler/AppDelegate.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Kindler %s\n", QV_VERSION);
        return 0;
    }
    kindler::AppDelegate delegate;
    const int status = delegate.applicationDidFinishLaunching();
    delegate.applicationWillTerminate();
    return status;
}
