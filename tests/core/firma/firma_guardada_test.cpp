/*
 * Tests the signature profile saved for each account and the rules that decide what the user is
 * told about its certificate. Profiles go through a real settings file as JSON, first written and
 * read back, then with fields changed one case at a time. The rest covers the reasons to refuse a
 * certificate, the warnings about expiry and holder, the day count and the matching of names.
 * Certificates are made on the spot and each "now" is counted from their own dates, so results do
 * not depend on the day of the run.
 */
#include "core/firma/firma_guardada.h"

#include "core/firma/certificado.h"
#include "core/utils/json.h"

#include "certificados_de_prueba.h"

#include <openssl/asn1.h>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 kHora = 3600;
constexpr qint64 kDia = 24 * kHora;

// A request that passes every rule: RSA, an issuer other than the subject, and a keyUsage that
// allows signing. In 03 02 06 C0 the 06 says six bits are unused, and C0 sets the first two,
// digitalSignature and nonRepudiation. Cases below change one field of it.
PedidoDeCertificado deAna() {
    PedidoDeCertificado p;
    p.emisor = {utf8(kOrg, "Autoridad"), utf8(kCn, "AC Raiz")};
    p.sujeto = {utf8(kCn, "Ana Pérez")};
    p.usoDeLlave = QByteArray::fromHex("030206C0");
    return p;
}

// The day of an instant as an independent reading gives it.
QString dia(const QDateTime& instante) {
    return instante.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

class Preferencias : public ::testing::Test {
protected:
    QSettings& abrir() {
        // A second call destroys the earlier object, so references from previous calls become
        // invalid.
        prefs_.emplace(carpeta_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        return *prefs_;
    }

    // Declared before `prefs_` so that the settings, which write pending changes when destroyed,
    // go while their folder still exists.
    QTemporaryDir carpeta_;
    std::optional<QSettings> prefs_;
};

TEST_F(Preferencias, ElPerfilVuelveComoSeGuardoYCadaCuentaTieneElSuyo) {
    const QByteArray ana = certificadoDePrueba(deAna());
    // Not DER on purpose: reading a profile back requires only the first certificate to parse, and
    // the others just have to be valid Base64 text.
    const QByteArray entidad("segundo certificado");
    const FirmaGuardada conMarca(QStringLiteral("ab01"), {ana, entidad}, false, false,
                                 ProteccionDeFirma::pin, QStringLiteral("sal-1"));
    const FirmaGuardada sinMarca(QStringLiteral("cd02"), {ana}, true, true,
                                 ProteccionDeFirma::huella);
    {
        // Lives in its own block so that this reference ends before the reset below destroys the
        // object.
        QSettings& prefs = abrir();
        conMarca.guardarPara(prefs, QStringLiteral("7"));
        sinMarca.guardarPara(prefs, QStringLiteral("8"));
        // The whole text is compared, order of keys included. `marcaDelPin` is written only when
        // there is one, as account 8 shows.
        EXPECT_EQ(prefs.value("firma.aparato.7").toString().toStdString(),
                  R"({"alias":"ab01","cadena":[")" + ana.toBase64().toStdString() + R"(",")" +
                      entidad.toBase64().toStdString() +
                      R"("],"enHardware":false,"automatica":false,"proteccion":"pin",)"
                      R"("marcaDelPin":"sal-1"})");
        EXPECT_EQ(prefs.value("firma.aparato.8").toString().toStdString(),
                  R"({"alias":"cd02","cadena":[")" + ana.toBase64().toStdString() +
                      R"("],"enHardware":true,"automatica":true,"proteccion":"huella"})");
    }
    prefs_.reset();

    // Read again from the file, as after a restart.
    QSettings& prefs = abrir();
    EXPECT_EQ(FirmaGuardada::de(prefs, QStringLiteral("7")), conMarca);
    EXPECT_EQ(FirmaGuardada::de(prefs, QStringLiteral("8")), sinMarca);
    EXPECT_EQ(FirmaGuardada::de(prefs, QStringLiteral("9")), std::nullopt);

    FirmaGuardada::olvidar(prefs, QStringLiteral("7"));
    EXPECT_EQ(FirmaGuardada::de(prefs, QStringLiteral("7")), std::nullopt);
    EXPECT_EQ(FirmaGuardada::de(prefs, QStringLiteral("8")), sinMarca);

    const FirmanteDelAparato firmante = sinMarca.firmante();
    EXPECT_EQ(firmante.alias, "cd02");
    EXPECT_EQ(firmante.cadena, QList<QByteArray>{ana});
    EXPECT_EQ(sinMarca.certificado().titular(), "Ana Pérez");
}

// What a readable profile should give. The defaults stand for fields that are missing or have the
// wrong type.
struct Leido {
    bool automatica;
    ProteccionDeFirma proteccion;
    std::optional<QString> marcaDelPin = std::nullopt;
    bool enHardware = false;
};

TEST_F(Preferencias, LecturaDeLoQueHayaGuardado) {
    const std::string ana = certificadoDePrueba(deAna()).toBase64().toStdString();
    // The least a case starts from. Each one edits a fresh copy, so changes do not pile up.
    const Json base = {{"alias", "ab01"}, {"cadena", Json::array({ana})}, {"proteccion", "pin"}};
    using Cambio = std::function<void(Json&)>;
    const auto sin = [](const char* clave) {
        return [clave](Json& j) {
            j.erase(clave);
        };
    };
    const auto con = [](const char* clave, Json valor) {
        return [clave, valor](Json& j) {
            j[clave] = valor;
        };
    };
    // Only the alias and the chain can make a profile unreadable; other fields fall back.
    // `automatica` is true unless it is exactly false, so 0 leaves it true. When `proteccion` is
    // text it decides alone, and anything but "huella" means PIN. When it is null or absent,
    // `pedirHuella` decides, and only an exact true means fingerprint.
    const struct {
        const char* caso;
        std::vector<Cambio> cambios;
        std::optional<Leido> esperado;
        const char* texto = nullptr;  // stored as is instead of the JSON
    } casos[] = {
        {"sin automatica", {}, Leido{true, ProteccionDeFirma::pin}},
        {"automatica falsa", {con("automatica", false)}, Leido{false, ProteccionDeFirma::pin}},
        {"automatica no booleana", {con("automatica", 0)}, Leido{true, ProteccionDeFirma::pin}},
        {"proteccion huella",
         {con("proteccion", "huella")},
         Leido{true, ProteccionDeFirma::huella}},
        {"proteccion otra",
         {con("proteccion", "otra"), con("pedirHuella", true)},
         Leido{true, ProteccionDeFirma::pin}},
        {"proteccion nula y pedirHuella",
         {con("proteccion", nullptr), con("pedirHuella", true)},
         Leido{true, ProteccionDeFirma::huella}},
        {"sin proteccion ni pedirHuella", {sin("proteccion")}, Leido{true, ProteccionDeFirma::pin}},
        {"pedirHuella no booleano",
         {sin("proteccion"), con("pedirHuella", "si")},
         Leido{true, ProteccionDeFirma::pin}},
        {"marca y hardware",
         {con("marcaDelPin", "sal"), con("enHardware", true)},
         Leido{true, ProteccionDeFirma::pin, QStringLiteral("sal"), true}},
        {"marca que no es texto",
         {con("marcaDelPin", 5), con("enHardware", 1)},
         Leido{true, ProteccionDeFirma::pin}},
        {"cadena vacia", {con("cadena", Json::array())}, std::nullopt},
        {"sin cadena", {sin("cadena")}, std::nullopt},
        {"Base64 no valido", {con("cadena", Json::array({"no es base64!"}))}, std::nullopt},
        {"primero que no es DER",
         {con("cadena", Json::array({"bm8gZXMgREVS", ana}))},
         std::nullopt},
        {"certificado que no es texto", {con("cadena", Json::array({ana, 5}))}, std::nullopt},
        {"alias que no es texto", {con("alias", 5)}, std::nullopt},
        {"sin alias", {sin("alias")}, std::nullopt},
        {"JSON roto", {}, std::nullopt, R"({"alias": "ab01", )"},
        {"lista en vez de objeto", {}, std::nullopt, "[]"},
    };
    QSettings& prefs = abrir();
    for (const auto& c : casos) {
        Json json = base;
        for (const Cambio& cambio : c.cambios) {
            cambio(json);
        }
        prefs.setValue("firma.aparato.1",
                       c.texto ? QString::fromUtf8(c.texto) : QString::fromStdString(json.dump()));
        const std::optional<FirmaGuardada> leido = FirmaGuardada::de(prefs, QStringLiteral("1"));
        // Has to stop the test on a mismatch, since the lines below read `esperado` whenever a
        // profile was read.
        ASSERT_EQ(leido.has_value(), c.esperado.has_value()) << c.caso;
        if (leido) {
            EXPECT_EQ(leido->alias, "ab01") << c.caso;
            EXPECT_EQ(leido->automatica, c.esperado->automatica) << c.caso;
            EXPECT_EQ(leido->proteccion, c.esperado->proteccion) << c.caso;
            EXPECT_EQ(leido->marcaDelPin, c.esperado->marcaDelPin) << c.caso;
            EXPECT_EQ(leido->enHardware, c.esperado->enHardware) << c.caso;
        }
    }
}

TEST(FirmaGuardada, CopiaConCambiaSoloLoDado) {
    const FirmaGuardada perfil(QStringLiteral("ab01"), {"der"}, true, true,
                               ProteccionDeFirma::huella, QStringLiteral("sal-1"));
    EXPECT_EQ(perfil.copiaCon({}), perfil);
    // A false that was given counts as a change; only fields left out keep their value.
    EXPECT_EQ(perfil.copiaCon({.automatica = false}),
              FirmaGuardada("ab01", {"der"}, true, false, ProteccionDeFirma::huella, "sal-1"));
    EXPECT_EQ(perfil.copiaCon(
                  {.marcaDelPin = QStringLiteral("sal-2"), .proteccion = ProteccionDeFirma::pin}),
              FirmaGuardada("ab01", {"der"}, true, true, ProteccionDeFirma::pin, "sal-2"));
    const FirmaGuardada sinMarca("ab01", {"der"}, false, true, ProteccionDeFirma::pin);
    EXPECT_EQ(sinMarca.copiaCon({.proteccion = ProteccionDeFirma::huella}).marcaDelPin,
              std::nullopt);
}

TEST(MotivoParaNoCargar, LaPrimeraReglaQueSeAplica) {
    PedidoDeCertificado curva = deAna();
    curva.llave = PedidoDeCertificado::Llave::ec;
    PedidoDeCertificado propio = deAna();
    // Each test certificate is signed with the key it carries, so the signature does not set this
    // case apart: equal issuer and subject do.
    propio.sujeto = propio.emisor;
    PedidoDeCertificado paraCifrar = deAna();
    // 0x20 is the third bit, keyEncipherment, so neither signing use is present. Further down,
    // 0x40 alone is nonRepudiation, which is enough, and a certificate with no keyUsage is
    // accepted too.
    paraCifrar.usoDeLlave = QByteArray::fromHex("03020520");
    PedidoDeCertificado sinUsos = deAna();
    sinUsos.usoDeLlave.reset();
    PedidoDeCertificado noRepudio = deAna();
    noRepudio.usoDeLlave = QByteArray::fromHex("03020640");

    const QByteArray ana = certificadoDePrueba(deAna());
    // Dates as OpenSSL reads them, so a mistake in the project's own date reading cannot hide in
    // the expected values. The expiry cases stand one second outside each end.
    const QDateTime desde = desdeSegunOpenSsl(ana);
    const QDateTime hasta = hastaSegunOpenSsl(ana);
    const QDateTime ahora = desde.addSecs(kDia);
    const struct {
        const char* caso;
        QByteArray der;
        QDateTime ahora;
        std::optional<QString> motivo;
    } casos[] = {
        {"curva eliptica y propio", certificadoDePrueba(curva), ahora,
         "Esta firma no es de tipo RSA, y por ahora solo se firma con RSA (las de las entidades "
         "de Ecuador lo son). Escríbenos si te pasa."},
        {"hecho por su dueño", certificadoDePrueba(propio), ahora,
         "Este certificado lo hizo su propio dueño, no una entidad de certificación: no vale como "
         "firma electrónica."},
        {"solo para cifrar", certificadoDePrueba(paraCifrar), ahora,
         "Este certificado no está hecho para firmar documentos."},
        {"sin usos", certificadoDePrueba(sinUsos), ahora, std::nullopt},
        {"solo no repudio", certificadoDePrueba(noRepudio), ahora, std::nullopt},
        {"vigente", ana, ahora, std::nullopt},
        {"vencido", ana, hasta.addSecs(1),
         "Esta firma venció el " + dia(hasta) + ". Renuévala en AC Raiz y carga la nueva."},
        {"todavia no vale", ana, desde.addSecs(-1), "Esta firma vale desde el " + dia(desde) + "."},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(motivoParaNoCargar(CertificadoFirma::leer(c.der), c.ahora), c.motivo) << c.caso;
    }
}

TEST(AvisosDeLaFirma, VencimientoYTitularConElAhoraDado) {
    const CertificadoFirma ana = CertificadoFirma::leer(certificadoDePrueba(deAna()));
    const QDateTime hasta = ana.hasta();
    const QString vence = "Vence el " + dia(hasta) + " (%1). Renuévala a tiempo en AC Raiz.";
    const QString vencio =
        "Venció el " + dia(hasta) + ": ya no firma. Renuévala en AC Raiz y carga la nueva.";
    const QString deOtro =
        "La firma es de Ana Pérez, y tu nombre en Velarix es Luis Mora. Así no firma nada: pide "
        "que corrijan tu nombre o carga tu propia firma.";
    // Days are whole days left: 30 days and an hour count as 30 and warn, 31 do not, and 20 hours
    // count as 0, "hoy". A negative `antes` is a moment after expiry. The expiry notice comes
    // before the one about the name. The name is trimmed before it is shown, and a blank one is
    // not compared.
    const struct {
        const char* caso;
        qint64 antes;  // seconds before `hasta`
        std::optional<QString> nombre;
        QStringList avisos;
    } casos[] = {
        {"30 dias y una hora", 30 * kDia + kHora, std::nullopt, {vence.arg("en 30 días")}},
        {"31 dias", 31 * kDia, std::nullopt, {}},
        {"un dia y una hora", kDia + kHora, std::nullopt, {vence.arg("mañana")}},
        {"20 horas", 20 * kHora, std::nullopt, {vence.arg("hoy")}},
        {"vencida", -kHora, std::nullopt, {vencio}},
        {"vencida y de otro", -kHora, QStringLiteral(" Luis Mora "), {vencio, deOtro}},
        {"por vencer y de otro",
         2 * kDia,
         QStringLiteral("Luis Mora"),
         {vence.arg("en 2 días"), deOtro}},
        {"de la misma persona", 100 * kDia, QStringLiteral("Dra. Ana Perez"), {}},
        {"nombre en blanco", 100 * kDia, QStringLiteral("  "), {}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(avisosDeLaFirma(ana, hasta.addSecs(-c.antes), c.nombre), c.avisos) << c.caso;
    }
}

TEST(DiasParaVencer, TruncaHaciaCeroYLaFechaEsElDiaLocal) {
    const CertificadoFirma ana = CertificadoFirma::leer(certificadoDePrueba(deAna()));
    const QDateTime hasta = ana.hasta();
    // Zero covers almost a day on both sides of the expiry, so the count alone cannot tell whether
    // a certificate has expired.
    EXPECT_EQ(diasParaVencer(ana, hasta.addSecs(-23 * kHora)), 0);
    EXPECT_EQ(diasParaVencer(ana, hasta.addSecs(-25 * kHora)), 1);
    EXPECT_EQ(diasParaVencer(ana, hasta.addSecs(23 * kHora)), 0);
    EXPECT_EQ(diasParaVencer(ana, hasta.addSecs(25 * kHora)), -1);

    EXPECT_EQ(fechaDeFirma(QDateTime(QDate(2026, 3, 5), QTime(23, 59))), "05/03/2026");
    // Local midnight given in UTC has to return to the local day, whatever the zone. Below, day
    // and month have two digits but the year is not padded.
    EXPECT_EQ(fechaDeFirma(QDateTime(QDate(2026, 3, 5), QTime(0, 0)).toUTC()), "05/03/2026");
    EXPECT_EQ(fechaDeFirma(QDateTime(QDate(987, 11, 30), QTime(12, 0))), "30/11/987");
}

TEST(CoincideTitular, PalabrasDelNombreEntreLasDelTitular) {
    // Every word of the name must be a whole word of the holder's, in any order, and at least two
    // different ones are needed. "Dr. Ana" fails because the title does not count, and "Ana Pere"
    // because a prefix is not a match.
    const struct {
        const char* nombre;
        const char* titular;
        bool coincide;
    } casos[] = {
        {"Dra. Ana de la Pérez", "ANA MARIA PEREZ LOPEZ", true},
        {"Pérez Ana Ana", "ANA MARIA PEREZ LOPEZ", true},
        {"Ana", "ANA MARIA PEREZ LOPEZ", false},
        {"Dr. Ana", "ANA MARIA PEREZ LOPEZ", false},
        {"Ana Pere", "ANA MARIA PEREZ LOPEZ", false},
        {"Ana Lopez Mora", "ANA MARIA PEREZ LOPEZ", false},
        {"", "", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(coincideTitular(c.nombre, c.titular), c.coincide) << c.nombre;
    }
    // Accents and case are removed, and hyphens, apostrophes and tabs split words. The title, the
    // "y", the lone "O" and "3a" leave nothing behind.
    EXPECT_EQ(_palabrasDeNombre("Lic. José-María  Núñez y O'Brien\tÇelik 3a"),
              (QStringList{"jose", "maria", "nunez", "brien", "celik"}));
}

}  // namespace
