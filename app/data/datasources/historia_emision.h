#pragma once

// What the prescription and certificate life cycles share (historia_recetas.cpp).

#include "data/datasources/historia_remote_datasource.h"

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

}  // namespace historia_emision
