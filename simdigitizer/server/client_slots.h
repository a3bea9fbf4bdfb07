// The clients of the one instrument behind every server of mtq2718-sim (raw socket,
// VXI-11, ...): a real instrument has one table of connections, whatever they speak.
#pragma once

#include <cstddef>

namespace simdig {

// At most this many client connections are open at once over all the servers.
inline constexpr std::size_t kMaxClientConnections = 16;

// Takes one of the slots for a new connection; false when all are in use (the connection
// is then closed at once). Thread-safe: each server runs in a thread of its own.
bool TakeClientSlot();
// Gives a slot back when its connection closes.
void GiveClientSlot();

} // namespace simdig
