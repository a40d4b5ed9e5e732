#include "presentation/screens/tienda/punto_de_la_tienda.h"

#include "core/navegador/abrir_navegador.h"
#include "core/navegador/enlace_al_mapa.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campo_de_enlace.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

PuntoDeLaTienda::PuntoDeLaTienda(std::optional<double> latitud, std::optional<double> longitud,
                                 LectorDeEnlace lector, MarcadorEnElMapa marcar,
                                 UrlLauncher* lanzador, AlCambiar alCambiar, QWidget* parent)
    : QWidget(parent),
      lector_(std::move(lector)),
      marcar_(std::move(marcar)),
      lanzador_(lanzador),
      alCambiar_(std::move(alCambiar)),
      lat_(latitud),
      lng_(longitud),
      dadaLat_(latitud),
      dadaLng_(longitud) {
    setObjectName(QStringLiteral("tienda-punto-editor"));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addWidget(etiquetaDeCampo(QStringLiteral("El punto en el mapa (opcional)"), this));
    columna->addWidget(
        rotulo(QStringLiteral("Con el punto, «Cómo llegar» abre la ruta exacta hasta tu tienda."),
               this, "apagado"));

    botonMarcar_ = new QPushButton(icono(Icono::mapa, tema.onPrimary), QString(), this);
    botonMarcar_->setObjectName(QStringLiteral("tienda-punto-marcar"));
    botonMarcar_->setProperty("variante", QStringLiteral("filled"));
    connect(botonMarcar_, &QPushButton::clicked, this, [this] { marcarEnMapa(); });
    auto* filaDelBoton = new QHBoxLayout;
    filaDelBoton->addWidget(botonMarcar_);
    filaDelBoton->addStretch();
    columna->addLayout(filaDelBoton);

    auto* etiqueta = etiquetaDeCampo(QStringLiteral("O pega el enlace de Google Maps"), this);
    enlace_ =
        new CampoDeEnlace(QStringLiteral("Leer el enlace"), QStringLiteral("tienda-punto-leer"),
                          QStringLiteral("tienda-punto-leyendo"), this);
    enlace_->setObjectName(QStringLiteral("tienda-punto-enlace"));
    enlace_->setPlaceholderText(QStringLiteral("https://maps.app.goo.gl/…"));
    enlace_->ponerGlifoDelante(Icono::enlace);
    etiqueta->setBuddy(enlace_);
    connect(enlace_, &CampoDeEnlace::leer, this, [this] { desdeElEnlace(); });
    columna->addWidget(etiqueta);
    columna->addWidget(enlace_);
    columna->addWidget(
        notaPequena(QStringLiteral("En Maps: mantén pulsado el sitio y dale a Compartir."), this));

    aviso_ = rotulo(QString(), this);
    aviso_->setObjectName(QStringLiteral("tienda-punto-aviso"));
    aviso_->setFont(tema.textStyle(TextStyle::bodySmall, aviso_->font()));
    columna->addWidget(aviso_);

    auto* caja = new QFrame(this);
    caja->setObjectName(QStringLiteral("tienda-punto-caja"));
    caja->setProperty("rol", QStringLiteral("caja-tenida"));
    auto* filaDeLaCaja = new QHBoxLayout(caja);
    filaDeLaCaja->setContentsMargins(12, 6, 6, 6);
    filaDeLaCaja->setSpacing(8);
    auto* pin = new QLabel(caja);
    pin->setPixmap(icono(Icono::ubicacion, tema.primary).pixmap(20, 20));
    filaDeLaCaja->addWidget(pin);
    coordenadas_ = textoPlano(QString(), caja);
    coordenadas_->setObjectName(QStringLiteral("tienda-punto"));
    coordenadas_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filaDeLaCaja->addWidget(coordenadas_, 1);
    auto* botonVer = new QPushButton(QStringLiteral("Ver"), caja);
    botonVer->setObjectName(QStringLiteral("tienda-punto-ver"));
    botonVer->setProperty("variante", QStringLiteral("text"));
    connect(botonVer, &QPushButton::clicked, this, &PuntoDeLaTienda::ver);
    filaDeLaCaja->addWidget(botonVer);
    QToolButton* quitar =
        botonDeIcono(Icono::cerrar, QStringLiteral("Quitar el punto"),
                     QStringLiteral("tienda-punto-quitar"), caja, tema.onSurfaceVariant);
    connect(quitar, &QToolButton::clicked, this,
            [this] { poner(std::nullopt, std::nullopt, std::nullopt); });
    filaDeLaCaja->addWidget(quitar);
    caja_ = caja;
    columna->addWidget(caja_);
    pintar();
}

void PuntoDeLaTienda::seguir(std::optional<double> latitud, std::optional<double> longitud) {
    if (latitud == dadaLat_ && longitud == dadaLng_) {
        return;
    }
    dadaLat_ = latitud;
    dadaLng_ = longitud;
    lat_ = latitud;
    lng_ = longitud;
    pintar();
}

void PuntoDeLaTienda::poner(std::optional<double> latitud, std::optional<double> longitud,
                            std::optional<QString> bien) {
    lat_ = latitud;
    lng_ = longitud;
    // What the tab hands back next is this very point: nothing to follow then.
    dadaLat_ = latitud;
    dadaLng_ = longitud;
    mensaje_ = std::move(bien);
    esFallo_ = false;
    pintar();
    if (alCambiar_) {
        alCambiar_(lat_, lng_);
    }
}

void PuntoDeLaTienda::fallo(const QString& texto) {
    mensaje_ = texto;
    esFallo_ = true;
    pintar();
}

void PuntoDeLaTienda::pintar() {
    botonMarcar_->setText(tienePunto() ? QStringLiteral("Corregir en el mapa")
                                       : QStringLiteral("Marcar en el mapa"));
    enlace_->ponerLeyendo(leyendo_);
    aviso_->setVisible(mensaje_.has_value());
    aviso_->setText(mensaje_.value_or(QString()));
    aviso_->setProperty("rol", esFallo_ ? QStringLiteral("error") : QStringLiteral("bien"));
    aviso_->style()->unpolish(aviso_);
    aviso_->style()->polish(aviso_);
    caja_->setVisible(tienePunto());
    if (tienePunto()) {
        coordenadas_->setText(MarcarEnElMapa::enTexto({*lat_, *lng_}));
    }
}

QCoro::Task<void> PuntoDeLaTienda::desdeElEnlace() {
    const QString enlace = enlace_->text().trimmed();
    if (enlace.isEmpty() || leyendo_ || !lector_) {
        co_return;
    }
    const QPointer<PuntoDeLaTienda> vivo(this);
    leyendo_ = true;
    mensaje_.reset();
    pintar();
    const LectorDeEnlace lector = lector_;
    std::optional<PuntoEnElMapa> leido;
    bool fallido = false;
    try {
        const std::optional<PuntoEnElMapa> respuesta = co_await lector(enlace);
        leido = respuesta;
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "maps link not read:" << e.what();
        fallido = true;
    }
    if (!vivo) {
        co_return;
    }
    leyendo_ = false;
    if (fallido) {
        fallo(QStringLiteral("No se pudo leer el enlace."));
    } else if (!leido) {
        fallo(
            QStringLiteral("De ese enlace no sale el punto. En Google Maps, mantén pulsado el "
                           "sitio y usa Compartir; pega aquí ese enlace."));
    } else {
        enlace_->clear();
        poner(leido->latitud, leido->longitud,
              QStringLiteral("Punto leído del enlace. Compruébalo en el mapa antes de guardar."));
    }
}

QCoro::Task<void> PuntoDeLaTienda::marcarEnMapa() {
    if (!marcar_) {
        co_return;
    }
    const QPointer<PuntoDeLaTienda> vivo(this);
    const MarcadorEnElMapa marcar = marcar_;
    QWidget* sobre = this;
    std::optional<PuntoEnElMapa> inicio;
    if (tienePunto()) {
        inicio = PuntoEnElMapa{*lat_, *lng_};
    }
    const std::optional<PuntoEnElMapa> marcado = co_await marcar(sobre, inicio);
    if (!vivo || !marcado) {
        co_return;
    }
    poner(marcado->latitud, marcado->longitud,
          QStringLiteral("Punto marcado. Se guarda con «Guardar cambios»."));
}

void PuntoDeLaTienda::ver() {
    if (!tienePunto() || !lanzador_) {
        return;
    }
    const QString enlace = enlaceAlMapa(*lat_, *lng_).toString(QUrl::FullyEncoded);
    if (const std::optional<QString> error = AbrirNavegador(*lanzador_).abrir(enlace)) {
        showAppSnack(this, *error, true);
    }
}
