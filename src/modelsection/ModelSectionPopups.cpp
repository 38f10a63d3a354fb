// The section view's popup menus: built once, check marks set before opening, each item
// calling the editor's handler with its index.
#include "modelsection/ModelSectionView.h"

#include "modelsection/CellSetupDialog.h"
#include "modelsection/ModelSetupDialog.h"
#include "platform/BilingualStrings.h"
#include "platform/ValueDialogs.h"

#include <QAction>
#include <QMenu>

namespace qelt
{

namespace
{

QString caption(int k)
{
    // Entries are looked up at k + UiLanguage, so callers pass a base index and the language
    // offset selects the text.
    return bilingualEntry(k + UiLanguage);
}

// Items are added in order; each calls handler(index). A caption of "-" is a separator.
QMenu *buildMenu(QWidget *parent, const std::vector<QString> &captions, std::function<void(int)> handler)
{
    // The menu is parented to the given widget. Each connection uses the menu as its context, so
    // the connection ends when the menu does.
    auto *menu = new QMenu(parent);
    for (size_t i = 0; i < captions.size(); ++i) {
        if (captions[i] == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(captions[i]);
        // Captions keep a doubled ampersand as one visible ampersand; no hot keys.
        const int index = int(i);
        QObject::connect(a, &QAction::triggered, menu, [handler, index] { handler(index); });
    }
    return menu;
}

// Values and texts asked through a view's prompts.
class PromptedHost : public SectionHost
{
  public:
    // Keeps a reference to the view, so the host must not outlive it; DefaultHost stores it in the
    // view itself.
    explicit PromptedHost(const ChartView &view) : view_(view) {}
    bool InputValue(const QString &caption, const QString &label, const QString &prompt, int decimals,
                    double &value, double minimum, double maximum) override
    {
        return view_.Ask().Number(caption, label, prompt, decimals, value, minimum, maximum);
    }
    bool InputMinMax(const QString &caption, int decimals, double &minimum, double &maximum, double lower,
                     double upper) override
    {
        return InputMinMaxDialog(view_.Ask(), caption, InputKind::Decimal, decimals, &minimum, &maximum,
                                 lower, upper, false);
    }
    bool InputText(const QString &caption, const QString &prompt, QString &text) override
    {
        // text changes only when the prompt returns an answer; a cancel leaves the caller's text
        // as it was.
        const std::optional<QString> answer = view_.Ask().Text(caption, prompt, text);
        if (answer)
            text = *answer;
        return answer.has_value();
    }

  private:
    const ChartView &view_;
};

} // namespace

SectionHost &ModelSectionView::DefaultHost()
{
    // Created on first use and reused afterwards; buildPopups installs it as Host.
    if (!defaultHost_)
        defaultHost_ = std::make_unique<PromptedHost>(*this);
    return *defaultHost_;
}

void ModelSectionView::openCellSetup(std::int32_t column, std::int32_t row)
{
    // The dialog is created once, with the view as parent, and then reused. Each opening points it
    // at this view and the clicked cell and reloads it before running.
    if (!CellSetup)
        CellSetup = new CellSetupDialog(this);
    CellSetup->Section = this;
    CellSetup->Column = column;
    CellSetup->Row = row;
    CellSetup->LoadFromSection();
    Ask().RunDialog(*CellSetup);
}

void ModelSectionView::openModelSetup()
{
    // Like the cell dialog, it is created once and reused. Prompts and section values are reloaded
    // before every run.
    if (!ModelSetup)
        ModelSetup = new ModelSetupDialog(this);
    ModelSetup->SetPrompts(Ask());
    ModelSetup->LoadFromSection(*this);
    Ask().RunDialog(*ModelSetup);
}

void ModelSectionView::buildPopups()
{
    // Host is reset to the prompting host each time the menus are built.
    Host = &DefaultHost();
    const QString sep = QStringLiteral("-");
    MainPopup =
        buildMenu(this, {caption(66), caption(68), caption(70), sep}, [this](int i) { MainMenuClick(i); });
    SelectionSubmenu = buildMenu(this, {caption(72), caption(74), caption(76), caption(78), sep, caption(80)},
                                 [this](int i) { SelectionMenuClick(i); });
    SelectionSubmenu->setTitle(caption(82));
    // The hidden item keeps its place, so the handler indexes and the check slots after it do not
    // shift.
    SelectionSubmenu->actions().at(2)->setVisible(false);
    MeshModeSubmenu =
        buildMenu(this, {caption(84), caption(86), caption(88)}, [this](int i) { MeshModeMenuClick(i); });
    MeshModeSubmenu->setTitle(caption(90));
    MainPopup->addMenu(SelectionSubmenu);
    MainPopup->addMenu(MeshModeSubmenu);
    MainPopup->addSeparator();
    // 7 and 8 are the positions of these actions in actions(): four built items, two submenu
    // entries and a separator come before them.
    QAction *clearModel = MainPopup->addAction(caption(92));
    connect(clearModel, &QAction::triggered, this, [this] { MainMenuClick(7); });
    QAction *clearParameters = MainPopup->addAction(caption(94));
    connect(clearParameters, &QAction::triggered, this, [this] { MainMenuClick(8); });
    // Only action 2 of the main popup is checkable; UpdatePopupChecks ties it to EditMode 1.
    for (int i : {2})
        MainPopup->actions().at(i)->setCheckable(true);
    for (QAction *a : SelectionSubmenu->actions())
        a->setCheckable(!a->isSeparator() && a != SelectionSubmenu->actions().at(5));
    for (QAction *a : MeshModeSubmenu->actions())
        a->setCheckable(true);

    // "Zoom&&Scroll": the menu shows the doubled ampersand as one.
    DisplayPopup =
        buildMenu(this, {caption(96), caption(98), caption(100), caption(102), caption(104), caption(106)},
                  [this](int i) { DisplayMenuClick(i); });
    // Display items 0, 1, 3 and 4 are checkable; they show MeshVisible, BordersVisible,
    // ColorBarVisible and zoomAndScroll_.
    for (int i : {0, 1, 3, 4})
        DisplayPopup->actions().at(i)->setCheckable(true);

    ColorBarPopup = buildMenu(this,
                              {QStringLiteral("Setup"), QStringLiteral("Set range"), caption(110),
                               caption(112), caption(114), sep, caption(116), sep, caption(118), caption(120),
                               caption(122), QStringLiteral("Smooth image")},
                              [this](int i) { ColorBarMenuClick(i); });
    // Hidden items keep their indexes, so ColorBarMenuClick's numbering and the checkable items 6,
    // 10 and 11 stay in place.
    for (int i : {2, 3, 9})
        ColorBarPopup->actions().at(i)->setVisible(false);
    for (int i : {6, 10, 11})
        ColorBarPopup->actions().at(i)->setCheckable(true);

    ZMeshPopup = buildMenu(this, {caption(124), sep, caption(126), sep, caption(128), caption(130)},
                           [this](int i) { ZMeshMenuClick(i); });
    XMeshPopup = buildMenu(this, {caption(132), sep, caption(134), caption(136)},
                           [this](int i) { XMeshMenuClick(i); });
}

void ModelSectionView::UpdatePopupChecks()
{
    // Check marks are read fresh from the view each time a popup opens. Selection items map to
    // EditMode 2, 5, 4 and 3 in order, and the mesh items to 7..9.
    MainPopup->actions().at(2)->setChecked(EditMode == 1);
    const QList<QAction *> sel = SelectionSubmenu->actions();
    sel.at(0)->setChecked(EditMode == 2);
    sel.at(1)->setChecked(EditMode == 5);
    sel.at(2)->setChecked(EditMode == 4);
    sel.at(3)->setChecked(EditMode == 3);
    const QList<QAction *> mesh = MeshModeSubmenu->actions();
    for (int i = 0; i < 3; ++i)
        mesh.at(i)->setChecked(EditMode == 7 + i);
    const QList<QAction *> disp = DisplayPopup->actions();
    disp.at(0)->setChecked(MeshVisible);
    disp.at(1)->setChecked(BordersVisible);
    disp.at(3)->setChecked(ColorBarVisible);
    disp.at(4)->setChecked(zoomAndScroll_);
    const QList<QAction *> bar = ColorBarPopup->actions();
    bar.at(11)->setChecked(SmoothImage);
    bar.at(10)->setChecked(HistogramColors);
    // The item shows checked for any nonzero ScaleMode.
    bar.at(6)->setChecked(ScaleMode != 0);
}

void ModelSectionView::showPopup(QMenu *menu, QPoint p)
{
    UpdatePopupChecks();
    // LastPopup records the menu opened last; popup() returns at once, without waiting for a
    // choice.
    LastPopup = menu;
    menu->popup(mapToGlobal(p));
}

void ModelSectionView::openCellPopup(QPoint p)
{
    showPopup(MainPopup, p);
}

void ModelSectionView::openRegionPopup(int region, QPoint p)
{
    // Regions 2 to 5 open the z mesh, x mesh, colour bar and display menus; any other region opens
    // nothing.
    switch (region) {
    case 2:
        showPopup(ZMeshPopup, p);
        break;
    case 3:
        showPopup(XMeshPopup, p);
        break;
    case 4:
        showPopup(ColorBarPopup, p);
        break;
    case 5:
        showPopup(DisplayPopup, p);
        break;
    default:
        break;
    }
}

} // namespace qelt
