#pragma once

#include <stdexcept>

// Content that is not what it must be: an answer of the wrong shape, a version file or an
// installer that cannot be read. Not an ApiException: callers report it with their own
// sentence.
class ErrorDeFormato : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
