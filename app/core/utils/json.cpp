/*
 * Decodes bytes into a Json document and turns its values into Qt types. Member reads go through
 * miembro, which answers a shared null for a missing key or a non-object, so the readers built on
 * it only test the type and can be chained without checks in between. References returned here
 * point into the argument or at a static, so the document must outlive them. The last functions go
 * the other way, from Qt texts to Json.
 */
#include "core/utils/json.h"

#include <limits>

namespace {

// Static because miembro returns a reference, which a local null would not outlive.
const Json& nulo() {
    static const Json valor;
    return valor;
}

QString desdeUtf8(const std::string& texto) {
    return QString::fromUtf8(texto.data(), qsizetype(texto.size()));
}

}  // namespace

std::optional<Json> parsear(const QByteArray& bytes) {
    // The parser itself does not recurse, so a deep document parses; the first copy or dump of
    // it would then overflow the stack.
    if (anidaMasDe(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                   kAnidamientoMaximo)) {
        return std::nullopt;
    }
    try {
        // With exceptions off, a syntax error yields a discarded value, which must not pass for a
        // document.
        Json doc = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded()) {
            return std::nullopt;
        }
        return doc;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const Json& miembro(const Json& obj, std::string_view key) {
    if (!obj.is_object()) {
        return nulo();
    }
    // Linear, like the ordered map itself, and without building a std::string per read.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.key() == key) {
            return it.value();
        }
    }
    return nulo();
}

QString textoDe(const Json& obj, std::string_view key, QString def) {
    const Json& v = miembro(obj, key);
    return v.is_string() ? desdeUtf8(v.get_ref<const std::string&>()) : def;
}

qint64 entero(const Json& obj, std::string_view key, qint64 def) {
    const Json& v = miembro(obj, key);
    // Tested first because is_number_integer is true for unsigned values too. 9223372036854775808
    // is one past the signed maximum and gives `def` instead of wrapping to a negative number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? qint64(u) : def;
    }
    if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    return def;
}

double numero(const Json& obj, std::string_view key, double def) {
    const Json& v = miembro(obj, key);
    return v.is_number() ? v.get<double>() : def;
}

bool booleano(const Json& obj, std::string_view key, bool def) {
    const Json& v = miembro(obj, key);
    return v.is_boolean() ? v.get<bool>() : def;
}

const Json& objeto(const Json& obj, std::string_view key) {
    static const Json vacio = Json::object();
    const Json& v = miembro(obj, key);
    return v.is_object() ? v : vacio;
}

const Json& lista(const Json& obj, std::string_view key) {
    static const Json vacia = Json::array();
    const Json& v = miembro(obj, key);
    return v.is_array() ? v : vacia;
}

const Json& comoObjeto(const Json& valor) {
    static const Json vacio = Json::object();
    return valor.is_object() ? valor : vacio;
}

QString textoDeValor(const Json& value) {
    switch (value.type()) {
        // Strings leave before dump, which would add quotes and escapes to them.
        case Json::value_t::string:
            return desdeUtf8(value.get_ref<const std::string&>());
        case Json::value_t::null:
        case Json::value_t::discarded:
            return {};
        default:
            // Replace rather than throw on texts that are not valid UTF-8.
            return desdeUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

QString comoTexto(const Json& obj, std::string_view key, QString def) {
    const Json& v = miembro(obj, key);
    // An empty string is not null, so it is kept and does not turn into `def`.
    return v.is_null() ? def : textoDeValor(v);
}

std::optional<QString> comoTextoOpcional(const Json& obj, std::string_view key) {
    const Json& v = miembro(obj, key);
    if (v.is_null()) {
        return std::nullopt;
    }
    return textoDeValor(v);
}

std::optional<QString> primerTexto(const Json& obj, std::initializer_list<std::string_view> keys) {
    // The order of `keys` is their priority. A key that holds "" ends the search, because only
    // missing and null members are passed over.
    for (std::string_view key : keys) {
        if (auto texto = comoTextoOpcional(obj, key)) {
            return texto;
        }
    }
    return std::nullopt;
}

std::optional<QString> idDe(const Json& value) {
    // Floats are left out: 42.0 would read "42.0" and not match the id "42".
    if (value.is_string() || value.is_number_integer()) {
        return textoDeValor(value);
    }
    return std::nullopt;
}

bool idsIguales(const Json& a, const Json& b) {
    const auto ida = idDe(a);
    // Two empty optionals compare equal, so without the test of `ida` two nulls would count as the
    // same id.
    return ida && ida == idDe(b);
}

Json aJson(const QString& texto) {
    return Json(texto.toStdString());
}

Json aJson(const std::optional<QString>& texto) {
    return texto ? aJson(*texto) : Json(nullptr);
}

Json vacioANulo(const QString& texto) {
    const QString limpio = texto.trimmed();
    return limpio.isEmpty() ? Json(nullptr) : aJson(limpio);
}

Json listaDeTextos(const QStringList& textos) {
    Json lista = Json::array();
    for (const QString& texto : textos) {
        lista.push_back(texto.toStdString());
    }
    return lista;
}

std::string utf8(const QString& texto) {
    return texto.toStdString();
}
