#include "app/ViewStylePanes.h"

#include "app/CurveSet.h"
#include "chart/Chart.h"
#include "chart/StyleText.h"
#include "modelsection/ModelSectionView.h"

namespace qelt
{

ViewStylePanes::ViewStylePanes(LineDocument &doc, ModelSectionView &section, Chart &dataChart,
                               multigraph &curves)
    : doc_(doc), section_(section), dataChart_(dataChart), curves_(curves), defaults_(FromPanes())
{
    const auto edited = [this](auto &...) { Capture(); };
    section_.chart().OnAxisStyleChanged = edited;
    dataChart_.OnAxisStyleChanged = edited;
    curves_.OnStyleEdited = edited;
    // The section's colour callback has another owner already: both are told.
    section_.OnAfterChangeCB = [this, before = section_.OnAfterChangeCB](SectionRenderer &s) {
        if (before)
            before(s);
        Capture();
    };
    // The panes change their look themselves too (titles and scales of new data, a new model's
    // range and depths, zoom): whatever they show after a change is the line's.
    for (Chart *chart : {&section_.chart(), &dataChart_})
        connections_.push_back(QObject::connect(chart, &Chart::changed, edited));
    listener_ = doc_.Subscribe([this](std::uint32_t changes) {
        if (applying_)
            return;
        // A whole new line comes after the panes have drawn it: they keep what they show.
        if (changes == EverythingChanged || !(changes & StylesChanged))
            Capture();
        else
            Apply(doc_.Styles());
    });
    // What the panes show at the start is the document's first styles.
    doc_.Edit(Unannounced, [this](LineContents &c) { c.Styles = FromPanes(); });
}

ViewStylePanes::~ViewStylePanes()
{
    for (const QMetaObject::Connection &c : connections_)
        QObject::disconnect(c);
    doc_.Unsubscribe(listener_);
}

std::array<Axis *, 4> ViewStylePanes::Axes() const
{
    return {&section_.chart().bottomAxis(), &dataChart_.bottomAxis(), &section_.chart().leftAxis(),
            &dataChart_.leftAxis()};
}

ViewStyles ViewStylePanes::FromPanes() const
{
    ViewStyles s;
    s.PaletteText = section_.Palette.PaletteToText();
    // The settings text evens out palette positions it cannot use; a pane in the middle of an
    // edit keeps its own.
    const arofdoubleM positions = section_.Palette.Positions;
    s.SectionSettingsText = section_.SettingsToText();
    section_.Palette.Positions = positions;
    s.CurveSettingsText = curves_.SettingsToText();
    s.CurveStyleText = curves_.StyleText.toStdString();
    const std::array<Axis *, 4> axes = Axes();
    for (size_t k = 0; k < axes.size(); ++k)
        s.AxisTexts[k] = AxisToText(*axes[k]).toStdString();
    s.ColorMin = section_.ColorMin;
    s.ColorMax = section_.ColorMax;
    s.MaxTopography = section_.MaxTopography;
    s.DepthShift = section_.DepthShift;
    s.DepthAxisOffset = section_.chart().leftAxis().scale.DisplayOffset;
    return s;
}

void ViewStylePanes::Capture()
{
    if (applying_)
        return;
    applying_ = true; // the notice that follows is this pane's own
    doc_.StylesEdited(FromPanes());
    applying_ = false;
}

void ViewStylePanes::Apply(const ViewStyles &styles)
{
    // Whatever the panes tell while they change is this record's own doing.
    applying_ = true;
    // Each text goes onto the defaults: a field that it lacks, or that does not read, takes its
    // default and not what the previous line showed.
    section_.Palette.TextToPalette(defaults_.PaletteText);
    section_.Palette.TextToPalette(styles.PaletteText);
    section_.RebuildColorTable();
    section_.TextToSettings(defaults_.SectionSettingsText);
    section_.TextToSettings(styles.SectionSettingsText);
    curves_.TextToSettings(defaults_.CurveSettingsText);
    curves_.TextToSettings(styles.CurveSettingsText);
    curves_.StyleText = styles.CurveStyleText.empty() ? curves_.DefaultStyleText
                                                      : QString::fromStdString(styles.CurveStyleText);
    curves_.Rebuild();
    const std::array<Axis *, 4> axes = Axes();
    for (size_t k = 0; k < axes.size(); ++k) {
        TextToAxis(*axes[k], QString::fromStdString(defaults_.AxisTexts[k]), false);
        TextToAxis(*axes[k], QString::fromStdString(styles.AxisTexts[k]), false);
    }
    section_.SetColorRange(1, styles.ColorMin, styles.ColorMax, 0);
    section_.MaxTopography = styles.MaxTopography;
    section_.DepthShift = styles.DepthShift;
    section_.chart().leftAxis().scale.DisplayOffset = styles.DepthAxisOffset;
    section_.Redraw();
    section_.update();
    dataChart_.invalidate();
    // The document holds what the panes took, defaults and kept ranges included.
    doc_.StylesEdited(FromPanes());
    applying_ = false;
}

} // namespace qelt
