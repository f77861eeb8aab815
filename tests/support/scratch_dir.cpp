/*
 * Gives a test its own directory to work in, and helpers that act on files by relative name and so
 * land there. The working directory and HOME belong to the whole process, so nested scratch
 * directories must end in the reverse order of their making. Changes that cannot be undone, such
 * as giving up root, belong in the function run by in_child(), where they end with the child.
 */
#include "scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zeb::test {

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
    previous_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "zeb-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable copy with its closing
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) std::abort();
    path_ = name.data();
    fs::current_path(path_);
    if (const char* home = std::getenv("HOME")) previous_home_ = home;
    setenv("HOME", path_.c_str(), 1);
}

scratch_dir::~scratch_dir() {
    fs::current_path(previous_);
    if (previous_home_)
        setenv("HOME", previous_home_->c_str(), 1);
    else
        unsetenv("HOME");
    // Give back write permission that a test took away, so that all goes.
    std::error_code ignored;
    // The iterator enters a directory only on the step after yielding it, so the permission is
    // back in time.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
        if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
    chmod(path_.c_str(), 0700);
    fs::remove_all(path_, ignored);
}

std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void make_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool file_exists(const std::string& name) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(name.c_str(), &info) == 0;
}

std::string directory_listing(const std::string& directory) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (auto& name : names) listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

int in_child(const std::function<int()>& body) {
    pid_t child = fork();
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. Only the low eight bits of the result arrive: 256 reads
    // as 0.
    if (child == 0) _exit(body());
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

bool become_ordinary_user(const std::string& owned_dir) {
    if (geteuid() != 0) return true;
    constexpr uid_t nobody = 65534;
    std::error_code ignored;
    if (chown(owned_dir.c_str(), nobody, nobody) != 0) return false;
    for (auto& entry : fs::recursive_directory_iterator(owned_dir, ignored))
        if (lchown(entry.path().c_str(), nobody, nobody) != 0) return false;
    // The group goes first, since after setuid the process may no longer change it.
    return setgid(nobody) == 0 && setuid(nobody) == 0;
}

} // namespace zeb::test
