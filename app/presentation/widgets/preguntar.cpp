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
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

struct HojaDePregunta {
    QWidget* raiz = nullptr;
    QVBoxLayout* columna = nullptr;
    QHBoxLayout* botones = nullptr;
};

HojaDePregunta hojaDePregunta(const QString& titulo) {
    HojaDePregunta h;
    h.raiz = new QWidget;
    h.columna = new QVBoxLayout(h.raiz);
    h.columna->setContentsMargins(24, 24, 24, 20);
    h.columna->setSpacing(12);
    auto* cabeza = rotulo(titulo, h.raiz);
    cabeza->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, cabeza->font()));
    h.columna->addWidget(cabeza);
    h.botones = new QHBoxLayout;
    h.botones->addStretch();
    return h;
}

QPushButton* botonDe(HojaDePregunta& h, const QString& texto, const QString& clave,
                     const char* variante) {
    auto* b = new QPushButton(texto, h.raiz);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    h.botones->addWidget(b);
    return b;
}

AppSheet* abrirHoja(QWidget* sobre, HojaDePregunta& h, const QString& clave) {
    h.columna->addSpacing(4);
    h.columna->addLayout(h.botones);
    SheetOptions opciones;
    opciones.maxWidth = 480;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, h.raiz, opciones);
    hoja->setObjectName(clave);
    return hoja;
}

}  // namespace

QCoro::Task<bool> preguntar(QWidget* sobre, Pregunta pregunta) {
    HojaDePregunta h = hojaDePregunta(pregunta.titulo);
    auto* texto = rotulo(pregunta.texto, h.raiz);
    texto->setObjectName(pregunta.clave + QStringLiteral("-texto"));
    h.columna->addWidget(texto);
    QPushButton* no = botonDe(h, pregunta.no, pregunta.clave + QStringLiteral("-no"), "text");
    QPushButton* si = botonDe(h, pregunta.si, pregunta.clave + QStringLiteral("-si"),
                              pregunta.peligro ? "peligro" : "filled");
    AppSheet* hoja = abrirHoja(sobre, h, pregunta.clave);
    QObject::connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted;
}

QCoro::Task<void> avisarConTexto(QWidget* sobre, QString titulo, QString texto, QString boton,
                                 QString clave) {
    HojaDePregunta h = hojaDePregunta(titulo);
    auto* lienzo = new QWidget;
    auto* dentro = new QVBoxLayout(lienzo);
    dentro->setContentsMargins(0, 0, 0, 0);
    auto* cuerpo = rotulo(texto, lienzo);
    cuerpo->setObjectName(clave + QStringLiteral("-texto"));
    cuerpo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dentro->addWidget(cuerpo);
    dentro->addStretch();
    QScrollArea* desplazable = desplazableSinMarco(lienzo, h.raiz);
    desplazable->setMinimumHeight(std::min(360, cuerpo->sizeHint().height() + 8));
    h.columna->addWidget(desplazable, 1);
    QPushButton* listo = botonDe(h, boton, clave + QStringLiteral("-si"), "filled");
    AppSheet* hoja = abrirHoja(sobre, h, clave);
    QObject::connect(listo, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}

QCoro::Task<std::optional<QString>> elegirUno(QWidget* sobre, QString titulo, QList<Opcion> opciones,
                                              QString clave) {
    HojaDePregunta h = hojaDePregunta(titulo);
    h.columna->setSpacing(4);
    AppSheet* hoja = abrirHoja(sobre, h, clave);
    auto elegido = std::make_shared<std::optional<QString>>();
    int fila = 1;
    for (const Opcion& opcion : opciones) {
        auto* b = new QPushButton(opcion.etiqueta, h.raiz);
        b->setObjectName(opcion.clave);
        b->setProperty("variante", QStringLiteral("text"));
        b->setProperty("indice", true);
        b->setAccessibleName(opcion.etiqueta);
        QObject::connect(b, &QPushButton::clicked, hoja, [hoja, elegido, valor = opcion.valor] {
            *elegido = valor;
            hoja->accept();
        });
        h.columna->insertWidget(fila++, b);
    }
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegido : std::nullopt;
}
