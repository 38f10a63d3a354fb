/*
 * Shows a layered start model beside the section's statistics: a chart of value against depth and
 * a six-column layer table. On the chart, the model's value, minimum and maximum are staircase
 * curves over two shaded bands. Model holds all the data, and every edit path first changes Model,
 * then refills the table through fillColumn and redraws through DrawModelCurves. The edit paths
 * are typed cells, pasted lines, the layer count, the profile buttons and dragging a curve's
 * vertical or horizontal segment. The filling_ flag mutes the table and spin box signals while the
 * code writes them itself, so refills do not re-enter the edit handlers. OpenStartModelDialog
 * keeps one dialog per parent and, after Apply, writes the model into the document in one edit.
 */
#include "app/StartModelDialog.h"

#include "chart/ChartView.h"
#include "chart/Series.h"
#include "linefiles/TextFile.h"
#include "modelsection/ModelSectionView.h"
#include "platform/ColorInt.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>

#include <cmath>
#include <limits>
#include <memory>

namespace qelt
{

namespace
{

// These captions are in column order, and column numbers 0 to 5 passed to CellText, CanEditCell
// and ValidateCell follow the same order.
const char *const Headers[] = {"#", "Z", "H", "P", "min", "max"};
const QString LimitsCaption = QStringLiteral("          Set limites +/-, %");

// Draws a staircase band between two per-row value lists over the section's depth nodes.
void drawBand(QPainter &p, const Chart &chart, const arofdoubleM &depths, const arofdoubleM &lower,
              const arofdoubleM &upper, const QColor &color)
{
    const AxisScale &xs = chart.bottomAxis().scale, &zs = chart.leftAxis().scale;
    const std::size_t rows = lower.size();
    // A band of rows layers needs rows + 1 depth nodes and rows values in each list; any other
    // sizes draw nothing.
    if (rows == 0 || depths.size() != rows + 1 || upper.size() != rows)
        return;
    // The last layer is drawn down to the bottom of the visible depth range rather than to its
    // last node. Taking the larger of cmin and cmax works whichever order the inverted scale
    // reports them in.
    const double zmax = std::max(zs.cmin(), zs.cmax());
    QPolygonF poly;
    // The polygon goes down the lower list, with two points per row, then back up the upper list
    // in reverse, so it closes into one band. With two rows the points are (lower0,d0),
    // (lower0,d1), (lower1,d1), (lower1,zmax), (upper1,zmax), (upper1,d1), (upper0,d1),
    // (upper0,d0).
    for (std::size_t i = 0; i < rows; ++i) {
        const double bottom = i + 1 == rows ? zmax : depths[i + 1];
        poly << QPointF(xs.ValueToPos(lower[i]), zs.ValueToPos(depths[i]))
             << QPointF(xs.ValueToPos(lower[i]), zs.ValueToPos(bottom));
    }
    for (std::size_t i = rows; i-- > 0;) {
        const double bottom = i + 1 == rows ? zmax : depths[i + 1];
        poly << QPointF(xs.ValueToPos(upper[i]), zs.ValueToPos(bottom))
             << QPointF(xs.ValueToPos(upper[i]), zs.ValueToPos(depths[i]));
    }
    QColor fill = color;
    fill.setAlphaF(0.2); // 80 % transparent
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(poly);
}

// This replaces the series with one point per curve entry. Shown is read with the same index as
// Points, so it must be at least as long.
void setCurve(LineSeries &s, const StartModelCurve &c)
{
    s.clear();
    // Hidden points are not finite, which breaks the line on both sides of them.
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < c.Points.size(); ++i)
        s.addXY(c.Shown[i] ? c.Points[i].first : gap, c.Points[i].second);
}

} // namespace

StartModelDialog::StartModelDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Start model and constraints"));
    setObjectName(QStringLiteral("StartModelDialog"));

    ModelChart = new ChartView(this);
    Chart &chart = ModelChart->chart();
    chart.title.text = QStringLiteral("Distribution p vs depth");
    chart.legend.visible = false;
    chart.allowZoom = false;
    chart.panning = PanningMode::None;
    // Depth grows downwards on the chart.
    chart.leftAxis().scale.Inverted = true;
    chart.leftAxis().title = QStringLiteral("z,m");
    // ValueOrder::None keeps the points in the order they were added, which the staircase needs
    // because its x values go back and forth.
    auto line = [&chart](std::int32_t color) {
        auto s = std::make_unique<LineSeries>();
        s->order = ValueOrder::None;
        s->SeriesColor = color;
        s->LinePen.width = 2;
        s->showInLegend = false;
        return chart.addSeries(std::move(s));
    };
    ValueCurve = line(ColorBlack);
    MinCurve = line(0x008000);
    MaxCurve = line(0xFF0000); // blue (red in the low byte)
    // This invisible series only stretches the axes. updateAxes places its two points at the value
    // extent and the deepest depth, and AdjustAxisLimits then covers them.
    auto extent = std::make_unique<PointSeries>();
    extent->pointer.visible = false;
    extent->showInLegend = false;
    extent->IgnoreMouse = true;
    ExtentSeries = chart.addSeries(std::move(extent));
    // The bands are painted after the series and clipped to the plot area. Yellow spans each row's
    // minimum to maximum, and blue spans the lower to upper limits. Nothing is painted until a
    // section with matching sizes is loaded.
    chart.OnAfterDraw = [this](Chart &c, ChartCanvas &canvas) {
        if (Model.SectionDepthNodes.size() != Model.RowMean.size() + 1)
            return;
        QPainter &p = canvas.painter();
        p.save();
        p.setClipRect(c.chartRect());
        drawBand(p, c, Model.SectionDepthNodes, Model.RowMin, Model.RowMax, Qt::yellow);
        drawBand(p, c, Model.SectionDepthNodes, Model.RowLower, Model.RowUpper, Qt::blue);
        p.restore();
    };
    // cancelMouse is set only when the press started a drag of a curve segment.
    chart.OnMouseDown = [this](Chart &c, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) {
        if (b == Qt::LeftButton)
            chartMouseDown(p);
        c.cancelMouse = DragKind != -1;
    };
    chart.OnMouseMove = [this](Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        chartMouseMove(p);
    };
    // Any button release ends the drag.
    chart.OnMouseUp = [this](Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { DragKind = -1; };
    // Tracking makes moves without a pressed button reach chartMouseMove, which sets the sizing
    // cursor.
    ModelChart->setMouseTracking(true);
    ModelChart->setMinimumSize(360, 420);

    // The table starts with two rows, and setRowCount resizes it to the model's layer count.
    LayerTable = new QTableWidget(2, 6, this);
    LayerTable->verticalHeader()->hide();
    LayerTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int c = 0; c < 6; ++c)
        LayerTable->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(Headers[c])));
    // The row number is passed on shifted by one, which is the form CellEdited expects.
    connect(LayerTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!filling_)
            CellEdited(item->row() + 1, item->column(), item->text());
    });

    LayerCountSpin = new QSpinBox(this);
    LayerCountSpin->setRange(1, 300);
    LayerCountSpin->setPrefix(QStringLiteral("Number of layers: "));
    connect(LayerCountSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            LayerCountChanged(v);
    });
    LimitsCheck = new QCheckBox(this);
    LimitsCheck->setChecked(true);
    // The check state and the limits text go straight into the model on each change, and
    // LoadFromSection reads them back when it reloads.
    connect(LimitsCheck, &QCheckBox::toggled, this, [this](bool on) { Model.LimitsOn = on; });
    LimitsEdit = new QLineEdit(QStringLiteral("0"), this);
    // Pasting is for the table only: the limits field takes typed text (no paste key, no menu).
    LimitsEdit->installEventFilter(this);
    LimitsEdit->setContextMenuPolicy(Qt::NoContextMenu);
    connect(LimitsEdit, &QLineEdit::textEdited, this,
            [this](const QString &t) { Model.LimitsText = t.toStdString(); });
    LimitsLabel = new QLabel(LimitsCaption, this);
    BandProfileButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    BandProfileButton->setToolTip(QStringLiteral("Section profile with the mean deviation band as limits"));
    MinMaxProfileButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), QString(), this);
    MinMaxProfileButton->setToolTip(
        QStringLiteral("Section profile with the row minimum and maximum as limits"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyToSection(); });
    connect(BandProfileButton, &QPushButton::clicked, this, [this] { LoadBandProfile(); });
    connect(MinMaxProfileButton, &QPushButton::clicked, this, [this] { LoadMinMaxProfile(); });

    auto *grid = new QGridLayout(this);
    // The chart spans all four grid rows in column 0 and takes the stretch, while the controls
    // share columns 1 to 5.
    grid->addWidget(ModelChart, 0, 0, 4, 1);
    grid->addWidget(LayerTable, 0, 1, 1, 5);
    grid->addWidget(LayerCountSpin, 1, 1, 1, 5);
    grid->addWidget(LimitsCheck, 2, 1);
    grid->addWidget(LimitsLabel, 2, 2);
    grid->addWidget(LimitsEdit, 2, 3);
    grid->addWidget(BandProfileButton, 2, 4);
    grid->addWidget(MinMaxProfileButton, 2, 5);
    grid->addWidget(ApplyButton, 3, 1, 1, 5);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 0);
}

void StartModelDialog::LoadFromSection(const ModelSection &section)
{
    // The floor and ceiling are reset before TakeSection on every opening.
    Model.ValueFloor = 0.001;
    Model.ValueCeiling = 1000000.0;
    Model.TakeSection(section);
    // The limits options carry over from the previous opening through the widgets. They are pushed
    // into the model before LoadStartModel, and the field then shows the model's text, which
    // LoadStartModel may have rewritten.
    Model.LimitsOn = LimitsCheck->isChecked();
    Model.LimitsText = LimitsEdit->text().toStdString();
    Model.LoadStartModel();
    LimitsEdit->setText(QString::fromStdString(Model.LimitsText));
    LimitsLabel->setText(LimitsCaption);
    Chart &chart = ModelChart->chart();
    chart.bottomAxis().scale.RoundedLimits = true;
    // The value axis is logarithmic, which is why updateAxes only gives it a positive extent.
    chart.bottomAxis().setLogarithmic(true);
    FillAllColumns();
    DrawModelCurves();
}

void StartModelDialog::setRowCount()
{
    // Without the flag, setRowCount and setValue would fire LayerCountChanged and itemChanged for
    // values that came from the model itself.
    filling_ = true;
    LayerTable->setRowCount(Model.StartLayerCount);
    // The maximum is raised when the model already has more than 300 layers, so setValue is not
    // clamped below the count.
    LayerCountSpin->setMaximum(std::max(300, Model.StartLayerCount));
    LayerCountSpin->setValue(Model.StartLayerCount);
    filling_ = false;
}

void StartModelDialog::fillColumn(int column)
{
    filling_ = true;
    for (int layer = 0; layer < Model.StartLayerCount; ++layer) {
        QTableWidgetItem *item = LayerTable->item(layer, column);
        // Items are created the first time their row is filled, and later calls only change their
        // text and flags.
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            LayerTable->setItem(layer, column, item);
        }
        item->setText(QString::fromStdString(Model.CellText(column, layer)));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Cells the model does not allow to be edited stay selectable but are not editable.
        if (Model.CanEditCell(column, layer))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
    }
    filling_ = false;
}

void StartModelDialog::FillAllColumns()
{
    setRowCount();
    for (int c = 0; c < 6; ++c)
        fillColumn(c);
}

void StartModelDialog::updateAxes()
{
    ExtentSeries->clear();
    // The extent points are placed only for a positive, non-empty value range; otherwise the axes
    // fit the curves alone.
    const auto [lo, hi] = Model.ValueExtent();
    const double deepest = Model.SectionDepthNodes.empty() ? 1.0 : Model.SectionDepthNodes.back();
    if (lo < hi && lo > 0) {
        ExtentSeries->addXY(lo, 0.0);
        // Depth spans from 0 to the deeper of the section's last node and the model's last
        // boundary plus 0.1. This reads StartLayerDepths.back(), so the model needs at least one
        // depth.
        ExtentSeries->addXY(hi, std::max(deepest, Model.StartLayerDepths.back() + 0.1));
    }
    ModelChart->chart().bottomAxis().AdjustAxisLimits();
    ModelChart->chart().leftAxis().AdjustAxisLimits();
    ModelChart->chart().invalidate();
}

void StartModelDialog::DrawModelCurves()
{
    StartModelCurve values, minima, maxima;
    Model.ModelCurves(values, minima, maxima);
    setCurve(*ValueCurve, values);
    setCurve(*MinCurve, minima);
    setCurve(*MaxCurve, maxima);
    updateAxes();
}

bool StartModelDialog::CellEdited(int row, int column, const QString &text)
{
    // The row is 1-based, so row 1 is layer 0.
    const int layer = row - 1;
    const bool ok = Model.ValidateCell(column, layer, text.toStdString());
    if (ok) {
        // Depths and thicknesses follow each other; limits come in pairs.
        for (int c = 0; c < 6; ++c)
            fillColumn(c);
        DrawModelCurves();
    } else {
        fillColumn(column); // the previous text back
    }
    return ok;
}

void StartModelDialog::LayerCountChanged(int count)
{
    // With no current row, the layer count change is made at layer 0.
    const int current = std::max(LayerTable->currentRow(), 0);
    Model.ChangeLayerCount(count, current);
    FillAllColumns();
    DrawModelCurves();
}

void StartModelDialog::loadProfile(bool minMax)
{
    // True takes each row's minimum and maximum as the limits, and false takes the mean deviation
    // band, matching the two buttons.
    Model.LoadSectionProfile(minMax);
    FillAllColumns();
    DrawModelCurves();
}

void StartModelDialog::ApplyToSection()
{
    // The rows are built before accept, so the model is complete when OpenStartModelDialog reads
    // dialog->Model.
    Model.ModelToCellRows();
    accept();
}

void StartModelDialog::PasteIntoColumn(const QString &text)
{
    // Pasting starts at the current cell, and without a current cell nothing is pasted.
    const int column = LayerTable->currentColumn();
    const int first = LayerTable->currentRow();
    if (column < 0 || first < 0)
        return;
    const QStringList lines = TextFile::SplitLines(text);
    // Never more rows than layers: the rest of the clipboard is dropped.
    for (int i = 0; i < lines.size() && first + i < Model.StartLayerCount; ++i) {
        const int layer = first + i;
        if (!Model.CanEditCell(column, layer))
            continue;
        // Only the first tab-separated field of each line is used, trimmed, so "12.5\t3" writes
        // 12.5. A refused line keeps the cell's old value, and the following lines still go on.
        Model.ValidateCell(column, layer, lines[i].section(QLatin1Char('\t'), 0, 0).trimmed().toStdString());
    }
    for (int c = 0; c < 6; ++c)
        fillColumn(c);
    DrawModelCurves();
}

void StartModelDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste)) {
        // Always taken by the window; only the table pastes.
        if (LayerTable->hasFocus())
            PasteIntoColumn(QApplication::clipboard()->text());
        return;
    }
    QDialog::keyPressEvent(e);
}

bool StartModelDialog::eventFilter(QObject *watched, QEvent *event)
{
    // ShortcutOverride is caught as well, so the line edit cannot take the paste shortcut before
    // it turns into a key press. Either way the event stops here and the field is unchanged.
    if (watched == LimitsEdit &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void StartModelDialog::chartMouseDown(QPoint p)
{
    // Segments are tested curve by curve and the first hit wins. A vertical segment hit within 3
    // pixels of its x, inside its y span, starts a value drag. A horizontal segment hit the same
    // way starts a boundary drag.
    DragKind = -1;
    Chart &chart = ModelChart->chart();
    const AxisScale &xs = chart.bottomAxis().scale, &zs = chart.leftAxis().scale;
    for (LineSeries *s : {ValueCurve, MinCurve, MaxCurve}) {
        for (int k = 0; k + 1 < s->count(); ++k) {
            // Segments touching a hidden point are skipped, because that point's x is NaN.
            if (!std::isfinite(s->xValue(k)) || !std::isfinite(s->xValue(k + 1)))
                continue;
            const double x0 = xs.ValueToPos(s->xValue(k)), x1 = xs.ValueToPos(s->xValue(k + 1));
            const double y0 = zs.ValueToPos(s->yValue(k)), y1 = zs.ValueToPos(s->yValue(k + 1));
            // A segment counts as vertical when its ends round to the same pixel column, and as
            // horizontal when they round to the same pixel row.
            if (std::lround(x0) == std::lround(x1) && p.y() >= std::min(y0, y1) &&
                p.y() <= std::max(y0, y1) && std::fabs(p.x() - x0) < 3) {
                DragKind = 0;
                // Vertical segment k drags value index k / 2, and horizontal segment k drags
                // boundary k / 2 + 1. For example, vertical k = 4 gives 2, and horizontal k = 3
                // gives 1 + 1 = 2.
                DragIndex = k / 2;
            } else if (std::lround(y0) == std::lround(y1) && p.x() >= std::min(x0, x1) &&
                       p.x() <= std::max(x0, x1) && std::fabs(p.y() - y0) < 3) {
                DragKind = 1;
                DragIndex = k / 2 + 1;
            }
            if (DragKind != -1) {
                DragSeries = s;
                return;
            }
        }
    }
}

int StartModelDialog::nearestSegmentKind(QPoint p) const
{
    // Horizontal segments whose x span holds the pointer by their vertical distance, vertical
    // ones whose y span holds it by their horizontal distance.
    const Chart &chart = ModelChart->chart();
    const AxisScale &xs = chart.bottomAxis().scale, &zs = chart.leftAxis().scale;
    // Unlike chartMouseDown, every segment is looked at and the closest one wins. 10000 only
    // starts the search.
    double best = 10000;
    int kind = -1;
    for (const LineSeries *s : {ValueCurve, MinCurve, MaxCurve})
        for (int k = 0; k + 1 < s->count(); ++k) {
            if (!std::isfinite(s->xValue(k)) || !std::isfinite(s->xValue(k + 1)))
                continue;
            const double x0 = xs.ValueToPos(s->xValue(k)), x1 = xs.ValueToPos(s->xValue(k + 1));
            const double y0 = zs.ValueToPos(s->yValue(k)), y1 = zs.ValueToPos(s->yValue(k + 1));
            if (std::lround(y0) == std::lround(y1) && p.x() >= std::min(x0, x1) &&
                p.x() <= std::max(x0, x1) && std::fabs(p.y() - y0) < best) {
                best = std::fabs(p.y() - y0);
                kind = 1;
            } else if (std::lround(x0) == std::lround(x1) && p.y() >= std::min(y0, y1) &&
                       p.y() <= std::max(y0, y1) && std::fabs(p.x() - x0) < best) {
                best = std::fabs(p.x() - x0);
                kind = 0;
            }
        }
    return best < 3 ? kind : -1;
}

void StartModelDialog::chartMouseMove(QPoint p)
{
    Chart &chart = ModelChart->chart();
    if (DragKind == -1) {
        // Over a curve: the sizing cursor of the line under the pointer.
        const int kind = nearestSegmentKind(p);
        ModelChart->setCursor(kind == 1   ? Qt::SizeVerCursor
                              : kind == 0 ? Qt::SizeHorCursor
                                          : Qt::ArrowCursor);
        return;
    }
    const double value = chart.bottomAxis().scale.PosToValue(p.x());
    const double depth = chart.leftAxis().scale.PosToValue(p.y());
    bool changed = false;
    if (DragKind == 0) {
        // DragSeries is always one of the three curves, and DragValue tells them apart by 0, 1 and
        // 2.
        const int curve = DragSeries == ValueCurve ? 0 : DragSeries == MinCurve ? 1 : 2;
        changed = Model.DragValue(curve, DragIndex, value);
    } else {
        const AxisScale &zs = chart.leftAxis().scale;
        // A boundary drag is bounded by the bottom of the visible depth range.
        changed = Model.DragBoundary(DragIndex, depth, std::max(zs.cmin(), zs.cmax()));
    }
    // When the model refuses the move, nothing is refilled or redrawn.
    if (!changed)
        return;
    const AxisScale &xs = chart.bottomAxis().scale, &zs = chart.leftAxis().scale;
    // The limits are read before the redraw to tell whether updateAxes rescaled the chart.
    const double x0 = xs.cmin(), x1 = xs.cmax(), z0 = zs.cmin(), z1 = zs.cmax();
    for (int c = 0; c < 6; ++c)
        fillColumn(c);
    DrawModelCurves();
    // When the axes took a new range, the pointer follows the dragged line to its new place.
    if (xs.cmin() != x0 || xs.cmax() != x1 || zs.cmin() != z0 || zs.cmax() != z1) {
        // Only the dragged direction is snapped: a value drag moves the pointer in x, and a
        // boundary drag moves it in y.
        const QPoint at(DragKind == 0 ? int(std::lround(xs.ValueToPos(value))) : p.x(),
                        DragKind == 1 ? int(std::lround(zs.ValueToPos(depth))) : p.y());
        QCursor::setPos(ModelChart->mapToGlobal(at));
    }
}

void OpenStartModelDialog(const LineCommandContext &context)
{
    ModelSectionView &section = context.Section;
    if (!section.HasModel())
        return; // no section to take a model from
    if (RefusedWhileInverting(context.Doc, context.Ask))
        return;
    QWidget *owner = context.DialogParent;
    // The dialog is found by object name among the parent's children, so the model and limits
    // survive between openings. With no parent, the dialog lives only for this call.
    auto *dialog = owner ? owner->findChild<StartModelDialog *>(QStringLiteral("StartModelDialog")) : nullptr;
    std::unique_ptr<StartModelDialog> own;
    if (!dialog) {
        dialog = new StartModelDialog(owner);
        if (!owner)
            own.reset(dialog);
    }
    dialog->LoadFromSection(section);
    // The run may have started while the dialog was open.
    if (context.Ask.RunDialog(*dialog) != QDialog::Accepted ||
        RefusedWhileInverting(context.Doc, context.Ask))
        return;
    // Applying the model to the inversion settings and redrawing the section happen inside one
    // document edit flagged as both a model and a settings change.
    context.Doc.Edit(ModelChanged | SettingsChanged, [&](LineContents &c) {
        ApplyStartModel(dialog->Model, section, c.Inversion);
        RedrawSectionModel(section);
    });
}

} // namespace qelt
