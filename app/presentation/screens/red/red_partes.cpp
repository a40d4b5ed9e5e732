/*
 * Gives the supervisor's list screens their common frame and card pieces. The frame is a stack of
 * two pages, a loading place and a scrollable column, and a subclass moves between them from its
 * load: it announces the start, then reports a failure or hands over the built piece. Whether a
 * piece was ever shown decides the rest: until then starts and failures reach the loading place,
 * afterwards they change nothing on view. The grouping helper and the card helper work in turn,
 * the second summing and heading what the first gathered.
 */
#include "presentation/screens/red/red_partes.h"

#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "domain/entities/red_de_supervisores.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

CargandoDeLaRed::CargandoDeLaRed(const QString& clave, std::function<void()> reintentar,
                                 QWidget* parent)
    : QWidget(parent), clave_(clave), reintentar_(std::move(reintentar)) {
    setObjectName(clave);
    pila_ = new QStackedLayout(this);
    giro_ = cargandoCentrado(clave + QStringLiteral("-giro"), this);
    pila_->addWidget(giro_);
}

// A retry can arrive here from a button inside the very widget being retired, so a plain delete in
// place of retirar() could destroy that button during its own click. fallo_ is cleared so that the
// next call does not retire it twice.
void CargandoDeLaRed::poner(const std::optional<QString>& error) {
    if (fallo_) {
        retirar(fallo_);
        fallo_ = nullptr;
    }
    if (!error) {
        pila_->setCurrentWidget(giro_);
        return;
    }
    auto* fallo = new ErrorState(*error, reintentar_, this);
    fallo->setObjectName(clave_ + QStringLiteral("-error"));
    fallo_ = fallo;
    pila_->addWidget(fallo);
    pila_->setCurrentWidget(fallo);
}

std::vector<GrupoDeLineas> agruparLineas(
    const std::vector<LineaDeComision>& lineas,
    const std::function<QString(const LineaDeComision&)>& clave) {
    std::vector<GrupoDeLineas> grupos;
    for (const LineaDeComision& linea : lineas) {
        const QString suya = clave(linea);
        auto grupo = std::find_if(grupos.begin(), grupos.end(),
                                  [&](const GrupoDeLineas& g) { return g.clave == suya; });
        if (grupo == grupos.end()) {
            grupos.push_back({suya, {}});
            // push_back may move the storage and leave the old iterator invalid, so it is taken
            // again.
            grupo = std::prev(grupos.end());
        }
        // Points into the caller's vector, which must outlive the groups and stay unchanged.
        grupo->lineas.push_back(&linea);
    }
    return grupos;
}

CuerpoDeTarjeta cuerpoDeGrupo(const QString& titulo, const GrupoDeLineas& grupo,
                              const QString& clave) {
    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta();
    QWidget* dentro = cuerpo.dentro;
    // The card is left open: the caller adds its rows to this column and then closes it with
    // tarjeta().
    cuerpo.columna->setSpacing(8);
    auto* cabeza = new QHBoxLayout;
    QLabel* nombre = rotulo(titulo, dentro);
    nombre->setObjectName(clave + QStringLiteral("-nombre"));
    QFont negrita = nombre->font();
    negrita.setWeight(QFont::DemiBold);
    nombre->setFont(negrita);
    cabeza->addWidget(nombre, 1);
    // Summed in whole cents, so nothing is rounded: 900 and 60 give 960.
    qint64 suma = 0;
    for (const LineaDeComision* linea : grupo.lineas) {
        suma += linea->montoCents;
    }
    QLabel* total = textoPlano(centavos(suma), dentro);
    total->setObjectName(clave + QStringLiteral("-total"));
    total->setFont(negrita);
    cabeza->addWidget(total, 0, Qt::AlignTop);
    cuerpo.columna->addLayout(cabeza);
    return cuerpo;
}

PildoraTenida* etiquetaDeLaRed(const QString& texto, TonoDeLaRed tono, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    QColor color = tema.onSurfaceVariant;
    if (tono == TonoDeLaRed::bien) {
        color = QColor::fromRgba(AppColors::kVerde);
    } else if (tono == TonoDeLaRed::error) {
        color = tema.error;
    }
    return new PildoraTenida(texto, color, std::nullopt, parent);
}

ListaDeLaRed::ListaDeLaRed(const QString& clave, QWidget* parent) : QWidget(parent) {
    setObjectName(clave);
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    pila_ = new QStackedLayout(this);
    // cargar() is pure virtual at this point; the lambda merely keeps the call for a later retry,
    // when the subclass exists.
    cargando_ = new CargandoDeLaRed(
        clave + QStringLiteral("-cargando"), [this] { cargar(); }, this);
    // The first page added to a QStackedLayout becomes the current one, so the screen opens on the
    // loading place.
    pila_->addWidget(cargando_);

    auto* columna = new QWidget;
    auto* vertical = new QVBoxLayout(columna);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(12);
    cabeza_ = new QVBoxLayout;
    cabeza_->setContentsMargins(0, 0, 0, 0);
    cabeza_->setSpacing(12);
    vertical->addLayout(cabeza_);
    lugar_ = new QVBoxLayout;
    lugar_->setContentsMargins(0, 0, 0, 0);
    vertical->addLayout(lugar_);
    // Takes the spare height, so a short list stays at the top.
    vertical->addStretch();
    const QPointer<ListaDeLaRed> vivo(this);
    desplazable_ = columnaDesplazable(
        columna, clave + QStringLiteral("-lista"),
        [vivo]() -> QCoro::Task<void> {
            if (vivo) {
                // Awaited, so the pull's task ends when the load does.
                co_await vivo->cargar();
            }
        },
        this);
    pila_->addWidget(desplazable_);
}

void ListaDeLaRed::empezar() {
    if (!pieza_) {
        cargando_->poner(std::nullopt);
    }
}

void ListaDeLaRed::fallar(const QString& mensaje) {
    if (!pieza_) {
        cargando_->poner(mensaje);
    }
}

void ListaDeLaRed::mostrar(QWidget* pieza) {
    // Once pieza_ is set, empezar() and fallar() no longer act.
    pieza_ = reemplazarPieza(lugar_, pieza_, pieza, desplazable_);
    pila_->setCurrentWidget(desplazable_);
}
