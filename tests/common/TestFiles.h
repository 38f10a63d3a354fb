#pragma once
// A test's input file written whole; the path comes back for the call that reads it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString WriteTestFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(f.write(text), text.size()) << path.toStdString();
    return path;
}
