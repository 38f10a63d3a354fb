#pragma once
// The model section's and the data chart's side of the document's styles: the record applied to
// the panes when the document announces new styles (a project opened), and the panes' look
// written back into the document whenever it changes: the user's edits (axis editor, "Graphics
// setup", palette, view settings, colour range) and the panes' own (a new model's range and
// depths, the scales of new data).
#include "app/LineDocument.h"

#include <QMetaObject>
#include <QString>

#include <array>
#include <vector>

namespace qelt
{

class Axis;
class Chart;
class ModelSectionView;
class multigraph;

class ViewStylePanes
{
  public:
    // The panes' styles now are the program's defaults for texts a project lacks.
    ViewStylePanes(LineDocument &doc, ModelSectionView &section, Chart &dataChart, multigraph &curves);
    ~ViewStylePanes();
    ViewStylePanes(const ViewStylePanes &) = delete;
    ViewStylePanes &operator=(const ViewStylePanes &) = delete;

    // The panes' styles as they stand into the document (announced when they differ).
    void Capture();
    // The record on the panes, each from its defaults: an empty text, and a field of a text that
    // is missing or does not read, give the default; texts a section cannot use and a range it
    // cannot show leave what it has.
    void Apply(const ViewStyles &styles);

  private:
    ViewStyles FromPanes() const;
    std::array<Axis *, 4> Axes() const;
    LineDocument &doc_;
    ModelSectionView &section_;
    Chart &dataChart_;
    multigraph &curves_;
    ViewStyles defaults_; // what the panes showed at the start
    bool applying_ = false;
    int listener_ = 0;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace qelt
