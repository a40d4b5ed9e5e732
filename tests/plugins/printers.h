#pragma once

#include "interfaces/pdf_renderer.h"
#include "interfaces/secure_storage.h"

#include <QString>

#include <ostream>

// Readable failure messages for the values these tests compare.

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(SecureStorageStatus status, std::ostream* os) {
    constexpr const char* names[] = {"ok", "locked", "unavailable", "failed"};
    *os << names[static_cast<int>(status)];
}

inline void PrintTo(PdfOpenError error, std::ostream* os) {
    constexpr const char* names[] = {"none", "notPdf", "damaged", "passwordProtected"};
    *os << names[static_cast<int>(error)];
}
