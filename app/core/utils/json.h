#pragma once

#include "core/utils/anidamiento_json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The server's JSON keeps its member order and keeps integers, floats and texts apart.
using Json = nlohmann::ordered_json;

// Typed readers. Every read tests the type and falls back to its default; reading a key of
// something that is not an object gives the default too. None of them throws.

// The decoded document, or nothing when the bytes are not JSON or nest deeper than
// kAnidamientoMaximo.
std::optional<Json> parsear(const QByteArray& bytes);

// The member `key` of `obj`, or null when `obj` is not an object or has no such member.
const Json& miembro(const Json& obj, std::string_view key);

// Only a JSON string; anything else (a number included) gives `def`.
QString textoDe(const Json& obj, std::string_view key, QString def = {});

// Only a JSON integer (signed or unsigned) that fits in 64 signed bits; 12.0 is not one.
qint64 entero(const Json& obj, std::string_view key, qint64 def = 0);

// Any JSON number, integer or float.
double numero(const Json& obj, std::string_view key, double def = 0.0);

// Only JSON true or false.
bool booleano(const Json& obj, std::string_view key, bool def);

// The member when it is an object (or a list); otherwise a shared empty object (or list).
const Json& objeto(const Json& obj, std::string_view key);
const Json& lista(const Json& obj, std::string_view key);
// The value itself when it is an object; otherwise a shared empty object.
const Json& comoObjeto(const Json& valor);

// The text form of a value: a string as is, an integer as its digits, a float as JSON writes
// it (12.0 gives "12.0"), true/false as words, null as "", a list or object as compact JSON.
QString textoDeValor(const Json& value);

// The text form of the member; `def` when it is missing or null.
QString comoTexto(const Json& obj, std::string_view key, QString def = {});

// The text form of the member; nothing when it is missing or null.
std::optional<QString> comoTextoOpcional(const Json& obj, std::string_view key);

// The text form of the first of `keys` that is present and not null.
std::optional<QString> primerTexto(const Json& obj, std::initializer_list<std::string_view> keys);

// Ids are compared as text: a string as is, an integer as its digits. Any other value is no id.
std::optional<QString> idDe(const Json& value);

// True when both values are ids with the same text ("42" and 42 are the same id).
bool idsIguales(const Json& a, const Json& b);

// A text as a JSON string; none as null.
Json aJson(const QString& texto);
Json aJson(const std::optional<QString>& texto);
// An optional field of a form: the text trimmed, or null when nothing is left.
Json vacioANulo(const QString& texto);
// Texts as a JSON list of strings.
Json listaDeTextos(const QStringList& textos);

// A text as the UTF-8 bytes a JSON string takes.
std::string utf8(const QString& texto);
