#include "presentation/screens/pagos/pagos_screen.h"

#include "core/archivos/elegir_archivo.h"
#include "core/errors/api_exception.h"
#include "core/utils/numeros.h"
#include "data/datasources/pagos_remote_datasource.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/pedir_texto.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <utility>

namespace {

const char* const kEstadosDePago[] = {"todos",     "pendiente", "aprobado",
                                      "rechazado", "borrador",  "anulado"};

constexpr int kAnchoDeFotoDePago = 320;

QStringList tiposDeFotoDePago() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
            QStringLiteral("webp")};
}

// One payment's detail: what the server says of it, its photos, and the actions of its state
// and the screen's mode. Every action closes it once it went through.
class DetalleDePago : public QWidget {
public:
    DetalleDePago(ApiClient& api, PagoRegistrado pago, bool revisor, FileSelector* selector)
        : datos_(api), pago_(std::move(pago)), revisor_(revisor), selector_(selector) {
        setObjectName(QStringLiteral("pago-detalle"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(24, 24, 24, 24);
        columna->setSpacing(8);
        columna->addWidget(tituloDeTarjeta(
            pago_.empresa + QStringLiteral(" · ") + centavos(pago_.totalCents), this));
        QString datos = pago_.estado + QStringLiteral(" · ") + pago_.periodo +
                        QStringLiteral(" · ") + pago_.metodo + QStringLiteral("\nReferencia: ") +
                        pago_.referencia + QStringLiteral("\nPresentado por: ") +
                        pago_.presentado.value_or(QStringLiteral("Registro anterior"));
        if (pago_.revisado) {
            datos += QStringLiteral("\nRevisado por: ") + *pago_.revisado;
        }
        if (pago_.vigenteHasta) {
            datos += QStringLiteral("\nServicio vigente hasta: ") + *pago_.vigenteHasta;
        }
        QLabel* lineas = rotulo(datos, this);
        lineas->setObjectName(QStringLiteral("pago-datos"));
        columna->addWidget(lineas);
        if (pago_.motivo) {
            QLabel* motivo = rotulo(*pago_.motivo, this, "apagado");
            motivo->setObjectName(QStringLiteral("pago-motivo"));
            columna->addWidget(motivo);
        }
        fotos_ = new QVBoxLayout;
        fotos_->setSpacing(8);
        columna->addLayout(fotos_);
        const bool pendiente = pago_.estado == u"pendiente";
        const bool borrador = pago_.estado == u"borrador";
        if (borrador && selector_) {
            agregarFoto_ = boton("pago-agregar-foto", QStringLiteral("Añadir foto"), "tonal");
            connect(agregarFoto_, &QPushButton::clicked, this, [this] { agregarFoto(); });
            columna->addWidget(agregarFoto_, 0, Qt::AlignLeft);
        }
        if (pendiente && revisor_) {
            columna->addWidget(rotulo(
                QStringLiteral("Confirma solo después de comprobar que el dinero fue recibido. "
                               "Se activará la mensualidad y contará para las comisiones."),
                this, "aviso-ambar"));
        }
        error_ = rotulo(QString(), this, "error");
        error_->setObjectName(QStringLiteral("pago-error"));
        error_->hide();
        columna->addWidget(error_);

        auto* acciones = new QHBoxLayout;
        acciones->addStretch();
        if (pago_.estado == u"aprobado" && revisor_) {
            QPushButton* anular = boton("pago-anular", QStringLiteral("Anular pago"), "peligro");
            connect(anular, &QPushButton::clicked, this, [this] {
                conMotivo(QStringLiteral("Anular pago y recalcular el acceso"),
                          QStringLiteral("Motivo de anulación"), QStringLiteral("Anular pago"),
                          [this](QString motivo) { return datos_.anular(pago_.id, motivo); });
            });
            acciones->addWidget(anular);
        }
        QPushButton* cerrar = boton("pago-cerrar", QStringLiteral("Cerrar"), "text");
        connect(cerrar, &QPushButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        acciones->addWidget(cerrar);
        if (borrador) {
            QPushButton* enviar =
                boton("pago-enviar", QStringLiteral("Verificado: enviar a revisión"), "filled");
            connect(enviar, &QPushButton::clicked, this,
                    [this] { accion([this] { return datos_.enviar(pago_.id); }); });
            acciones->addWidget(enviar);
        }
        if (pendiente && revisor_) {
            QPushButton* rechazar = boton("pago-rechazar", QStringLiteral("Rechazar"), "text");
            connect(rechazar, &QPushButton::clicked, this, [this] {
                conMotivo(QStringLiteral("Rechazar comprobante"), QStringLiteral("Motivo"),
                          QStringLiteral("Rechazar"),
                          [this](QString motivo) { return datos_.rechazar(pago_.id, motivo); });
            });
            acciones->addWidget(rechazar);
            QPushButton* aprobar =
                boton("pago-aprobar", QStringLiteral("Confirmar pago y activar mes"), "filled");
            connect(aprobar, &QPushButton::clicked, this,
                    [this] { accion([this] { return datos_.aprobar(pago_.id); }); });
            acciones->addWidget(aprobar);
        }
        columna->addLayout(acciones);
        cargarFotos();
    }

    bool ocupado() const { return ocupado_; }

private:
    QPushButton* boton(const char* clave, const QString& texto, const char* variante) {
        auto* b = new QPushButton(textoDeBoton(texto), this);
        b->setObjectName(QString::fromLatin1(clave));
        b->setProperty("variante", QString::fromLatin1(variante));
        botones_.push_back(b);
        return b;
    }

    void ponerOcupado(bool ocupado) {
        ocupado_ = ocupado;
        for (QPushButton* b : botones_) {
            b->setEnabled(!ocupado);
        }
    }

    void ponerError(const std::optional<QString>& texto) {
        error_->setText(texto.value_or(QString()));
        error_->setVisible(texto.has_value());
    }

    QCoro::Task<void> cargarFotos() {
        const QPointer<DetalleDePago> vivo(this);
        fotosPieza_ = reemplazarPieza(fotos_, fotosPieza_,
                                      cargandoCentrado(QStringLiteral("pago-fotos-cargando")));
        QWidget* pieza = new QWidget;
        pieza->setObjectName(QStringLiteral("pago-fotos"));
        auto* columna = new QVBoxLayout(pieza);
        columna->setContentsMargins(0, 0, 0, 0);
        try {
            const std::vector<QByteArray> fotos = co_await datos_.fotos(pago_.id);
            if (!vivo) {
                delete pieza;
                co_return;
            }
            if (fotos.empty()) {
                columna->addWidget(rotulo(QStringLiteral("Sin fotos adjuntas."), pieza, "apagado"));
            }
            int n = 0;
            for (const QByteArray& bytes : fotos) {
                auto* foto = new QLabel(pieza);
                foto->setObjectName(QStringLiteral("pago-foto-%1").arg(n++));
                foto->setAccessibleName(QStringLiteral("Foto del comprobante de pago"));
                const QImage imagen = QImage::fromData(bytes);
                if (!imagen.isNull()) {
                    foto->setPixmap(QPixmap::fromImage(
                        imagen.scaled(kAnchoDeFotoDePago, kAnchoDeFotoDePago, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation)));
                }
                columna->addWidget(foto, 0, Qt::AlignLeft);
            }
        } catch (const std::exception&) {
            if (!vivo) {
                delete pieza;
                co_return;
            }
            columna->addWidget(rotulo(QStringLiteral("No se pudieron cargar las fotos. Cierra y "
                                                     "vuelve a abrir para reintentar."),
                                      pieza, "error"));
        }
        fotosPieza_ = reemplazarPieza(fotos_, fotosPieza_, pieza);
    }

    QCoro::Task<void> conMotivo(QString titulo, QString etiqueta, QString confirmar,
                                std::function<QCoro::Task<void>(QString)> enviar) {
        const QPointer<DetalleDePago> vivo(this);
        const std::optional<QString> motivo =
            co_await pedirTexto(this, confirmar, etiqueta, titulo);
        if (!vivo || !motivo) {
            co_return;
        }
        co_await accion([enviar, texto = *motivo] { return enviar(texto); });
    }

    QCoro::Task<void> accion(std::function<QCoro::Task<void>()> peticion) {
        const QPointer<DetalleDePago> vivo(this);
        ponerOcupado(true);
        ponerError(std::nullopt);
        std::optional<QString> fallo;
        try {
            co_await peticion();
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const std::exception&) {
            fallo = QStringLiteral("No se pudo completar la operación.");
        }
        if (!vivo) {
            co_return;
        }
        ponerOcupado(false);
        if (!fallo) {
            terminarHojaDeFormulario(this, true);
            co_return;
        }
        ponerError(fallo);
    }

    QCoro::Task<void> agregarFoto() {
        const QPointer<DetalleDePago> vivo(this);
        ponerOcupado(true);
        std::optional<QString> fallo;
        bool subida = false;
        try {
            const std::optional<ArchivoElegido> archivo =
                co_await ElegirArchivo(*selector_).pedir(tiposDeFotoDePago());
            if (vivo && archivo) {
                co_await datos_.foto(pago_.id, archivo->bytes);
                subida = true;
            }
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const std::exception&) {
            fallo = QStringLiteral("No se pudo adjuntar la foto.");
        }
        if (!vivo) {
            co_return;
        }
        ponerOcupado(false);
        ponerError(fallo);
        if (subida) {
            cargarFotos();
        }
    }

    PagosRemoteDataSource datos_;
    PagoRegistrado pago_;
    bool revisor_;
    FileSelector* selector_;
    bool ocupado_ = false;
    std::vector<QPushButton*> botones_;
    QVBoxLayout* fotos_ = nullptr;
    QWidget* fotosPieza_ = nullptr;
    QPushButton* agregarFoto_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace

QString PagosScreen::detalleDePago(const PagoRegistrado& pago) {
    QString detalle = pago.periodo + QStringLiteral(" · ") + pago.metodo + u'\n' + pago.estado +
                      QStringLiteral(" · %1 foto(s)").arg(pago.fotos);
    if (pago.vigenteHasta) {
        detalle += QStringLiteral(" · Vence ") + *pago.vigenteHasta;
    }
    return detalle;
}

PagosScreen::PagosScreen(ApiClient& api, bool revisor, FileSelector* selector, QWidget* parent)
    : QWidget(parent), api_(api), revisor_(revisor), selector_(selector) {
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
        auto* tarjeta = new AppCard(
            cuerpo.dentro, QMargins(16, 16, 16, 16), [this, pago] { abrirDetalle(pago); }, pieza);
        tarjeta->setObjectName(clave);
        columna->addWidget(tarjeta);
    }
    return pieza;
}

QCoro::Task<void> PagosScreen::abrirDetalle(PagoRegistrado pago) {
    const QPointer<PagosScreen> vivo(this);
    auto* detalle = new DetalleDePago(api_, std::move(pago), revisor_, selector_);
    auto* hoja = new AppSheet(this, detalle, SheetOptions{.maxWidth = 560, .dismissible = false});
    hoja->setObjectName(QStringLiteral("pago-detalle-hoja"));
    co_await abrirHojaDeFormulario(hoja);
    if (vivo) {
        co_await cargar();
    }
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
