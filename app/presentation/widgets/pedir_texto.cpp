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
    h.columna->addWidget(campo);

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), clave + QStringLiteral("-cancelar"), "text");
    QPushButton* confirmarBoton =
        h.boton(confirmar, clave + QStringLiteral("-confirmar"), "filled");
    confirmarBoton->setDefault(true);
    AppSheet* hoja = h.hoja(sobre, clave + QStringLiteral("-hoja"), 420);

    // The sheet goes with its field once it closes: the text is taken on the press.
    auto texto = std::make_shared<std::optional<QString>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(confirmarBoton, &QPushButton::clicked, hoja, [hoja, campo, texto] {
        *texto = campo->text().trimmed();
        hoja->accept();
    });
    QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *texto : std::nullopt;
}
