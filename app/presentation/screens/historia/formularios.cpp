#include "presentation/screens/historia/formularios.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/preguntar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<QString>> pedirMotivoCambio(QWidget* contexto) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Motivo del cambio"));
    const QString etiqueta = QStringLiteral("¿Por qué se actualiza este registro?");
    QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, h.raiz);
    h.columna->addWidget(rotuloDelCampo);
    QPlainTextEdit* campo = campoDeVariasLineas(2, 4, kMaximoDelMotivoCambio, h.raiz);
    campo->setObjectName(QStringLiteral("motivo-cambio-texto"));
    campo->setAccessibleName(etiqueta);
    rotuloDelCampo->setBuddy(campo);
    h.columna->addWidget(campo);
    auto* pie = new QHBoxLayout;
    pie->setSpacing(12);
    QLabel* error = lineaDeError(h.raiz);
    error->setObjectName(QStringLiteral("motivo-cambio-error"));
    pie->addWidget(error, 1, Qt::AlignTop);
    QLabel* contador = contadorDeCaracteres(campo, kMaximoDelMotivoCambio, h.raiz);
    contador->setObjectName(QStringLiteral("motivo-cambio-contador"));
    pie->addWidget(contador, 0, Qt::AlignTop | Qt::AlignRight);
    h.columna->addLayout(pie);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("motivo-cambio-cancelar"), "text");
    QPushButton* guardar = h.boton(QStringLiteral("Guardar cambio"),
                                   QStringLiteral("motivo-cambio-guardar"), "filled");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("motivo-cambio"), 480);
    // Read once accepted: the sheet and its field go when it finishes.
    auto motivo = std::make_shared<QString>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, campo, error, motivo] {
        const QString escrito = campo->toPlainText().trimmed();
        if (escrito.isEmpty()) {
            mostrarError(error, campo, QStringLiteral("Indica el motivo"));
            return;
        }
        *motivo = escrito;
        hoja->accept();
    });
    QCoro::Task<int> fin = hoja->abrir();
    campo->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    co_return cierre == QDialog::Accepted ? std::optional<QString>(*motivo) : std::nullopt;
}
