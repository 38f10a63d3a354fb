#pragma once
// The Born inversion of the main window: its worker pool, the models of the last run's completed
// iterations, the inversion button's Born run on the document's line and the model section, and
// Options > Inversion > "View iterations".
#include "app/LineCommands.h"
#include "inversion/BornEngine.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/InversionRun.h"

#include <QObject>

#include <vector>

namespace qelt
{

class DataChartPane;
class InversionControls;
class StatusBarProgress;

class BornCommands : public QObject
{
  public:
    // Starts the worker pool and takes over the Born run and "View iterations" of controls;
    // dataChart tells which curves are shown. The pool's destructor stops and joins its workers,
    // so they end with the commands however the window goes.
    BornCommands(const LineCommandContext &context, StatusBarProgress &progress,
                 const DataChartPane &dataChart, InversionControls &controls);
    ~BornCommands() override;

    // The inversion button's Born run; refusals and failures leave the section as it was.
    void RunBornInversion();
    // The last run's iterations in the section viewer.
    void ShowIterations();

    born::BornWorkerPool &Pool() { return pool_; }
    // Completed iterations of the last run, Born or pseudo-2D (what "View iterations" shows);
    // none once another line, a project or a new mesh came in.
    const std::vector<born::BornEngine::IterRec> &Iterations() const { return iterations_; }

  private:
    LineCommandContext context_;
    StatusBarProgress &progress_;
    const DataChartPane &dataChart_;
    born::BornWorkerPool pool_;
    std::vector<born::BornEngine::IterRec> iterations_;
    bool iterationsByBornForward_ = false; // the last run was Born's, judged by its own forward
    // The data scale their misfits were measured on.
    MisfitScale iterationsScale_ = MisfitScale::Log;
    int listener_ = 0;
};

} // namespace qelt
