/*
 * Draws a world map of the UTM zones and links it and a country list to the zone spin box.
 * AxisValues and paintEvent share PlotRect and the axis constants, so a click maps back to the
 * column that was drawn. A right click passes the zone from ZoneFromMapPoint through ZonePicked
 * into the spin box, and a country choice sets it through ZoneForCountry. AskUtmZone runs the
 * dialog and reads the zone and the hidden unit box back.
 */
#include "fence3d/UtmZoneDialog.h"

#include "core/Utm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{
// Zone z is centred at z, so 0.5..60.5 gives each of the 60 zones a column one unit wide.
constexpr double MapLeft = 0.5, MapRight = 60.5, MapTop = 90.0, MapBottom = -90.0;
}

UtmZoneMap::UtmZoneMap(QWidget *parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("Use right click on picture to select zone."));
    setMinimumSize(360, 200);
}

QSize UtmZoneMap::sizeHint() const
{
    return {620, 340};
}

QRect UtmZoneMap::PlotRect() const
{
    // Leaves room for latitude labels on the left and for zone numbers and the title below.
    return rect().adjusted(30, 10, -10, -36);
}

QPointF UtmZoneMap::AxisValues(QPoint pixel) const
{
    const QRect r = PlotRect();
    // Example: with PlotRect left at 30 and width 580, pixel x 320 gives 0.5 + 290 * 60 / 580 =
    // 30.5. y runs downward from 90 at the top. The max with 1 keeps a collapsed rectangle from
    // dividing by zero.
    const double x = MapLeft + (pixel.x() - r.left()) * (MapRight - MapLeft) / std::max(1, r.width());
    const double y = MapTop - (pixel.y() - r.top()) * (MapTop - MapBottom) / std::max(1, r.height());
    return {x, y};
}

void UtmZoneMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect r = PlotRect();
    p.fillRect(r, QColor(200, 225, 245));
    // px and py are the inverse of AxisValues, so drawing and clicking agree.
    auto px = [&](double zoneX) { return r.left() + (zoneX - MapLeft) * r.width() / (MapRight - MapLeft); };
    auto py = [&](double lat) { return r.top() + (MapTop - lat) * r.height() / (MapTop - MapBottom); };
    // Zone columns, alternately shaded, with their numbers every fifth zone.
    QFont f = font();
    f.setPointSize(7);
    p.setFont(f);
    for (int z = 1; z <= 60; ++z) {
        // Zone z occupies z - 0.5 to z + 0.5 on the x axis.
        const QRectF col(QPointF(px(z - 0.5), r.top()), QPointF(px(z + 0.5), r.bottom()));
        if (z % 2 == 0)
            p.fillRect(col, QColor(185, 212, 236));
        p.setPen(QColor(120, 150, 180));
        p.drawLine(col.topLeft(), col.bottomLeft());
        if (z % 5 == 0 || z == 1) {
            p.setPen(Qt::black);
            p.drawText(QRectF(col.left() - 10, r.bottom() + 2, col.width() + 20, 12), Qt::AlignCenter,
                       QString::number(z));
        }
    }
    // Latitude lines every 30 degrees; the equator stronger.
    for (int lat = -60; lat <= 60; lat += 30) {
        p.setPen(lat == 0 ? QPen(Qt::darkRed, 2) : QPen(QColor(120, 150, 180), 1, Qt::DashLine));
        p.drawLine(QPointF(r.left(), py(lat)), QPointF(r.right(), py(lat)));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, py(lat) - 6, r.left() - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(lat));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    QFont t = font();
    t.setPointSize(9);
    p.setFont(t);
    p.drawText(QRectF(r.left(), r.bottom() + 16, r.width(), 18), Qt::AlignCenter, QStringLiteral("zone"));
}

void UtmZoneMap::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::RightButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // The click position is converted to axis values before the zone lookup.
    const QPointF v = AxisValues(e->position().toPoint());
    emit ZonePicked(ZoneFromMapPoint(v.x(), v.y()));
    e->accept();
}

UtmZoneDialog::UtmZoneDialog(bool kilometreProgram, QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("UTM zone"));
    ZoneSpin = new QSpinBox(this);
    ZoneSpin->setRange(UtmZoneMin, UtmZoneMax);
    // Only a starting value; AskUtmZone overwrites it with the caller's zone.
    ZoneSpin->setValue(30);
    ZoneSpin->setToolTip(
        QStringLiteral("positive for northern semisphere\r\nnegative for southern semisphere"));
    CountryCombo = new QComboBox(this);
    for (const std::string &name : UtmCountryNames())
        CountryCombo->addItem(QString::fromStdString(name));
    CountryCombo->setCurrentIndex(0);
    CountryCombo->setToolTip(QStringLiteral("Find UTM zone by country"));
    KilometreCheck = new QCheckBox(QStringLiteral("km/m units"), this);
    KilometreCheck->setChecked(kilometreProgram);
    // Hidden, yet it still carries kilometreProgram back through AskUtmZone.
    KilometreCheck->hide();
    ZoneMap = new UtmZoneMap(this);

    auto *top = new QHBoxLayout;
    top->addWidget(ZoneSpin);
    top->addWidget(CountryCombo, 1);
    top->addWidget(KilometreCheck);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ZoneMap, 1);

    connect(CountryCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { ZoneSpin->setValue(ZoneForCountry(index, ZoneSpin->value())); });
    // The spin box clamps the picked zone to UtmZoneMin..UtmZoneMax.
    connect(ZoneMap, &UtmZoneMap::ZonePicked, ZoneSpin, &QSpinBox::setValue);
}

void AskUtmZone(Prompts &ask, QWidget *owner, bool kilometreProgram, int &zone, bool *kilometreUnits)
{
    UtmZoneDialog dialog(kilometreProgram, owner);
    dialog.ZoneSpin->setValue(zone);
    // The dialog's result is ignored, so the zone is read back however the dialog was closed.
    ask.RunDialog(dialog);
    zone = dialog.ZoneSpin->value();
    if (kilometreUnits)
        *kilometreUnits = dialog.KilometreCheck->isChecked();
}

} // namespace qelt
