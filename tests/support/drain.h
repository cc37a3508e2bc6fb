#pragma once

#include "app/item_queue.h"
#include "app/update_item.h"

#include <vector>

namespace korvex::test {

// Pops every item of the queue, in order.
std::vector<UpdateItem> Drain(ItemQueue& queue);

} // namespace korvex::test
