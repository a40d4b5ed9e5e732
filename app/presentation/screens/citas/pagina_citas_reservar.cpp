// The booking page tab's card of what can be booked.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/utils/numeros.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

// Builds the card of what patients can book: a list of services with tick boxes, and two switches
// below. seccionReservar() makes the frame and the switches once, while reservar() makes just the
// list, which ponerCargados() replaces when settings arrive. The ticks are kept in enPagina_ as
// pairs of id and state, so a rebuilt list still shows the unsaved ones. The subtitle made here
// joins the length, the price if there is one, and the professional.
QString PaginaCitasTab::subtituloDeServicio(const ServicioDeLaPagina& servicio) {
    QStringList partes{QString::number(servicio.duracionMin) + QStringLiteral(" min")};
    if (servicio.precio) {
        // Whole dollars alone, else the cents after a decimal point.
        const Dinero precio(*servicio.precio);
        const qint64 centavos = precio.centavos();
        // 2500 cents give "$25", while 2550 keep their cents, with the comma of texto() turned
        // into a point.
        partes << QStringLiteral("$") + (centavos % 100 == 0 ? QString::number(centavos / 100)
                                                             : precio.texto().replace(u',', u'.'));
    }
    partes << servicio.profesional;
    return partes.join(QStringLiteral(" · "));
}

QWidget* PaginaCitasTab::seccionReservar() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    // The slot must exist before the list is put in, and it keeps the list's place above the
    // switches when the list is replaced.
    lugarDeServicios_ = new QVBoxLayout;
    lugarDeServicios_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDeServicios_);
    listaDeServicios_ = reemplazarPieza(lugarDeServicios_, nullptr, reservar());
    auto* primero =
        new SwitchRow(QStringLiteral("Ofrecer «el primero disponible»"),
                      QStringLiteral("Si el paciente no elige médico, le damos la hora más "
                                     "pronta."),
                      caja);
    primero->setObjectName(QStringLiteral("pagina-citas-primero"));
    primero->setChecked(primeroDisponible_);
    // The switches change just their members; the values leave with the next save, through
    // cuerpo().
    connect(primero, &SwitchRow::toggled, this, [this](bool si) { primeroDisponible_ = si; });
    auto* precios = new SwitchRow(QStringLiteral("Mostrar los precios"), {}, caja);
    precios->setObjectName(QStringLiteral("pagina-citas-precios"));
    precios->setChecked(mostrarPrecios_);
    connect(precios, &SwitchRow::toggled, this, [this](bool si) { mostrarPrecios_ = si; });
    columna->addWidget(primero);
    columna->addWidget(precios);
    // Kept so that poner() can set the switches to the saved values, as replacing the list does
    // not touch them.
    primeroFila_ = primero;
    preciosFila_ = precios;
    return caja;
}

QWidget* PaginaCitasTab::reservar() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addWidget(rotulo(
        QStringLiteral("Lo que no marques se agenda solo por WhatsApp o en recepción."), caja));
    const std::vector<ServicioDeLaPagina> servicios =
        cargados_ ? cargados_->servicios : std::vector<ServicioDeLaPagina>();
    // Also the case while no settings are loaded, since the list is then empty.
    if (servicios.empty()) {
        QLabel* vacio = rotulo(QStringLiteral("Todavía no hay servicios. Agrégalos en la ficha de "
                                              "cada profesional (Horarios)."),
                               caja, "apagado");
        vacio->setObjectName(QStringLiteral("pagina-citas-sin-servicios"));
        columna->addWidget(vacio);
    }
    for (const ServicioDeLaPagina& servicio : servicios) {
        // Copied for the lambda below, which outlives both the loop and the local list of
        // services.
        const QString id = servicio.id;
        auto entrada = std::find_if(enPagina_.begin(), enPagina_.end(),
                                    [&](const auto& par) { return par.first == id; });
        auto* fila = new QWidget(caja);
        fila->setObjectName(QStringLiteral("pagina-servicio-") + id);
        auto* filaH = new QHBoxLayout(fila);
        filaH->setContentsMargins(0, 2, 0, 2);
        filaH->setSpacing(10);
        auto* marca = new QCheckBox(fila);
        marca->setObjectName(QStringLiteral("pagina-servicio-marca"));
        marca->setAccessibleName(servicio.nombre);
        // The state in enPagina_ wins over the server's, so a tick not yet saved survives the
        // rebuild that follows a logo change. A service without an entry starts from what the
        // server says.
        marca->setChecked(entrada != enPagina_.end() ? entrada->second : servicio.enPagina);
        connect(marca, &QCheckBox::toggled, this, [this, id](bool si) {
            // Looked up again at each toggle instead of keeping the iterator from above: poner()
            // clears and refills the vector, and an added entry may move its contents.
            auto it = std::find_if(enPagina_.begin(), enPagina_.end(),
                                   [&](const auto& par) { return par.first == id; });
            if (it != enPagina_.end()) {
                it->second = si;
            } else {
                // Reached by a service that appeared after the last poner(). It gets an entry on
                // its first toggle and is part of the saved body from then on.
                enPagina_.emplace_back(id, si);
            }
        });
        filaH->addWidget(marca, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(rotulo(servicio.nombre, fila));
        QLabel* sub = rotulo(subtituloDeServicio(servicio), fila, "apagado");
        sub->setObjectName(QStringLiteral("pagina-servicio-subtitulo"));
        textos->addWidget(sub);
        filaH->addLayout(textos, 1);
        columna->addWidget(fila);
    }
    return caja;
}
