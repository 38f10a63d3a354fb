// The main window's model exchange commands on the example line: MOD2D back into the
// section, the file-type check, a refused file, 1D tables through the dialog's cells, MOD1D
// files and the Geosoft export.
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ModelExchangeCommands.h"
#include "app/ModelTableDialog.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "common/TestFiles.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qelt;

namespace
{

// Each test starts with the example line open and its mesh applied, so the section already holds a
// model to overwrite.
struct ModelExchange : MainWindowFixture {
    void SetUp() override
    {
        OpenWindow();
        OpenApplyingMesh(*form, ExampleLinePath());
        ASSERT_TRUE(section().HasModel());
    }
    QString Write(const char *name, const char *text)
    {
        // Writes the text into a file in the fixture's temporary directory and returns that file's
        // path.
        return WriteTestFile(dir.filePath(QString::fromLatin1(name)), text);
    }
};

} // namespace

TEST_F(ModelExchange, Mod2dBackIntoTheSection)
{
    // Columns below 40 get 30, and the rest get 300 plus the row index. Every row then differs, so
    // a read with rows and columns swapped or shifted would not match.
    ararofdoubleM &v = section().Values[0];
    for (size_t c = 0; c < v.size(); ++c)
        for (size_t r = 0; r < v[c].size(); ++r)
            v[c][r] = c < 40 ? 30.0 : 300.0 + double(r);
    const ararofdoubleM written = v;
    ASSERT_TRUE(WriteMod2dFile(dir.filePath("line.mod2d"), section(), 0));
    // Overwriting with 100 after writing makes a successful read visible in the section.
    for (arofdoubleM &c : v)
        std::fill(c.begin(), c.end(), 100.0);

    // The file has the same bytes under a .mdl name. The command goes by the extension, so it does
    // nothing and the model keeps its 100s.
    QFile::copy(dir.filePath("line.mod2d"), dir.filePath("line.mdl"));
    EXPECT_FALSE(form->Exchange().OpenMod2dModel(dir.filePath("line.mdl"))) << "a .mdl name does nothing";
    EXPECT_EQ(v[0][0], 100.0);
    ASSERT_TRUE(form->Exchange().OpenMod2dModel(dir.filePath("line.mod2d")));
    EXPECT_EQ(section().Values[0], written);
    // A successful read shows no message.
    EXPECT_TRUE(messages.empty());

    // An incomplete MOD2D file is refused with one message naming the file, and the values read
    // before stay.
    const QString bad = Write("bad.mod2d", "x_grid\n0 10\nparamname 1 : rho\nparamvalues 1\n");
    EXPECT_FALSE(form->Exchange().OpenMod2dModel(bad));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("bad.mod2d"));
    EXPECT_EQ(section().Values[0], written);
}

TEST_F(ModelExchange, ModelTableThroughTheDialogCells)
{
    // Each line of the table holds a resistivity and a top depth, and the text after the slash is
    // not taken as a value.
    const QString table = Write("model.mdl", "200 0\n20 40 / conductor\n500 80\n");
    prompts.onDialog = [](QDialog &d) {
        auto *table = qobject_cast<ModelTableDialog *>(&d);
        EXPECT_NE(table, nullptr) << d.metaObject()->className();
        if (!table)
            return int(QDialog::Rejected);
        // Three layers give four rows of cells. Row 2 holds the 40 m layer, with its depth in
        // column 1, and column 2 is set to 5 before the dialog is accepted.
        ModelTableDialog::Cells cells = table->GetCells();
        EXPECT_EQ(cells.size(), 4u);
        EXPECT_EQ(cells.at(2)[1], "40");
        cells.at(2)[2] = "5"; // the conductor: 5 ohm-m
        table->SetCells(cells);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form->Exchange().LoadModelTable(table));
    const ModelSectionView &s = section();
    // Rows wholly inside a layer take its value: the top row 200, rows between 40 and 80 m 5.
    for (size_t c = 0; c < s.Values[0].size(); ++c) {
        EXPECT_NEAR(s.Values[0][c][0], 200.0, 1e-12) << c;
        for (size_t r = 0; r + 1 < s.ZNodes.size(); ++r) {
            // Only rows whose top and bottom nodes both lie between 40 and 80 m are checked,
            // because a row that crosses a layer boundary may take a mixed value.
            if (s.ZNodes[r] >= 40 && s.ZNodes[r + 1] <= 80) {
                EXPECT_NEAR(s.Values[0][c][r], 5.0, 1e-12) << c << "," << r;
            }
        }
    }
    // Saves a picture of the section after the table is applied.
    SaveTestFigure(section().grab(), QStringLiteral("qelt-model-table.png"));

    // A table of one layer changes nothing and shows no dialog.
    prompts.onDialog = [](QDialog &) {
        ADD_FAILURE() << "no dialog for one layer";
        return int(QDialog::Rejected);
    };
    // A one-layer table returns false before any dialog, and the handler above fails the test if
    // one opens.
    EXPECT_FALSE(form->Exchange().LoadModelTable(Write("one.mdl", "100 0\n")));
}

TEST_F(ModelExchange, Mod1dAtTheSoundingsAndGeosoft)
{
    // The .txt name is saved with the extension .mod1d. The file holds 40 soundings, each titled
    // by its number, and no plan-coordinate keys.
    ASSERT_TRUE(form->Exchange().SaveMod1dModels(dir.filePath("line.txt"), -40));
    QFile file(dir.filePath("line.mod1d"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the extension becomes .mod1d";
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("sounding_number: 40\n"));
    EXPECT_TRUE(text.contains("sounding_40_title: 40\n"));
    EXPECT_FALSE(text.contains("_XYZ")) << "no plan trace";

    for (arofdoubleM &c : section().Values[0])
        std::fill(c.begin(), c.end(), 7.0);
    // The section is filled with 7 and then read back from the file. Column 20's top row returns
    // to the start model, within 0.05 because the file keeps a limited number of decimals.
    ASSERT_TRUE(form->Exchange().LoadMod1dModels(file.fileName(), 0));
    EXPECT_NEAR(section().Values[0][20][0], 100.0, 0.05) << "the start model, as written with its decimals";

    ASSERT_TRUE(form->Exchange().ExportGeosoft(dir.filePath("line.dat"), "L1"));
    QFile dat(dir.filePath("line.dat"));
    ASSERT_TRUE(dat.open(QIODevice::ReadOnly));
    // The .dat file has one line more than there are x nodes.
    EXPECT_EQ(dat.readAll().count('\n'), qsizetype(section().XNodes.size() + 1));
}

// A MOD1D file or model table with a resistivity the section cannot hold is refused whole with
// a message naming the line and the value; the section keeps its model and no dialog opens.
TEST_F(ModelExchange, UnusableResistivityRefusesTheFileWithItsLine)
{
    const ararofdoubleM before = section().Values[0];
    const QString mod1d = Write("bad.mod1d", "sounding_number: 2\nsounding_1_title: 1\nline_pos: 100\n"
                                             "par_rho: 10 100\npar_thick: 5\nsounding_2_title: 2\n"
                                             "line_pos: 900\npar_rho: 10 1.8e308\npar_thick: 5\n");
    EXPECT_FALSE(form->Exchange().LoadMod1dModels(mod1d, 0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("bad.mod1d")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Line 8: the resistivity 1.8e308")) << messages[0].toStdString();
    EXPECT_EQ(section().Values[0], before);

    prompts.onDialog = [](QDialog &) {
        ADD_FAILURE() << "no dialog for a refused table";
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(form->Exchange().LoadModelTable(Write("bad.mdl", "200 0\nnan 40\n500 80\n")));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].contains("Line 2: the resistivity nan")) << messages[1].toStdString();
    EXPECT_EQ(section().Values[0], before);
}
