#pragma once

// The window a consultation section is tested in: the light theme, the active window of
// ventanaConColumna at the size the section's tests ask, and `poner` to add the section to its
// column over a stretch.

#include "core/theme/app_theme.h"

#include "widgets.h"

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

class ConVentanaDeSeccion : public ::testing::Test {
protected:
    explicit ConVentanaDeSeccion(QSize tamano) : tamano_(tamano) {}

    void SetUp() override {
        AppTheme::light().apply(*qApp);
        ventana = ventanaConColumna(tamano_);
        ventana->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    }

    void TearDown() override {
        ventana.reset();
        QTest::qWait(0);
    }

    template <class T>
    T* poner(T* vista) {
        auto* columna = static_cast<QVBoxLayout*>(ventana->layout());
        columna->addWidget(vista);
        columna->addStretch();
        QTest::qWait(0);
        return vista;
    }

    std::unique_ptr<QWidget> ventana;

private:
    QSize tamano_;
};
