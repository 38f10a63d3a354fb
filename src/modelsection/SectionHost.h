#pragma once
// What a model section asks of the window that owns it: user-boundary drawing on the main
// section and the value dialogs. The main window implements it; tests give a fake. Every
// member has a harmless default so a section without an owner works on its own.
#include <QString>

namespace qelt
{

class SectionEditor;

class SectionHost
{
  public:
    virtual ~SectionHost() = default;

    // --- user boundaries (only the main window's section draws them) ---
    // True when clicks on this section's cells add boundary nodes: it is the main section,
    // the window is in boundary mode and the add-boundary button is down.
    virtual bool DrawsBoundaries(const SectionEditor &) const { return false; }
    // Number of boundaries being drawn, and of points of the last one.
    virtual int BoundaryCount() const { return 0; }
    virtual int LastBoundaryPointCount() const { return 0; }
    // The last point of the last boundary (model x, depth).
    virtual void LastBoundaryPoint(double &x, double &z) const { x = z = 0; }
    // Appends a point to the last boundary and repaints it.
    virtual void AddBoundaryPoint(double, double) {}
    // The rubber band from the last boundary point to the cursor.
    virtual void ShowBoundaryCursor(double, double, double, double) {}
    // The add-boundary button's click (ends the current boundary when it comes up).
    virtual void AddBoundaryButtonClick(SectionEditor &) {}

    // After "Model setup" was applied: the owner lines its other charts up with the section
    // (margins, depth-axis label room).
    virtual void AlignDataChart(SectionEditor &) {}

    // --- value dialogs (modal); false and nothing changed when cancelled or refused ---
    virtual bool InputValue(const QString &caption, const QString &label, const QString &prompt, int decimals,
                            double &value, double minimum, double maximum) = 0;
    virtual bool InputMinMax(const QString &caption, int decimals, double &minimum, double &maximum,
                             double lower, double upper) = 0;
    // A one-line text question; false when cancelled.
    virtual bool InputText(const QString &caption, const QString &prompt, QString &text) = 0;
};

} // namespace qelt
