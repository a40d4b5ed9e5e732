/*
 * Gives GoogleTest readable output for strings and field errors, and gives tests short ways to
 * build JSON and text and to check a refusal in one call.
 */
#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/json.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const FieldErrors& errores, std::ostream* os) {
    *os << '{';
    // One error "email" with "falta" prints as {email: falta; }, and no errors as {}.
    for (const auto& [campo, mensaje] : errores) {
        *os << campo.toStdString() << ": " << mensaje.toStdString() << "; ";
    }
    *os << '}';
}

inline Json js(const char* texto) {
    return Json::parse(texto);
}

inline QString q(const char* texto) {
    return QString::fromUtf8(texto);
}

// The refusal's status, type and message, and its field errors (none for the image checks).
inline void esperarRechazo(const std::optional<ApiException>& rechazo, int status,
                           const QString& mensaje, const FieldErrors& errores = {}) {
    // A failed ASSERT returns from this helper only, before the empty optional is read; the
    // calling test goes on.
    ASSERT_TRUE(rechazo.has_value());
    EXPECT_EQ(rechazo->statusCode(), status);
    EXPECT_EQ(rechazo->type(), ApiErrorType::unknown);
    EXPECT_EQ(rechazo->message(), mensaje);
    EXPECT_EQ(rechazo->errors(), errores);
    EXPECT_FALSE(rechazo->necesitaSegundoFactor());
}
