#include "presentation/widgets/elegir_hora.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/preguntar.h"

#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<QTime>> elegirHora(QWidget* sobre, QString ayuda, QTime inicial,
                                             QString clave) {
    HojaDeDialogo h = hojaDeDialogo();
    QLabel* texto = rotulo(ayuda, h.raiz);
    texto->setObjectName(clave + QStringLiteral("-ayuda"));
    h.columna->addWidget(texto);

    auto* campo = new QTimeEdit(inicial, h.raiz);
    campo->setObjectName(clave + QStringLiteral("-hora"));
    // Whatever the locale says: the ranges are kept and shown on the 24-hour clock.
    campo->setDisplayFormat(QStringLiteral("HH:mm"));
    // Typed, or stepped with the arrow keys and the wheel: the sheet draws no step buttons.
    campo->setButtonSymbols(QAbstractSpinBox::NoButtons);
    campo->setAccessibleName(ayuda);
    h.columna->addWidget(campo);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), clave + QStringLiteral("-cancelar"), "text");
    QPushButton* aceptar =
        h.boton(QStringLiteral("Aceptar"), clave + QStringLiteral("-aceptar"), "filled");
    AppSheet* hoja = h.hoja(sobre, clave, 400);
    // Read when accepted: the sheet and its field are deleted once it finishes.
    auto elegida = std::make_shared<std::optional<QTime>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(aceptar, &QPushButton::clicked, hoja, [hoja, campo, elegida] {
        *elegida = campo->time();
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegida : std::nullopt;
}
