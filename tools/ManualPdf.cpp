#include "ManualPdf.h"

#include "core/FileWrite.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qelt
{

namespace
{

constexpr int Dpi = 96;

// A PDF text string in UTF-16BE with its byte-order mark, as hex.
QByteArray PdfTextString(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// The value after key in a dictionary text, up to the next delimiter.
QByteArray DictValue(const QByteArray &dict, const QByteArray &key)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const qsizetype at = dict.indexOf(key + ' ');
    if (at < 0)
        return {};
    qsizetype end = at + key.size() + 1;
    // An object reference "n 0 R" or a plain number.
    const QRegularExpression ref(QStringLiteral("^\\s*(\\d+\\s+\\d+\\s+R|\\d+)"));
    const auto m = ref.match(QString::fromLatin1(dict.mid(end, 40)));
    if (!m.hasMatch())
        return {};
    return m.captured(1).replace(space, QStringLiteral(" ")).toLatin1();
}

// The text of object number n from "n 0 obj" to "endobj" (the last definition in the file).
QByteArray ObjectText(const QByteArray &pdf, int n)
{
    const QByteArray head = QByteArray::number(n) + " 0 obj";
    qsizetype at = pdf.size();
    for (;;) {
        at = pdf.lastIndexOf(head, at - 1);
        if (at < 0)
            return {};
        if (at == 0 || pdf[at - 1] == '\n' || pdf[at - 1] == '\r')
            break;
    }
    const qsizetype end = pdf.indexOf("endobj", at);
    return end < 0 ? QByteArray() : pdf.mid(at + head.size(), end - at - head.size());
}

int RefNumber(const QByteArray &ref)
{
    return ref.split(' ').value(0).toInt();
}

// Code blocks (commands, file listings) are never wrapped: a command broken inside a word or an
// option does not paste back whole. Each code block is set in one font size, smaller than the
// manual's where its widest line would not fit the column otherwise.
void KeepCodeLinesWhole(QTextDocument &doc, QPaintDevice &device, double pageWidth)
{
    for (QTextBlock b = doc.begin(); b.isValid();) {
        if (!b.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage)) {
            b = b.next();
            continue;
        }
        // The run of code blocks from here, one block per line, and its widest line.
        const QTextBlock first = b;
        QTextBlock last = b;
        double widest = 0, room = pageWidth;
        QFont font;
        for (; b.isValid() && b.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage); b = b.next()) {
            last = b;
            if (!b.begin().atEnd())
                font = b.begin().fragment().charFormat().font();
            const QFontMetricsF metrics(font, &device);
            for (const QString &line : b.text().split(QChar::LineSeparator))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            const QTextBlockFormat format = b.blockFormat();
            room = std::min(room, pageWidth - 2 * doc.documentMargin() - format.leftMargin() -
                                      format.rightMargin() - format.indent() * doc.indentWidth());
        }
        QTextCursor c(&doc);
        c.setPosition(first.position());
        c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        QTextBlockFormat whole;
        whole.setNonBreakableLines(true);
        c.mergeBlockFormat(whole);
        if (widest > room && font.pointSizeF() > 0) {
            QTextCharFormat smaller;
            // A little below the exact ratio: glyph advances do not scale exactly with the size.
            smaller.setFontPointSize(font.pointSizeF() * 0.97 * room / widest);
            c.mergeCharFormat(smaller);
        }
    }
}

// Inline code (a command, an option, a path written inside a paragraph) is never broken across
// lines either: where the layout breaks one, its line is ended before it (a line separator), so
// it starts the next line whole; a piece of code wider than the column is set smaller until it
// fits, down to MinInlineCodePoints. Runs on the laid-out document; each block is laid out again
// after a change.
constexpr double MinInlineCodePoints = 5;
void KeepInlineCodeWhole(QTextDocument &doc)
{
    // The whole document laid out first: changed blocks of a partly laid-out document are not
    // all laid out again, and the pages then end early.
    doc.documentLayout()->documentSize();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage) ||
            b.blockFormat().nonBreakableLines())
            continue;
        // The block's pieces of code, as [start, end) positions in the block.
        std::vector<std::pair<int, int>> spans;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().fontFixedPitch())
                continue;
            const int start = f.position() - b.position(), end = start + f.length();
            if (!spans.empty() && spans.back().second == start)
                spans.back().second = end;
            else
                spans.emplace_back(start, end);
        }
        // A line ended before one piece moves the text after it, so the block is laid out and
        // looked at again until no piece is broken.
        for (bool moved = true; moved;) {
            moved = false;
            doc.documentLayout()->blockBoundingRect(b); // lays the block out
            const QTextLayout *layout = b.layout();
            for (auto span = spans.begin(); span != spans.end() && !moved; ++span) {
                const auto [start, end] = *span;
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    if (line.textStart() <= start || line.textStart() >= end)
                        continue;
                    // Broken inside: its line ends before the piece and what is written against
                    // it (an opening bracket or quote); when they start their line already, the
                    // piece is wider than the column and is set a little smaller.
                    const QString text = b.text();
                    int at = start;
                    while (at > 0 && !text[at - 1].isSpace())
                        --at;
                    QTextCursor c(b);
                    if (layout->lineForTextPosition(at).textStart() == at) {
                        c.setPosition(b.position() + start + 1);
                        const double size = c.charFormat().font().pointSizeF();
                        if (size < MinInlineCodePoints)
                            break;
                        c.setPosition(b.position() + start);
                        c.setPosition(b.position() + end, QTextCursor::KeepAnchor);
                        QTextCharFormat smaller;
                        smaller.setFontPointSize(0.95 * size);
                        c.mergeCharFormat(smaller);
                        moved = true;
                        break;
                    }
                    c.setPosition(b.position() + at);
                    c.insertText(QString(QChar::LineSeparator));
                    for (auto &later : spans)
                        if (later.first >= at) {
                            ++later.first;
                            ++later.second;
                        }
                    moved = true;
                    break;
                }
            }
        }
    }
}

} // namespace

bool AddPdfOutline(QByteArray &pdf, const std::vector<ManualOutlineEntry> &entries, QString *why)
{
    auto fail = [why](const char *text) {
        if (why)
            *why = QString::fromLatin1(text);
        return false;
    };
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < trailerAt)
        return fail("no trailer");
    const QByteArray trailer = pdf.mid(trailerAt, startAt - trailerAt);
    const QByteArray prev = pdf.mid(startAt + 9).trimmed().split('\n').value(0).trimmed();
    const int size = DictValue(trailer, "/Size").toInt();
    const QByteArray root = DictValue(trailer, "/Root");
    const QByteArray info = DictValue(trailer, "/Info");
    if (size <= 0 || root.isEmpty() || prev.isEmpty())
        return fail("no /Size, /Root or startxref");
    const int catalogNumber = RefNumber(root);
    const QByteArray catalog = ObjectText(pdf, catalogNumber);
    const qsizetype catalogEnd = catalog.lastIndexOf(">>");
    const QByteArray pagesRef = DictValue(catalog, "/Pages");
    if (catalogEnd < 0 || pagesRef.isEmpty() || catalog.contains("/Outlines"))
        return fail("catalog not understood");
    const QByteArray pages = ObjectText(pdf, RefNumber(pagesRef));
    const qsizetype kidsAt = pages.indexOf("/Kids");
    const qsizetype kidsEnd = pages.indexOf(']', kidsAt);
    if (kidsAt < 0 || kidsEnd < 0)
        return fail("page tree not understood");
    static const QRegularExpression kidRef(QStringLiteral("(\\d+)\\s+0\\s+R"));
    std::vector<int> pageObjects;
    for (const auto &m : kidRef.globalMatch(QString::fromLatin1(pages.mid(kidsAt, kidsEnd - kidsAt))))
        pageObjects.push_back(m.captured(1).toInt());
    if (pageObjects.empty())
        return fail("no pages");

    // Object numbers: the outline root, then one per entry.
    const int rootNumber = size;
    const int count = int(entries.size());
    auto number = [&](int i) { return rootNumber + 1 + i; };
    std::vector<int> parent(entries.size(), -1), first(entries.size(), -1), last(entries.size(), -1),
        next(entries.size(), -1), previous(entries.size(), -1), descendants(entries.size(), 0);
    // Each entry's parent is the nearest earlier entry of a lower level.
    for (int i = 0; i < count; ++i) {
        for (int j = i - 1; j >= 0; --j)
            if (entries[size_t(j)].Level < entries[size_t(i)].Level) {
                parent[size_t(i)] = j;
                break;
            }
        for (int j = i - 1; j >= 0; --j)
            if (parent[size_t(j)] == parent[size_t(i)]) {
                previous[size_t(i)] = j;
                next[size_t(j)] = i;
                break;
            } else if (j == parent[size_t(i)]) {
                break;
            }
        const int p = parent[size_t(i)];
        if (p >= 0) {
            if (first[size_t(p)] < 0)
                first[size_t(p)] = i;
            last[size_t(p)] = i;
        }
        for (int a = p; a >= 0; a = parent[size_t(a)])
            ++descendants[size_t(a)];
    }
    int rootFirst = -1, rootLast = -1, topCount = 0;
    for (int i = 0; i < count; ++i)
        if (parent[size_t(i)] < 0) {
            if (rootFirst < 0)
                rootFirst = i;
            rootLast = i;
            ++topCount;
        }

    QByteArray update = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    std::vector<std::pair<int, qsizetype>> offsets;
    auto begin = [&](int n) {
        offsets.emplace_back(n, pdf.size() + update.size());
        update += QByteArray::number(n) + " 0 obj\n";
    };
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };

    begin(catalogNumber);
    update += catalog.left(catalogEnd).trimmed() + "\n/Outlines " + ref(rootNumber) +
              "\n/PageMode /UseOutlines\n>>\nendobj\n";
    begin(rootNumber);
    update += "<< /Type /Outlines";
    if (count > 0)
        update += " /First " + ref(number(rootFirst)) + " /Last " + ref(number(rootLast)) + " /Count " +
                  QByteArray::number(count);
    update += " >>\nendobj\n";
    for (int i = 0; i < count; ++i) {
        const ManualOutlineEntry &e = entries[size_t(i)];
        const int page = std::clamp(e.Page, 0, int(pageObjects.size()) - 1);
        begin(number(i));
        update += "<< /Title " + PdfTextString(e.Title) + " /Parent " +
                  ref(parent[size_t(i)] < 0 ? rootNumber : number(parent[size_t(i)]));
        if (previous[size_t(i)] >= 0)
            update += " /Prev " + ref(number(previous[size_t(i)]));
        if (next[size_t(i)] >= 0)
            update += " /Next " + ref(number(next[size_t(i)]));
        if (first[size_t(i)] >= 0)
            update += " /First " + ref(number(first[size_t(i)])) + " /Last " + ref(number(last[size_t(i)])) +
                      " /Count " + QByteArray::number(descendants[size_t(i)]);
        update += " /Dest [" + ref(pageObjects[size_t(page)]) + " /XYZ null " +
                  QByteArray::number(std::round(e.Top)) + " null] >>\nendobj\n";
    }
    (void)topCount;

    const qsizetype xrefAt = pdf.size() + update.size();
    update += "xref\n";
    // One subsection per run of consecutive object numbers.
    std::sort(offsets.begin(), offsets.end());
    for (size_t i = 0; i < offsets.size();) {
        size_t j = i + 1;
        while (j < offsets.size() && offsets[j].first == offsets[j - 1].first + 1)
            ++j;
        update += QByteArray::number(offsets[i].first) + ' ' + QByteArray::number(qsizetype(j - i)) + '\n';
        for (size_t k = i; k < j; ++k)
            update += QByteArray::number(offsets[k].second).rightJustified(10, '0') + " 00000 n \n";
        i = j;
    }
    update += "trailer\n<< /Size " + QByteArray::number(rootNumber + 1 + count) + " /Root " + root;
    if (!info.isEmpty())
        update += " /Info " + info;
    update += " /Prev " + prev + " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    pdf += update;
    return true;
}

bool WriteManualPdf(const QString &manualPath, const QString &pdfPath, QString *why)
{
    QFile in(manualPath);
    if (!in.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("cannot read %1").arg(manualPath);
        return false;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    // The PDF is written to memory first, then given its outline and saved in one piece.
    QByteArray pdf;
    std::vector<ManualOutlineEntry> outline;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        writer.setResolution(Dpi);
        writer.setTitle(QStringLiteral("QeltTEM2D manual"));
        writer.setCreator(QStringLiteral("qelt-manual"));

        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&writer);
        doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(manualPath).absolutePath() + QLatin1Char('/')));
        QFont font(QStringLiteral("DejaVu Sans"), 10);
        doc.setDefaultFont(font);
        doc.setMarkdown(markdown);
        const QRectF paint = writer.pageLayout().paintRectPixels(Dpi);

        // Figures wider than the text column are scaled to fit it.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                QTextImageFormat image = f.charFormat().toImageFormat();
                if (!image.isValid())
                    continue;
                const QImage picture(QDir(QFileInfo(manualPath).absolutePath()).filePath(image.name()));
                if (picture.isNull())
                    continue;
                // At most the column's width and 40 % of the page's height.
                double w =
                    std::min<double>(picture.width(), 0.9 * (paint.width() - 2 * doc.documentMargin()));
                w = std::min(w, 0.4 * paint.height() * picture.width() / picture.height());
                image.setWidth(w);
                image.setHeight(w * picture.height() / picture.width());
                QTextCursor c(&doc);
                c.setPosition(f.position());
                c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
                c.setCharFormat(image);
            }

        KeepCodeLinesWhole(doc, writer, paint.width());

        // Pages only now: a layout made before the figures were resized is not redone in full.
        doc.setPageSize(paint.size());
        doc.markContentsDirty(0, doc.characterCount());
        KeepInlineCodeWhole(doc);
        const double pageHeight = paint.height();
        const double pointsPerPixel = 72.0 / Dpi;
        const double fullHeightPt = writer.pageLayout().fullRect(QPageLayout::Point).height();
        const double marginTopPt = writer.pageLayout().margins(QPageLayout::Point).top();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const int level = b.blockFormat().headingLevel();
            if (level < 1 || level > 3)
                continue;
            const double top = doc.documentLayout()->blockBoundingRect(b).top();
            const int page = int(std::floor(top / pageHeight));
            outline.push_back({level, b.text().trimmed(), page,
                               fullHeightPt - marginTopPt - (top - page * pageHeight) * pointsPerPixel});
        }

        QPainter painter(&writer);
        for (int i = 0; i < doc.pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -i * pageHeight);
            const double top = i * pageHeight, bottom = top + pageHeight;
            painter.setClipRect(QRectF(0, top, paint.width(), pageHeight));
            // A paragraph that began on an earlier page is drawn here line by line: the layout
            // would draw the line above the page too, and its text would be on two pages.
            double rest = top;
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
                const QRectF r = doc.documentLayout()->blockBoundingRect(b);
                if (r.top() >= top || r.bottom() <= top)
                    continue;
                const QTextLayout *layout = b.layout();
                for (int k = 0; k < layout->lineCount(); ++k) {
                    const QTextLine line = layout->lineAt(k);
                    const double y = layout->position().y() + line.y();
                    if (y >= top && y < bottom)
                        line.draw(&painter, layout->position());
                }
                rest = std::max(rest, r.bottom() + 1); // the layout leaves such a block alone
            }
            if (rest < bottom) {
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = QRectF(0, rest, paint.width(), bottom - rest);
                doc.documentLayout()->draw(&painter, context);
            }
            painter.restore();
        }
        painter.end();
    }
    if (!AddPdfOutline(pdf, outline, why))
        return false;
    std::string reason;
    if (!WriteWholeFile(QFile::encodeName(pdfPath).toStdString(),
                        std::string_view(pdf.constData(), size_t(pdf.size())), &reason)) {
        if (why)
            *why = QStringLiteral("cannot write %1: %2").arg(pdfPath, QString::fromLocal8Bit(reason));
        return false;
    }
    return true;
}

} // namespace qelt
