/*
 * A dialog for editing a list of boreholes beside a chart: each borehole is a lithology column of
 * layers or a log curve, edited through a layer table, position, caption and angle fields, a
 * pattern strip and mouse clicks on the chart. Every change follows the same path: a handler edits
 * Boreholes[Current], FillLayerGrid rewrites the table and fields from it, and RedrawEditor copies
 * the list into drawn_, converts the copy to point form and hands it to the BoreholeDrawer, which
 * rebuilds the chart series and column pictures. Table and field values are the stored values
 * times Scale(). Files are read and written as carotage files, section files supply a background
 * picture, and the drawn column pictures can be exported as bitmaps.
 */
#include "geology/BoreholeEditor.h"
#include "linefiles/TextFile.h"
#include "platform/ImageFile.h"

#include "geology/LogColumnSettingsDialog.h"
#include "geology/LogImportWindow.h"
#include "geology/PatternColorDialog.h"
#include "numerics/Numerics.h"
#include "platform/ColorButton.h"
#include "platform/Prompts.h"
#include "platform/SectionFile.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace geology
{

// Shared by every editor. 0 means no width has been set, and boreholes without a width then get
// 2.0 (see ReadIntoEditor and RedrawEditor). SetBoreholeWidth is the only place here that changes
// it.
double BoreholeEditor::DefaultColumnWidth = 0.0;

namespace
{
// The name a question gives a borehole: its title, or its position.
QString boreholeName(const carotagedata &b)
{
    return b.Title.empty() ? QString::fromStdString(FloatToTextAuto(0, 1, b.Position))
                           : QString::fromStdString(b.Title);
}

// A lithology column with at least one layer of some thickness (a new borehole's single layer
// of depth 0 holds nothing).
bool holdsLayers(const carotagedata &b)
{
    return b.Kind == 2 &&
           std::any_of(b.LayerBottoms.begin(), b.LayerBottoms.end(), [](double z) { return z > 0; });
}

// The editor of the layer table: a cell keeps its text unless the editor accepts the entry.
class LayerDelegate : public QStyledItemDelegate
{
  public:
    // Keeps the editor so that accepted cell text goes to CellEntered instead of into the model.
    explicit LayerDelegate(BoreholeEditor &w) : QStyledItemDelegate(&w), w_(w) {}
    // Writes nothing into the model itself: CellEntered refills the whole grid from the borehole,
    // so a rejected entry shows the stored value again. Editors other than a QLineEdit write
    // nothing at all.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (line)
            w_.CellEntered(index.row(), index.column(), line->text());
    }

  private:
    BoreholeEditor &w_;
};

// Builds a 28 x 14 swatch of a pattern in a colour, with a black one-pixel frame, for the layer
// table and the strip. Pattern 1 is drawn as pattern 0 in white, so its swatch is plain white
// whatever colour it carries.
QIcon PatternIcon(int pattern, std::int32_t color)
{
    QPixmap swatch(28, 14);
    swatch.fill(Qt::white);
    QPainter p(&swatch);
    p.fillRect(swatch.rect(), PatternBrush(pattern == 1 ? 0 : pattern, pattern == 1 ? 0xFFFFFF : color));
    p.setPen(Qt::black);
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    return QIcon(swatch);
}
} // namespace

// ask_ refers to the caller's prompts, or to the QtPrompts made here when ask is null, so every
// question and message below goes through one interface. The settings dialog and the import window
// are made after buildUi and are first used from button handlers.
BoreholeEditor::BoreholeEditor(qelt::Prompts *ask, QWidget *parent)
    : QDialog(parent), ownPrompts_(ask ? nullptr : std::make_unique<qelt::QtPrompts>(this)),
      ask_(ask ? *ask : *ownPrompts_)
{
    setWindowTitle(QStringLiteral("Add borehole data"));
    resize(1000, 600);
    buildUi();
    Settings = new LogColumnSettingsDialog(this);
    Settings->ColorBox->SetPrompts(ask_);
    LogImport = new LogImportWindow(this);
}

void BoreholeEditor::say(const QString &text)
{
    ask_.Tell(qelt::MessageKind::Information, QString(), text);
}

BoreholeEditor::~BoreholeEditor()
{
    // Frees the drawer, which keeps a reference to the chart, in the destructor body, before any
    // member or child widget is destroyed.
    drawer_.reset();
}

// The order matters: setMode needs the Lith and Log buttons from BuildToolBar and the table from
// BuildTableAndChart, and refreshStrip needs the strip. The editor starts in lithology mode.
void BoreholeEditor::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    BuildMenuBar(*layout);
    BuildToolBar(*layout);
    BuildBoreholeFields(*layout);
    BuildTableAndChart(*layout);
    StatusLine = new QLabel(this);
    layout->addWidget(StatusLine);
    refreshStrip();
    setMode(0);
}

void BoreholeEditor::OpenProjectFromDialog()
{
    const QString name = ask_.OpenFileName(QString(), QString(),
                                           QStringLiteral("Carotage file (*.crt);;Section file (*.sec)"));
    if (name.isEmpty())
        return;
    // The kind follows the file's extension: a section file is a ".sec".
    if (QFileInfo(name).suffix().compare(QStringLiteral("sec"), Qt::CaseInsensitive) == 0)
        LoadSectionBackground(name);
    else
        ReadIntoEditor(name);
}

void BoreholeEditor::SaveProjectFromDialog()
{
    // The chosen filter comes back through type. Choice 2, the bitmap array, is written into the
    // folder of the chosen name; any other choice saves a carotage file.
    int type = 1;
    const QString name = ask_.SaveFileName(
        QString(), QString(), QStringLiteral("Carotage file (*.crt);;Bitmaps array (*.bmp)"), &type);
    if (name.isEmpty())
        return;
    if (type == 2)
        ExportBitmaps(QFileInfo(name).absolutePath());
    else
        SaveCarotage(name);
}

// "File", "Boreholes" and "View".
void BoreholeEditor::BuildMenuBar(QVBoxLayout &layout)
{
    auto *menus = new QMenuBar(this);
    layout.setMenuBar(menus);
    QMenu *file = menus->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Open project"), this, [this] { OpenProjectFromDialog(); });
    file->addAction(QStringLiteral("Save project"), this, [this] { SaveProjectFromDialog(); });
    file->addAction(QStringLiteral("Exit"), this, &QDialog::accept);
    QMenu *edit = menus->addMenu(QStringLiteral("Boreholes"));
    edit->addAction(QStringLiteral("Add borehole"), this, [this] { AddBorehole(); });
    edit->addAction(QStringLiteral("Remove borehole"), this, [this] { RemoveBorehole(); });
    edit->addAction(QStringLiteral("Add layer"), this, [this] { AddLayer(); });
    edit->addAction(QStringLiteral("Remove layer"), this, [this] { DeleteLayer(); });
    edit->addAction(QStringLiteral("Prev borehole"), this, [this] { PreviousBorehole(); });
    edit->addAction(QStringLiteral("Next borehole"), this, [this] { NextBorehole(); });
    edit->addAction(QStringLiteral("Refresh image"), this, [this] { RepaintBoreholes(true); });
    edit->addAction(QStringLiteral("Sort boreholes"), this, [this] { SortBoreholes(); });
    QMenu *view = menus->addMenu(QStringLiteral("View"));
    // Removing only switches the picture tool off and keeps the picture. Show background turns the
    // tool on again only when it still holds a picture.
    view->addAction(QStringLiteral("Remove background"), this, [this] {
        BackgroundTool->active = false;
        BoreholeChart->update();
    });
    view->addAction(QStringLiteral("Show background"), this, [this] {
        BackgroundTool->active = BackgroundTool->hasPicture();
        BoreholeChart->update();
    });
}

// The tool buttons, the settings menu, the background colour and the pattern strip.
void BoreholeEditor::BuildToolBar(QVBoxLayout &layout)
{
    auto *bar = new QHBoxLayout;
    // Makes one tool button with its caption, tooltip and click handler, adds it to the bar and
    // returns it so that callers can keep it.
    auto tool = [&](const QString &caption, const QString &hint, auto handler) {
        auto *b = new QToolButton(this);
        b->setText(caption);
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, handler);
        bar->addWidget(b);
        return b;
    };
    tool(QStringLiteral("Open"), QStringLiteral("Open project"), [this] { OpenProjectFromDialog(); });
    tool(QStringLiteral("Save"), QStringLiteral("Save project"), [this] { SaveProjectFromDialog(); });
    tool(QStringLiteral("BH+"), QStringLiteral("Add new borehole"), [this] { AddBorehole(); });
    tool(QStringLiteral("BH-"), QStringLiteral("Remove borehole"), [this] { RemoveBorehole(); });
    tool(QStringLiteral("Layer+"), QStringLiteral("Add layer"), [this] { AddLayer(); });
    tool(QStringLiteral("Layer-"), QStringLiteral("Delete layer"), [this] { DeleteLayer(); });
    LithologyButton =
        tool(QStringLiteral("Lith"), QStringLiteral("Lithological column"), [this] { LithologyModeClick(); });
    LoggingButton =
        tool(QStringLiteral("Log"), QStringLiteral("Logging mode(graphics)"), [this] { LoggingModeClick(); });
    tool(QStringLiteral("<"), QStringLiteral("Prev borehole"), [this] { PreviousBorehole(); });
    tool(QStringLiteral(">"), QStringLiteral("Next borehole"), [this] { NextBorehole(); });
    tool(QStringLiteral("Repaint"), QStringLiteral("Repaint boreholes"), [this] { RepaintBoreholes(true); });
    tool(QStringLiteral("Sort"), QStringLiteral("Sort boreholes by distances"), [this] { SortBoreholes(); });
    // Its click does nothing; the menu attached in BuildSettingsMenu pops up at once instead.
    QToolButton *settings = tool(QStringLiteral("Settings"), QString(), [] {});
    BuildSettingsMenu(*settings);
    auto *background = new qelt::ColorButton(this);
    background->SetPrompts(ask_);
    background->setToolTip(QStringLiteral("Background colour"));
    background->SetColor(qelt::ColorWhite);
    // A chosen colour fills both the back wall and the panel, then the chart is repainted.
    connect(background, &qelt::ColorButton::colorChanged, this, [this](std::int32_t colour) {
        BoreholeChart->chart().backWallColor = colour;
        BoreholeChart->chart().panelColor = colour;
        BoreholeChart->update();
    });
    bar->addWidget(background);
    BuildPatternStrip(*bar);
    bar->addStretch();
    layout.addLayout(bar);
}

// Palette files and the column width behind the "Settings" button.
void BoreholeEditor::BuildSettingsMenu(QToolButton &settings)
{
    auto *settingsMenu = new QMenu(this);
    // A failed load is reported with its reason. The strip is refreshed either way, so it always
    // shows what Palette holds now.
    settingsMenu->addAction(QStringLiteral("Load default palette "), this, [this] {
        const QString name = ask_.OpenFileName(QString(), QString(), QStringLiteral("*.txt"));
        if (name.isEmpty())
            return;
        QString why;
        if (!LoadPatternPalette(name, Palette, &why))
            say(why);
        refreshStrip();
    });
    settingsMenu->addAction(QStringLiteral("Save default palette"), this, [this] {
        const QString name = ask_.SaveFileName(QString(), QString(), QStringLiteral("*.txt"));
        QString why;
        // An empty result from SavePatternPalette is taken as a failure and reported under the
        // palette file name.
        if (!name.isEmpty() && SavePatternPalette(name, Palette, &why).isEmpty())
            qelt::ReportSaveFailure(ask_, PatternPaletteFileName(name), why);
    });
    settingsMenu->addAction(QStringLiteral("Set borehole width"), this, [this] {
        // The prompt starts from the current default width, or 1 when none is set; a cancelled
        // prompt changes nothing.
        const auto text = ask_.Text(QStringLiteral("Percent"), QString(),
                                    DefaultColumnWidth > 0
                                        ? QString::fromStdString(FloatToTextAuto(1, 1, DefaultColumnWidth))
                                        : QStringLiteral("1"));
        if (text)
            SetBoreholeWidth(*text);
    });
    settings.setMenu(settingsMenu);
    settings.setPopupMode(QToolButton::InstantPopup);
}

void BoreholeEditor::BuildPatternStrip(QHBoxLayout &bar)
{
    // One row of 11 cells, one per Palette entry. The cells are not editable; presses are caught
    // by the viewport's event filter (see eventFilter).
    PatternStrip = new QTableWidget(1, 11, this);
    PatternStrip->horizontalHeader()->setVisible(false);
    PatternStrip->verticalHeader()->setVisible(false);
    PatternStrip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PatternStrip->setFixedHeight(26);
    PatternStrip->setIconSize(QSize(28, 14));
    for (int c = 0; c < 11; ++c)
        PatternStrip->setColumnWidth(c, 34);
    // 11 columns of 34 pixels plus 4 for the frame gives 378 pixels.
    PatternStrip->setFixedWidth(11 * 34 + 4);
    PatternStrip->viewport()->installEventFilter(this);
    bar.addWidget(PatternStrip);
}

// Position, caption and angle of the current borehole.
void BoreholeEditor::BuildBoreholeFields(QVBoxLayout &layout)
{
    auto *fields = new QHBoxLayout;
    PositionEdit = new QLineEdit(this);
    PositionEdit->setToolTip(QStringLiteral("horizontal position"));
    CaptionEdit = new QLineEdit(this);
    CaptionEdit->setToolTip(QStringLiteral("borehole caption"));
    AngleEdit = new QLineEdit(this);
    AngleEdit->setToolTip(QStringLiteral("Borehole angle"));
    fields->addWidget(new QLabel(QStringLiteral("Position"), this));
    fields->addWidget(PositionEdit);
    fields->addWidget(new QLabel(QStringLiteral("Caption"), this));
    fields->addWidget(CaptionEdit);
    fields->addWidget(new QLabel(QStringLiteral("Angle"), this));
    fields->addWidget(AngleEdit);
    layout.addLayout(fields);
    // textEdited fires only on typing, not on the setText calls of FillLayerGrid, so refilling the
    // fields never writes back. Text that does not parse (NoValue) is ignored.
    connect(PositionEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        const double v = TextToFloatChecked(t.toStdString(), false, 0, 0);
        if (Current >= 0 && v != NoValue) {
            // The field shows the stored value times Scale(), and dividing stores it back: typing
            // 50 with a scale of 2 stores 25.
            Boreholes[std::size_t(Current)].Position = v / Scale();
            RedrawEditor();
        }
    });
    connect(CaptionEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (Current >= 0) {
            Boreholes[std::size_t(Current)].Title = t.toStdString();
            RedrawEditor();
        }
    });
    connect(AngleEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        const double v = TextToFloatChecked(t.toStdString(), false, 0, 0);
        if (Current >= 0 && v != NoValue) {
            // The angle is stored as typed, without the scale.
            Boreholes[std::size_t(Current)].Angle = v;
            RedrawEditor();
        }
    });
}

// The layer table beside the borehole chart.
void BoreholeEditor::BuildTableAndChart(QVBoxLayout &layout)
{
    auto *split = new QSplitter(this);
    // The columns are N (layer number), H (thickness), Z (bottom), C (pattern swatch) and caption.
    // The table has two rows until FillLayerGrid sets the count.
    LayerTable = new QTableWidget(2, 5, split);
    LayerTable->setHorizontalHeaderLabels({QStringLiteral("N"), QStringLiteral("H"), QStringLiteral("Z"),
                                           QStringLiteral("C"), QStringLiteral("caption")});
    LayerTable->verticalHeader()->setVisible(false);
    LayerTable->setItemDelegate(new LayerDelegate(*this));
    LayerTable->setIconSize(QSize(28, 14));
    // Presses on the viewport reach eventFilter, which handles the C column.
    LayerTable->viewport()->installEventFilter(this);
    LayerTable->setMinimumWidth(330);
    const int widths[] = {30, 60, 60, 44, 110};
    for (int c = 0; c < 5; ++c)
        LayerTable->setColumnWidth(c, widths[c]);
    BoreholeChart = new qelt::ChartView(split);
    qelt::Chart &c = BoreholeChart->chart();
    c.legend.visible = false;
    c.allowZoom = true;
    // An inverted left axis puts greater depths lower on the chart.
    c.leftAxis().scale.Inverted = true;
    c.title.visible = false;
    // An invisible series whose two points, added in SetBackground, are the corners of the
    // background picture. It ignores the mouse and is left out of the legend.
    auto bg = std::make_unique<qelt::PointSeries>();
    bg->pointer.visible = false;
    bg->showInLegend = false;
    bg->IgnoreMouse = true;
    bg->order = qelt::ValueOrder::None;
    BackgroundSeries = c.addSeries(std::move(bg));
    BackgroundTool = c.addTool(std::make_unique<qelt::PictureTool>(c));
    BackgroundTool->series = BackgroundSeries;
    // Stays off until SetBackground gets a picture.
    BackgroundTool->active = false;
    drawer_ = std::make_unique<BoreholeDrawer>(c);
    // Presses go to chartMouseDown, which picks a borehole and a layer; cancelMouse is cleared
    // afterwards.
    c.OnMouseDown = [this](qelt::Chart &chart, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) {
        chartMouseDown(b, p);
        chart.cancelMouse = false;
    };
    // The status line shows the x position and the scaled depth under the cursor; the axis display
    // offset is added before scaling.
    c.OnMouseMove = [this](qelt::Chart &chart, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        const qelt::AxisScale &bx = chart.bottomAxis().scale, &lz = chart.leftAxis().scale;
        StatusLine->setText(QString::fromStdString(
            FloatToTextAuto(1, 1, bx.PosToValue(p.x())) + " " +
            FloatToTextAuto(1, 1, Scale() * (lz.PosToValue(p.y()) + lz.DisplayOffset))));
    };
    // Undoing a zoom changes the visible x range the columns are laid out for, so everything is
    // drawn again.
    c.OnUndoZoom = [this](qelt::Chart &) { RedrawEditor(); };
    split->addWidget(LayerTable);
    split->addWidget(BoreholeChart);
    split->setStretchFactor(1, 3);
    layout.addWidget(split, 1);
}

// Returns the absolute display scale of the left axis, or 1 when that scale is 0: a scale of -2
// gives 2. Table and field values are the stored values times this.
double BoreholeEditor::Scale() const
{
    const double s = std::fabs(BoreholeChart->chart().leftAxis().scale.DisplayScale);
    return s > 0 ? s : 1.0;
}

// Returns the table's current row, or layer 0 when no row is current (-1).
int BoreholeEditor::SelectedLayer() const
{
    return std::max(0, LayerTable->currentRow());
}

// ---- Table ------------------------------------------------------------------------------------
void BoreholeEditor::FillLayerGrid(int index)
{
    // An index outside the list, such as -1 for an empty one, leaves the table and fields as they
    // are.
    if (Boreholes.empty() || index < 0 || index >= int(Boreholes.size()))
        return;
    // Marks the refill so that CellEntered ignores entries until it ends.
    filling_ = true;
    const carotagedata &b = Boreholes[std::size_t(index)];
    const int n = int(b.LayerThicknesses.size());
    const int keepRow = LayerTable->currentRow();
    LayerTable->clearContents();
    // The table gets max(2, n + 1) - 1 rows: 4 layers give 4 rows, and no layers still give one
    // empty row.
    LayerTable->setRowCount(std::max(2, n + 1) - 1);
    auto text = [this](double v) { return QString::fromStdString(FloatToTextAuto(0, 1, Scale() * v)); };
    for (int k = 0; k < n; ++k) {
        auto *number = new QTableWidgetItem(QString::number(k + 1));
        // The number cell and the swatch cell drop ItemIsEditable. The swatch is changed through
        // clicks instead (layerTableClicked).
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        LayerTable->setItem(k, 0, number);
        LayerTable->setItem(k, 1, new QTableWidgetItem(text(b.LayerThicknesses[std::size_t(k)])));
        // The bottom, pattern, colour and caption lists can be shorter than the thickness list.
        // Missing entries show as empty, or as pattern 0 in colour 0.
        LayerTable->setItem(k, 2,
                            new QTableWidgetItem(k < int(b.LayerBottoms.size())
                                                     ? text(b.LayerBottoms[std::size_t(k)])
                                                     : QString()));
        auto *swatch = new QTableWidgetItem(
            PatternIcon(k < int(b.LayerPatterns.size()) ? b.LayerPatterns[std::size_t(k)] : 0,
                        k < int(b.LayerColors.size()) ? b.LayerColors[std::size_t(k)] : 0),
            QString());
        swatch->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        LayerTable->setItem(k, 3, swatch);
        LayerTable->setItem(k, 4,
                            new QTableWidgetItem(k < int(b.LayerTexts.size())
                                                     ? QString::fromStdString(b.LayerTexts[std::size_t(k)])
                                                     : QString()));
        for (int c = 0; c < 5; ++c)
            if (QTableWidgetItem *item = LayerTable->item(k, c))
                item->setTextAlignment(Qt::AlignCenter);
    }
    // The selected row is kept when the new table still has it, so editing a cell does not move
    // the selection.
    if (keepRow >= 0 && keepRow < LayerTable->rowCount())
        LayerTable->setCurrentCell(keepRow, std::max(0, LayerTable->currentColumn()));
    PositionEdit->setText(QString::fromStdString(FloatToTextAuto(1, 1, Scale() * b.Position)));
    CaptionEdit->setText(QString::fromStdString(b.Title));
    AngleEdit->setText(QString::fromStdString(FloatToTextAuto(1, 1, b.Angle)));
    // A curve borehole (Kind 0) switches to logging mode and any other kind to lithology mode. The
    // table is disabled for kinds 1 and 3.
    setMode(b.Kind != 0 ? 0 : 1);
    LayerTable->setEnabled(b.Kind != 1 && b.Kind != 3);
    filling_ = false;
}

bool BoreholeEditor::CellEntered(int row, int column, const QString &text)
{
    // Table rows here count from 0 for layer 0 (the header row is the widget's own).
    if (Current < 0 || filling_)
        return false;
    carotagedata &b = Boreholes[std::size_t(Current)];
    bool ok = false;
    // H and Z entries go through EnterThickness and EnterBottom with the scale. A caption is
    // stored as typed, but only for a layer that has one. Other columns yield false.
    if (column == 1)
        ok = EnterThickness(b, row, text, Scale());
    else if (column == 2)
        ok = EnterBottom(b, row, text, Scale());
    else if (column == 4 && row < int(b.LayerTexts.size())) {
        b.LayerTexts[std::size_t(row)] = text.toStdString();
        ok = true;
    }
    // A failed entry is shown in the status line; the refill below then puts the stored value back
    // into the cell.
    StatusLine->setText(ok ? QString() : QStringLiteral("Invalid value: %1").arg(text));
    FillLayerGrid(Current);
    RedrawEditor();
    return ok;
}

void BoreholeEditor::PasteThicknessText(const QString &text)
{
    // Pasting works only in lithology mode with a current borehole.
    if (Current < 0 || Mode != 0)
        return;
    // Each clipboard line gives one value; empty lines are skipped.
    QStringList cells = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // The cells from the selected row on.
    const int first = SelectedLayer();
    carotagedata &b = Boreholes[std::size_t(Current)];
    QStringList all;
    for (int k = 0; k < int(b.LayerThicknesses.size()); ++k)
        all << (k < first ? QString::fromStdString(
                                FloatToTextAuto(0, 1, Scale() * b.LayerThicknesses[std::size_t(k)]))
                          : cells.value(k - first,
                                        LayerTable->item(k, 1) ? LayerTable->item(k, 1)->text() : QString()));
    PasteThicknesses(b, all, Scale());
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::keyPressEvent(QKeyEvent *e)
{
    // A paste is taken only while the table has focus on the H column; other keys go to the
    // dialog.
    if (e->matches(QKeySequence::Paste) && LayerTable->hasFocus() && LayerTable->currentColumn() == 1) {
        PasteThicknessText(QApplication::clipboard()->text());
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- Boreholes --------------------------------------------------------------------------------
void BoreholeEditor::AddBorehole()
{
    const qelt::AxisScale &x = BoreholeChart->chart().bottomAxis().scale;
    // With an automatic x axis, no boreholes and a background, the new borehole goes midway
    // between the two picture corners: corners at 100 and 300 give 200. Otherwise it goes to the
    // middle of the visible x range.
    const double middle = x.Automatic && Boreholes.empty() && BackgroundSeries->count() == 2
                              ? (BackgroundSeries->xValue(0) + BackgroundSeries->xValue(1)) / 2
                              : (x.cmin() + x.cmax()) / 2;
    Boreholes.push_back(NewBorehole(middle, DefaultColumnWidth));
    // The new borehole becomes current.
    Current = int(Boreholes.size()) - 1;
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::RemoveBorehole()
{
    // The last remaining borehole cannot be removed.
    if (Boreholes.size() < 2 || Current < 0)
        return;
    Boreholes.erase(Boreholes.begin() + Current);
    // Current stays on the same index, or moves to the new last one: removing index 2 of 3 leaves
    // Current at 1.
    Current = std::min(Current, int(Boreholes.size()) - 1);
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::PreviousBorehole()
{
    if (Current > 0) {
        --Current;
        FillLayerGrid(Current);
    }
    // Redraws even at the ends of the list.
    RedrawEditor();
}

void BoreholeEditor::NextBorehole()
{
    if (Current + 1 < int(Boreholes.size())) {
        ++Current;
        FillLayerGrid(Current);
    }
    RedrawEditor();
}

void BoreholeEditor::SortBoreholes()
{
    SortByPosition(Boreholes);
    // Current keeps its index, so after sorting it may name a different borehole.
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::AddLayer()
{
    // Layers are added or removed only in lithology mode. The table and chart are refreshed only
    // when the helper reports a change.
    if (Current < 0 || Mode != 0)
        return;
    if (InsertLayer(Boreholes[std::size_t(Current)], SelectedLayer())) {
        FillLayerGrid(Current);
        RedrawEditor();
    }
}

void BoreholeEditor::DeleteLayer()
{
    if (Current < 0 || Mode != 0)
        return;
    // Qualified so that it calls the free function rather than this member of the same name.
    if (geology::DeleteLayer(Boreholes[std::size_t(Current)], SelectedLayer())) {
        FillLayerGrid(Current);
        RedrawEditor();
    }
}

// Mode 0 is lithology and 1 is logging; the layer table shows only in mode 0.
void BoreholeEditor::setMode(int mode)
{
    Mode = mode;
    LithologyButton->setAutoRaise(mode == 0);
    LoggingButton->setAutoRaise(mode == 1);
    LayerTable->setVisible(mode == 0);
}

void BoreholeEditor::LithologyModeClick()
{
    // Nothing happens when lithology mode is already on, and kinds 1 and 3 are never converted.
    if (Current < 0 || Mode == 0)
        return;
    carotagedata &b = Boreholes[std::size_t(Current)];
    if (b.Kind == 1 || b.Kind == 3)
        return;
    // A curve with points is replaced only after the user agrees.
    if (b.Kind == 0 && !b.Points.empty() &&
        !ask_.YesNo(QStringLiteral("Lith"),
                    QStringLiteral("A lithology column replaces the log curve of the borehole %1. Continue?")
                        .arg(boreholeName(b))))
        return;
    // The layer lists come from a fresh borehole at the same position and width. Position, title,
    // angle and width stay as they were.
    const carotagedata fresh = NewBorehole(b.Position, b.WidthPercent);
    b.Kind = 2;
    b.Points.clear();
    b.WorkPoints.clear();
    b.LayerThicknesses = fresh.LayerThicknesses;
    b.LayerBottoms = fresh.LayerBottoms;
    b.LayerColors = fresh.LayerColors;
    b.LayerPatterns = fresh.LayerPatterns;
    b.LayerTexts = fresh.LayerTexts;
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::LoggingModeClick()
{
    if (Current < 0)
        return;
    carotagedata &b = Boreholes[std::size_t(Current)];
    if (b.Kind == 1 || b.Kind == 3)
        return;
    // In logging mode the button opens the settings of the current borehole; in lithology mode it
    // imports a log file instead.
    if (Mode == 1) {
        Settings->Load(b);
        ask_.RunDialog(*Settings);
        Settings->Store(b);
    } else {
        const QString name =
            ask_.OpenFileName(QString(), QString(), QStringLiteral("Carotage files (*.txt *.dat *.las)"));
        if (name.isEmpty())
            return;
        ImportLog(name);
    }
    // The curves of every borehole are prepared again, since an import can fill more than the
    // current one.
    PrepareLogCurves(Boreholes);
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::ImportLog(const QString &fileName)
{
    if (Current < 0)
        return;
    const QString shortName = QFileInfo(fileName).fileName();
    // A file beyond the bounds is refused before any of it is read.
    if (const QString refusal = LogFileRefusal(fileName); !refusal.isEmpty()) {
        say(QStringLiteral("The log %1 was not imported: %2").arg(shortName, refusal));
        return;
    }
    // A column with layers of some thickness is overwritten only after the user agrees.
    if (const carotagedata &b = Boreholes[std::size_t(Current)];
        holdsLayers(b) &&
        !ask_.YesNo(QStringLiteral("Import log"),
                    QStringLiteral("The log replaces the lithology layers of the borehole %1. Continue?")
                        .arg(boreholeName(b))))
        return;
    // Any suffix that contains "las", in any letter case, takes the LAS path.
    if (QFileInfo(fileName).suffix().toLower().contains(QStringLiteral("las"))) {
        // The file is read once, its header with its table: a pipe gives its bytes only once.
        LogImport->LoadFile(fileName);
        // Each file line is one table row: a wrapped file would give broken rows.
        if (LogImport->Table.wrapped) {
            say(QStringLiteral("The LAS file %1 is wrapped (WRAP. YES): write it unwrapped, one line per "
                               "depth step, to import it.")
                    .arg(QFileInfo(fileName).fileName()));
            return;
        }
        const double nullValue = LogImport->Table.nullValue;
        if (!LogImport->Table.refusal.isEmpty()) {
            say(QStringLiteral("The log %1 was not imported: %2")
                    .arg(QFileInfo(fileName).fileName(), LogImport->Table.refusal));
            return;
        }
        // A cancelled column choice imports nothing.
        if (ask_.RunDialog(*LogImport) != QDialog::Accepted)
            return;
        // The curves of this import only.
        const std::vector<LogCurve> curves = BuildCurves(LogImport->Table, nullValue);
        if (curves.empty()) {
            say(QStringLiteral("Nothing was imported: choose a \"Z\" column and at least one of par1, par2 "
                               "and par3."));
            return;
        }
        // One import can fill several boreholes. Each one used gets a width if it has none, and
        // its own settings dialog.
        const std::vector<int> used = ApplyLogCurves(curves, fileName, Boreholes, Current);
        // The units choice is held at its first entry and locked while these dialogs run, then
        // unlocked.
        Settings->UnitsBox->setCurrentIndex(0);
        Settings->UnitsBox->setEnabled(false);
        for (int i : used) {
            carotagedata &b = Boreholes[std::size_t(i)];
            if (b.WidthPercent <= 0)
                b.WidthPercent = DefaultColumnWidth > 0 ? DefaultColumnWidth : 2.0;
            Settings->Load(b);
            ask_.RunDialog(*Settings);
            Settings->Store(b);
        }
        Settings->UnitsBox->setEnabled(true);
        return;
    }
    // A text log is read into a copy. The copy replaces the borehole only after a successful read
    // and the settings dialog, so a failed read leaves the borehole untouched.
    carotagedata b = Boreholes[std::size_t(Current)];
    if (QString why; !ImportTextLog(fileName, b, 1.0, &why)) {
        say(QStringLiteral("The log %1 was not imported: %2").arg(shortName, why));
        return;
    }
    Settings->Load(b);
    ask_.RunDialog(*Settings);
    Settings->Store(b);
    // Each point's re is multiplied by the factor from the settings, and WorkPoints start again
    // from the scaled points.
    const double factor = Settings->DepthFactor();
    for (complex &p : b.Points)
        p.re *= factor;
    b.WorkPoints = b.Points;
    Boreholes[std::size_t(Current)] = b;
}

// ---- Patterns ---------------------------------------------------------------------------------
void BoreholeEditor::refreshStrip()
{
    // Palette must hold at least 11 (pattern, colour) entries; cell c shows entry c.
    for (int c = 0; c < 11; ++c) {
        auto *item = new QTableWidgetItem(
            PatternIcon(Palette[std::size_t(c)].first, Palette[std::size_t(c)].second), QString());
        PatternStrip->setItem(0, c, item);
    }
}

void BoreholeEditor::EditLayerPattern(int layer)
{
    if (Current < 0)
        return;
    carotagedata &b = Boreholes[std::size_t(Current)];
    // Both the pattern list and the colour list must reach the layer.
    if (layer < 0 || layer >= int(b.LayerPatterns.size()) || layer >= int(b.LayerColors.size()))
        return;
    int pattern = b.LayerPatterns[std::size_t(layer)];
    std::int32_t color = b.LayerColors[std::size_t(layer)];
    // A cancelled dialog changes nothing.
    if (!EditPatternColor(ask_, this, pattern, color))
        return;
    b.LayerPatterns[std::size_t(layer)] = pattern;
    b.LayerColors[std::size_t(layer)] = color;
    FillLayerGrid(Current);
    RedrawEditor();
}

// Mode 0 exchanges pattern and colour, 1 the pattern only and 2 the colour only, as the menu
// captions read. The dialog starts from the pair taken from the right-clicked row, and
// ExchangePatterns works on every borehole. The row argument is not used.
void BoreholeEditor::Exchange(int mode, int)
{
    int pattern = exchangePattern_;
    std::int32_t color = exchangeColor_;
    if (!EditPatternColor(ask_, this, pattern, color))
        return;
    ExchangePatterns(Boreholes, mode, exchangePattern_, exchangeColor_, pattern, color);
    FillLayerGrid(Current);
    RedrawEditor();
}

void BoreholeEditor::layerTableClicked(int row, int column, Qt::MouseButton button)
{
    // Only the C column (the swatches) reacts.
    if (Current < 0 || column != 3)
        return;
    const carotagedata &b = Boreholes[std::size_t(Current)];
    if (row < 0 || row >= int(b.LayerPatterns.size()))
        return;
    // A right click instead keeps the row's pattern and colour for Exchange and offers the three
    // exchange choices.
    if (button == Qt::LeftButton) {
        // The first click selects the row, a second one opens the pattern dialog.
        if (row == lastClickedRow_)
            EditLayerPattern(row);
        lastClickedRow_ = row;
    } else if (button == Qt::RightButton) {
        exchangePattern_ = b.LayerPatterns[std::size_t(row)];
        exchangeColor_ = row < int(b.LayerColors.size()) ? b.LayerColors[std::size_t(row)] : 0;
        QMenu menu(this);
        // The doubled ampersand shows one literal & in the menu text.
        QAction *pc = menu.addAction(QStringLiteral("Exchange P&&C"));
        QAction *p = menu.addAction(QStringLiteral("Exchange P"));
        QAction *c = menu.addAction(QStringLiteral("Exchange C"));
        QAction *chosen = menu.exec(QCursor::pos());
        if (chosen)
            Exchange(chosen == pc ? 0 : chosen == p ? 1 : chosen == c ? 2 : -1, row);
    }
}

// Only mouse presses are handled here; other events take the default path.
bool BoreholeEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QDialog::eventFilter(watched, event);
    auto *m = static_cast<QMouseEvent *>(event);
    if (watched == LayerTable->viewport()) {
        const QModelIndex at = LayerTable->indexAt(m->position().toPoint());
        // A press on a swatch selects the cell and is consumed, so the table does not handle it as
        // well.
        if (at.isValid() && at.column() == 3) {
            LayerTable->setCurrentCell(at.row(), 3);
            layerTableClicked(at.row(), 3, m->button());
            return true;
        }
    } else if (watched == PatternStrip->viewport() && Current >= 0) {
        const QModelIndex at = PatternStrip->indexAt(m->position().toPoint());
        carotagedata &b = Boreholes[std::size_t(Current)];
        const int layer = SelectedLayer();
        // A palette cell applies only to a lithology layer whose pattern and colour both exist.
        if (at.isValid() && b.Kind == 2 && layer < int(b.LayerPatterns.size()) &&
            layer < int(b.LayerColors.size())) {
            auto &cell = Palette[std::size_t(at.column())];
            // A left click gives the layer the cell's pattern and colour. Any other button gives
            // the cell the layer's pattern and colour and repaints the strip.
            if (m->button() == Qt::LeftButton) {
                b.LayerPatterns[std::size_t(layer)] = cell.first;
                b.LayerColors[std::size_t(layer)] = cell.second;
                FillLayerGrid(Current);
                RedrawEditor();
            } else {
                cell = {b.LayerPatterns[std::size_t(layer)], b.LayerColors[std::size_t(layer)]};
                refreshStrip();
            }
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void BoreholeEditor::SetBoreholeWidth(const QString &text)
{
    // Unparsable text changes nothing. A valid width goes to every borehole and becomes the
    // default for new boreholes and for those read without a width.
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    if (v == NoValue)
        return;
    for (carotagedata &b : Boreholes)
        b.WidthPercent = v;
    DefaultColumnWidth = v;
    RedrawEditor();
}

// ---- Files ------------------------------------------------------------------------------------
bool BoreholeEditor::ReadIntoEditor(const QString &fileName)
{
    // The geometry comes from the LineGeometry callback when one is set, otherwise from a default
    // BoreholeGeo.
    BoreholeGeo geo = LineGeometry ? LineGeometry() : BoreholeGeo{};
    geo.layerForm = true;
    // A read error is shown as a message and reported as false.
    try {
        ReadCarotageFile(fileName, Boreholes, geo);
    } catch (const std::exception &e) {
        say(QString::fromStdString(e.what()));
        return false;
    }
    for (carotagedata &b : Boreholes)
        if (b.WidthPercent <= 0)
            b.WidthPercent = DefaultColumnWidth > 0 ? DefaultColumnWidth : 2.0;
    // The first borehole becomes current, or none (-1) for an empty list, in which case
    // FillLayerGrid does nothing.
    Current = Boreholes.empty() ? -1 : 0;
    FillLayerGrid(Current);
    RepaintBoreholes();
    return true;
}

bool BoreholeEditor::LoadSectionBackground(const QString &fileName)
{
    // Returns false without a message when the section file, its picture or their match fails.
    qelt::SectionFileCorners sec;
    if (!qelt::ReadSectionFile(fileName, sec))
        return false;
    const QString picture = qelt::FindSectionPicture(sec, fileName);
    const QImage image(picture);
    // A picture from another save of the section (a torn pair) is no background of it.
    if (image.isNull() || !qelt::SectionPictureBelongs(sec, picture))
        return false;
    // The section corners place the picture, unflipped.
    SetBackground(image, sec.X1, sec.Z1, sec.X2, sec.Z2, false);
    RepaintBoreholes();
    return true;
}

bool BoreholeEditor::SaveCarotage(const QString &chosen)
{
    const QFileInfo info(chosen);
    // Any extension is replaced by .crt: /d/a.b.txt becomes /d/a.b.crt.
    const QString name =
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".crt");
    try {
        WriteCarotageFile(name, Boreholes, LineGeometry ? LineGeometry() : BoreholeGeo{});
    } catch (const std::exception &e) {
        say(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

QStringList BoreholeEditor::ExportBitmaps(const QString &folder)
{
    // Drawing first makes the pictures match the current boreholes; the names come one per drawn
    // borehole.
    RedrawEditor();
    const QStringList names = ColumnBitmapFiles(drawn_, folder);
    QStringList written;
    QString failed, why; // the first picture not written and the reason
    for (std::size_t i = 0; i < drawn_.size() && i < drawer_->objects.size(); ++i) {
        const qelt::PictureTool *tool = drawer_->objects[i].tool;
        // Boreholes without a column picture, such as curves, are skipped.
        if (!tool || !tool->hasPicture() || tool->image().isNull())
            continue;
        QString reason;
        if (qelt::ImageFile::Write(names[int(i)], tool->image(), "BMP", &reason)) {
            written << names[int(i)];
        } else if (failed.isEmpty()) {
            failed = names[int(i)];
            why = reason;
        }
    }
    if (!failed.isEmpty())
        qelt::ReportSaveFailure(ask_, failed, why);
    return written;
}

void BoreholeEditor::SetBackground(const QImage &picture, double x1, double z1, double x2, double z2,
                                   bool flipped)
{
    // The two points are the corners of the picture.
    BackgroundSeries->clear();
    BackgroundSeries->addXY(x1, z1);
    BackgroundSeries->addXY(x2, z2);
    BackgroundTool->flipVertical = flipped;
    // A null picture leaves any previous picture in the tool but switches the tool off.
    if (!picture.isNull())
        BackgroundTool->setImage(picture);
    BackgroundTool->active = !picture.isNull();
    // The background is drawn under the boreholes.
    BackgroundTool->DrawAfterSeries = false;
}

// ---- Drawing ----------------------------------------------------------------------------------
void BoreholeEditor::RepaintBoreholes(bool fromButton)
{
    qelt::Chart &c = BoreholeChart->chart();
    double lo = 0.0, hi = 0.0;
    // The depth range starts from the background corners, with 0 always included at the top. It
    // then grows to the deepest last layer bottom and the largest last curve value: corners at 5
    // and 120 with layers down to 80 give 0..120.
    if (BackgroundSeries->count() == 2) {
        lo = std::min({0.0, BackgroundSeries->yValue(0), BackgroundSeries->yValue(1)});
        hi = std::max(BackgroundSeries->yValue(0), BackgroundSeries->yValue(1));
    }
    for (const carotagedata &b : Boreholes) {
        if (!b.LayerBottoms.empty())
            hi = std::max(hi, b.LayerBottoms.back());
        if (!b.Points.empty())
            hi = std::max(hi, b.Points.back().re);
    }
    // From the button, the range is reset only when there is a single borehole, so a zoomed view
    // of several stays as it is. An empty range leaves the axis alone.
    if (hi > lo && (!fromButton || Boreholes.size() == 1))
        c.leftAxis().SetRange(lo, hi);
    RedrawEditor();
}

void BoreholeEditor::RedrawEditor()
{
    qelt::Chart &c = BoreholeChart->chart();
    // ToPointForm and the width defaults apply only to the drawn copy; Boreholes keeps its layer
    // lists as edited.
    drawn_ = Boreholes;
    for (carotagedata &b : drawn_) {
        ToPointForm(b);
        if (b.WidthPercent <= 0)
            b.WidthPercent = DefaultColumnWidth > 0 ? DefaultColumnWidth : 2.0;
    }
    PrepareLogCurves(drawn_);
    // Curves are refilled on every drawing here.
    drawer_->CreateBoreholeSeries(drawn_);
    // Series are made even for a hidden view, but the columns are skipped while the view is hidden
    // and has no size.
    if (!BoreholeChart->isVisible() && BoreholeChart->size().isEmpty())
        return;
    // The chart is rendered once into a scratch image of the view's size, or 600 x 400 when it has
    // none, before the x limits are read.
    QImage scratch(BoreholeChart->size().isEmpty() ? QSize(600, 400) : BoreholeChart->size(),
                   QImage::Format_RGB32);
    {
        QPainter p(&scratch);
        c.render(p, scratch.rect());
    }
    double xmin = c.bottomAxis().scale.cmin(), xmax = c.bottomAxis().scale.cmax();
    // A zero-width x range is widened by 1 on each side: 50..50 becomes 49..51.
    if (std::fabs(xmax - xmin) < 1e-7) {
        xmin -= 1;
        xmax += 1;
    }
    SectionColors colours = Colors;
    // Without a surface function, the columns hang from depth 0.
    if (!colours.surfaceDepth)
        colours.surfaceDepth = [](double) { return 0.0; };
    drawer_->DrawBoreholeColumns(drawn_, xmin, xmax, colours);
    // The drawn column edges are copied back into the edited list.
    for (std::size_t i = 0; i < drawn_.size() && i < Boreholes.size(); ++i) {
        Boreholes[i].ColumnLeft = drawn_[i].ColumnLeft;
        Boreholes[i].ColumnRight = drawn_[i].ColumnRight;
    }
    BoreholeChart->update();
}

void BoreholeEditor::chartMouseDown(Qt::MouseButton button, QPoint p)
{
    const qelt::Chart &c = BoreholeChart->chart();
    // The press position is turned into chart x and depth values.
    const double x = c.bottomAxis().scale.PosToValue(p.x()), z = c.leftAxis().scale.PosToValue(p.y());
    for (int i = 0; i < int(drawn_.size()); ++i) {
        const carotagedata &b = drawn_[std::size_t(i)];
        // The hit is the first drawn column that is not a curve (Kind 0) and whose edges span x,
        // in either order. Presses anywhere else do nothing.
        if (b.Kind == 0 || x < std::min(b.ColumnLeft, b.ColumnRight) ||
            x > std::max(b.ColumnLeft, b.ColumnRight))
            continue;
        // Depth below the surface at the borehole's position.
        const double depth = z - (Colors.surfaceDepth ? Colors.surfaceDepth(b.Position) : 0.0);
        const carotagedata &layers = Boreholes[std::size_t(i)];
        int layer = -1;
        // A layer is hit when the depth lies strictly between the previous bottom (or the top, for
        // the first layer) and its own bottom. With bottoms 2, 5 and 9, depth 6 gives layer 2 and
        // a depth of exactly 5 gives none.
        for (int k = 0; k < int(layers.LayerBottoms.size()); ++k)
            if ((k == 0 || depth > layers.LayerBottoms[std::size_t(k - 1)]) &&
                depth < layers.LayerBottoms[std::size_t(k)]) {
                layer = k;
                break;
            }
        // Another borehole becomes current and is drawn before its layer is selected.
        if (i != Current) {
            Current = i;
            FillLayerGrid(Current);
            RedrawEditor();
        }
        if (layer >= 0) {
            LayerTable->setCurrentCell(layer, 3);
            // A right click on a lithology layer opens its pattern dialog.
            if (button == Qt::RightButton && layers.Kind == 2)
                EditLayerPattern(layer);
        }
        return;
    }
}

} // namespace geology
