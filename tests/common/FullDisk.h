#pragma once
// A full disk for tests of failed saves: a small tmpfs mounted on a temporary folder and filled
// until the kernel reports ENOSPC. Needs the right to mount (root, as the CI runs); a test skips
// when it is missing.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk
{
  public:
    // Mounts a disk of the given size; Mounted() false (and Reason() why) when it cannot.
    explicit FullDisk(int kilobytes = 256)
    {
        const QByteArray path = QFile::encodeName(folder_.path());
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) == 0)
            mounted_ = true;
        else
            reason_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~FullDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool Mounted() const { return mounted_; }
    QString Reason() const { return reason_; }
    QString FilePath(const QString &name) const { return QDir(folder_.path()).filePath(name); }
    QStringList Names() const { return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden); }

    // Fills every free byte with a filler file; true when the disk then refuses one more byte.
    bool Fill()
    {
        const QByteArray name = QFile::encodeName(FilePath(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    // Fills the disk, then gives back about the given number of bytes (whole pages): a disk
    // that takes a file of that size and no more.
    bool FillLeaving(qint64 bytes)
    {
        if (!Fill())
            return false;
        const QByteArray name = QFile::encodeName(FilePath(QStringLiteral("filler")));
        const qint64 size = QFileInfo(FilePath(QStringLiteral("filler"))).size();
        return size >= bytes && ::truncate(name.constData(), off_t(size - bytes)) == 0;
    }
    // Frees the filler again.
    void Empty() { QFile::remove(FilePath(QStringLiteral("filler"))); }

  private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString reason_;
};

#define QELT_SKIP_WITHOUT_MOUNT(disk)                                                                        \
    if (!(disk).Mounted())                                                                                   \
    GTEST_SKIP() << "a small disk cannot be mounted here: " << (disk).Reason().toStdString()
