// The shop's figures over the loopback server and the real store: which days each period asks
// for on the clock and in the device's zone, the date-range picker, and how the figures show.
#include "presentation/screens/tienda/cuentas_screen.h"

#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace {

// Used both to stub the answer and to pick this route's entries out of the server's request log,
// so the counts and the stub cannot drift apart.
constexpr const char* kRutaDeCuentas = "/api/admin/tienda/cuentas";

// The values sit on the edges that decide what shows: a null margin, zero discounts, a single day
// in porDia and exactly one sale without cost. The totals agree with each other: 30 + 10.5 by
// origin and 20 + 10.5 + 10 by payment both give 40.5, and 40.5 / 3 sales gives the 13.5 average.
const char* const kCuentasJson = R"({"desde":"2025-03-01","hasta":"2025-03-05",
    "hoy":{"ventas":1,"total":12},
    "resumen":{"ventas":3,"total":40.5,"descuentos":0,"ticketPromedio":13.5,"margen":null,
               "ventasSinCosto":1},
    "porDia":[{"dia":"2025-03-04","total":10,"ventas":1}],
    "porOrigen":{"caja":{"total":30,"ventas":2},"web":{"total":10.5,"ventas":1}},
    "porFormaDePago":{"efectivo":20,"pagina":10.5,"cripto":10},
    "masVendidos":[{"nombre":"Aretes","total":24,"unidades":2}],
    "sinMovimiento":[{"nombre":"Anillo","stock":3,"ultimaVenta":null}],
    "inventario":{"unidades":9,"valorCosto":50,"valorVenta":90,"productosSinCosto":2}})";

class CuentasTest : public PantallaConSesion {
protected:
    // The session and the window come before any screen, because pantalla() builds on e.api and
    // puts the screen in the window's layout.
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        responder(kCuentasJson);
    }

    // The merge replaces whole top-level keys and does not go inside them: passing a "resumen"
    // with just the margin drops the sample's total and sales count from that answer.
    void responder(const char* json, const char* mas = "{}") {
        Json data = Json::parse(json);
        data.update(Json::parse(mas));
        e.server.on("GET", kRutaDeCuentas, Respuesta{.body = Json{{"data", data}}.dump()});
    }

    // Nothing here calls cargar(), so the wait relies on the screen loading by itself. It ends as
    // soon as there are figures, whether they came from the server or, with the server down, from
    // the stored copy. The window owns the screen; a caller may delete it earlier.
    CuentasScreen* pantalla() {
        auto* p = new CuentasScreen(e.api, e.reloj, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        EXPECT_TRUE(waitFor([&] { return p->cuentas().has_value(); }));
        return p;
    }

    std::size_t pedidas() const { return en_pantalla::pedidasA(e.server, "GET", kRutaDeCuentas); }

    // "desde" and "hasta" of the last figures asked for.
    std::pair<std::string, std::string> ultimasFechas() const {
        // Runs through the whole log without stopping, so the latest match wins. With no request
        // yet, both dates come back empty.
        std::string query;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == kRutaDeCuentas) {
                query = p.query;
            }
        }
        const QUrlQuery q(QString::fromStdString(query));
        return {q.queryItemValue(QStringLiteral("desde")).toStdString(),
                q.queryItemValue(QStringLiteral("hasta")).toStdString()};
    }

    // Loads again with `mas` over the sample figures and waits for them.
    void recargar(CuentasScreen* p, const char* mas) {
        responder(kCuentasJson, mas);
        // Counted before cargar(), so an earlier request cannot satisfy the wait.
        const std::size_t antes = pedidas();
        p->cargar();
        ASSERT_TRUE(waitFor([&] { return pedidas() > antes; }));
        // The count rises when the request reaches the server, which says nothing about the screen
        // having the answer. This pause runs the event loop so the figures can be redrawn.
        QTest::qWait(150);
    }

    // A missing label gives an empty text, so the comparison fails with a readable message instead
    // of a null dereference.
    QString texto(QWidget* raiz, const char* clave) {
        QLabel* l = visibleEn<QLabel>(raiz, clave);
        return l ? l->text() : QString();
    }
};

TEST_F(CuentasTest, EachPeriodAsksForItsCalendarDays) {
    struct Caso {
        const char* zona;
        const char* ahora;  // UTC
        const char* periodo;
        const char* desde;
        const char* hasta;
    };
    // "semana" runs from Monday to today, not to Sunday: on Monday 3 March it is one day, on
    // Sunday the 9th it is seven. "mes" also stops at today, while "pasado" is the whole month
    // before, across the year's end (January gives December 2024) and with the leap day (29
    // February 2024).
    const Caso casos[] = {
        {"America/Guayaquil", "2025-03-05T15:00:00Z", "hoy", "2025-03-05", "2025-03-05"},
        {"America/Guayaquil", "2025-03-03T15:00:00Z", "semana", "2025-03-03", "2025-03-03"},
        {"America/Guayaquil", "2025-03-09T15:00:00Z", "semana", "2025-03-03", "2025-03-09"},
        {"America/Guayaquil", "2025-03-09T15:00:00Z", "mes", "2025-03-01", "2025-03-09"},
        {"America/Guayaquil", "2025-01-15T15:00:00Z", "pasado", "2024-12-01", "2024-12-31"},
        {"America/Guayaquil", "2024-03-10T15:00:00Z", "pasado", "2024-02-01", "2024-02-29"},
        // The clock went forward on Friday 28 March; Monday is still the 24th.
        {"Asia/Jerusalem", "2025-03-29T09:00:00Z", "semana", "2025-03-24", "2025-03-29"},
        // Late in the evening in Ecuador it is already the next day in UTC.
        {"America/Guayaquil", "2025-03-01T04:30:00Z", "hoy", "2025-02-28", "2025-02-28"},
    };
    // The Jerusalem row catches week starts counted in hours. Saturday the 29th at local midnight
    // less 5 × 24 hours lands at 23:00 on Sunday the 23rd, since one of those days had 23 hours;
    // counting calendar days gives Monday the 24th.
    for (const Caso& caso : casos) {
        // Declared before the screen so the zone is in place when the first dates are worked out,
        // and alive until after the screen is deleted.
        ZonaDelEquipo zona(caso.zona);
        e.reloj.setNow(QDateTime::fromString(QString::fromLatin1(caso.ahora), Qt::ISODate));
        CuentasScreen* p = pantalla();
        // Taken after the screen's own first load, so the wait below can be met by nothing but the
        // request for the chosen period.
        const std::size_t antes = pedidas();
        p->elegirPeriodo(QString::fromLatin1(caso.periodo));
        ASSERT_TRUE(waitFor([&] { return pedidas() > antes; }));
        EXPECT_EQ(ultimasFechas(), std::pair(std::string(caso.desde), std::string(caso.hasta)))
            << caso.zona << " " << caso.ahora << " " << caso.periodo;
        // Leaves the window empty for the next row, which builds its own screen under another zone
        // and clock.
        delete p;
    }
}

TEST_F(CuentasTest, ThePickerChangesNothingWhenDismissedAndTheSameChipLoadsAgain) {
    ZonaDelEquipo zona("America/Guayaquil");
    e.reloj.setNow(QDateTime::fromString(QStringLiteral("2025-03-20T15:00:00Z"), Qt::ISODate));
    CuentasScreen* p = pantalla();
    // The counts below are exact steps from here: +1 for the month, +2 for the accepted range, +3
    // for today.
    const std::size_t alEmpezar = pedidas();
    requerido<QPushButton>(p, "cuentas-mes")->click();
    ASSERT_TRUE(waitFor([&] { return pedidas() == alEmpezar + 1; }));

    requerido<QPushButton>(p, "cuentas-elegir")->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "cuentas-elegir-dias");
    ASSERT_NE(hoja, nullptr);
    // The first time, the sheet opens on the days of the period in use: the month up to the 20th.
    EXPECT_EQ(texto(hoja, "cuentas-elegir-dias-resumen"),
              QStringLiteral("Del 1 de mar al 20 de mar de 2025"));
    hoja->reject();
    // Gives a stray request time to arrive; without the pause the unchanged count would prove
    // little.
    QTest::qWait(100);
    EXPECT_EQ(p->periodo(), QStringLiteral("mes"));
    EXPECT_TRUE(requerido<QPushButton>(p, "cuentas-mes")->isChecked());
    EXPECT_FALSE(requerido<QPushButton>(p, "cuentas-elegir")->isChecked());
    EXPECT_EQ(pedidas(), alEmpezar + 1);

    requerido<QPushButton>(p, "cuentas-elegir")->click();
    hoja = en_pantalla::hojaEn(ventana.get(), "cuentas-elegir-dias");
    ASSERT_NE(hoja, nullptr);
    auto* mes = requerido<QCalendarWidget>(hoja, "cuentas-elegir-dias-mes-1");
    // The signal is emitted directly, so the calendar need not be showing February. The first day
    // starts a new range in place of the one proposed, and the second closes it.
    Q_EMIT mes->clicked(QDate(2025, 2, 10));
    Q_EMIT mes->clicked(QDate(2025, 2, 14));
    EXPECT_EQ(texto(hoja, "cuentas-elegir-dias-resumen"),
              QStringLiteral("Del 10 de feb al 14 de feb de 2025"));
    requerido<QPushButton>(hoja, "cuentas-elegir-dias-aceptar")->click();
    ASSERT_TRUE(waitFor([&] { return pedidas() == alEmpezar + 2; }));
    EXPECT_EQ(ultimasFechas(), std::pair(std::string("2025-02-10"), std::string("2025-02-14")));
    EXPECT_EQ(p->periodo(), QStringLiteral("elegir"));

    // The days chosen stay for the next time the picker opens.
    requerido<QPushButton>(p, "cuentas-hoy")->click();
    ASSERT_TRUE(waitFor([&] { return pedidas() == alEmpezar + 3; }));
    requerido<QPushButton>(p, "cuentas-elegir")->click();
    hoja = en_pantalla::hojaEn(ventana.get(), "cuentas-elegir-dias");
    ASSERT_NE(hoja, nullptr);
    // Today is now the period in use, yet the sheet does not propose 20 March: days accepted once
    // win over the current period.
    EXPECT_EQ(texto(hoja, "cuentas-elegir-dias-resumen"),
              QStringLiteral("Del 10 de feb al 14 de feb de 2025"));
    hoja->reject();
}

TEST_F(CuentasTest, TheFiguresShowAsTheAnswerSays) {
    CuentasScreen* p = pantalla();
    EXPECT_EQ(texto(p, "cuentas-rango"), QStringLiteral("Del 1 de mar al 5 de mar"));
    // A null margin shows as a dash; a margin of zero, further down, shows as "$0". The two must
    // not be confused.
    EXPECT_EQ(texto(p, "cuentas-margen"), QStringLiteral("—"));
    EXPECT_EQ(texto(p, "cuentas-total"), QStringLiteral("$40,50"));
    EXPECT_EQ(visibleEn(p, "cuentas-descuentos"), nullptr);
    EXPECT_EQ(visibleEn(p, "cuentas-dia-a-dia"), nullptr);
    EXPECT_EQ(texto(p, "cuentas-sin-costo"),
              QStringLiteral("1 venta tiene algún producto sin costo y no cuenta en el margen. "
                             "Pon el costo en Productos."));
    const QString todo = en_pantalla::textosDe(p);
    // The pieces come from different blocks: "2 · $24" is the units and total of Aretes, "1 ·
    // $10,50" the web sales, and "nunca vendido" stands for a null ultimaVenta. A payment key like
    // "cripto" shows as it came.
    for (const char* esperado :
         {"Por la página", "cripto", "3 en stock · nunca vendido", "2 · $24", "1 · $10,50",
          "2 productos con stock sin costo: no suman «al costo»."}) {
        EXPECT_TRUE(todo.contains(QString::fromUtf8(esperado))) << esperado;
    }

    // Now "desde" and "hasta" are the same day, so the range shrinks to one date. Discounts above
    // zero and a second day bring out the two parts that were absent before.
    recargar(p, R"({"hasta":"2025-03-01","resumen":{"margen":0,"descuentos":4,"ventasSinCosto":2},
        "porDia":[{"dia":"2025-03-01","total":5,"ventas":1},{"dia":"2025-03-02","total":7,
        "ventas":2}]})");
    EXPECT_EQ(texto(p, "cuentas-rango"), QStringLiteral("1 de mar"));
    EXPECT_EQ(texto(p, "cuentas-margen"), QStringLiteral("$0"));
    EXPECT_EQ(texto(p, "cuentas-descuentos"), QStringLiteral("$4"));
    EXPECT_NE(visibleEn(p, "cuentas-dia-a-dia"), nullptr);
    auto* barras = visibleEn<BarrasDeCuentas>(p, "cuentas-barras");
    ASSERT_NE(barras, nullptr);
    EXPECT_EQ(barras->tipEn(30), QStringLiteral("2 de mar: $7 (2)"));
    EXPECT_EQ(texto(p, "cuentas-sin-costo"),
              QStringLiteral("2 ventas tienen algún producto sin costo y no cuentan en el "
                             "margen. Pon el costo en Productos."));
}

TEST_F(CuentasTest, AFailedReloadKeepsTheFiguresAndOfflineTheStoredCopyShows) {
    CuentasScreen* p = pantalla();
    e.server.on("GET", kRutaDeCuentas, Respuesta{.status = 500, .body = R"({"message":"x"})"});
    const std::size_t antes = pedidas();
    p->cargar();
    ASSERT_TRUE(waitFor([&] { return pedidas() > antes; }));
    // Lets the failure reach the screen, so the checks below look at what it did with the error
    // and not at the moment before.
    QTest::qWait(150);
    EXPECT_EQ(texto(p, "cuentas-total"), QStringLiteral("$40,50"));
    EXPECT_EQ(visibleEn(p, "cuentas-error"), nullptr);
    delete p;

    // Must follow a successful load, which is what left the copy read here. pantalla() itself
    // fails if no figures turn up with the server down.
    e.server.bajar();
    CuentasScreen* sinRed = pantalla();
    EXPECT_EQ(texto(sinRed, "cuentas-total"), QStringLiteral("$40,50"));
}

}  // namespace
