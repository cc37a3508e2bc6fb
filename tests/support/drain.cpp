/*
 * Empties an ItemQueue into a vector, stopping at the first Pop that fails.
 */
#include "drain.h"

namespace korvex::test {

std::vector<UpdateItem> Drain(ItemQueue& queue)
{
    std::vector<UpdateItem> items;
    for (UpdateItem item; queue.Pop(item);) {
        items.push_back(item);
    }
    return items;
}

} // namespace korvex::test
