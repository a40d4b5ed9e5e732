#pragma once

// What the prescription and certificate life cycles share (historia_recetas.cpp).

#include "data/datasources/historia_remote_datasource.h"

#include <QDateTime>

#include <functional>
#include <stdexcept>
#include <string>

namespace historia_emision {

// Offline, without the stored file or the stored prescriber data.
ApiException sinCopia();
// Offline, for a consultation the stored file does not hold.
ApiException consultaAjena();
// A stored value of the wrong type: the check cannot build the document.
ApiException ilegible(const std::invalid_argument& error);
// A 409 that says the server no longer keeps this device's reservation.
bool reservaLiberada(const ApiException& error);
const Json* consultaDe(const Json& ficha, const QString& consultaId);
Json numeroOJson(const std::optional<qint64>& numero);
Json diagnosticosDe(const std::vector<HcDiagnostico>& diagnosticos);
// The `dci` text of each medicine, as the file's row lists them.
Json nombresDe(const Json& medicamentos);
// Patch kind "respuesta.entera" with {"data": vista}.
ParcheGuardado entera(const QString& clave, const Json& vista);
ParcheGuardado enLaLista(const QString& clave, const char* tipo, Json datos);
// The document's key, and the patient's file when the patient is known.
QStringList aRecargar(const QString& clave, const QString& pacienteId);
// The object a write's answer holds, else an empty one.
Json objetoEscrito(const HistoriaRemoteDataSource::Escrito& escrito);

// A draft's offline view and its row (or the row's changed fields) in the patient's file.
struct VistaDelBorrador {
    Json vista;
    Json fila;
};

}  // namespace historia_emision

// What tells a new prescription from a new certificate.
struct HistoriaRemoteDataSource::BorradorNuevo {
    // What its offline view is made from.
    struct Datos {
        const ParaRecetar& para;
        const Json& consulta;
        const std::optional<QString>& autorId;
        const QString& id;
        const QString& pacienteId;
        const QString& consultaId;
        const QString& creadoAt;
        QDateTime ahora;
    };
    // "recetas" or "certificados": the path under the patient and the file's list.
    QString lista;
    QString (*clave)(const QString& id);
    QString descripcion;
    // What it sends besides its consultation and its id.
    Json cuerpo = Json::object();
    std::function<historia_emision::VistaDelBorrador(const Datos&)> vista;
};

// What tells a saved prescription from a saved certificate.
struct HistoriaRemoteDataSource::BorradorGuardado {
    // What its offline view is made from.
    struct Datos {
        // The stored document and what was sent.
        const Json& copia;
        const Json& cuerpo;
        // The day's data of its consultation.
        const Json& dia;
        const QString& id;
        const QString& pacienteId;
        const QString& consultaId;
    };
    QString lista;
    QString clave;
    QString descripcion;
    // The view and the row's changed fields.
    std::function<historia_emision::VistaDelBorrador(const Datos&)> vista;
};
