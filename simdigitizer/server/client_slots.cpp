// The connection slots shared by all servers of the process.
#include "client_slots.h"

#include <atomic>

namespace simdig {
namespace {
std::atomic<std::size_t> g_nInUse{0};
}

bool TakeClientSlot()
{
    std::size_t n = g_nInUse.load();
    do {
        if (n >= kMaxClientConnections) return false;
    } while (!g_nInUse.compare_exchange_weak(n, n + 1));
    return true;
}

void GiveClientSlot() { g_nInUse.fetch_sub(1); }

} // namespace simdig
