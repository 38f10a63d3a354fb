// The survey-type table: the numbers at the file boundary, and a scan of the sources that
// refuses survey-type decisions made on raw numbers anywhere but in the table.
#include "numerics/SurveyTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

// The text without // and /* */ comments and without string and character literals, so that
// messages and explanations never count as code.
std::string codeOnly(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '/' && next == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && next == '*') {
            const std::size_t end = std::min(text.find("*/", i + 2), text.size());
            out.append(static_cast<std::size_t>(std::count(text.begin() + i, text.begin() + end, '\n')),
                       '\n');
            out += ' ';
            i = end + 1;
        } else if (c == '"' || c == '\'') {
            // A digit separator (1'000) is no character literal.
            if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) &&
                std::isxdigit(static_cast<unsigned char>(next))) {
                out += c;
                continue;
            }
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\')
                    ++i;
            out += c;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Files where a survey type may become a number or a number a type: the table itself and the
// boundaries (the data and project files, the survey dialog's list, the synthetic-data tool).
const std::set<std::string> NumberBoundaries = {"SurveyTypes.h", "DataFile.cpp", "ProjectFile.cpp",
                                                "SurveyPlot.cpp", "SynthTool.cpp"};

// The survey-type decisions of one source file that bypass the table, one line each
// ("line N: what"). fileName is the file's name without its folder.
std::vector<std::string> SurveyTypeViolations(const std::string &fileName, const std::string &text)
{
    if (fileName == "SurveyTypes.h")
        return {};
    struct Rule {
        std::regex pattern;
        const char *what;
    };
    const auto icase = std::regex::ECMAScript | std::regex::icase;
    static const std::vector<Rule> rules = {
        // s.SurveyType == 3, surveyType < 4, SurveyTypeNumber(t) >= 6, e.SurveyType() != 0
        {std::regex(R"(surveytype\w*\s*(\([^()]*\))?\s*(==|!=|<=|>=|<|>)\s*[-+]?[0-9])", icase),
         "survey type compared with a number"},
        // 3 == s.SurveyType
        {std::regex(R"([0-9]\s*(==|!=|<=|>=|<|>)\s*[\w.>:\[\]-]*surveytype)", icase),
         "number compared with a survey type"},
        // switch (SurveyTypeNumber(t)), switch (static_cast<int>(s.SurveyType))
        {std::regex(
             R"(switch\s*\([^{;]*(surveytypenumber|(static_cast\s*<[^>]*>|\bint)\s*\([^)]*surveytype))",
             icase),
         "switch on the survey type's number"},
        // static_cast<SurveyType>(n), SurveyType(3): a number made a type without the check
        {std::regex(R"(static_cast\s*<\s*(qelt::)?SurveyType\s*>|\bSurveyType\s*[({]\s*[-+]?[0-9])"),
         "number cast to a survey type"},
    };
    static const std::regex conversion(R"(\bSurveyType(From)?Number\s*\()");
    std::vector<std::string> found;
    const std::string code = codeOnly(text);
    std::istringstream lines(code);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
        for (const Rule &r : rules)
            if (std::regex_search(line, r.pattern))
                found.push_back("line " + std::to_string(n) + ": " + r.what);
        if (!NumberBoundaries.count(fileName) && std::regex_search(line, conversion))
            found.push_back("line " + std::to_string(n) + ": survey-type number outside a file or dialog");
    }
    return found;
}

} // namespace

TEST(SurveyTypeTable, NumbersOnlyThroughTheCheckedConversion)
{
    for (const SurveyTypeRow &row : SurveyTypes) {
        const int n = SurveyTypeNumber(row.Type);
        EXPECT_EQ(SurveyTypeFromNumber(n), row.Type) << n;
        EXPECT_EQ(&Describe(row.Type), &row) << n;
    }
    for (std::int64_t n : {-1LL, 8LL, 1000LL, -2147483648LL, 4294967296LL + 4})
        EXPECT_FALSE(SurveyTypeFromNumber(n)) << n;
    // The numbers are the data file's: frequency domain 0 to 3, time domain 4 to 7.
    EXPECT_FALSE(IsTimeDomain(*SurveyTypeFromNumber(3)));
    EXPECT_TRUE(IsTimeDomain(*SurveyTypeFromNumber(4)));
}

TEST(SurveyTypeTable, ScanCatchesDecisionsOnRawNumbers)
{
    const struct {
        const char *code;
        bool refused;
    } cases[] = {
        {"if (s.SurveyType == 3) {", true},
        {"const bool t = surveyType < 4;", true},
        {"return e.SurveyType() >= 6;", true},
        {"if (4 != line.Soundings[0].SurveyType)", true},
        {"switch (static_cast<int>(s.SurveyType)) {", true},
        {"switch (SurveyTypeNumber(type)) {", true},
        {"s.SurveyType = static_cast<qelt::SurveyType>(n);", true},
        {"s.SurveyType = SurveyType(5);", true},
        {"const int n = SurveyTypeNumber(t);", true}, // only at a file or dialog
        {"if (s.SurveyType == SurveyType::CentralLoop)", false},
        {"if (IsFixedLoop(s.SurveyType) && n < 4)", false},
        {"switch (s.SurveyType) {", false},
        {"// survey type 6 or 7: SurveyType == 6", false},
        {"refuse(\"the SurveyType < 8 is wrong\");", false},
        {"std::array<SurveyTypeRow, 8> rows;", false},
        {"if (numbers[0] >= SurveyTypeCount - 0.5)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!SurveyTypeViolations("Planted.cpp", c.code).empty(), c.refused) << c.code;
    // The line of a finding; a comment across lines hides nothing after it.
    const std::vector<std::string> found =
        SurveyTypeViolations("Planted.cpp", "int a;\n/* note\n*/ if (t.SurveyType > 5)\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "line 3: survey type compared with a number");
    // The boundaries may convert; the table may do anything.
    EXPECT_TRUE(SurveyTypeViolations("DataFile.cpp", "const auto t = SurveyTypeFromNumber(n);").empty());
    EXPECT_TRUE(SurveyTypeViolations("SurveyTypes.h", "return static_cast<SurveyType>(n) == 3;").empty());
}

TEST(SurveyTypeTable, NoSourceDecidesOnRawNumbers)
{
    namespace fs = std::filesystem;
    int files = 0;
    std::vector<std::string> found;
    for (const char *folder : {"src", "tools"})
        for (const fs::directory_entry &entry :
             fs::recursive_directory_iterator(fs::path(QELT_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            ++files;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            for (const std::string &f : SurveyTypeViolations(entry.path().filename().string(), text.str()))
                found.push_back(entry.path().string() + " " + f);
        }
    EXPECT_GT(files, 200) << "the scan found too few sources under " << QELT_SOURCE_DIR;
    for (const std::string &f : found)
        ADD_FAILURE() << f;
}
