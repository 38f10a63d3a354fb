// The 3D viewer, the geo-reference dialogs and the print preview ask through the main window's
// prompts.
#include "chart/PreviewForm.h"
#include "common/MainWindowFixture.h"
#include "fence3d/FenceViewer.h"
#include "fence3d/UtmZoneDialog.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>

using namespace qelt;

namespace
{

// The menu item of that caption anywhere in the window's menus.
QAction *MenuItem(QWidget &window, const QString &caption)
{
    for (QMenu *menu : window.findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->text() == caption)
                return a;
    return nullptr;
}

} // namespace

TEST_F(MainWindowFixture, FenceViewerAndPreviewAskThroughTheWindowsPrompts)
{
    OpenExample();
    prompts.asked.clear(); // the mesh constructor of the open
    QAction *fence = MenuItem(*form, QStringLiteral("3D fence diagram"));
    ASSERT_NE(fence, nullptr);
    bool ran = false;
    prompts.onDialog = [&](QDialog &d) {
        auto &v = dynamic_cast<FenceViewer &>(d);
        ran = true;
        v.LinesTable->setCurrentCell(0, 1);
        v.RemoveRowClick();
        return int(QDialog::Rejected);
    };
    fence->trigger();
    ASSERT_TRUE(ran);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Only an added line can be removed."));
    // The viewer, then its notice under its caption.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].kind, FakePrompts::Kind::Dialog);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("qelt::FenceViewer"));
    EXPECT_EQ(prompts.asked[1].caption, QStringLiteral("3D sections viewer"));

    // What the viewer changed comes back to the line when it closes: the plan trace, the zone
    // picked for its aerial map and the added lines' files.
    const arofcomplexM trace = {{1000, 2000}, {1400, 2300}};
    prompts.onDialog = [&](QDialog &d) {
        auto &v = dynamic_cast<FenceViewer &>(d);
        v.Scene.Lines.at(1).PlanLine = trace;
        v.Zone = -33;
        FenceLine added;
        added.FileName = dir.filePath(QStringLiteral("added.mod2d"));
        v.Scene.Lines.push_back(added);
        return int(QDialog::Rejected);
    };
    fence->trigger();
    const LineDocument &doc = form->Document();
    ASSERT_EQ(doc.KeptSections().LineTrace.size(), 2u);
    EXPECT_EQ(doc.KeptSections().LineTrace[1].re, 1400);
    EXPECT_EQ(doc.KeptSections().LineTrace[1].im, 2300);
    EXPECT_EQ(doc.GeoReference().UtmZone, -33);
    EXPECT_EQ(doc.KeptSections().FenceFiles,
              std::vector<std::string>{dir.filePath(QStringLiteral("added.mod2d")).toStdString()});
    prompts.onDialog = nullptr;

    // The print page's "PDF" into a folder that does not exist.
    const QString none = dir.filePath(QStringLiteral("none/page.pdf"));
    prompts.files = {none};
    PreviewFormRunner = [](PreviewForm &f) { f.pdfClicked(); };
    form->Printing().ShowPrintPreview();
    PreviewFormRunner = nullptr;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1],
              "The file " + QDir::toNativeSeparators(none) + " was not saved: no such file or directory.");

    // The UTM zone dialog: its zone becomes the line's however it is closed.
    prompts.onDialog = [](QDialog &d) {
        dynamic_cast<UtmZoneDialog &>(d).ZoneSpin->setValue(-21);
        return int(QDialog::Rejected);
    };
    form->Fence().EditUtmZone();
    EXPECT_EQ(form->Document().GeoReference().UtmZone, -21);
}
