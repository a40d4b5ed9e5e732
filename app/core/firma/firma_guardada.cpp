/*
 * Stores one signature profile per account as JSON text in the preferences, and decides whether a
 * certificate may sign and what to warn about. Reading goes through leerPerfil, which yields a
 * complete profile or nothing, so the rest of the code can rely on a first certificate that was
 * read once. The checks are free functions that take the current time as an argument and touch no
 * stored state. The holder check compares words reduced by _palabrasDeNombre on both sides.
 */
#include "core/firma/firma_guardada.h"

#include "core/firma/certificado.h"
#include "core/offline/reglas_receta.h"
#include "core/utils/json.h"
#include "core/utils/registro.h"

#include <QSet>
#include <QSettings>

#include <utility>

namespace {

constexpr qint64 kMsPorDia = 86'400'000;

// Strict about alias and chain, without which nothing can be signed, and lenient about the rest,
// which falls back to a default. One bad chain element rejects the whole profile rather than
// shortening the chain.
std::optional<FirmaGuardada> leerPerfil(const QString& texto) {
    const std::optional<Json> json = parsear(texto.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const Json& alias = miembro(*json, "alias");
    const Json& cadenaJson = miembro(*json, "cadena");
    if (!alias.is_string() || !cadenaJson.is_array() || cadenaJson.empty()) {
        return std::nullopt;
    }
    QList<QByteArray> cadena;
    for (const Json& elemento : cadenaJson) {
        if (!elemento.is_string()) {
            return std::nullopt;
        }
        // Without the abort option, Qt skips invalid characters and would return different bytes
        // instead of an error.
        auto der =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(elemento.get<std::string>()),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!der) {
            return std::nullopt;
        }
        cadena.append(*der);
    }
    const Json& proteccionJson = miembro(*json, "proteccion");
    ProteccionDeFirma proteccion = ProteccionDeFirma::pin;
    // "proteccion" decides whenever it is present; "pedirHuella" counts only when it is null. So
    // "pin" together with a true pedirHuella stays pin, and an unknown text is pin too.
    if (proteccionJson == "huella" ||
        (proteccionJson.is_null() && miembro(*json, "pedirHuella") == true)) {
        proteccion = ProteccionDeFirma::huella;
    }
    const Json& marca = miembro(*json, "marcaDelPin");
    // The two flags default in opposite directions: enHardware is on only for an exact true,
    // automatica is off only for an exact false.
    FirmaGuardada perfil(
        QString::fromStdString(alias.get<std::string>()), cadena,
        miembro(*json, "enHardware") == true, miembro(*json, "automatica") != false, proteccion,
        marca.is_string() ? std::optional(QString::fromStdString(marca.get<std::string>()))
                          : std::nullopt);
    // Run for its exception alone. It reads just the first certificate; the others have only
    // passed the Base64 decoding.
    try {
        perfil.certificado();
    } catch (const DerNoValido&) {
        return std::nullopt;
    }
    return perfil;
}

// Entries must be lower case and without accents, because they are compared with words that are
// already folded.
const QSet<QString>& palabrasQueNoCuentan() {
    static const QSet<QString> kPalabras{
        // Joining words.
        "de", "del", "la", "las", "los", "y", "da", "do", "dos", "van", "von",
        // Titles.
        "dr", "dra", "doctor", "doctora", "md", "lic", "licda", "odont", "obst", "mg", "msc", "phd",
        "esp"};
    return kPalabras;
}

}  // namespace

FirmaGuardada::FirmaGuardada(QString alias, QList<QByteArray> cadena, bool enHardware,
                             bool automatica, ProteccionDeFirma proteccion,
                             std::optional<QString> marcaDelPin)
    : alias(std::move(alias)),
      cadena(std::move(cadena)),
      enHardware(enHardware),
      automatica(automatica),
      proteccion(proteccion),
      marcaDelPin(std::move(marcaDelPin)) {}

QString FirmaGuardada::clave_(const QString& cuenta) {
    return QStringLiteral("firma.aparato.") + cuenta;
}

std::optional<FirmaGuardada> FirmaGuardada::de(QSettings& preferencias, const QString& cuenta) {
    const QVariant valor = preferencias.value(clave_(cuenta));
    // A missing key gives an invalid QVariant, so an account without a profile leaves here
    // silently; only text that cannot be read is logged, without its content.
    if (preferencias.status() != QSettings::NoError || valor.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    std::optional<FirmaGuardada> perfil = leerPerfil(valor.toString());
    if (!perfil) {
        qCInfo(lcStorage) << "El perfil de firma guardado no se pudo leer; se toma como ausente.";
    }
    return perfil;
}

// Base64 because JSON strings cannot carry raw DER: the bytes 30 82 become "MII=". An absent PIN
// mark is left out and reads back as absent.
void FirmaGuardada::guardarPara(QSettings& preferencias, const QString& cuenta) const {
    Json cadenaJson = Json::array();
    for (const QByteArray& der : cadena) {
        cadenaJson.push_back(der.toBase64().toStdString());
    }
    Json json = Json::object();
    json["alias"] = alias.toStdString();
    json["cadena"] = std::move(cadenaJson);
    json["enHardware"] = enHardware;
    json["automatica"] = automatica;
    json["proteccion"] = proteccion == ProteccionDeFirma::huella ? "huella" : "pin";
    if (marcaDelPin) {
        json["marcaDelPin"] = marcaDelPin->toStdString();
    }
    preferencias.setValue(clave_(cuenta), QString::fromStdString(json.dump()));
}

void FirmaGuardada::olvidar(QSettings& preferencias, const QString& cuenta) {
    // Only the stored profile goes; the certificate and key in the device's store are removed by
    // FirmaDelAparato::quitar.
    preferencias.remove(clave_(cuenta));
}

// An automatica holding false is a change, not an empty field: value_or returns that false even
// when the current value is true.
FirmaGuardada FirmaGuardada::copiaCon(const Cambios& cambios) const {
    return FirmaGuardada(alias, cadena, enHardware, cambios.automatica.value_or(automatica),
                         cambios.proteccion.value_or(proteccion),
                         cambios.marcaDelPin ? cambios.marcaDelPin : marcaDelPin);
}

CertificadoFirma FirmaGuardada::certificado() const {
    return CertificadoFirma::leer(cadena.value(0));
}

FirmanteDelAparato FirmaGuardada::firmante() const {
    return FirmanteDelAparato(alias, cadena);
}

// The first reason found wins, so the order matters: an expired certificate that is not RSA is
// told about its type, not to renew it. Both ends of the validity period are inclusive.
std::optional<QString> motivoParaNoCargar(const CertificadoFirma& certificado,
                                          const QDateTime& ahora) {
    if (!certificado.esRsa()) {
        return QStringLiteral(
            "Esta firma no es de tipo RSA, y por ahora solo se firma con RSA (las de las "
            "entidades de Ecuador lo son). Escríbenos si te pasa.");
    }
    if (certificado.hechoPorCualquiera()) {
        return QStringLiteral(
            "Este certificado lo hizo su propio dueño, no una entidad de certificación: no vale "
            "como firma electrónica.");
    }
    // A certificate that states no usages passes; one that states them needs at least one of the
    // two.
    if (const auto& usos = certificado.usos(); usos && !usos->firmaDigital && !usos->noRepudio) {
        return QStringLiteral("Este certificado no está hecho para firmar documentos.");
    }
    if (ahora > certificado.hasta()) {
        return QStringLiteral("Esta firma venció el ") + fechaDeFirma(certificado.hasta()) +
               QStringLiteral(". Renuévala en ") + certificado.entidad() +
               QStringLiteral(" y carga la nueva.");
    }
    if (ahora < certificado.desde()) {
        return QStringLiteral("Esta firma vale desde el ") + fechaDeFirma(certificado.desde()) +
               QLatin1Char('.');
    }
    return std::nullopt;
}

QString fechaDeFirma(const QDateTime& instante) {
    // The conversion comes before the date is taken because it can change the day: 03:00 UTC on 5
    // March is still 04/03 at UTC-5.
    const QDate dia = instante.toLocalTime().date();
    return QStringLiteral("%1/%2/%3")
        .arg(dia.day(), 2, 10, QLatin1Char('0'))
        .arg(dia.month(), 2, 10, QLatin1Char('0'))
        .arg(dia.year());
}

// Counts full 24-hour spans: 47 hours are 169,200,000 ms, which gives 1. One hour past the end
// also gives 0, so callers must test for expiry separately.
int diasParaVencer(const CertificadoFirma& certificado, const QDateTime& ahora) {
    return int(ahora.msecsTo(certificado.hasta()) / kMsPorDia);
}

QStringList avisosDeLaFirma(const CertificadoFirma& certificado, const QDateTime& ahora,
                            const std::optional<QString>& nombre) {
    QStringList avisos;
    const QString hasta = fechaDeFirma(certificado.hasta());
    // Tested before the day count, which cannot tell just expired from about to expire. At the
    // exact end instant the certificate is still valid and the text says "hoy".
    if (ahora > certificado.hasta()) {
        avisos.append(QStringLiteral("Venció el ") + hasta +
                      QStringLiteral(": ya no firma. Renuévala en ") + certificado.entidad() +
                      QStringLiteral(" y carga la nueva."));
    } else if (const int dias = diasParaVencer(certificado, ahora); dias <= 30) {
        const QString cuando = dias == 0   ? QStringLiteral("hoy")
                               : dias == 1 ? QStringLiteral("mañana")
                                           : QStringLiteral("en %1 días").arg(dias);
        avisos.append(QStringLiteral("Vence el ") + hasta + QStringLiteral(" (") + cuando +
                      QStringLiteral("). Renuévala a tiempo en ") + certificado.entidad() +
                      QLatin1Char('.'));
    }
    const QString limpio = nombre.value_or(QString()).trimmed();
    // A blank or absent name skips this check. A name with a single usable word does not match and
    // so brings the warning.
    if (!limpio.isEmpty() && !coincideTitular(limpio, certificado.titular())) {
        avisos.append(
            QStringLiteral("La firma es de ") + certificado.titular() +
            QStringLiteral(", y tu nombre en Velarix es ") + limpio +
            QStringLiteral(". Así no firma nada: pide que corrijan tu nombre o carga tu propia "
                           "firma."));
    }
    return avisos;
}

// The test runs one way: "juan perez" matches the holder "juan carlos perez mora", but not the
// reverse. Fewer than two words never match, since one given name would fit too many holders.
bool coincideTitular(const QString& nombre, const QString& titular) {
    const QStringList palabras = _palabrasDeNombre(nombre);
    if (palabras.size() < 2) {
        return false;
    }
    const QStringList delTitular = _palabrasDeNombre(titular);
    const QSet<QString> conjunto(delTitular.begin(), delTitular.end());
    for (const QString& palabra : palabras) {
        if (!conjunto.contains(palabra)) {
            return false;
        }
    }
    return true;
}

// Folding comes first, then everything outside a to z becomes a separator, so a hyphen or
// apostrophe splits a word. From "dra. ana de la o" only "ana" is left: "dra", "de" and "la" are
// in the list and "o" is too short.
QStringList _palabrasDeNombre(const QString& texto) {
    QString llano = sinTildes(texto);
    for (QChar& c : llano) {
        if (!(c >= u'a' && c <= u'z') && !c.isSpace()) {
            c = u' ';
        }
    }
    QStringList palabras;
    const QStringList piezas = llano.simplified().split(u' ', Qt::SkipEmptyParts);
    for (const QString& palabra : piezas) {
        if (palabra.size() >= 2 && !palabrasQueNoCuentan().contains(palabra)) {
            palabras.append(palabra);
        }
    }
    return palabras;
}
