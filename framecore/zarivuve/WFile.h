// The user's data folder and folder creation and removal.
//
// Paths are never cut: a path of PATH_MAX bytes or more (with its
// terminator) is refused as a whole.
#pragma once

namespace ZARIVUVE {

// The user's data folder, "$HOME/Documents/" with the trailing "/", created
// when missing. The text belongs to the calling thread and stays valid until
// that thread calls again. "" when there is no home folder or its path is too
// long. The argument is not used.
char const* GetModulePath(void* module = nullptr);

// mkdir -p with mode 0777 (less the umask); "\" is read as "/". True when the
// folder exists afterwards; false for null, an over-long path, or when a
// part of the path exists but is not a folder.
bool WCreateDirectoryEx(char const* path);

// rm -r that never follows symbolic links: links inside are deleted as files,
// and a path that is itself a link is refused. True for null or empty; else
// whether the folder itself was removed. A folder that cannot be listed is
// still removed when empty.
bool WRemoveDirectoryEx(char const* path);

}  // namespace ZARIVUVE
