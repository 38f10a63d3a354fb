/*
 * Builds the floating "Boundaries" tool window and routes its five buttons to document edits and
 * host calls. The document holds the boundary mode flag and the boundary records. The host keeps
 * the series drawn on the section, the rubber-band cursor series and the add-boundary toggle.
 * UpdateButtons mirrors the mode flag and that toggle into the two checkable buttons. Delete, save
 * and load do nothing outside boundary mode, and add only acts in it, though it still refreshes
 * the buttons.
 */
#include "app/BoundaryTools.h"

#include "app/BoundaryFile.h"
#include "app/MainSectionHost.h"
#include "app/StatusBarProgress.h"
#include "chart/Series.h"
#include "modelsection/ModelSectionView.h"
#include "platform/WindowPlacement.h"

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

BoundaryTools::BoundaryTools(const LineCommandContext &context, MainSectionHost &host,
                             StatusBarProgress *progress)
    : QObject(context.DialogParent), doc_(context.Doc), ask_(context.Ask), section_(context.Section),
      host_(host), progress_(progress), owner_(context.DialogParent)
{
    // The fixed height holds five 22-pixel buttons placed from y = 8 in 24-pixel steps; the last
    // one ends at 8 + 4 * 24 + 22 = 126.
    ToolWindow = new QWidget(owner_, Qt::Tool);
    ToolWindow->setWindowTitle(QStringLiteral("Boundaries"));
    ToolWindow->setFixedSize(32, 137);
    struct Button {
        QToolButton **button;
        QStyle::StandardPixmap icon;
        const char *text;
        const char *hint;
        void (BoundaryTools::*handler)();
    };
    // Each entry names the member that receives the created button, its icon, fallback text,
    // tooltip and the member function its click calls.
    const Button buttons[] = {
        {&ModeButton, QStyle::SP_DialogApplyButton, "M", "Enable/Disable adding boundaries mode",
         &BoundaryTools::ToggleBoundaryMode},
        {&AddButton, QStyle::SP_FileDialogNewFolder, "+",
         "Add new boundary.\r\nUse left mouse button to add boundary node.\r\nRight button to close "
         "boundary.",
         &BoundaryTools::AddOrFinishBoundary},
        {&DeleteButton, QStyle::SP_TrashIcon, "x", "Delete boundary", &BoundaryTools::DeleteBoundaries},
        {&SaveButton, QStyle::SP_DialogSaveButton, "S", "Save boundaries to file",
         &BoundaryTools::SaveBoundariesToFile},
        {&LoadButton, QStyle::SP_DialogOpenButton, "L", "Load boundaries from file",
         &BoundaryTools::LoadBoundariesFromFile},
    };
    int y = 8;
    for (const Button &b : buttons) {
        auto *button = new QToolButton(ToolWindow);
        button->setGeometry(4, y, 23, 22);
        button->setIcon(ToolWindow->style()->standardIcon(b.icon));
        button->setText(QString::fromLatin1(b.text));
        // The tooltips are written with "\r\n" line breaks; these are turned into "\n" before Qt
        // shows them.
        button->setToolTip(QString::fromLatin1(b.hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const auto handler = b.handler;
        // The member pointer is copied into the lambda because b refers to the array element only
        // for this pass of the loop.
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        *b.button = button;
        y += 24;
    }
    // The two switches show their state as a pressed (checked) button.
    ModeButton->setCheckable(true);
    AddButton->setCheckable(true);
    ToolWindow->hide();

    // A right click on the section ends a boundary through the host: keep the button in step.
    host_.AddBoundaryToggled = [this] { UpdateButtons(); };
}

void BoundaryTools::ShowToolWindow()
{
    // The window is placed only while hidden, so a window the user moved keeps its place when the
    // command is given again.
    if (!ToolWindow->isVisible())
        PlaceToolWindow(*ToolWindow, owner_);
    ToolWindow->show();
    ToolWindow->raise();
}

void BoundaryTools::UpdateButtons()
{
    ModeButton->setChecked(doc_.BoundaryMode());
    AddButton->setChecked(host_.AddBoundaryDown);
}

LineSeries *BoundaryTools::boundaryLine()
{
    MainSectionHost &host = host_;
    // The cursor series is made on first use and added to the section chart; the host keeps the
    // pointer, so later calls reuse the same series.
    if (!host.BoundaryCursorSeries)
        host.BoundaryCursorSeries = section_.chart().addSeries(NewBoundarySeries());
    return host.BoundaryCursorSeries;
}

void BoundaryTools::repaint()
{
    section_.chart().invalidate();
}

void BoundaryTools::ToggleBoundaryMode()
{
    // The section's boundaries are drawn again here, in their new mode.
    doc_.Edit(Unannounced, [](LineContents &c) { c.BoundaryMode = !c.BoundaryMode; });
    // The mode flag is flipped first, so the host redraws the boundaries in the new mode.
    host_.RedrawBoundaries();
    // The rubber band follows the mode: it is active only while boundary mode is on.
    boundaryLine()->active = doc_.BoundaryMode();
    UpdateButtons();
    AttachBoundarySeries();
    repaint();
}

void BoundaryTools::AddOrFinishBoundary()
{
    if (doc_.BoundaryMode())
        host_.AddBoundaryButtonClick(section_);
    UpdateButtons();
}

void BoundaryTools::DeleteBoundaries()
{
    if (doc_.BoundaryMode())
        DeleteAllBoundaries();
}

void BoundaryTools::DeleteAllBoundaries()
{
    MainSectionHost &host = host_;
    // Clearing the records does not touch the cursor series, which is not one of them, so it is
    // emptied separately.
    doc_.SetBoundaries({});
    if (host.BoundaryCursorSeries)
        host.BoundaryCursorSeries->clear();
    // Nothing is being drawn any more: the next click must not look for a boundary.
    host.AddBoundaryDown = false;
    UpdateButtons();
    repaint();
}

void BoundaryTools::SaveBoundariesToFile()
{
    if (!doc_.BoundaryMode())
        return;
    const QString chosen =
        ask_.SaveFileName(QStringLiteral("Save boundaries"), DialogFolder(doc_), BoundaryFilter);
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // The chosen name's last suffix is replaced by ".bnd": "dir/a.txt" and "dir/a" both become
    // "dir/a.bnd", and "dir/a.x.txt" becomes "dir/a.x.bnd".
    const QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".bnd"));
    QString why;
    if (!WriteBoundaryFile(path, doc_.UserBoundaries(), &why))
        ReportSaveFailure(ask_, path, why);
}

void BoundaryTools::LoadBoundariesFromFile()
{
    if (!doc_.BoundaryMode())
        return;
    const QString chosen =
        ask_.OpenFileName(QStringLiteral("Load boundaries"), DialogFolder(doc_), BoundaryFilter);
    std::vector<BoundaryRecord> records;
    if (!chosen.isEmpty()) {
        // Read before anything is deleted: a file that cannot be used leaves the boundaries.
        std::string why;
        if (ReadBoundaryFile(chosen, records, &why)) {
            // Clearing first also empties the rubber band and resets the add toggle before the
            // read records replace the empty list.
            DeleteAllBoundaries();
            doc_.SetBoundaries(std::move(records));
        } else {
            if (progress_)
                progress_->SetStatusText("Not a boundary file: " + chosen.toStdString());
            ReportFileFailure(ask_, chosen, why);
        }
    }
    // This runs even when the dialog was cancelled or the read failed, redrawing the current
    // boundaries in boundary mode.
    AttachBoundarySeries();
}

void BoundaryTools::SetBoundaries(const BoundaryList &boundaries)
{
    DeleteAllBoundaries();
    std::vector<BoundaryRecord> records;
    records.reserve(boundaries.size());
    for (const BoundaryPolyline &b : boundaries)
        records.push_back({b, QString()});
    doc_.SetBoundaries(std::move(records));
}

void BoundaryTools::AttachBoundarySeries()
{
    // Outside boundary mode the boundaries stay hidden, and neither they nor the rubber band are
    // touched.
    if (!doc_.BoundaryMode())
        return;
    // The series live on the main section's chart from their creation; what is left is to show
    // them and to empty the rubber band.
    host_.RedrawBoundaries();
    boundaryLine()->clear();
    repaint();
}

} // namespace qelt
