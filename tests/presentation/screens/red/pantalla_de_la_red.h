#pragma once

// The supervisor's screens' tests: a supervisor signed in over the loopback server (or the demo
// server), a screen of theirs put in the window, and how the tests read it.

#include "presentation/screens/red/red_partes.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QLabel>

#include <string>
#include <utility>

class PantallaDeLaRed : public PantallaConSesion {
protected:
    explicit PantallaDeLaRed(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    template <class T>
    T* abrir() {
        auto* p = new T(ServiciosDeLaRed{.api = e.api, .reloj = e.reloj}, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }

    template <class T = QWidget>
    T* en(const char* clave) const {
        return visibleEn<T>(ventana.get(), clave);
    }
    QString texto(const char* clave) const {
        auto* l = en<QLabel>(clave);
        return l ? l->text() : QStringLiteral("(no está)");
    }
    std::size_t pedidas(const char* metodo, const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }
};
