// The booking page tab's card of the page's design.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/theme/app_theme.h"
#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/tarjeta_de_eleccion.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <tuple>

// Offers the two page designs as cards and applies the one that is clicked. The section itself is
// an empty slot; tarjetasDeDiseno() makes the cards for it, and refrescar() replaces them so that
// the marked card follows diseno_. A click runs elegirDiseno(), which stores the design, may
// change the colour fields and refreshes the tab.
QWidget* PaginaCitasTab::seccionDiseno() {
    return cajaDePaginaConLugar(lugarDeDisenos_);
}

QWidget* PaginaCitasTab::tarjetasDeDiseno() {
    auto* disenos = new QWidget;
    auto* columna = new QVBoxLayout(disenos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    const std::array<std::tuple<const char*, const char*, Icono, const char*>, 2> lista = {
        std::tuple{"clara", "Clara", Icono::lista,
                   "Ordenada como un trámite: los 4 pasos siempre a la vista y letras sobrias. "
                   "Va bien en centros médicos con varios profesionales."},
        std::tuple{"cercana", "Cercana", Icono::corazon,
                   "Más cálida: letras redondeadas y botones grandes. Va bien en pediatría, "
                   "nutrición o psicología."}};
    for (const auto& [clave, nombre, glifo, explicacion] : lista) {
        const QString disenoDeLaTarjeta = QString::fromLatin1(clave);
        auto* tarjeta =
            new TarjetaDeEleccion(glifo, QString::fromUtf8(nombre), QString::fromUtf8(explicacion),
                                  diseno_ == disenoDeLaTarjeta, nullptr, disenos);
        tarjeta->setObjectName(QStringLiteral("pagina-diseno-") + disenoDeLaTarjeta);
        // The lambda keeps its own copy of the key, since the loop's variable is gone by the time
        // of a click.
        connect(tarjeta, &QAbstractButton::clicked, this,
                [this, disenoDeLaTarjeta] { elegirDiseno(disenoDeLaTarjeta); });
        columna->addWidget(tarjeta);
    }
    return disenos;
}

void PaginaCitasTab::elegirDiseno(const QString& diseno) {
    diseno_ = diseno;
    // Own colours survive a change of design. With propios_ false the fields take the new design's
    // set: for "cercana", #1F6B52 as the main colour unless the server sent its own set.
    if (!propios_) {
        ponerColores(delDiseno(cargados_, diseno_));
    }
    refrescar();
}
