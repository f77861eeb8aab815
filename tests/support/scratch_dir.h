// File-system helpers for tests that touch real files: a fresh directory that
// is the current one for the test's length, whole-file reads and writes, and
// a way to run a piece of a test in a child process (under limits the test
// itself must not live under).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zeb::test {

// Makes a new empty directory, changes into it and makes it $HOME (so that
// nothing the code under test writes to $HOME lands outside it), and on
// destruction changes both back and removes it with everything in it.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
    std::optional<std::string> previous_home_;
};

// The bytes of a file ("" when it cannot be read), and a file made of bytes.
std::string file_bytes(const std::string& name);
void make_file(const std::string& name, const std::string& bytes);
bool file_exists(const std::string& name);
// The names in a directory, sorted, without "." and "..".
std::string directory_listing(const std::string& directory = ".");

// Run body in a forked child and return its result (the child's exit status;
// 255 when it died of a signal). body must not touch gtest assertions.
int in_child(const std::function<int()>& body);

// For the child: take the identity of an ordinary user when running as root,
// so that permissions bind; owned names are given to that user first.
// False when that is not possible.
bool become_ordinary_user(const std::string& owned_dir);

} // namespace zeb::test
