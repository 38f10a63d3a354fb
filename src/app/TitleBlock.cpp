/*
 * Drives the title block: a table whose cells are drawn through the chart's HTML text subset. The
 * table is loaded from and saved to ".tbl" files and painted as a panel of the print preview page.
 * Table and SetTable convert between the grid and a TitleTable. PaintTable scales the grid's row
 * and column sizes to any rectangle through LayoutTitleBlock, both on screen and for the preview
 * picture. The Preview methods list chart panels with their margins; ShowPage adds the table panel
 * and an empty picture panel, runs the preview, and stores its pictures in the settings under a
 * layout key.
 */
#include "app/TitleBlock.h"

#include "chart/Chart.h"
#include "chart/ChartCanvas.h"
#include "chart/HtmlText.h"
#include "chart/PreviewForm.h"
#include "platform/Settings.h"

#include <QHeaderView>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

const QColor Silver(192, 192, 192);

// Draws a cell's text through the chart's HTML subset: left-aligned, vertically centred, one
// line of the chart's text per line of the cell.
void drawCellText(QPainter &painter, const QRect &r, const QString &text, int fontPixels)
{
    ChartCanvas canvas(painter, r);
    canvas.font.name = QStringLiteral("Arial");
    // Pixels become points at 72 per 96: 13 px gives 936 / 96, truncated to 9 points, and never
    // less than 1.
    canvas.font.size = std::max(1, fontPixels * 72 / 96);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int lh = std::max(1, canvas.fontHeight());
    // The block of lines is centred in the cell: a 30 px cell with one 15 px line starts at top +
    // 7. Lines that do not fit run past the clip.
    int y = r.top() + (r.height() - lh * int(lines.size())) / 2;
    // Saving and restoring keeps the clip from leaking into the caller's painter.
    painter.save();
    painter.setClipRect(r);
    // Each line is taken by value, so removing carriage returns from Windows line ends leaves the
    // list unchanged.
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        HtmlTextOutSafe(canvas, r.left() + 2, y, line);
        y += lh;
    }
    painter.restore();
}

class HtmlCellDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Selected cells get a light blue background; every cell is drawn at a fixed 13 px.
        painter->fillRect(option.rect,
                          (option.state & QStyle::State_Selected) ? QColor(220, 230, 255) : Qt::white);
        drawCellText(*painter, option.rect, index.data().toString(), 13);
    }
};

} // namespace

TitleBlockDialog::TitleBlockDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Information"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar;
    LoadButton = new QToolButton;
    LoadButton->setText(QStringLiteral("Load"));
    LoadButton->setToolTip(QStringLiteral("Load table"));
    SaveButton = new QToolButton;
    SaveButton->setText(QStringLiteral("Save"));
    SaveButton->setToolTip(QStringLiteral("Save table"));
    bar->addWidget(LoadButton);
    bar->addWidget(SaveButton);
    layout->addWidget(bar);
    TableGrid = new QTableWidget(4, 2);
    TableGrid->horizontalHeader()->hide();
    TableGrid->verticalHeader()->hide();
    TableGrid->horizontalHeader()->setDefaultSectionSize(250);
    TableGrid->verticalHeader()->setDefaultSectionSize(30);
    TableGrid->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: silver; }"));
    TableGrid->setItemDelegate(new HtmlCellDelegate(TableGrid));
    layout->addWidget(TableGrid, 1);
    // The window fits two 250 px columns and four 30 px rows under the toolbar.
    resize(2 * 250 + 4, 4 * 30 + bar->sizeHint().height() + 4);
    connect(LoadButton, &QToolButton::clicked, this, [this] { LoadTableFromDialog(); });
    connect(SaveButton, &QToolButton::clicked, this, [this] { SaveTableFromDialog(); });
}

TitleTable TitleBlockDialog::Table() const
{
    TitleTable t;
    t.Columns = TableGrid->columnCount();
    t.Rows = TableGrid->rowCount();
    t.ColumnWidths.clear();
    for (int c = 0; c < t.Columns; ++c)
        t.ColumnWidths.push_back(TableGrid->columnWidth(c));
    // Cells is sized to columns × rows before filling; a cell with no item gives an empty string.
    t.Cells.assign(std::size_t(t.Columns * t.Rows), QString());
    for (int r = 0; r < t.Rows; ++r)
        for (int c = 0; c < t.Columns; ++c)
            t.setCell(c, r, Cell(c, r));
    return t;
}

void TitleBlockDialog::SetTable(const TitleTable &t)
{
    // clear() drops the items but keeps the sizes. Only columns that have a stored width get one;
    // the others keep the grid's current width.
    TableGrid->clear();
    TableGrid->setColumnCount(t.Columns);
    TableGrid->setRowCount(t.Rows);
    for (int c = 0; c < t.Columns; ++c)
        if (c < int(t.ColumnWidths.size()))
            TableGrid->setColumnWidth(c, t.ColumnWidths[std::size_t(c)]);
    for (int r = 0; r < t.Rows; ++r)
        for (int c = 0; c < t.Columns; ++c)
            SetCell(c, r, t.cell(c, r));
}

// Out-of-range cells are ignored, and an item is created on the first write to its cell.
void TitleBlockDialog::SetCell(int column, int row, const QString &text)
{
    if (column < 0 || row < 0 || column >= TableGrid->columnCount() || row >= TableGrid->rowCount())
        return;
    QTableWidgetItem *item = TableGrid->item(row, column);
    if (!item)
        TableGrid->setItem(row, column, item = new QTableWidgetItem);
    item->setText(text);
}

QString TitleBlockDialog::Cell(int column, int row) const
{
    const QTableWidgetItem *item = TableGrid->item(row, column);
    return item ? item->text() : QString();
}

void TitleBlockDialog::RenderTableToBitmap(const QTableWidget &grid, const QRect &rect, QImage &picture)
{
    // The image is at least 1 × 1 and is painted over its own rect, so the table starts at (0, 0)
    // whatever the panel's position.
    picture = QImage(QSize(std::max(1, rect.width()), std::max(1, rect.height())), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    PaintTable(grid, p, picture.rect());
}

void TitleBlockDialog::PaintTable(const QTableWidget &grid, QPainter &p, const QRect &rect)
{
    std::vector<int> rows, cols;
    for (int r = 0; r < grid.rowCount(); ++r)
        rows.push_back(grid.rowHeight(r));
    for (int c = 0; c < grid.columnCount(); ++c)
        cols.push_back(grid.columnWidth(c));
    // The grid's row heights and column widths, together with the target size, give scaled sizes
    // and a font height for the cells.
    const TitleBlockLayout lay =
        LayoutTitleBlock(rows, cols, std::abs(rect.width()), std::abs(rect.height()));
    p.save();
    p.fillRect(rect, Qt::white);
    int y = rect.top();
    for (int r = 0; r < int(lay.RowHeights.size()); ++r) {
        int x = rect.left();
        for (int c = 0; c < int(lay.ColumnWidths.size()); ++c) {
            const QRect cell(x, y, lay.ColumnWidths[std::size_t(c)], lay.RowHeights[std::size_t(r)]);
            const QTableWidgetItem *item = grid.item(r, c);
            // Empty cells draw no text, but every cell gets a grey border drawn after its text.
            if (item && !item->text().isEmpty())
                drawCellText(p, cell, item->text(), lay.FontHeight);
            p.setPen(QColor(128, 128, 128));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
            x += cell.width();
        }
        y += lay.RowHeights[std::size_t(r)];
    }
    p.restore();
}

void TitleBlockDialog::RenderTablePanel(PreviewPanel &panel)
{
    RenderTableToBitmap(*TableGrid, panel.PanelRect, panel.PictureBitmap);
}

// Runs this dialog modally through prompts_. The panel reads TableGrid each time it is drawn, so
// edits show on the next draw.
void TitleBlockDialog::EditTitleBlock(PreviewPanel &)
{
    prompts_->RunDialog(*this);
}

// If the file cannot be read, a warning gives the reason and the table is left unchanged.
bool TitleBlockDialog::LoadTable(const QString &fileName)
{
    TitleTable t;
    QString why;
    if (!ReadTableFile(fileName, t, &why)) {
        prompts_->Tell(MessageKind::Warning, windowTitle(), why);
        return false;
    }
    SetTable(t);
    return true;
}

// The ".tbl" check ignores case, so "notes.TBL" is kept as is and "notes" becomes "notes.tbl".
bool TitleBlockDialog::SaveTable(const QString &fileName)
{
    QString name = fileName;
    if (!name.endsWith(QLatin1String(".tbl"), Qt::CaseInsensitive))
        name += QStringLiteral(".tbl");
    QString why;
    if (!WriteTableFile(name, Table(), &why)) {
        prompts_->Tell(MessageKind::Warning, windowTitle(), why);
        return false;
    }
    return true;
}

// An empty name from the file dialog loads nothing.
void TitleBlockDialog::LoadTableFromDialog()
{
    const QString name = prompts_->OpenFileName(QString(), QString(), QStringLiteral("Table files (*.tbl)"));
    if (!name.isEmpty())
        LoadTable(name);
}

void TitleBlockDialog::SaveTableFromDialog()
{
    const QString name = prompts_->SaveFileName(QString(), QString(), QStringLiteral("Table files (*.tbl)"));
    if (!name.isEmpty())
        SaveTable(name);
}

// Chart panels come first, in the given order, followed by table panel 2 and picture panel 3 with
// fixed margins. The table panel's callbacks capture this, so they are valid only while this
// dialog lives; ShowPage keeps the form local to its call.
void TitleBlockDialog::BuildPage(PreviewForm &form, const std::vector<PageChart> &charts)
{
    form.setWindowTitle(QStringLiteral("Print preview"));
    form.RBLandscape->setChecked(true);
    form.view->viewMargins = false;
    form.view->proportional = false;
    form.page.smooth = false;
    form.page.panels.clear();
    for (const PageChart &c : charts) {
        auto p = std::make_unique<PreviewPanel>();
        p->chart = c.chart;
        p->PanelNumber = c.number;
        p->PanelKind = c.kind;
        p->marginLeft = c.left;
        p->marginTop = c.top;
        p->marginRight = c.right;
        p->marginBottom = c.bottom;
        p->RenderImage = c.render;
        p->PaintPanel = c.paint;
        form.page.addPanel(std::move(p));
    }
    auto table = std::make_unique<PreviewPanel>();
    table->PanelNumber = 2;
    table->PanelKind = PanelTable;
    table->ShowsPicture = true;
    table->PictureStretch = true;
    table->marginLeft = 1;
    table->marginTop = 87;
    table->marginRight = 1;
    table->marginBottom = 1;
    table->OnPanelDraw = [this](PreviewPanel &p) { RenderTablePanel(p); };
    table->OnPanelEdit = [this](PreviewPanel &p) { EditTitleBlock(p); };
    table->PaintPanel = [this](QPainter &p, const QRect &r) { PaintTable(*TableGrid, p, r); };
    form.page.addPanel(std::move(table));
    auto slot = std::make_unique<PreviewPanel>();
    slot->PanelNumber = 3;
    slot->PanelKind = PanelPicture;
    slot->ShowsPicture = true;
    slot->PictureStretch = true;
    slot->marginLeft = 96;
    slot->marginTop = 1;
    slot->marginRight = 1;
    slot->marginBottom = 94;
    form.page.addPanel(std::move(slot));
}

// With an empty layout key, no pictures are loaded or saved. After the preview, the map provider
// is reset and each chart is invalidated, so it redraws for the screen.
void TitleBlockDialog::ShowPage(QWidget *owner, const std::vector<PageChart> &charts, const QString &layout)
{
    PreviewForm form(prompts_, owner);
    BuildPage(form, charts);
    SettingsFile settings(SettingsPath.isEmpty() ? SettingsFile::DefaultPath() : SettingsPath);
    if (!layout.isEmpty())
        form.page.LoadPreviewPictures(settings, layout);
    form.view->update();
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    RunPreviewForm(form);
    if (!layout.isEmpty())
        form.page.SavePreviewPictures(settings, layout);
    previewState().PreviewMapProvider = nullptr;
    for (const PageChart &c : charts)
        if (c.chart)
            c.chart->invalidate();
}

// The model section panel gets its own render and paint callbacks; the page layout is stored under
// "sectdata1".
void TitleBlockDialog::PreviewMainSections(QWidget *owner, Chart &dataChart, Chart &modelSection,
                                   std::function<QImage(QSize)> renderSection,
                                   std::function<void(QPainter &, const QRect &)> paintSection)
{
    ShowPage(owner,
             {{&dataChart, 0, PanelChart, 5, 5, 5, 55},
              {&modelSection, 5, PanelFurtherChart, 5, 47, 5, 13, std::move(renderSection),
               std::move(paintSection)}},
             QStringLiteral("sectdata1"));
}

void TitleBlockDialog::PreviewThreeSections(QWidget *owner, Chart &s1, Chart &s2, Chart &s3)
{
    ShowPage(owner,
             {{&s1, 0, PanelChart, 5, 5, 5, 70},
              {&s2, 5, PanelChart, 5, 32, 5, 43},
              {&s3, 6, PanelFurtherChart, 5, 59, 5, 16}},
             QStringLiteral("sectdata"));
}

// With no layout key, this page's pictures are not kept between runs.
void TitleBlockDialog::PreviewFourSections(QWidget *owner, Chart &s1, Chart &s2, Chart &s3, Chart &s4)
{
    ShowPage(owner,
             {{&s1, 0, PanelFurtherChart, 5, 5, 5, 75},
              {&s2, 5, PanelFurtherChart, 5, 25, 5, 55},
              {&s3, 6, PanelFurtherChart, 5, 45, 5, 35},
              {&s4, 7, PanelFurtherChart, 5, 65, 5, 15}},
             QString());
}

// The fence view has no chart; its panel is drawn only through renderView.
void TitleBlockDialog::PreviewFenceView(QWidget *owner, std::function<QImage(QSize)> renderView)
{
    ShowPage(owner, {{nullptr, 0, PanelChart, 5, 20, 5, 25, std::move(renderView)}},
             QStringLiteral("sectdata3d"));
}

} // namespace qelt
