/*
 * Checks how read_environment fills the shared settings from ZEBLEN and ZEBFKEY. Both the settings
 * and the environment outlive a test, so each test resets the settings before reading and removes
 * its variable at the end.
 */
#include "startup.h"

#include "settings/editor_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace zeb::test {

namespace {

// Set (or, with nullopt, remove) an environment variable for one case.
void set_env(const char* name, const std::optional<std::string>& value) {
    // An empty string still sets the variable, which differs from removing it: the rows below
    // expect 0 for empty and 10000 for unset.
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

TEST(read_environment, line_limit_is_read_as_a_decimal_number) {
    struct row {
        std::optional<std::string> value;
        int expected;
    } rows[] = {
        {std::nullopt, 10000}, {"500", 500}, {"  -7x", -7}, {"x12", 0}, {"", 0},
        {"99999", 32767},      {"+3", 3},
    };
    for (const row& r : rows) {
        reset_settings();
        set_env("ZEBLEN", r.value);
        EXPECT_EQ(read_environment(), 0);
        EXPECT_EQ(settings.max_lines, r.expected) << (r.value ? *r.value : "unset");
    }
    unsetenv("ZEBLEN");
}

TEST(read_environment, key_file_name_comes_from_zebfkey_and_never_overruns) {
    reset_settings();
    unsetenv("ZEBFKEY");
    read_environment();
    EXPECT_STREQ(settings.key_file_name, "ZEB.KEY");
    setenv("ZEBFKEY", "/tmp/my keys.txt", 1);
    read_environment();
    EXPECT_STREQ(settings.key_file_name, "/tmp/my keys.txt");
    setenv("ZEBFKEY", std::string(300, 'k').c_str(), 1);
    read_environment();
    EXPECT_EQ(std::strlen(settings.key_file_name), sizeof settings.key_file_name - 1);
    // A yen sign would come back as a backslash, another file: its bytes.
    setenv("ZEBFKEY",
           "keys\xc2\xa5"
           "1.txt",
           1);
    read_environment();
    // The bytes 0xC2 and 0xA5 each become four characters, a backslash, an x and two hex digits;
    // the 1 after them belongs to the file name.
    EXPECT_STREQ(settings.key_file_name, "keys\\xC2\\xA51.txt");
    unsetenv("ZEBFKEY");
}

} // namespace zeb::test
