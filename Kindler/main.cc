// Kindler, the login-item launcher: started by the desktop session at login
// (the autostart entry the client writes), it brings the meeting client
// forward or starts it, and ends.
#include "Kindler/AppDelegate.h"

int main(int, char**) {
    kindler::AppDelegate delegate;
    const int status = delegate.applicationDidFinishLaunching();
    delegate.applicationWillTerminate();
    return status;
}
