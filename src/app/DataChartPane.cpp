// The data chart pane: the observed and calculated curve sets, the redraw as curves or as a
// pseudo-section, the mouse on the chart and the "Data" menu.
#include "app/DataChartPane.h"
#include "app/CurveSet.h"
#include "app/DataChart.h"
#include "app/GraphicsSetupDialog.h"
#include "app/MainMenuHelp.h"
#include "chart/StyleText.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QLabel>
#include <QMargins>
#include <QMenu>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace qelt
{

namespace
{

// Passes wheel notches over the data chart to the pane; a notch over the legend is eaten.
class WheelFilter : public QObject
{
  public:
    WheelFilter(DataChartPane &pane, QObject *parent) : QObject(parent), pane_(pane) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int dy = wheel->angleDelta().y();
        if (dy == 0)
            return false;
        return pane_.ScrollLegend(wheel->position().toPoint(), dy < 0);
    }

  private:
    DataChartPane &pane_;
};

} // namespace

DataChartPane::DataChartPane(LineDocument &doc, Prompts &ask, PseudoSection2d &chart,
                             ModelSectionView &section, QLabel &readout, QWidget *dialogParent)
    : doc_(doc), ask_(ask), chart_(chart), section_(section), readout_(readout), dialogParent_(dialogParent)
{
    setUpChart();
    // Both plots keep one right edge, so that their columns line up: each leaves the room that
    // the wider of the two colour bars needs. A chart reads the other's room only when it is laid
    // out itself, so a chart whose own room changed asks the other to draw again.
    Chart &data = chart_.chart(), &below = section_.chart();
    const auto dataRoom = data.RoomBesidePlot, sectionRoom = below.RoomBesidePlot;
    if (dataRoom && sectionRoom) {
        data.RoomBesidePlot = [this, dataRoom, sectionRoom](ChartCanvas &canvas, const QRect &plot) {
            QMargins room = dataRoom(canvas, plot);
            if (std::exchange(dataRight_, room.right()) != room.right())
                section_.update();
            room.setRight(std::max(room.right(), sectionRoom(canvas, section_.chart().chartRect()).right()));
            return room;
        };
        below.RoomBesidePlot = [this, dataRoom, sectionRoom](ChartCanvas &canvas, const QRect &plot) {
            QMargins room = sectionRoom(canvas, plot);
            if (std::exchange(sectionRight_, room.right()) != room.right())
                chart_.update();
            room.setRight(std::max(room.right(), dataRoom(canvas, chart_.chart().chartRect()).right()));
            return room;
        };
    }
    // The chart's left, right and bottom margins are the section's, so that the columns line up
    // and the section's "Bottom margin" reaches both plots. The section's margins change (a user's
    // Model setup, a project's settings) at any time and it takes them at its next layout: the
    // chart takes them then too, and on every redraw of the data.
    section_.OnMarginsChanged = [this](ModelSectionView &) {
        if (takeSectionMargins())
            chart_.update();
    };
    // New data (or a new line) redraw everything, and so does a new mesh, whose distance range
    // the chart shares; a new model brings new calculated data.
    listener_ = doc_.Subscribe([this](std::uint32_t changes) {
        if (changes & (SoundingsChanged | MeshChanged))
            PlotObservedData();
        else if (changes & ModelChanged)
            PlotCalculatedData();
    });
}

DataChartPane::~DataChartPane()
{
    doc_.Unsubscribe(listener_);
    section_.OnMarginsChanged = nullptr;
}

bool DataChartPane::takeSectionMargins()
{
    Chart &c = chart_.chart();
    const QMargins section(section_.MarginLeft, 0, section_.MarginRight, section_.MarginBottom);
    if (QMargins(c.marginLeft, 0, c.marginRight, c.marginBottom) == section)
        return false;
    c.marginLeft = section.left();
    c.marginRight = section.right();
    c.marginBottom = section.bottom();
    c.invalidate();
    return true;
}

bool DataChartPane::CurvesShown() const
{
    return !CurvesItem || CurvesItem->isChecked();
}

std::vector<bool> DataChartPane::ShownCurves() const
{
    std::vector<bool> shown;
    for (const LineSeries *series : observed_->Series)
        shown.push_back(series->active);
    return shown;
}

void DataChartPane::setUpChart()
{
    Chart &c = chart_.chart();
    // Trim the pseudo-section's boundary triangles in the logarithmic vertical scale.
    chart_.model().TrimMode = 2;
    c.legend.resizeChart = false;
    // Ctrl + left drag on the plot measures a distance.
    c.MeasuringEnabled = true;

    observed_ = std::make_unique<multigraph>();
    observed_->chart = &c;
    observed_->SetDefaults();
    calculated_ = std::make_unique<multigraph>();
    calculated_->chart = &c;
    calculated_->SetDefaults();
    // Calculated data: a dashed line of double width without pointers, told apart from the
    // observed points on their thin line.
    {
        LineSeries calculated;
        TextToSeries(&calculated, calculated_->StyleText);
        calculated.LinePen.style = PenLineStyle::Dash;
        calculated.LinePen.width = 2;
        calculated.pointer.visible = false;
        calculated_->StyleText = calculated_->DefaultStyleText = SeriesToText(&calculated);
    }
    for (multigraph *set : {observed_.get(), calculated_.get()})
        set->OnSeriesOptions = [this](multigraph &m) { ShowCurveSetup(m); };
    clicks_ =
        std::make_unique<CurveMouse>(doc_.LineForEditors(), *observed_, *calculated_, doc_.PlottedQuantity());

    c.OnMouseMove = [this](Chart &chart, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        MouseMoved(p);
        chart.cancelMouse = false; // the read-out does not handle the move
    };
    c.OnMouseUp = [this](Chart &chart, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
        const bool held = clicks_->SingleCurveHeld;
        MouseReleased(button);
        chart.cancelMouse = held; // a zoom or pan still finishes after other releases
    };
    chart_.installEventFilter(new WheelFilter(*this, &chart_));
}

void DataChartPane::BuildDataMenu(QMenu *data)
{
    connect(data, &QMenu::aboutToShow, this, [this] { UpdateDataMenu(); });
    auto *modes = new QActionGroup(data);
    CurvesItem = data->addAction(QStringLiteral("Graphics plot"), this, [this] { ShowCurves(); });
    PseudoSectionItem =
        data->addAction(QStringLiteral("Pseudo section"), this, [this] { ShowPseudoSection(); });
    for (QAction *a : {CurvesItem, PseudoSectionItem}) {
        a->setCheckable(true);
        a->setData(MenuSwitchTag); // switching the view keeps the menu open
        modes->addAction(a);
    }
    CurvesItem->setStatusTip(QStringLiteral("Data as curves, one per channel"));
    PseudoSectionItem->setStatusTip(QStringLiteral("Data as a contoured pseudo-section"));
    CurvesItem->setChecked(true);
    data->addSeparator();
    auto *quantities = new QActionGroup(data);
    AmplitudeItem = data->addAction(QStringLiteral("Amplitude"), this, [this] { ShowAmplitude(); });
    PhaseItem = data->addAction(QStringLiteral("Phase(deg)"), this, [this] { ShowPhase(); });
    for (QAction *a : {AmplitudeItem, PhaseItem}) {
        a->setCheckable(true);
        quantities->addAction(a);
    }
    AmplitudeItem->setChecked(true);
    data->addSeparator();
    GraphicsSetupItem =
        data->addAction(QStringLiteral("Graphics setting"), this, [this] { ShowGraphicsSetup(); });
}

void DataChartPane::PlotObservedData()
{
    PseudoSection2d &view = chart_;
    Chart &c = view.chart();
    const Chart &sec = section_.chart();
    Axis &left = c.leftAxis(), &bottom = c.bottomAxis();

    // The same horizontal layout as the model section below, so that columns line up.
    c.marginUnits = MarginUnits::Pixels;
    for (Axis *a : {&left, &bottom, &c.rightAxis()})
        a->LabelsSize = 1;
    left.HtmlTitle = true;
    left.FixedLogFormat = true;
    left.TitlePlacement = 1;
    bottom.StartPosition = sec.bottomAxis().StartPosition;
    bottom.EndPosition = sec.bottomAxis().EndPosition;
    bottom.LabelsSeparation = sec.bottomAxis().LabelsSeparation;
    // The section's margins as it holds them now, not as its chart last took them: the section
    // takes new ones (Model setup's, a project's) only at its next layout.
    takeSectionMargins();
    // Room for the left axis' title two lines above the plot, clear of the top label.
    const int titleRow = QFontMetrics(c.title.font.toQFont()).height() + 4;
    c.marginTop = std::max(10, 2 * QFontMetrics(left.titleFont.toQFont()).height() + 3 - titleRow);
    bottom.title = QStringLiteral("Distance, m");
    bottom.LabelsSize = 0;
    const AxisScale &sb = sec.bottomAxis().scale;
    if (section_.HasModel() && sb.cmax() > sb.cmin()) {
        bottom.SetRange(sb.cmin(), sb.cmax());
    } else {
        // No mesh yet (the mesh constructor was cancelled): the data's own range, not the
        // empty section's.
        bottom.scale.Automatic = bottom.scale.AutomaticMinimum = bottom.scale.AutomaticMaximum = true;
    }

    multigraph &obs = *observed_;
    if (CurvesShown()) {
        obs.Count = doc_.Line().ChannelCount();
        view.ImageTool->active = false;
        view.RangeSeries->active = false;
        view.GridPointSeries->clear();
        c.legend.visible = true;
        left.scale.RoundedLimits = true;
        left.scale.Inverted = false;
        const DataChartTexts t = CurveTexts(doc_.Line(), doc_.PlottedQuantity());
        left.scale.Logarithmic = t.logarithmic;
        left.title = t.axisTitle;
        c.title.text = t.chartTitle;

        obs.Rebuild();
        for (std::size_t k = 0; k < obs.Series.size(); ++k)
            obs.Series[k]->title = ChannelCaption(doc_.Line(), int(k));
        for (LineSeries *s : obs.Series) {
            s->ErrorGates = true;
            s->active = true;
            s->order = ValueOrder::None;
            s->OnGetPointerStyle = [this](const LineSeries &series, int i) {
                return DataPointStyle(doc_.Line(), doc_.PlottedQuantity(), series, i);
            };
            s->onClick = [this](Series &series, int i, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint) {
                SeriesClicked(series, i, b, m);
            };
        }
        for (LineSeries *s : calculated_->Series)
            s->onClick = [this](Series &series, int i, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint) {
                SeriesClicked(series, i, b, m);
            };
        FillCurves(doc_.Line(), doc_.PlottedQuantity(), obs);
        FillCalculatedCurves();
        clicks_->LegendPosition = 0;
        c.legend.firstItem = 0;
        left.AdjustAxisLimits();
    } else {
        const int before = view.model().VertexCount;
        c.legend.visible = false;
        obs.ClearAll();
        FillCalculatedCurves();
        view.ImageTool->active = true;
        view.RangeSeries->active = true;
        view.ImageTool->series = view.RangeSeries;
        left.scale.RoundedLimits = false;
        left.scale.Logarithmic = true;
        const DataChartTexts t = SectionTexts(doc_.Line(), doc_.PlottedQuantity());
        left.scale.Inverted = t.inverted;
        left.title = t.axisTitle;
        c.title.text = t.chartTitle;
        view.ColorBarTitle = t.colorBarTitle;
        view.model().LogScale = t.logScale;
        FillSectionVertices(doc_.Line(), doc_.PlottedQuantity(), view.model());
        view.BuildSection(view.model().VertexCount != before);
        view.UpdateLevels();
        view.UpdatePicture();
        // Too few data for a triangle (or all on one vertical): no picture, so that the one of
        // earlier data does not stay.
        if (view.model().TriangleCount < 1) {
            view.ImageTool->active = false;
            view.RangeSeries->clear();
        }
    }
    c.invalidate();
    view.update();
    // The section below leaves the room of this chart's colour bar too.
    section_.update();
}

void DataChartPane::FillCalculatedCurves()
{
    multigraph &calc = *calculated_;
    const bool any = std::any_of(doc_.Line().Soundings.begin(), doc_.Line().Soundings.end(),
                                 [](const rxtx &s) { return !s.Calculated[0].empty(); });
    Chart &c = chart_.chart();
    if (calculatedKey_) {
        c.removeSeries(calculatedKey_);
        calculatedKey_ = nullptr;
    }
    const DataChartTexts texts = CurveTexts(doc_.Line(), doc_.PlottedQuantity());
    if (!any || !CurvesShown()) {
        calc.ClearAll();
        if (CurvesShown())
            c.title.text = texts.chartTitle;
        return;
    }
    c.title.text = FitTitle(texts.chartTitle);
    if (calc.Count != doc_.Line().ChannelCount() ||
        calc.Series.size() != std::size_t(doc_.Line().ChannelCount())) {
        calc.Count = doc_.Line().ChannelCount();
        calc.Rebuild();
    }
    FillCurves(doc_.Line(), doc_.PlottedQuantity(), calc, true);
    // A calculated curve is shown with its observed twin, and is not listed in the legend on its
    // own: one entry after the channels stands for all of them, in the curves' line style.
    const multigraph &obs = *observed_;
    for (std::size_t j = 0; j < calc.Series.size(); ++j) {
        calc.Series[j]->active = j < obs.Series.size() ? obs.Series[j]->active : true;
        calc.Series[j]->showInLegend = false;
    }
    auto key = std::make_unique<LineSeries>();
    if (!calc.Series.empty())
        key->LinePen = calc.Series.front()->LinePen;
    key->LinePen.color = ColorBlack;
    key->pointer.visible = false;
    key->title = QStringLiteral("Calculated");
    key->showInLegend = true;
    calculatedKey_ = c.addSeries(std::move(key));
}

void DataChartPane::PlotCalculatedData()
{
    FillCalculatedCurves();
    chart_.chart().invalidate();
    chart_.update();
}

void DataChartPane::SeriesClicked(Series &series, int index, Qt::MouseButton button,
                                  Qt::KeyboardModifiers mods)
{
    // Shift + right click is the chart's series-options gesture: left to the chart.
    if (button == Qt::RightButton && (mods & Qt::ShiftModifier)) {
        chart_.chart().cancelMouse = false;
        return;
    }
    clicks_->Click(&series, index, button);
    if (button == Qt::LeftButton)
        chart_.chart().legend.firstItem = clicks_->LegendPosition;
    chart_.update();
}

void DataChartPane::MouseReleased(Qt::MouseButton button)
{
    const bool held = clicks_->SingleCurveHeld;
    clicks_->Release(button);
    if (held) {
        chart_.chart().leftAxis().AdjustAxisLimits();
        chart_.update();
    }
}

void DataChartPane::MouseMoved(QPoint p)
{
    Chart &c = chart_.chart();
    // Over the legend the window takes the focus, so that the wheel reaches the chart.
    if (c.legend.visible && c.legend.rect().contains(p)) {
        if (QWidget *w = chart_.window()->focusWidget())
            w->clearFocus();
        chart_.setFocus();
    }
    chart_.SectionMouseMove(p.x(), p.y());
    if (c.series().empty() || c.chartRect().isEmpty())
        return;
    const Series &first = *c.series().front();
    const double x = c.axis(first.horizAxis).scale.PosToValue(p.x());
    const double y = c.axis(first.vertAxis).scale.PosToValue(p.y());
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    readout_.setText(QStringLiteral("X: ") + QString::fromStdString(FloatToTextAuto(0, 1, x)) +
                     QStringLiteral(" Y: ") + QString::fromStdString(FloatToTextAuto(2, 1, y)));
}

bool DataChartPane::ScrollLegend(QPoint p, bool down)
{
    Chart &c = chart_.chart();
    if (!c.legend.visible || !c.legend.rect().contains(p))
        return false;
    // The channels slide; the calculated curves' entry is not one of them.
    const int items = int(c.legend.items(c).size()) - (calculatedKey_ && calculatedKey_->active ? 1 : 0);
    clicks_->Wheel(down, items);
    c.legend.firstItem = clicks_->LegendPosition;
    chart_.update();
    return true;
}

void DataChartPane::UpdateDataMenu()
{
    if (!AmplitudeItem)
        return; // no menu yet
    const auto [first, second] = QuantityCaptions(doc_.Line());
    AmplitudeItem->setText(first);
    PhaseItem->setText(second);
    AmplitudeItem->setChecked(doc_.PlottedQuantity() == 0);
    PhaseItem->setChecked(doc_.PlottedQuantity() == 1);
    PhaseItem->setVisible(true);
}

void DataChartPane::setQuantity(int quantity)
{
    doc_.Edit(SoundingsChanged, [quantity](LineContents &c) { c.PlottedQuantity = quantity; });
    UpdateDataMenu();
}

void DataChartPane::ShowAmplitude()
{
    setQuantity(0);
}

void DataChartPane::ShowPhase()
{
    setQuantity(1);
}

void DataChartPane::ShowCurves()
{
    CurvesItem->setChecked(true);
    PseudoSectionItem->setChecked(false);
    PlotObservedData();
}

void DataChartPane::ShowPseudoSection()
{
    PseudoSectionItem->setChecked(true);
    CurvesItem->setChecked(false);
    PlotObservedData();
}

void DataChartPane::ShowGraphicsSetup()
{
    ShowCurveSetup(*observed_);
}

void DataChartPane::ShowCurveSetup(multigraph &set)
{
    GraphicsSetupDialog dialog(dialogParent_);
    dialog.SetPrompts(ask_);
    dialog.Multigraph = &set;
    dialog.LoadFromMultigraph();
    ask_.RunDialog(dialog);
}

} // namespace qelt
