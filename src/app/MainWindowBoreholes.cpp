/*
 * Loads borehole logs into a list, draws them as coloured columns over the 2D model section, and
 * adds a Borehole submenu to the options menu. The constructor wires a BoreholeDrawer to the
 * section's chart and hooks the section's after-change callback, so each section change redraws
 * the columns through RedrawBoreholes. Loading fills Boreholes, creates the drawer's series,
 * applies a user-given shift, then redraws; removing clears both the drawer and the list. File,
 * text and parameter prompts go through the ChooseFile, InputText and ChooseParameter functors,
 * which the constructor sets to Qt dialogs and the handlers test before calling.
 */
#include "app/MainWindowBoreholes.h"

#include "app/MainWindow.h"
#include "app/MainWindowGeology.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/supermath2d.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

namespace qelt
{

BoreholeCommands::BoreholeCommands(TForm1 &window) : window_(window)
{
    TTModelSection2d &section = *window_.TModelSection2d1();
    drawer_ = std::make_unique<geology::BoreholeDrawer>(section.chart());
    // The drawer reads its hints straight from Boreholes, so later loads and clears reach the
    // hints without setting this pointer again.
    drawer_->hintList = &Boreholes;
    // Layer hints go both to the chart's hint text and to the section widget's tooltip; the point
    // argument is ignored.
    drawer_->OnLayerHint = [&section](const QString &text, QPoint) {
        section.chart().hint = text;
        section.setToolTip(text);
    };
    menu_ = window_.OptionsMenu()->addMenu(QStringLiteral("Borehole"));
    menu_->addAction(QStringLiteral("Load borehole data"), [this] { Carotage1Click(); });
    menu_->addAction(QStringLiteral("Create/Edit borehole data"), [this] {
        if (window_.GeologyCmds)
            window_.GeologyCmds->Createboreholedata1Click();
    });
    menu_->addAction(QStringLiteral("Remove boreholes"), [this] { Removeboreholes1Click(); });
    menu_->addAction(QStringLiteral("Set column width"), [this] { Boreholeswidth1Click(); });
    // After each section change the columns are redrawn against the section's current axis range
    // and colours.
    section.OnAfterChangeCB = [this](SectionRenderer &) { RedrawBoreholes(); };

    ChooseFile = [this] {
        return QFileDialog::getOpenFileName(&window_, QString(), QString(),
                                            QStringLiteral("Borehole data (*.crt *.mod1d)"));
    };
    InputText = [this](const QString &caption, const QString &prompt,
                       const QString &value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(&window_, caption, prompt, QLineEdit::Normal, value, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    ChooseParameter = [this](const QStringList &names) {
        bool ok = false;
        const QString name =
            QInputDialog::getItem(&window_, QStringLiteral("Parameters"), QString(), names, 0, false, &ok);
        // Cancelling the choice falls back to the first parameter name, or to an empty string when
        // the list is empty.
        return ok ? name : names.value(0);
    };
}

BoreholeCommands::~BoreholeCommands() = default;

void BoreholeCommands::CreateBoreholeSeries()
{
    drawer_->CreateBoreholeSeries(Boreholes);
}

void BoreholeCommands::RedrawBoreholes()
{
    // drawing_ stops a nested call, made while a redraw is under way, from drawing again; with no
    // boreholes there is nothing to draw.
    if (Boreholes.empty() || drawing_)
        return;
    drawing_ = true;
    TTModelSection2d &section = *window_.TModelSection2d1();
    geology::SectionColors colours;
    colours.surfaceDepth = [&section](double x) {
        // Surface depth is 0 when the section has no X nodes or fewer surface depths than nodes;
        // otherwise it is interpolated in the node table at x.
        return section.XNodes.empty() || section.SurfaceDepths.size() < section.XNodes.size()
                   ? 0.0
                   : InterpolateInTable(section.XNodes, section.SurfaceDepths, x);
    };
    colours.colorTable = section.Palette.ColorTable;
    colours.colorCount = section.ColorCount;
    colours.valueToColor = [&section](double v) { return section.ValueToColor(v); };
    const AxisScale &bottom = section.chart().bottomAxis().scale;
    // Columns are laid out for the bottom axis's current visible range.
    drawer_->DrawBoreholeColumns(Boreholes, bottom.cmin(), bottom.cmax(), colours);
    section.update();
    drawing_ = false;
}

void BoreholeCommands::Carotage1Click()
{
    const QString name = ChooseFile ? ChooseFile() : QString();
    if (name.isEmpty())
        return;
    try {
        // A name containing "mod1d" in any letter case goes to the MOD1D reader, which may ask
        // through ChooseParameter which parameter to use; every other name is read as a carotage
        // file.
        if (name.toLower().contains(QStringLiteral("mod1d")))
            geology::ReadMod1dBoreholes(name, Boreholes, ChooseParameter);
        else
            geology::ReadCarotageFile(name, Boreholes);
    } catch (const std::exception &e) {
        if (window_.ShowMessage)
            window_.ShowMessage(QString::fromStdString(e.what()));
        // On a read error the message is shown and nothing further happens: no series is rebuilt
        // and no redraw is made.
        return;
    }
    CreateBoreholeSeries();
    if (Boreholes.empty())
        return;
    const auto text = InputText
                          ? InputText(QStringLiteral("Set boreholes shift"), QString(), QStringLiteral("0"))
                          : std::optional<QString>();
    // A cancelled or missing prompt is parsed as the default text "0".
    const double shift = geology::ParseBoreholeShift(text.value_or(QStringLiteral("0")));
    // The shift moves the position and both column edges alike, so the width is kept: with shift
    // 50, position 100 and edges 90/110 become 150 and 140/160.
    for (geology::carotagedata &b : Boreholes) {
        b.Position += shift;
        b.ColumnLeft += shift;
        b.ColumnRight += shift;
    }
    RedrawBoreholes();
}

void BoreholeCommands::Removeboreholes1Click()
{
    drawer_->Clear();
    Boreholes.clear();
    window_.TModelSection2d1()->update();
}

void BoreholeCommands::Boreholeswidth1Click()
{
    if (Boreholes.empty() || !InputText)
        return;
    const auto text =
        InputText(QStringLiteral("Set boreholes width,%"), QStringLiteral("0.1 .. 10"),
                  QString::fromStdString(FloatToTextAuto(0, 1, Boreholes.front().WidthPercent)));
    if (!text)
        return;
    const auto width = geology::ParseColumnWidth(*text);
    // An answer ParseColumnWidth rejects leaves every width unchanged and skips the redraw.
    if (!width)
        return;
    for (geology::carotagedata &b : Boreholes)
        b.WidthPercent = *width;
    RedrawBoreholes();
}

} // namespace qelt
