/*
 * A dialog for editing a LevelTable. ShowLevels fills a five-column grid from the table with one
 * row per level: band colours, line colour, level value and a visibility check. Edits go straight
 * back. The itemChanged handler writes level text and check states into the table. An event filter
 * catches presses on the grid and header viewports and sends them to GridMouseDown, which opens
 * colour prompts, the automatic levels dialog or the palette editors. Rows passed around are
 * 1-based, with row 0 meaning the header, and filling_ mutes itemChanged while the grid is
 * rebuilt.
 */
#include "contour/LevelEditor.h"

#include "contour/AutomaticLevelsDialog.h"
#include "modelsection/PaletteEditorDialog.h"
#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// Draws the two colour columns: band colours split at the cell's middle, the isoline colour
// as a line across it.
class ColourCellDelegate : public QStyledItemDelegate
{
  public:
    // The delegate reads the dialog's Table by reference on every paint.
    ColourCellDelegate(LevelTable &table, QObject *parent) : QStyledItemDelegate(parent), table_(table) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Band cell r shows EditBandColors[r-1] in its upper half and EditBandColors[r] in its
        // lower half. A level therefore sits between the two bands it separates.
        const std::size_t r = std::size_t(index.row()) + 1; // grid row; row 0 is the header
        const QRect rc = option.rect;
        // With no line colours, no cell of any column is painted.
        if (table_.EditLineColors.empty())
            return;
        const int mid = (rc.top() + rc.bottom()) / 2;
        if (index.column() == LevelEditor::BandColumn && r < table_.EditBandColors.size()) {
            p->fillRect(QRect(QPoint(rc.left(), rc.top()), QPoint(rc.right(), mid)),
                        colorFromInt(table_.EditBandColors[r - 1]));
            p->fillRect(QRect(QPoint(rc.left(), mid), QPoint(rc.right(), rc.bottom())),
                        colorFromInt(table_.EditBandColors[r]));
        } else if (index.column() == LevelEditor::LineColumn && r - 1 < table_.EditLineColors.size()) {
            p->setPen(QPen(colorFromInt(table_.EditLineColors[r - 1]), 1));
            p->drawLine(rc.left(), mid, rc.right(), mid);
        } else {
            QStyledItemDelegate::paint(p, option, index);
        }
    }

  private:
    LevelTable &table_;
};

// Shown values are stored levels times EditValueFactor. SetLevelText divides by it again.
QString levelText(double v, double factor)
{
    return QString::fromStdString(FloatToTextAuto(1, 1, v * factor));
}

} // namespace

LevelEditor::LevelEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit levels"));
    resize(354, 578);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar;
    LoadButton = new QToolButton;
    LoadButton->setText(QStringLiteral("Load"));
    LoadButton->setToolTip(QStringLiteral("Load levels from file"));
    LoadButton->setAutoRaise(true);
    SaveButton = new QToolButton;
    SaveButton->setText(QStringLiteral("Save"));
    SaveButton->setToolTip(QStringLiteral("Save levels to file"));
    SaveButton->setAutoRaise(true);
    bar->addWidget(LoadButton);
    bar->addWidget(SaveButton);
    layout->addWidget(bar);
    connect(LoadButton, &QToolButton::clicked, this, [this] { LoadLevelsClick(); });
    connect(SaveButton, &QToolButton::clicked, this, [this] { SaveLevelsClick(); });

    LevelGrid = new QTableWidget(0, 5);
    LevelGrid->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("C_color"),
                                          QStringLiteral("L_color"), QStringLiteral("Level"),
                                          QStringLiteral("L_visible")});
    LevelGrid->verticalHeader()->hide();
    LevelGrid->verticalHeader()->setDefaultSectionSize(21);
    const int widths[5] = {36, 64, 64, 64, 64};
    for (int c = 0; c < 5; ++c)
        LevelGrid->setColumnWidth(c, widths[c]);
    LevelGrid->setItemDelegate(new ColourCellDelegate(Table, LevelGrid));
    LevelGrid->setMouseTracking(true);
    LevelGrid->viewport()->installEventFilter(this);
    LevelGrid->horizontalHeader()->viewport()->installEventFilter(this);
    LevelGrid->horizontalHeader()->setSectionsClickable(false);
    layout->addWidget(LevelGrid);
    // Text that cannot be set is replaced by the stored value. filling_ stops that replacement
    // from re-entering this handler.
    connect(LevelGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (filling_)
            return;
        const int r = item->row() + 1;
        if (item->column() == LevelColumn) {
            if (!SetLevelText(r, item->text())) {
                filling_ = true;
                item->setText(levelText(Table.EditLevels[std::size_t(r - 1)], Table.EditValueFactor));
                filling_ = false;
            }
        } else if (item->column() == VisibleColumn && std::size_t(r - 1) < Table.EditVisible.size()) {
            Table.EditVisible[std::size_t(r - 1)] = item->checkState() == Qt::Checked;
        }
    });
}

void LevelEditor::ShowLevels()
{
    // Rebuilding with setItem and setCheckState would otherwise fire itemChanged and write back
    // into the table.
    filling_ = true;
    // There is one row per boundary between two bands. With fewer than two band colours the grid
    // is empty.
    const int rows = std::max<int>(0, int(Table.EditBandColors.size()) - 1);
    LevelGrid->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        auto cell = [&](int column, const QString &text, Qt::ItemFlags flags) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            item->setFlags(flags);
            LevelGrid->setItem(i, column, item);
            return item;
        };
        const Qt::ItemFlags fixed = Qt::ItemIsEnabled;
        cell(NumberColumn, QString::number(i + 1), fixed);
        cell(BandColumn, QString(), fixed);
        cell(LineColumn, QString(), fixed);
        // Rows past EditLevels show NoValue formatted. Rows past EditVisible are unchecked.
        const double level =
            std::size_t(i) < Table.EditLevels.size() ? Table.EditLevels[std::size_t(i)] : NoValue;
        cell(LevelColumn, levelText(level, Table.EditValueFactor),
             fixed | Qt::ItemIsEditable | Qt::ItemIsSelectable);
        QTableWidgetItem *check = cell(VisibleColumn, QString(), fixed | Qt::ItemIsUserCheckable);
        const bool on = std::size_t(i) < Table.EditVisible.size() && Table.EditVisible[std::size_t(i)];
        check->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    // Colour cells carry no text, so the viewport is repainted to redraw them from the table.
    LevelGrid->viewport()->update();
}

bool LevelEditor::SetLevelText(int row, const QString &text)
{
    // The row is 1-based. Out-of-range rows and text that parses to NoValue leave the table
    // untouched. With a factor of 1000, the text 2.5 stores 0.0025 and marks LevelsChanged.
    if (row < 1 || std::size_t(row) > Table.EditLevels.size())
        return false;
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    if (v == NoValue)
        return false;
    Table.EditLevels[std::size_t(row - 1)] = v / Table.EditValueFactor;
    Table.LevelsChanged = true;
    return true;
}

QString LevelEditor::CellHint(int column, int row) const
{
    // Hints appear only on the colour columns, and the header row points to the palette setup.
    if (column != BandColumn && column != LineColumn)
        return {};
    return row == 0 ? QStringLiteral("Use right click for palette setup")
                    : QStringLiteral("Use right click to set specific color");
}

void LevelEditor::setAllVisible(bool on)
{
    std::fill(Table.EditVisible.begin(), Table.EditVisible.end(), on);
    ShowLevels();
}

// On the header, any button on the visibility column sets every check: left turns them on, other
// buttons off. A right click on a body band cell edits the upper band in the upper half and the
// lower band in the lower half, matching the delegate's split. The viewport repaints whatever was
// clicked.
void LevelEditor::GridMouseDown(Qt::MouseButton button, int column, int row, bool upperHalf)
{
    const bool right = button == Qt::RightButton;
    if (row == 0) {
        if (column == VisibleColumn)
            setAllVisible(button == Qt::LeftButton);
        else if (right && column == LevelColumn)
            AutomaticLevels();
        else if (right && column == LineColumn)
            EditLinePalette();
        else if (right && column == BandColumn)
            EditBandPalette();
    } else if (right && row >= 1) {
        const std::size_t r = std::size_t(row);
        if (column == LineColumn && r - 1 < Table.EditLineColors.size()) {
            std::int32_t c = Table.EditLineColors[r - 1];
            if (askColor(c))
                Table.EditLineColors[r - 1] = c;
        } else if (column == BandColumn && r < Table.EditBandColors.size()) {
            const std::size_t k = upperHalf ? r - 1 : r;
            std::int32_t c = Table.EditBandColors[k];
            if (askColor(c))
                Table.EditBandColors[k] = c;
        }
    }
    LevelGrid->viewport()->update();
}

bool LevelEditor::askColor(std::int32_t &color)
{
    // A cancelled prompt leaves color unchanged and returns false.
    const std::optional<QColor> chosen = prompts_->Color(QString(), colorFromInt(color));
    if (chosen)
        color = colorToInt(*chosen);
    return chosen.has_value();
}

void LevelEditor::AutomaticLevels()
{
    if (Table.EditLevels.empty())
        return;
    AutomaticLevelsDialog dialog(this);
    // The dialog starts from the first and last levels. The grid is rebuilt only when AutoLevels
    // reports success.
    dialog.MinimumEdit->setText(levelText(Table.EditLevels.front(), Table.EditValueFactor));
    dialog.MaximumEdit->setText(levelText(Table.EditLevels.back(), Table.EditValueFactor));
    if (prompts_->RunDialog(dialog) != QDialog::Accepted)
        return;
    const double lo = TextToFloatChecked(dialog.MinimumEdit->text().toStdString(), false, 0, 0);
    const double hi = TextToFloatChecked(dialog.MaximumEdit->text().toStdString(), false, 0, 0);
    if (Table.AutoLevels(lo, hi, dialog.LogarithmicCheck->isChecked()))
        ShowLevels();
}

void LevelEditor::EditLinePalette()
{
    // The levels appear as a histogram on the palette axis. After the dialog closes, whatever its
    // result, the histogram is cleared and line colours are recomputed from the line palette.
    PaletteEditorDialog editor(Table.EditLinePalette, qApp ? qApp->activeWindow() : nullptr);
    editor.Editing.Histogram = Table.LevelsToPaletteAxis();
    editor.LoadPalette();
    editor.SetPrompts(*prompts_);
    prompts_->RunDialog(editor);
    editor.Editing.Histogram.clear();
    Table.LinePaletteToColors();
}

void LevelEditor::EditBandPalette()
{
    PaletteEditorDialog editor(Table.EditBandPalette, qApp ? qApp->activeWindow() : nullptr);
    editor.Editing.Histogram = Table.LevelsToPaletteAxis();
    editor.LoadPalette();
    editor.SetPrompts(*prompts_);
    prompts_->RunDialog(editor);
    editor.Editing.Histogram.clear();
    // As with lines, band colours are recomputed from the band palette whatever the dialog result.
    Table.BandPaletteToColors();
}

void LevelEditor::LoadLevelsClick()
{
    const QString name = prompts_->OpenFileName(
        QString(), QString(), QStringLiteral("Level files[*.lvl, *.clr] (*.lvl *.lev *.clr)"));
    if (name.isEmpty())
        return;
    // LoadLevelFile's outcome is not checked. Once a name is given, the table is marked changed
    // and the grid rebuilt.
    Table.LoadLevelFile(name);
    Table.LevelsChanged = true;
    ShowLevels();
}

void LevelEditor::SaveLevelsClick()
{
    const QString name = prompts_->SaveFileName(QString(), QString(), QStringLiteral("Levels files (*.lvl)"));
    QString why;
    // Nothing is shown on cancel or success. A failure names the file as LevelFileName forms it,
    // with the reason filled in by SaveLevelFile.
    if (name.isEmpty() || Table.SaveLevelFile(name, &why))
        return;
    const QString text = QStringLiteral("The file %1 was not saved: %2.")
                             .arg(QDir::toNativeSeparators(LevelTable::LevelFileName(name)), why);
    prompts_->Tell(MessageKind::Warning, QString(), text);
}

bool LevelEditor::eventFilter(QObject *watched, QEvent *event)
{
    QHeaderView *header = LevelGrid->horizontalHeader();
    const bool onHeader = watched == header->viewport();
    if (!onHeader && watched != LevelGrid->viewport())
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        if (onHeader) {
            const int column = header->logicalIndexAt(p);
            if (column >= 0)
                GridMouseDown(me->button(), column, 0, true);
            // A header press is consumed as row 0 with upperHalf true, so the header itself does
            // nothing.
            return true;
        }
        const QModelIndex index = LevelGrid->indexAt(p);
        // Left presses in the body pass on, so selection and editing work as usual. Other buttons
        // are consumed after noting whether the press was above the cell's middle.
        if (index.isValid() && me->button() != Qt::LeftButton) {
            const QRect rc = LevelGrid->visualRect(index);
            GridMouseDown(me->button(), index.column(), index.row() + 1,
                          p.y() < (rc.top() + rc.bottom()) / 2);
            return true;
        }
    } else if (event->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(event);
        int column = -1, row = -1;
        if (onHeader) {
            column = header->logicalIndexAt(he->pos());
            row = 0;
        } else {
            const QModelIndex index = LevelGrid->indexAt(he->pos());
            column = index.column();
            // An empty spot gives column -1, for which CellHint returns nothing and the tip is
            // hidden.
            row = index.row() + 1;
        }
        const QString hint = CellHint(column, row);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), hint, LevelGrid);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

LevelEditor &levelEditorWindow()
{
    // The window is created without a parent on the first call and is never deleted, so every
    // caller shares it.
    static LevelEditor *window = new LevelEditor;
    return *window;
}

} // namespace qelt
