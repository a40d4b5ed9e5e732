/*
 * Edits an optional map point, set by reading a shared link or by marking it on a map, and
 * removable. The state is the two coordinates, a message with its failure flag, and whether a read
 * is under way; pintar brings the widgets in line with it. Changes made here go through poner,
 * which also tells the owner, while tomar takes a point from outside without telling anyone. The
 * two coroutines can outlast the editor, so they check that it is alive before touching it again.
 */
#include "presentation/widgets/editor_del_punto.h"

#include "core/errors/api_exception.h"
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

#include <cmath>
#include <exception>
#include <utility>

// Derives the object names from one prefix: "sede" names the editor itself "sede", its map button
// "sede-marcar" and its link field "sede-enlace". Editors on the same screen need different
// prefixes to be told apart.
ClavesDelPunto ClavesDelPunto::conPrefijo(const QString& prefijo) {
    const auto c = [&prefijo](const char* resto) {
        return prefijo + QLatin1String(resto);
    };
    return ClavesDelPunto{.editor = prefijo,
                          .marcar = c("-marcar"),
                          .enlace = c("-enlace"),
                          .leer = c("-leer"),
                          .leyendo = c("-leyendo"),
                          .mensaje = c("-mensaje"),
                          .mensajeTexto = c("-mensaje-texto"),
                          .caja = c("-caja"),
                          .coordenadas = c("-coordenadas"),
                          .ver = c("-ver"),
                          .quitar = c("-quitar")};
}

EditorDelPunto::EditorDelPunto(std::optional<double> latitud, std::optional<double> longitud,
                               TextosDelPunto textos, const ClavesDelPunto& claves,
                               Servicios servicios, AlCambiar alCambiar, QWidget* parent)
    : QWidget(parent),
      textos_(std::move(textos)),
      servicios_(std::move(servicios)),
      alCambiar_(std::move(alCambiar)),
      latitud_(latitud),
      longitud_(longitud) {
    setObjectName(claves.editor);
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    if (textos_.conDivisor) {
        columna->addWidget(lineaDivisoria(this));
    }
    columna->addWidget(etiquetaDeCampo(textos_.titulo, this));
    columna->addWidget(rotulo(textos_.ayuda, this, "apagado"));

    marcar_ = new QPushButton(icono(Icono::mapa, tema.onPrimary), QString(), this);
    marcar_->setObjectName(claves.marcar);
    marcar_->setProperty("variante", QStringLiteral("filled"));
    // The returned task is dropped on purpose of the slot's form: a QCoro task starts at once and
    // runs on without being awaited.
    connect(marcar_, &QPushButton::clicked, this, [this] { marcarEnMapa(); });
    auto* filaDelBoton = new QHBoxLayout;
    filaDelBoton->addWidget(marcar_);
    filaDelBoton->addStretch();
    columna->addLayout(filaDelBoton);

    auto* etiqueta = etiquetaDeCampo(textos_.etiquetaDelEnlace, this);
    enlace_ =
        new CampoDeEnlace(QStringLiteral("Leer el enlace"), claves.leer, claves.leyendo, this);
    enlace_->setObjectName(claves.enlace);
    enlace_->setPlaceholderText(QStringLiteral("https://maps.app.goo.gl/…"));
    enlace_->ponerGlifoDelante(Icono::enlace);
    etiqueta->setBuddy(enlace_);
    connect(enlace_, &CampoDeEnlace::leer, this, [this] { desdeElEnlace(); });
    auto* bloque = new QVBoxLayout;
    bloque->setSpacing(4);
    bloque->addWidget(etiqueta);
    bloque->addWidget(enlace_);
    QLabel* ayuda = rotulo(QStringLiteral("En Maps: mantén pulsado el sitio y dale a Compartir."),
                           this, "apagado");
    ayuda->setFont(tema.textStyle(TextStyle::bodySmall, ayuda->font()));
    bloque->addWidget(ayuda);
    columna->addLayout(bloque);

    lineaDeMensaje_ = new QWidget(this);
    lineaDeMensaje_->setObjectName(claves.mensaje);
    auto* filaDelMensaje = new QHBoxLayout(lineaDeMensaje_);
    filaDelMensaje->setContentsMargins(0, 0, 0, 0);
    filaDelMensaje->setSpacing(8);
    glifoDelMensaje_ = new QLabel(lineaDeMensaje_);
    filaDelMensaje->addWidget(glifoDelMensaje_, 0, Qt::AlignTop);
    textoDelMensaje_ = rotulo(QString(), lineaDeMensaje_);
    textoDelMensaje_->setObjectName(claves.mensajeTexto);
    if (textos_.mensajeChico) {
        textoDelMensaje_->setFont(tema.textStyle(TextStyle::bodySmall, textoDelMensaje_->font()));
    }
    filaDelMensaje->addWidget(textoDelMensaje_, 1);
    columna->addWidget(lineaDeMensaje_);

    auto* caja = new QFrame(this);
    caja->setObjectName(claves.caja);
    caja->setProperty("rol", QStringLiteral("caja-tenida"));
    auto* filaDeLaCaja = new QHBoxLayout(caja);
    filaDeLaCaja->setContentsMargins(12, 6, 6, 6);
    filaDeLaCaja->setSpacing(8);
    auto* pin = new QLabel(caja);
    pin->setPixmap(icono(Icono::ubicacion, tema.primary).pixmap(20, 20));
    filaDeLaCaja->addWidget(pin);
    coordenadas_ = textoPlano(QString(), caja);
    coordenadas_->setObjectName(claves.coordenadas);
    coordenadas_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filaDeLaCaja->addWidget(coordenadas_, 1);
    auto* ver = new QPushButton(textos_.ver, caja);
    ver->setObjectName(claves.ver);
    ver->setProperty("variante", QStringLiteral("text"));
    connect(ver, &QPushButton::clicked, this, &EditorDelPunto::verEnElMapa);
    filaDeLaCaja->addWidget(ver);
    QToolButton* quitar = botonDeIcono(Icono::cerrar, QStringLiteral("Quitar el punto"),
                                       claves.quitar, caja, tema.onSurfaceVariant);
    // Removing is a change like the others: with three empty values, poner clears the point and
    // any message, and the owner hears of it.
    connect(quitar, &QToolButton::clicked, this,
            [this] { poner(std::nullopt, std::nullopt, std::nullopt); });
    filaDeLaCaja->addWidget(quitar);
    caja_ = caja;
    columna->addWidget(caja_);

    // Comes last because it uses the widgets made above without checking them; it also hides the
    // message line and the box when there is nothing to show.
    pintar();
}

// Takes a point the owner already knows, so alCambiar_ is not called and an owner that passes its
// own value back in starts no loop. The message stays as it was.
void EditorDelPunto::tomar(std::optional<double> latitud, std::optional<double> longitud) {
    latitud_ = latitud;
    longitud_ = longitud;
    pintar();
}

// Replaces point and message together; an empty `bien` removes the old message. The owner is
// called last, when the state and the widgets already agree, so it can read the editor from inside
// the callback.
void EditorDelPunto::poner(std::optional<double> latitud, std::optional<double> longitud,
                           std::optional<QString> bien) {
    latitud_ = latitud;
    longitud_ = longitud;
    mensaje_ = std::move(bien);
    esFallo_ = false;
    pintar();
    if (alCambiar_) {
        alCambiar_(latitud_, longitud_);
    }
}

// Changes only the message: the point set before stays, and the owner is not called because
// nothing it holds has changed.
void EditorDelPunto::fallo(const QString& texto) {
    mensaje_ = texto;
    esFallo_ = true;
    pintar();
}

// Works from the state alone, so it can be called after any change and as often as needed. Whoever
// changes a field must call it, since nothing else refreshes the widgets.
void EditorDelPunto::pintar() {
    const AppTheme& tema = AppTheme::of(this);
    marcar_->setText(tienePunto() ? QStringLiteral("Corregir en el mapa")
                                  : QStringLiteral("Marcar en el mapa"));
    enlace_->ponerLeyendo(leyendo_);
    lineaDeMensaje_->setVisible(mensaje_.has_value());
    textoDelMensaje_->setText(mensaje_.value_or(QString()));
    if (mensaje_) {
        glifoDelMensaje_->setPixmap(icono(esFallo_ ? Icono::informacion : Icono::checkCirculo,
                                          esFallo_ ? tema.error : QColor(AppColors::kVerde))
                                        .pixmap(18, 18));
        textoDelMensaje_->setProperty("rol",
                                      esFallo_ ? QStringLiteral("error") : QStringLiteral("bien"));
        // A style sheet matches its property selectors when a widget is polished, so without this
        // pair the text would keep the colour of its former "rol".
        textoDelMensaje_->style()->unpolish(textoDelMensaje_);
        textoDelMensaje_->style()->polish(textoDelMensaje_);
    }
    caja_->setVisible(tienePunto());
    // The coordinates are read only behind this check, as reading an empty optional is undefined.
    // Six decimals are written, so 4.5 shows as 4.500000.
    if (tienePunto()) {
        coordenadas_->setText(QString::number(*latitud_, 'f', 6) + QStringLiteral(", ") +
                              QString::number(*longitud_, 'f', 6));
    }
}

// Reads the typed link through the service and ends in one of three ways: a failure message, the
// message for no point, or a new point passed to poner.
QCoro::Task<void> EditorDelPunto::desdeElEnlace() {
    const QString enlace = enlace_->text().trimmed();
    // While one read is suspended the interface keeps running, so a second click can arrive;
    // leyendo_ turns it away.
    if (enlace.isEmpty() || leyendo_ || !servicios_.leer) {
        co_return;
    }
    // The editor may be destroyed during the wait. This guard lives in the coroutine's own frame,
    // so it can still be asked afterwards.
    const QPointer<EditorDelPunto> vivo(this);
    leyendo_ = true;
    mensaje_.reset();
    pintar();
    // Copied for the same reason: servicios_ goes with the editor, and the function being awaited
    // must last until it has answered.
    const LectorDeEnlace leer = servicios_.leer;
    std::optional<PuntoEnElMapa> leido;
    bool fallido = false;
    try {
        const std::optional<PuntoEnElMapa> respuesta = co_await leer(enlace);
        leido = respuesta;
    } catch (const ApiException&) {
        // The user sees the same message for both kinds of failure; only the unexpected kind is
        // written to the log.
        fallido = true;
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "maps link not read:" << e.what();
        fallido = true;
    }
    // Has to stand before the first use of a member after the wait.
    if (!vivo) {
        co_return;
    }
    // Reset before the outcome is handled, because fallo and poner both repaint and would
    // otherwise show the field as still reading.
    leyendo_ = false;
    // A failed read and a link without a point get different messages. The bounds themselves pass:
    // latitude 90 is taken, 90.5 counts as no point.
    if (fallido) {
        fallo(QStringLiteral("No se pudo leer el enlace."));
    } else if (!leido || std::abs(leido->latitud) > 90 || std::abs(leido->longitud) > 180) {
        // A point off the globe reads as no point.
        fallo(textos_.sinPunto);
    } else {
        // Only a successful read empties the field; after a failure the link stays there to be
        // corrected or tried again.
        enlace_->clear();
        poner(leido->latitud, leido->longitud, textos_.leido);
    }
}

QCoro::Task<void> EditorDelPunto::marcarEnMapa() {
    if (!servicios_.marcar) {
        co_return;
    }
    const QPointer<EditorDelPunto> vivo(this);
    // A local copy, as in desdeElEnlace, keeps the function alive if the editor goes while the map
    // is open.
    const MarcadorEnElMapa marcar = servicios_.marcar;
    QWidget* sobre = this;
    std::optional<PuntoEnElMapa> inicio;
    // An existing point goes along as the starting place; without one, `inicio` stays empty.
    if (tienePunto()) {
        inicio = PuntoEnElMapa{*latitud_, *longitud_};
    }
    const std::optional<PuntoEnElMapa> marcado = co_await marcar(sobre, inicio);
    // No answer leaves point and message untouched, and the owner is not called.
    if (!vivo || !marcado) {
        co_return;
    }
    poner(marcado->latitud, marcado->longitud, textos_.marcado);
}

void EditorDelPunto::verEnElMapa() {
    if (!tienePunto() || !servicios_.lanzador) {
        return;
    }
    const QString enlace = enlaceAlMapa(*latitud_, *longitud_).toString(QUrl::FullyEncoded);
    // abrir gives back a text only when opening failed, so a success shows nothing here.
    if (const std::optional<QString> error = AbrirNavegador(*servicios_.lanzador).abrir(enlace)) {
        showAppSnack(this, *error, true);
    }
}
