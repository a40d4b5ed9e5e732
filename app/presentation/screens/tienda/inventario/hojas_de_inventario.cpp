/*
 * Opens views inside an AppSheet, closes them from within, and builds the header they share.
 * abrirHoja waits for the sheet and passes on its result code, while cerrarHojaDe is how a view
 * ends that wait without knowing its sheet. A view that closes with a value must store it before
 * calling cerrarHojaDe, because the waiting coroutine reads it once the sheet ends.
 */
#include "presentation/screens/tienda/inventario/hojas_de_inventario.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace inventario {

AppSheet* hojaDeInventario(QWidget* contexto, QWidget* vista, int ancho) {
    return new AppSheet(contexto, vista,
                        SheetOptions{.maxWidth = ancho, .maxHeight = 760, .fitContent = true});
}

QCoro::Task<int> abrirHoja(QWidget* contexto, QWidget* vista, int ancho) {
    AppSheet* hoja = hojaDeInventario(contexto, vista, ancho);
    const int fin = co_await hoja->abrir();
    co_return fin;
}

void cerrarHojaDe(QWidget* vista, bool conValor) {
    // Climbs from the view itself and stops at the nearest sheet, so an outer sheet is left open.
    // A view that is in no sheet changes nothing.
    for (QWidget* w = vista; w; w = w->parentWidget()) {
        if (auto* hoja = qobject_cast<AppSheet*>(w)) {
            conValor ? hoja->accept() : hoja->reject();
            return;
        }
    }
}

QWidget* cabecera(const QString& titulo, const QString& subtitulo, const QString& clave,
                  QWidget* parent) {
    auto* fila = new QWidget(parent);
    fila->setObjectName(clave + QStringLiteral("-cabecera"));
    auto* caja = new QHBoxLayout(fila);
    caja->setContentsMargins(24, 16, 12, 8);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* arriba = new TextoRecortado(titulo, 2, fila);
    arriba->setObjectName(clave + QStringLiteral("-titulo"));
    arriba->setFont(AppTheme::of(fila).textStyle(TextStyle::titleLarge, arriba->font()));
    textos->addWidget(arriba);
    QLabel* abajo = notaPequena(subtitulo, fila);
    abajo->setObjectName(clave + QStringLiteral("-subtitulo"));
    textos->addWidget(abajo);
    caja->addLayout(textos, 1);
    QToolButton* cruz =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), clave + QStringLiteral("-cerrar"),
                     fila, AppTheme::of(fila).onSurfaceVariant);
    // The sheet is looked up at the click, not here, because a view can build its header before it
    // is placed in a sheet.
    QObject::connect(cruz, &QToolButton::clicked, fila, [fila] { cerrarHojaDe(fila, false); });
    caja->addWidget(cruz, 0, Qt::AlignTop);
    return fila;
}

// For example " S, M,,L " gives S, M and L, and a text of commas and spaces gives an empty list.
QStringList valores(const QString& texto) {
    QStringList lista;
    for (const QString& pieza : texto.split(u',')) {
        const QString limpia = pieza.trimmed();
        if (!limpia.isEmpty()) {
            lista << limpia;
        }
    }
    return lista;
}

}  // namespace inventario
