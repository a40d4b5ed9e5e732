#pragma once

#include <vector>

// One page of a list read from the server: its items, in the server's order, and how many
// the server holds for the query.
template <class T>
struct PagedResult {
    std::vector<T> items;
    int total = 0;
};
