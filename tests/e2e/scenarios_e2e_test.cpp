// Every scenario of tests/e2e/scenarios/, each a test of its own, named
// after its file. The format is that folder's README.md.
#include "scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef ZEB_SOURCE_DIR
#define ZEB_SOURCE_DIR "."
#endif

namespace zeb::test {
namespace {

class scenarios : public testing::TestWithParam<std::string> {};

constexpr const char* folder = ZEB_SOURCE_DIR "/tests/e2e/scenarios/";

// The scenarios by file name, without the folder.
std::vector<std::string> scenario_names() {
    std::vector<std::string> names;
    for (const std::string& path : scenario_files(folder))
        names.push_back(std::filesystem::path(path).filename().string());
    return names;
}

TEST_P(scenarios, run_as_written) {
    run_scenario(read_scenario(folder + GetParam()));
}

// A file's name as a test name: letters, digits and underscores.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(e2e, scenarios, testing::ValuesIn(scenario_names()), test_name);

// A line the reader does not know fails the scenario with its place, rather
// than leaving out a check; so do edits outside the text and checks before
// any key.
TEST(scenario_files, a_line_not_understood_is_refused_with_its_place) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"start t.txt\n|a\npress Down\nrow2|a\n", "t.scenario:4: no such line: row2|a"},
        {"start t.txt\n|a\npress Down\n-2\n", "t.scenario:4: '2' is no number from 1 to 1"},
        {"start t.txt\n|a\n+1|b\n", "t.scenario:3: no key before this line"},
        {"press Down\n", "t.scenario:1: the scenario begins with start NAME"},
        {"start t.txt\npress Esc\nexits 0\npress Down\n",
         "t.scenario:4: a key after the editor ended"},
        {"start t.txt\npress Right*0\n", "t.scenario:2: '0' is no number from 1 to 1000"},
    };
    for (const auto& c : cases) {
        try {
            parse_scenario(c.text, "t.scenario");
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.says) << c.text;
        }
    }
}

} // namespace
} // namespace zeb::test
