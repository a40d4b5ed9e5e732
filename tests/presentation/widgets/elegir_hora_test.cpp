// The time picker of the widget kit: always the 24-hour clock, and what each way out gives.
#include "presentation/widgets/elegir_hora.h"

#include "core/theme/app_theme.h"
#include "esperar.h"
#include "widgets.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

#include <functional>
#include <memory>

namespace {

// Opens the time picker at 22:30 once for each row of a table and compares what its task gives
// with the way it was closed: a time, or nothing. The locale is switched for the whole run and put
// back at the end, so that a field that followed it would show. The steps take the window's
// pointer by reference, because one of them deletes the window while the task is still waiting.
TEST(ElegirHora, RelojDeVeinticuatroHorasYLoQueDaCadaSalida) {
    AppTheme::light().apply(*qApp);
    // A locale whose own time format has AM and PM.
    const QLocale antes;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Caso {
        const char* nombre;
        std::function<void(QWidget*& ventana, QTimeEdit* campo)> salir;
        std::optional<QTime> da;
    };
    const auto pulsar = [](const char* clave) {
        return [clave](QWidget*& ventana, QTimeEdit*) {
            QTest::mouseClick(requerido<QPushButton>(ventana, clave), Qt::LeftButton);
        };
    };
    const Caso casos[] = {
        {"Aceptar, after a new time",
         [pulsar](QWidget*& ventana, QTimeEdit* campo) {
             campo->setTime(QTime(7, 45));
             pulsar("hora-aceptar")(ventana, campo);
         },
         QTime(7, 45)},
        {"Enter in the field accepts",
         [](QWidget*&, QTimeEdit* campo) { QTest::keyClick(campo, Qt::Key_Return); },
         QTime(22, 30)},
        {"Cancelar", pulsar("hora-cancelar"), std::nullopt},
        {"Escape", [](QWidget*&, QTimeEdit* campo) { QTest::keyClick(campo, Qt::Key_Escape); },
         std::nullopt},
        {"the window goes",
         [](QWidget*& ventana, QTimeEdit*) {
             // The picker goes with its window, and the task must still end, with no time, instead
             // of waiting for an answer that cannot come.
             delete ventana;
             // Seen by the loop through the reference: its own delete then gets a null pointer and
             // does nothing, where the old one would be freed twice.
             ventana = nullptr;
         },
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QWidget* ventana = new QWidget;
        showWidget(ventana, QSize(1280, 720));
        auto tarea = elegirHora(ventana, QStringLiteral("Desde qué hora (Lunes)"), QTime(22, 30),
                                QStringLiteral("hora"));
        auto* campo = requerido<QTimeEdit>(ventana, "hora-hora");
        ASSERT_NE(campo, nullptr);
        // In the United States format this time would read 10:30 PM.
        EXPECT_EQ(campo->text(), QStringLiteral("22:30"));
        EXPECT_EQ(requerido<QLabel>(ventana, "hora-ayuda")->text(),
                  QStringLiteral("Desde qué hora (Lunes)"));
        c.salir(ventana, campo);
        EXPECT_EQ(esperar(tarea, 5000), c.da);
        delete ventana;
    }
    // The default locale belongs to the whole process, so later tests would otherwise get the one
    // set above.
    QLocale::setDefault(antes);
}

}  // namespace
