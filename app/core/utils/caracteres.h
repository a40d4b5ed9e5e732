#pragma once

// Byte classes of formats whose syntax is ASCII whatever the locale (DER times, PDF tokens).
inline bool esDigitoAscii(char c) {
    return c >= '0' && c <= '9';
}
