/*
 * Shows a sheet that asks for a named place and returns it, or nothing if the user backs out. The
 * form keeps one point, which comes either from a link reader or from a map marker, both passed in
 * as callables that are awaited. Handlers change the state and then call mostrar(), which alone
 * carries it to the widgets. pedirUbicacion() joins the form's two buttons to the sheet, waits for
 * it to close and returns the choice stored on acceptance.
 */
#include "presentation/screens/settings/dialogo_ubicacion.h"

#include "core/errors/api_exception.h"
#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campo_de_enlace.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// Used both as the initial text and as the placeholder. Once the field is emptied it is only a
// hint: listo() asks for typed text, so the place cannot be added under a name the user erased.
const QString kNombreDeUbicacion = QStringLiteral("Cómo llegar");

// A label above its field, closer to it than to the rows around.
QVBoxLayout* rotuloSobreCampo(const QString& texto, QWidget* campo, QWidget* parent) {
    // Returned without an owner; the caller's addLayout() takes it, and the widgets keep the
    // parent they were given.
    auto* columna = new QVBoxLayout;
    columna->setSpacing(6);
    auto* etiqueta = textoPlano(texto, parent);
    // Links the label to the field, so that assistive technology can announce the one with the
    // other.
    etiqueta->setBuddy(campo);
    columna->addWidget(etiqueta);
    columna->addWidget(campo);
    return columna;
}

// The form of a place: its name and a point, read from a maps link or marked on the map.
class DialogoUbicacion final : public QWidget {
public:
    // Takes over the two callables but only borrows the launcher, which may be null and must
    // otherwise outlive the form.
    DialogoUbicacion(LectorDeEnlace leer, MarcadorEnElMapa marcar, UrlLauncher* lanzador,
                     const AppTheme& tema)
        : leer_(std::move(leer)), marcar_(std::move(marcar)), lanzador_(lanzador) {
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

        // Made without text because mostrar() chooses it according to whether there is a point.
        mapa_ = new QPushButton(icono(Icono::mapa, tema.onPrimary), QString(), this);
        mapa_->setObjectName(QStringLiteral("ubicacion-mapa"));
        mapa_->setProperty("variante", QStringLiteral("filled"));
        columna->addWidget(mapa_);

        enlace_ = new CampoDeEnlace(QStringLiteral("Leer el enlace"),
                                    QStringLiteral("ubicacion-leer"),
                                    QStringLiteral("ubicacion-leyendo"), this);
        enlace_->setObjectName(QStringLiteral("ubicacion-enlace"));
        enlace_->setPlaceholderText(QStringLiteral("https://maps.app.goo.gl/…"));
        auto* bloqueDelEnlace = rotuloSobreCampo(QStringLiteral("Enlace de Maps"), enlace_, this);
        lineaDeError_ = lineaDeError(this);
        lineaDeError_->setObjectName(QStringLiteral("ubicacion-error"));
        // Goes into the link's own column, so the message stays as close to the field as its label
        // does.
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
        connect(enlace_, &CampoDeEnlace::leer, this, [this] { desdeElEnlace(); });
        connect(ver, &QPushButton::clicked, this, [this] { abrirMapaWeb(); });
        // Sets the first state: the map button gets its text, the coordinates row is hidden and
        // the add button is disabled for want of a point.
        mostrar();
    }

    QPushButton* anadir() const { return anadir_; }
    QPushButton* cancelar() const { return cancelar_; }

    // Tests that the coordinates are present, not their value, so a latitude of exactly 0 counts.
    // A name made of spaces is trimmed to nothing and does not.
    bool listo() const { return latitud_ && longitud_ && !nombre_->text().trimmed().isEmpty(); }

    // Meaningful only after listo() has said yes; before that a missing coordinate would come out
    // as 0, which is a real place on the map.
    UbicacionElegida elegida() const {
        return {.nombre = nombre_->text().trimmed(),
                .latitud = latitud_.value_or(0),
                .longitud = longitud_.value_or(0)};
    }

private:
    std::optional<PuntoEnElMapa> punto() const {
        if (!latitud_ || !longitud_) {
            return std::nullopt;
        }
        return PuntoEnElMapa{*latitud_, *longitud_};
    }

    // The one place where state reaches the widgets, so every change to the point, the error or
    // the reading flag must be followed by a call to it.
    void mostrar() {
        mapa_->setText(latitud_ ? QStringLiteral("Corregir en el mapa")
                                : QStringLiteral("Marcar en el mapa"));
        enlace_->ponerLeyendo(leyendo_);
        mostrarError(lineaDeError_, enlace_, error_);
        const std::optional<PuntoEnElMapa> p = punto();
        punto_->setVisible(p.has_value());
        if (p) {
            // Fixed notation with six decimals and a point whatever the locale: 4.5 and -74.25
            // show as "4.500000, -74.250000". The rounding is for display only, as elegida()
            // returns the full values.
            coordenadas_->setText(QString::number(p->latitud, 'f', 6) + QStringLiteral(", ") +
                                  QString::number(p->longitud, 'f', 6));
        }
        anadir_->setEnabled(listo());
    }

    void ponerPunto(const PuntoEnElMapa& p) {
        latitud_ = p.latitud;
        longitud_ = p.longitud;
    }

    // Reads the link with three outcomes: an exception, no coordinates in it, or a point. Only the
    // last replaces the current point, so a failed attempt does not lose one marked earlier.
    QCoro::Task<void> desdeElEnlace() {
        const QString enlace = enlace_->text().trimmed();
        if (enlace.isEmpty()) {
            co_return;
        }
        const QPointer<DialogoUbicacion> vivo(this);
        // Painted before the wait, so the field shows that it is reading and an old error
        // disappears at once.
        leyendo_ = true;
        error_.reset();
        mostrar();
        // A copy in the coroutine frame: if the form is closed during the wait, the member is
        // destroyed but the callable in use is not.
        const LectorDeEnlace leer = leer_;
        std::optional<PuntoEnElMapa> leido;
        bool fallo = false;
        try {
            leido = co_await leer(enlace);
        } catch (const ApiException&) {
            // Gives the user the same message as the case below, but leaves no line in the log.
            fallo = true;
        } catch (const std::exception& e) {
            qCWarning(lcUi) << "maps link not read:" << e.what();
            fallo = true;
        }
        // From here on members are written, so the coroutine stops if the form has gone.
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
            // The link has done its work; the coordinates row now shows the result.
            enlace_->clear();
        }
        leyendo_ = false;
        mostrar();
    }

    // Hands the marker the current point, or none the first time, so that correcting can start
    // from where the mark was. Coming back without a mark leaves both the point and any error as
    // they were.
    QCoro::Task<void> marcarEnMapa() {
        if (!marcar_) {
            co_return;
        }
        const QPointer<DialogoUbicacion> vivo(this);
        const MarcadorEnElMapa marcar = marcar_;
        QWidget* sobre = this;
        const std::optional<PuntoEnElMapa> inicio = punto();
        const std::optional<PuntoEnElMapa> marcado = co_await marcar(sobre, inicio);
        if (!vivo || !marcado) {
            co_return;
        }
        ponerPunto(*marcado);
        // A link error no longer matters once the point has been set by hand.
        error_.reset();
        mostrar();
    }

    // Opens the point in the browser. Without a launcher the click does nothing; a value returned
    // by abrir() is the failure text to show.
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
    MarcadorEnElMapa marcar_;
    UrlLauncher* lanzador_;
    // ponerPunto() is the only writer and sets both coordinates, so they are either both present
    // or both absent.
    std::optional<double> latitud_;
    std::optional<double> longitud_;
    bool leyendo_ = false;
    std::optional<QString> error_;

    QLineEdit* nombre_ = nullptr;
    QPushButton* mapa_ = nullptr;
    CampoDeEnlace* enlace_ = nullptr;
    QLabel* lineaDeError_ = nullptr;
    QWidget* punto_ = nullptr;
    QLabel* coordenadas_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* anadir_ = nullptr;
};

}  // namespace

QCoro::Task<std::optional<UbicacionElegida>> pedirUbicacion(QWidget* sobre, LectorDeEnlace leer,
                                                            MarcadorEnElMapa marcar,
                                                            UrlLauncher* lanzador) {
    auto* dialogo =
        new DialogoUbicacion(std::move(leer), std::move(marcar), lanzador, AppTheme::of(sobre));
    SheetOptions opciones;
    opciones.maxWidth = 520;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, dialogo, opciones);
    hoja->setObjectName(QStringLiteral("ubicacion"));
    // Shared by the click handler and this coroutine, so that the choice does not depend on the
    // form, which may be gone when the wait ends.
    auto elegida = std::make_shared<std::optional<UbicacionElegida>>();
    QObject::connect(dialogo->cancelar(), &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(dialogo->anadir(), &QPushButton::clicked, hoja, [hoja, dialogo, elegida] {
        // Asked again at the click, since the disabled state of the button is only as fresh as the
        // last mostrar(). The choice is stored before accept(), because closing the sheet is what
        // lets the coroutine go on and read it.
        if (dialogo->listo()) {
            *elegida = dialogo->elegida();
            hoja->accept();
        }
    });
    const int fin = co_await hoja->abrir();
    // Any ending other than acceptance gives nullopt, whatever had been filled in.
    co_return fin == QDialog::Accepted ? *elegida : std::nullopt;
}
