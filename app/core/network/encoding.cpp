/*
 * Encodes texts into queries and path segments, and detects paths that would not leave as written.
 * The two public encoders share codificar() and differ only in the blank; Consulta builds on the
 * form one and Ruta on the RFC 3986 one. Ruta stops an empty segment while the path is built, and
 * the two checks at the end look at a finished path or address, where dot-segments can still
 * appear.
 */
#include "core/network/encoding.h"

#include "core/errors/api_exception.h"

#include <QByteArray>
#include <QUrl>

namespace {

// The unreserved characters of RFC 3986; both encoders keep exactly these.
bool esNoReservado(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// What Qt's HTTP layer sends is the path in its NormalizePathSegments form.
bool laRedLaCambia(const QUrl& url) {
    return url.path(QUrl::FullyEncoded | QUrl::NormalizePathSegments) !=
           url.path(QUrl::FullyEncoded);
}

// Works on UTF-8 bytes, not characters, so one letter may give several escapes: "ñ" is C3 B1 and
// becomes "%C3%B1". With `blancoComoMas` a blank is "+", and a real "+" still goes out as "%2B",
// so the two stay apart.
QString codificar(QStringView texto, bool blancoComoMas) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = texto.toUtf8();
    QString salida;
    salida.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (blancoComoMas && c == ' ') {
            salida += u'+';
        } else if (byte < 0x80 && esNoReservado(c)) {
            salida += QLatin1Char(c);
        } else {
            salida += u'%';
            salida += QLatin1Char(kHex[byte >> 4]);
            salida += QLatin1Char(kHex[byte & 0x0F]);
        }
    }
    return salida;
}

}  // namespace

QString codificarFormulario(QStringView texto) {
    return codificar(texto, true);
}

QString codificarRfc3986(QStringView texto) {
    return codificar(texto, false);
}

Consulta::Consulta(std::initializer_list<std::pair<QString, QString>> pares) : pares_(pares) {}

Consulta& Consulta::agregar(QString clave, QString valor) {
    pares_.emplace_back(std::move(clave), std::move(valor));
    return *this;
}

// Keys and values are both encoded, so a bare "&" or "=" in the result is always a separator. Even
// an empty pair writes "=", so the text is empty only before the first pair.
QString Consulta::texto() const {
    QString salida;
    for (const auto& [clave, valor] : pares_) {
        if (!salida.isEmpty()) {
            salida += u'&';
        }
        salida += codificarFormulario(clave) + u'=' + codificarFormulario(valor);
    }
    return salida;
}

// segmento() writes its own "/" first, so "/api/x/" plus "7" must not give "/api/x//7".
Ruta::Ruta(QString base) : texto_(std::move(base)) {
    while (texto_.endsWith(u'/')) {
        texto_.chop(1);
    }
}

Ruta& Ruta::segmento(QStringView valor) {
    // "/api/admin/faqs/" + nothing may reach the whole collection on the server.
    if (valor.isEmpty()) {
        throw ApiException(QString::fromUtf8(kFaltaElIdentificador), std::nullopt,
                           ApiErrorType::unknown);
    }
    texto_ += u'/';
    // Dots are unreserved, so a lone "." or ".." would survive plain encoding as a dot-segment.
    if (valor == u"." || valor == u"..") {
        texto_ += QStringLiteral("%2E").repeated(valor.size());
    } else {
        texto_ += codificarRfc3986(valor);
    }
    return *this;
}

QString Ruta::conConsulta(const Consulta& consulta) const {
    return consulta.vacia() ? texto_ : texto_ + u'?' + consulta.texto();
}

// Splits before decoding, so an encoded slash makes no new segment: "/a/%2e%2E/b" is caught, while
// "/a/b%2F.." holds the single segment "b/.." and passes.
bool tieneSegmentoDePunto(QStringView ruta) {
    qsizetype fin = 0;
    while (fin < ruta.size() && ruta[fin] != u'?' && ruta[fin] != u'#') {
        ++fin;
    }
    for (const QStringView segmento : ruta.first(fin).split(u'/')) {
        const QString claro = QUrl::fromPercentEncoding(segmento.toUtf8());
        if (claro == u"." || claro == u"..") {
            return true;
        }
    }
    return false;
}

std::optional<QString> segmentoQueLaRedCambia(const QUrl& url) {
    if (!laRedLaCambia(url)) {
        return std::nullopt;
    }
    const QString ruta = url.path(QUrl::FullyEncoded);
    for (const QStringView segmento : QStringView(ruta).split(u'/')) {
        // Each segment is tried alone between two plain ones, so that neither its neighbours nor
        // its place at the end of the path affects the result.
        const QUrl solo(QStringLiteral("http://h/x/") + segmento.toString() + QStringLiteral("/y"));
        if (laRedLaCambia(solo)) {
            return QUrl::fromPercentEncoding(segmento.toUtf8());
        }
    }
    // What no single segment explains (separators folded together) loses no id.
    return std::nullopt;
}
