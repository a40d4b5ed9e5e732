/*
 * Lets the user mark a period of days on two consecutive month calendars inside a sheet. The
 * coroutine moves the starting period into the allowed range, builds the widgets and keeps
 * pointers to them in one shared state object that the handlers capture. Clicks on days and on the
 * month buttons change that state and then repaint titles, marks, summary and buttons from it. The
 * first repaint has to come after the calendars, labels and buttons exist, because it writes to
 * them without checking. The chosen period travels back through a shared optional, which the
 * accept button fills before the dialog finishes.
 */
#include "presentation/widgets/elegir_rango.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The picker's state, shared by its calendars and buttons while the sheet lives.
struct Marcado {
    RangoDeFechas rango;
    QDate primerMes;  // the first day of the month on the left
    QDate desde;
    // Invalid while only the start is marked; painting and accepting then take the period as the
    // single day `desde`.
    QDate hasta;
    std::array<QCalendarWidget*, 2> meses{};
    std::array<QLabel*, 2> titulos{};
    QLabel* resumen = nullptr;
    QPushButton* aceptar = nullptr;
    QToolButton* anterior = nullptr;
    QToolButton* siguiente = nullptr;
    QColor tinte;

    void pintar() {
        for (std::size_t i = 0; i < meses.size(); ++i) {
            const QDate mes = primerMes.addMonths(int(i));
            QCalendarWidget* c = meses[i];
            // A null date clears the formats of all days, so the marks of the previous period go
            // before the new ones are set.
            c->setDateTextFormat(QDate(), QTextCharFormat());
            c->setCurrentPage(mes.year(), mes.month());
            titulos[i]->setText(nombreDeMes(mes.month()) + QStringLiteral(" de ") +
                                QString::number(mes.year()));
            if (desde.isValid()) {
                QTextCharFormat marca;
                marca.setBackground(tinte);
                const QDate fin = hasta.isValid() ? hasta : desde;
                // Marks only the part of the period that falls in this month: from 20 March to 5
                // April, the March page gets 20 to 31 and the April page 1 to 5. A long period
                // therefore costs one month of steps per page.
                for (QDate d = std::max(desde, mes); d <= fin && d < mes.addMonths(1);
                     d = d.addDays(1)) {
                    c->setDateTextFormat(d, marca);
                }
            }
        }
        const QDate fin = hasta.isValid() ? hasta : desde;
        if (!desde.isValid()) {
            resumen->setText(QStringLiteral("Toca el primer día."));
        } else if (fin == desde) {
            resumen->setText(formatearFecha(desde, u"d 'de' MMMM 'de' y"));
        } else {
            resumen->setText(QStringLiteral("Del ") + formatearFecha(desde, u"d 'de' MMM") +
                             QStringLiteral(" al ") + formatearFecha(fin, u"d 'de' MMM 'de' y"));
        }
        aceptar->setEnabled(desde.isValid());
        const QDate primeroDelRango(rango.primera.year(), rango.primera.month(), 1);
        // The left month can go back to the month where the range starts, and the right one
        // forward to the month where it ends. With a range from March to June, "next" is on while
        // March or April is on the left and goes off at May, when June is already showing.
        anterior->setEnabled(primerMes > primeroDelRango);
        siguiente->setEnabled(primerMes.addMonths(1) <
                              QDate(rango.ultima.year(), rango.ultima.month(), 1));
    }

    // Clicking 10 and then 14 gives 10 to 14; a click on 12 after that finds an end already set
    // and starts again at 12. Clicking 10 twice sets an end equal to the start, a complete period
    // of one day.
    void tocar(const QDate& dia) {
        if (!desde.isValid() || hasta.isValid() || dia < desde) {
            desde = dia;
            hasta = QDate();
        } else {
            hasta = dia;
        }
        pintar();
    }
};

}  // namespace

QCoro::Task<std::optional<DiasElegidos>> elegirDias(QWidget* sobre, QString titulo,
                                                    RangoDeFechas rango, DiasElegidos inicial,
                                                    QString clave) {
    HojaDeDialogo h = hojaDeDialogo(titulo);
    QWidget* raiz = h.raiz;
    auto m = std::make_shared<Marcado>();
    m->rango = rango;
    // std::clamp needs a lower bound that is not above the upper one, so a range that ends before
    // it starts is cut to its first day.
    const QDate ultimo = std::max(rango.primera, rango.ultima);
    m->desde =
        std::clamp(inicial.desde.isValid() ? inicial.desde : rango.primera, rango.primera, ultimo);
    // Clamped from the start just chosen, so an end of 3 May with a start of 10 May becomes 10
    // May.
    m->hasta = std::clamp(inicial.hasta.isValid() ? inicial.hasta : m->desde, m->desde, ultimo);
    m->tinte = AppTheme::of(sobre).primary;
    m->tinte.setAlphaF(0.16);
    // The month of the period's end on the right, unless it is the first month there is.
    QDate izquierdo(m->hasta.year(), m->hasta.month(), 1);
    // A period that ends in June shows May and June; if the range itself begins in June, the left
    // month moves up to June and July is on the right.
    izquierdo = izquierdo.addMonths(-1);
    if (izquierdo < QDate(rango.primera.year(), rango.primera.month(), 1)) {
        izquierdo = QDate(rango.primera.year(), rango.primera.month(), 1);
    }
    m->primerMes = izquierdo;

    auto* navegar = new QHBoxLayout;
    m->anterior = botonDeIcono(Icono::izquierda, QStringLiteral("Mes anterior"),
                               clave + QStringLiteral("-anterior"), raiz);
    m->siguiente = botonDeIcono(Icono::derecha, QStringLiteral("Mes siguiente"),
                                clave + QStringLiteral("-siguiente"), raiz);
    m->resumen = rotulo(QString(), raiz, "apagado");
    m->resumen->setObjectName(clave + QStringLiteral("-resumen"));
    m->resumen->setAlignment(Qt::AlignCenter);
    navegar->addWidget(m->anterior);
    navegar->addWidget(m->resumen, 1);
    navegar->addWidget(m->siguiente);
    h.columna->addLayout(navegar);

    const bool angosto = ResponsiveContext::isMobile(sobre);
    auto* meses = new QBoxLayout(angosto ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    meses->setSpacing(16);
    for (std::size_t i = 0; i < m->meses.size(); ++i) {
        auto* columna = new QVBoxLayout;
        m->titulos[i] = tituloDeTarjeta(QString(), raiz);
        m->titulos[i]->setAlignment(Qt::AlignCenter);
        columna->addWidget(m->titulos[i]);
        auto* c = new QCalendarWidget(raiz);
        c->setObjectName(clave + QStringLiteral("-mes-") + QString::number(i + 1));
        c->setLocale(QLocale(QLocale::Spanish, QLocale::Ecuador));
        c->setFirstDayOfWeek(Qt::Monday);
        c->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The calendar's own bar would turn one page without the other and leave `primerMes`
        // behind.
        c->setNavigationBarVisible(false);
        c->setGridVisible(false);
        // Days outside these limits give no clicked signal, so tocar() doesn't check the range
        // again.
        c->setDateRange(rango.primera, ultimo);
        c->setAccessibleName(titulo);
        c->setMinimumWidth(240);
        QObject::connect(c, &QCalendarWidget::clicked, raiz, [m](QDate dia) { m->tocar(dia); });
        columna->addWidget(c);
        meses->addLayout(columna);
        m->meses[i] = c;
    }
    h.columna->addLayout(meses, 1);
    QObject::connect(m->anterior, &QToolButton::clicked, raiz, [m] {
        m->primerMes = m->primerMes.addMonths(-1);
        m->pintar();
    });
    QObject::connect(m->siguiente, &QToolButton::clicked, raiz, [m] {
        m->primerMes = m->primerMes.addMonths(1);
        m->pintar();
    });

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), clave + QStringLiteral("-cancelar"), "text");
    m->aceptar = h.boton(QStringLiteral("Aceptar"), clave + QStringLiteral("-aceptar"), "filled");
    m->pintar();
    AppSheet* hoja = h.hoja(sobre, clave, 620);
    auto elegido = std::make_shared<std::optional<DiasElegidos>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // The choice is stored before accept(), since the coroutine reads it once the dialog has
    // finished.
    QObject::connect(m->aceptar, &QPushButton::clicked, hoja, [hoja, m, elegido] {
        *elegido = DiasElegidos{m->desde, m->hasta.isValid() ? m->hasta : m->desde};
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}
