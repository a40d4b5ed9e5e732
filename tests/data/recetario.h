#pragma once

// A signed-in prescriber with what an offline prescription or certificate is made from: the
// stored file of patient p1 (consultation c1 of the appointment k1, 15:30 UTC on 2 March 2026),
// the stored prescriber data and the session's business name.

#include "data/datasources/historia_remote_datasource.h"

#include "entorno.h"

#include <QDateTime>

#include <string>
#include <vector>

inline Json js(const char* texto) {
    return Json::parse(texto);
}

inline Json cuerpoDe(const OperacionGuardada& op) {
    return Json::parse(op.cuerpo.value_or(QStringLiteral("null")).toStdString());
}

class ConRecetario : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // 10:00 in Ecuador on 5 March 2026.
        e.reloj.setNow(QDateTime::fromString(u"2026-03-05T15:00:00Z"_qs, Qt::ISODate));
    }

    void guardar(const QString& path, const Json& respuesta) {
        esperar(e.api.guardarComo(path, std::nullopt, respuesta));
    }

    // The file, the prescriber data and the session answer, as the preload keeps them.
    void guardarRecetario(const Json& paciente = kPaciente()) {
        Json ficha = js(R"({"data":{"consultas":[{"id":"c1","citaId":"k1","estado":"borrador",
            "signos":{"peso":"72,5"},
            "diagnosticosCie":[{"codigo":"J03.9","descripcion":"Amigdalitis aguda"}, 3]}],
            "citas":[{"id":"k1","inicio":"2026-03-02T15:30:00Z"}],
            "alergias":[], "recetas":[], "certificados":[]}})");
        ficha["data"]["paciente"] = paciente;
        guardar(Fuente::claveDeFicha(u"p1"_qs), ficha);
        guardar(u"/api/admin/historia/mis-datos-de-receta"_qs,
                js(R"({"data":{"nombre":"Dra. Luz Mora","profesion":"medico",
                    "registroAcess":"1234-AB","contactoReceta":"0991234567",
                    "ultimaCiudad":"Quito","ultimaVigencia":5,"puedeRecetar":true}})"));
        guardar(u"/api/admin/auth/me"_qs, js(R"({"user":{"tenantName":"Clínica Vida"}})"));
    }

    static Json kPaciente() {
        return js(R"({"id":"p1","primerNombre":"Ana","primerApellido":"Ruiz",
            "sinSegundoApellido":true,"fechaNacimiento":"1990-01-01","sexo":"mujer",
            "etnia":"mestiza","cedula":"1710034065","alergiasEstado":"no_presenta"})");
    }

    void ponerTalonario(const char* meta, const char* numeros) {
        esperar(e.api.ponerMetaDeCopia(QString::fromLatin1(meta), QString::fromLatin1(numeros)));
    }
    std::optional<QString> meta(const char* clave) {
        return esperar(e.api.metaDeCopia(QString::fromLatin1(clave)));
    }

    // The stored answer's "data" under a key.
    Json enCopia(const QString& clave) {
        return Fuente::data(esperar(e.api.leerGuardado(clave)).value_or(Json()));
    }
    Json filaDeLaFicha(const char* lista_, const QString& id) {
        const Json ficha = enCopia(Fuente::claveDeFicha(u"p1"_qs));
        for (const Json& fila : lista(ficha, lista_)) {
            if (miembro(fila, "id") == id.toStdString()) {
                return fila;
            }
        }
        return nullptr;
    }

    // A queued operation of the user: pending, or refused when `rechazada`.
    void encolarOtra(const QString& ruta, const char* cuerpo, bool rechazada = false) {
        OperacionGuardada op;
        op.id = QString::number(++otras_);
        op.metodo = u"POST"_qs;
        op.ruta = ruta;
        op.cuerpo = QString::fromUtf8(cuerpo);
        op.descripcion = u"otra"_qs;
        op.creada = e.reloj.ahora();
        esperar(e.sinConexion.encolar(kUsuario, op));
        if (rechazada) {
            esperar(e.sinConexion.rechazar(kUsuario, op.id, u"no"_qs));
        }
    }

    using Fuente = HistoriaRemoteDataSource;
    Fuente fuente{e.api};

private:
    int otras_ = 0;
};
