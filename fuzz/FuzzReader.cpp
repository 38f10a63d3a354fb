// libFuzzer entry for one reader (QELT_FUZZ_READER names it): each input goes through the
// reader and the steps after it, as the regression corpus test replays it. A crash, a hang or a
// runaway allocation is a finding, and so is a broken promise (a cell that is not a finite
// positive number, an exception out of a step); QELT_FUZZ_STRICT=0 in the environment only
// reports those. With QELT_FUZZ_FILES_ONLY the reader is one of the line's files and the target
// links QtCore alone.
#ifdef QELT_FUZZ_FILES_ONLY
#include "FileReplay.h"

#include <QCoreApplication>
#else
#include "ReaderReplay.h"

#include <QApplication>
#endif
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<QTemporaryDir> scratch;
bool strict = true;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
#ifdef QELT_FUZZ_FILES_ONLY
    static QCoreApplication app(*argc, *argv);
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
#endif
    scratch = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qelt-fuzz-XXXXXX"));
    strict = qgetenv("QELT_FUZZ_STRICT") != "0";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
#ifdef QELT_FUZZ_FILES_ONLY
    const qelt::fuzz::ReplayResult r = qelt::fuzz::ReplayFileReader(QELT_FUZZ_READER, bytes, scratch->path());
#else
    const qelt::fuzz::ReplayResult r = qelt::fuzz::ReplayReader(QELT_FUZZ_READER, bytes, scratch->path());
#endif
    if (!r.fault.empty()) {
        std::fprintf(stderr, "%s: %s\n", QELT_FUZZ_READER, r.fault.c_str());
        if (strict)
            std::abort();
    }
    return 0;
}
