#pragma once
// The main window under test: a window on a settings file of its own in a temporary folder,
// asking the user through scripted prompts, and the usual steps of opening a line.
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "common/FakePrompts.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qelt
{

inline QString ExampleLinePath()
{
    return QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d");
}

// Opens a file through the window's open command, answering the mesh constructor with "Apply"
// and any other dialog as the prompts would.
inline void OpenApplyingMesh(MainWindow &form, const QString &file)
{
    auto *fake = dynamic_cast<FakePrompts *>(&form.Ask());
    ASSERT_NE(fake, nullptr);
    const auto others = fake->onDialog;
    fake->onDialog = [others](QDialog &d) {
        if (auto *mesh = qobject_cast<MeshConstructorDialog *>(&d)) {
            mesh->setResult(QDialog::Rejected);
            mesh->ApplyButton()->click();
            return mesh->result();
        }
        return others ? others(d) : d.exec();
    };
    form.Files().OpenChosenFile(file);
    fake->onDialog = others;
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Asks the window's shown panes that draw the line (the data chart and the model section) to draw,
// and waits until each has: what drawing lays out (automatic axis ranges) is then in place. False
// when one was not drawn within 10 s.
inline bool DrawPanes(MainWindow &form)
{
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (QWidget *pane :
         {static_cast<QWidget *>(form.DataChartView()), static_cast<QWidget *>(form.SectionView())})
        if (pane->isVisible()) {
            counters.push_back(std::make_unique<PaintCounter>());
            pane->installEventFilter(counters.back().get());
            pane->update();
        }
    return !counters.empty() && QTest::qWaitFor(
                                    [&] {
                                        return std::all_of(counters.begin(), counters.end(),
                                                           [](const auto &c) { return c->paints > 0; });
                                    },
                                    10000);
}

// Window: the main window or a test's subclass of it.
template <class Window> struct MainWindowFixtureOf : ::testing::Test {
    QTemporaryDir dir;
    // Declared before the windows: they ask through it as long as they live.
    FakePrompts prompts;
    // What the windows said (notices), in order.
    std::vector<QString> &messages = prompts.said;
    std::unique_ptr<Window> form;

    // A shown window on the settings file of that name in dir, answering through prompts.
    std::unique_ptr<Window> NewWindow(QSize size = {1000, 700},
                                      const QString &settingsName = QStringLiteral("qelttem2d.in"))
    {
        auto w = std::make_unique<Window>(dir.filePath(settingsName), &prompts);
        w->resize(size);
        w->show();
        return w;
    }
    // form: a new window, not shown yet.
    Window &CreateWindow()
    {
        form = std::make_unique<Window>(dir.filePath(QStringLiteral("qelttem2d.in")), &prompts);
        return *form;
    }
    // form: a new window.
    void OpenWindow(QSize size = {1000, 700}) { form = NewWindow(size); }
    // form: a new window holding the example line with its mesh applied; nothing said.
    void OpenExample(QSize size = {1000, 700})
    {
        OpenWindow(size);
        OpenApplyingMesh(*form, ExampleLinePath());
        ASSERT_TRUE(section().HasModel());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    }
    ModelSectionView &section() { return *form->SectionView(); }
};

using MainWindowFixture = MainWindowFixtureOf<MainWindow>;

} // namespace qelt
