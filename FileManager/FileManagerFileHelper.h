// The file manager's platform helpers: the folder downloads are handed
// (the user's documents folder) and the size of a JPEG picture.
#pragma once

#include <cstdint>
#include <string>

class FileManagerMacAndIosFileHelper {
public:
    // The user's documents folder as UTF-8 without a trailing "/", in `out`
    // (`size` bytes with the terminator). False when it does not fit or
    // there is no such folder.
    static bool getTempDirectory(uint64_t size, char* out);
};

namespace FileManagerPicture {
// Width and height of a JPEG picture read from its header (libjpeg); 0 and
// 0 for anything that is not a JPEG picture.
void JpegSize(std::string const& path, int& width, int& height);
}  // namespace FileManagerPicture
