#pragma once
// "Element's toolbox": the small tool window that adds and edits the annotation elements of a
// model section. While one of its tools is active it takes over the section's mouse events;
// with "No actions applied" the section gets them back.
#include "chart/Chart.h"
#include "geology/Elements.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qelt
{
class Prompts;
}

namespace geology
{

class ElementToolbox : public QWidget
{
    Q_OBJECT
  public:
    // Asks through ask, or through dialogs of its own on itself when given none.
    ElementToolbox(ElementList &list, qelt::Prompts *ask = nullptr, QWidget *parent = nullptr);
    ~ElementToolbox() override;

    ElementList &List;
    int ElementMode = 0; // 0 no tool, 1 adding, 2 editing geometry
    qelt::Chart *AttachedSection = nullptr;
    qelt::LineSeries *RubberSeries = nullptr;
    int NewElementKind = ElementPoly;
    int PickedPoint = -1;
    double LastMouseX = 0.0, LastMouseY = 0.0;
    bool ElementsHidden = false;

    QToolButton *AddButton, *EditButton, *NoToolButton, *RemoveButton, *RemoveAllButton, *ShowHideButton;
    QPushButton *LineButton, *PatternButton;
    QComboBox *ElementCombo;
    QLineEdit *LabelTextEdit;

    void AttachElementToolbox(qelt::Chart &section);
    void DetachElementToolbox();
    void CreateElementSeries(int index);
    void SaveElementStyle(int index);
    void RefreshElementList();
    void RefreshPointers();

    // Tools: the add button's press (a right press first offers the kind menu), edit, none.
    void AddToolPressed(Qt::MouseButton button);
    void EditToolClick();
    void NoToolClick();
    void RemoveActiveElement();
    void RemoveAllElements();
    void ShowHideElements();
    void SelectElement(int index);

    // Section mouse handlers while a tool is active (section pixels) and the series click.
    void ElementMouseDown(Qt::MouseButton button, QPoint p);
    void ElementMouseMove(QPoint p);
    void ElementMouseUp(Qt::MouseButton button);
    void ElementSeriesClick(qelt::Series &series, int index, Qt::MouseButton button, int x, int y);

    // After every change of the elements' list, points, texts or styles.
    std::function<void()> OnElementsChanged;
    // Dialogs of the style buttons.
    void LineClick();
    void PatternClick();

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

  private:
    std::unique_ptr<qelt::Prompts> ownPrompts_;
    qelt::Prompts &ask_;
    using MouseFn = std::function<void(qelt::Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)>;
    MouseFn savedDown_, savedMove_, savedUp_;
    bool hooked_ = false;
    void installHooks();
    void restoreHooks();
    void setTool(int mode);
    void refreshButtons();
    void addElement();
    int elementOfSeries(const qelt::Series *s) const;
    ElementSeries *makeSeries(const comments &e);
    complex toValues(QPoint p) const;
    QPointF toPixels(double x, double z) const;
    void repaint();
    void elementsChanged();
    // The kind menu at the mouse, the current kind ticked; -1 when closed.
    int chooseKind(int current);
};

} // namespace geology
