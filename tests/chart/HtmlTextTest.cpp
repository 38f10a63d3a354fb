/*
 * Tests the HTML-like chart text routine through a canvas subclass that records every text piece,
 * with its position and font, instead of painting it. Each call of DrawHtmlText or MeasureHtmlText
 * reads and changes the font and tag stacks from htmlStacks(), and those stacks outlive the call,
 * so SetUp empties them before every test. The tests check piece positions, returned sizes,
 * styles, entities, errors, pictures and the Preview renderer. Expected pixels come from
 * QFontMetrics of the same FontStyle, so they follow the platform's fonts.
 */
#include "chart/HtmlText.h"

#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// Records the pieces instead of drawing them.
struct Piece {
    // The position textOut received, the text, and a copy of the canvas font at that moment.
    int x, y;
    QString text;
    FontStyle font;
};

// Only textOut is overridden, so rules, pictures and placeholders still reach the painter and can
// be checked on the image.
class RecordingCanvas : public ChartCanvas
{
  public:
    RecordingCanvas(QPainter &p, QRect r) : ChartCanvas(p, r) {}
    std::vector<Piece> pieces;
    // Copying the current canvas font here is what lets each test read the size and weight a piece
    // was drawn with.
    void textOut(int x, int y, const QString &text) override { pieces.push_back({x, y, text, font}); }
};

class HtmlText : public testing::Test
{
  protected:
    // The stacks are cleared because an unclosed tag from an earlier test would otherwise change
    // this test's fonts.
    void SetUp() override
    {
        htmlStacks().fonts.clear();
        htmlStacks().tags.clear();
        // A white start lets the pixel checks tell drawn pixels from untouched ones.
        img.fill(Qt::white);
        painter = std::make_unique<QPainter>(&img);
        canvas = std::make_unique<RecordingCanvas>(*painter, img.rect());
        // Arial 16 is the base for every expected size below: SUB halves it to 8 and FONT SIZE=+4
        // gives 20.
        canvas->font.name = QStringLiteral("Arial");
        canvas->font.size = 16;
    }
    void TearDown() override
    {
        // The canvas holds a reference to the painter, so it is destroyed first.
        canvas.reset();
        painter.reset();
    }
    // Both helpers build the QFont the same way the canvas does, so expected positions match
    // whatever metrics the font has here.
    static int height(const FontStyle &f) { return QFontMetrics(f.toQFont()).height(); }
    static int width(const FontStyle &f, const QString &t)
    {
        return QFontMetrics(f.toQFont()).horizontalAdvance(t);
    }

    // 400 by 200 pixels; the CENTER case uses the right edge at 399.
    QImage img{400, 200, QImage::Format_RGB32};
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<RecordingCanvas> canvas;
};

} // namespace

TEST_F(HtmlText, PlainTextIsOnePiece)
{
    const FontStyle f = canvas->font;
    // The returned width counts from the canvas origin, taking in the x of 7, while the height is
    // one line and leaves out the y of 9.
    const QSize s = DrawHtmlText(*canvas, 7, 9, QStringLiteral("Depth, m"), true);
    ASSERT_EQ(canvas->pieces.size(), 1u);
    EXPECT_EQ(canvas->pieces[0].x, 7);
    EXPECT_EQ(canvas->pieces[0].y, 9);
    EXPECT_EQ(s, QSize(7 + width(f, QStringLiteral("Depth, m")), height(f)));
    EXPECT_EQ(canvas->font.size, 16); // the canvas font is put back
}

TEST_F(HtmlText, SubscriptAndSuperscriptPositions)
{
    const FontStyle f = canvas->font;
    FontStyle half = f;
    half.size = f.size / 2;
    // Piece 0 is x, piece 1 is the subscript a, piece 2 is y after the closing tag.
    DrawHtmlText(*canvas, 0, 50, QStringLiteral("x<SUB>a</SUB>y"), true);
    ASSERT_EQ(canvas->pieces.size(), 3u);
    EXPECT_EQ(canvas->pieces[1].font.size, 8);
    // The subscript drops by one full line height less one; for a line height of 18 it sits at 67.
    EXPECT_EQ(canvas->pieces[1].y, 50 + height(f) - 1);
    EXPECT_EQ(canvas->pieces[1].x, width(f, QStringLiteral("x")));
    // After the subscript closes, the line continues one pixel above the starting 50.
    EXPECT_EQ(canvas->pieces[2].y, 49);
    EXPECT_EQ(canvas->pieces[2].font.size, 16);

    canvas->pieces.clear();
    DrawHtmlText(*canvas, 0, 50, QStringLiteral("m<SUPER>2</SUPER>s"), true);
    ASSERT_EQ(canvas->pieces.size(), 3u);
    // SUPER raises the piece a full line height, and the text after it comes back down by half a
    // line; with a height of 18 that is 32, then 41.
    EXPECT_EQ(canvas->pieces[1].y, 50 - height(f));
    EXPECT_EQ(canvas->pieces[2].y, 50 - height(f) + height(f) / 2);
}

// A piece made smaller by a FONT size alone is a subscript: its baseline below the line's, and
// the pieces after it, on the same line or the next, where they would be without it.
TEST_F(HtmlText, SmallerFontPieceIsASubscriptAndTheLineGoesOn)
{
    const FontStyle f = canvas->font;
    FontStyle small = f;
    small.size = f.size - 4;
    // Two metrics are needed because the subscript's baseline is compared with the line's
    // baseline, and each font has its own ascent.
    const QFontMetrics full(f.toQFont()), sub(small.toQFont());
    const QSize s = DrawHtmlText(*canvas, 0, 50,
                                 QStringLiteral("<font name=symbol>r<font size=-4>a<font size=+4>, m"), true);
    ASSERT_EQ(canvas->pieces.size(), 3u);
    EXPECT_EQ(canvas->pieces[0].y, 50);
    EXPECT_EQ(canvas->pieces[2].y, 50) << "back on the line";
    // The distance between the two baselines is the piece's top plus the small font's ascent,
    // minus the line's top plus the full font's ascent.
    const int below = canvas->pieces[1].y + sub.ascent() - (50 + full.ascent());
    EXPECT_GE(below, 2) << "the subscript's baseline under the line's";
    EXPECT_LT(below, sub.height() / 2);
    EXPECT_GE(s.height(), canvas->pieces[1].y - 50 + sub.height()) << "the measure holds the subscript";

    // A break after the subscript starts the next line where it would start without it.
    canvas->pieces.clear();
    // The smaller font is still open at BR, so both steps use its height: one for the break and
    // one for the new line's piece.
    DrawHtmlText(*canvas, 0, 50, QStringLiteral("x<font size=-4>a<BR>y"), true);
    ASSERT_EQ(canvas->pieces.size(), 3u);
    EXPECT_EQ(canvas->pieces[2].y, 50 + 2 * sub.height());
}

TEST_F(HtmlText, StylesSizesAndEntities)
{
    struct Case {
        const char *text;
        std::vector<QString> pieces;
        std::vector<int> sizes;
        std::vector<bool> bold;
    };
    // One pass decodes entities, so &amp;lt; becomes &lt; and not <. An empty BIG makes no piece.
    // An unmatched </BIG> is kept as text, and BIG's 18 stays. FONT SIZE=+4 is relative: 16 + 4 =
    // 20, and </FONT> brings back 16. H3 gives 24, and STRONG sets bold like B.
    const std::vector<Case> cases = {
        {"<B>A</>B", {"A", "B"}, {16, 16}, {true, false}},
        {"<BIG></>C", {"C"}, {16}, {false}},
        {"<BIG>C</BIG>", {"C", "</BIG>"}, {18, 18}, {false, false}}, // an unknown tag is text
        {"&amp;lt; &quot;q&quot; &gt;", {"&lt; \"q\" >"}, {16}, {false}},
        {"<FONT SIZE=+4>L</FONT>n", {"L", "n"}, {20, 16}, {false, false}},
        {"<H3>h", {"h"}, {24}, {false}},
        {"<STRONG>s</STRONG>u", {"s", "u"}, {16, 16}, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        canvas->pieces.clear();
        // Each case starts at the origin with an empty record. The stacks are not cleared, so a
        // case that leaves a tag open hands its fonts on to the next one.
        DrawHtmlText(*canvas, 0, 0, QString::fromUtf8(c.text), true);
        ASSERT_EQ(canvas->pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(canvas->pieces[i].text, c.pieces[i]);
            EXPECT_EQ(canvas->pieces[i].font.size, c.sizes[i]);
            EXPECT_EQ(canvas->pieces[i].font.bold, c.bold[i]);
        }
    }
}

TEST_F(HtmlText, FontTagNameAndColours)
{
    DrawHtmlText(
        *canvas, 0, 0,
        QStringLiteral("<FONT NAME=\"Times New Roman\" COLOR=#FF0000>r</FONT><FONT color=Green size=10>g"),
        true);
    ASSERT_EQ(canvas->pieces.size(), 2u);
    EXPECT_EQ(canvas->pieces[0].font.name, QStringLiteral("Times New Roman"));
    // The stored colour integer keeps red in its low byte, so #FF0000 reads back as 0x0000FF.
    EXPECT_EQ(canvas->pieces[0].font.color, 0x0000FF); // red in the low byte
    // After </FONT> the second FONT starts again from the base font: Arial, green as 0x008000, and
    // an absolute size of 10.
    EXPECT_EQ(canvas->pieces[1].font.name, QStringLiteral("Arial"));
    EXPECT_EQ(canvas->pieces[1].font.color, 0x008000);
    EXPECT_EQ(canvas->pieces[1].font.size, 10);
}

TEST_F(HtmlText, OpenTagClosedByLaterText)
{
    // An unclosed <B> is still on the tag stack after the call returns, in the form it had in the
    // text.
    DrawHtmlText(*canvas, 0, 0, QStringLiteral("<B>title"), true);
    ASSERT_EQ(htmlStacks().tags.size(), 1u);
    EXPECT_EQ(htmlStacks().tags.back(), QStringLiteral("<B>"));
    canvas->pieces.clear();
    // The canvas is made bold by hand, as a caller would find it while the earlier <B> is still
    // open.
    canvas->font.bold = true;
    // The bare </> in the new call closes the <B> from the earlier call. It pops the stack and
    // drops the bold.
    DrawHtmlText(*canvas, 0, 0, QStringLiteral("</>plain"), true);
    ASSERT_EQ(canvas->pieces.size(), 1u);
    EXPECT_FALSE(canvas->pieces[0].font.bold);
    EXPECT_TRUE(htmlStacks().tags.empty());
}

TEST_F(HtmlText, RuleIsNotMeasured)
{
    const FontStyle f = canvas->font;
    canvas->pieces.clear();
    // The width is that of "ab" alone; neither the rule nor the "c" after it widens the measure.
    const QSize s = MeasureHtmlText(*canvas, QStringLiteral("ab<HR>c"));
    EXPECT_TRUE(canvas->pieces.empty());
    EXPECT_EQ(s.width(), width(f, QStringLiteral("ab")));
    // Nothing is drawn while measuring, not even the rule.
    painter->end();
    EXPECT_EQ(img.pixelColor(50, 0), QColor(Qt::white));
}

TEST_F(HtmlText, LineBreaksAndCentre)
{
    const FontStyle f = canvas->font;
    // Both <BR> and CRLF break the line, and each new line starts again at the x of 10.
    DrawHtmlText(*canvas, 10, 0, QStringLiteral("one<BR>two\r\n<I>three"), true);
    ASSERT_EQ(canvas->pieces.size(), 3u);
    EXPECT_EQ(canvas->pieces[1].x, 10);
    EXPECT_EQ(canvas->pieces[1].y, 2 * height(f)); // <BR> moves one line, the new line's piece another
    EXPECT_EQ(canvas->pieces[2].x, 10);
    EXPECT_EQ(canvas->pieces[2].y, 3 * height(f));
    canvas->pieces.clear();
    DrawHtmlText(*canvas, 0, 0, QStringLiteral("<CENTER>mid"), true);
    ASSERT_EQ(canvas->pieces.size(), 1u);
    // CENTER puts the text's middle at the middle of the canvas rectangle: (0 + 399) / 2 = 199,
    // less half the text width.
    EXPECT_EQ(canvas->pieces[0].x, (0 + 399) / 2 - width(f, QStringLiteral("mid")) / 2);
}

// Bad values stop the text; repeated shrinking and stray closings never read out of bounds.
TEST_F(HtmlText, FaultsAreContained)
{
    // These cases cover a size that is not a number, a colour with three hex digits, an unknown
    // colour name and an image width that is not a number.
    for (const char *bad :
         {"<FONT SIZE=big>x", "<FONT COLOR=#F00>x", "<FONT COLOR=nocolour>x", "<IMG WIDTH=w SRC=a.png>"}) {
        SCOPED_TRACE(bad);
        canvas->pieces.clear();
        // A bad value throws HtmlTextError, yet the canvas font is back at 16 afterwards, and the
        // x after the bad tag is never drawn.
        EXPECT_THROW(DrawHtmlText(*canvas, 0, 0, QString::fromUtf8(bad), true), HtmlTextError);
        EXPECT_EQ(canvas->font.size, 16);
        // HtmlTextOutSafe turns the same error into false instead of throwing.
        EXPECT_FALSE(HtmlTextOutSafe(*canvas, 0, 0, QString::fromUtf8(bad)));
        EXPECT_TRUE(canvas->pieces.empty());
    }
    // Forty nested SMALL and SUB pairs shrink the font again and again, and only seven closings
    // follow, so most tags are left open.
    QString deep;
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("<SMALL><SUB>");
    deep += QStringLiteral("z</></></></></></></>");
    EXPECT_NO_THROW(DrawHtmlText(*canvas, 0, 0, deep, true));
    // Closings with nothing open, including closings by name, must not throw either.
    EXPECT_NO_THROW(DrawHtmlText(*canvas, 0, 0, QStringLiteral("</></></FONT></SUB>"), true));
    // Each of these 3000 calls pushes a B and a FONT and closes neither. The stacks must stay
    // within HtmlStackDepth entries.
    for (int i = 0; i < 3000; ++i)
        DrawHtmlText(*canvas, 0, 0, QStringLiteral("<B><FONT size=9>"), false);
    EXPECT_LE(htmlStacks().fonts.size(), HtmlStackDepth);
    EXPECT_LE(htmlStacks().tags.size(), HtmlStackDepth);
}

TEST_F(HtmlText, PicturesAndPlaceholder)
{
    // The 12 by 6 blue picture is saved to a temporary folder, so its path is a real file.
    QTemporaryDir dir;
    QImage pic(12, 6, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    const QString file = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(pic.save(file));
    RecordingCanvas &c = *canvas;
    DrawHtmlText(c, 0, 20, QStringLiteral("<IMG SRC=\"%1\">x").arg(file), true);
    ASSERT_EQ(c.pieces.size(), 1u);
    // The text after the picture starts at 12, the picture's width.
    EXPECT_EQ(c.pieces[0].x, 12);
    // A missing file with WIDTH=20 is drawn as a placeholder.
    DrawHtmlText(c, 100, 100, QStringLiteral("<IMG SRC=missing.png WIDTH=20>"), true);
    painter->end();
    // The picture's top-left pixel lands at the drawing point (0, 20), so the y passed in is the
    // picture's top.
    EXPECT_EQ(img.pixelColor(0, 20), QColor(Qt::blue));
    // The placeholder's corner at (100, 100) is red, and the inside at (110, 104) stays white.
    EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::red)); // placeholder frame
    EXPECT_EQ(img.pixelColor(110, 104), QColor(Qt::white));
}

TEST(HtmlSymbolFace, LatinToGreek)
{
    EXPECT_EQ(symbolToGreek(QStringLiteral("r")), QStringLiteral("ρ"));
    // Letters map one for one, and the comma, space and digit stay as they are.
    EXPECT_EQ(symbolToGreek(QStringLiteral("abW, 1")), QStringLiteral("αβΩ, 1"));
}

TEST_F(HtmlText, PreviewRendererDifferences)
{
    const FontStyle f = canvas->font;
    // The Preview renderer has its own stacks, so clearing the chart stacks in SetUp does not
    // clear these.
    htmlStacks(HtmlRenderer::Preview).fonts.clear();
    DrawHtmlText(*canvas, 0, 50, QStringLiteral("m<SUPER>2</SUPER>s"), true, HtmlRenderer::Preview);
    ASSERT_EQ(canvas->pieces.size(), 3u);
    // In Preview, SUPER raises the piece by only half a line, and the next piece goes back exactly
    // to 50.
    EXPECT_EQ(canvas->pieces[1].y, 50 - height(f) / 2);
    EXPECT_EQ(canvas->pieces[2].y, 50);

    // Later pieces of a line keep Y: no adjustment for a smaller font.
    canvas->pieces.clear();
    DrawHtmlText(*canvas, 0, 50, QStringLiteral("x<SMALL>y"), true, HtmlRenderer::Preview);
    ASSERT_EQ(canvas->pieces.size(), 2u);
    EXPECT_EQ(canvas->pieces[1].y, 50);

    // A restored font with two styles is an unknown weight for the preview, not for the chart.
    EXPECT_NO_THROW(DrawHtmlText(*canvas, 0, 0, QStringLiteral("<B><I><FONT size=9>a</FONT>c"), true));
    // Bold and italic are cleared so the Preview call starts from a plain font.
    canvas->font.bold = canvas->font.italic = false;
    // The same text that the chart renderer accepts throws in Preview when </FONT> restores a bold
    // italic font. An unknown weight name throws too.
    EXPECT_THROW(DrawHtmlText(*canvas, 0, 0, QStringLiteral("<B><I><FONT size=9>a</FONT>c"), true,
                              HtmlRenderer::Preview),
                 HtmlTextError);
    EXPECT_THROW(
        DrawHtmlText(*canvas, 0, 0, QStringLiteral("<FONT weight=heavy>a"), true, HtmlRenderer::Preview),
        HtmlTextError);
}

// Tag soup never crashes or hangs: every text either draws or stops with a conversion error.
TEST_F(HtmlText, TagSoupIsContained)
{
    // The fragments include broken ones: bare angle brackets, a two-digit colour, a huge shrink,
    // an image with no source and unknown tags.
    const QStringList parts = {"<B>",
                               "</>",
                               "<SUB>",
                               "</SUB>",
                               "<SUPER>",
                               "</SUPER>",
                               "<SMALL>",
                               "<BIG>",
                               "<FONT size=-30>",
                               "</FONT>",
                               "<H1>",
                               "<PRE>",
                               "</PRE>",
                               "<HR>",
                               "<BR>",
                               "\r\n",
                               "x",
                               "&amp;",
                               "<",
                               ">",
                               "<FONT color=#12>",
                               "<CENTER>",
                               "<IMG WIDTH=3>",
                               "<U>"};
    // A fixed seed gives the same 500 texts on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int n = 0; n < 500; ++n) {
        QString t;
        // Each text has 0 to 29 fragments.
        const int len = int(next() % 30);
        for (int i = 0; i < len; ++i)
            t += parts[int(next() % std::uint32_t(parts.size()))];
        // A conversion error is allowed; the checks after it still have to hold when a text threw
        // part way through.
        try {
            DrawHtmlText(*canvas, 5, 5, t, true);
        } catch (const HtmlTextError &) {
        }
        EXPECT_EQ(canvas->font.size, 16);
        EXPECT_LE(htmlStacks().fonts.size(), HtmlStackDepth);
    }
}
