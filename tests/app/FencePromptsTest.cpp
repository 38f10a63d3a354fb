// The 3D viewer, the geo-reference dialogs and the print preview ask through the main window's
// prompts.
#include "chart/PreviewForm.h"
#include "common/MainWindowFixture.h"
#include "fence3d/GeoDialogs.h"
#include "fence3d/Sect3dWindow.h"

#include <QSpinBox>
#include <QTableWidget>

using namespace qelt;

TEST_F(MainWindowFixture, FenceViewerAndPreviewAskThroughTheWindowsPrompts)
{
    OpenExample();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *v = qobject_cast<Tsect3dfrm *>(QApplication::activeModalWidget());
        ASSERT_NE(v, nullptr);
        ran = true;
        v->AdvStringGrid1->setCurrentCell(0, 1);
        v->RemoveRowClick();
        v->reject();
    });
    form->Fence().N3Dfencediagram1Click();
    ASSERT_TRUE(ran);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Only an added line can be removed."));
    EXPECT_EQ(prompts.asked.back().caption, QStringLiteral("3D sections viewer"));

    // The print page's "PDF" into a folder that does not exist.
    const QString none = dir.filePath(QStringLiteral("none/page.pdf"));
    prompts.files = {none};
    PreviewFormRunner = [](PreviewForm &f) { f.pdfClicked(); };
    form->Printing().Printpreview1Click();
    PreviewFormRunner = nullptr;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], QStringLiteral("Cannot write ") + none);

    // The UTM zone dialog: its zone becomes the line's however it is closed.
    prompts.onDialog = [](QDialog &d) {
        dynamic_cast<UtmZoneDialog &>(d).SpinEdit1->setValue(-21);
        return int(QDialog::Rejected);
    };
    form->Fence().Utmzone1Click();
    EXPECT_EQ(form->Document().GeoReference.UtmZone, -21);
}
