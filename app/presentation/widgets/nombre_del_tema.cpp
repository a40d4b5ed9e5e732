/*
 * Asks for a name in a sheet and gives it back through a coroutine. pedir builds the fields and
 * connects the signals first, then suspends until the sheet closes; the save handler leaves the
 * answer in a shared value that is read on resuming.
 */
#include "presentation/widgets/nombre_del_tema.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/preguntar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<QString>> NombreDelTema::pedir(QWidget* sobre) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Guardar como tema"));
    h.columna->addWidget(etiquetaDeCampo(QStringLiteral("Nombre del tema"), h.raiz));
    auto* campo = new QLineEdit(h.raiz);
    campo->setObjectName(QStringLiteral("tema-nombre"));
    campo->setPlaceholderText(QStringLiteral("Azul del consultorio"));
    campo->setAccessibleName(QStringLiteral("Nombre del tema"));
    campo->setMaxLength(30);
    h.columna->addWidget(campo);
    h.columna->addWidget(
        notaPequena(QStringLiteral("Con el mismo nombre de uno tuyo, lo reemplaza."), h.raiz));

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("tema-nombre-cancelar"), "text");
    QPushButton* guardar =
        h.boton(QStringLiteral("Guardar"), QStringLiteral("tema-nombre-listo"), "filled");
    guardar->setDefault(true);
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("tema-nombre-hoja"), 420);

    const auto seguir = [campo, guardar] { guardar->setEnabled(!campo->text().trimmed().isEmpty()); };
    QObject::connect(campo, &QLineEdit::textChanged, hoja, seguir);
    // textChanged does not fire for the text a field starts with, so this first call is what
    // disables the button while the field is empty.
    seguir();
    // Shared between the click handler and the coroutine, so the value lives as long as either of
    // them holds it.
    auto nombre = std::make_shared<std::optional<QString>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, campo, nombre] {
        const QString limpio = campo->text().trimmed();
        // The text is trimmed and tested again here, so this handler accepts the sheet only after
        // storing a name; "  Azul " is stored as "Azul".
        if (!limpio.isEmpty()) {
            *nombre = limpio;
            hoja->accept();
        }
    });
    // Runs once control is back in the event loop, after the sheet has begun to open. With the
    // field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *nombre : std::nullopt;
}
