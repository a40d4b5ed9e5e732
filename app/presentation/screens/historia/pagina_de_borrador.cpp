#include "presentation/screens/historia/pagina_de_borrador.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

BarraDeBorrador barraDeBorrador(QWidget* editor, const QString& prefijo, const QString& titulo,
                                std::function<void()> alCerrar) {
    BarraDeBorrador b;
    b.barra = new QWidget(editor);
    b.barra->setObjectName(prefijo + u"-barra"_qs);
    b.fila = new QHBoxLayout(b.barra);
    b.fila->setContentsMargins(8, 6, 12, 6);
    b.fila->setSpacing(8);
    QToolButton* cerrar =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), prefijo + u"-cerrar"_qs, b.barra);
    QObject::connect(cerrar, &QToolButton::clicked, editor, std::move(alCerrar));
    b.fila->addWidget(cerrar);

    auto* titulos = new QVBoxLayout;
    titulos->setSpacing(0);
    b.titulo = new TituloRecortado(titulo, b.barra);
    b.titulo->setObjectName(prefijo + u"-titulo"_qs);
    QFont grande = b.titulo->font();
    grande.setWeight(QFont::DemiBold);
    b.titulo->setFont(fuenteEscalada(grande, 1.15));
    b.estado = textoPlano(QString(), b.barra);
    b.estado->setObjectName(prefijo + u"-estado"_qs);
    titulos->addWidget(b.titulo);
    titulos->addWidget(b.estado);
    b.fila->addLayout(titulos, 1);
    return b;
}

QCoro::Task<bool> preguntarSalirSinGuardar(QWidget* sobre, std::optional<QString> error,
                                           QString clave) {
    Pregunta pregunta{.titulo = QStringLiteral("No se pudo guardar"),
                      .texto = error.value_or(QStringLiteral("Hubo un problema.")) +
                               QStringLiteral("\n\nSi sales ahora, lo último que escribiste "
                                              "se pierde."),
                      .no = QStringLiteral("Quedarme"),
                      .si = QStringLiteral("Salir igualmente"),
                      .clave = std::move(clave)};
    const bool salir = co_await preguntar(sobre, std::move(pregunta));
    co_return salir;
}
