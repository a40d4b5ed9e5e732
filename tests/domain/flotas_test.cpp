// A fleet's cars and routes read from the server's JSON, and what the fleet list and the day's
// summary say of them at a given moment.
#include "domain/entities/flotas.h"

#include "core/errors/error_de_formato.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// A fixed "now" keeps the ages and labels independent of the clock. With no zone given, QDateTime
// takes it as local time.
const QDateTime kAhoraFlota(QDate(2026, 3, 9), QTime(15, 0, 0));

// Exceptions from the reading pass straight through, which the EXPECT_THROW checks rely on.
Carro carroFlota(const char* json) {
    return Carro::desdeJson(Json::parse(json));
}

// The position is constant because the rules tested with it look at time and speed. An empty speed
// stands for a point that reported none.
PuntoDeRuta puntoFlota(const QDateTime& t, std::optional<double> velocidad) {
    return {-0.18, -78.47, t, velocidad};
}

TEST(FlotasLectura, ACarTakesEachFieldByItsRule) {
    // The id alone is enough for a car; what is absent becomes empty text, false or an empty
    // optional.
    const Carro minimo = carroFlota(R"({"id":"a"})");
    EXPECT_EQ(minimo.id, "a");
    EXPECT_EQ(minimo.nombre, "");
    EXPECT_FALSE(minimo.deBaja);
    EXPECT_FALSE(minimo.ultimoContactoAt || minimo.ultimoPunto || minimo.problema);

    // What counts is that bajaAt holds something other than null, not whether it is true: false
    // and 0 both mark the car as withdrawn.
    const struct {
        const char* json;
        bool deBaja;
    } bajas[] = {{R"({"id":"a","bajaAt":null})", false},
                 {R"({"id":"a","bajaAt":false})", true},
                 {R"({"id":"a","bajaAt":0})", true}};
    for (const auto& c : bajas) {
        EXPECT_EQ(carroFlota(c.json).deBaja, c.deBaja) << c.json;
    }

    // An unreadable contact date is dropped without an error, unlike the expiry of a linking code,
    // which throws.
    EXPECT_FALSE(carroFlota(R"({"id":"a","ultimoContactoAt":"ayer"})").ultimoContactoAt);
    // Numbers are accepted as text for the problem and the name, though not for the id.
    EXPECT_EQ(carroFlota(R"({"id":"a","nombre":7,"medicion":{"problema":42}})").problema, "42");
    EXPECT_EQ(carroFlota(R"({"id":"a","nombre":7})").nombre, "7");
    // When medicion is not an object there is nowhere to look for a problem, and the car is still
    // read.
    EXPECT_FALSE(carroFlota(R"({"id":"a","medicion":"x"})").problema);
    EXPECT_FALSE(carroFlota(R"({"id":"a","medicion":{"problema":null}})").problema);

    const Carro conPunto = carroFlota(R"({"id":"a","ultimoContactoAt":"2026-03-09T14:00:00Z",
                       "ultimoPunto":{"lat":-1,"lng":-78.5,"t":999.9,"velocidad":null}})");
    // Guards the dereferences below, which would be undefined on an empty optional.
    ASSERT_TRUE(conPunto.ultimoPunto && conPunto.ultimoContactoAt);
    // The point's time is a number of milliseconds since the epoch, cut down to a whole one: 999.9
    // gives 999.
    EXPECT_EQ(conPunto.ultimoPunto->t.toMSecsSinceEpoch(), 999);
    // An instant in UTC: the figures show it in local time.
    EXPECT_EQ(conPunto.ultimoPunto->t.timeSpec(), Qt::UTC);
    EXPECT_FALSE(conPunto.ultimoPunto->velocidad);
    EXPECT_EQ(conPunto.ultimoContactoAt->toUTC(),
              QDateTime(QDate(2026, 3, 9), QTime(14, 0), Qt::UTC));
    EXPECT_EQ(conPunto.ultimoPunto->lat, -1.0);
}

TEST(FlotasLectura, WhatCannotBeReadThrowsAFormatError) {
    // A car needs an id that is text. A point may be missing, but one that is present must have
    // numeric coordinates and a time.
    for (const char* json :
         {R"({})", R"({"id":5})", R"({"id":"a","ultimoPunto":{"lat":"1","lng":2,"t":3}})",
          R"({"id":"a","ultimoPunto":{"lat":1,"lng":2}})"}) {
        EXPECT_THROW(carroFlota(json), ErrorDeFormato) << json;
    }
    // Both members are required here: the code must be text, so 12345678 without quotes fails, and
    // the expiry must be a readable date.
    for (const char* json :
         {R"({"caducaAt":"2026-03-09T15:00:00Z"})", R"({"codigo":"ABCD1234","caducaAt":"pronto"})",
          R"({"codigo":12345678,"caducaAt":"2026-03-09T15:00:00Z"})"}) {
        EXPECT_THROW(CodigoParaVincular::desdeJson(Json::parse(json)), ErrorDeFormato) << json;
    }
    const CodigoParaVincular codigo = CodigoParaVincular::desdeJson(
        Json::parse(R"({"codigo":"ABCD1234","caducaAt":"2026-03-09T20:10:00Z"})"));
    EXPECT_EQ(codigo.codigo, "ABCD1234");
    // The expiry is turned into local time while the instant stays the same, which the UTC
    // comparison confirms in any zone.
    EXPECT_EQ(codigo.caducaAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(codigo.caducaAt.toUTC(), QDateTime(QDate(2026, 3, 9), QTime(20, 10), Qt::UTC));
}

TEST(FlotasLectura, ARouteSkipsWhatIsNoObjectAndDefaultsItsKilometres) {
    const RutaDelDia soloKm = RutaDelDia::desdeJson(Json::parse(R"({"km":3})"));
    EXPECT_TRUE(soloKm.puntos.empty());
    EXPECT_EQ(soloKm.km, 3.0);
    // The 7 is skipped, and the points keep the order received: the one at 20 stays ahead of the
    // one at 10, with no sorting by time.
    const RutaDelDia ruta = RutaDelDia::desdeJson(Json::parse(
        R"({"puntos":[{"lat":1,"lng":2,"t":20},7,{"lat":1,"lng":2,"t":10}],"km":null})"));
    ASSERT_EQ(ruta.puntos.size(), 2u);
    EXPECT_EQ(ruta.puntos[1].t.toMSecsSinceEpoch(), 10);
    EXPECT_EQ(ruta.km, 0.0);
}

TEST(FlotasEstado, EachCarGetsTheFirstRuleThatHolds) {
    // A negative argument gives a moment after "now", which is how the point from the future is
    // made.
    const auto hace = [](int segundos) {
        return kAhoraFlota.addSecs(-segundos);
    };
    // Without a contact the car's last contact stays empty, so a case can show what the point
    // alone decides.
    const auto conPunto = [&](int edad, std::optional<double> v, std::optional<int> contacto) {
        Carro c;
        c.ultimoPunto = puntoFlota(hace(edad), v);
        if (contacto) {
            c.ultimoContactoAt = hace(*contacto);
        }
        return c;
    };
    // The contact one second ago would make this car Parado; the problem wins because there is no
    // point.
    Carro problema;
    problema.problema = QStringLiteral("GPS sin permiso");
    problema.ultimoContactoAt = hace(1);
    // The same problem on a car that has a point no longer decides, and the speed and age rules
    // apply.
    Carro problemaConPunto = conPunto(10, 4.9, 10);
    problemaConPunto.problema = QStringLiteral("GPS sin permiso");
    // 14 min 59 s and 15 min stand on either side of the limit at which a silent car counts as
    // off.
    Carro soloContacto14;
    soloContacto14.ultimoContactoAt = hace(14 * 60 + 59);
    Carro soloContacto15;
    soloContacto15.ultimoContactoAt = hace(15 * 60);

    // The order the cases pin down: a problem without a point; then movement, with a point younger
    // than 180 s at 5 km/h or more; then Parado, with contact under 15 minutes; otherwise Apagado.
    // The age shown varies too. Parado uses the point's age when there is one, so a point of 180 s
    // with a contact of 60 s reads 3 min, while Apagado uses the contact, so a point of 10 s with
    // a contact of 900 s reads 15 min.
    const struct {
        const char* caso;
        Carro carro;
        TipoDeEstado tipo;
        const char* texto;
    } casos[] = {
        {"problem without point", problema, TipoDeEstado::Problema, "GPS sin permiso"},
        {"problem with point", problemaConPunto, TipoDeEstado::Parado, "Parado · ahora"},
        {"179 s at 5.0", conPunto(179, 5.0, 179), TipoDeEstado::EnMovimiento,
         "En movimiento · 5 km/h · hace 2 min"},
        {"5.5 rounds up", conPunto(0, 5.5, 0), TipoDeEstado::EnMovimiento,
         "En movimiento · 6 km/h · ahora"},
        {"a point from the future", conPunto(-30, 40, std::nullopt), TipoDeEstado::EnMovimiento,
         "En movimiento · 40 km/h · ahora"},
        {"180 s at 5.0", conPunto(180, 5.0, 60), TipoDeEstado::Parado, "Parado · hace 3 min"},
        {"10 s at 4.9", conPunto(10, 4.9, 10), TipoDeEstado::Parado, "Parado · ahora"},
        {"fresh slow point, old contact", conPunto(10, 0, 900), TipoDeEstado::Apagado,
         "Apagado o sin señal · hace 15 min"},
        {"contact 14:59", soloContacto14, TipoDeEstado::Parado, "Parado · hace 14 min"},
        {"contact 15:00", soloContacto15, TipoDeEstado::Apagado,
         "Apagado o sin señal · hace 15 min"},
        {"nothing at all", Carro{}, TipoDeEstado::Apagado, "Apagado o sin señal · nunca habló"},
    };
    for (const auto& c : casos) {
        const EstadoDelCarro estado = estadoDelCarro(c.carro, kAhoraFlota);
        EXPECT_EQ(estado.tipo, c.tipo) << c.caso;
        EXPECT_EQ(estado.texto, QString::fromUtf8(c.texto)) << c.caso;
    }
}

TEST(FlotasEstado, AgesCountWholeUnits) {
    // Units are cut, never rounded up: 3599 s is 59 min, 86340 s (23 h 59 min) is 23 h, and 49
    // hours are 2 d. Under a minute, or in the future, it reads "ahora".
    const struct {
        qint64 segundos;
        const char* texto;
    } casos[] = {{-120, "ahora"},        {59, "ahora"},        {60, "hace 1 min"},
                 {3599, "hace 59 min"},  {86340, "hace 23 h"}, {86400, "hace 1 d"},
                 {49 * 3600, "hace 2 d"}};
    for (const auto& c : casos) {
        EXPECT_EQ(haceDelCarro(kAhoraFlota.addSecs(-c.segundos), kAhoraFlota), c.texto)
            << c.segundos;
    }
}

TEST(FlotasEstado, TimeInMotionCountsShortGapsNextToAFastPoint) {
    const auto a = [](int h, int m, int s) {
        return QDateTime(QDate(2026, 3, 9), QTime(h, m, s));
    };
    using std::chrono::minutes;
    // A gap between neighbouring points counts when it lasts at most 300 s and one of its ends is
    // fast. In the first case the stretch from 0 to 30 km/h adds 5 minutes and the next, of 360 s,
    // adds nothing. A step back in time adds zero instead of subtracting, and a point without
    // speed counts as slow.
    const struct {
        const char* caso;
        RutaDelDia ruta;
        std::chrono::milliseconds esperado;
    } casos[] = {
        {"300 s counts, 360 s does not",
         {{puntoFlota(a(10, 0, 0), 0), puntoFlota(a(10, 5, 0), 30), puntoFlota(a(10, 11, 0), 30)}},
         minutes(5)},
        {"equal times", {{puntoFlota(a(10, 0, 0), 30), puntoFlota(a(10, 0, 0), 30)}}, minutes(0)},
        {"a step back", {{puntoFlota(a(10, 5, 0), 30), puntoFlota(a(10, 1, 0), 30)}}, minutes(0)},
        {"both slow",
         {{puntoFlota(a(10, 0, 0), 4.9), puntoFlota(a(10, 1, 0), std::nullopt)}},
         minutes(0)},
        {"one point", {{puntoFlota(a(10, 0, 0), 30)}}, minutes(0)},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.ruta.enMovimiento(), c.esperado) << c.caso;
    }
}

TEST(FlotasEstado, TheDaySummaryShowsThreeFiguresOrNoRoute) {
    const QDate hoy(2026, 3, 9);
    // A single point serves as both first and last. Its seconds are cut, so 10:05:40 shows as
    // 10:05, and 12.34 km becomes "12,3".
    RutaDelDia uno{{puntoFlota(QDateTime(hoy, QTime(10, 5, 40)), 0)}, 12.34};
    EXPECT_EQ(cifrasDelDia(&uno, "Camión 1", hoy, hoy),
              (std::vector<CifraDelDia>{{"12,3 km", "hoy"},
                                        {"0 min", "en movimiento"},
                                        {"10:05 – 10:05", "primer y último punto"}}));
    // Having points, not kilometres, is what makes a route: with km at 0 the figures still appear.
    // Seen from the next day, "hoy" turns into the date.
    uno.km = 0;
    EXPECT_EQ(cifrasDelDia(&uno, "Camión 1", hoy, hoy.addDays(1)).front(),
              (CifraDelDia{"0,0 km", "9 mar"}));
    const RutaDelDia vacia;
    EXPECT_EQ(cifrasDelDia(&vacia, "Camión 1", hoy, hoy),
              (std::vector<CifraDelDia>{{"Sin recorrido", "Camión 1 · Hoy"}}));
    // A null route is accepted and treated like an empty one. An empty name still leaves the dot
    // before the day.
    EXPECT_EQ(cifrasDelDia(nullptr, "", hoy, hoy.addDays(2)),
              (std::vector<CifraDelDia>{{"Sin recorrido", " · 9 mar"}}));
    EXPECT_EQ(etiquetaDelDia(QDate(2026, 12, 1), hoy), "1 dic");
}

TEST(FlotasEstado, TheCodeIsGroupedAndTheDirectionsGoOnlyToASecureSite) {
    // A space goes in after the fourth character when more follow, so "ABCD" gets no trailing
    // space.
    const struct {
        const char* codigo;
        const char* visto;
    } codigos[] = {{"ABCD1234", "ABCD 1234"}, {"ABC", "ABC"}, {"ABCD", "ABCD"}, {"", ""}};
    for (const auto& c : codigos) {
        EXPECT_EQ(codigoAgrupado(c.codigo), c.visto) << c.codigo;
    }
    const PuntoDeRuta punto{-0.1806532, -78.4678382, {}, std::nullopt};
    // The coordinates go in with seven decimals and the comma unescaped; FullyEncoded compares the
    // link exactly as it would be sent.
    EXPECT_EQ(enlaceComoLlegar("https://www.google.com", punto).toString(QUrl::FullyEncoded),
              "https://www.google.com/maps/dir/"
              "?api=1&destination=-0.1806532,-78.4678382&travelmode=driving");
    // The base has to be https with a host and nothing else. A user name, a path, another scheme
    // or empty text gives an empty link, which callers must check for before opening it.
    for (const char* base : {"http://www.google.com", "https://x@www.google.com",
                             "https://www.google.com/otra", "javascript:alert(1)", ""}) {
        EXPECT_TRUE(enlaceComoLlegar(base, punto).isEmpty()) << base;
    }
    // The fallback message carries the same coordinates as the link, so the place can still be
    // found by hand.
    EXPECT_EQ(avisoSinComoLlegar(punto),
              "No se pudo abrir Google Maps. El carro está en -0.1806532, -78.4678382.");
}

}  // namespace
