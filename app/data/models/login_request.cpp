/*
 * Builds the JSON sign-in body, converting the texts to UTF-8 and leaving "codigo" out rather than
 * sending it empty.
 */
#include "data/models/login_request.h"

Json LoginRequest::toJson() const {
    Json json = Json::object();
    json["email"] = email.trimmed().toLower().toStdString();
    json["password"] = password.toStdString();
    json["recordar"] = recordar;
    if (const QString codigoLimpio = codigo.trimmed(); !codigoLimpio.isEmpty()) {
        json["codigo"] = codigoLimpio.toStdString();
    }
    return json;
}
