// Saving never loses the old file: a full disk, a symbolic link, a device or a pipe at the path.
#include "common/FullDisk.h"
#include "linefiles/TextFile.h"
#include "platform/ImageFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace
{

QByteArray contentOf(const QString &path)
{
    QByteArray bytes;
    EXPECT_TRUE(qelt::TextFile::ReadBytes(path, bytes)) << path.toStdString();
    return bytes;
}

mode_t kindOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

// A disk that fills up: small writes (which a buffered writer only sends at its final flush) and
// large ones both fail with the system's reason, and the old file and its folder stay as they were.
TEST(FileWrite, FullDiskKeepsTheOldFileAndSaysWhy)
{
    FullDisk disk;
    QELT_SKIP_WITHOUT_MOUNT(disk);
    const QString name = disk.FilePath(QStringLiteral("model.plg"));
    const QByteArray old("the polygons saved yesterday\r\n");
    ASSERT_TRUE(qelt::TextFile::WriteBytes(name, old));
    ASSERT_TRUE(disk.Fill());
    const QStringList before = disk.Names();
    for (const qsizetype size : {qsizetype(1), qsizetype(200), qsizetype(15000), qsizetype(300000)}) {
        QString why;
        EXPECT_FALSE(qelt::TextFile::WriteBytes(name, QByteArray(size, 'x'), &why)) << size;
        EXPECT_TRUE(why.contains(QStringLiteral("space"), Qt::CaseInsensitive)) << why.toStdString();
        EXPECT_EQ(contentOf(name), old) << size;
        EXPECT_EQ(disk.Names(), before) << "a temporary file was left behind";
    }
    QString why;
    EXPECT_FALSE(qelt::ImageFile::Write(name, QImage(64, 64, QImage::Format_RGB32), "BMP", &why));
    EXPECT_EQ(contentOf(name), old);
    // With room again the same call saves.
    disk.Empty();
    ASSERT_TRUE(qelt::TextFile::WriteBytes(name, "new\n"));
    EXPECT_EQ(contentOf(name), QByteArray("new\n"));
}

// A symbolic link stays a link and its target gets the bytes, a dangling one's target too; the
// old file's permissions stay.
TEST(FileWrite, LinksStayLinksAndPermissionsStay)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.tbl")),
                  link = dir.filePath(QStringLiteral("link.tbl"));
    ASSERT_TRUE(qelt::TextFile::WriteBytes(target, "old"));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(QStringLiteral("real.tbl"), link)); // relative, as users make them
    ASSERT_TRUE(qelt::TextFile::WriteBytes(link, "through the link"));
    EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
    EXPECT_EQ(contentOf(target), QByteArray("through the link"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));

    const QString dangling = dir.filePath(QStringLiteral("dangling.lvl"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("made.lvl")), dangling));
    ASSERT_TRUE(qelt::TextFile::WriteBytes(dangling, "levels"));
    EXPECT_EQ(kindOf(dangling), mode_t(S_IFLNK));
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("made.lvl"))), QByteArray("levels"));

    QString why;
    EXPECT_FALSE(qelt::TextFile::WriteBytes(dir.path(), "x", &why));
    EXPECT_FALSE(why.isEmpty());
}

// A pipe with a reader gets the bytes and stays a pipe; one without a reader is refused at once
// with a reason instead of being replaced or waited on.
TEST(FileWrite, PipesAreWrittenThroughNotReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString why;
    EXPECT_FALSE(qelt::TextFile::WriteBytes(fifo, "nobody reads", &why));
    EXPECT_TRUE(why.contains(QStringLiteral("pipe"))) << why.toStdString();
    EXPECT_EQ(kindOf(fifo), mode_t(S_IFIFO));

    QByteArray received;
    std::thread reader([&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
        char buffer[256];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        ::close(fd);
    });
    // The reader may not have opened yet: the refusal above is retried until it has.
    bool written = false;
    for (int attempt = 0; attempt < 500 && !written; ++attempt) {
        written = qelt::TextFile::WriteBytes(fifo, "line 1\nline 2\n");
        if (!written)
            ::usleep(10000);
    }
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, QByteArray("line 1\nline 2\n"));
    EXPECT_EQ(kindOf(fifo), mode_t(S_IFIFO));
}

// A character device (a null device made in the test's own folder) stays a device.
TEST(FileWrite, DevicesStayDevices)
{
    QTemporaryDir dir;
    const QString null = dir.filePath(QStringLiteral("null"));
    if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no right to make a device here";
    const int fd = ::open(QFile::encodeName(null).constData(), O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "devices cannot be opened on this file system";
    ::close(fd);
    QString why;
    EXPECT_TRUE(qelt::TextFile::WriteBytes(null, "discarded", &why)) << why.toStdString();
    EXPECT_EQ(kindOf(null), mode_t(S_IFCHR));
}
