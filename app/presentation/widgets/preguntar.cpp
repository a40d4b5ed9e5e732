/*
 * Builds small modal sheets and turns how they close into a coroutine result. hojaDeDialogo()
 * starts a frame, the caller adds content and buttons, and hoja() closes the column and wraps it
 * in an AppSheet, whose abrir() is then awaited. The yes-or-no question maps the dialog code to a
 * bool, while the choices share an optional with their buttons, which is written before the sheet
 * is accepted.
 */
#include "presentation/widgets/preguntar.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/opciones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

HojaDeDialogo hojaDeDialogo(const QString& titulo) {
    HojaDeDialogo h;
    h.raiz = new QWidget;
    h.columna = new QVBoxLayout(h.raiz);
    h.columna->setContentsMargins(24, 24, 24, 20);
    h.columna->setSpacing(12);
    if (!titulo.isEmpty()) {
        auto* cabeza = rotulo(titulo, h.raiz);
        cabeza->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, cabeza->font()));
        h.columna->addWidget(cabeza);
    }
    // The row is not in the column yet: hoja() adds it, so what the caller appends in between
    // lands above the buttons.
    h.botones = new QHBoxLayout;
    h.botones->addStretch();
    return h;
}

// Buttons stand from left to right in the order of the calls, after the stretch that pushes them
// to the right.
QPushButton* HojaDeDialogo::boton(const QString& texto, const QString& clave,
                                  const char* variante) {
    auto* b = new QPushButton(texto, raiz);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    botones->addWidget(b);
    return b;
}

// Call it once per frame, as it hands the button row over to the column. Content added later must
// be inserted by index, or it would fall below the buttons.
AppSheet* HojaDeDialogo::hoja(QWidget* sobre, const QString& clave, int anchoMaximo,
                              bool descartable) {
    columna->addSpacing(4);
    columna->addLayout(botones);
    auto* hoja = new AppSheet(
        sobre, raiz,
        SheetOptions{.maxWidth = anchoMaximo, .fitContent = true, .dismissible = descartable});
    hoja->setObjectName(clave);
    return hoja;
}

QCoro::Task<bool> preguntar(QWidget* sobre, Pregunta pregunta) {
    HojaDeDialogo h = hojaDeDialogo(pregunta.titulo);
    auto* texto = rotulo(pregunta.texto, h.raiz);
    texto->setObjectName(pregunta.clave + QStringLiteral("-texto"));
    h.columna->addWidget(texto);
    QPushButton* no = h.boton(pregunta.no, pregunta.clave + QStringLiteral("-no"), "text");
    QPushButton* si = h.boton(pregunta.si, pregunta.clave + QStringLiteral("-si"),
                              pregunta.peligro ? "peligro" : "filled");
    AppSheet* hoja = h.hoja(sobre, pregunta.clave);
    QObject::connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // Only the yes button accepts, so any other way of closing counts as a no.
    co_return fin == QDialog::Accepted;
}

QCoro::Task<void> avisarConTexto(QWidget* sobre, QString titulo, QString texto, QString boton,
                                 QString clave) {
    HojaDeDialogo h = hojaDeDialogo(titulo);
    auto* lienzo = new QWidget;
    auto* dentro = new QVBoxLayout(lienzo);
    dentro->setContentsMargins(0, 0, 0, 0);
    auto* cuerpo = rotulo(texto, lienzo);
    cuerpo->setObjectName(clave + QStringLiteral("-texto"));
    // Lets the user select the text with the mouse and copy it.
    cuerpo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dentro->addWidget(cuerpo);
    dentro->addStretch();
    QScrollArea* desplazable = desplazableSinMarco(lienzo, h.raiz);
    // A short text gets its own height plus 8, a long one stops at 360 and scrolls: a hint of 100
    // gives 108, one of 900 gives 360.
    desplazable->setMinimumHeight(std::min(360, cuerpo->sizeHint().height() + 8));
    h.columna->addWidget(desplazable, 1);
    QPushButton* listo = h.boton(boton, clave + QStringLiteral("-si"), "filled");
    AppSheet* hoja = h.hoja(sobre, clave);
    QObject::connect(listo, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // There is nothing to tell the caller: the button and a dismissal end the same way.
    Q_UNUSED(fin);
}

namespace {

// The sheet of a simple choice with one button per option, which closes it with the option's
// value in `elegido`; with `marcas` each one is a radio mark, filled for `marcada`.
AppSheet* hojaDeEleccion(QWidget* sobre, const QString& titulo, const QList<Opcion>& opciones,
                         bool marcas, const std::optional<QString>& marcada, const QString& clave,
                         std::shared_ptr<std::optional<QString>> elegido) {
    HojaDeDialogo h = hojaDeDialogo(titulo);
    h.columna->setSpacing(4);
    // Made before the options because their handlers need the sheet to close it. The button row
    // stays empty, since the options themselves are the buttons.
    AppSheet* hoja = h.hoja(sobre, clave);
    // The title holds index 0, so the options go in from 1 up, in their order and above the
    // spacing and button row that hoja() has already added.
    int fila = 1;
    for (const Opcion& opcion : opciones) {
        // A label may come from outside: "&" stays a character, not a shortcut mark.
        const QString texto = QString(opcion.etiqueta).replace(u'&', QStringLiteral("&&"));
        QAbstractButton* b = nullptr;
        if (marcas) {
            auto* radio = new QRadioButton(texto, h.raiz);
            // Without `marcada` none is filled. Filling it does not emit clicked(), so it chooses
            // nothing by itself, and a click on the option already marked still closes the sheet
            // with its value.
            radio->setChecked(marcada && *marcada == opcion.valor);
            radio->setMinimumHeight(40);
            b = radio;
        } else {
            auto* boton = new QPushButton(texto, h.raiz);
            boton->setProperty("variante", QStringLiteral("text"));
            boton->setProperty("indice", true);
            b = boton;
        }
        b->setObjectName(opcion.clave);
        // The accessible name takes the label as it came, without the doubled "&" that the button
        // text needs.
        b->setAccessibleName(opcion.etiqueta);
        // The value is captured by copy, as the list belongs to the caller and the click comes
        // long after this loop. It is stored before accept(), so it is in place when the waiting
        // coroutine goes on.
        QObject::connect(b, &QAbstractButton::clicked, hoja, [hoja, elegido, valor = opcion.valor] {
            *elegido = valor;
            hoja->accept();
        });
        h.columna->insertWidget(fila++, b);
    }
    return hoja;
}

}  // namespace

QCoro::Task<std::optional<QString>> elegirUno(QWidget* sobre, QString titulo,
                                              QList<Opcion> opciones, QString clave) {
    auto elegido = std::make_shared<std::optional<QString>>();
    AppSheet* hoja = hojaDeEleccion(sobre, titulo, opciones, false, std::nullopt, clave, elegido);
    const int fin = co_await hoja->abrir();
    // A dismissed sheet gives none, so the caller can tell it from an option whose `valor` is an
    // empty string.
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}

QCoro::Task<std::optional<QString>> elegirUnoConMarca(QWidget* sobre, QString titulo,
                                                      QList<Opcion> opciones,
                                                      std::optional<QString> marcada,
                                                      QString clave) {
    auto elegido = std::make_shared<std::optional<QString>>();
    AppSheet* hoja = hojaDeEleccion(sobre, titulo, opciones, true, marcada, clave, elegido);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}
