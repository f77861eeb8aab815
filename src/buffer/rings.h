// Groups of whole lines and the two rings that remember the newest 32 of
// them: deleted groups (for the add command) and yanked ones (for put). Also
// line deletion, which moves lines out of the store into a deleted group.
#pragma once

#include "buffer/line_store.h"

#include <cstdint>

namespace zeb {

constexpr int ring_slots = 32;

// A list of lines between a top sentinel (up is NULL) and a closing sentinel
// (down is NULL), linked both ways as in the store. It may hold no line. The
// sentinels' texts are never set. A group is not changed once it is pushed.
struct line_group {
    line_node* top;
    line_node* closing;
};

// Slot 0 is the newest group; a slot is the top sentinel of its group, or
// NULL while no group has reached it.
struct line_ring {
    line_node* slots[ring_slots];
};

extern line_ring yank_ring;
extern line_ring delete_ring;

// Set all 64 slots of both rings to NULL (start-up).
void empty_rings();

// Take the two sentinels of an empty group from the heap (edit reserve
// applies). False without memory, and nothing is taken.
bool open_group(line_group& group);

// Link node into the group just above its closing sentinel.
void append_to_group(line_group& group, line_node* node);

// Give every record of a group back to the heap, its sentinels too: a group
// no ring holds (it fell off the end, or was never pushed).
void forget_group(line_node* top);

// Make the group slot 0; every slot moves down one and slot 31's group drops
// out, its records given back for new lines.
void push_group(line_ring& ring, const line_group& group);

// Delete count lines from the current one on into a new group at the front
// of delete_ring; the line after them takes over the current index, window
// and screen row. count <= 0 deletes nothing but still pushes an empty
// group. Returns 1 when the deletion ran through the last line and the cursor
// moved up onto the new last line, else 0; no_memory when the group's
// sentinels cannot be had, and then nothing is deleted or pushed. Deleting
// every line leaves one empty line; should no record be left even for that,
// the line deleted last becomes it, the group goes without it, and the
// verdict is no_memory too.
int delete_lines(std::int16_t count);

// delete_lines into a group already opened (open_group), so that a caller
// can have the memory it needs before it changes anything.
int delete_lines_into(line_group& group, std::int16_t count);

} // namespace zeb
