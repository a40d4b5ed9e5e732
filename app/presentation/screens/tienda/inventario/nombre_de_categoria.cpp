/*
 * Asks for a category's name by opening the general one-line prompt and then reshaping it from
 * outside. pedirNombreDeCategoria starts the prompt, finds its sheet by object name under the
 * window, lets ajustarPreguntaDeCategoria change the field and the button, and then waits for the
 * answer. The adjusting has to happen between the call and the co_await, while the prompt is open
 * and unanswered.
 */
#include "presentation/screens/tienda/inventario/nombre_de_categoria.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/pedir_texto.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Serves both as the field's limit and as the second number of the count, so the two cannot drift
// apart.
constexpr int kLargoDeCategoria = 40;

// The layout under `raiz` that holds `w` directly.
QBoxLayout* cajaQueTiene(QLayout* raiz, QWidget* w) {
    if (!raiz) {
        return nullptr;
    }
    if (raiz->indexOf(w) >= 0) {
        return qobject_cast<QBoxLayout*>(raiz);
    }
    // Goes down into the nested layouts only. An item that holds a widget or a spacer has a null
    // layout(), which the first check turns into "not here".
    for (int i = 0; i < raiz->count(); ++i) {
        if (QBoxLayout* dentro = cajaQueTiene(raiz->itemAt(i)->layout(), w)) {
            return dentro;
        }
    }
    return nullptr;
}

// The one-line prompt made into the category's: the name as given, 40 characters with their
// count, and "Guardar" only once there is something besides spaces.
void ajustarPreguntaDeCategoria(AppSheet* hoja, const std::optional<QString>& inicial) {
    auto* campo = hoja->findChild<QLineEdit*>(QStringLiteral("categoria-nombre"));
    auto* listo = hoja->findChild<QPushButton*>(QStringLiteral("categoria-nombre-confirmar"));
    if (!campo || !listo) {
        return;
    }
    // With the button renamed, a second pass over the same sheet no longer finds it and returns
    // above, so no second count is added.
    listo->setObjectName(QStringLiteral("categoria-listo"));
    campo->setMaxLength(kLargoDeCategoria);
    campo->setPlaceholderText(QStringLiteral("Earcuff, Pulseras, Empaques…"));
    // The limit is already set, so a longer initial name is cut to 40 characters.
    campo->setText(inicial.value_or(QString()));
    auto* cuenta = notaPequena(QString(), campo->parentWidget());
    cuenta->setObjectName(QStringLiteral("categoria-nombre-cuenta"));
    cuenta->setAlignment(Qt::AlignRight);
    if (QBoxLayout* caja = cajaQueTiene(campo->parentWidget()->layout(), campo)) {
        caja->insertWidget(caja->indexOf(campo) + 1, cuenta);
    }
    const auto seguir = [campo, listo, cuenta] {
        cuenta->setText(QStringLiteral("%1/%2").arg(campo->text().size()).arg(kLargoDeCategoria));
        listo->setEnabled(!campo->text().trimmed().isEmpty());
    };
    QObject::connect(campo, &QLineEdit::textChanged, listo, seguir);
    // Sets the first state even when setText changed nothing. "Pulseras" shows 8/40 with the
    // button on; three spaces show 3/40 with it off.
    seguir();
}

}  // namespace

QCoro::Task<std::optional<QString>> pedirNombreDeCategoria(QWidget* contexto,
                                                           std::optional<QString> inicial) {
    const QString titulo =
        inicial ? QStringLiteral("Cambiar el nombre") : QStringLiteral("Nueva categoría");
    QPointer<QWidget> ventana = contexto->window();
    auto pregunta =
        pedirTexto(contexto, QStringLiteral("Guardar"), QStringLiteral("Nombre"), titulo,
                   OpcionesDePedirTexto{.campo = QStringLiteral("categoria-nombre")});
    // The prompt is up once the call returns: it waits for its sheet to close.
    if (ventana) {
        for (AppSheet* hoja :
             ventana->findChildren<AppSheet*>(QStringLiteral("categoria-nombre-hoja"))) {
            ajustarPreguntaDeCategoria(hoja, inicial);
        }
    }
    std::optional<QString> nombre = co_await std::move(pregunta);
    // An empty answer is given as none, so the caller has a single "no name" case to handle.
    if (nombre && nombre->isEmpty()) {
        co_return std::nullopt;
    }
    co_return nombre;
}
