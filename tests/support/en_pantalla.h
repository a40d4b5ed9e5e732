#pragma once

// What the screen tests read of a window: its message bar, a sheet once it shows, how often the
// server was asked for a path, and a shot for review, checked for cut texts. The target that
// takes a shot defines MARVESSA_CAPTURAS as the folder.

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include "fake_server.h"
#include "textos_cortados.h"
#include "widgets.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <string>

namespace en_pantalla {

// A mouse drag down past the refresh threshold, from near the top of `lista`, as the window
// system sends it.
inline void tirarParaRefrescar(QAbstractScrollArea* lista) {
    QWidget* visor = lista->viewport();
    const auto raton = [visor](QEvent::Type tipo, QPoint donde, Qt::MouseButton boton,
                               Qt::MouseButtons botones) {
        QMouseEvent evento(tipo, donde, visor->mapToGlobal(donde), boton, botones, Qt::NoModifier);
        QApplication::sendEvent(visor, &evento);
    };
    const QPoint desde(visor->width() / 2, 10);
    const int bajada = 2 * TirarParaRefrescar::kUmbral + 40;
    raton(QEvent::MouseButtonPress, desde, Qt::LeftButton, Qt::LeftButton);
    for (int y = 4; y <= bajada; y += 4) {
        raton(QEvent::MouseMove, desde + QPoint(0, y), Qt::NoButton, Qt::LeftButton);
    }
    raton(QEvent::MouseButtonRelease, desde + QPoint(0, bajada), Qt::LeftButton, Qt::NoButton);
}

// The text of the bar showing in the window of `ventana`, or empty.
inline QString snackDe(QWidget* ventana) {
    AppSnackBar* barra = AppSnackHost::of(ventana)->current();
    return barra ? barra->message() : QString();
}

// The texts of every label under `raiz`, one a line.
inline QString textosDe(const QWidget* raiz) {
    QStringList textos;
    for (const QLabel* l : raiz->findChildren<QLabel*>()) {
        textos << l->text();
    }
    return textos.join(u'\n');
}

inline bool snackDeErrorEn(QWidget* ventana) {
    AppSnackBar* barra = AppSnackHost::of(ventana)->current();
    return barra && barra->isError();
}

// The sheet named `clave` inside `ventana` once it shows; null when none shows in time.
inline AppSheet* hojaEn(QWidget* ventana, const char* clave) {
    AppSheet* h = nullptr;
    waitFor([&] {
        h = ventana->findChild<AppSheet*>(QString::fromLatin1(clave));
        return h && h->isVisible();
    });
    return h;
}

inline std::size_t pedidasA(const FakeServer& servidor, const char* metodo,
                            const std::string& ruta) {
    std::size_t n = 0;
    for (const Peticion& p : servidor.peticiones()) {
        n += p.method == metodo && p.path == ruta;
    }
    return n;
}

#ifdef MARVESSA_CAPTURAS
// Saves what `w` shows as build/capturas/<nombre> and says where, once the layouts that a last
// change asked for have run; a text that shows cut at the size the test gave fails the test.
inline void capturar(QWidget* w, const char* nombre) {
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const QStringList cortados = textosCortados(w);
    EXPECT_TRUE(cortados.isEmpty()) << nombre << ", textos cortados:\n"
                                    << cortados.join(u'\n').toStdString();
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre);
    EXPECT_TRUE(w->grab().save(ruta)) << ruta.toStdString();
    std::cout << "captura: " << ruta.toStdString() << '\n';
}
#endif

}  // namespace en_pantalla
