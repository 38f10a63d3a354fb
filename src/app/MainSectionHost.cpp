/*
 * Serves the main section as its host. It keeps the chart's boundary series in step with the
 * document through a subscription made in the constructor and dropped in the destructor. It lets
 * the mouse add boundary points while the add-boundary toggle is down, lines the data chart up
 * with the section, and passes value and text questions to the prompts.
 */
#include "app/MainSectionHost.h"

#include "app/BoundaryFile.h"
#include "chart/Series.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"
#include "platform/ValueDialogs.h"

namespace qelt
{

namespace
{

// Used for the rubber band: boundary styling in the given colour, with no point markers.
std::unique_ptr<LineSeries> boundarySeries(std::int32_t color)
{
    auto s = NewBoundarySeries();
    s->LinePen.color = color;
    s->pointer.visible = false;
    return s;
}

} // namespace

MainSectionHost::MainSectionHost(const LineCommandContext &context, PseudoSection2d *dataChart)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), dataChart_(dataChart)
{
    listener_ = doc_.Subscribe([this](std::uint32_t changes) {
        if (changes & BoundariesChanged)
            RedrawBoundaries();
    });
}

MainSectionHost::~MainSectionHost()
{
    doc_.Unsubscribe(listener_);
}

void MainSectionHost::RedrawBoundaries()
{
    Chart &chart = section_.chart();
    // The old series come off the chart first; otherwise each redraw would stack another copy of
    // every boundary.
    for (LineSeries *s : boundarySeries_)
        chart.removeSeries(s);
    boundarySeries_.clear();
    for (const BoundaryRecord &r : doc_.UserBoundaries()) {
        std::unique_ptr<LineSeries> s = BoundarySeriesOf(r);
        s->active = doc_.BoundaryMode();
        boundarySeries_.push_back(chart.addSeries(std::move(s)));
    }
    chart.invalidate();
}

int MainSectionHost::BoundaryCount() const
{
    return int(doc_.UserBoundaries().size());
}

bool MainSectionHost::DrawsBoundaries(const SectionEditor &section) const
{
    const SectionEditor *main = &section_;
    // True only for the main section, in boundary mode, with the toggle down; any other section
    // using this host draws none.
    return &section == main && doc_.BoundaryMode() && AddBoundaryDown;
}

int MainSectionHost::LastBoundaryPointCount() const
{
    return doc_.UserBoundaries().empty() ? 0 : int(doc_.UserBoundaries().back().Points.size());
}

void MainSectionHost::LastBoundaryPoint(double &x, double &z) const
{
    // Needs a last boundary holding at least one point (LastBoundaryPointCount above 0); back() on
    // an empty list is undefined.
    const complex &p = doc_.UserBoundaries().back().Points.back();
    x = p.re;
    z = p.im;
}

void MainSectionHost::AddBoundaryPoint(double x, double z)
{
    doc_.AddBoundaryPoint(x, z);
}

void MainSectionHost::ShowBoundaryCursor(double x0, double z0, double x1, double z1)
{
    ModelSectionView *section = &section_;
    // The rubber band series is made once and reused; each call replaces its two points.
    if (!BoundaryCursorSeries)
        BoundaryCursorSeries = section->chart().addSeries(boundarySeries(0));
    BoundaryCursorSeries->clear();
    BoundaryCursorSeries->addXY(x0, z0);
    BoundaryCursorSeries->addXY(x1, z1);
    section->chart().invalidate();
}

void MainSectionHost::AddBoundaryButtonClick(SectionEditor &)
{
    // Outside boundary mode the click changes nothing and fires no callback.
    if (!doc_.BoundaryMode())
        return;
    AddBoundaryDown = !AddBoundaryDown;
    ModelSectionView *section = &section_;
    if (AddBoundaryDown) {
        doc_.StartBoundary();
    } else if (BoundaryCursorSeries) {
        BoundaryCursorSeries->clear();
        section->chart().invalidate();
    }
    if (AddBoundaryToggled)
        AddBoundaryToggled();
}

void MainSectionHost::AlignDataChart(SectionEditor &sender)
{
    ModelSectionView *section = &section_;
    PseudoSection2d *data = dataChart_;
    // Only the main section's set-up moves the data chart, and only when one was given.
    if (&sender != section || !data)
        return;
    const Chart &from = section->chart();
    Chart &to = data->chart();
    to.marginLeft = from.marginLeft;
    to.marginRight = from.marginRight;
    to.leftAxis().LabelsSize = from.leftAxis().LabelsSize;
    to.invalidate();
    data->update();
}

bool MainSectionHost::InputValue(const QString &caption, const QString &label, const QString &prompt,
                                 int decimals, double &value, double minimum, double maximum)
{
    return ask_.Number(caption, label, prompt, decimals, value, minimum, maximum);
}

bool MainSectionHost::InputMinMax(const QString &caption, int decimals, double &minimum, double &maximum,
                                  double lower, double upper)
{
    return InputMinMaxDialog(ask_, caption, InputKind::Decimal, decimals, &minimum, &maximum, lower, upper,
                             false);
}

bool MainSectionHost::InputText(const QString &caption, const QString &prompt, QString &text)
{
    const std::optional<QString> answer = ask_.Text(caption, prompt, text);
    // On cancel the text stays as it was and false is returned.
    if (answer)
        text = *answer;
    return answer.has_value();
}

} // namespace qelt
