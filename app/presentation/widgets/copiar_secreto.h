#pragma once

#include <QString>

#include <chrono>

class Clock;

// How long a copied secret stays on the clipboard.
inline constexpr std::chrono::seconds kSecretoEnElPortapapeles{60};

// Puts a secret (a temporary password, a new account's credentials) on the clipboard and,
// once `reloj` has moved 60 s on, clears the clipboard if it still holds that very text; what
// the user copied since is left alone. The text is kept only until then, never logged.
void copiarSecreto(const QString& texto, Clock& reloj);
