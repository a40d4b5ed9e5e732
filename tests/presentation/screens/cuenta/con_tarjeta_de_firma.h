#pragma once

// The signature card of the own account under test: the doctor "u-1" of the clinical record's
// fixture with the device lock, the card in the window over the scripted file dialogs, and the
// files it is given written under their own names.

#include "presentation/screens/perfil/firma_electronica.h"

#include "con_firma.h"
#include "en_pantalla.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

class ConTarjetaDeFirma : public ConFirma {
protected:
    ServiciosDeFirmaElectronica serviciosDeFirma() {
        return ServiciosDeFirmaElectronica{.datos = historia,
                                           .auth = auth,
                                           .candado = candado,
                                           .preferencias = preferencias,
                                           .reloj = e.reloj,
                                           .selector = &selector};
    }

    // The card in the window once it has read the profile, or null.
    FirmaElectronicaCard* abrirTarjeta(std::optional<QString> nombre = std::nullopt) {
        auto* tarjeta = new FirmaElectronicaCard(serviciosDeFirma(), std::move(nombre));
        auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
        columna->addWidget(tarjeta);
        // The window's spare height stays below the card.
        columna->addStretch();
        tarjeta->show();
        const bool leida = con_sesion::hasta([&] {
            return !tarjeta->cargando() &&
                   (tarjeta->isHidden() || visibleEn(tarjeta, "firma-cargar") ||
                    visibleEn(tarjeta, "firma-titular"));
        });
        return leida ? tarjeta : nullptr;
    }

    // Writes `bytes` as the file `nombre` and has the next open dialog pick it.
    void elegir(const QString& nombre, const QByteArray& bytes) {
        const QString ruta = carpetaDeArchivos.filePath(nombre);
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        selector.elegidos = {ruta};
    }

    // The password sheet showing now, or null.
    AppSheet* dialogoDeClave() { return en_pantalla::hojaEn(ventana.get(), "firma-clave-dialogo"); }

    // Presses "Cargar mi firma" (or "Cargar otra") and types `clave` into the password sheet.
    void cargarCon(FirmaElectronicaCard* tarjeta, const QString& clave) {
        QPushButton* cargar = nullptr;
        ASSERT_TRUE(waitFor([&] {
            cargar = visibleEn<QPushButton>(tarjeta, "firma-cargar");
            cargar = cargar ? cargar : visibleEn<QPushButton>(tarjeta, "firma-cambiar");
            return cargar && cargar->isEnabled();
        }));
        cargar->click();
        AppSheet* hoja = dialogoDeClave();
        ASSERT_NE(hoja, nullptr);
        QTest::keyClicks(requerido<QLineEdit>(hoja, "firma-clave"), clave);
        requerido<QPushButton>(hoja, "firma-clave-listo")->click();
    }

    // Types `pin` twice into the new-PIN sheet showing over the window.
    void pinNuevo(const QString& pin) {
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "pin-nuevo-dialogo");
        ASSERT_NE(hoja, nullptr);
        QTest::keyClicks(requerido<QLineEdit>(hoja, "pin-nuevo"), pin);
        QTest::keyClicks(requerido<QLineEdit>(hoja, "pin-repite"), pin);
    }

    std::optional<FirmaGuardada> guardada() {
        return FirmaGuardada::de(preferencias, QStringLiteral("u-1"));
    }

    QString barra() { return en_pantalla::snackDe(ventana.get()); }

    SelectorDePrueba selector;
    QTemporaryDir carpetaDeArchivos;
};
