// The model files (data, mesh edits, palette) and the drawing without widgets build without
// the widgets module, so inversions, file formats and tests can use them without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Each include line of the listed model files fails the test when its header starts with QtWidgets
// or names a file in the widgets include folder.
TEST(ModelHeaders, NoWidgetHeaderInModelFiles)
{
    const QString widgets = QStringLiteral(QELT_QTWIDGETS_INCLUDE_DIR);
    // Checking that the folder really holds QWidget keeps a wrong path from making every existence
    // check below pass without finding anything.
    ASSERT_TRUE(QFileInfo(widgets + "/QWidget").exists()) << widgets.toStdString();
    const QDir src(QStringLiteral(QELT_SOURCE_DIR "/src/modelsection"));
    const QStringList files = {"GradPalette.h",       "GradPalette.cpp",       "SectionRenderer.h",
                               "SectionRenderer.cpp", "ColorBar.cpp",          "SectionSettings.cpp",
                               "SectionHost.h",       "SectionEditor.h",       "SectionEditor.cpp",
                               "SectionMenus.cpp",    "SmoothImageGeometry.h", "SmoothImageGeometry.cpp",
                               "SmoothImage.h",       "SmoothImage.cpp",       "PaletteEditing.h",
                               "PaletteEditing.cpp",  "SectionSetup.h",        "SectionSetup.cpp"};
    // Captures the name between <> or quotes; MultilineOption lets ^ match at each line start, so
    // indented directives are found too.
    const QRegularExpression include(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re",
                                     QRegularExpression::MultilineOption);
    for (const QString &name : files) {
        QFile f(src.filePath(name));
        // A listed file that cannot be opened stops the test, so the list must follow any renamed
        // or removed file.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        auto it = include.globalMatch(text);
        while (it.hasNext()) {
            const QString header = it.next().captured(1);
            // Both checks matter: "QtWidgets/QWidget" is caught by its prefix, a bare
            // "QPushButton" only by existing in the widgets folder.
            EXPECT_FALSE(header.startsWith("QtWidgets") || QFileInfo(widgets + "/" + header).exists())
                << name.toStdString() << " includes " << header.toStdString();
        }
    }
}
