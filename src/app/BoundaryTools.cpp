#include "app/BoundaryTools.h"

#include "app/BoundaryFile.h"
#include "app/MainSectionHost.h"
#include "app/MainWindow.h"
#include "app/StatusBarProgress.h"
#include "chart/Series.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QToolButton>

namespace qelt
{

namespace
{

const QString BoundaryFilter = QStringLiteral("Boundary files (*.bnd)");

} // namespace

BoundaryTools::BoundaryTools(TForm1 &window) : QObject(&window), window_(window)
{
    abcToolWindow1 = new QWidget(&window_, Qt::Tool);
    abcToolWindow1->setWindowTitle(QStringLiteral("Boundaries"));
    abcToolWindow1->setFixedSize(32, 137);
    struct Button {
        QToolButton **button;
        QStyle::StandardPixmap icon;
        const char *text;
        const char *hint;
        void (BoundaryTools::*handler)();
    };
    const Button buttons[] = {
        {&abcToolbarButton2, QStyle::SP_DialogApplyButton, "M", "Enable/Disable adding boundaries mode",
         &BoundaryTools::abcToolbarButton2Click},
        {&abcToolbarButton3, QStyle::SP_FileDialogNewFolder, "+",
         "Add new boundary.\r\nUse left mouse button to add boundary node.\r\nRight button to close "
         "boundary.",
         &BoundaryTools::abcToolbarButton3Click},
        {&abcToolbarButton4, QStyle::SP_TrashIcon, "x", "Delete boundary",
         &BoundaryTools::abcToolbarButton4Click},
        {&abcToolbarButton5, QStyle::SP_DialogSaveButton, "S", "Save boundaries to file",
         &BoundaryTools::abcToolbarButton5Click},
        {&abcToolbarButton6, QStyle::SP_DialogOpenButton, "L", "Load boundaries from file",
         &BoundaryTools::abcToolbarButton6Click},
    };
    int y = 8;
    for (const Button &b : buttons) {
        auto *button = new QToolButton(abcToolWindow1);
        button->setGeometry(4, y, 23, 22);
        button->setIcon(abcToolWindow1->style()->standardIcon(b.icon));
        button->setText(QString::fromLatin1(b.text));
        button->setToolTip(QString::fromLatin1(b.hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const auto handler = b.handler;
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        *b.button = button;
        y += 24;
    }
    // The two switches show their state as a pressed (checked) button.
    abcToolbarButton2->setCheckable(true);
    abcToolbarButton3->setCheckable(true);
    abcToolWindow1->hide();

    // A right click on the section ends a boundary through the host: keep the button in step.
    window_.SectionHostOfMain->AddBoundaryToggled = [this] { UpdateButtons(); };
}

void BoundaryTools::Setboundaries1Click()
{
    abcToolWindow1->move(window_.geometry().topLeft());
    abcToolWindow1->show();
    abcToolWindow1->raise();
}

void BoundaryTools::UpdateButtons()
{
    abcToolbarButton2->setChecked(window_.Document().BoundaryMode);
    abcToolbarButton3->setChecked(window_.SectionHostOfMain->AddBoundaryDown);
}

LineSeries *BoundaryTools::boundaryLine()
{
    MainSectionHost &host = *window_.SectionHostOfMain;
    if (!host.BoundaryCursorSeries)
        host.BoundaryCursorSeries = window_.TModelSection2d1()->chart().addSeries(NewBoundarySeries());
    return host.BoundaryCursorSeries;
}

void BoundaryTools::repaint()
{
    window_.TModelSection2d1()->chart().invalidate();
}

void BoundaryTools::abcToolbarButton2Click()
{
    window_.Document().BoundaryMode = !window_.Document().BoundaryMode;
    for (LineSeries *s : window_.SectionHostOfMain->UserBoundaries)
        s->active = window_.Document().BoundaryMode;
    boundaryLine()->active = window_.Document().BoundaryMode;
    UpdateButtons();
    AttachBoundarySeries();
    repaint();
}

void BoundaryTools::abcToolbarButton3Click()
{
    if (window_.Document().BoundaryMode)
        window_.SectionHostOfMain->AddBoundaryButtonClick(*window_.TModelSection2d1());
    UpdateButtons();
}

void BoundaryTools::abcToolbarButton4Click()
{
    if (window_.Document().BoundaryMode)
        DeleteAllBoundaries();
}

void BoundaryTools::DeleteAllBoundaries()
{
    MainSectionHost &host = *window_.SectionHostOfMain;
    Chart &chart = window_.TModelSection2d1()->chart();
    while (!host.UserBoundaries.empty()) {
        chart.removeSeries(host.UserBoundaries.back());
        host.UserBoundaries.pop_back();
    }
    if (host.BoundaryCursorSeries)
        host.BoundaryCursorSeries->clear();
    // Nothing is being drawn any more: the next click must not look for a boundary.
    host.AddBoundaryDown = false;
    UpdateButtons();
    repaint();
}

void BoundaryTools::abcToolbarButton5Click()
{
    if (!window_.Document().BoundaryMode)
        return;
    const QString chosen =
        window_.Ask().SaveFileName(QStringLiteral("Save boundaries"), window_.DialogFolder(), BoundaryFilter);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    const QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".bnd"));
    if (!WriteBoundaryFile(path, window_.SectionHostOfMain->UserBoundaries))
        window_.Ask().Tell(QStringLiteral("The file %1 was not saved.").arg(QFileInfo(path).fileName()));
}

void BoundaryTools::abcToolbarButton6Click()
{
    if (!window_.Document().BoundaryMode)
        return;
    const QString chosen =
        window_.Ask().OpenFileName(QStringLiteral("Load boundaries"), window_.DialogFolder(), BoundaryFilter);
    std::vector<BoundaryRecord> records;
    if (!chosen.isEmpty()) {
        // Read before anything is deleted: a file that cannot be used leaves the boundaries.
        if (ReadBoundaryFile(chosen, records)) {
            DeleteAllBoundaries();
            Chart &chart = window_.TModelSection2d1()->chart();
            for (const BoundaryRecord &r : records)
                window_.SectionHostOfMain->UserBoundaries.push_back(chart.addSeries(BoundarySeriesOf(r)));
        } else if (window_.Progress()) {
            window_.Progress()->SetStatusText("Not a boundary file: " + chosen.toStdString());
        }
    }
    AttachBoundarySeries();
}

BoundaryList BoundaryTools::Boundaries() const
{
    return BoundaryPolylines(window_.SectionHostOfMain->UserBoundaries);
}

BoundaryList BoundaryTools::BornBoundaries() const
{
    return window_.Document().BoundaryMode ? Boundaries() : BoundaryList{};
}

void BoundaryTools::SetBoundaries(const BoundaryList &boundaries)
{
    DeleteAllBoundaries();
    Chart &chart = window_.TModelSection2d1()->chart();
    for (const BoundaryPolyline &b : boundaries) {
        auto s = NewBoundarySeries();
        for (const complex &p : b)
            s->addXY(p.re, p.im);
        s->active = window_.Document().BoundaryMode;
        window_.SectionHostOfMain->UserBoundaries.push_back(chart.addSeries(std::move(s)));
    }
    repaint();
}

void BoundaryTools::AttachBoundarySeries()
{
    if (!window_.Document().BoundaryMode)
        return;
    // The series live on the main section's chart from their creation; what is left is to show
    // them and to empty the rubber band.
    for (LineSeries *s : window_.SectionHostOfMain->UserBoundaries)
        s->active = true;
    boundaryLine()->clear();
    repaint();
}

} // namespace qelt
