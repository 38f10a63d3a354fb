/*
 * Builds the Options > Borehole menu and keeps the document's borehole list drawn on the model
 * section. The constructor creates a BoreholeDrawer on the section's chart and hooks the section's
 * after-change callback to ColoursChanged. ColoursChanged compares a snapshot from drawingState
 * with the one saved by the last RedrawBoreholes and redraws only on a difference. The drawing_
 * flag stops a drawing from starting another one. The commands change Boreholes and then announce
 * BoreholesChanged to the document.
 */
#include "app/BoreholeCommands.h"

#include "app/FenceCommands.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace qelt
{

BoreholeCommands::BoreholeCommands(const LineCommandContext &context, QMenu *options,
                                   std::function<void()> createOrEdit)
    : Boreholes(context.Doc.BoreholesForEditors()), doc_(context.Doc), ask_(context.Ask),
      section_(context.Section), parent_(context.DialogParent)
{
    ModelSectionView &section = section_;
    drawer_ = std::make_unique<geology::BoreholeDrawer>(section.chart());
    drawer_->hintList = &Boreholes;
    // Layer hints from the drawer become both the chart's hint and the section's tooltip.
    drawer_->OnLayerHint = [&section](const QString &text, QPoint) {
        section.chart().hint = text;
        section.setToolTip(text);
    };
    menu_ = options->addMenu(QStringLiteral("Borehole"));
    menu_->addAction(QStringLiteral("Load borehole data"), [this] { LoadBoreholeData(); });
    menu_->addAction(QStringLiteral("Create/Edit borehole data"), [createOrEdit] {
        if (createOrEdit)
            createOrEdit();
    });
    menu_->addAction(QStringLiteral("Remove boreholes"), [this] { RemoveBoreholes(); });
    menu_->addAction(QStringLiteral("Set column width"), [this] { SetColumnWidth(); });
    // This assignment replaces any callback the section held before.
    section.OnAfterChangeCB = [this](SectionRenderer &) { ColoursChanged(); };
}

BoreholeCommands::~BoreholeCommands() = default;

void BoreholeCommands::CreateBoreholeSeries()
{
    drawer_->CreateBoreholeSeries(Boreholes);
}

std::vector<double> BoreholeCommands::drawingState() const
{
    ModelSectionView &section = section_;
    const Chart &chart = section.chart();
    // The order of these values matters, since ColoursChanged compares the snapshots element by
    // element.
    std::vector<double> s = {section.ColorMin,
                             section.ColorMax,
                             double(section.ScaleMode),
                             section.LinLogConstant,
                             double(section.ColorCount),
                             chart.bottomAxis().scale.cmin(),
                             chart.bottomAxis().scale.cmax(),
                             chart.leftAxis().scale.cmin(),
                             chart.leftAxis().scale.cmax(),
                             double(chart.bounds().width()),
                             double(chart.bounds().height()),
                             double(chart.chartRect().width()),
                             double(chart.chartRect().height())};
    // The colour table and the surface depths make the snapshot's length vary.
    s.insert(s.end(), section.Palette.ColorTable.begin(), section.Palette.ColorTable.end());
    s.insert(s.end(), section.SurfaceDepths.begin(), section.SurfaceDepths.end());
    return s;
}

void BoreholeCommands::ColoursChanged()
{
    if (Boreholes.empty() || drawing_)
        return;
    const std::vector<double> now = drawingState();
    // NaN counts as equal to NaN here: an unset limit is no change.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // The two-range std::equal is false when the lengths differ, so the first call, with
    // drawnWith_ still empty, always redraws.
    if (std::equal(now.begin(), now.end(), drawnWith_.begin(), drawnWith_.end(), same))
        return;
    RedrawBoreholes();
}

void BoreholeCommands::RedrawBoreholes()
{
    if (Boreholes.empty() || drawing_)
        return;
    drawing_ = true;
    ModelSectionView &section = section_;
    geology::SectionColors colours;
    // A section without nodes, or with fewer depths than nodes, counts as a flat surface at depth
    // 0.
    colours.surfaceDepth = [&section](double x) {
        return section.XNodes.empty() || section.SurfaceDepths.size() < section.XNodes.size()
                   ? 0.0
                   : InterpolateInTable(section.XNodes, section.SurfaceDepths, x);
    };
    colours.colorTable = section.Palette.ColorTable;
    colours.colorCount = section.ColorCount;
    colours.valueToColor = [&section](double v) { return section.ValueToColor(v); };
    const AxisScale &bottom = section.chart().bottomAxis().scale;
    drawer_->DrawBoreholeColumns(Boreholes, bottom.cmin(), bottom.cmax(), colours);
    // The snapshot is taken after drawing, so the callback that the drawing or the update triggers
    // finds no change.
    drawnWith_ = drawingState();
    section.update();
    drawing_ = false;
}

void BoreholeCommands::LoadBoreholeData()
{
    Prompts &ask = ask_;
    const QString name =
        ask.OpenFileName(QString(), DialogFolder(doc_), QStringLiteral("Borehole data (*.crt *.mod1d)"));
    if (name.isEmpty())
        return;
    // Read into a new list: a file that cannot be drawn leaves the boreholes shown.
    geology::arcar read = Boreholes;
    // Plan coordinates in the file place the boreholes by their projection onto the line.
    const geology::BoreholeGeo geo = LineBoreholeGeo(doc_, ask, parent_, section_);
    try {
        if (name.toLower().contains(QStringLiteral("mod1d")))
            geology::ReadMod1dBoreholes(
                name, read,
                [&ask](const QStringList &names) {
                    // A negative answer from Choice becomes index 0. value() yields an empty name
                    // for an index beyond the list.
                    return names.value(
                        std::max(0, ask.Choice(QStringLiteral("Parameters"), QString(), names, 0)));
                },
                geo);
        else
            geology::ReadCarotageFile(name, read, geo);
    } catch (const std::exception &e) {
        ask.Tell(QString::fromStdString(e.what()));
        return;
    }
    if (const std::string fault = geology::BoreholeListFault(read); !fault.empty()) {
        ask.Tell(QStringLiteral("The file %1 was not loaded.\n%2")
                     .arg(QFileInfo(name).fileName(), QString::fromStdString(fault)));
        return;
    }
    Boreholes = std::move(read);
    // The drawing objects are rebuilt for the new list before the document hears of the change.
    CreateBoreholeSeries();
    doc_.Changed(BoreholesChanged);
    if (Boreholes.empty())
        return;
    const auto text = ask.Text(QStringLiteral("Set boreholes shift"), QString(), QStringLiteral("0"));
    // A cancelled prompt parses "0".
    const double shift = geology::ParseBoreholeShift(text.value_or(QStringLiteral("0")));
    // The shift moves each borehole's position and both column edges together, so the column keeps
    // its width.
    for (geology::carotagedata &b : Boreholes) {
        b.Position += shift;
        b.ColumnLeft += shift;
        b.ColumnRight += shift;
    }
    RedrawBoreholes();
    // A second announcement covers the shift just applied.
    doc_.Changed(BoreholesChanged);
}

void BoreholeCommands::RemoveBoreholes()
{
    // The drawer's columns are removed before the list they were built from.
    drawer_->Clear();
    Boreholes.clear();
    doc_.Changed(BoreholesChanged);
    section_.update();
}

void BoreholeCommands::SetColumnWidth()
{
    if (Boreholes.empty())
        return;
    const auto text =
        ask_.Text(QStringLiteral("Set boreholes width,%"), QStringLiteral("0.1 .. 10"),
                  QString::fromStdString(FloatToTextAuto(0, 1, Boreholes.front().WidthPercent)));
    if (!text)
        return;
    const auto width = geology::ParseColumnWidth(*text);
    // A cancelled prompt or text that does not parse leaves every width unchanged.
    if (!width)
        return;
    for (geology::carotagedata &b : Boreholes)
        b.WidthPercent = *width;
    RedrawBoreholes();
    doc_.Changed(BoreholesChanged);
}

} // namespace qelt
