/*
 * Checks the DOS text reader and writer against real files in a scratch directory. The reader
 * drops CRs and stops at Ctrl-Z; the writer takes LF text and puts CR LF on disk. A write goes
 * through open, write and commit, and the old file must keep its contents until the commit
 * succeeds. Cases that need a resource limit or an ordinary user's rights run in a child process,
 * so that the change does not stay with the test program; the child's result number tells which
 * step stopped it.
 */
#include "platform/dos_file.h"
#include "platform/dos_reader.h"
#include "platform/dos_writer.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zeb {
namespace {

using test::file_bytes;
using test::make_file;

// Everything get() returns up to the first -1, as a string.
std::string read_all(dos_reader& reader) {
    std::string text;
    // The byte is kept as an int until the end test: 0xFF comes back as 255 and stays distinct
    // from the -1 that ends the text.
    for (int byte; (byte = reader.get()) >= 0;) text += static_cast<char>(byte);
    return text;
}

struct text_case {
    std::string on_disk;
    std::string read;
};

TEST(dos_reader, reads_dos_text) {
    test::scratch_dir dir;
    // The Ctrl-Z literal is split before "after" because a hex escape takes in the hex digits that
    // follow it, here a and f. The NUL case gives its length, 8, since a plain literal would stop
    // at the NUL.
    const text_case cases[] = {
        {"", ""},
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"lf only\nlast", "lf only\nlast"},
        {"a\rb\r\r\n", "ab\n"}, // every CR goes, not only before LF
        {"kept\r\n\x1a"
         "after\r\n",
         "kept\n"}, // Ctrl-Z ends the text
        {"\x1a", ""},
        {"\x82\xa0\x93\xfa\n", "\x82\xa0\x93\xfa\n"}, // bytes above 0x7F come back whole
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const text_case& c : cases) {
        make_file("T.TXT", c.on_disk);
        dos_reader reader;
        ASSERT_TRUE(reader.open("T.TXT"));
        EXPECT_EQ(read_all(reader), c.read) << "from " << testing::PrintToString(c.on_disk);
        EXPECT_EQ(reader.get(), -1) << "the end stays the end";
        EXPECT_FALSE(reader.failed());
    }
}

TEST(dos_reader, reads_across_buffer_boundaries) {
    test::scratch_dir dir;
    // CR LF pairs straddle every 64 KiB boundary somewhere in 200 000 bytes.
    std::string on_disk, expected;
    for (int i = 0; on_disk.size() < 200000; ++i) {
        std::string line = std::to_string(i);
        on_disk += line + "\r\n";
        expected += line + "\n";
    }
    // With at least 200 000 bytes before it, the Ctrl-Z lies beyond the third 64 KiB boundary (196
    // 608), so it has to be noticed in a later buffer than the first.
    make_file("BIG.TXT", on_disk + "\x1a"
                                   "tail");
    dos_reader reader;
    ASSERT_TRUE(reader.open("BIG.TXT"));
    EXPECT_EQ(read_all(reader), expected);
}

// Keeps every raw byte it is shown.
struct raw_copy final : raw_text_watcher {
    // May be called several times for one file; appending joins the pieces in order, and the copy
    // does not depend on the buffer afterwards.
    void take_raw(const unsigned char* bytes, std::size_t count) override {
        seen.append(reinterpret_cast<const char*>(bytes), count);
    }
    std::string seen;
};

TEST(dos_reader, a_watcher_sees_the_text_as_on_disk_and_what_follows_a_ctrl_z_is_told) {
    test::scratch_dir dir;
    const std::string big(70000, 'x'); // past one read of the buffer
    const std::string padding = std::string(100, '\0') + "\x1a\x1a";
    // The count covers what follows the first Ctrl-Z, but is 0 when that is nothing but NULs and
    // Ctrl-Zs. One other byte makes the padding count too: 100 NULs, two Ctrl-Zs and a z give 103.
    // The cases with big need counting past the buffer that held the Ctrl-Z.
    const struct {
        std::string on_disk, seen;
        long long after;
    } cases[] = {
        {"one\r\ntwo\rthree", "one\r\ntwo\rthree", 0},
        {"abc\r\n\x1a", "abc\r\n", 0},
        {"abc\r\n\x1a" + padding, "abc\r\n", 0},
        {"abc\r\n\x1aXYZ secret\r\n", "abc\r\n", 12},
        {"abc\x1a" + padding + "z", "abc", 103},
        {big + "\x1a" + big + "!", big, 70001},
        {"abc\x1a" + big, "abc", 70000},
    };
    for (const auto& c : cases) {
        make_file("T.TXT", c.on_disk);
        raw_copy watcher;
        dos_reader reader;
        ASSERT_TRUE(reader.open("T.TXT", &watcher));
        read_all(reader);
        // Compared inside EXPECT_TRUE so that a failure prints the size, not 70 000 bytes of text.
        EXPECT_TRUE(watcher.seen == c.seen) << c.on_disk.size() << " bytes on disk";
        EXPECT_EQ(reader.bytes_after_ctrl_z(), c.after) << c.on_disk.size() << " bytes on disk";
    }
    // A read that stops early shows what it passed.
    make_file("T.TXT", "one\r\ntwo\r\n");
    raw_copy watcher;
    dos_reader reader;
    ASSERT_TRUE(reader.open("T.TXT", &watcher));
    // Four calls return o, n, e and LF, yet the watcher gets five bytes, as the CR was passed on
    // the way. The second line may already be in the buffer but must not be shown.
    for (int i = 0; i < 4; ++i) reader.get();
    reader.finish_watching();
    EXPECT_EQ(watcher.seen, "one\r\n");
    read_all(reader);
    EXPECT_EQ(watcher.seen, "one\r\n") << "and no more";
}

TEST(dos_reader, unget_gives_back_last_first) {
    test::scratch_dir dir;
    make_file("U.TXT", "abc\r\n");
    dos_reader reader;
    ASSERT_TRUE(reader.open("U.TXT"));
    int a = reader.get(), b = reader.get();
    // Given back in reverse order of reading, so that a comes out first again.
    reader.unget(b);
    reader.unget(a);
    EXPECT_EQ(read_all(reader), "abc\n");
    // At the end, given-back bytes still come out; a fifth is not kept.
    for (int byte : {'1', '2', '3', '4', '5'}) reader.unget(byte);
    EXPECT_EQ(read_all(reader), "4321");
    // Giving back the end mark must not turn it into a byte, so a caller may return whatever get()
    // gave.
    reader.unget(-1);
    EXPECT_EQ(reader.get(), -1);
}

TEST(dos_reader, refuses_what_is_not_a_readable_file) {
    test::scratch_dir dir;
    ASSERT_EQ(mkdir("SUB", 0755), 0);
    dos_reader reader;
    EXPECT_FALSE(reader.open("MISSING.TXT"));
    EXPECT_STREQ(dos_error(), std::strerror(ENOENT));
    // Linux lets a directory be opened for reading and fails at the first read, so the refusal at
    // open() has to come from the reader.
    EXPECT_FALSE(reader.open("SUB"));
    EXPECT_STREQ(dos_error(), std::strerror(EISDIR));
    EXPECT_FALSE(reader.open(""));
    EXPECT_EQ(reader.get(), -1);
}

TEST(dos_reader, read_error_ends_the_text_and_is_told) {
    // Reading our own memory at address 0 fails with EIO.
    dos_reader reader;
    // This counts as a regular file and opens normally; the failure comes with the first read. The
    // -1 from get() looks like a normal end, and failed() tells the two apart.
    ASSERT_TRUE(reader.open("/proc/self/mem"));
    EXPECT_EQ(reader.get(), -1);
    EXPECT_TRUE(reader.failed());
}

TEST(dos_names, name_without_a_locale_form_fails_clearly) {
    test::scratch_dir dir;
    const char* name = "\xff\xfe.TXT"; // bytes that CP932 does not decode
    dos_reader reader;
    EXPECT_FALSE(reader.open(name));
    EXPECT_STREQ(dos_error(), "file name cannot be converted");
    dos_writer writer;
    EXPECT_FALSE(writer.open(name));
    EXPECT_STREQ(writer.error(), "file name cannot be converted");
    // The writer refused the name before it made any file, a temporary one included.
    EXPECT_EQ(test::directory_listing(), "");
}

TEST(dos_names, kanji_name_reaches_the_disk_in_the_locale_charset) {
    test::scratch_dir dir;
    dos_writer writer;
    ASSERT_TRUE(writer.open("\x93\xfa\x96\x7b.TXT")); // 日本.TXT
    ASSERT_TRUE(writer.write("x\n", 2));
    ASSERT_TRUE(writer.commit());
    // Names are CP932 inside the program, and the expected name is UTF-8, so this needs a UTF-8
    // locale. The two kanji take four bytes in the one and six in the other.
    EXPECT_EQ(file_bytes("\xe6\x97\xa5\xe6\x9c\xac.TXT"), "x\r\n");
}

TEST(dos_writer, writes_lf_as_cr_lf_with_the_old_permissions) {
    test::scratch_dir dir;
    make_file("OLD.TXT", "old text\r\n");
    // A mode unlike the 0644 that a new file gets under the common umask 022, so losing the old
    // permissions would show.
    ASSERT_EQ(chmod("OLD.TXT", 0640), 0);
    dos_writer writer;
    ASSERT_TRUE(writer.open("OLD.TXT"));
    // Not in place means the new text is gathered elsewhere and takes the old file's place at
    // commit; the check before commit below relies on it.
    EXPECT_FALSE(writer.in_place());
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(writer.write(text.data(), text.size()));
    // Begins with LF, so the line ends must come out right where two writes meet, and ends without
    // one, so none may be added.
    ASSERT_TRUE(writer.write("\n\nend", 5));
    EXPECT_EQ(file_bytes("OLD.TXT"), "old text\r\n") << "untouched before commit";
    ASSERT_TRUE(writer.commit());

    std::string expected;
    for (int i = 0; i < 5000; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(file_bytes("OLD.TXT"), expected + "\r\n\r\nend");
    struct stat info;
    ASSERT_EQ(stat("OLD.TXT", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(test::directory_listing(), "OLD.TXT") << "no temporary file is left";
}

TEST(dos_writer, new_file_takes_the_umask) {
    test::scratch_dir dir;
    // 0666 without the bits of 027 is 0640, the mode expected below.
    mode_t old_mask = umask(027);
    dos_writer writer;
    bool done = writer.open("NEW.TXT") && writer.write("a\n", 2) && writer.commit();
    // The umask belongs to the whole process and a failed ASSERT leaves the function at once, so
    // the mask is put back before the result is looked at.
    umask(old_mask);
    ASSERT_TRUE(done) << writer.error();
    struct stat info;
    ASSERT_EQ(stat("NEW.TXT", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(file_bytes("NEW.TXT"), "a\r\n");
}

TEST(dos_writer, abandon_and_failed_open_leave_all_as_it_was) {
    test::scratch_dir dir;
    make_file("KEEP.TXT", "keep\r\n");
    {
        dos_writer writer;
        ASSERT_TRUE(writer.open("KEEP.TXT"));
        ASSERT_TRUE(writer.write("new\n", 4));
        // Pushes the new text out of the writer's buffer, so the destructor has something on disk
        // to clear away.
        ASSERT_TRUE(writer.flush());
    } // destroyed without commit
    EXPECT_EQ(file_bytes("KEEP.TXT"), "keep\r\n");
    EXPECT_EQ(test::directory_listing(), "KEEP.TXT");

    ASSERT_EQ(mkdir("SUB", 0755), 0);
    dos_writer writer;
    EXPECT_FALSE(writer.open("SUB"));
    EXPECT_STREQ(writer.error(), std::strerror(EISDIR));
    EXPECT_FALSE(writer.open("NO_DIR/X.TXT"));
    EXPECT_STREQ(writer.error(), std::strerror(ENOENT));
    EXPECT_FALSE(writer.open(""));
    EXPECT_EQ(test::directory_listing(), "KEEP.TXT SUB");
}

TEST(dos_writer, full_disk_keeps_the_old_file) {
    test::scratch_dir dir;
    std::string old_text = "precious\r\n";
    make_file("FULL.TXT", old_text);
    // In a child, a file size limit makes every write past 4 KiB fail (EFBIG).
    int result = test::in_child([] {
        // By default this signal kills the process when the limit is passed; ignored, it lets the
        // write fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        dos_writer writer;
        if (!writer.open("FULL.TXT")) return 3;
        std::string text(100000, 'x');
        // Either call may be the one that reports the failure, since write() can succeed while the
        // text is still buffered. The result is 1 for the expected EFBIG, 0 if both claimed
        // success and 4 for another error.
        bool wrote = writer.write(text.data(), text.size());
        bool committed = writer.commit();
        if (wrote && committed) return 0;
        return std::strcmp(writer.error(), std::strerror(EFBIG)) == 0 ? 1 : 4;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(file_bytes("FULL.TXT"), old_text);
    EXPECT_EQ(test::directory_listing(), "FULL.TXT");
}

TEST(dos_writer, writes_in_place_where_the_directory_is_locked) {
    test::scratch_dir dir;
    ASSERT_EQ(mkdir("RO", 0755), 0);
    make_file("RO/FILE.TXT", "old\r\n");
    std::string scratch = dir.path();
    int result = test::in_child([scratch] {
        // Root is not held back by permission bits, so the locked directory means something only
        // to an ordinary user.
        if (!test::become_ordinary_user(scratch)) return 2;
        if (chmod("RO", 0555) != 0) return 3;
        dos_writer writer;
        if (!writer.open("RO/FILE.TXT") || !writer.in_place()) return 4;
        if (!writer.write("new\n", 4)) return 5;
        // No copy of the old text on disk and no consent: not written.
        if (writer.commit() || std::strcmp(writer.error(), std::strerror(ECANCELED)) != 0) return 8;
        // The cancelled commit wrote nothing; the file is opened and the text written afresh, and
        // this time consent is given before the commit.
        if (!writer.open("RO/FILE.TXT") || !writer.write("new\n", 4)) return 9;
        writer.accept_risk();
        if (!writer.commit()) return 10;
        // A new file cannot be made there at all: a clear failure.
        dos_writer other;
        if (other.open("RO/OTHER.TXT")) return 6;
        return std::strcmp(other.error(), std::strerror(EACCES)) == 0 ? 0 : 7;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file_bytes("RO/FILE.TXT"), "new\r\n");
    EXPECT_EQ(test::directory_listing("RO"), "FILE.TXT");
}

TEST(dos_writer, write_protected_file_is_not_replaced) {
    test::scratch_dir dir;
    make_file("RO.TXT", "old\r\n");
    std::string scratch = dir.path();
    int result = test::in_child([scratch] {
        if (!test::become_ordinary_user(scratch)) return 2;
        // The directory stays writable, so the system would allow a rename over this file. The
        // writer itself has to respect the file's own mode.
        if (chmod("RO.TXT", 0444) != 0) return 3;
        dos_writer writer; // refused before anything is made
        if (writer.open("RO.TXT")) return 4;
        return std::strcmp(writer.error(), std::strerror(EACCES)) == 0 ? 0 : 6;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file_bytes("RO.TXT"), "old\r\n");
    EXPECT_EQ(test::directory_listing(), "RO.TXT");
}

TEST(dos_writer, only_a_regular_file_is_read_or_written) {
    test::scratch_dir dir;
    ASSERT_EQ(mkfifo("FIFO", 0666), 0);
    ASSERT_EQ(mkdir("DIR", 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", "ZERO"), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A relative name keeps well within the small fixed size of sun_path, which a long scratch
    // path might not. The bind below creates the file.
    std::strcpy(address.sun_path, "SOCKET");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct refusal {
        const char* name;
        // A std::string makes the comparisons below compare text rather than pointers, and keeps a
        // copy of what strerror returned.
        std::string error;
    };
    const refusal cases[] = {
        {"FIFO", "Is a FIFO (named pipe), not a regular file"},
        {"/dev/null", "Is a device, not a regular file"},
        {"ZERO", "Is a device, not a regular file"}, // through a link too
        {"DIR", std::strerror(EISDIR)},
        {"SOCKET", "Is a socket, not a regular file"},
    };
    for (const refusal& c : cases) {
        // Neither may wait: a FIFO with no writer or reader would block.
        dos_writer writer;
        EXPECT_FALSE(writer.open(c.name)) << c.name;
        EXPECT_EQ(writer.error(), c.error) << c.name;
        dos_reader reader;
        EXPECT_FALSE(reader.open(c.name)) << c.name;
        EXPECT_EQ(dos_error(), c.error) << c.name;
    }
    close(listener);
    // Closing a socket does not remove its name, so SOCKET is still listed; an extra name would be
    // a temporary file left by a refused open.
    EXPECT_EQ(test::directory_listing(), "DIR FIFO SOCKET ZERO");
    struct stat info;
    // A writer that replaced its target by renaming could, run as root, leave a regular file where
    // the device was.
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

} // namespace
} // namespace zeb
