#pragma once

// What the knowledge-base screen tests share: a signed-in owner with the FAQ holder and the
// router over the loopback server, a window to show a screen in, its message bar and shots.

#include "core/theme/app_theme.h"
#include "data/datasources/faq_remote_datasource.h"
#include "data/repositories/faq_repository_impl.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"

#include "apoyo.h"
#include "con_sesion.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "widgets.h"

#include <QVBoxLayout>

#include <memory>

namespace pantallas_de_faqs {

// Three entries as the server lists them.
inline const char* const kTres =
    R"({"data":[{"id":"f1","question":"¿Cuál es el horario?","answer":"De 9 a 18 h.",)"
    R"("keywords":["horario","abren"],"channels":[],"isActive":true,)"
    R"("updatedAt":"2026-11-02T15:00:00.000Z"},)"
    R"({"id":"f2","question":"¿Hacen envíos?","answer":"Sí, a todo el país.",)"
    R"("channels":["whatsapp","facebook","instagram","tiktok","telegram","web"],)"
    R"("keywords":["envio"],"isActive":false,"category":"Envíos"},)"
    R"({"id":"f3","question":"¿Aceptan tarjeta?","answer":"Sí, todas las tarjetas.",)"
    R"("channels":["web"],"isActive":true}]})";

class ConPantallaDeFaqs : public ConSesion<MemorySecureStorage> {
protected:
    // `otroServidor`: the client talks to that one instead of the loopback server.
    explicit ConPantallaDeFaqs(QUrl otroServidor = QUrl())
        : ConSesion<MemorySecureStorage>(std::move(otroServidor)) {
        AppTheme::light().apply(*qApp);
    }

    void SetUp() override {
        const QString email = correo();
        aceptarLogin(email, "o1", "owner");
        ASSERT_TRUE(entrar(email));
        router = std::make_unique<AppRouter>(auth);
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
    }

    void TearDown() override {
        ventana.reset();
        router.reset();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Shows `pantalla` alone in the window at this size.
    void mostrar(QWidget* pantalla, QSize tamano = QSize(1280, 800)) {
        ventana->layout()->addWidget(pantalla);
        showWidget(ventana.get(), tamano);
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
    bool snackDeError() const { return en_pantalla::snackDeErrorEn(ventana.get()); }

    // The sheet named `clave` once it shows.
    AppSheet* hoja(const char* clave) { return en_pantalla::hojaEn(ventana.get(), clave); }

    std::size_t pedidas(const char* metodo, const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    void captura(QWidget* w, const char* nombre) { en_pantalla::capturar(w, nombre); }

    FaqRemoteDataSource fuente{e.api};
    FaqRepositoryImpl repo{fuente};
    FaqProvider provider{repo, e.reloj};
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<QWidget> ventana;
};

}  // namespace pantallas_de_faqs

using pantallas_de_faqs::ConPantallaDeFaqs;
using pantallas_de_faqs::kTres;
