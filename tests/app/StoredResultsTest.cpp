// The engines' results on the bundled example against figures stored from an earlier build:
// forward values of a layered model, five iterations of each inversion, and runs that continue
// from a project holding a varied model (as a user continues a run), so that every transform of a
// cell's value sees real arguments. Work on speed must
// leave them as they were (1e-9 relative); the forward values on the trimmed frequency grid may
// move by up to 1e-5 relative. scripts/store-figures stores them anew. The CTest entry
// stored_results_with_x87_results_nudged runs them with the C library's 80-bit functions
// nudged by a last bit (tests/app/x87nudge), as another maker's processor might round them, and
// stored_results_with_double_results_nudged with the C library's double functions that pick their
// code by the processor nudged likewise (tests/app/doublenudge), and
// stored_results_without_fma_and_avx2 on an emulated processor without FMA and AVX2, for which the
// C library picks those functions' other variants.
#include "app/InversionControls.h"
#include "app/MainWindow.h"
#include "common/MainWindowFixture.h"
#include "common/StoredFigures.h"
#include "core/Progress.h"
#include "inversion/Pseudo2DInversion.h"
#include "linefiles/InversionRun.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/EM1dKernels.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

using namespace qelt;

namespace
{

const std::string FiguresFile = QELT_SOURCE_DIR "/tests/app/data/example-results.txt";

void compareFigures(const std::string &name, const std::vector<double> &values, double tolerance = 1e-9)
{
    stored_figures::Compare(FiguresFile, name, values, tolerance);
}

std::vector<double> sectionValues(const ModelSection &section)
{
    std::vector<double> v;
    for (const arofdoubleM &column : section.Values[0])
        v.insert(v.end(), column.begin(), column.end());
    return v;
}

struct StoredResults : MainWindowFixture {
    void SetUp() override { OpenExample(); }

    void runInversion(bool pseudo2D)
    {
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Inversion.PseudoInversionEngine = pseudo2D;
            contents.Inversion.IterationsNumber = 5;
        });
        form->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
        ASSERT_FALSE(form->Inversions()->Running());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    }
};

// The 1D engine over the example's soundings, for the three-layer model the data were made
// from (100 ohm-m to 40 m, 10 ohm-m to 80 m, 300 ohm-m below), as the pseudo-2D run computes it.
TEST_F(StoredResults, ForwardValuesOfALayeredModel)
{
    ModelSection &section = *form->SectionView();
    for (arofdoubleM &column : section.Values[0])
        for (std::size_t k = 0; k < column.size(); ++k) {
            const double z = 0.5 * (section.ZNodes[k] + section.ZNodes[k + 1]);
            column[k] = z < 40.0 ? 100.0 : z < 80.0 ? 10.0 : 300.0;
        }
    Pseudo2DLine line = Pseudo2DLineOf(form->Document().Line());
    InversionSettings settings = form->Document().Inversion();
    struct Run {
        int threads;
        bool synth;
    };
    // The inversion's engine (the sounding's wavenumber window and the frequencies its gates
    // carry) at 1 and 8 threads, and as qelt-synth computes values (its coarser frequency trim),
    // within 3e-6.
    for (const Run run : {Run{1, false}, Run{8, false}, Run{8, true}}) {
        Pseudo2DInversion inv;
        NoProgress progress;
        inv.Settings = &settings;
        inv.Report = &progress;
        inv.Engine.Settings.PoolThreadCount = run.threads;
        em1d::WorkerPoolRun pool(inv.Engine);
        inv.BuildProfileData(line, section, settings);
        if (run.synth)
            em1d::ComputeValuesAsQeltSynth(em1d::Workspace(inv.Engine));
        inv.SetupPseudo2DInversion(settings);
        inv.WriteParametersToStations();
        inv.Pseudo2DForwardPass();
        std::vector<double> values;
        for (const DataPointRecord &d : inv.Pseudo2DData)
            values.push_back(d.RawComputed);
        ASSERT_EQ(values.size(), 40u * 14u);
        if (!run.synth)
            compareFigures("forward", values);
        else if (!stored_figures::Storing()) // the inversion's values are the ones stored
            compareFigures("forward", values, 3e-6);
    }
}

TEST_F(StoredResults, FivePseudo2DIterations)
{
    runInversion(true);
    compareFigures("pseudo2d", sectionValues(*form->SectionView()));
}

TEST_F(StoredResults, FiveBornIterations)
{
    runInversion(false);
    compareFigures("born", sectionValues(*form->SectionView()));
}

// The example's project after three pseudo-2D iterations (stored beside the figures, written
// again with them): its model varies from cell to cell. From it, five further pseudo-2D iterations
// (every cell through the bounded transform), and one Born iteration with the parameters bounded
// between 1 and 1000 ohm-m. These hold to the bit: the engines give the same bits on every
// processor and for every number of threads, and a function that rounds one argument
// differently in the last bit shows here even where the run does not amplify it.
struct StoredResultsFromAProject : StoredResults {
    const QString project =
        QStringLiteral(QELT_SOURCE_DIR "/tests/app/data/example-after-three-iterations.t2d");

    void SetUp() override
    {
        StoredResults::SetUp();
        if (stored_figures::Storing()) {
            form->Document().Edit(Unannounced, [&](LineContents &contents) {
                contents.Inversion.PseudoInversionEngine = true;
                contents.Inversion.IterationsNumber = 3;
            });
            form->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
            ASSERT_FALSE(form->Inversions()->Running());
            ASSERT_TRUE(form->Project().SaveProjectFile(project));
            OpenExample(); // the project's model is then the one read
        }
        std::string why;
        ASSERT_EQ(form->Project().LoadProjectFile(project, &why), 0) << why;
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        const std::vector<double> model = sectionValues(*form->SectionView());
        ASSERT_GT(*std::max_element(model.begin(), model.end()),
                  1.5 * *std::min_element(model.begin(), model.end()));
    }
};

TEST_F(StoredResultsFromAProject, FivePseudo2DIterations)
{
    runInversion(true);
    compareFigures("pseudo2d-from-project", sectionValues(*form->SectionView()), 0.0);
}

TEST_F(StoredResultsFromAProject, OneBornIterationWithBounds)
{
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.PseudoInversionEngine = false;
        contents.Inversion.IterationsNumber = 1;
        contents.Inversion.LimBasedInversion = true;
        contents.Inversion.InversionParamMin = 1.0;
        contents.Inversion.InversionParamMax = 1000.0;
        contents.Inversion.StartModelSource = StartModelSource::CurrentModel;
    });
    form->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
    ASSERT_FALSE(form->Inversions()->Running());
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    compareFigures("born-bounds-from-project", sectionValues(*form->SectionView()), 0.0);
}

// Where the nudge is expected, it is in place and moves results, or the figures' holding under it
// would show nothing.
TEST(StoredResultsUnderNudge, TheNudgeIsInPlaceAndMovesResults)
{
    if (!std::getenv("QELT_X87_NUDGE_EXPECTED"))
        GTEST_SKIP() << "runs under the nudge library only";
    ASSERT_NE(dlsym(RTLD_DEFAULT, "QeltX87NudgeLoaded"), nullptr);
    void *libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libm, nullptr);
    const auto libraryExp = reinterpret_cast<long double (*)(long double)>(dlsym(libm, "expl"));
    ASSERT_NE(libraryExp, nullptr);
    int moved = 0;
    for (int i = 1; i <= 64; ++i) {
        volatile long double x = i * 0.37L; // not folded at compile time: the call goes to expl
        if (std::exp(static_cast<long double>(x)) != libraryExp(x))
            ++moved;
    }
    EXPECT_GT(moved, 10);
}

// As above for the C library's double functions that pick their code by the processor.
TEST(StoredResultsUnderNudge, TheDoubleNudgeIsInPlaceAndMovesResults)
{
    if (!std::getenv("QELT_DOUBLE_NUDGE_EXPECTED"))
        GTEST_SKIP() << "runs under the double nudge library only";
    ASSERT_NE(dlsym(RTLD_DEFAULT, "QeltDoubleNudgeLoaded"), nullptr);
    void *libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libm, nullptr);
    const auto libraryLog = reinterpret_cast<double (*)(double)>(dlsym(libm, "log"));
    ASSERT_NE(libraryLog, nullptr);
    int moved = 0;
    for (int i = 1; i <= 64; ++i) {
        volatile double x = i * 0.37; // not folded at compile time: the call goes to log
        if (std::log(static_cast<double>(x)) != libraryLog(x))
            ++moved;
    }
    EXPECT_GT(moved, 10);
}

// Where the run stands for a processor without FMA and AVX2 (the CTest entry under
// qemu-x86_64 -cpu Nehalem), the processor it sees has neither, or the figures' holding there would
// show nothing.
TEST(StoredResultsWithoutFmaAndAvx2, TheProcessorHasNeither)
{
    if (!std::getenv("QELT_EXPECT_NO_FMA_AVX2"))
        GTEST_SKIP() << "runs on an emulated processor only";
    __builtin_cpu_init();
    EXPECT_FALSE(__builtin_cpu_supports("fma"));
    EXPECT_FALSE(__builtin_cpu_supports("avx2"));
    EXPECT_FALSE(__builtin_cpu_supports("avx"));
}

} // namespace
