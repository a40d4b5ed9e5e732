/*
 * Drives the demo server's fleet endpoints as a signed-in fleet user and checks that the sample
 * data reads as if it were live. The fixture loads the sample data, signs in and keeps the token
 * that its request helper sends along. One test compares positions and routes with the clock, and
 * the other makes a pairing code and unlinks a car, reading the list again after the change.
 */
#include "servidor_demo_prueba.h"

#include <QDate>
#include <QDateTime>

#include <cstdlib>

namespace {

// The fleet as of now: the cars' news and today's route end about now, another day keeps its
// hours, a code is given out and an unlinked car shows so on the next read.
class FlotaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("flota@marvessa.ec");
    }

    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/flotas/" + ruta, cuerpo, token_);
    }
    // Fetches the whole list on each call, so a change made by the request before it shows. An
    // unknown id gives a null Json.
    Json radio(const std::string& id) {
        const Recibida leidos = con("GET", "radios");
        EXPECT_EQ(leidos.status, 200) << leidos.cuerpo.dump();
        for (const Json& r : leidos.cuerpo.value("radios", Json::array())) {
            if (r.value("id", "") == id) {
                return r;
            }
        }
        return nullptr;
    }

    QByteArray token_;
};

TEST_F(FlotaDemoTest, TheCarsAndTodaysRouteAreReadAsOfNow) {
    // Taken before the request, so the check against 0 also asks that the last point not lie after
    // this moment; 120'000 ms is two minutes.
    const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
    const Json enMarcha = radio("tv-r-1");
    const qint64 punto = enMarcha["ultimoPunto"]["t"].get<qint64>();
    EXPECT_LT(ahora - punto, 120'000);
    EXPECT_GE(ahora - punto, 0);
    const QDateTime contacto = QDateTime::fromString(
        QString::fromStdString(enMarcha["ultimoContactoAt"].get<std::string>()), Qt::ISODateWithMs);
    EXPECT_LT(contacto.msecsTo(QDateTime::currentDateTime()), 120'000);
    EXPECT_TRUE(radio("tv-r-4")["ultimoPunto"].is_null());
    EXPECT_FALSE(radio("tv-r-5")["bajaAt"].is_null());

    const QString hoy = QDate::currentDate().toString(Qt::ISODate);
    const Json deHoy = con("GET", "radios/tv-r-1/ruta?dia=" + hoy).cuerpo;
    // An ASSERT rather than an EXPECT, because back() on an empty array below would be undefined.
    ASSERT_EQ(deHoy["puntos"].size(), 300u);
    // Both moved to the moment each answer was made.
    EXPECT_LT(std::abs(deHoy["puntos"].back()["t"].get<qint64>() - punto), 2000);
    const QString ayer = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const Json deAyer = con("GET", "radios/tv-r-1/ruta?dia=" + ayer).cuerpo;
    ASSERT_EQ(deAyer["puntos"].size(), 300u);
    const QDateTime ultimo =
        QDateTime::fromMSecsSinceEpoch(deAyer["puntos"].back()["t"].get<qint64>());
    // Yesterday's points must still fall on yesterday's local date, unlike today's route, which
    // moves with the clock.
    EXPECT_EQ(ultimo.date(), QDate::currentDate().addDays(-1));

    EXPECT_EQ(con("GET", "radios/tv-r-3/ruta?dia=" + hoy).cuerpo,
              Json::parse(R"({"puntos":[],"km":0})"));
    EXPECT_EQ(con("GET", "radios/nadie/ruta?dia=" + hoy).status, 404);
    EXPECT_EQ(con("GET", "radios/tv-r-1/ruta").status, 400);
}

TEST_F(FlotaDemoTest, ACodeIsGivenOutAndAnUnlinkedCarShowsSo) {
    const Recibida codigo = con("POST", "codigos", {{"nombre", "Camión 6"}});
    ASSERT_EQ(codigo.status, 200);
    EXPECT_EQ(codigo.cuerpo["codigo"].get<std::string>().size(), 8u);
    const QDateTime caduca = QDateTime::fromString(
        QString::fromStdString(codigo.cuerpo["caducaAt"].get<std::string>()), Qt::ISODateWithMs);
    // More than 840 seconds must be left.
    EXPECT_GT(QDateTime::currentDateTime().secsTo(caduca), 14 * 60);
    EXPECT_EQ(con("POST", "codigos", {{"nombre", ""}}).status, 422);

    EXPECT_TRUE(radio("tv-r-2")["bajaAt"].is_null());
    EXPECT_EQ(con("POST", "radios/tv-r-2/baja").status, 200);
    EXPECT_FALSE(radio("tv-r-2")["bajaAt"].is_null());
    // Unlinking succeeds once: a second try is a conflict, while an unknown car is a 404.
    EXPECT_EQ(con("POST", "radios/tv-r-2/baja").status, 409);
    EXPECT_EQ(con("POST", "radios/nadie/baja").status, 404);
}

}  // namespace
