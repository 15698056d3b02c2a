// The client's entry point. Until the windows stand, it reports where it runs
// from and which of its pieces are built.
#include <cstdio>

#include "platform/paths/Paths.h"

int main(int, char**) {
    std::printf("Quorvane\n");
    std::printf("  resources: %s\n", platform::paths::resourceFolder().c_str());
    std::printf("  data folder: %s\n", platform::paths::documentsFolder().c_str());
    std::printf("The windowless core is being built; see README.md for what stands.\n");
    return 0;
}
