/*
 * Keeps each address's session expiry under a mutex. Open sets it to now plus expiry_, and Renew
 * extends a live one.
 */
#include "session_table.h"

namespace korvex::server {

void SessionTable::Open(const std::string& address)
{
    std::lock_guard lock(mutex_);
    expiries_[address] = Clock::now() + expiry_;
}

bool SessionTable::Renew(const std::string& address)
{
    std::lock_guard lock(mutex_);
    const auto found = expiries_.find(address);
    if (found == expiries_.end()) {
        return false;
    }
    const auto now = Clock::now();
    // An expired session is erased, so the address must log in again.
    if (found->second < now) {
        expiries_.erase(found);
        return false;
    }
    found->second = now + expiry_;
    return true;
}

} // namespace korvex::server
