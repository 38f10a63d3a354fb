/*
 * A dialog that lays out four contour panes in two vertical splitters and fills them in one of
 * three modes. Mode 0 shows buffered models, and a double click on the lower half replaces panes
 * three and four with their average and misfit. Mode 2 pages through the 3D viewer's lines, and
 * mode 3 pages through an inversion's iterations for the quantity chosen in the combo. Page
 * changes go through PreviousPage and NextPage to pageChanged, and they read and write the shared
 * BufferViewMode, BufferFirstItem and BufferAveragePane. Any pane's change callback runs
 * PaneSettingsChanged, which copies axes and colour settings to the other panes.
 */
#include "contour/SectionBufferViewer.h"

#include "core/MisfitText.h"

#include "chart/StyleText.h"
#include "contour/PseudoSection2d.h"
#include "numerics/Numerics.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

namespace
{

// Colour-bar titles used by the line sections and the average pane; the iteration view takes its
// titles from Quantities instead.
const QString RhoTitle = QStringLiteral("<font name=symbol>r<font name=arial>, \u03a9\u00b7m");
const QString EtaTitle = QStringLiteral("<font name=symbol>h<font name=arial size=-3>m");

struct Quantity {
    const char *name;
    bool log;
    const char *colorBarTitle;
    const char *title;
};

// The iteration view matches the combo text against name. log selects both geometric resampling
// and a logarithmic colour scale, and only the first entry sets it.
const Quantity Quantities[] = {
    {"Resistivity", true, "<font name=symbol>r<font name=arial>, \u03a9\u00b7m",
     "Resistivity contour-section"},
    {"Chargeability", false, "<font name=symbol>h<font name=arial size=-3>m",
     "Polarizability contour-section"},
    {"Velocity", false, "<font name=arial>V<font name=arial size=-3>m", "Velocity contour-section"},
    {"Gravity", false, "<font name=symbol>s<font name=arial size=-3>m", "Density contour-section"},
    {"Magnetic", false, "<font name=symbol>c<font name=arial size=-3>m", "Magnetic contour-section"},
};

// Halves the splitter's current extent. Each side gets at least one pixel, so a splitter not yet
// laid out still shows both panes.
void setSplit(QSplitter *s)
{
    const int total = s->orientation() == Qt::Vertical ? s->height() : s->width();
    s->setSizes({std::max(1, total / 2), std::max(1, total - total / 2)});
}

} // namespace

// Builds the layout only. The panes are filled later by PrepareShow, and that happens on every
// show.
SectionBufferViewer::SectionBufferViewer(QWidget *parent) : QDialog(parent)
{
    resize(758, 740);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    PageToolBar = new QToolBar;
    auto button = [this](const QString &text, const QString &hint) {
        auto *b = new QToolButton;
        b->setText(text);
        b->setToolTip(hint);
        PageToolBar->addWidget(b);
        return b;
    };
    PreviousButton = button(QStringLiteral("<"), QStringLiteral("Previous"));
    NextButton = button(QStringLiteral(">"), QStringLiteral("Next"));
    PrintButton = button(QStringLiteral("Print preview"), QStringLiteral("Print preview"));
    top->addWidget(PageToolBar);
    QuantityPanel = new QWidget;
    auto *panelLayout = new QHBoxLayout(QuantityPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    QuantityCombo = new QComboBox;
    panelLayout->addWidget(QuantityCombo);
    top->addWidget(QuantityPanel);
    top->addStretch();
    layout->addLayout(top);

    PanesSplitter = new QSplitter(Qt::Vertical);
    UpperSplitter = new QSplitter(Qt::Vertical);
    LowerSplitter = new QSplitter(Qt::Vertical);
    FirstPane = new PseudoSection2d;
    SecondPane = new PseudoSection2d;
    ThirdPane = new PseudoSection2d;
    FourthPane = new PseudoSection2d;
    UpperSplitter->addWidget(FirstPane);
    UpperSplitter->addWidget(SecondPane);
    LowerSplitter->addWidget(ThirdPane);
    LowerSplitter->addWidget(FourthPane);
    PanesSplitter->addWidget(UpperSplitter);
    PanesSplitter->addWidget(LowerSplitter);
    layout->addWidget(PanesSplitter, 1);

    // Every kind of user change in a pane (popup action, axis style or series style) goes to
    // PaneSettingsChanged, which is how the panes stay alike.
    for (PseudoSection2d *p : Panes()) {
        // Every pane is a section in metres.
        p->chart().bottomAxis().title = QStringLiteral("Distance, m");
        p->chart().leftAxis().title = QStringLiteral("Depth, m");
        p->OnPopupAction = [this](PseudoSection2d &pane) { PaneSettingsChanged(&pane); };
        p->chart().OnAxisStyleChanged = [this, p](Axis &) { PaneSettingsChanged(p); };
        p->chart().OnSeriesStyleChanged = [this, p](Series &) { PaneSettingsChanged(p); };
    }
    // Both the third pane and the lower splitter are watched, so a double click on the lower half,
    // pane or handle, asks for the average.
    ThirdPane->installEventFilter(this);
    LowerSplitter->installEventFilter(this);
    connect(PreviousButton, &QToolButton::clicked, this, [this] { PreviousPage(); });
    connect(NextButton, &QToolButton::clicked, this, [this] { NextPage(); });
    connect(PrintButton, &QToolButton::clicked, this, [this] {
        if (PrintPreview)
            PrintPreview(*this);
    });
    // Hiding the quantity panel on close keeps it out of the next showing until PrepareShow
    // decides, which only shows it in mode 3.
    connect(this, &QDialog::finished, this, [this] { QuantityPanel->hide(); });
}

bool SectionBufferViewer::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on unchanged, so the pane still gets its own double-click handling.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == ThirdPane || watched == LowerSplitter))
        ShowAverageSection();
    return QDialog::eventFilter(watched, event);
}

// A VertexCount of 1 marks a pane as empty. ShowAverageSection reads the same field and refuses to
// average when it is below 10.
void SectionBufferViewer::emptyPane(PseudoSection2d &pane)
{
    pane.model().VertexCount = 1;
    pane.model().Metafile = QPicture();
    pane.ImageTool->clearPicture();
}

void SectionBufferViewer::hideUnfilled(int filled)
{
    const auto panes = Panes();
    // The first pane is never hidden. With filled = 2 only panes 2 and 3 (third and fourth) are
    // hidden, and with filled = 4 none are.
    for (int k = 1; k < 4; ++k)
        if (filled <= k)
            panes[std::size_t(k)]->hide();
}

void SectionBufferViewer::SetPrompts(Prompts &prompts)
{
    for (PseudoSection2d *pane : Panes())
        pane->SetPrompts(prompts);
}

void SectionBufferViewer::ShowBufferedSections(int first, bool copyPalettes)
{
    const auto panes = Panes();
    // Panes take the main palette before the window is first visible, or when the caller asks.
    // Otherwise palette edits made in the panes survive a page change.
    if (!isVisible() || copyPalettes)
        for (PseudoSection2d *p : panes)
            Main.Palette.CopyTo(p->model().BandPalette);
    for (PseudoSection2d *p : panes)
        emptyPane(*p);
    // Fewer than two iterations, or a page of fewer than two, leave all panes emptied but not
    // hidden.
    if (!Iterations || Iterations->First.size() < 2)
        return;
    const int n = int(Iterations->First.size());
    int count = 0;
    // PageStart moves first back so the page holds up to four iterations. With n = 6 and first = 4
    // the page starts at 2 with count 4.
    first = PageStart(first, 0, n, count);
    if (count < 2)
        return;

    // The quantity shown and the list it comes from.
    const QString chosen =
        QuantityCombo->currentText().isEmpty() ? QStringLiteral("Resistivity") : QuantityCombo->currentText();
    // Text that matches no entry falls back to resistivity. That includes an empty combo.
    const Quantity *q = &Quantities[0];
    for (const Quantity &c : Quantities)
        if (chosen == QLatin1String(c.name))
            q = &c;
    // Resistivity is read from the first list. Chargeability is read from the first list too when
    // SecondParameter is set; every other quantity comes from the second list.
    const bool fromFirst = q == &Quantities[0] || (q == &Quantities[1] && Iterations->SecondParameter);
    const std::vector<IterationModel> &list = fromFirst ? Iterations->First : Iterations->Second;

    // One colour range for every page: fitted to all iterations of the quantity when the window
    // opens or the quantity changes, or the range the user set in a pane since.
    if (copyPalettes || iterationRangeOf_ != QLatin1String(q->name)) {
        iterationRangeOf_ = QLatin1String(q->name);
        iterationMin_ = 1e30;
        iterationMax_ = -1e30;
        // The loop is bounded by both n and the list's own size, because the second list may be
        // shorter than the first.
        for (int i = 0; i < n && std::size_t(i) < list.size(); ++i)
            if (list[std::size_t(i)].Model.size() >= 2) {
                const ararofdoubleM grid = ResampleToGrid(list[std::size_t(i)].Model, q->log);
                iterationMin_ = std::min(iterationMin_, MinOfArray2D(grid, 0));
                iterationMax_ = std::max(iterationMax_, MaxOfArray2D(grid, 0));
            }
    }
    std::vector<PseudoSection2d *> filled;
    // Panes are filled in order, skipping missing iterations. A page can therefore show fewer
    // panes than PageStart counted, or reach beyond first + count.
    for (int i = first; i < n && filled.size() < 4; ++i) {
        // A list without this iteration (a quantity the inversion did not fill) shows nothing.
        if (std::size_t(i) >= list.size() || list[std::size_t(i)].Model.size() < 2)
            continue;
        PseudoSection2d &pane = *panes[filled.size()];
        PseudoSectionModel &m = pane.model();
        // Distance takes the magnitude of the left scale, so a negative depth scale does not
        // mirror the x axis.
        pane.chart().bottomAxis().scale.DisplayScale = std::fabs(Main.LeftDisplayScale);
        m.LogScale = q->log;
        pane.ColorBarTitle = QString::fromUtf8(q->colorBarTitle);
        pane.chart().title.text =
            QString::fromLatin1(q->title) + QStringLiteral(", iter = ") + QString::number(i + 1) +
            QStringLiteral(", ") +
            QString::fromStdString((Iterations->MisfitForward.empty()
                                        ? MisfitInWords(list[std::size_t(i)].RMS, Iterations->Scale)
                                        : MisfitInWords(list[std::size_t(i)].RMS, Iterations->MisfitForward,
                                                        Iterations->Scale)) +
                                   LogMisfitBeside(list[std::size_t(i)].LogRMS, Iterations->Scale));
        m.GridValues = ResampleToGrid(list[std::size_t(i)].Model, q->log);
        pane.GridPointSeries->active = false;
        m.GridPointsVisible = false;
        m.DrapeFactor = Main.DrapeFactor;
        m.GridZ = Main.ZNodes;
        m.GridTop = Main.SurfaceDepths;
        m.GridX = Main.XNodes;
        pane.chart().leftAxis().scale.DisplayOffset = Main.LeftDisplayOffset;
        pane.chart().leftAxis().scale.DisplayScale = Main.LeftDisplayScale;
        m.GridMode = true;
        m.UseUserRange = true;
        filled.push_back(&pane);
    }
    // The shared range is set only after every pane is filled, and BuildSection runs before the
    // levels and picture are updated from it.
    for (PseudoSection2d *pane : filled) {
        pane->model().UserMax = iterationMax_;
        pane->model().UserMin = iterationMin_;
        pane->BuildSection(true);
        pane->show();
        pane->UpdateLevels();
        pane->UpdatePicture();
    }
    hideUnfilled(int(filled.size()));
}

void SectionBufferViewer::ShowLineSections(int first)
{
    const auto panes = Panes();
    if (!isVisible())
        for (PseudoSection2d *p : panes)
            Main.Palette.CopyTo(p->model().BandPalette);
    if (!Lines)
        return;
    const std::vector<BufferLine> &lines = *Lines;
    // A line qualifies when ActiveParameter indexes a non-empty grid in it.
    const auto qualifies = [this, &lines](int i) {
        const BufferLine &l = lines[std::size_t(i)];
        return ActiveParameter >= 0 && std::size_t(ActiveParameter) < l.ParamGrids.size() &&
               !l.ParamGrids[std::size_t(ActiveParameter)].empty();
    };
    const int n = int(lines.size());
    // Entry 0 of Lines is never shown, so both the start and the backward search stop at 1.
    first = std::max(first, 1);
    int count = 0;
    // Unlike PageStart, this counts every qualifying line from first to the end, not just four.
    // The backward step then adds lines only while that total is under four.
    for (int i = first; i < n; ++i)
        count += qualifies(i) ? 1 : 0;
    while (count < 4 && first > 1) {
        --first;
        count += qualifies(first) ? 1 : 0;
    }
    // This return comes before the panes are emptied, so fewer than two qualifying lines leave the
    // previous page on screen.
    if (count < 2)
        return;
    for (PseudoSection2d *p : panes)
        emptyPane(*p);

    // lo and hi give one colour range across the page. xlo and xhi give one distance range, so the
    // lines line up horizontally.
    double lo = 1e30, hi = -1e30, xlo = 1e30, xhi = -1e30;
    std::vector<PseudoSection2d *> filled;
    const bool resistivity = ActiveParameter == 0;
    for (int i = first; i < n && filled.size() < 4; ++i) {
        if (!qualifies(i))
            continue;
        const BufferLine &l = lines[std::size_t(i)];
        PseudoSection2d &pane = *panes[filled.size()];
        PseudoSectionModel &m = pane.model();
        pane.chart().leftAxis().scale.DisplayScale = Main.LeftDisplayScale;
        pane.chart().bottomAxis().scale.DisplayScale = std::fabs(Main.LeftDisplayScale);
        const QString name =
            l.FileName.isEmpty() ? QStringLiteral("Current") : QFileInfo(l.FileName).fileName();
        m.LogScale = resistivity;
        pane.chart().title.text = (resistivity ? QStringLiteral("Resistivity contour-section ")
                                               : QStringLiteral("Polarizability contour-section ")) +
                                  name;
        pane.ColorBarTitle = resistivity ? RhoTitle : EtaTitle;
        pane.GridPointSeries->active = false;
        m.GridPointsVisible = false;
        m.DrapeFactor = l.DrapeFactor;
        m.GridZ = l.ZNodes;
        m.GridTop = l.TopoAtNodes;
        m.GridX = l.XNodes;
        if (!l.XNodes.empty()) {
            xlo = std::min(xlo, *std::min_element(l.XNodes.begin(), l.XNodes.end()));
            xhi = std::max(xhi, *std::max_element(l.XNodes.begin(), l.XNodes.end()));
        }
        pane.chart().leftAxis().scale.DisplayOffset = 0;
        m.GridValues = ResampleToGrid(l.ParamGrids[std::size_t(ActiveParameter)], resistivity);
        m.GridMode = true;
        m.UseUserRange = true;
        lo = std::min(lo, MinOfArray2D(m.GridValues, 0));
        hi = std::max(hi, MaxOfArray2D(m.GridValues, 0));
        filled.push_back(&pane);
    }
    // The common distance range is applied to all four panes, including those about to be hidden.
    // It is skipped when no line had nodes.
    if (xlo < xhi)
        for (PseudoSection2d *p : panes)
            p->chart().bottomAxis().SetRange(xlo, xhi);
    for (PseudoSection2d *pane : filled) {
        pane->model().UserMax = hi;
        pane->model().UserMin = lo;
        pane->BuildSection(true);
        pane->UpdateLevels();
        pane->show();
        pane->UpdatePicture();
    }
    hideUnfilled(int(filled.size()));
}

void SectionBufferViewer::ShowAverageSection()
{
    PseudoSection2d &p1 = *FirstPane;
    // Averaging runs only for buffered models, only once until PrepareShow clears the flag, and
    // only when the first pane holds a built section.
    if (BufferViewMode != 0 || BufferAveragePane || p1.model().VertexCount < 10)
        return;
    // All four panes are offered. AverageAndMisfit drops grids shaped unlike the first pane's,
    // including emptied ones, and at least two must remain.
    std::vector<const ararofdoubleM *> grids{&p1.model().GridValues};
    for (PseudoSection2d *p : {SecondPane, ThirdPane, FourthPane})
        grids.push_back(&p->model().GridValues);
    const AverageGrids avg = AverageAndMisfit(grids);
    if (avg.Count < 2)
        return;
    const PseudoSectionModel &m1 = p1.model();
    // The mean and misfit grids are drawn on the first pane's mesh, topography, depth scaling,
    // palette and paint hook, so they match pane one.
    const auto prepare = [&](PseudoSection2d &pane, ararofdoubleM values) {
        emptyPane(pane);
        PseudoSectionModel &m = pane.model();
        m.GridMode = true;
        m.GridValues = std::move(values);
        m.DrapeFactor = m1.DrapeFactor;
        m.GridZ = m1.GridZ;
        m.GridTop = m1.GridTop;
        m.GridX = m1.GridX;
        pane.chart().leftAxis().scale.DisplayOffset = p1.chart().leftAxis().scale.DisplayOffset;
        pane.chart().leftAxis().scale.DisplayScale = p1.chart().leftAxis().scale.DisplayScale;
        pane.ImageTool->OnPaintPicture = p1.ImageTool->OnPaintPicture;
        m1.BandPalette.CopyTo(m.BandPalette);
    };
    PseudoSection2d &p3 = *ThirdPane, &p4 = *FourthPane;
    prepare(p3, avg.Mean);
    prepare(p4, avg.Misfit);
    p3.model().LogScale = m1.LogScale;
    p3.model().UserMin = m1.UserMin;
    p3.model().UserMax = m1.UserMax;
    p3.model().UseUserRange = true;
    // Misfit is a linear percentage, so its scale is fixed at 0..100 whatever the models' range.
    p4.model().LogScale = false;
    p4.model().UserMin = 0;
    p4.model().UserMax = 100;
    p4.model().UseUserRange = true;
    p3.chart().title.text = QStringLiteral("Resistivity contour-section average");
    p4.chart().title.text = QStringLiteral("Misfit average %");
    p3.ColorBarTitle = RhoTitle;
    p4.ColorBarTitle = QStringLiteral("<font name=arial>%");
    for (PseudoSection2d *p : {&p3, &p4}) {
        p->show();
        p->GridPointSeries->active = false;
        p->model().GridPointsVisible = false;
        p->BuildSection(true);
        p->UpdateLevels();
        p->UpdatePicture();
    }
    // This flag makes PaneSettingsChanged treat the fourth pane as the misfit pane, sharing only
    // axes with it.
    BufferAveragePane = true;
}

void SectionBufferViewer::CopyPaneSettings(PseudoSection2d &source, PseudoSection2d &target, bool axesOnly)
{
    // Axes are copied by writing the source to text and reading it back into the target.
    TextToAxis(target.chart().leftAxis(), AxisToText(source.chart().leftAxis()), true);
    TextToAxis(target.chart().bottomAxis(), AxisToText(source.chart().bottomAxis()), true);
    // The target's levels and colour settings are copied only when axesOnly is false. The
    // grid-point series style below is copied in both cases.
    if (!axesOnly) {
        PseudoSectionModel &s = source.model(), &t = target.model();
        t.LevelsFixed = s.LevelsFixed;
        t.LevelFlags = s.LevelFlags;
        t.Levels = s.Levels;
        target.TextToSettings(source.SettingsToText());
        t.BandColors = s.BandColors;
        t.LineColors = s.LineColors;
    }
    TextToSeries(target.GridPointSeries, SeriesToText(source.GridPointSeries));
    target.UpdatePicture();
}

void SectionBufferViewer::PaneSettingsChanged(PseudoSection2d *pane)
{
    const auto panes = Panes();
    // Re-entrant calls made while settings are being copied return at once, as do calls for a pane
    // not in this viewer.
    if (copying_ || !pane || std::find(panes.begin(), panes.end(), pane) == panes.end())
        return;
    copying_ = true;
    // A range the user set in an iteration pane holds for the other pages too.
    if (BufferViewMode == 3 && pane->model().UseUserRange && pane->model().UserMin < pane->model().UserMax) {
        iterationMin_ = pane->model().UserMin;
        iterationMax_ = pane->model().UserMax;
    }
    // Between the misfit pane and the others only axes are copied, either way, because its 0..100
    // % scale and colours differ from the models'.
    if (pane == FourthPane && BufferAveragePane) {
        for (PseudoSection2d *p : {FirstPane, SecondPane, ThirdPane})
            CopyPaneSettings(*pane, *p, true);
    } else {
        for (PseudoSection2d *p : panes)
            if (p != pane)
                CopyPaneSettings(*pane, *p, p == FourthPane && BufferAveragePane);
    }
    copying_ = false;
}

void SectionBufferViewer::pageChanged()
{
    // Mode 0 has a single page, so paging does nothing there.
    if (BufferViewMode == 2)
        ShowLineSections(BufferFirstItem);
    else if (BufferViewMode == 3)
        ShowBufferedSections(BufferFirstItem, false);
}

void SectionBufferViewer::PreviousPage()
{
    // The lines view never starts below 1, because entry 0 is unused.
    const int lowest = BufferViewMode == 2 ? 1 : 0;
    const int before = BufferFirstItem;
    BufferFirstItem = std::max(lowest, BufferFirstItem - 1);
    if (BufferFirstItem != before)
        pageChanged();
}

void SectionBufferViewer::NextPage()
{
    const int lowest = BufferViewMode == 2 ? 1 : 0;
    int items = 0;
    // In the lines view items includes the unused entry 0. The count comes from Lines->size() as
    // it stands.
    if (BufferViewMode == 2 && Lines)
        items = int(Lines->size());
    else if (BufferViewMode == 3 && Iterations)
        items = int(Iterations->First.size());
    const int before = BufferFirstItem;
    // Fewer than four items: the first page is the only one.
    BufferFirstItem = std::max(lowest, std::min(items - 4, BufferFirstItem + 1));
    if (BufferFirstItem != before)
        pageChanged();
}

void SectionBufferViewer::PrepareShow()
{
    setSplit(PanesSplitter);
    setSplit(UpperSplitter);
    setSplit(LowerSplitter);
    // A new showing starts with the lower panes free of the average.
    BufferAveragePane = false;
    QuantityPanel->hide();
    const QString captions[4] = {QStringLiteral("Sections from buffer"), QString(),
                                 QStringLiteral("Lines sections"), QStringLiteral("Iterations")};
    // Index 1 has an empty caption, and modes outside 0..3 keep the current title.
    if (BufferViewMode >= 0 && BufferViewMode < 4)
        setWindowTitle(captions[BufferViewMode]);
    // The buffered models have one page: their toolbar offers only the print preview.
    PageToolBar->setVisible(true);
    // The buttons live in the toolbar as widget actions, so they are hidden through their actions
    // rather than directly.
    for (QAction *a : PageToolBar->actions()) {
        QWidget *w = PageToolBar->widgetForAction(a);
        if (w == PreviousButton || w == NextButton)
            a->setVisible(BufferViewMode != 0);
    }
    PrintButton->setEnabled(bool(PrintPreview));
    // The combo offers the first-list quantity and, for Kind 0..3, the second list's quantity. Its
    // texts are the names matched in ShowBufferedSections.
    if (BufferViewMode == 3) {
        QuantityCombo->clear();
        const bool second = Iterations && Iterations->SecondParameter;
        QuantityCombo->addItem(second ? QStringLiteral("Chargeability") : QStringLiteral("Resistivity"));
        static const char *kinds[4] = {"Velocity", "Gravity", "Magnetic", "Chargeability"};
        const int kind = Iterations ? Iterations->Kind : 0;
        if (kind >= 0 && kind < 4)
            QuantityCombo->addItem(QString::fromLatin1(kinds[kind]));
        QuantityCombo->setCurrentIndex(0);
        QuantityPanel->show();
        // copyPalettes is true here, so each showing refits the colour range and retakes the main
        // palette.
        ShowBufferedSections(0, true);
    }
}

void SectionBufferViewer::showEvent(QShowEvent *e)
{
    // The base show runs first, so the splitters have their sizes when setSplit reads them.
    QDialog::showEvent(e);
    PrepareShow();
}

} // namespace qelt
