#include "presentation/screens/pagos/pagos_screen.h"

#include "core/errors/api_exception.h"
#include "core/utils/numeros.h"
#include "data/datasources/pagos_remote_datasource.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const char* const kEstadosDePago[] = {"todos",     "pendiente", "aprobado",
                                      "rechazado", "borrador",  "anulado"};

}  // namespace

QString PagosScreen::detalleDePago(const PagoRegistrado& pago) {
    QString detalle = pago.periodo + QStringLiteral(" · ") + pago.metodo + u'\n' + pago.estado +
                      QStringLiteral(" · %1 foto(s)").arg(pago.fotos);
    if (pago.vigenteHasta) {
        detalle += QStringLiteral(" · Vence ") + *pago.vigenteHasta;
    }
    return detalle;
}

PagosScreen::PagosScreen(ApiClient& api, bool revisor, QWidget* parent)
    : QWidget(parent), api_(api), revisor_(revisor) {
    setObjectName(QStringLiteral("pagos"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);

    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(tituloDePagina(QStringLiteral("Historial de pagos"), this, contenido));
    columna->addWidget(rotulo(
        revisor_ ? QStringLiteral("Revisa los comprobantes y confirma el pago para activar el "
                                  "mes. Las pruebas gratuitas no generan comisiones.")
                 : QStringLiteral("Verifica el comprobante y envíalo al superadministrador. La "
                                  "activación se realiza cuando él confirme el pago."),
        contenido, "apagado"));

    auto* acciones = new QHBoxLayout;
    acciones->addStretch();
    QToolButton* actualizar = botonDeIcono(Icono::refrescar, QStringLiteral("Actualizar historial"),
                                           QStringLiteral("pagos-actualizar"), contenido);
    connect(actualizar, &QToolButton::clicked, this, [this] { cargar(); });
    acciones->addWidget(actualizar);
    columna->addLayout(acciones);

    columna->addWidget(etiquetaDeCampo(QStringLiteral("Estado del pago"), contenido));
    auto* estado = new Desplegable(contenido);
    estado->setObjectName(QStringLiteral("pagos-estado"));
    estado->setAccessibleName(QStringLiteral("Estado del pago"));
    for (const char* valor : kEstadosDePago) {
        estado->addItem(QString::fromLatin1(valor), QString::fromLatin1(valor));
    }
    connect(estado, &Desplegable::activated, this,
            [this, estado](int i) { filtrar(estado->itemData(i).toString()); });
    columna->addWidget(estado, 0, Qt::AlignLeft);

    errorTexto_ = rotulo(QString(), contenido, "error");
    errorTexto_->setObjectName(QStringLiteral("pagos-error"));
    columna->addWidget(errorTexto_);
    cargando_ = cargandoCentrado(QStringLiteral("pagos-cargando"), contenido);
    columna->addWidget(cargando_);
    vacio_ = rotulo(QStringLiteral("No hay pagos con este estado."), contenido, "apagado");
    vacio_->setObjectName(QStringLiteral("pagos-vacio"));
    columna->addWidget(vacio_);

    cuerpo_ = new QVBoxLayout;
    cuerpo_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(cuerpo_);

    auto* paginador = new QHBoxLayout;
    anterior_ = new QPushButton(QStringLiteral("Anterior"), contenido);
    anterior_->setObjectName(QStringLiteral("pagos-anterior"));
    anterior_->setProperty("variante", QStringLiteral("text"));
    connect(anterior_, &QPushButton::clicked, this, [this] { irAPagina(pagina_ - 1); });
    textoDePagina_ = textoPlano(QString(), contenido);
    textoDePagina_->setObjectName(QStringLiteral("pagos-pagina"));
    siguiente_ = new QPushButton(QStringLiteral("Siguiente"), contenido);
    siguiente_->setObjectName(QStringLiteral("pagos-siguiente"));
    siguiente_->setProperty("variante", QStringLiteral("text"));
    connect(siguiente_, &QPushButton::clicked, this, [this] { irAPagina(pagina_ + 1); });
    paginador->addStretch();
    paginador->addWidget(anterior_);
    paginador->addWidget(textoDePagina_);
    paginador->addWidget(siguiente_);
    paginador->addStretch();
    columna->addLayout(paginador);
    columna->addStretch();

    desplazable_ = desplazableSinMarco(new ContentContainer(contenido), this);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(desplazable_);

    mostrar();
    cargar();
}

PagosScreen::~PagosScreen() = default;

void PagosScreen::filtrar(const QString& estado) {
    estado_ = estado;
    pagina_ = 0;
    pagos_.reset();
    mostrar();
    cargar();
}

void PagosScreen::irAPagina(int pagina) {
    pagina_ = pagina;
    mostrar();
    cargar();
}

QCoro::Task<void> PagosScreen::cargar() {
    const QPointer<PagosScreen> vivo(this);
    const int esta = ++numeroDeCarga_;
    PagosRemoteDataSource datos(api_);
    std::optional<QString> fallo;
    try {
        PaginaDePagos leida = co_await datos.historial(pagina_, estado_);
        if (!vivo || numeroDeCarga_ != esta) {
            co_return;
        }
        pagos_ = std::move(leida.pagos);
        haySiguiente_ = leida.siguiente;
        error_.reset();
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception&) {
        fallo = QStringLiteral("No se pudo cargar el historial.");
    }
    if (!vivo || numeroDeCarga_ != esta) {
        co_return;
    }
    if (fallo) {
        error_ = fallo;
    }
    lista_ = reemplazarPieza(cuerpo_, lista_, pagos_ ? tarjetas() : nullptr, desplazable_);
    mostrar();
}

QWidget* PagosScreen::tarjetas() {
    auto* pieza = new QWidget;
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    int n = 0;
    for (const PagoRegistrado& pago : *pagos_) {
        const QString clave = QStringLiteral("pagos-pago-%1").arg(n++);
        CuerpoDeTarjeta cuerpo =
            cuerpoDeTarjeta(pago.empresa + QStringLiteral(" · ") + centavos(pago.totalCents),
                            pago.estado == u"aprobado" ? Icono::checkCirculo : Icono::recibo);
        cuerpo.titulo->setObjectName(clave + QStringLiteral("-titulo"));
        QLabel* detalle = rotulo(detalleDePago(pago), cuerpo.dentro, "apagado");
        detalle->setObjectName(clave + QStringLiteral("-detalle"));
        cuerpo.columna->addWidget(detalle);
        columna->addWidget(cuerpo.tarjeta(clave, pieza));
    }
    return pieza;
}

void PagosScreen::mostrar() {
    errorTexto_->setText(error_.value_or(QString()));
    errorTexto_->setVisible(error_.has_value());
    cargando_->setVisible(!pagos_ && !error_);
    vacio_->setVisible(pagos_ && pagos_->empty());
    if (lista_ && !pagos_) {
        retirar(lista_);
        lista_ = nullptr;
    }
    anterior_->setEnabled(pagina_ > 0);
    siguiente_->setEnabled(haySiguiente_);
    textoDePagina_->setText(QStringLiteral("Página ") + QString::number(pagina_ + 1));
}
