/*
 * Connects a Qt widget to a chart and to the chart's interaction layer. The nested Ui class
 * carries out the layer's requests for menus, dialogs, clipboard, tooltips and cursor changes on
 * this widget, and the view forwards paint and mouse events to the layer. The interaction holds a
 * reference to the Ui, so the Ui must be built first. Each press or double click copies the view's
 * public zoom and pan fields into the interaction, so edits to those fields take effect at the
 * next press.
 */
#include "chart/ChartView.h"

#include "chart/ChartDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace qelt
{

// The interaction layer's menus, dialogs, clipboard, hint and cursor on this widget.
class ChartView::Ui : public ChartUi
{
  public:
    explicit Ui(ChartView &view) : view_(view) {}

    int popupMenu(const QStringList &items, QPoint p) override
    {
        QMenu menu(&view_);
        for (const QString &item : items)
            menu.addAction(item);
        QAction *chosen = menu.exec(view_.mapToGlobal(p));
        // menu.exec returns null when the menu is dismissed, which gives -1. Otherwise the result
        // is the chosen action's position, and that matches its index in items because the actions
        // were added in that order.
        return chosen ? int(menu.actions().indexOf(chosen)) : -1;
    }
    void editAxis(Chart &chart, Axis &axis) override { EditChartAxis(&view_, chart, axis, &view_.Ask()); }
    void editSingleSeries(Series &series) override { EditSingleSeries(view_.Ask(), &view_, series); }
    void editTitle(Chart &, ChartTitle &title) override { EditChartTitle(view_.Ask(), &view_, title); }
    QString saveFileName(const QString &) override
    {
        return view_.Ask().SaveFileName(QString(), QString(), QStringLiteral("Text files (*.txt)"));
    }
    void setClipboardText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
    void showMessage(const QString &text) override
    {
        view_.Ask().Tell(MessageKind::Warning, QString(), text);
    }
    void showHint(const QString &text, QPoint p) override
    {
        // An empty text hides any tooltip that is showing instead of showing an empty one.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(view_.mapToGlobal(p), text, &view_);
    }
    void setAxisCursor(bool on) override
    {
        if (on) {
            // The cursor in place when the hand is switched on is kept so that the call with false
            // can put it back.
            saved_ = view_.cursor();
            view_.setCursor(Qt::PointingHandCursor);
        } else {
            view_.setCursor(saved_);
        }
    }
    void repaint() override { view_.update(); }

  private:
    ChartView &view_;
    QCursor saved_;
};

ChartView::ChartView(QWidget *parent) : ChartView(new Chart, parent) {}

ChartView::ChartView(Chart *chart, QWidget *parent) : QWidget(parent), chart_(chart)
{
    // A chart without a parent becomes the view's child, so Qt deletes it along with the view. A
    // chart that already has a parent stays owned there.
    if (!chart_->parent())
        chart_->setParent(this);
    // ui_ is built before interaction_ because the interaction keeps a reference to it. Members
    // are destroyed in reverse order of declaration, so interaction_ goes first.
    ui_ = std::make_unique<Ui>(*this);
    interaction_ = std::make_unique<ChartInteraction>(*chart_, *ui_);
    // Mouse tracking delivers move events even while no button is held.
    setMouseTracking(true);
    // qOverload picks the no-argument update slot, since QWidget::update is overloaded.
    connect(chart_, &Chart::changed, this, qOverload<>(&QWidget::update));
}

ChartView::~ChartView() = default;

void ChartView::syncSettings()
{
    interaction_->zoomButton = zoomButton;
    interaction_->panButton = panButton;
    interaction_->minimumZoomDrag = minimumZoomDrag;
}

void ChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    chart_->render(p, rect());
    // The zoom rectangle is drawn over the rendered chart only while a zoom drag is under way.
    if (interaction_->drag() == ChartInteraction::Drag::Zoom) {
        zoomPen.apply(p);
        p.setBrush(Qt::NoBrush);
        p.drawRect(interaction_->zoomRectangle());
    }
}

void ChartView::mousePressEvent(QMouseEvent *e)
{
    syncSettings();
    interaction_->mouseDown(e->button(), e->modifiers(), e->position().toPoint());
}

void ChartView::mouseDoubleClickEvent(QMouseEvent *e)
{
    syncSettings();
    interaction_->mouseDown(e->button(), e->modifiers(), e->position().toPoint(), true);
}

void ChartView::mouseMoveEvent(QMouseEvent *e)
{
    // A move has no single button, so it passes buttons(), the set of buttons held. Settings are
    // not resynced here, so a drag uses the values read at its press.
    interaction_->mouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
}

void ChartView::mouseReleaseEvent(QMouseEvent *e)
{
    interaction_->mouseUp(e->button(), e->modifiers(), e->position().toPoint());
}

} // namespace qelt
