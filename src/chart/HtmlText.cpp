/*
 * Draws and measures a small HTML-like markup on a chart canvas. DrawHtmlText splits the text into
 * tags and text runs and feeds each one to a Walk. The Walk moves a pen, changes the canvas font
 * and grows the covered size, and it draws only when asked, so the same walk also measures. Font
 * changes are saved as FONT-tag descriptions on static stacks, one set per renderer, and restored
 * by parsing them again. These stacks outlive each call. Bad attribute values throw HtmlTextError,
 * and HtmlTextOutSafe does a dry walk first so that failing text draws nothing.
 */
#include "chart/HtmlText.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace qelt
{

namespace
{

QString conversionError(const QString &value)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(value);
}

int toIntOrThrow(const QString &value)
{
    bool ok = false;
    // Input is trimmed, so " 12 " reads 12. Empty text or anything else that is not a whole int
    // throws.
    const int v = value.trimmed().toInt(&ok);
    if (!ok)
        throw HtmlTextError(conversionError(value).toStdString());
    return v;
}

// The platform's colour names and numbers ("clRed", "255", "$0000FF").
bool platformColor(const QString &value, std::int32_t &out)
{
    static const struct {
        const char *name;
        std::int32_t color;
    } names[] = {{"CLBLACK", 0x000000}, {"CLMAROON", 0x000080},  {"CLGREEN", 0x008000},
                 {"CLOLIVE", 0x008080}, {"CLNAVY", 0x800000},    {"CLPURPLE", 0x800080},
                 {"CLTEAL", 0x808000},  {"CLGRAY", 0x808080},    {"CLSILVER", 0xC0C0C0},
                 {"CLRED", 0x0000FF},   {"CLLIME", 0x00FF00},    {"CLYELLOW", 0x00FFFF},
                 {"CLBLUE", 0xFF0000},  {"CLFUCHSIA", 0xFF00FF}, {"CLAQUA", 0xFFFF00},
                 {"CLWHITE", 0xFFFFFF}, {"CLNONE", ColorNone}};
    // Names are compared after trimming and upper-casing, so case does not matter.
    const QString u = value.trimmed().toUpper();
    for (const auto &n : names)
        if (u == QLatin1String(n.name)) {
            out = n.color;
            return true;
        }
    bool ok = false;
    qlonglong v = 0;
    // A '$' or '0x' prefix reads hexadecimal; anything else reads decimal.
    if (u.startsWith('$'))
        v = u.mid(1).toLongLong(&ok, 16);
    else if (u.startsWith(QLatin1String("0X")))
        v = u.mid(2).toLongLong(&ok, 16);
    else
        v = u.toLongLong(&ok, 10);
    // Any value from INT32_MIN to UINT32_MAX is accepted. Values above INT32_MAX keep their 32-bit
    // pattern, so "$FFFFFFFF" gives -1.
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        return false;
    out = std::int32_t(std::uint32_t(v));
    return true;
}

std::int32_t htmlColor(const QString &value)
{
    // A few HTML names are checked first, then '#' colours, then the platform's forms. Anything
    // else throws.
    const QString u = value.trimmed().toUpper();
    if (u == QLatin1String("BLACK"))
        return 0x000000;
    if (u == QLatin1String("RED"))
        return 0x0000FF;
    if (u == QLatin1String("BLUE"))
        return 0xFF0000;
    if (u == QLatin1String("YELLOW"))
        return 0x00FFFF;
    if (u == QLatin1String("WHITE"))
        return 0xFFFFFF;
    if (u == QLatin1String("GREEN"))
        return 0x008000;
    if (u == QLatin1String("LIME"))
        return 0x00FF00;
    if (u.startsWith('#')) {
        // Exactly two hexadecimal digits each for red, green and blue.
        bool okR = false, okG = false, okB = false;
        if (u.size() == 7) {
            const int r = u.mid(1, 2).toInt(&okR, 16);
            const int g = u.mid(3, 2).toInt(&okG, 16);
            const int b = u.mid(5, 2).toInt(&okB, 16);
            if (okR && okG && okB)
                return r | (g << 8) | (b << 16);
        }
        // A '#' colour of any other length, or with a pair that is not hex, throws without trying
        // the platform forms.
        throw HtmlTextError(conversionError(value).toStdString());
    }
    std::int32_t c = 0;
    if (!platformColor(value, c))
        throw HtmlTextError(conversionError(value).toStdString());
    return c;
}

QString unquote(QString s)
{
    s = s.trimmed();
    // A lone leading quote is dropped as well. A trailing quote without a leading one stays.
    if (s.size() >= 2 && s.startsWith('"') && s.endsWith('"'))
        s = s.mid(1, s.size() - 2);
    else if (s.startsWith('"'))
        s.remove(0, 1);
    return s.trimmed();
}

// Attributes of a FONT or IMG tag: the name before each "=", the value up to the last blank
// before the next "=" (for the last one, to the end).
QList<QPair<QString, QString>> tagAttributes(const QString &body)
{
    QList<QPair<QString, QString>> out;
    QList<int> eq;
    for (int i = 0; i < body.size(); ++i)
        if (body[i] == '=')
            eq.append(i);
    int nameStart = 0;
    for (int i = 0; i < eq.size(); ++i) {
        const QString name = body.mid(nameStart, eq[i] - nameStart).trimmed();
        int valueEnd = body.size();
        if (i + 1 < eq.size()) {
            // For "size=10 name=Arial Black color=255", the value of name ends at the blank before
            // "color", which gives "Arial Black".
            const int blank = body.lastIndexOf(' ', eq[i + 1] - 1);
            // With no blank after this '=', the value runs up to the next '=', and the next name
            // is empty: "a=b=c" gives ("a","b") and ("","c").
            valueEnd = blank > eq[i] ? blank : eq[i + 1];
        }
        out.append({name, body.mid(eq[i] + 1, valueEnd - eq[i] - 1).trimmed()});
        nameStart = valueEnd;
    }
    return out;
}

QString tagBody(const QString &token, int prefix)
{
    // prefix is the length of the opening, such as 6 for "<FONT " or 5 for "<IMG ". A missing '>'
    // is tolerated.
    QString body = token.mid(prefix);
    if (body.endsWith('>'))
        body.chop(1);
    return body;
}

void applyFontTag(FontStyle &font, const QString &token, bool strictWeight = false)
{
    for (const auto &[rawName, value] : tagAttributes(tagBody(token, 6))) {
        const QString name = rawName.toUpper();
        if (name == QLatin1String("NAME") || name == QLatin1String("FAMILY")) {
            font.name = unquote(value);
        } else if (name == QLatin1String("SIZE")) {
            const QString v = value.trimmed();
            // A signed SIZE is relative and an unsigned one absolute: "+2" adds 2, while "10" sets
            // 10.
            if (v.startsWith('+') || v.startsWith('-'))
                font.size += toIntOrThrow(v);
            else
                font.size = toIntOrThrow(v);
        } else if (name == QLatin1String("COLOR")) {
            font.color = htmlColor(value);
        } else if (name == QLatin1String("WEIGHT")) {
            const QString w = value.trimmed().toUpper();
            // NORMAL clears all four styles. A single style name sets that style and clears the
            // other three.
            if (w == QLatin1String("NORMAL")) {
                font.bold = font.italic = font.underline = font.strikeOut = false;
            } else if (w == QLatin1String("BOLD") || w == QLatin1String("ITALIC") ||
                       w == QLatin1String("STRIKE") || w == QLatin1String("UNDERLINE")) {
                font.bold = w == QLatin1String("BOLD");
                font.italic = w == QLatin1String("ITALIC");
                font.strikeOut = w == QLatin1String("STRIKE");
                font.underline = w == QLatin1String("UNDERLINE");
            } else if (strictWeight) {
                throw HtmlTextError(("Unknown field in FONT WEIGHT=" + value).toStdString());
            } else {
                return;
            }
        } else {
            // An unknown attribute name also stops processing of the attributes after it.
            return;
        }
    }
}

template <class Stack> void pushCapped(Stack &s, const QString &v)
{
    s.push_back(v);
    // Past HtmlStackDepth the oldest entries are dropped from the front, so deep nesting loses the
    // outermost saves rather than failing.
    while (s.size() > HtmlStackDepth)
        s.pop_front();
}

struct Walk {
    ChartCanvas &canvas;
    bool draw;
    HtmlRenderer renderer;
    // X and Y are the pen position, and left is where each new line starts.
    int X, Y, left;
    // A value of 0 means a break has just happened and no piece has set the new line's height yet.
    int lineHeight;
    bool centre = false;
    // These record whether the current token and the token before it saved the font. A "</>"
    // restores the font when the previous token saved it, and otherwise closes the last style tag.
    bool savedNow = false;
    bool savedBefore = false;
    // The farthest X reached and the tallest line extent seen, measured from the walk's origin
    // values.
    QSize size{0, 0};
    // How far the last piece was lowered for being smaller than the line (a subscript set by a
    // font size alone); the next piece and every pen move take it back, so that what follows the
    // subscript stands on the line's baseline again.
    int dropped = 0;
    // Open <SUB> and <SUPER> tags: inside them the tags move the pen, and pieces keep their place.
    int scripts = 0;

    bool preview() const { return renderer == HtmlRenderer::Preview; }
    HtmlStacks &stacks() const { return htmlStacks(renderer); }

    void settle()
    {
        Y -= dropped;
        dropped = 0;
    }

    void saveFont()
    {
        pushCapped(stacks().fonts, htmlFontDescription(canvas.font));
        savedNow = true;
    }

    void restoreFont()
    {
        // An empty stack, or an entry that is not a FONT description, leaves the font as it is.
        // Entries are applied strictly in the preview renderer.
        auto &fonts = stacks().fonts;
        QString d;
        if (!fonts.empty()) {
            d = fonts.back();
            fonts.pop_back();
        }
        if (d.startsWith(QLatin1String("<FONT "), Qt::CaseInsensitive))
            applyFontTag(canvas.font, d, preview());
    }

    void textPiece(QString piece)
    {
        // Entities are decoded with &amp; last, so "&amp;lt;" becomes "&lt;" and not "<".
        piece.replace(QLatin1String("&lt;"), QLatin1String("<"));
        piece.replace(QLatin1String("&gt;"), QLatin1String(">"));
        piece.replace(QLatin1String("&amp;"), QLatin1String("&"));
        piece.replace(QLatin1String("&quot;"), QLatin1String("\""));
        bool endsWithBreak = false;
        // Only a trailing CRLF counts as a break. A CRLF inside the run reaches textOut as part of
        // the text.
        if (piece.endsWith(QLatin1String("\r\n"))) {
            piece.chop(2);
            endsWithBreak = true;
        }
        if (!piece.isEmpty()) {
            const int w = canvas.textWidth(piece);
            const int h = canvas.textHeight(piece);
            // In preview, centred text moves the pen left by half the piece's width. Otherwise the
            // piece is centred within the canvas bounds, whatever x the call was given.
            if (centre && preview()) {
                X -= w / 2;
            } else if (centre) {
                const QRect b = canvas.bounds();
                X = (b.left() + b.right()) / 2 - w / 2;
            }
            // The first piece after a break takes the font height as the line height and moves Y
            // down by it.
            if (lineHeight == 0) {
                lineHeight = canvas.fontHeight();
                Y += lineHeight;
            } else if (!preview() && scripts > 0) {
                if (h < lineHeight)
                    Y += lineHeight - h - 1;
            } else if (!preview()) {
                // A smaller piece sits at the foot of the line and a quarter of its height below,
                // as a subscript; a piece of the line's size goes back to the line.
                settle();
                if (h < lineHeight) {
                    // Example: with lineHeight 20 and h 12, dropped is 20 - 12 - 1 + 3 = 10.
                    dropped = lineHeight - h - 1 + h / 4;
                    Y += dropped;
                }
            }
            if (draw)
                canvas.textOut(X, Y, piece);
            X += w;
            size.setWidth(std::max(size.width(), X));
            lineHeight = std::max(lineHeight, h);
            // The height also covers a lowered piece's bottom: dropped 10 plus h 12 gives 22,
            // which beats lineHeight 20.
            size.setHeight(std::max(size.height(), std::max(lineHeight, dropped + h)));
        }
        if (endsWithBreak) {
            settle();
            // A break resets the line, and the next piece starts it again at left.
            lineHeight = 0;
            X = left;
        }
    }

    void picture(const QString &token)
    {
        int width = -1, height = -1;
        QString src;
        for (const auto &[rawName, value] : tagAttributes(tagBody(token, 5))) {
            const QString name = rawName.toUpper();
            if (name == QLatin1String("WIDTH"))
                width = toIntOrThrow(value);
            else if (name == QLatin1String("HEIGHT"))
                height = toIntOrThrow(value);
            else if (name == QLatin1String("SRC"))
                src = unquote(value);
        }
        QImage img;
        if (!src.isEmpty()) {
            // The reader's format comes from the file's suffix. A missing or unreadable file
            // leaves img null.
            QImageReader reader(src, QFileInfo(src).suffix().toLatin1());
            img = reader.read();
        }
        QPainter &p = canvas.painter();
        if (!img.isNull()) {
            // WIDTH and HEIGHT scale the image when positive. Otherwise the image's own size is
            // used.
            const int w = width > 0 ? width : img.width();
            const int h = height > 0 ? height : img.height();
            if (draw) {
                if (w == img.width() && h == img.height())
                    p.drawImage(QPoint(X, Y), img);
                else
                    p.drawImage(QRect(X, Y, w, h), img);
            }
            X += w;
            // A drawn picture moves the pen both right and down by its size.
            Y += h;
            return;
        }
        if (draw) {
            // Without an image, a red crossed box is drawn, 40 by 40 unless WIDTH or HEIGHT says
            // otherwise.
            const int w = width > 0 ? width : 40, h = height > 0 ? height : 40;
            p.save();
            p.setPen(QPen(Qt::red, 1));
            p.setBrush(Qt::white);
            p.drawRect(X, Y, w, h);
            p.drawLine(X, Y, X + w, Y + h);
            p.drawLine(X, Y + h, X + w, Y);
            p.restore();
        }
    }

    // Returns false at the end of the text.
    void token(QString tok)
    {
        // savedNow is cleared for each token and copied into savedBefore at the end. That lets a
        // "</>" see whether the token just before it saved the font.
        savedNow = false;
        // A leading CRLF breaks the line, and the rest of the token is then handled as usual.
        if (tok.startsWith(QLatin1String("\r\n"))) {
            settle();
            Y += canvas.fontHeight();
            X = left;
            lineHeight = 0;
            tok.remove(0, 2);
            if (tok.isEmpty()) {
                // After a bare CRLF, savedBefore becomes false because nothing was saved.
                savedBefore = savedNow;
                return;
            }
        }
        const QString u = tok.toUpper();
        FontStyle &f = canvas.font;
        // <BR> and <P> break the line in the same way.
        if (u == QLatin1String("<BR>") || u == QLatin1String("<P>")) {
            settle();
            X = left;
            lineHeight = 0;
            Y += canvas.fontHeight();
        } else if (u == QLatin1String("<BIG>")) {
            saveFont();
            f.size += 2;
        } else if (u == QLatin1String("<SMALL>")) {
            saveFont();
            f.size -= 2;
        } else if (u == QLatin1String("<SUB>")) {
            settle();
            ++scripts;
            saveFont();
            // Y moves by the height of the font current at that step. Here that is the halved
            // font; in </SUB> it is the restored one.
            f.size /= 2;
            Y += canvas.fontHeight();
        } else if (u == QLatin1String("</SUB>")) {
            scripts = std::max(0, scripts - 1);
            restoreFont();
            Y -= canvas.fontHeight();
        } else if (u == QLatin1String("<SUPER>")) {
            settle();
            ++scripts;
            // <SUPER> moves up before saving the font and keeps the size: half a line in preview
            // and a full line otherwise. </SUPER> moves back down by half a line.
            Y -= preview() ? canvas.fontHeight() / 2 : canvas.fontHeight();
            saveFont();
        } else if (u == QLatin1String("</SUPER>")) {
            scripts = std::max(0, scripts - 1);
            restoreFont();
            Y += canvas.fontHeight() / 2;
        } else if (u.size() == 4 && u.startsWith(QLatin1String("<H")) && u[2] >= '1' && u[2] <= '6' &&
                   u[3] == '>') {
            static const int sizes[] = {48, 36, 24, 18, 12, 8};
            saveFont();
            // <H1> to <H6> map to sizes 48 down to 8. The digit minus '1' gives the index into
            // sizes.
            f.size = sizes[u[2].unicode() - '1'];
        } else if (u == QLatin1String("<PRE>")) {
            saveFont();
            // PRE reuses the FONT parser to switch the family, and </PRE> restores the saved font.
            applyFontTag(f, QStringLiteral("<FONT NAME=\"COURIER NEW\">"));
        } else if (u == QLatin1String("</PRE>")) {
            restoreFont();
        } else if (u == QLatin1String("<CENTER>")) {
            centre = true;
        } else if (u == QLatin1String("</CENTER>")) {
            centre = false;
        } else if (u == QLatin1String("<B>") || u == QLatin1String("<BOLD>") ||
                   u == QLatin1String("<STRONG>")) {
            f.bold = true;
            // Style tags push their upper-case text so that "</>" can close the most recent one.
            // The explicit closing tags clear the style but leave the stack as it is.
            pushCapped(stacks().tags, u);
        } else if (u == QLatin1String("<I>")) {
            f.italic = true;
            pushCapped(stacks().tags, u);
        } else if (u == QLatin1String("<U>")) {
            f.underline = true;
            pushCapped(stacks().tags, u);
        } else if (u == QLatin1String("<STRIKE>")) {
            f.strikeOut = true;
            pushCapped(stacks().tags, u);
        } else if (u == QLatin1String("</B>") || u == QLatin1String("</BOLD>") ||
                   u == QLatin1String("</STRONG>")) {
            f.bold = false;
        } else if (u == QLatin1String("</I>")) {
            f.italic = false;
        } else if (u == QLatin1String("</U>")) {
            f.underline = false;
        } else if (u == QLatin1String("</STRIKE>")) {
            f.strikeOut = false;
        } else if (u.startsWith(QLatin1String("<FONT "))) {
            saveFont();
            applyFontTag(f, tok, preview());
        } else if (u.startsWith(QLatin1String("</FONT"))) {
            restoreFont();
        } else if (u == QLatin1String("</>")) {
            if (savedBefore) {
                restoreFont();
            } else {
                auto &tags = stacks().tags;
                if (!tags.empty()) { // nothing to close on an empty stack
                    const QString t = tags.back();
                    tags.pop_back();
                    // The popped tag is handled through its closing form, so "<I>" becomes "</I>".
                    // The return skips the savedBefore update here because the recursive call has
                    // already made it.
                    token(QStringLiteral("</") + t.mid(1));
                    return;
                }
            }
        } else if (u == QLatin1String("<HR>")) {
            settle();
            X = left;
            if (draw) {
                QPainter &p = canvas.painter();
                p.save();
                p.setPen(QPen(colorFromInt(ColorGray), 1, Qt::SolidLine));
                p.drawLine(X, Y, X + 100, Y);
                p.restore();
            }
            Y += canvas.fontHeight();
        } else if (u.startsWith(QLatin1String("<IMG "))) {
            settle();
            // settle runs first so the picture sits at the line's own Y rather than a lowered one.
            picture(tok);
        } else {
            // Anything else is drawn as text, unknown tags included.
            textPiece(tok);
        }
        savedBefore = savedNow;
    }
};

} // namespace

HtmlStacks &htmlStacks(HtmlRenderer renderer)
{
    // Function-local statics give the chart and the preview renderer separate saved fonts and
    // tags, which persist across calls.
    static HtmlStacks chartStacks;
    static HtmlStacks previewStacks;
    return renderer == HtmlRenderer::Preview ? previewStacks : chartStacks;
}

QString htmlFontDescription(const FontStyle &font)
{
    QStringList styles;
    if (font.bold)
        styles << QStringLiteral("BOLD");
    if (font.italic)
        styles << QStringLiteral("ITALIC");
    if (font.underline)
        styles << QStringLiteral("UNDERLINE");
    if (font.strikeOut)
        styles << QStringLiteral("STRIKE");
    // The description is meant to be read back by applyFontTag. The name is not quoted, but
    // tagAttributes still reads a name with blanks whole, because a value ends at the last blank
    // before the next '='.
    const QString weight = styles.isEmpty() ? QStringLiteral("NORMAL") : styles.join(QLatin1String(", "));
    return QStringLiteral("<FONT size=%1 name=%2 color=%3 weight=%4>")
        .arg(font.size)
        .arg(font.name)
        .arg(font.color)
        .arg(weight);
}

QSize DrawHtmlText(ChartCanvas &canvas, int x, int y, const QString &text, bool draw, HtmlRenderer renderer)
{
    struct FontGuard {
        ChartCanvas &c;
        FontStyle saved;
        // The canvas font is restored on every exit, including when a tag throws partway through.
        ~FontGuard() { c.font = saved; }
    } guard{canvas, canvas.font};

    // The Walk starts with the canvas font's height as the line height. Because of that, the first
    // piece does not move Y down.
    Walk w{canvas, draw, renderer, x, y, x, canvas.fontHeight()};
    QString rest = text;
    while (!rest.isEmpty()) {
        QString tok;
        // A token is either text up to the next '<' or a tag through the next '>'. A '<' with no
        // closing '>' ends the walk and leaves the rest unread.
        if (!rest.startsWith('<')) {
            const int lt = rest.indexOf('<');
            tok = lt < 0 ? rest : rest.left(lt);
        } else {
            const int gt = rest.indexOf('>');
            if (gt < 0)
                break;
            tok = rest.left(gt + 1);
        }
        if (tok.isEmpty())
            break;
        rest.remove(0, tok.size());
        w.token(tok);
    }
    return w.size;
}

QSize MeasureHtmlText(ChartCanvas &canvas, const QString &text)
{
    // Measuring still pushes to and pops from the shared stacks, as drawing does.
    return DrawHtmlText(canvas, 0, 0, text, false);
}

void HtmlTextOut(ChartCanvas &canvas, int x, int y, const QString &text)
{
    DrawHtmlText(canvas, x, y, text, true);
}

bool HtmlTextOutSafe(ChartCanvas &canvas, int x, int y, const QString &text)
{
    // The stacks are copied before the dry walk and put back afterwards on both paths. The drawing
    // walk therefore starts from the same stacks, and failing text leaves them as they were.
    const HtmlStacks before = htmlStacks();
    try {
        DrawHtmlText(canvas, x, y, text, false);
    } catch (const HtmlTextError &) {
        htmlStacks() = before;
        return false;
    }
    htmlStacks() = before;
    try {
        DrawHtmlText(canvas, x, y, text, true);
    } catch (const HtmlTextError &) {
        return false; // cannot happen after a clean dry walk; kept so painting never throws
    }
    return true;
}

} // namespace qelt
