/*
 * Builds a sheet with a month calendar, suspends until it finishes and returns the accepted day or
 * none. The button and the calendar's own activation share one handler, which copies the selected
 * day into shared storage and then accepts the sheet; the coroutine reads that storage only after
 * an accepted end.
 */
#include "presentation/widgets/elegir_fecha.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/preguntar.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

QCoro::Task<std::optional<QDate>> elegirFecha(QWidget* sobre, QString ayuda, RangoDeFechas rango,
                                              QString clave) {
    HojaDeDialogo h = hojaDeDialogo();
    QWidget* raiz = h.raiz;
    QLabel* texto = rotulo(ayuda, raiz);
    texto->setObjectName(clave + QStringLiteral("-ayuda"));
    h.columna->addWidget(texto);

    auto* calendario = new QCalendarWidget(raiz);
    calendario->setObjectName(clave + QStringLiteral("-calendario"));
    calendario->setLocale(QLocale(QLocale::Spanish, QLocale::Ecuador));
    calendario->setFirstDayOfWeek(Qt::Monday);
    // One letter a day: the locale's short names carry dots.
    calendario->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendario->setGridVisible(false);
    calendario->setDateRange(rango.primera, rango.ultima);
    // An invalid start falls back to the first day, and one outside the range moves to the nearest
    // end: 20 June in 1 to 15 June becomes 15 June. The max guards a range whose end precedes its
    // start, since std::clamp is undefined when its upper bound is below the lower.
    const QDate inicial = std::clamp(rango.inicial.isValid() ? rango.inicial : rango.primera,
                                     rango.primera, std::max(rango.primera, rango.ultima));
    calendario->setSelectedDate(inicial);
    calendario->setAccessibleName(ayuda);
    h.columna->addWidget(calendario, 1);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), clave + QStringLiteral("-cancelar"), "text");
    QPushButton* aceptar =
        h.boton(QStringLiteral("Aceptar"), clave + QStringLiteral("-aceptar"), "filled");
    AppSheet* hoja = h.hoja(sobre, clave, 420);
    // Read when accepted: the sheet and its calendar are deleted once it finishes.
    auto elegida = std::make_shared<std::optional<QDate>>();
    // The day is stored before accept, which ends the sheet and lets the coroutine go on to read
    // it.
    const auto tomar = [hoja, calendario, elegida] {
        *elegida = calendario->selectedDate();
        hoja->accept();
    };
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(aceptar, &QPushButton::clicked, hoja, tomar);
    QObject::connect(calendario, &QCalendarWidget::activated, hoja, tomar);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegida : std::nullopt;
}
