#pragma once
// Writing a whole file so that the old one survives every failure: the bytes go to a new file
// beside the target, are flushed to the disk and checked, and only then renamed over it. A
// symbolic link stays a link (its target is written); a device or pipe is written through, never
// replaced by a regular file.
#include <string>
#include <string_view>
#include <vector>

namespace qelt
{

// False, with the reason (e.g. "No space left on device") in why, when the bytes are not all on
// the disk; the old file is then as it was and no temporary file is left.
bool WriteWholeFile(const std::string &path, std::string_view bytes, std::string *why = nullptr);

struct WholeFile {
    std::string path;
    std::string_view bytes;
};
// Files that belong together (a picture and the file that names it): every one is written to a
// new file beside its target and flushed to the disk first, so a full disk or a folder that
// refuses leaves every old file as it was; only then are they renamed into place, in the order
// given. False (why set, failed: the index of the file that failed) when any is not on the disk.
bool WriteWholeFiles(const std::vector<WholeFile> &files, std::string *why = nullptr,
                     std::size_t *failed = nullptr);
// Puts a file written whole under another name beside the target (a video from the encoder) in
// place of path the same way: flushed to the disk, then renamed over the target of a link. A
// device or pipe at the path is refused. False (why set) leaves both files as they were.
bool MoveFileIntoPlace(const std::string &written, const std::string &path, std::string *why = nullptr);

} // namespace qelt
