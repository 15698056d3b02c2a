// Links the libraries FFLibrary opens at run time, so that the package's
// dependency scan (scripts/package-depends) sees them as it sees the ones the
// programs link. Never installed, never run by the client.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

#include <cstdio>

int main() {
    std::printf("libavcodec %u, libavutil %u\n", avcodec_version(), avutil_version());
    return 0;
}
