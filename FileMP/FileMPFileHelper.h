// The transfer engine's file helpers: size and existence of a path, names
// from the network checked before they become paths, folders made one part
// at a time without following links, and private work folders.
//
// Paths are UTF-8; wide texts are converted at the callers. Any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class FileMPMacAndIosFileHelper {
public:
    // The size of the file at the path, 0 when it does not exist (sizes above
    // 4 GiB are kept whole).
    static uint64_t getFileSize(char const* path);
    // A file or folder exists at the path.
    static bool isFileExist(char const* path);
};

namespace FileMPPath {

// A name from the server or another client that may be joined to a local
// folder: not empty, at most 255 characters, not absolute, no "." or ".."
// part, no empty part, no backslash, no control character.
bool IsSafeRelativeName(std::wstring const& name);

// Joins a folder ending in "/" and a name.
std::string Join(std::string const& folder, std::string const& name);

// Creates `folder` and its missing parents with mode 0700. False when a part
// exists but is not a folder, or cannot be made.
bool CreateFolders(std::string const& folder);

// Creates the folders of `name`'s parent below `base` (which must exist),
// one part at a time, mode 0700; a part that exists as a link or a file is
// refused. `name` must be safe (IsSafeRelativeName).
bool CreateParentsBelow(std::string const& base, std::string const& name);

// Opens the file for writing, created or emptied, refusing a link at the
// last part (mode "wb+" otherwise).
FILE* OpenForWriting(std::string const& path);

// A new private folder (mode 0700) "<parent>/<prefix>XXXXXX", returned with
// a trailing "/"; empty when none can be made. An empty parent means the
// system's temporary folder.
std::string MakeWorkFolder(std::string const& parent, std::string const& prefix);

// A name in the folder of `target` that nothing uses yet, for writing a file
// before it replaces `target`.
std::string TemporaryBeside(std::string const& target);

// Removes a work folder made by MakeWorkFolder with what it holds.
void RemoveWorkFolder(std::string const& folder);

}  // namespace FileMPPath
