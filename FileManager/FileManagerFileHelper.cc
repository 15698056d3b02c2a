/*
 * Supplies two stateless helpers: one copies a folder path into a caller's buffer, the other takes
 * a JPEG's dimensions from its header without decoding the picture.
 */
#include "FileManager/FileManagerFileHelper.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "framecore/zarivuve/WFile.h"

bool FileManagerMacAndIosFileHelper::getTempDirectory(uint64_t size, char* out) {
    if (!out || size == 0) return false;
    std::string folder = ZARIVUVE::GetModulePath();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The extra 1 is for the terminator: a 10-character folder needs a size of at least 11.
    if (folder.empty() || folder.size() + 1 > size) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return true;
}

namespace {

// mgr must stay the first member, because OnJpegError casts the library's pointer to it back to
// JpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit not return, hence the jump back into JpegSize.
void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

}  // namespace

namespace FileManagerPicture {

void JpegSize(std::string const& path, int& width, int& height) {
    width = 0;
    height = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = OnJpegError;
    error.mgr.output_message = Quiet;
    if (setjmp(error.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
            width = static_cast<int>(info.image_width);
            height = static_cast<int>(info.image_height);
        }
    }
    // Both the normal path and the error jump arrive here.
    jpeg_destroy_decompress(&info);
    std::fclose(f);
}

}  // namespace FileManagerPicture
