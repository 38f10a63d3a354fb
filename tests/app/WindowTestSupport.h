#pragma once
// Shared steps of the main-window tests.
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace qelt
{

inline QString ExampleLinePath()
{
    return QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d");
}

// Opens a file through the window's open command, answering the mesh constructor with "Apply".
inline void OpenApplyingMesh(TForm1 &form, const QString &file)
{
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TModConstr *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    });
    form.OpenChosenFile(file);
}

} // namespace qelt
