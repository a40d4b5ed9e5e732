#include "presentation/widgets/elegir_hora.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<QTime>> elegirHora(QWidget* sobre, QString ayuda, QTime inicial,
                                             QString clave) {
    auto* raiz = new QWidget;
    auto* columna = new QVBoxLayout(raiz);
    columna->setContentsMargins(24, 24, 24, 20);
    columna->setSpacing(12);
    QLabel* texto = rotulo(ayuda, raiz);
    texto->setObjectName(clave + QStringLiteral("-ayuda"));
    columna->addWidget(texto);

    auto* campo = new QTimeEdit(inicial, raiz);
    campo->setObjectName(clave + QStringLiteral("-hora"));
    // Whatever the locale says: the ranges are kept and shown on the 24-hour clock.
    campo->setDisplayFormat(QStringLiteral("HH:mm"));
    // Typed, or stepped with the arrow keys and the wheel: the sheet draws no step buttons.
    campo->setButtonSymbols(QAbstractSpinBox::NoButtons);
    campo->setAccessibleName(ayuda);
    columna->addWidget(campo);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), raiz);
    cancelar->setObjectName(clave + QStringLiteral("-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("text"));
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), raiz);
    aceptar->setObjectName(clave + QStringLiteral("-aceptar"));
    aceptar->setProperty("variante", QStringLiteral("filled"));
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    columna->addSpacing(4);
    columna->addLayout(botones);

    auto* hoja = new AppSheet(sobre, raiz, SheetOptions{.maxWidth = 400, .fitContent = true});
    hoja->setObjectName(clave);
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
