/*
 * Runs the print preview, the project-information form and the buffered-models viewer. The title
 * block, the project-information dialog and the buffer viewer are each made on first use and then
 * reused. The title block's cells mirror the document's project texts: they are refreshed on
 * project changes through the document subscription, and while the user types in the project form.
 * The print preview borrows the model section, turning off its colour-bar marker and resizing it
 * for each picture, then puts both back.
 */
#include "app/PrintCommands.h"
#include "app/LocationMap.h"
#include "app/ProjectInfoDialog.h"
#include "app/TitleBlock.h"
#include "chart/PreviewPage.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "core/Utm.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/ModelBuffers.h"
#include "modelsection/ModelSectionView.h"

#include <QLineEdit>
#include <QMenu>

namespace qelt
{

PrintCommands::PrintCommands(const LineCommandContext &context, PseudoSection2d &chart, QString settingsPath)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), chart_(chart),
      parent_(context.DialogParent), settingsPath_(std::move(settingsPath))
{
    // Another line or project brings its own project texts: the title block shows them.
    listener_ = doc_.Subscribe([this](std::uint32_t changes) {
        if ((changes & ProjectChanged) && titleBlock_)
            ShowProjectFields();
    });
}

PrintCommands::~PrintCommands()
{
    // The subscription captures this, so it is removed when the commands go.
    doc_.Unsubscribe(listener_);
}

void PrintCommands::ShowProjectFields()
{
    const arofstrM &texts = doc_.ProjectInfoTexts();
    // Each field from 1 to 10 is skipped when it has no cell. A field past the end of the stored
    // texts shows as empty.
    for (int k = 1; k <= 10; ++k) {
        int c = 0, r = 0;
        if (ProjectFieldCell(k, c, r))
            titleBlock_->SetCell(c, r,
                                 ProjectFieldCellText(k, size_t(k) <= texts.size()
                                                             ? QString::fromStdString(texts[size_t(k - 1)])
                                                             : QString()));
    }
}

void PrintCommands::AddMenuItems(QMenu *file)
{
    file->addAction(QStringLiteral("Print preview"), file, [this] { ShowPrintPreview(); });
    file->addAction(QStringLiteral("Project information"), file, [this] { ShowProjectInformation(); });
}

TitleBlockDialog *PrintCommands::InfoForm()
{
    if (!titleBlock_) {
        // Made once; the current project texts fill it before first use.
        titleBlock_ = new TitleBlockDialog(parent_);
        titleBlock_->SettingsPath = settingsPath_;
        titleBlock_->SetPrompts(ask_);
        ShowProjectFields();
    }
    return titleBlock_;
}

ProjectInfoDialog *PrintCommands::ProjectInfoForm()
{
    if (!prjinf_) {
        prjinf_ = new ProjectInfoDialog(parent_);
        // Typed text shows in its title-block cell at once.
        prjinf_->OnFieldEdited = [this](int field, const QString &text) {
            int c = 0, r = 0;
            if (ProjectFieldCell(field, c, r))
                InfoForm()->SetCell(c, r, ProjectFieldCellText(field, text));
        };
    }
    return prjinf_;
}

void PrintCommands::ShowPrintPreview()
{
    // A line without soundings gives no preview.
    if (doc_.Line().Soundings.empty())
        return;
    const arofcomplexM trace = doc_.KeptSections().LineTrace;
    // A location map is set only when the trace has at least two points. Its scale factor is 1000
    // when the program works in kilometres, else 1.
    if (trace.size() >= 2) {
        const AerialMapSource aerial = AerialLocationMapSource(
            LoadAerialMapSettings(), doc_.GeoReference().UtmZone, ProgramWorksInKilometres() ? 1000.0 : 1.0);
        previewState().PreviewMapProvider = [trace, aerial](int w, int h) {
            return DrawLocationMap(trace, w, h, aerial);
        };
    }
    Chart &data = chart_.chart();
    const bool marker = section_.ColorBarMarker;
    // The marker is hidden during the preview and its former value is restored afterwards.
    section_.ColorBarMarker = false;
    // The section lays its cell picture out for its own size: it takes the panel's size while
    // its picture is drawn.
    const auto sectionPicture = [this](QSize size) {
        const QSize before = section_.size();
        section_.resize(size);
        const QImage picture = section_.RenderToImage();
        section_.resize(before);
        return picture;
    };
    // On a PDF or printer page the section is drawn at the panel's screen size as vectors.
    const auto paintSection = [this](QPainter &painter, const QRect &bounds) {
        const QSize before = section_.size();
        section_.resize(bounds.size());
        section_.RenderTo(painter, bounds);
        section_.resize(before);
    };
    InfoForm()->PreviewMainSections(parent_, data, section_.chart(), sectionPicture, paintSection);
    section_.ColorBarMarker = marker;
    // The preview drew both views at other sizes, so the chart is invalidated and both are
    // repainted.
    data.invalidate();
    section_.update();
    chart_.update();
}

void PrintCommands::ShowProjectInformation()
{
    ProjectInfoDialog &d = *ProjectInfoForm();
    doc_.Edit(Unannounced, [](LineContents &c) {
        // The list is grown, never shrunk, before the edits below index it.
        c.ProjectInfoTexts.resize(std::max<size_t>(c.ProjectInfoTexts.size(), ProjectInfoTextCount));
    });
    for (int k = 1; k <= 10; ++k)
        d.Edit(k)->setText(QString::fromStdString(doc_.ProjectInfoTexts()[size_t(k - 1)]));
    // Typing fills the title block at once: Cancel puts back the cells as they were.
    QString cells[2][4];
    // The 2 × 4 cells are saved before the dialog, because typing already writes them.
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 4; ++r)
            cells[c][r] = InfoForm()->Cell(c, r);
    if (ask_.RunDialog(d) != QDialog::Accepted) {
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 4; ++r)
                InfoForm()->SetCell(c, r, cells[c][r]);
        return;
    }
    // Only on accept are the texts written into the document.
    doc_.Edit(Unannounced, [&d](LineContents &c) {
        for (int k = 1; k <= 10; ++k)
            c.ProjectInfoTexts[size_t(k - 1)] = d.Edit(k)->text().toStdString();
    });
    // The cells of fields 1 to 4, 7 and 8 are set again from the final texts.
    for (int k : {1, 2, 3, 4, 7, 8}) {
        int c = 0, r = 0;
        ProjectFieldCell(k, c, r);
        InfoForm()->SetCell(c, r, ProjectFieldCellText(k, d.Edit(k)->text()));
    }
}

SectionBufferViewer *PrintCommands::BufferViewer()
{
    if (!bufferViewer_) {
        bufferViewer_ = new SectionBufferViewer(parent_);
        bufferViewer_->SetPrompts(ask_);
        // The viewer's print preview calls back into PrintBufferSections.
        bufferViewer_->PrintPreview = [this](SectionBufferViewer &v) { PrintBufferSections(v); };
    }
    return bufferViewer_;
}

void PrintCommands::ShowBufferedModels()
{
    // Buffered models are shown by the buffer-sections view.
    ShowBufferSections();
}

void PrintCommands::ShowBufferSections()
{
    const std::vector<BufferPane> filled = BufferSectionPanes(doc_.Buffers());
    // With no filled buffer, the user is told and the viewer stays closed.
    if (filled.empty()) {
        ask_.Tell(QStringLiteral("No model buffer holds a model: store one with Buffer > \"Model 1\" to "
                                 "\"Model 5\" first."));
        return;
    }
    SectionBufferViewer &v = *BufferViewer();
    // The viewer may have shown iterations before: this is its buffered-models view.
    BufferViewMode = 0;
    const auto panes = v.Panes();
    const double lo = section_.ColorMin, hi = section_.ColorMax;
    for (size_t k = 0; k < filled.size(); ++k) {
        // Pane k shows the k-th filled buffer; the hiding loop below expects four panes.
        PseudoSection2d &pane = *panes[k];
        PseudoSectionModel &m = pane.model();
        const BufferPane &b = filled[k];
        pane.chart().title.text = QString::fromStdString(b.Title);
        pane.chart().bottomAxis().title = QStringLiteral("Distance, m");
        pane.chart().leftAxis().title = section_.chart().leftAxis().title;
        m.LogScale = true;
        m.GridValues = b.GridValues;
        pane.ColorBarTitle = QStringLiteral("<font name=symbol>r<font name=arial>, \u03a9\u00b7m");
        m.DrapeFactor = 1.0;
        m.VertexCount = 1;
        m.GridZ = b.GridZ;
        m.GridTop = b.GridTop;
        m.GridX = b.GridX;
        pane.chart().leftAxis().scale.DisplayOffset = section_.chart().leftAxis().scale.DisplayOffset;
        pane.chart().leftAxis().scale.DisplayScale = section_.chart().leftAxis().scale.DisplayScale;
        m.GridMode = true;
        m.UseUserRange = false;
        // This first build uses each pane's own data range.
        pane.BuildSection(true);
        pane.show();
        pane.GridPointSeries->active = false;
        m.GridPointsVisible = false;
    }
    for (size_t k = 0; k < filled.size(); ++k) {
        PseudoSection2d &pane = *panes[k];
        PseudoSectionModel &m = pane.model();
        // The second pass gives every pane the main section's palette and its range lo..hi, then
        // rebuilds, so one colour means the same value in each pane.
        section_.Palette.CopyTo(m.BandPalette);
        m.UserMin = lo;
        m.UserMax = hi;
        m.UseUserRange = true;
        pane.BuildSection(false);
        pane.UpdateLevels();
        pane.UpdatePicture();
    }
    // Panes beyond the filled buffers, up to the fourth, are hidden.
    for (size_t k = filled.size(); k < 4; ++k)
        panes[k]->hide();
    BufferAveragePane = false;
    v.PrepareShow();
    v.show();
    v.raise();
}

void PrintCommands::PrintBufferSections(SectionBufferViewer &v)
{
    TitleBlockDialog &info = *InfoForm();
    // A visible fourth pane, set by ShowBufferSections, picks the four-section preview; otherwise
    // three sections are previewed.
    if (v.FourthPane->isVisible())
        info.PreviewFourSections(&v, v.FirstPane->chart(), v.SecondPane->chart(), v.ThirdPane->chart(),
                                 v.FourthPane->chart());
    else
        info.PreviewThreeSections(&v, v.FirstPane->chart(), v.SecondPane->chart(), v.ThirdPane->chart());
}

} // namespace qelt
