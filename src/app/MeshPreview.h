#pragma once
// The mesh constructor's preview: every cell outlined in black on white, the mesh hanging from
// the surface, with a distance axis and an elevation axis in metres and the stations marked on
// the surface.
#include "numerics/NumTypes.h"

#include <QWidget>

namespace qelt
{

class MeshPreview : public QWidget
{
    Q_OBJECT
  public:
    explicit MeshPreview(QWidget *parent = nullptr);

    // X nodes, surface elevation per X node, Z node depths.
    void SetMesh(const arofdoubleM &x, const arofdoubleM &surface, const arofdoubleM &z);
    // Station positions along the line, marked on the surface.
    void SetStations(const arofdoubleM &positions);
    // What the preview shows.
    const arofdoubleM &XNodes() const { return x_; }
    const arofdoubleM &Stations() const { return stations_; }
    // The picture of the mesh at the given size.
    QImage Render(QSize size) const;
    // The plot area of a picture of the given size (inside the axes).
    static QRect PlotRect(QSize size);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    arofdoubleM x_, surface_, z_, stations_;
};

} // namespace qelt
