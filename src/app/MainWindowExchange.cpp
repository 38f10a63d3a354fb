// The main window's model exchange menu (Import/Export), on the model exchange commands.
#include "app/MainWindow.h"

#include "app/ModelExchangeCommands.h"

#include <QMenu>

namespace qelt
{

void TForm1::BuildExchangeMenu()
{
    QAction *mod2d = importExportMenu_->addAction(QStringLiteral("Load MOD2D model"), this,
                                                  [this] { exchange_->LoadMOD2Dfile1Click(); });
    mod2d->setStatusTip(
        QStringLiteral("MOD2D formats are internals and using by qelt software  for exchanging "
                       "between |softwares and projects. Imported file will build in current model."));
    importExportMenu_
        ->addAction(QStringLiteral("Save MOD1D/2D file"), this, [this] { exchange_->SaveMOD1Dfile1Click(); })
        ->setStatusTip(QStringLiteral("Save MOD1D/2D file"));
    importExportMenu_
        ->addAction(QStringLiteral("Load 1D model "), this, [this] { exchange_->N1DmodelQelt1D1Click(); })
        ->setStatusTip(QStringLiteral("Import MOD1D models or text model file(QeltTEM1D)"));
    importExportMenu_
        ->addAction(QStringLiteral("Export model to geosoft"), this,
                    [this] { exchange_->Exportmodeltogeosoft1Click(); })
        ->setStatusTip(QStringLiteral("Export currenr model to GEOSOFT format."));
}

} // namespace qelt
