// The state the editor starts from, before its first file is read. Start-up
// takes it once; a test or a fuzz run takes it again for each case, so that
// every case begins as the program does.
#pragma once

namespace zeb {

// Settings emptied but for their start values (NOVI, line limit 10000, key
// file "ZEB.KEY", which the environment may then replace); the store's two
// sentinels with the edit position before the first read (current line -1
// on the top sentinel, window row -1, screen row 1, column 0); the rings
// emptied; no earlier reply to any prompt and no file read yet. The heap,
// the console, the screen size and the machine driver are left as they are.
// Returns 0, or init_line_store's no_memory: the program cannot start.
int start_fresh();

} // namespace zeb
