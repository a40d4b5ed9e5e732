#pragma once

#include <memory>

// A unique_ptr that frees its OpenSSL object with the given function:
// OpenSslPtr<X509, X509_free>.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

template <class T, auto Free>
using OpenSslPtr = std::unique_ptr<T, FreeWith<Free>>;
