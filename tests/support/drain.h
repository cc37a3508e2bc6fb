#pragma once

#include "core/item_queue.h"
#include "core/update_item.h"

#include <vector>

namespace korvex::test {

// Pops every item of the queue, in order.
std::vector<UpdateItem> Drain(ItemQueue& queue);

} // namespace korvex::test
