/*
 * Keeps a list of drawn section elements (polygons, lines, texts) in step with series on one
 * attached chart and offers tools to add and edit them with the mouse. Attaching builds no series;
 * CreateElementSeries builds them from each element's saved style text, and SaveElementStyle
 * writes a series' style, label and points back into the list, so the list holds what survives
 * detaching or switching charts. While a tool is chosen, installHooks puts its own handlers in
 * place of the chart's mouse handlers and restoreHooks puts the saved ones back. ElementMode picks
 * no tool (0), add (1) or edit (2); changes to the list are reported through OnElementsChanged.
 */
#include "geology/ElementToolbox.h"

#include "chart/ChartDialogs.h"
#include "chart/StyleText.h"
#include "geology/PatternColorDialog.h"
#include "platform/Prompts.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace geology
{

ElementToolbox::ElementToolbox(ElementList &list, qelt::Prompts *ask, QWidget *parent)
    : QWidget(parent, Qt::Tool), List(list),
      ownPrompts_(ask ? nullptr : std::make_unique<qelt::QtPrompts>(this)), ask_(ask ? *ask : *ownPrompts_)
{
    setWindowTitle(QStringLiteral("Element's toolbox"));
    resize(394, 176);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Each call adds a tool button to the top bar.
    auto tool = [&](const QString &caption, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setText(caption);
        b->setToolTip(hint);
        b->setMinimumHeight(30);
        bar->addWidget(b);
        return b;
    };
    AddButton =
        tool(QStringLiteral("Add"), QStringLiteral("Add new element. Right click for element's choice. "));
    EditButton = tool(QStringLiteral("Edit"), QStringLiteral("Edit element's geometry"));
    NoToolButton = tool(QStringLiteral("None"), QStringLiteral("No actions applied"));
    RemoveButton = tool(QStringLiteral("Del"), QStringLiteral("Remove active element"));
    RemoveAllButton = tool(QStringLiteral("Del all"), QStringLiteral("Remove all elements"));
    ShowHideButton = tool(QStringLiteral("Show"), QStringLiteral("Show or hide elements"));
    ShowHideButton->setCheckable(true);
    ElementCombo = new QComboBox(this);
    ElementCombo->setToolTip(QStringLiteral("Element's list"));
    ElementCombo->setMinimumWidth(90);
    bar->addWidget(ElementCombo);
    layout->addLayout(bar);
    auto *row = new QHBoxLayout;
    LineButton = new QPushButton(QStringLiteral("Line"), this);
    LineButton->setToolTip(QStringLiteral("Graphics settings"));
    PatternButton = new QPushButton(QStringLiteral("Pattern"), this);
    PatternButton->setToolTip(QStringLiteral("Graphics settings"));
    LabelTextEdit = new QLineEdit(this);
    LabelTextEdit->setToolTip(QStringLiteral("Text stromg"));
    row->addWidget(LineButton);
    row->addWidget(PatternButton);
    row->addWidget(LabelTextEdit);
    layout->addLayout(row);
    layout->addStretch();

    // The add button acts on the press of either button (right: the kind menu first).
    class PressFilter : public QObject
    {
      public:
        // Parented to the toolbox, so it is deleted with it.
        explicit PressFilter(ElementToolbox &w) : QObject(&w), w_(w) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The press is swallowed, so the button's clicked signal never fires; the press of
            // either mouse button is the whole action, and other events pass on.
            if (e->type() == QEvent::MouseButtonPress) {
                w_.AddToolPressed(static_cast<QMouseEvent *>(e)->button());
                return true;
            }
            return false;
        }

      private:
        ElementToolbox &w_;
    };
    AddButton->installEventFilter(new PressFilter(*this));
    connect(EditButton, &QToolButton::clicked, this, [this] { EditToolClick(); });
    connect(NoToolButton, &QToolButton::clicked, this, [this] { NoToolClick(); });
    connect(RemoveButton, &QToolButton::clicked, this, [this] { RemoveActiveElement(); });
    connect(RemoveAllButton, &QToolButton::clicked, this, [this] { RemoveAllElements(); });
    connect(ShowHideButton, &QToolButton::clicked, this, [this] { ShowHideElements(); });
    connect(LineButton, &QPushButton::clicked, this, [this] { LineClick(); });
    connect(PatternButton, &QPushButton::clicked, this, [this] { PatternClick(); });
    connect(ElementCombo, &QComboBox::activated, this, [this](int i) { SelectElement(i); });
    // Typing the caption of an element changes its stored text and, at once, the label of its
    // series' first point.
    connect(LabelTextEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int a = List.ActiveElement;
        if (a < 0 || a >= int(List.Elements.size()))
            return;
        comments &e = List.Elements[std::size_t(a)];
        e.LabelText = text.toStdString();
        if (e.DrawSeries && e.DrawSeries->count() > 0)
            e.DrawSeries->setLabel(0, text);
        repaint();
        elementsChanged();
    });
    refreshButtons();
}

int ElementToolbox::chooseKind(int current)
{
    QMenu menu(this);
    const QStringList items = {QStringLiteral("Polygon"), QStringLiteral("Line"), QStringLiteral("Text")};
    for (int k = 0; k < 3; ++k) {
        QAction *a = menu.addAction(items[k]);
        a->setCheckable(true);
        a->setChecked(k == current);
    }
    QAction *chosen = menu.exec(QCursor::pos());
    return chosen ? int(menu.actions().indexOf(chosen)) : -1;
}

void ElementToolbox::elementsChanged()
{
    if (OnElementsChanged)
        OnElementsChanged();
}

ElementToolbox::~ElementToolbox()
{
    // The chart gets back its own mouse handlers and loses the rubber and element series.
    if (AttachedSection) {
        restoreHooks();
        if (RubberSeries)
            AttachedSection->removeSeries(RubberSeries);
        for (comments &e : List.Elements)
            if (e.DrawSeries) {
                AttachedSection->removeSeries(e.DrawSeries);
                e.DrawSeries = nullptr;
            }
    }
}

void ElementToolbox::repaint()
{
    if (AttachedSection)
        AttachedSection->invalidate();
}

// Pixel position to axis values; callers check AttachedSection first.
complex ElementToolbox::toValues(QPoint p) const
{
    return {AttachedSection->bottomAxis().scale.PosToValue(p.x()),
            AttachedSection->leftAxis().scale.PosToValue(p.y())};
}

QPointF ElementToolbox::toPixels(double x, double z) const
{
    return {AttachedSection->bottomAxis().scale.ValueToPos(x),
            AttachedSection->leftAxis().scale.ValueToPos(z)};
}

int ElementToolbox::elementOfSeries(const qelt::Series *s) const
{
    for (std::size_t i = 0; i < List.Elements.size(); ++i)
        if (List.Elements[i].DrawSeries == s)
            return int(i);
    return -1;
}

// ---- Attachment and hooks ---------------------------------------------------------------------
void ElementToolbox::installHooks()
{
    // hooked_ keeps a second call from saving the toolbox's own handlers as the chart's, which
    // would lose the chart's handlers for good.
    if (!AttachedSection || hooked_)
        return;
    qelt::Chart &c = *AttachedSection;
    savedDown_ = c.OnMouseDown;
    savedMove_ = c.OnMouseMove;
    savedUp_ = c.OnMouseUp;
    c.OnMouseDown = [this](qelt::Chart &chart, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) {
        ElementMouseDown(b, p);
        // Adding takes the click; editing lets the chart find the clicked element's series.
        chart.cancelMouse = ElementMode == 1;
    };
    // Moves and releases are always kept from the chart while the hooks are in place.
    c.OnMouseMove = [this](qelt::Chart &chart, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        ElementMouseMove(p);
        chart.cancelMouse = true;
    };
    c.OnMouseUp = [this](qelt::Chart &chart, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint) {
        ElementMouseUp(b);
        chart.cancelMouse = true;
    };
    c.OnSeriesClickEx = [this](qelt::Chart &chart, qelt::Series &s, int index, Qt::MouseButton b,
                               Qt::KeyboardModifiers, int x, int y) {
        ElementSeriesClick(s, index, b, x, y);
        chart.cancelMouse = true;
    };
    hooked_ = true;
}

void ElementToolbox::restoreHooks()
{
    if (!AttachedSection)
        return;
    if (hooked_) {
        AttachedSection->OnMouseDown = savedDown_;
        AttachedSection->OnMouseMove = savedMove_;
        AttachedSection->OnMouseUp = savedUp_;
        hooked_ = false;
    }
    // The series click handler is never saved, so it is cleared rather than restored.
    AttachedSection->OnSeriesClickEx = {};
}

void ElementToolbox::AttachElementToolbox(qelt::Chart &section)
{
    if (AttachedSection == &section)
        return;
    if (AttachedSection) {
        // Styles and points are saved before the series are removed, so the list still holds them;
        // the new chart gets no series until CreateElementSeries runs.
        SaveElementStyle(-1);
        restoreHooks();
        AttachedSection->ElementToolMode = 0;
        for (comments &e : List.Elements)
            if (e.DrawSeries) {
                AttachedSection->removeSeries(e.DrawSeries);
                e.DrawSeries = nullptr;
            }
    }
    AttachedSection = &section;
    // The old chart's ElementToolMode was set back to 0 above; the new one gets 1.
    section.ElementToolMode = 1;
    // Hooks are needed only while the add or edit tool is chosen.
    if (ElementMode != 0)
        installHooks();
}

void ElementToolbox::DetachElementToolbox()
{
    if (AttachedSection) {
        restoreHooks();
        AttachedSection->ElementToolMode = 0;
        if (RubberSeries) {
            AttachedSection->removeSeries(RubberSeries);
            RubberSeries = nullptr;
        }
    }
    // Detaching ends any tool, empties the element list (reported when it held any) and closes the
    // window.
    ElementMode = 0;
    PickedPoint = -1;
    RemoveAllElements();
    close();
}

namespace
{
// The look of the first element of a kind: black; a Poly filled with a cross pattern, a Line
// without point marks, a Text as its label alone.
void giveFirstLook(ElementSeries &s, int kind)
{
    s.SeriesColor = 0;
    s.LinePen.color = 0;
    s.pointer.brush.color = 0;
    s.pointer.pen.color = 0;
    if (kind == ElementPoly)
        s.Brush = {0, qelt::BrushFill::Cross};
    if (kind == ElementLine)
        s.pointer.visible = false;
    if (kind == ElementText) {
        s.lineVisible = false;
        s.Marks.Visible = true;
        s.Marks.Transparent = true;
        s.Marks.Callout.Brush.color = 0;
        s.Marks.Callout.ArrowHeadSize = 0;
        s.Marks.Callout.Length = 0;
    }
}
} // namespace

// addSeries takes ownership; the returned pointer is used while the chart holds the series.
// Corners show as circles of size 2, and the series stays out of the legend and the auto ranges.
ElementSeries *ElementToolbox::makeSeries(const comments &e)
{
    auto owned = std::make_unique<ElementSeries>();
    ElementSeries *s = owned.get();
    s->showInLegend = false;
    s->ExcludeFromAutoX = s->ExcludeFromAutoY = true;
    s->order = qelt::ValueOrder::None;
    s->NoStylePopup = true;
    s->FillAsPolygon = e.ElementKind == ElementPoly;
    s->HitAsPolygon = e.ElementKind == ElementPoly;
    s->pointer.style = qelt::PointerShape::Circle;
    s->pointer.HorizSize = s->pointer.VertSize = 2;
    AttachedSection->addSeries(std::move(owned));
    return s;
}

void ElementToolbox::CreateElementSeries(int index)
{
    if (!AttachedSection)
        return;
    // An index of -1 builds series for every element; elements that already have one are skipped,
    // so repeated calls add no duplicates.
    for (int i = 0; i < int(List.Elements.size()); ++i) {
        if (index >= 0 && i != index)
            continue;
        comments &e = List.Elements[std::size_t(i)];
        if (e.DrawSeries)
            continue;
        ElementSeries *s = makeSeries(e);
        // An element without a style (a project may hold one) looks like a new first one.
        if (!e.StyleText.empty())
            qelt::TextToSeries(s, QString::fromStdString(e.StyleText));
        else
            giveFirstLook(*s, e.ElementKind);
        // Set after the style text is applied, so the element's kind decides it.
        s->FillAsPolygon = e.ElementKind == ElementPoly;
        if (e.ElementKind == ElementText)
            s->pointer.style = qelt::PointerShape::SmallDot;
        s->clear();
        for (const complex &p : e.ElementPoints)
            s->addXY(p.re, p.im,
                     e.ElementKind == ElementText ? QString::fromStdString(e.LabelText) : QString());
        s->active = !ElementsHidden;
        e.DrawSeries = s;
    }
    RefreshPointers();
    repaint();
}

void ElementToolbox::SaveElementStyle(int index)
{
    for (int i = 0; i < int(List.Elements.size()); ++i) {
        if (index >= 0 && i != index)
            continue;
        comments &e = List.Elements[std::size_t(i)];
        if (!e.DrawSeries)
            continue;
        // The style is turned to text and applied back, so the series already looks as it will
        // when rebuilt from that text.
        const QString text = qelt::SeriesToText(e.DrawSeries);
        e.StyleText = text.toStdString();
        qelt::TextToSeries(e.DrawSeries, text);
        e.LabelText = e.ElementKind == ElementText && e.DrawSeries->count() > 0
                          ? e.DrawSeries->pointLabel(0).toStdString()
                          : std::string();
        // The points are read back from the series, so drags are kept in the list.
        e.ElementPoints.clear();
        for (int k = 0; k < e.DrawSeries->count(); ++k)
            e.ElementPoints.push_back({e.DrawSeries->xValue(k), e.DrawSeries->yValue(k)});
    }
}

// ---- List, pointers, buttons ------------------------------------------------------------------
void ElementToolbox::RefreshElementList()
{
    const std::vector<QString> names = ElementListNames(List.Elements);
    // With the same count the entries are renamed in place and the current index stays; otherwise
    // the combo is refilled.
    if (ElementCombo->count() == int(names.size())) {
        for (int i = 0; i < int(names.size()); ++i)
            ElementCombo->setItemText(i, names[std::size_t(i)]);
    } else {
        ElementCombo->clear();
        for (const QString &n : names)
            ElementCombo->addItem(n);
    }
    // Choosing from the combo makes sense only with two or more elements.
    ElementCombo->setEnabled(names.size() >= 2);
    if (List.Elements.empty()) {
        // An empty list leaves no active element and no tool.
        List.ActiveElement = -1;
        restoreHooks();
        ElementMode = 0;
        PickedPoint = -1;
    } else {
        // An active index of 5 with three elements becomes 2, and -1 with any element becomes 0.
        List.ActiveElement = std::clamp(List.ActiveElement, 0, int(names.size()) - 1);
        ElementCombo->setCurrentIndex(List.ActiveElement);
    }
    RefreshPointers();
}

void ElementToolbox::RefreshPointers()
{
    for (int i = 0; i < int(List.Elements.size()); ++i)
        if (qelt::LineSeries *s = List.Elements[std::size_t(i)].DrawSeries)
            s->pointer.visible = ElementMode != 0 && i == List.ActiveElement &&
                                 List.Elements[std::size_t(i)].ElementKind != ElementText;
    refreshButtons();
    repaint();
}

void ElementToolbox::refreshButtons()
{
    const int a = List.ActiveElement;
    const bool any = a >= 0 && a < int(List.Elements.size());
    const int kind = any ? List.Elements[std::size_t(a)].ElementKind : -1;
    LineButton->setVisible(any);
    LineButton->setText(kind == ElementText ? QStringLiteral("Format") : QStringLiteral("Line"));
    PatternButton->setVisible(kind == ElementPoly);
    LabelTextEdit->setVisible(kind == ElementText);
    if (kind == ElementText)
        LabelTextEdit->setText(QString::fromStdString(List.Elements[std::size_t(a)].LabelText));
    // autoRaise is on for the button of the current mode only.
    AddButton->setAutoRaise(ElementMode == 1);
    EditButton->setAutoRaise(ElementMode == 2);
    NoToolButton->setAutoRaise(ElementMode == 0);
}

// ---- Tools ------------------------------------------------------------------------------------
void ElementToolbox::setTool(int mode)
{
    if (mode == 0) {
        restoreHooks();
    } else {
        installHooks();
        // installHooks returns early when the hooks are already in place, so the series click
        // handler is set here as well.
        if (AttachedSection)
            AttachedSection->OnSeriesClickEx = [this](qelt::Chart &chart, qelt::Series &s, int index,
                                                      Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                                      int y) {
                ElementSeriesClick(s, index, b, x, y);
                chart.cancelMouse = true;
            };
    }
    ElementMode = mode;
    PickedPoint = -1;
    RefreshPointers();
}

void ElementToolbox::AddToolPressed(Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        // A right press first offers the kind menu; a left press keeps the last kind. Either way
        // the add tool follows.
        const int k = chooseKind(NewElementKind);
        if (k >= 0)
            NewElementKind = k;
    }
    setTool(1);
}

void ElementToolbox::EditToolClick()
{
    // The edit tool needs at least one element.
    if (List.Elements.empty())
        return;
    setTool(2);
}

void ElementToolbox::NoToolClick()
{
    // An unfinished element's rubber series is thrown away.
    if (RubberSeries && AttachedSection) {
        AttachedSection->removeSeries(RubberSeries);
        RubberSeries = nullptr;
    }
    setTool(0);
}

void ElementToolbox::RemoveActiveElement()
{
    // The combo's current index decides which element goes, not ActiveElement.
    const int a = ElementCombo->currentIndex();
    // With no element there is nothing to remove.
    if (a < 0 || a >= int(List.Elements.size()))
        return;
    comments &e = List.Elements[std::size_t(a)];
    if (e.DrawSeries && AttachedSection)
        AttachedSection->removeSeries(e.DrawSeries);
    List.Elements.erase(List.Elements.begin() + a);
    // Removing the last of three elements (a = 2) makes element 1 active; removing the only one
    // gives -1.
    List.ActiveElement = std::min(a, int(List.Elements.size()) - 1);
    RefreshElementList();
    elementsChanged();
}

void ElementToolbox::RemoveAllElements()
{
    for (comments &e : List.Elements)
        if (e.DrawSeries && AttachedSection)
            AttachedSection->removeSeries(e.DrawSeries);
    // The change is reported only when something was removed.
    const bool had = !List.Elements.empty();
    List.Elements.clear();
    List.ActiveElement = -1;
    RefreshElementList();
    if (had)
        elementsChanged();
}

void ElementToolbox::ShowHideElements()
{
    // Hidden elements stay in the list; their series are only made inactive.
    ElementsHidden = !ElementsHidden;
    ShowHideButton->setChecked(ElementsHidden);
    for (comments &e : List.Elements)
        if (e.DrawSeries)
            e.DrawSeries->active = !ElementsHidden;
    repaint();
}

void ElementToolbox::SelectElement(int index)
{
    // The element being left has its series state saved into the list before the switch.
    SaveElementStyle(List.ActiveElement);
    if (index >= 0 && index < int(List.Elements.size()))
        List.ActiveElement = index;
    RefreshPointers();
}

void ElementToolbox::LineClick()
{
    const int a = List.ActiveElement;
    if (a < 0 || a >= int(List.Elements.size()) || !List.Elements[std::size_t(a)].DrawSeries)
        return;
    ElementSeries *s = static_cast<ElementSeries *>(List.Elements[std::size_t(a)].DrawSeries);
    if (List.Elements[std::size_t(a)].ElementKind == ElementText) {
        // A text edits its whole series (font, marks) in the series dialog; other kinds edit only
        // the pen, and the series colour follows the pen only when that dialog reports a change.
        qelt::EditSingleSeries(ask_, this, *s);
    } else if (qelt::EditPen(ask_, this, s->LinePen, QStringLiteral("Line"))) {
        s->SeriesColor = s->LinePen.color;
    }
    // The style is saved even when the dialog was cancelled.
    SaveElementStyle(a);
    repaint();
    elementsChanged();
}

void ElementToolbox::PatternClick()
{
    const int a = List.ActiveElement;
    if (a < 0 || a >= int(List.Elements.size()) || !List.Elements[std::size_t(a)].DrawSeries)
        return;
    qelt::LineSeries *s = List.Elements[std::size_t(a)].DrawSeries;
    int pattern = int(s->Brush.style);
    std::int32_t color = s->Brush.color;
    const bool changed = EditPatternColor(ask_, this, pattern, color, false);
    if (changed) {
        // The returned pattern is clamped to 0..7 before it is stored as a brush fill.
        s->Brush.style = qelt::BrushFill(std::clamp(pattern, 0, 7));
        s->Brush.color = color;
    }
    SaveElementStyle(a);
    repaint();
    if (changed)
        elementsChanged();
}

void ElementToolbox::showEvent(QShowEvent *e)
{
    if (List.Elements.empty())
        List.ActiveElement = 0;
    RefreshElementList();
    QWidget::showEvent(e);
}

void ElementToolbox::closeEvent(QCloseEvent *e)
{
    // Styles are saved only while the window is shown.
    if (isVisible())
        SaveElementStyle(-1);
    // Closing ends any tool and throws away an unfinished rubber series.
    NoToolClick();
    QWidget::closeEvent(e);
}

// ---- Mouse ------------------------------------------------------------------------------------
void ElementToolbox::ElementMouseDown(Qt::MouseButton button, QPoint p)
{
    if (ElementMode != 1 || !AttachedSection)
        return;
    const complex v = toValues(p);
    // The first click of a new element makes the rubber series in colour 255, which ignores the
    // mouse so its own points cannot be clicked. PickedPoint starts at 0 and becomes 1 below: the
    // point that follows the mouse.
    if (!RubberSeries) {
        auto owned = std::make_unique<qelt::LineSeries>();
        owned->SeriesColor = 255;
        owned->LinePen.color = 255;
        owned->ExcludeFromAutoX = owned->ExcludeFromAutoY = true;
        owned->order = qelt::ValueOrder::None;
        owned->showInLegend = false;
        owned->IgnoreMouse = true;
        owned->pointer.visible = true;
        owned->pointer.style = qelt::PointerShape::Circle;
        owned->pointer.HorizSize = owned->pointer.VertSize = 2;
        RubberSeries = AttachedSection->addSeries(std::move(owned));
        PickedPoint = 0;
    }
    qelt::LineSeries &r = *RubberSeries;
    // A kind above 0 adds the clicked point; a Line's first click adds it twice, an anchor and an
    // end that follows the mouse, so two clicks give p0, p1, p1.
    if (NewElementKind > 0) {
        r.addXY(v.re, v.im);
        if (NewElementKind == ElementLine && r.count() == 1)
            r.addXY(v.re, v.im);
    } else if (r.count() == 0) {
        // The first polygon click puts three copies: the corner, the moving corner and a closing
        // copy of the first corner.
        for (int k = 0; k < 3; ++k)
            r.addXY(v.re, v.im);
    } else {
        // Later clicks fix the moving corner at the click and append a closing copy, so count-2 is
        // the next moving corner: p0, then v1, then a right click at v2 gives p0, v1, v2, p0, p0.
        r.setXY(r.count() - 2, v.re, v.im);
        r.addXY(r.xValue(0), r.yValue(0));
    }
    ++PickedPoint;
    repaint();
    // A right click finishes the element, and a text needs only its one click.
    if (button == Qt::RightButton || NewElementKind == ElementText)
        addElement();
}

void ElementToolbox::ElementMouseMove(QPoint p)
{
    if (!AttachedSection)
        return;
    const complex v = toValues(p);
    // While adding, the picked point follows the mouse, and a polygon's last point is kept on its
    // first so the outline stays closed.
    if (ElementMode == 1 && RubberSeries && PickedPoint >= 0 && PickedPoint < RubberSeries->count()) {
        RubberSeries->setXY(PickedPoint, v.re, v.im);
        if (NewElementKind == ElementPoly && RubberSeries->count() > 0)
            RubberSeries->setXY(RubberSeries->count() - 1, RubberSeries->xValue(0), RubberSeries->yValue(0));
        repaint();
        return;
    }
    const int a = List.ActiveElement;
    if (ElementMode != 2 || a < 0 || a >= int(List.Elements.size()) ||
        !List.Elements[std::size_t(a)].DrawSeries)
        return;
    comments &e = List.Elements[std::size_t(a)];
    qelt::LineSeries &s = *e.DrawSeries;
    if (PickedPoint >= 0 && PickedPoint < s.count()) {
        s.setXY(PickedPoint, v.re, v.im);
    } else if (PickedPoint == -999) {
        // A whole-element drag turns each point into pixels, shifts it by the mouse's motion since
        // the last event and turns it back into values.
        const double dx = p.x() - LastMouseX, dy = p.y() - LastMouseY;
        for (int k = 0; k < s.count(); ++k) {
            const QPointF q = toPixels(s.xValue(k), s.yValue(k));
            s.setXY(k, AttachedSection->bottomAxis().scale.PosToValue(q.x() + dx),
                    AttachedSection->leftAxis().scale.PosToValue(q.y() + dy));
        }
        LastMouseX = p.x();
        LastMouseY = p.y();
    } else {
        return;
    }
    // The list's points follow every move, so they are current even before the style is saved.
    e.ElementPoints.clear();
    for (int k = 0; k < s.count(); ++k)
        e.ElementPoints.push_back({s.xValue(k), s.yValue(k)});
    repaint();
}

void ElementToolbox::ElementMouseUp(Qt::MouseButton button)
{
    // While adding, a left release keeps PickedPoint, so the moving point goes on following the
    // mouse between clicks.
    if (ElementMode == 1 && RubberSeries && button == Qt::LeftButton && NewElementKind != ElementText)
        return;
    // The end of a drag of a corner or of the whole element.
    const bool dragged = ElementMode == 2 && PickedPoint != -1;
    PickedPoint = -1;
    if (dragged)
        elementsChanged();
}

void ElementToolbox::ElementSeriesClick(qelt::Series &series, int index, Qt::MouseButton button, int x, int y)
{
    if (ElementMode != 2 || button != Qt::LeftButton)
        return;
    const int clicked = elementOfSeries(&series);
    // The clicked point is the index the chart found; for a non-text element a click farther than
    // 5 pixels from it picks the whole element (-999). An offset of 3, 4 gives distance 5 and
    // picks the corner; 6, 0 picks the element.
    int picked = index;
    // The 5-pixel test is measured on the clicked element's own series.
    if (clicked >= 0 && picked >= 0 && picked < series.count() &&
        List.Elements[std::size_t(clicked)].ElementKind != ElementText) {
        const QPointF q = series.pointPos(*AttachedSection, picked);
        if (std::hypot(x - q.x(), y - q.y()) > 5)
            picked = -999;
    }
    PickedPoint = -1;
    // A click on a series that belongs to no element picks nothing.
    if (clicked < 0)
        return;
    const bool changed = clicked != List.ActiveElement;
    List.ActiveElement = clicked;
    LastMouseX = x;
    LastMouseY = y;
    PickedPoint = picked;
    // The combo and the corner marks are updated only when another element becomes active.
    if (changed) {
        ElementCombo->setCurrentIndex(clicked);
        RefreshPointers();
    }
}

void ElementToolbox::addElement()
{
    if (!RubberSeries || !AttachedSection)
        return;
    qelt::LineSeries *rubber = RubberSeries;
    // The rubber is detached and removed before any check, so a refused element leaves nothing
    // behind and the next click starts afresh.
    RubberSeries = nullptr;
    const int kind = NewElementKind;
    const int n = rubber->count();
    std::vector<complex> pts;
    for (int k = 0; k < n; ++k)
        pts.push_back({rubber->xValue(k), rubber->yValue(k)});
    AttachedSection->removeSeries(rubber);
    PickedPoint = -1;

    // The newest element of the same kind that has a series lends its style, so a new element
    // looks like the last one of its kind.
    int lender = -1;
    for (int i = int(List.Elements.size()) - 1; i >= 0 && lender < 0; --i)
        if (List.Elements[std::size_t(i)].ElementKind == kind && List.Elements[std::size_t(i)].DrawSeries)
            lender = i;
    comments e;
    e.ElementKind = kind;
    int take = 0;
    if (kind == ElementPoly) {
        // A triangle leaves five rubber points (p0, v1, v2, p0, p0); dropping the last two keeps
        // the three corners, and fewer than three corners are refused.
        if (n < 5)
            return;
        take = n - 2;
    } else if (kind == ElementLine) {
        // The last point repeats the finishing click and is dropped: three rubber points give a
        // two-point line.
        if (n < 3)
            return;
        take = n - 1;
    } else {
        if (n < 1)
            return;
        // A cancelled or empty text adds no element.
        const auto text = ask_.Text(QStringLiteral("Input text"), QString(), QString());
        if (!text || text->isEmpty())
            return;
        e.LabelText = text->toStdString();
        take = 1;
    }
    ElementSeries *s = makeSeries(e);
    if (lender >= 0) {
        qelt::TextToSeries(s, qelt::SeriesToText(List.Elements[std::size_t(lender)].DrawSeries));
    } else {
        giveFirstLook(*s, kind);
    }
    s->FillAsPolygon = kind == ElementPoly;
    s->HitAsPolygon = kind == ElementPoly;
    if (kind == ElementText)
        s->pointer.style = qelt::PointerShape::SmallDot;
    for (int k = 0; k < take; ++k)
        s->addXY(pts[std::size_t(k)].re, pts[std::size_t(k)].im,
                 kind == ElementText ? QString::fromStdString(e.LabelText) : QString());
    // A Poly keeps the repeated first corner until its style is next saved.
    for (int k = 0; k < (kind == ElementPoly ? n - 1 : take); ++k)
        e.ElementPoints.push_back(pts[std::size_t(k)]);
    // The style text is stored at once, so the element can be rebuilt from the list.
    e.StyleText = qelt::SeriesToText(s).toStdString();
    e.DrawSeries = s;
    s->active = !ElementsHidden;
    List.Elements.push_back(e);
    List.ActiveElement = int(List.Elements.size()) - 1;
    RefreshElementList();
    // The edit tool follows so the new element can be adjusted at once, and cancelMouse keeps the
    // chart from acting on this click.
    setTool(2);
    if (AttachedSection)
        AttachedSection->cancelMouse = true;
    elementsChanged();
}

} // namespace geology
