/*
 * Fetches the supervisor's commission lines and lays them out as one card per month, each line
 * with its state and the businesses behind it. The load drives the rest: it tells the base class
 * that it begins, waits for the lines, stores them and hands over a newly built column, or passes
 * on the message of the failure. The column is built from the stored lines, so these must be set
 * first. Whether the spinner, the message or the earlier list is on view is left to the base
 * class.
 */
#include "presentation/screens/red/mis_comisiones_screen.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

// The name is joined with + while arg() runs on the literals, so a name holding "%1" is printed as
// it stands and not taken for a place marker. A team line with a missing or empty name reads "tu
// equipo".
QString MisComisionesScreen::textoDeLinea(const LineaDeComision& linea) {
    const QString cuenta = QStringLiteral("%1 % de %2 = %3")
                               .arg(linea.porcentaje)
                               .arg(centavos(linea.baseCents), centavos(linea.montoCents));
    if (linea.directa()) {
        return QStringLiteral("• Tus %1 empresas: ").arg(linea.empresas) + cuenta;
    }
    const QString quien = linea.deNombre && !linea.deNombre->isEmpty()
                              ? *linea.deNombre
                              : QStringLiteral("tu equipo");
    return QStringLiteral("• Por ") + quien +
           QStringLiteral(": %1 empresas → ").arg(linea.empresas) + cuenta;
}

MisComisionesScreen::MisComisionesScreen(ServiciosDeLaRed servicios, QWidget* parent)
    : ListaDeLaRed(QStringLiteral("comisiones"), parent), datos_(servicios.api) {
    cabeza()->addWidget(tituloDePagina(QStringLiteral("Mis comisiones"), this, this));
    QLabel* intro =
        rotulo(QStringLiteral("De cada mes ya cerrado, con lo que pagaron tus empresas sin IVA."),
               this, "apagado");
    intro->setObjectName(QStringLiteral("comisiones-intro"));
    cabeza()->addWidget(intro);
    // Started here because in the base constructor cargar() is still pure virtual. It is not
    // awaited: the request goes on after the constructor returns.
    cargar();
}

MisComisionesScreen::~MisComisionesScreen() = default;

QCoro::Task<void> MisComisionesScreen::cargar() {
    // The screen may be destroyed while the request is out. This pointer then turns null, so both
    // outcomes check it before touching a member.
    const QPointer<MisComisionesScreen> vivo(this);
    empezar();
    try {
        std::vector<LineaDeComision> leidas = co_await datos_.comisiones();
        if (!vivo) {
            co_return;
        }
        // Stored before contenido() runs, which dereferences lineas_ and needs it to hold a value.
        lineas_ = std::move(leidas);
        error_.reset();
        mostrar(contenido());
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        error_ = e.message();
        fallar(e.message());
    }
}

QWidget* MisComisionesScreen::contenido() {
    auto* pieza = new QWidget;
    pieza->setObjectName(QStringLiteral("comisiones-contenido"));
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    if (lineas_->empty()) {
        QLabel* vacio = rotulo(QStringLiteral("Todavía no hay meses cerrados. El mes en curso lo "
                                              "ves en «Mi red»."),
                               pieza, "apagado");
        vacio->setObjectName(QStringLiteral("comisiones-vacio"));
        columna->addWidget(vacio);
        return pieza;
    }
    int indiceDeMes = 0;
    // Lines without a period share one group under the empty key instead of being dropped.
    const auto porMes = [](const LineaDeComision& linea) {
        return linea.periodo.value_or(QString());
    };
    // The groups hold pointers into lineas_, which must not change while this loop runs.
    for (const GrupoDeLineas& mes : agruparLineas(*lineas_, porMes)) {
        const QString clave = QStringLiteral("comisiones-mes-%1").arg(indiceDeMes++);
        const CuerpoDeTarjeta cuerpo = cuerpoDeGrupo(mesLegible(mes.clave), mes, clave);
        QWidget* dentro = cuerpo.dentro;

        int indiceDeLinea = 0;
        for (const LineaDeComision* linea : mes.lineas) {
            // Names are built from positions: the second line of the first month is
            // "comisiones-mes-0-linea-1", and its first detail adds "-detalle-0".
            const QString claveDeLinea = clave + QStringLiteral("-linea-%1").arg(indiceDeLinea++);
            auto* fila = new QHBoxLayout;
            fila->setSpacing(12);
            QLabel* texto = rotulo(textoDeLinea(*linea), dentro);
            texto->setObjectName(claveDeLinea);
            fila->addWidget(texto, 1);
            // A state other than "pagada" is shown as pending.
            const bool pagada = linea->estado == u"pagada";
            PildoraTenida* estado =
                etiquetaDeLaRed(pagada ? QStringLiteral("Pagada") : QStringLiteral("Pendiente"),
                                pagada ? TonoDeLaRed::bien : TonoDeLaRed::neutro, dentro);
            estado->setObjectName(claveDeLinea + QStringLiteral("-estado"));
            fila->addWidget(estado, 0, Qt::AlignTop);
            cuerpo.columna->addLayout(fila);
            int indiceDeDetalle = 0;
            for (const DetalleDeComision& detalle : linea->detalle) {
                QLabel* renglon = notaPequena(
                    detalle.nombre + QStringLiteral(": ") + centavos(detalle.baseCents), dentro);
                renglon->setObjectName(claveDeLinea +
                                       QStringLiteral("-detalle-%1").arg(indiceDeDetalle++));
                renglon->setContentsMargins(16, 0, 0, 0);
                cuerpo.columna->addWidget(renglon);
            }
        }
        columna->addWidget(cuerpo.tarjeta(clave, pieza));
    }
    return pieza;
}
