#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// How the clinical records read the server's JSON. The readers tolerate missing members and
// members of another type; only an integer or decimal member that holds something else than a
// number makes a read fail, with ErrorDeFormato (never an ApiException).

// Texts by key, in the order the JSON object gave them.
class TextosPorClave {
public:
    using Par = std::pair<QString, QString>;

    TextosPorClave() = default;
    TextosPorClave(std::initializer_list<Par> pares);

    // A key already present keeps its place and takes the new text.
    void insertar(const QString& clave, const QString& valor);

    std::optional<QString> valor(QStringView clave) const;
    bool contiene(QStringView clave) const { return valor(clave).has_value(); }
    QStringList claves() const;
    bool vacio() const { return pares_.empty(); }
    qsizetype size() const { return qsizetype(pares_.size()); }
    std::vector<Par>::const_iterator begin() const { return pares_.begin(); }
    std::vector<Par>::const_iterator end() const { return pares_.end(); }
    // For the specialty rules, which look values up by key.
    QMap<QString, QString> comoMapa() const;

    bool operator==(const TextosPorClave&) const = default;

private:
    std::vector<Par> pares_;
};

// The readers of single values.
namespace lectura_clinica {

// An object reply's "data" (null when absent); any other reply as it came.
Json data(const Json& respuesta);
// The JSON objects of an array, in order; anything else gives none.
std::vector<Json> lista(const Json& valor);
// The value as text (null as empty), trimmed; none when that is empty.
std::optional<QString> texto(const Json& valor);
// An ISO 8601 date or date-time in local time; none for null and for text that does not read.
std::optional<QDateTime> fecha(const Json& valor);
// Of an object: the members whose text is not blank, trimmed.
TextosPorClave mapaDeTextos(const Json& valor);
// Of an object: the members that are not null, untrimmed.
TextosPorClave mapa(const Json& valor);
// Of an object: the members that are not null and not blank, untrimmed.
TextosPorClave mapaSinNulos(const Json& valor);

// Field rules over a member of an object.

// The member as text; `def` when it is absent or null.
QString textoO(const Json& objeto, std::string_view clave, const QString& def = {});
// texto() of the member.
std::optional<QString> opcional(const Json& objeto, std::string_view clave);
// fecha() of the member.
std::optional<QDateTime> fechaDe(const Json& objeto, std::string_view clave);
// True only for the JSON value true.
bool siEsTrue(const Json& objeto, std::string_view clave);
// False only for the JSON value false.
bool salvoFalse(const Json& objeto, std::string_view clave);
// A JSON number truncated toward zero; none when absent or null. Throws ErrorDeFormato for any
// other value.
std::optional<qint64> enteroDe(const Json& objeto, std::string_view clave);
// A JSON number; none when absent or null. Throws ErrorDeFormato for any other value.
std::optional<double> decimalDe(const Json& objeto, std::string_view clave);
// Each element of an array as text; anything else gives none.
QStringList textos(const Json& objeto, std::string_view clave);

// fromJson of every object of the member's list.
template <typename T>
std::vector<T> listaDe(const Json& objeto, std::string_view clave) {
    std::vector<T> leidos;
    for (const Json& elemento : lista(miembro(objeto, clave))) {
        leidos.push_back(T::fromJson(elemento));
    }
    return leidos;
}

}  // namespace lectura_clinica
