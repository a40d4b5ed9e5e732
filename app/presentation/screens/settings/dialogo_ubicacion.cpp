#include "presentation/screens/settings/dialogo_ubicacion.h"

#include "core/config/app_config.h"
#include "core/errors/api_exception.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

const QString kNombreDeUbicacion = QStringLiteral("Cómo llegar");

QString coordenadaExacta(double valor) {
    return QString::number(valor, 'g', QLocale::FloatingPointShortest);
}

// A label above its field, closer to it than to the rows around.
QVBoxLayout* rotuloSobreCampo(const QString& texto, QWidget* campo, QWidget* parent) {
    auto* columna = new QVBoxLayout;
    columna->setSpacing(6);
    auto* etiqueta = textoPlano(texto, parent);
    etiqueta->setBuddy(campo);
    columna->addWidget(etiqueta);
    columna->addWidget(campo);
    return columna;
}

// The form of a place: its name and a point, read from a maps link or marked on the map.
class DialogoUbicacion final : public QWidget {
public:
    DialogoUbicacion(LectorDeEnlace leer, MarcarEnElMapa marcar, UrlLauncher* lanzador,
                     const AppTheme& tema)
        : leer_(std::move(leer)), marcar_(std::move(marcar)), lanzador_(lanzador), tema_(tema) {
        setObjectName(QStringLiteral("ubicacion-dialogo"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(24, 24, 24, 20);
        columna->setSpacing(14);

        // Made first so that the sheet puts the focus in it.
        nombre_ = new QLineEdit(kNombreDeUbicacion, this);
        nombre_->setObjectName(QStringLiteral("ubicacion-nombre"));
        nombre_->setPlaceholderText(kNombreDeUbicacion);

        auto* titulo = rotulo(QStringLiteral("Añadir ubicación"), this);
        titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
        columna->addWidget(titulo);
        columna->addWidget(
            notaPequena(QStringLiteral("Llega como un mapa que abre la ruta de un toque. En los "
                                       "canales que no lo admiten, como un enlace."),
                        this));
        columna->addLayout(rotuloSobreCampo(QStringLiteral("Cómo se llama"), nombre_, this));

        mapa_ = new QPushButton(icono(Icono::mapa, tema.onPrimary), QString(), this);
        mapa_->setObjectName(QStringLiteral("ubicacion-mapa"));
        mapa_->setProperty("variante", QStringLiteral("filled"));
        columna->addWidget(mapa_);

        enlace_ = new QLineEdit(this);
        enlace_->setObjectName(QStringLiteral("ubicacion-enlace"));
        enlace_->setPlaceholderText(QStringLiteral("https://maps.app.goo.gl/…"));
        enlace_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        enlace_->installEventFilter(this);
        // The reading button sits at the field's end, over its right padding.
        auto* dentroDelEnlace = new QHBoxLayout(enlace_);
        dentroDelEnlace->setContentsMargins(0, 0, 6, 0);
        dentroDelEnlace->addStretch();
        leerBoton_ = new QToolButton(enlace_);
        leerBoton_->setObjectName(QStringLiteral("ubicacion-leer"));
        leerBoton_->setProperty("variante", QStringLiteral("text"));
        leerBoton_->setIconSize(QSize(20, 20));
        leerBoton_->setFixedSize(32, 32);
        leerBoton_->setCursor(Qt::PointingHandCursor);
        ponerAyuda(leerBoton_, QStringLiteral("Leer el enlace"));
        leerBoton_->setAccessibleName(QStringLiteral("Leer el enlace"));
        auto* dentroDelBoton = new QHBoxLayout(leerBoton_);
        dentroDelBoton->setContentsMargins(0, 0, 0, 0);
        girando_ = new QProgressBar(leerBoton_);
        girando_->setObjectName(QStringLiteral("ubicacion-leyendo"));
        girando_->setRange(0, 0);
        girando_->setTextVisible(false);
        girando_->setFixedSize(18, 4);
        girando_->hide();
        dentroDelBoton->addWidget(girando_, 0, Qt::AlignCenter);
        dentroDelEnlace->addWidget(leerBoton_, 0, Qt::AlignVCenter);
        enlace_->setTextMargins(0, 0, 30, 0);
        auto* bloqueDelEnlace = rotuloSobreCampo(QStringLiteral("Enlace de Maps"), enlace_, this);
        lineaDeError_ = lineaDeError(this);
        lineaDeError_->setObjectName(QStringLiteral("ubicacion-error"));
        bloqueDelEnlace->addWidget(lineaDeError_);
        columna->addLayout(bloqueDelEnlace);

        punto_ = new QWidget(this);
        punto_->setObjectName(QStringLiteral("ubicacion-punto"));
        auto* fila = new QHBoxLayout(punto_);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(8);
        auto* pin = new QLabel(punto_);
        pin->setPixmap(icono(Icono::ubicacion, tema.primary).pixmap(20, 20));
        fila->addWidget(pin);
        coordenadas_ = textoPlano(QString(), punto_);
        coordenadas_->setObjectName(QStringLiteral("ubicacion-coordenadas"));
        coordenadas_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fila->addWidget(coordenadas_, 1);
        auto* ver = new QPushButton(QStringLiteral("Ver"), punto_);
        ver->setObjectName(QStringLiteral("ubicacion-ver"));
        ver->setProperty("variante", QStringLiteral("text"));
        fila->addWidget(ver);
        columna->addWidget(punto_);

        auto* botones = new QHBoxLayout;
        botones->setSpacing(8);
        botones->addStretch();
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("ubicacion-cancelar"));
        cancelar_->setProperty("variante", QStringLiteral("text"));
        botones->addWidget(cancelar_);
        anadir_ = new QPushButton(QStringLiteral("Añadir"), this);
        anadir_->setObjectName(QStringLiteral("ubicacion-anadir"));
        anadir_->setProperty("variante", QStringLiteral("filled"));
        anadir_->setDefault(true);
        botones->addWidget(anadir_);
        columna->addSpacing(4);
        columna->addLayout(botones);

        connect(nombre_, &QLineEdit::textChanged, this, [this] { mostrar(); });
        connect(mapa_, &QPushButton::clicked, this, [this] { marcarEnMapa(); });
        connect(leerBoton_, &QToolButton::clicked, this, [this] { desdeElEnlace(); });
        connect(ver, &QPushButton::clicked, this, [this] { abrirMapaWeb(); });
        mostrar();
    }

    QPushButton* anadir() const { return anadir_; }
    QPushButton* cancelar() const { return cancelar_; }

    bool listo() const { return latitud_ && longitud_ && !nombre_->text().trimmed().isEmpty(); }

    UbicacionElegida elegida() const {
        return {.nombre = nombre_->text().trimmed(),
                .latitud = latitud_.value_or(0),
                .longitud = longitud_.value_or(0)};
    }

protected:
    bool eventFilter(QObject* vigilado, QEvent* event) override {
        // Enter in the link reads it; left alone it would go on to press "Añadir".
        if (vigilado == enlace_ && event->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(event)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                desdeElEnlace();
                return true;
            }
        }
        return QWidget::eventFilter(vigilado, event);
    }

private:
    std::optional<PuntoEnElMapa> punto() const {
        if (!latitud_ || !longitud_) {
            return std::nullopt;
        }
        return PuntoEnElMapa{*latitud_, *longitud_};
    }

    void mostrar() {
        mapa_->setText(latitud_ ? QStringLiteral("Corregir en el mapa")
                                : QStringLiteral("Marcar en el mapa"));
        leerBoton_->setEnabled(!leyendo_);
        leerBoton_->setIcon(leyendo_ ? QIcon() : icono(Icono::derecha, tema_.primary));
        girando_->setVisible(leyendo_);
        mostrarError(lineaDeError_, enlace_, error_);
        const std::optional<PuntoEnElMapa> p = punto();
        punto_->setVisible(p.has_value());
        if (p) {
            coordenadas_->setText(QString::number(p->latitud, 'f', 6) + QStringLiteral(", ") +
                                  QString::number(p->longitud, 'f', 6));
        }
        anadir_->setEnabled(listo());
    }

    void ponerPunto(const PuntoEnElMapa& p) {
        latitud_ = p.latitud;
        longitud_ = p.longitud;
    }

    QCoro::Task<void> desdeElEnlace() {
        const QString enlace = enlace_->text().trimmed();
        if (enlace.isEmpty()) {
            co_return;
        }
        const QPointer<DialogoUbicacion> vivo(this);
        leyendo_ = true;
        error_.reset();
        mostrar();
        const LectorDeEnlace leer = leer_;
        std::optional<PuntoEnElMapa> leido;
        bool fallo = false;
        try {
            leido = co_await leer(enlace);
        } catch (const ApiException&) {
            fallo = true;
        } catch (const std::exception& e) {
            qCWarning(lcUi) << "maps link not read:" << e.what();
            fallo = true;
        }
        if (!vivo) {
            co_return;
        }
        if (fallo) {
            error_ = QStringLiteral("No se pudo leer el enlace.");
        } else if (!leido) {
            error_ = QStringLiteral(
                "De ese enlace no salen coordenadas. En Maps, mantén pulsado el sitio y usa "
                "Compartir.");
        } else {
            ponerPunto(*leido);
            enlace_->clear();
        }
        leyendo_ = false;
        mostrar();
    }

    QCoro::Task<void> marcarEnMapa() {
        if (!marcar_) {
            co_return;
        }
        const QPointer<DialogoUbicacion> vivo(this);
        const MarcarEnElMapa marcar = marcar_;
        QWidget* sobre = this;
        const std::optional<PuntoEnElMapa> inicio = punto();
        const std::optional<PuntoEnElMapa> marcado = co_await marcar(sobre, inicio);
        if (!vivo || !marcado) {
            co_return;
        }
        ponerPunto(*marcado);
        error_.reset();
        mostrar();
    }

    void abrirMapaWeb() {
        const std::optional<PuntoEnElMapa> p = punto();
        if (!p || !lanzador_) {
            return;
        }
        const QString enlace = enlaceAlMapa(p->latitud, p->longitud).toString(QUrl::FullyEncoded);
        const std::optional<QString> fallo = AbrirNavegador(*lanzador_).abrir(enlace);
        if (fallo) {
            showAppSnack(this, *fallo, true);
        }
    }

    LectorDeEnlace leer_;
    MarcarEnElMapa marcar_;
    UrlLauncher* lanzador_;
    const AppTheme& tema_;
    std::optional<double> latitud_;
    std::optional<double> longitud_;
    bool leyendo_ = false;
    std::optional<QString> error_;

    QLineEdit* nombre_ = nullptr;
    QPushButton* mapa_ = nullptr;
    QLineEdit* enlace_ = nullptr;
    QToolButton* leerBoton_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QLabel* lineaDeError_ = nullptr;
    QWidget* punto_ = nullptr;
    QLabel* coordenadas_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* anadir_ = nullptr;
};

}  // namespace

QUrl enlaceAlMapa(double latitud, double longitud) {
    QUrl url(QString::fromUtf8(AppConfig::kMapaWeb));
    QUrlQuery consulta(url);
    consulta.removeAllQueryItems(QStringLiteral("q"));
    consulta.addQueryItem(QStringLiteral("q"), coordenadaExacta(latitud) + QLatin1Char(',') +
                                                   coordenadaExacta(longitud));
    url.setQuery(consulta);
    return url;
}

QCoro::Task<std::optional<UbicacionElegida>> pedirUbicacion(QWidget* sobre, LectorDeEnlace leer,
                                                            MarcarEnElMapa marcar,
                                                            UrlLauncher* lanzador) {
    auto* dialogo =
        new DialogoUbicacion(std::move(leer), std::move(marcar), lanzador, AppTheme::of(sobre));
    SheetOptions opciones;
    opciones.maxWidth = 520;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, dialogo, opciones);
    hoja->setObjectName(QStringLiteral("ubicacion"));
    auto elegida = std::make_shared<std::optional<UbicacionElegida>>();
    QObject::connect(dialogo->cancelar(), &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(dialogo->anadir(), &QPushButton::clicked, hoja, [hoja, dialogo, elegida] {
        if (dialogo->listo()) {
            *elegida = dialogo->elegida();
            hoja->accept();
        }
    });
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted ? *elegida : std::nullopt;
}
