// Saves on a Unix file system: what the file was (a link, one of several
// names, its owner, ACLs and attributes, its rights) stays what it was, the
// name always holds a whole text, and a write that would lose text asks
// first.
#include "files/file_marks.h"
#include "files/read_file.h"
#include "files/write_file.h"

#include "platform/dos_reader.h"
#include "platform/dos_writer.h"
#include "platform/encoding.h"
#include "scratch_dir.h"
#include "settings/editor_settings.h"
#include "test_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <grp.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace zeb {
namespace {

using test::directory_listing;
using test::file_bytes;
using test::make_file;

constexpr uid_t nobody = 65534;

struct stat status_of(const char* name) {
    struct stat info = {};
    lstat(name, &info);
    return info;
}

// Every extended attribute of a file (ACLs among them), as "name=value;".
std::string attributes(const char* name) {
    char names[4096];
    ssize_t size = listxattr(name, names, sizeof names);
    std::vector<std::string> found;
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        ssize_t length = getxattr(name, names + at, value, sizeof value);
        found.push_back(std::string(names + at) + "=" +
                        std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0));
    }
    std::sort(found.begin(), found.end());
    std::string all;
    for (const std::string& one : found) all += one + ";";
    return all;
}

// For a child: become nobody, with no other group.
bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
}

class saving_test : public test::test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        settings.write_mode = 1;
    }
    // Edit name as the editor does at start-up: its name is the file's,
    // its text is read from it.
    void edit_file(const char* name) {
        std::strcpy(settings.file_name, name);
        read_file(name);
    }
    test::scratch_dir dir;
};

TEST_F(saving_test, a_symbolic_link_is_written_through_and_stays_a_link) {
    ASSERT_EQ(mkdir("real", 0755), 0);
    make_file("real/target.txt", "old\r\n");
    ASSERT_EQ(symlink("real/target.txt", "link.txt"), 0);
    ASSERT_EQ(symlink("nowhere/../real/new.txt", "dangling.txt"), 0);
    edit_file("link.txt");
    load_lines({"new"});
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_TRUE(S_ISLNK(status_of("link.txt").st_mode)) << "the link stays a link";
    EXPECT_EQ(file_bytes("real/target.txt"), "new\r\n");
    EXPECT_EQ(file_bytes("real/target.txt.bak"), "old\r\n") << "the backup lies beside the target";
    EXPECT_EQ(directory_listing(), "dangling.txt link.txt real");
    EXPECT_EQ(directory_listing("real"), "target.txt target.txt.bak");

    // A link to a file not made yet makes its target (the path through a
    // missing directory is followed as the link says, from the link's place).
    ASSERT_EQ(mkdir("nowhere", 0755), 0);
    ASSERT_EQ(write_file("dangling.txt"), 0) << screen_text();
    EXPECT_TRUE(S_ISLNK(status_of("dangling.txt").st_mode));
    EXPECT_EQ(file_bytes("real/new.txt"), "new\r\n");
}

TEST_F(saving_test, a_file_with_other_names_is_written_in_place_after_a_copy_backup) {
    make_file("a.txt", "old\r\n");
    ASSERT_EQ(link("a.txt", "other-name.txt"), 0);
    const ino_t inode = status_of("a.txt").st_ino;
    edit_file("a.txt");
    load_lines({"new"});
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_EQ(file_bytes("other-name.txt"), "new\r\n") << "every name sees the new text";
    EXPECT_EQ(status_of("a.txt").st_ino, inode);
    EXPECT_EQ(status_of("a.txt").st_nlink, 2u);
    EXPECT_EQ(file_bytes("a.txt.bak"), "old\r\n") << "the backup is a copy";
    EXPECT_NE(status_of("a.txt.bak").st_ino, inode);
    EXPECT_EQ(directory_listing(), "a.txt a.txt.bak other-name.txt");
}

TEST_F(saving_test, acls_and_extended_attributes_are_kept) {
    if (std::system("command -v setfacl >/dev/null") != 0)
        GTEST_SKIP() << "setfacl is not installed (package acl)";
    make_file("probe", "");
    if (std::system("setfacl -m u:nobody:rw probe 2>/dev/null") != 0 ||
        setxattr("probe", "user.tag", "x", 1, 0) != 0)
        GTEST_SKIP() << "no ACLs or user attributes on this file system";
    make_file("notes.txt", "old\r\n");
    ASSERT_EQ(chmod("notes.txt", 0640), 0);
    ASSERT_EQ(std::system("setfacl -m u:nobody:rw notes.txt"), 0);
    ASSERT_EQ(setxattr("notes.txt", "user.tag", "precious", 8, 0), 0);
    const std::string before = attributes("notes.txt");
    const mode_t mode = status_of("notes.txt").st_mode & 07777;
    ASSERT_NE(before.find("system.posix_acl_access"), std::string::npos) << before;
    edit_file("notes.txt");
    load_lines({"new"});
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_EQ(file_bytes("notes.txt"), "new\r\n");
    EXPECT_EQ(attributes("notes.txt"), before);
    EXPECT_EQ(status_of("notes.txt").st_mode & 07777, mode) << "the group bits do not widen";
    EXPECT_EQ(file_bytes("notes.txt.bak"), "old\r\n");
}

// Cases where the saver is nobody and the new file could not be the old
// one, or must not be written at all.
TEST_F(saving_test, what_the_saver_may_not_change_is_written_in_place_or_refused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as nobody";
    ASSERT_EQ(chmod(".", 0777), 0);
    make_file("shared.txt", "old\r\n"); // root's, writable by all
    ASSERT_EQ(chmod("shared.txt", 0666), 0);
    make_file("locked.txt", "old\r\n"); // root's, writable by root only
    ASSERT_EQ(chmod("locked.txt", 0644), 0);
    load_lines({"new"});
    reply("seen");
    const int result = test::in_child([this] {
        if (!become_nobody()) return 2;
        if (write_file("shared.txt") != 0) return 3;
        screen.clear_window(); // as the command's repaint does
        if (write_file("locked.txt") != -1) return 4;
        return on_screen("locked.txt: " + std::string(std::strerror(EACCES))) ? 0 : 5;
    });
    EXPECT_EQ(result, 0) << screen_text();
    const struct stat shared = status_of("shared.txt");
    EXPECT_EQ(file_bytes("shared.txt"), "new\r\n");
    EXPECT_EQ(shared.st_uid, 0u) << "the owner is kept";
    EXPECT_EQ(shared.st_gid, 0u);
    EXPECT_EQ(shared.st_mode & 07777, 0666u);
    EXPECT_EQ(file_bytes("shared.txt.bak"), "old\r\n");
    EXPECT_EQ(file_bytes("locked.txt"), "old\r\n") << "refused before anything moved";
    EXPECT_EQ(directory_listing(), "locked.txt shared.txt shared.txt.bak");
}

TEST_F(saving_test, a_backup_outside_the_files_directory_is_private) {
    ASSERT_EQ(mkdir("private", 0700), 0);
    make_file("private/notes.txt", "secret\r\n");
    ASSERT_EQ(chmod("private/notes.txt", 0644), 0);
    make_file("private/notes.txt.bak", "older\r\n");
    ASSERT_EQ(chmod(".", 01777), 0);
    edit_file("private/notes.txt");
    load_lines({"new"});
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_EQ(file_bytes("ZEB_EDIT.BAK"), "secret\r\n");
    EXPECT_EQ(status_of("ZEB_EDIT.BAK").st_mode & 07777, 0600u);
    EXPECT_EQ(status_of("private/notes.txt").st_mode & 07777, 0644u) << "the file keeps its mode";

    // Beside the file, a backup keeps the file's mode.
    make_file("here.txt", "old\r\n");
    ASSERT_EQ(chmod("here.txt", 0644), 0);
    ASSERT_EQ(std::remove("ZEB_EDIT.BAK"), 0);
    make_file("here.txt.bak", "older\r\n");
    edit_file("here.txt");
    load_lines({"new"});
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_EQ(status_of("ZEB_EDIT.BAK").st_mode & 07777, 0644u);
}

// The events of a directory that inotify saw (read after the watched steps).
struct directory_events {
    directory_events() {
        fd = inotify_init1(IN_NONBLOCK);
        if (fd >= 0)
            inotify_add_watch(fd, ".", IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
    }
    ~directory_events() {
        if (fd >= 0) close(fd);
    }
    // Each event as its mask and name.
    std::vector<std::pair<std::uint32_t, std::string>> read_all() {
        std::vector<std::pair<std::uint32_t, std::string>> found;
        alignas(inotify_event) char events[16384];
        const ssize_t size = read(fd, events, sizeof events);
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            found.emplace_back(event->mask, event->len ? event->name : "");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return found;
    }
    int fd;
};

// The name holds the old text or the new one at every moment: it is never
// moved away or removed; the backup is another name of the old file.
TEST_F(saving_test, the_name_is_never_without_a_file) {
    make_file("notes.txt", "old\r\n");
    const ino_t old_inode = status_of("notes.txt").st_ino;
    edit_file("notes.txt");
    load_lines({"new"});
    directory_events watch;
    ASSERT_GE(watch.fd, 0);
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_EQ(file_bytes("notes.txt"), "new\r\n");
    EXPECT_EQ(file_bytes("notes.txt.bak"), "old\r\n");
    EXPECT_EQ(status_of("notes.txt.bak").st_ino, old_inode) << "a link, not a copy";
    const auto events = watch.read_all();
    ASSERT_FALSE(events.empty());
    for (const auto& [mask, name] : events) {
        if (name == "notes.txt") {
            EXPECT_FALSE(mask & (IN_MOVED_FROM | IN_DELETE)) << "moved away or removed";
        }
    }
    EXPECT_EQ(directory_listing(), "notes.txt notes.txt.bak") << "no temporary file left";
}

// The new text comes from a temporary file of an unguessable name, created
// exclusively, that tells what it is; no name planted in advance stops it.
TEST_F(saving_test, temporary_names_are_unpredictable_and_recognisable) {
    make_file("notes.txt", "old\r\n");
    // Names the way an earlier version chose them, planted as links.
    for (int n = 0; n < 100; ++n) {
        const std::string planted = ".zeb-" + std::to_string(getpid()) + "-" + std::to_string(n);
        ASSERT_EQ(symlink("/nonexistent/trap", (planted + ".tmp").c_str()), 0);
    }
    const std::string planted_listing = directory_listing();
    edit_file("notes.txt");
    load_lines({"new"});
    directory_events watch;
    ASSERT_GE(watch.fd, 0);
    ASSERT_EQ(write_file("!"), 0) << screen_text();
    EXPECT_EQ(file_bytes("notes.txt"), "new\r\n");
    std::vector<std::string> made;
    for (const auto& [mask, name] : watch.read_all())
        if ((mask & IN_CREATE) && name != "notes.txt.bak") made.push_back(name);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fnmatch("notes.txt.zeb-??????.tmp", made[0].c_str(), 0), 0) << made[0];
    EXPECT_EQ(directory_listing(), planted_listing + " notes.txt.bak") << "the links untouched";
}

TEST_F(saving_test, only_regular_files_are_written) {
    ASSERT_EQ(mkfifo("pipe", 0666), 0);
    load_lines({"new"});
    for (const char* name : {"pipe", "/dev/zero"}) {
        screen.clear_window();
        reply("seen");
        EXPECT_EQ(write_file(name), -1) << name; // and does not wait for a reader
        EXPECT_TRUE(on_screen(std::string(name) + ": Is a")) << screen_text();
        EXPECT_TRUE(replies.empty());
    }
    EXPECT_TRUE(S_ISFIFO(status_of("pipe").st_mode));
    EXPECT_EQ(directory_listing(), "pipe");
}

TEST(file_names, a_name_is_used_only_when_it_converts_back_to_itself) {
    struct name_case {
        const char* what;
        std::string locale_name;
        bool usable;
    };
    const name_case cases[] = {
        {"plain", "price\\100.txt", true},
        {"kanji", "\xe6\x97\xa5\xe6\x9c\xac.txt", true},
        {"yen sign, which shares 0x5C",
         "price\xc2\xa5"
         "100.txt",
         false},
        {"overline, which shares 0x7E", "a\xe2\x80\xbe.txt", false},
    };
    for (const name_case& c : cases) {
        std::string cp932;
        EXPECT_EQ(locale_name_to_cp932(c.locale_name, cp932), c.usable) << c.what;
    }
    // A CP932 code with a second code for the same character (an IBM
    // extension under its NEC number) would reach the disk as the other.
    std::string shown;
    EXPECT_TRUE(cp932_name_to_locale("\x93\xfa\x96\x7b.txt", shown));
    EXPECT_FALSE(cp932_name_to_locale("\xed\x40.txt", shown));
    test::scratch_dir dir;
    dos_writer writer;
    EXPECT_FALSE(writer.open("\xed\x40.txt"));
    EXPECT_NE(std::string(writer.error()).find("convert back"), std::string::npos);
    dos_reader reader;
    EXPECT_FALSE(reader.open("\xed\x40.txt"));
    EXPECT_EQ(directory_listing(), "");
}

// The one question before a write: each reason found is said, the question
// is asked once, and anything but a yes writes nothing.
TEST_F(saving_test, a_write_that_would_lose_text_asks_once_with_every_reason) {
    settings.max_lines = 2;
    make_file("big.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    reply(""); // the line limit's pause
    edit_file("big.txt");
    ASSERT_EQ(lines().size(), 3u);
    make_file("big.txt", "1\r\n2\r\n3\r\n4\r\n5\r\nadded elsewhere\r\n"); // same file, changed
    for (const char* answer : {"", "n", "yes"}) {
        screen.clear_window();
        reply(answer);
        const int result = write_file("!");
        const std::string text = screen_text();
        EXPECT_NE(text.find("big.txt: only 3 lines were read; "), std::string::npos) << text;
        EXPECT_NE(text.find("big.txt: The file has been changed since reading it"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("write it anyway? y/[n]"), std::string::npos) << text;
        EXPECT_TRUE(replies.empty()) << "one question";
        if (answer[0] == 'y') {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(file_bytes("big.txt"), "1\r\n2\r\n3\r\n");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(file_bytes("big.txt"), "1\r\n2\r\n3\r\n4\r\n5\r\nadded elsewhere\r\n");
            EXPECT_EQ(directory_listing(), "big.txt") << "nothing made, nothing moved";
        }
    }
    // Answered: the next save of the same file asks nothing.
    screen.clear_window();
    EXPECT_EQ(write_file("!"), 0);
    EXPECT_FALSE(on_screen("write it anyway")) << screen_text();
    EXPECT_EQ(file_bytes("big.txt"), "1\r\n2\r\n3\r\n");
}

TEST_F(saving_test, a_file_that_could_not_be_read_is_asked_about_and_another_name_is_not) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    make_file("sub/file", "unreadable\r\n");
    ASSERT_EQ(chmod("sub/file", 0), 0);
    if (geteuid() != 0) GTEST_SKIP() << "needs root to read as nobody";
    ASSERT_EQ(chmod(".", 0777), 0);
    ASSERT_EQ(chown("sub", nobody, nobody), 0);
    ASSERT_EQ(chown("sub/file", nobody, nobody), 0);
    reply("seen");
    reply(""); // the question
    const int result = test::in_child([this] {
        if (!become_nobody()) return 2;
        edit_file("sub/file");
        if (!on_screen("sub/file: " + std::string(std::strerror(EACCES)))) return 3;
        if (chmod("sub/file", 0600) != 0) return 4; // now it could be written
        load_lines({"new"});
        if (write_file("!") != -1) return 5;
        if (!on_screen("sub/file: it could not be read; none of it is in the editor")) return 6;
        if (write_file("sub/other") != 0) return 7; // another file: no question
        return replies.empty() ? 0 : 8;
    });
    EXPECT_EQ(result, 0) << screen_text();
    ASSERT_EQ(chmod("sub/file", 0600), 0);
    EXPECT_EQ(file_bytes("sub/file"), "unreadable\r\n");
    EXPECT_EQ(file_bytes("sub/other"), "new\r\n");
}

TEST_F(saving_test, writing_over_the_only_copy_of_another_file_asks) {
    make_file("other.txt", "only copy\r\n");
    make_file("other.txt.bak", "backup\r\n");
    make_file("ZEB_EDIT.BAK", "fallback\r\n");
    std::strcpy(settings.file_name, "edited.txt");
    load_lines({"new"});
    reply("");
    EXPECT_EQ(write_file("other.txt"), -1);
    EXPECT_TRUE(on_screen("other.txt: no backup can be made: both backup names are taken"))
        << screen_text();
    EXPECT_EQ(file_bytes("other.txt"), "only copy\r\n");
    reply("y");
    EXPECT_EQ(write_file("other.txt"), 0);
    EXPECT_EQ(file_bytes("other.txt"), "new\r\n");
    EXPECT_EQ(file_bytes("other.txt.bak"), "backup\r\n");
    EXPECT_EQ(file_bytes("ZEB_EDIT.BAK"), "fallback\r\n");
}

} // namespace
} // namespace zeb
