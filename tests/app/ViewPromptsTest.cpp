// The main window's section views ask the user through the window's prompts.
#include "common/MainWindowFixture.h"
#include "contour/PseudoSection2d.h"

using namespace qelt;

TEST_F(MainWindowFixture, SectionViewsAskThroughTheWindowsPrompts)
{
    OpenExample();
    // Every dialog is answered as rejected, so none stays open, and each request is still
    // recorded.
    prompts.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    section().DisplayMenuClick(2); // "Setup"
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().kind, FakePrompts::Kind::Dialog);
    // A dialog is recorded by its qualified class name.
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("qelt::ModelSetupDialog"));

    form->DataChartView()->PopupMenuClick(6); // "Save picture", cancelled
    EXPECT_EQ(prompts.asked.back().kind, FakePrompts::Kind::SaveFile);
    // The save prompt offers the bitmap filter before the PNG one.
    EXPECT_EQ(prompts.asked.back().items,
              (QStringList{"Bitmap files [*.bmp] (*.bmp)", "PNG files [*.png] (*.png)"}));
}

TEST_F(MainWindowFixture, SectionPreviewsRunThroughTheWindowsPrompts)
{
    OpenExample();
    prompts.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    // Counts from here, since opening the example may already have asked something.
    const size_t before = prompts.asked.size();
    section().printPreview();
    form->DataChartView()->PopupMenuClick(5); // "Print preview"
    // Each preview asks for exactly one dialog, so the two previews add two.
    ASSERT_EQ(prompts.asked.size(), before + 2);
    for (size_t k = before; k < prompts.asked.size(); ++k) {
        EXPECT_EQ(prompts.asked[k].kind, FakePrompts::Kind::Dialog);
        EXPECT_EQ(prompts.asked[k].text, QStringLiteral("qelt::PreviewForm"));
    }
}
