#include "files/emergency_notice.h"

#include "scratch_dir.h"
#include "test_editor.h"

#include <sys/stat.h>

namespace zeb::test {

class emergency_notice_test : public test_editor {
  protected:
    bool screen_holds(const std::string& text) const {
        for (int row = 1; row <= 25; ++row)
            if (screen.row_bytes(row).find(text) != std::string::npos) return true;
        return false;
    }
    scratch_dir dir;
};

TEST_F(emergency_notice_test, every_emergency_name_is_counted_and_the_first_named) {
    struct row {
        const char* what;
        std::vector<std::string> files;
        int found;
        std::string shown; // "" when nothing is shown
    } rows[] = {
        {"none", {"A.TXT", "A.TXT.bak", "A.TXT.saved", "A.TXT.save.x", "A.TXT.save.01"}, 0, ""},
        {"one", {"A.TXT.save"}, 1, "A.TXT.save holds text saved when zeb was cut off"},
        {"a later one alone", {"A.TXT.save.2"}, 1, "A.TXT.save.2 holds text"},
        {"several",
         {"A.TXT.save.10", "A.TXT.save.2", "A.TXT.save", "B.TXT.save"},
         3,
         "A.TXT.save and 2 more hold text saved when zeb was cut off"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir fresh;
        for (const std::string& name : r.files) make_file(name, "saved\r\n");
        screen.clear_window();
        replies.clear();
        reply("");
        EXPECT_EQ(tell_of_emergency_files("A.TXT"), r.found);
        EXPECT_EQ(replies.empty(), r.found > 0) << "a reply is awaited only with a notice";
        if (!r.shown.empty()) {
            EXPECT_TRUE(screen_holds(r.shown)) << screen.row_bytes(2);
        }
        EXPECT_EQ(screen_holds("cut off"), r.found > 0);
        for (const std::string& name : r.files)
            EXPECT_EQ(file_bytes(name), "saved\r\n") << name << " is left as it is";
    }
}

TEST_F(emergency_notice_test, a_file_in_another_directory_and_no_name) {
    ::mkdir("sub", 0755);
    make_file("sub/A.TXT.save.1", "x");
    make_file("A.TXT.save", "x"); // beside another file of that name: not this one's
    reply("");
    EXPECT_EQ(tell_of_emergency_files("sub/A.TXT"), 1);
    EXPECT_TRUE(screen_holds("sub/A.TXT.save.1 holds text"));
    EXPECT_EQ(tell_of_emergency_files(""), 0);
    EXPECT_EQ(tell_of_emergency_files("missing/A.TXT"), 0);
}

} // namespace zeb::test
