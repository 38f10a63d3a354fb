// Every input kept in fuzz/corpus (reproducers of past faults and every finding of the fuzz
// targets) goes through its reader and what the program does next: each is refused, or gives
// finite positive cells and a picture, without an exception. An input named refused-* is one
// the reader must refuse whole.
#include "ReaderReplay.h"

#include "linefiles/DataFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace qelt;

TEST(RegressionCorpus, EveryKeptInputIsRefusedOrUsedSafely)
{
    const QDir root(QStringLiteral(QELT_SOURCE_DIR "/fuzz/corpus"));
    ASSERT_TRUE(root.exists());
    QTemporaryDir scratch;
    int replayed = 0;
    for (const QString &reader : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string name = reader.toStdString();
        ASSERT_NE(std::find(fuzz::ReaderNames().begin(), fuzz::ReaderNames().end(), name),
                  fuzz::ReaderNames().end())
            << "no reader for the corpus folder " << name;
        const QDir folder(root.filePath(reader));
        for (const QString &file : folder.entryList(QDir::Files)) {
            QFile f(folder.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const fuzz::ReplayResult r = fuzz::ReplayReader(name, f.readAll(), scratch.path());
            EXPECT_EQ(r.fault, "") << name << "/" << file.toStdString();
            if (file.startsWith(QStringLiteral("refused-"))) {
                EXPECT_FALSE(r.accepted) << name << "/" << file.toStdString() << " was accepted";
            }
            ++replayed;
        }
    }
    EXPECT_GE(replayed, 7);
}

TEST(RegressionCorpus, TheProgramsOwnFilesAreAcceptedByEveryReader)
{
    QTemporaryDir scratch;
    for (const std::string &reader : fuzz::ReaderNames()) {
        const std::vector<QByteArray> seeds = fuzz::SeedInputs(reader, scratch.path());
        ASSERT_FALSE(seeds.empty()) << reader;
        for (const QByteArray &seed : seeds) {
            const fuzz::ReplayResult r = fuzz::ReplayReader(reader, seed, scratch.path());
            EXPECT_TRUE(r.accepted) << reader;
            EXPECT_EQ(r.fault, "") << reader;
        }
    }
}

// A damaged project is refused with the project reader's reason, as the main window shows it,
// not with the data reader's complaint about a file that was never a data file.
TEST(RegressionCorpus, RefusedProjectsSayTheProjectReadersReason)
{
    const QDir folder(QStringLiteral(QELT_SOURCE_DIR "/fuzz/corpus/project"));
    QTemporaryDir scratch;
    int checked = 0;
    for (const QString &file : folder.entryList({QStringLiteral("refused-*")}, QDir::Files)) {
        QFile f(folder.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const fuzz::ReplayResult r = fuzz::ReplayReader("project", bytes, scratch.path());
        ASSERT_FALSE(r.accepted) << file.toStdString();
        EXPECT_FALSE(r.reason.empty()) << file.toStdString();
        LineState line;
        std::string dataReason;
        EXPECT_FALSE(ReadDataText(bytes.toStdString(), line, &dataReason)) << file.toStdString();
        EXPECT_NE(r.reason, dataReason) << file.toStdString() << ": " << r.reason;
        ++checked;
    }
    EXPECT_GE(checked, 5);
}
