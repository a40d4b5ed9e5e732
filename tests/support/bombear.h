#pragma once

#include <functional>

// Runs the event loop until `listo()` holds, sleeping while no event comes; false when
// `timeoutMs` passed first. (processEvents with a time limit never sleeps: it spins.)
bool bombearHasta(const std::function<bool()>& listo, int timeoutMs);
