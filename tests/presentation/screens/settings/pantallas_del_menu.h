#pragma once

// What the button-menu screen tests share: a signed-in user with the menu holder over the
// loopback server, the agenda's link reader, scripted file dialogs and browser, a window to
// show a screen in, its message bar and shots.

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/menu_remote_datasource.h"
#include "presentation/providers/menu_provider.h"
#include "presentation/screens/settings/servicios_del_menu.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"

#include "../../../core/navegador/lanzador_de_prueba.h"
#include "apoyo.h"
#include "con_sesion.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QVBoxLayout>

#include <memory>
#include <string>

namespace pantallas_del_menu {

class ConPantallaDelMenu : public ConSesion<MemorySecureStorage> {
protected:
    ConPantallaDelMenu() { AppTheme::light().apply(*qApp); }

    void SetUp() override { entrarComo("owner"); }

    void TearDown() override {
        ventana.reset();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    void entrarComo(const std::string& rol) {
        const QString email = correo();
        aceptarLogin(email, "u1", rol);
        ASSERT_TRUE(entrar(email));
    }

    ServiciosDelMenu servicios() {
        AgendaRemoteDataSource* agenda = &this->agenda;
        return ServiciosDelMenu{
            .auth = auth,
            .menu = provider,
            .selector = &selector,
            .leerEnlace = [agenda](QString enlace) { return agenda->puntoDeUnEnlace(enlace); },
            .marcarEnElMapa = {},
            .lanzador = &lanzador,
            .productos = {}};
    }

    // Shows `pantalla` alone in a new window at this size.
    void mostrar(QWidget* pantalla, QSize tamano = QSize(1280, 800)) {
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        columna->addWidget(pantalla);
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

    MenuRemoteDataSource fuente{e.api};
    MenuProvider provider{fuente};
    AgendaRemoteDataSource agenda{e.api, e.reloj};
    SelectorDePrueba selector;
    LanzadorDePrueba lanzador;
    std::unique_ptr<QWidget> ventana;
};

}  // namespace pantallas_del_menu

using pantallas_del_menu::ConPantallaDelMenu;
