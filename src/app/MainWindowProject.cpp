// The main window's side of the project commands: its panes for them (WindowProjectPanes), and
// the "Buffer" menu's items.
#include "app/MainWindow.h"

#include "app/ProjectCommands.h"
#include "app/ViewStylePanes.h"
#include "app/WindowProjectPanes.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"

#include <QMenu>

namespace qelt
{

void MainWindow::CreateProjectCommands()
{
    stylePanes_ = std::make_unique<ViewStylePanes>(doc_, *section_, dataChartView_->chart(),
                                                   dataChart_->ObservedCurves());
    projectPanes_ = std::make_unique<WindowProjectPanes>(*this);
    project_ = std::make_unique<ProjectCommands>(Commands(), *projectPanes_);
}

// ---------------------------------------------------------------- model buffers

void MainWindow::UpdateBufferMenu()
{
    const QList<QAction *> items = bufferMenu_->actions();
    for (int k = 0; k < ModelBufferCount && k < int(items.size()); ++k) {
        QAction *item = items.at(k);
        item->setCheckable(true);
        item->setChecked(doc_.Buffers()[size_t(k)].Filled());
        item->setText(QString::fromStdString(doc_.Buffers()[size_t(k)].Name));
    }
}

} // namespace qelt
