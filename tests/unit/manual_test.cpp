// The manual page: it formats without a single warning, and it names the
// version that the program shows.
#include "settings/editor_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zeb {
namespace {

const std::filesystem::path source_dir =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What command writes on its standard output, and its exit status.
std::string run(const std::string& command, int& status) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        status = pclose(pipe);
    } else {
        status = -1;
    }
    return out;
}

TEST(manual, formats_without_warnings) {
    if (std::system("command -v man >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "man is not installed (package man-db)";
    const std::string page = (source_dir / "doc" / "zeb.1").string();
    int status;
    // Warnings go to the error output, the formatted page is thrown away.
    const std::string warnings =
        run("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l '" + page + "' 2>&1 >/dev/null",
            status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
    const std::string text =
        run("LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l '" + page + "' 2>/dev/null", status);
    EXPECT_NE(text.find("EXIT STATUS"), std::string::npos) << text;
}

TEST(manual, manual_and_readme_name_the_program_version) {
    const std::string page = contents(source_dir / "doc" / "zeb.1");
    EXPECT_NE(page.find(std::string(".TH ZEB 1 ")), std::string::npos);
    EXPECT_NE(page.find("\"zeb " + std::string(version_text) + "\""), std::string::npos)
        << "the .TH line should carry the version " << version_text;
    const std::string readme = contents(source_dir / "README.md");
    EXPECT_NE(readme.find("(" + std::string(version_text) + ")"), std::string::npos)
        << "README.md should name the version " << version_text;
}

} // namespace
} // namespace zeb
