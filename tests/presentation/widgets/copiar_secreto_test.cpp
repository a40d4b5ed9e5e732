// The kit's secret copy: the clipboard is cleared a minute later only while it still holds the
// secret, also once the widget that copied it has gone.
#include "presentation/widgets/copiar_secreto.h"

#include "manual_clock.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QString enElPortapapeles() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

TEST(CopiarSecretoTest, ClearsTheClipboardAfterAMinuteOnlyWhileItHoldsTheSecret) {
    ManualClock reloj(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));

    copiarSecreto(QStringLiteral("Xk9-temporal"), reloj);
    EXPECT_EQ(enElPortapapeles(), QStringLiteral("Xk9-temporal"));
    reloj.advance(59s);
    EXPECT_EQ(enElPortapapeles(), QStringLiteral("Xk9-temporal"));
    reloj.advance(1s);
    EXPECT_EQ(enElPortapapeles(), QString());

    // Something the user copied since stays.
    copiarSecreto(QStringLiteral("otra-clave"), reloj);
    QGuiApplication::clipboard()->setText(QStringLiteral("una dirección"));
    reloj.advance(60s);
    EXPECT_EQ(enElPortapapeles(), QStringLiteral("una dirección"));

    // A second secret copied 30 s later keeps its own full minute.
    copiarSecreto(QStringLiteral("primera"), reloj);
    reloj.advance(30s);
    copiarSecreto(QStringLiteral("segunda"), reloj);
    reloj.advance(30s);
    EXPECT_EQ(enElPortapapeles(), QStringLiteral("segunda"));
    reloj.advance(30s);
    EXPECT_EQ(enElPortapapeles(), QString());
}

}  // namespace
