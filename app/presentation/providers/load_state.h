#pragma once

#include <QString>

// The state of a holder's main data: idle before the first load (and after a session reset),
// loading while one runs, ready after a success, error after a failure.
enum class LoadState { idle, loading, ready, error };

// "LoadState.idle", "LoadState.loading", ...
QString toString(LoadState state);
