/*
 * Builds a one-field sheet from top to bottom, wires its two buttons and suspends until it closes.
 * The confirm handler leaves the trimmed text in a shared optional before it accepts, and the
 * coroutine reads it from there after the wait. The object names set here derive from one key,
 * except that the options can name the confirm button.
 */
#include "presentation/widgets/pedir_texto.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/preguntar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<QString>> pedirTexto(QWidget* sobre, QString confirmar, QString etiqueta,
                                               QString titulo, OpcionesDePedirTexto opciones) {
    const QString clave = opciones.campo.isEmpty() ? QStringLiteral("pedir-texto") : opciones.campo;
    HojaDeDialogo h = hojaDeDialogo(titulo);
    if (!opciones.explicacion.isEmpty()) {
        QLabel* explicacion = rotulo(opciones.explicacion, h.raiz);
        explicacion->setObjectName(clave + QStringLiteral("-explicacion"));
        h.columna->addWidget(explicacion);
        h.columna->addSpacing(4);
    }
    h.columna->addWidget(etiquetaDeCampo(etiqueta, h.raiz));
    auto* campo = new QLineEdit(h.raiz);
    campo->setObjectName(clave);
    campo->setAccessibleName(etiqueta);
    campo->setInputMethodHints(opciones.teclado);
    campo->setPlaceholderText(opciones.sugerencia);
    h.columna->addWidget(campo);
    // The counter measures the raw text, so it can exceed what the caller gets: two spaces and
    // "ab" count as 4 but give 2 characters. It starts at 0 by hand because textChanged fires only
    // on a change.
    if (opciones.maxCaracteres > 0) {
        const int maximo = opciones.maxCaracteres;
        campo->setMaxLength(maximo);
        QLabel* contador = notaPequena(QStringLiteral("0/%1").arg(maximo), h.raiz);
        contador->setObjectName(clave + QStringLiteral("-contador"));
        contador->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QObject::connect(
            campo, &QLineEdit::textChanged, contador, [contador, maximo](const QString& texto) {
                contador->setText(QStringLiteral("%1/%2").arg(texto.size()).arg(maximo));
            });
        h.columna->addWidget(contador);
    }

    QPushButton* cancelar =
        h.boton(opciones.no.isEmpty() ? QStringLiteral("Cancelar") : opciones.no,
                clave + QStringLiteral("-cancelar"), "text");
    QPushButton* confirmarBoton = h.boton(
        confirmar,
        opciones.claveDelSi.isEmpty() ? clave + QStringLiteral("-confirmar") : opciones.claveDelSi,
        "filled");
    confirmarBoton->setDefault(true);
    AppSheet* hoja = h.hoja(sobre, clave + QStringLiteral("-hoja"), 420);

    // The sheet goes with its field once it closes: the text is taken on the press.
    auto texto = std::make_shared<std::optional<QString>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(confirmarBoton, &QPushButton::clicked, hoja, [hoja, campo, texto] {
        *texto = campo->text().trimmed();
        hoja->accept();
    });
    // Queued for the next turn of the event loop, so the focus is asked for after the opening
    // below has begun; with the field as context, nothing runs if it is destroyed first.
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
    const int fin = co_await hoja->abrir();
    // Confirming only blanks gives an empty string, not none, so the caller can tell it from a
    // cancel.
    co_return fin == QDialog::Accepted ? *texto : std::nullopt;
}
