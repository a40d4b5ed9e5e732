#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QUrl;

// Explicit encoders for request paths and queries; QUrlQuery's defaults match neither rule.

// application/x-www-form-urlencoded: ALPHA, DIGIT and "-._~" stay, a blank becomes "+",
// everything else ("*" included) is %XX of its UTF-8 bytes with upper-case hex.
QString codificarFormulario(QStringView texto);

// RFC 3986: only the unreserved ALPHA, DIGIT and "-._~" stay, everything else is %XX.
QString codificarRfc3986(QStringView texto);

// A query built pair by pair, in order, rendered in form encoding: "a=1&b=x+y". Nothing is
// skipped; an empty value renders as "a=".
class Consulta {
public:
    Consulta() = default;
    Consulta(std::initializer_list<std::pair<QString, QString>> pares);

    Consulta& agregar(QString clave, QString valor);

    bool vacia() const { return pares_.empty(); }
    QString texto() const;

private:
    std::vector<std::pair<QString, QString>> pares_;
};

// What a request whose path lacks an id fails with, before anything is sent or queued.
inline constexpr const char* kFaltaElIdentificador =
    "Falta el identificador: no se envió nada al servidor.";

// A request path whose every added segment is percent-encoded as one segment: "/", "?", "#"
// and "%" inside it are encoded, so a segment can never split the path. A segment "." or ".."
// becomes "%2E" / "%2E%2E"; see tieneSegmentoDePunto() and segmentoQueLaRedCambia() for why
// that alone is not enough. An empty segment throws ApiException (kFaltaElIdentificador).
//   Ruta("/api/admin/pacientes").segmento(id).segmento(u"archivos").texto()
class Ruta {
public:
    // `base` is taken as written: it is the program's own text, never data.
    explicit Ruta(QString base = {});

    Ruta& segmento(QStringView valor);

    const QString& texto() const { return texto_; }
    // The path followed by "?" and the query; the bare path when the query is empty.
    QString conConsulta(const Consulta& consulta) const;

private:
    QString texto_;
};

// True when a segment of the path (before any "?" or "#"), once percent-decoded, is "." or "..".
// QUrl decodes "%2E" and the network stack drops dot-segments before sending, so such a path
// would reach another resource: the request has to be refused, not sent.
bool tieneSegmentoDePunto(QStringView ruta);

// The first segment of the address's path that the network stack would drop or change on
// sending, decoded; none when the path goes out as written. Qt 6.4 normalises the path it sends
// and, besides "." and "..", drops a segment of a dot and one more character as QUrl holds it
// decoded: ".a", ".ñ", ". ", ".€" go, while ".%" (kept as "%25"), ".@" (kept encoded) and
// ".😀" (two UTF-16 units) stay. QUrl decodes "%2E" first, so no encoding saves the dot: such a
// request has to be refused.
std::optional<QString> segmentoQueLaRedCambia(const QUrl& url);
