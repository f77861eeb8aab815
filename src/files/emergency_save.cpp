// The emergency file. Run from the key wait, never inside a signal handler:
// the store is then between two edits, with every link in place.
#include "files/emergency_save.h"

#include "buffer/line_store.h"
#include "editor_settings.h"
#include "platform/encoding.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zeb {

namespace {

bool write_fully(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_store(int fd) {
    if (!store.top_sentinel) return true;
    for (const line_node* node = store.top_sentinel->down; node && node->down; node = node->down)
        if (!write_fully(fd, node->text, std::strlen(node->text))) return false;
    return fsync(fd) == 0 || errno == EINVAL; // EINVAL: a file that cannot be synced
}

enum class outcome { saved, taken, failed };

// The first free name of base.save, base.save.1 ...: saved; every name
// taken: taken; anything else going wrong: failed.
outcome save_as(const std::string& base, std::string& saved_path) {
    for (int i = 0; i < emergency_save_tries; ++i) {
        std::string path = base + ".save";
        if (i > 0) path += "." + std::to_string(i);
        int fd;
        do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return outcome::failed;
        }
        bool written = write_store(fd);
        if (::close(fd) != 0 && errno != EINTR) written = false;
        if (!written) {
            ::unlink(path.c_str());
            return outcome::failed;
        }
        saved_path = path;
        return outcome::saved;
    }
    return outcome::taken;
}

void say(const std::string& text) {
    write_fully(2, text.data(), text.size());
}

} // namespace

bool emergency_save(std::string& saved_path) {
    std::string name;
    if (settings.file_name[0] != '\0' && cp932_to_locale(settings.file_name, name) &&
        save_as(name, saved_path) == outcome::saved)
        return true;
    if (save_as("zeb", saved_path) == outcome::saved) return true;
    const char* home = std::getenv("HOME");
    return home && *home && save_as(std::string(home) + "/zeb", saved_path) == outcome::saved;
}

void save_and_end(int signal_number) {
    std::string message;
    if (text_changed) {
        std::string path;
        int error_number = 0;
        if (emergency_save(path)) {
            message = "zeb: the changed text was saved to " + path + "\n";
        } else {
            error_number = errno;
            message = "zeb: the changed text could not be saved: ";
            message += std::strerror(error_number);
            message += "\n";
        }
    }
    run_process_end_hooks(); // the terminal first, so that the message stays
    say(message);
    end_process(128 + signal_number);
}

} // namespace zeb
