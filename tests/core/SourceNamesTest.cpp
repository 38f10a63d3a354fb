// The sources name things for what they are: no class keeps an old form name and no member,
// handler or file carries a numbered widget name ("CheckBox1", "Edit3", "Chart2").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Word-bounded names beginning with T and containing "frm", plus TForm1 and TBsetup followed by
// digits.
const std::regex formClass(R"(\b(T[A-Za-z]*frm[0-9]*|TForm1|TBsetup[0-9]+)\b)");
// No word boundary here, so a widget name with digits inside a longer word also matches, as
// "Chart3dRenderer" does, while "depthEdit" does not because no digit follows.
const std::regex numberedWidget(
    R"((CheckBox|Edit|Button|SpeedButton|Label|ComboBox|RadioButton|Panel|Memo|GroupBox|PopupMenu|MenuItem|Chart)[0-9]+)");

// "file:line: text" of the first line matching the pattern, or empty.
std::string firstMatch(const std::string &name, std::istream &in, const std::regex &pattern)
{
    std::string line;
    // Lines are counted from 1; only the first hit is reported.
    for (int n = 1; std::getline(in, line); ++n)
        if (std::regex_search(line, pattern))
            return name + ":" + std::to_string(n) + ": " + line;
    return {};
}

} // namespace

TEST(SourceNames, PatternsCatchTheOldNames)
{
    struct Case {
        const char *text;
        bool form, widget;
    } cases[] = {
        {"class Tbhfrm1 : public QDialog", true, false},
        {"TForm1 *form = nullptr;", true, false},
        {"TBsetup111 setup;", true, false},
        {"QCheckBox *CheckBox1;", false, true},
        {"void SpeedButton5Click();", false, true},
        {"Chart3dRenderer renderer;", false, true},
        {"QLineEdit *depthEdit; // depth", false, false},
        {"class BoreholeEditor; Plot3dRenderer r; TimeFrame t;", false, false},
    };
    for (const Case &c : cases) {
        // The self-check shows each pattern catches its names and spares ordinary ones such as
        // "TimeFrame".
        EXPECT_EQ(std::regex_search(c.text, formClass), c.form) << c.text;
        EXPECT_EQ(std::regex_search(c.text, numberedWidget), c.widget) << c.text;
    }
}

TEST(SourceNames, NoFormClassesOrNumberedWidgetsInTheSources)
{
    int files = 0;
    for (const char *folder : {"src", "tools"}) {
        for (const fs::directory_entry &entry :
             fs::recursive_directory_iterator(fs::path(QELT_SOURCE_DIR) / folder)) {
            const fs::path &path = entry.path();
            // Only regular .h and .cpp files are scanned and counted.
            if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp"))
                continue;
            ++files;
            const std::string relative = fs::relative(path, QELT_SOURCE_DIR).string();
            // File names are checked against the widget pattern only.
            EXPECT_FALSE(std::regex_search(path.filename().string(), numberedWidget)) << relative;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            for (const std::regex *pattern : {&formClass, &numberedWidget}) {
                std::istringstream lines(text.str());
                const std::string hit = firstMatch(relative, lines, *pattern);
                EXPECT_TRUE(hit.empty()) << hit;
            }
        }
    }
    // A scan of too few files would pass without checking anything.
    EXPECT_GT(files, 200) << "the scan found too few sources under " << QELT_SOURCE_DIR;
}
