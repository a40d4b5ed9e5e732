#pragma once

// The clinical record's screens with the device lock that signing asks: the real PIN store in
// memory, the system's verification as each test scripts it, and a way to drive a coroutine
// while the test answers the dialogs it opens.

#include "core/huella/huella_del_sistema.h"
#include "core/huella/pin_del_aparato.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/screens/historia/receta_editor.h"
#include "presentation/widgets/app_sheet.h"

#include "con_historia.h"
#include "con_sesion.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "memory_secure_storage.h"
#include "verificacion_de_prueba.h"
#include "widgets.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

// A coroutine left running while the test drives the dialogs it opens.
template <class T>
struct EnMarcha {
    explicit EnMarcha(QCoro::Task<T>&& tarea)
        : seguida(esperar_detalle::seguir(std::move(tarea), estado)) {}

    T resultado() {
        EXPECT_TRUE(bombearHasta([this] { return estado->hecha; }, 10000));
        if (estado->error) {
            std::rethrow_exception(estado->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *estado->resultado;
        }
    }

    std::shared_ptr<esperar_detalle::Estado<T>> estado =
        std::make_shared<esperar_detalle::Estado<T>>();
    QCoro::Task<void> seguida;
};

class ConFirma : public ConHistoria {
protected:
    void SetUp() override {
        ConHistoria::SetUp();
        esperar(candado.alCambiarSesion(QStringLiteral("u-1"), false));
    }

    // The device PIN 123456, and its mark.
    QString conPin() {
        esperar(pinDelAparato.poner(QStringLiteral("u-1"), QStringLiteral("123456")));
        return esperar(candado.marcaDeMiPin()).value_or(QString());
    }

    // The PIN dialog showing over `raiz` now, or null.
    static QWidget* dialogoDePin(QWidget* raiz) {
        QWidget* hoja = nullptr;
        waitFor([&] {
            hoja = visibleEn(raiz, "pin-una-vez");
            return hoja != nullptr;
        });
        return hoja;
    }

    // The prescription `id` in its editor over the window, with the device lock; true when it
    // changed the file.
    QCoro::Task<bool> abrirLaReceta(const QString& id) {
        return abrirReceta(ventana.get(), AperturaDeReceta{.datos = historia,
                                                           .reloj = e.reloj,
                                                           .id = id,
                                                           .candado = &candado,
                                                           .preferencias = &preferencias});
    }

    // The editor once it has read the prescription and the saved signature, or null.
    EditorDeReceta* editorListo() {
        EditorDeReceta* editor = nullptr;
        con_sesion::hasta([&] {
            editor = visibleEn<EditorDeReceta>(ventana.get(), "receta-editor");
            return editor && editor->receta() && editor->conFirmaLeida();
        });
        return editor && editor->receta() && editor->conFirmaLeida() ? editor : nullptr;
    }

    // The draft "r-1" of `prescriptor`, mine, answered by the server, which issues it as
    // N.º 000042; the issued one.
    Json servirReceta(const char* prescriptor) {
        const Json borrador = {{"id", "r-1"},
                               {"pacienteId", "hc-1"},
                               {"estado", "borrador"},
                               {"revision", 3},
                               {"esMia", true},
                               {"prescriptor", {{"nombre", prescriptor}}},
                               {"falta", Json::object()}};
        Json emitida = borrador;
        emitida["estado"] = "emitida";
        emitida["numero"] = "000042";
        e.server.on("GET", "/api/admin/historia/recetas/r-1",
                    Respuesta{.body = Json{{"data", borrador}}.dump()});
        e.server.on("POST", "/api/admin/historia/recetas/r-1/emitir",
                    Respuesta{.body = Json{{"data", emitida}}.dump()});
        return emitida;
    }

    // Presses "Emitir": its question, or null when none came.
    static AppSheet* preguntaDeEmitir(EditorDeReceta* editor) {
        requerido<QPushButton>(editor, "receta-emitir")->click();
        return en_pantalla::hojaEn(editor->window(), "receta-emitir");
    }

    // Presses "Emitir" and confirms it.
    static void emitir(EditorDeReceta* editor) {
        AppSheet* pregunta = preguntaDeEmitir(editor);
        ASSERT_NE(pregunta, nullptr);
        requerido<QPushButton>(pregunta, "receta-emitir-si")->click();
    }

    MemorySecureStorage almacenDePines;
    PinesSeguros pines{almacenDePines};
    PinDelAparato pinDelAparato{pines, 1000};
    std::shared_ptr<VerificacionDePrueba> sistema = std::make_shared<VerificacionDePrueba>();
    HuellaDelSistema huella{sistema};
    CandadoProvider candado{pinDelAparato, huella, preferencias, e.reloj};
};
