// A test editor that runs the key loop on scripted keys, its bells counted.
#pragma once

#include "key_loop.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "scripted_driver.h"
#include "test_editor.h"

#include <vector>

namespace zeb::test {

class key_loop_editor : public test_editor {
  protected:
    void SetUp() override {
        test_editor::SetUp();
        install_keyboard(&bell);
    }
    void TearDown() override {
        install_keyboard(nullptr);
        test_editor::TearDown();
    }
    // Run passes of the key loop until the editor ends (the keys run out and
    // Shift-F10 ends it). Returns the number of passes that returned 0.
    int run(const std::vector<scripted_key>& keys) {
        install_scripted_driver(keys);
        int passes = 0;
        try {
            while (key_loop() == 0) ++passes;
        } catch (const process_ended& ended) {
            EXPECT_EQ(ended.status, 0);
        }
        return passes;
    }
    bell_counter bell;
};

} // namespace zeb::test
