#pragma once
// The user manual as a PDF: docs/manual.md rendered by Qt's Markdown reader into A4 pages, figures included, with the headings as the
// PDF's outline (bookmarks).
#include <QByteArray>
#include <QString>

#include <vector>

namespace qelt
{

// One outline entry: a heading's level (1 = "#"), title, page index (from 0) and its height on
// the page in PDF points from the page's bottom edge.
struct ManualOutlineEntry {
    int Level = 1;
    QString Title;
    int Page = 0;
    double Top = 0;
};

// Adds an outline to a PDF as an incremental update (new objects, a new catalog, an xref section
// and trailer appended); false, pdf unchanged, when the file's structure is not understood.
bool AddPdfOutline(QByteArray &pdf, const std::vector<ManualOutlineEntry> &entries, QString *why = nullptr);

// Reads the Markdown manual at manualPath (figures relative to its folder), writes the PDF to
// pdfPath; false with why set on failure.
bool WriteManualPdf(const QString &manualPath, const QString &pdfPath, QString *why = nullptr);

} // namespace qelt
