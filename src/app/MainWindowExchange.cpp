// The main window's model exchange menu (Import/Export), on the model exchange commands.
#include "app/MainWindow.h"

#include "app/ModelExchangeCommands.h"

#include <QMenu>

namespace qelt
{

void MainWindow::BuildExchangeMenu()
{
    // Each item calls the matching exchange_ command, which runs its own file dialog; exchange_ is
    // dereferenced only when the item is triggered, so it must exist by then.
    QAction *mod2d = importExportMenu_->addAction(QStringLiteral("Load MOD2D model"), this,
                                                  [this] { exchange_->LoadMod2dFromDialog(); });
    mod2d->setStatusTip(
        QStringLiteral("MOD2D formats are internals and using by qelt software  for exchanging "
                       "between |softwares and projects. Imported file will build in current model."));
    // addAction returns the new action, so the status tip is set in the same chained statement.
    importExportMenu_
        ->addAction(QStringLiteral("Save MOD1D/2D file"), this, [this] { exchange_->SaveMod1dFromDialog(); })
        ->setStatusTip(QStringLiteral("Save MOD1D/2D file"));
    importExportMenu_
        ->addAction(QStringLiteral("Load 1D model "), this, [this] { exchange_->Load1dModelFromDialog(); })
        ->setStatusTip(QStringLiteral("Import MOD1D models or text model file(QeltTEM1D)"));
    importExportMenu_
        ->addAction(QStringLiteral("Export model to geosoft"), this,
                    [this] { exchange_->ExportGeosoftFromDialog(); })
        ->setStatusTip(QStringLiteral("Export currenr model to GEOSOFT format."));
}

} // namespace qelt
