#include "core/FileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt
{

namespace
{

bool fail(std::string *why, const std::string &reason)
{
    if (why)
        *why = reason;
    return false;
}

bool failErrno(std::string *why, int error)
{
    return fail(why, std::strerror(error));
}

std::string folderOf(const std::string &path)
{
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// The file a path names once its symbolic links are followed (a dangling link's target too);
// false on a loop of links.
bool followLinks(std::string path, std::string &target, std::string *why)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return failErrno(why, errno);
        link.resize(std::size_t(n));
        path = !link.empty() && link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    return fail(why, "too many levels of symbolic links");
}

// All bytes to an open descriptor, through interrupted and partial writes.
int writeAll(int fd, std::string_view bytes)
{
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        left -= std::size_t(n);
    }
    return 0;
}

// A device or pipe: written through in place. A pipe nobody reads from is refused rather than
// waited on.
bool writeThrough(const std::string &path, const struct stat &st, std::string_view bytes, std::string *why)
{
    if (S_ISSOCK(st.st_mode))
        return fail(why, "it is a socket, not a file");
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENXIO ? fail(why, "it is a pipe that no program reads from") : failErrno(why, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error == 0 || failErrno(why, error);
}

std::atomic<unsigned> tempCounter{0};

// The folder of a renamed file synced, so the rename itself is on the disk; a folder that cannot
// be synced loses nothing already written.
void syncFolder(const std::string &file)
{
    const int folder = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

bool MoveFileIntoPlace(const std::string &written, const std::string &path, std::string *why)
{
    std::string target;
    if (!followLinks(path, target, why))
        return false;
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode))
        return fail(why, S_ISDIR(old.st_mode) ? "it is a folder" : "it is not a regular file");
    const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failErrno(why, errno);
    int error = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    ::close(fd);
    if (error == 0 && ::rename(written.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        return failErrno(why, error);
    syncFolder(target);
    return true;
}

namespace
{

// A file on its way: the bytes are on the disk under temp, or (through) the target is a device
// or pipe that is written at the commit.
struct Prepared {
    std::string target;
    std::string temp;
    bool through = false;
    struct stat old {
    };
    std::string_view bytes;
};

bool prepare(const std::string &path, std::string_view bytes, Prepared &out, std::string *why)
{
    if (path.empty())
        return fail(why, "no file name");
    out.bytes = bytes;
    if (!followLinks(path, out.target, why))
        return false;
    const bool exists = ::stat(out.target.c_str(), &out.old) == 0;
    if (exists && S_ISDIR(out.old.st_mode))
        return fail(why, "it is a folder");
    if (exists && !S_ISREG(out.old.st_mode)) {
        if (S_ISSOCK(out.old.st_mode))
            return fail(why, "it is a socket, not a file");
        out.through = true;
        return true;
    }
    if (exists && ::access(out.target.c_str(), W_OK) != 0)
        return failErrno(why, errno);

    // A new file beside the target (same file system, so the rename is atomic); created with the
    // user's default permissions, then given the old file's.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        out.temp = out.target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++);
        fd = ::open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failErrno(why, errno);
    }
    if (fd < 0)
        return failErrno(why, EEXIST);
    int error = writeAll(fd, bytes);
    if (error == 0 && exists) {
        if (::fchown(fd, out.old.st_uid, out.old.st_gid) != 0) {
            // Not the owner's to give: the new file is the writer's own.
        }
        if (::fchmod(fd, out.old.st_mode & 07777) != 0)
            error = errno;
    }
    // The disk reports delayed failures (a full disk, an I/O error) here, not at the write.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        ::unlink(out.temp.c_str());
        out.temp.clear();
        return failErrno(why, error);
    }
    return true;
}

bool commit(Prepared &p, std::string *why, bool sync = true)
{
    if (p.through)
        return writeThrough(p.target, p.old, p.bytes, why);
    if (::rename(p.temp.c_str(), p.target.c_str()) != 0) {
        const int error = errno;
        ::unlink(p.temp.c_str());
        p.temp.clear();
        return failErrno(why, error);
    }
    p.temp.clear();
    if (sync)
        syncFolder(p.target);
    return true;
}

void discard(Prepared &p)
{
    if (!p.temp.empty())
        ::unlink(p.temp.c_str());
    p.temp.clear();
}

} // namespace

bool WriteWholeFile(const std::string &path, std::string_view bytes, std::string *why)
{
    Prepared p;
    return prepare(path, bytes, p, why) && commit(p, why);
}

bool WriteWholeFiles(const std::vector<WholeFile> &files, std::string *why, std::size_t *failed)
{
    std::vector<Prepared> prepared(files.size());
    const auto give = [&](std::size_t k) {
        if (failed)
            *failed = k;
        for (Prepared &p : prepared)
            discard(p);
        return false;
    };
    for (std::size_t k = 0; k < files.size(); ++k)
        if (!prepare(files[k].path, files[k].bytes, prepared[k], why))
            return give(k);
    // The renames back to back (a kill between them tears the set), the folders synced after.
    for (std::size_t k = 0; k < files.size(); ++k)
        if (!commit(prepared[k], why, false))
            return give(k);
    for (const Prepared &p : prepared)
        syncFolder(p.target);
    return true;
}

} // namespace qelt
