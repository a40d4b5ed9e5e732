// The date picker of the widget kit: the days it offers, where it starts, and what each way
// out gives.
#include "presentation/widgets/elegir_fecha.h"

#include "core/theme/app_theme.h"
#include "esperar.h"
#include "widgets.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {

// Opens the date picker once for each row of a table, over a new window, and checks the days it
// allows, the day it starts on and what its task gives for each way out. The range is the same
// throughout, 9 March to 20 April 2025; a row brings the start day asked for, the day that must be
// selected and the step that closes the picker. The step runs before the task is awaited, and the
// window is deleted only after that.
TEST(ElegirFecha, OfreceSoloElRangoEmpiezaDentroYDaLoQueCadaSalidaDice) {
    AppTheme::light().apply(*qApp);
    const QDate hoy(2025, 3, 9);
    const QDate ultima(2025, 4, 20);
    struct Caso {
        const char* nombre;
        QDate inicial;
        QDate empieza;
        std::function<void(QWidget* ventana, QCalendarWidget* calendario)> salir;
        std::optional<QDate> da;
    };
    const auto pulsar = [](const char* clave) {
        return [clave](QWidget* ventana, QCalendarWidget*) {
            QTest::mouseClick(requerido<QPushButton>(ventana, clave), Qt::LeftButton);
        };
    };
    const Caso casos[] = {
        {"Aceptar after another day", QDate(2025, 3, 12), QDate(2025, 3, 12),
         [pulsar](QWidget* ventana, QCalendarWidget* calendario) {
             calendario->setSelectedDate(QDate(2025, 3, 27));
             pulsar("fecha-aceptar")(ventana, calendario);
         },
         QDate(2025, 3, 27)},
        {"a start before the first day starts on it", QDate(2025, 3, 3), hoy,
         pulsar("fecha-aceptar"), hoy},
        {"a start after the last day starts on it; days past it are not taken", QDate(2025, 6, 1),
         ultima,
         [pulsar](QWidget* ventana, QCalendarWidget* calendario) {
             // 2 May is past the last day, so the selection stays on 20 April and accepting gives
             // that day.
             calendario->setSelectedDate(QDate(2025, 5, 2));
             pulsar("fecha-aceptar")(ventana, calendario);
         },
         ultima},
        {"Enter on the calendar accepts", QDate(2025, 3, 14), QDate(2025, 3, 14),
         [](QWidget*, QCalendarWidget* calendario) {
             // The key must go to the part of the calendar that has the focus, as a real key press
             // would; the calendar itself is used when no part has it.
             QTest::keyClick(calendario->focusWidget() ? calendario->focusWidget() : calendario,
                             Qt::Key_Return);
         },
         QDate(2025, 3, 14)},
        {"Cancelar", QDate(2025, 3, 14), QDate(2025, 3, 14), pulsar("fecha-cancelar"),
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto* ventana = new QWidget;
        showWidget(ventana, QSize(1280, 720));
        auto tarea =
            elegirFecha(ventana, QStringLiteral("Ir a un día"),
                        RangoDeFechas{.primera = hoy, .inicial = c.inicial, .ultima = ultima},
                        QStringLiteral("fecha"));
        // Looked for right after the call, with no event loop in between, so the picker must be
        // open by the time the task is returned.
        auto* calendario = requerido<QCalendarWidget>(ventana, "fecha-calendario");
        ASSERT_NE(calendario, nullptr);
        EXPECT_EQ(requerido<QLabel>(ventana, "fecha-ayuda")->text(), QStringLiteral("Ir a un día"));
        EXPECT_EQ(calendario->minimumDate(), hoy);
        EXPECT_EQ(calendario->maximumDate(), ultima);
        EXPECT_EQ(calendario->firstDayOfWeek(), Qt::Monday);
        // The start day is brought into the range: 3 March becomes 9 March and 1 June becomes 20
        // April, while 12 March stays.
        EXPECT_EQ(calendario->selectedDate(), c.empieza);
        c.salir(ventana, calendario);
        EXPECT_EQ(esperar(tarea, 5000), c.da);
        delete ventana;
    }
}

}  // namespace
