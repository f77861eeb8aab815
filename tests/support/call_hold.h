// The test's side of hold_calls.c: an editor started with env() stops at the
// chosen calls; wait_held() sees it stopped there, release() lets it go on.
#pragma once

#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

namespace zeb::test {

class call_hold {
  public:
    // Holds in the directory dir (which must exist and stay while held).
    explicit call_hold(const std::string& dir) : dir_(dir) {
        ::mkfifo((dir_ + "/held").c_str(), 0600);
        ::mkfifo((dir_ + "/go").c_str(), 0600);
        // Both ends kept open here: the editor's opens never wait for us.
        held_ = ::open((dir_ + "/held").c_str(), O_RDWR | O_CLOEXEC);
        go_ = ::open((dir_ + "/go").c_str(), O_RDWR | O_CLOEXEC);
    }
    ~call_hold() {
        // Whatever is still held goes on, so the editor can be ended.
        for (int i = 0; i < 8; ++i) release();
        ::close(held_);
        ::close(go_);
    }
    call_hold(const call_hold&) = delete;
    call_hold& operator=(const call_hold&) = delete;

    // The environment that holds the editor before (or after) the calls named.
    std::map<std::string, std::optional<std::string>> env(const std::string& before,
                                                          const std::string& after = "") const {
        return {{"LD_PRELOAD", ZEB_HOLD_LIBRARY},
                {"ZEB_HOLD_DIR", dir_},
                {"ZEB_HOLD_BEFORE", before},
                {"ZEB_HOLD_AFTER", after}};
    }
    // The call the editor is held at now, once it is: "" after timeout_ms.
    std::string wait_held(int timeout_ms = 5000) {
        pollfd ready = {held_, POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) != 1) return "";
        std::string call;
        char c;
        while (::read(held_, &c, 1) == 1 && c != '\n') call += c;
        return call;
    }
    void release() { (void)!::write(go_, "g", 1); }

  private:
    std::string dir_;
    int held_ = -1;
    int go_ = -1;
};

} // namespace zeb::test
