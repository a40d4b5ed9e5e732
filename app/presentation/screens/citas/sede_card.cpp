/*
 * Lists the practice's venues in a card and lets a user with the right permission add, change or
 * remove them. A load reads the venues and the time zones into members, and pintar rebuilds the
 * rows from those members; opening, closing, saving and removing all come back to it. At most one
 * form is open at a time: it is built once, carried over from one repaint to the next, and its
 * half-typed values live in its fields and in the card's members. Saving and removing go to the
 * data source first, then reload this card, then the agenda's own venues. Each coroutine checks
 * that the card still exists after a wait before touching it again.
 */
#include "presentation/screens/citas/sede_card.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/citas/punto_de_la_sede.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// Used by cargar only when there is no venue to take a zone from, and then only if the zones just
// read contain it.
const QString kZonaPorDefecto = QStringLiteral("America/Guayaquil");

// A label above its field, with the field's explanation under it when there is one.
QVBoxLayout* campoDeLaSede(const QString& texto, QWidget* campo, const QString& ayuda,
                            QWidget* parent) {
    // The layout is returned without a parent, so the caller must pass it to addLayout, which
    // takes ownership of it.
    auto* bloque = new QVBoxLayout;
    bloque->setSpacing(4);
    QLabel* etiqueta = etiquetaDeCampo(texto, parent);
    etiqueta->setBuddy(campo);
    bloque->addWidget(etiqueta);
    bloque->addWidget(campo);
    if (!ayuda.isEmpty()) {
        QLabel* nota = rotulo(ayuda, parent, "apagado");
        nota->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, nota->font()));
        bloque->addWidget(nota);
    }
    return bloque;
}

// Tests that both coordinates are present, not their values: a latitude of 0.0 on the equator
// still counts, while a latitude without a longitude does not.
bool conPunto(const Sede& sede) {
    return sede.latitud && sede.longitud;
}

}  // namespace

SedeCard::SedeCard(ServiciosDeSedes servicios, QWidget* parent)
    : QWidget(parent), servicios_(std::move(servicios)) {
    setObjectName(QStringLiteral("sedes"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    cuerpo_ = new QWidget;
    columna_ = new QVBoxLayout(cuerpo_);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(12);
    raiz->addWidget(new AppCard(cuerpo_, QMargins(16, 16, 16, 16), {}, this));
    pintar();
    // The load starts from the event loop, once the constructor has returned. With the card as the
    // timer's context, nothing runs if the card is destroyed first.
    QTimer::singleShot(0, this, [this] { cargar(); });
}

// Asked again on every paint instead of being stored, so a change of user or permission shows at
// the next pintar. With no user signed in the answer is no.
bool SedeCard::puedeEditar() const {
    const std::optional<AdminUser> usuario = servicios_.auth.user();
    return usuario && usuario->canManageKnowledge();
}

// Reads venues and zones into locals and copies them to the members only when both have arrived,
// so a failure in either leaves the previous lists as they were. It does not throw for a failed
// read: the error becomes text that pintar shows with a retry button.
QCoro::Task<void> SedeCard::cargar() {
    const QPointer<SedeCard> vivo(this);
    // Numbers this load so that only the newest one may write its result. If load 1 is still
    // waiting when a retry starts load 2, cargas_ is 2 when load 1 resumes, and its answer, good
    // or bad, is dropped.
    const int turno = ++cargas_;
    AgendaRemoteDataSource& fuente = servicios_.fuente;
    std::optional<QString> fallo;
    std::vector<Sede> sedes;
    QStringList zonas;
    try {
        std::vector<Sede> leidas = co_await fuente.sedes();
        sedes = std::move(leidas);
        if (!vivo) {
            co_return;
        }
        QStringList leidasZonas = co_await fuente.zonas();
        zonas = std::move(leidasZonas);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "venues not read:" << e.what();
        // An empty text still counts as a failure, unlike no value; it is replaced below by the
        // general message.
        fallo = QString();
    }
    if (!vivo || turno != cargas_) {
        co_return;
    }
    // Nothing here sets this flag again, so the card stays visible with its old rows during later
    // reloads.
    cargando_ = false;
    if (fallo) {
        errorDeCarga_ =
            fallo->isEmpty() ? QStringLiteral("No se pudieron cargar las sedes.") : *fallo;
        pintar();
        co_return;
    }
    errorDeCarga_.reset();
    cargadaAlgunaVez_ = true;
    // The zone is taken from the first venue in the list, and it must be copied before the list is
    // moved into sedes_ two lines down.
    const std::optional<QString> actual =
        sedes.empty() ? std::nullopt : std::optional(sedes.front().zonaHoraria);
    sedes_ = std::move(sedes);
    // A zone in use that the server's list lacks is put first, so the form's drop-down can show it
    // selected. With "America/Lima" read and "America/Guayaquil" in use, the list becomes
    // Guayaquil, Lima; otherwise indexOf would give -1 and the field would look blank.
    if (actual && !zonas.contains(*actual)) {
        zonas.prepend(*actual);
    }
    zonas_ = std::move(zonas);
    if (actual) {
        zonaElegida_ = actual;
    } else if (zonas_.contains(kZonaPorDefecto)) {
        zonaElegida_ = kZonaPorDefecto;
    } else {
        zonaElegida_.reset();
    }
    pintar();
}

// Opens the form for a venue, or for a new one when there is none. cerrar has to come first: it
// clears the field pointers that formulario then fills, and the id that is set here.
void SedeCard::abrir(const std::optional<Sede>& sede) {
    cerrar();
    // One member says both whether a form is open and where it belongs: a venue's id, the kNueva
    // marker for a new venue, or no value when closed.
    abierta_ = sede ? sede->id : QString::fromLatin1(kNueva);
    error_.reset();
    // The point starts as the venue's own, so saving without touching the map sends back the same
    // coordinates.
    latitud_ = sede ? sede->latitud : std::nullopt;
    longitud_ = sede ? sede->longitud : std::nullopt;
    formulario_ = formulario(sede);
    pintar();
    // Focus is given after pintar, when the form has already been placed in the card and shown.
    if (nombre_) {
        nombre_->setFocus(Qt::OtherFocusReason);
    }
}

// Drops the form and what it was editing but does not repaint; callers run pintar afterwards when
// the rows must change, as the "Cerrar" label and the heading depend on abierta_.
void SedeCard::cerrar() {
    abierta_.reset();
    error_.reset();
    if (formulario_) {
        // Out of the card at once; deleted later, as its own button may have closed it.
        formulario_->hide();
        formulario_->setParent(nullptr);
        formulario_->deleteLater();
    }
    // The fields go away with the form, so their pointers are cleared with it. guardar and
    // pintarGuardando take a null pointer as the sign that no form is open.
    formulario_ = nullptr;
    nombre_ = nullptr;
    direccion_ = nullptr;
    lineaDeError_ = nullptr;
    cancelar_ = nullptr;
    guardar_ = nullptr;
    punto_ = nullptr;
}

// Rebuilds the whole column from the members. The form is taken out before the clearing loop,
// which would otherwise retire it along with the typed text, and is put back under its row or
// under the new venue's heading.
void SedeCard::pintar() {
    // The open form goes under its row again as it is; the rest is made anew.
    if (formulario_) {
        columna_->removeWidget(formulario_);
        formulario_->setParent(nullptr);
    }
    // Deleting a layout item does not delete its widget, so each widget is retired separately
    // before its item goes.
    while (QLayoutItem* item = columna_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        delete item;
    }
    setVisible(!cargando_);
    if (cargando_) {
        return;
    }
    const bool editor = puedeEditar();
    // With no form open abierta_ has no value and compares unequal to the marker, so this is
    // false.
    const bool nuevaAbierta = abierta_ == QLatin1String(kNueva);
    if (errorDeCarga_) {
        auto* caja = new QWidget(cuerpo_);
        auto* fila = new QHBoxLayout(caja);
        fila->setContentsMargins(0, 0, 0, 0);
        QLabel* texto = rotulo(*errorDeCarga_, caja, "error");
        texto->setObjectName(QStringLiteral("sedes-error"));
        fila->addWidget(texto, 1);
        auto* reintentar = new QPushButton(QStringLiteral("Reintentar"), caja);
        reintentar->setObjectName(QStringLiteral("sedes-reintentar"));
        reintentar->setProperty("variante", QStringLiteral("outlined"));
        connect(reintentar, &QPushButton::clicked, this, [this] { cargar(); });
        fila->addWidget(reintentar, 0, Qt::AlignVCenter);
        columna_->addWidget(caja);
        // Before any load has succeeded the list is empty for lack of an answer, and the text
        // about having no venues would be untrue. After a success, the error sits above the last
        // rows read.
        if (!cargadaAlgunaVez_) {
            return;
        }
    }
    if (sedes_.size() > 1) {
        QLabel* titulo = tituloDeSeccion(QStringLiteral("Sedes"), cuerpo_);
        titulo->setObjectName(QStringLiteral("sedes-titulo"));
        columna_->addWidget(titulo);
        columna_->addWidget(rotulo(QStringLiteral("El bot pregunta en cuál le queda mejor al "
                                                  "paciente, y le da esa dirección."),
                                   cuerpo_, "apagado"));
    }
    for (const Sede& sede : sedes_) {
        columna_->addWidget(fila(sede, cuerpo_));
        if (formulario_ && abierta_ == sede.id) {
            formulario_->setParent(cuerpo_);
            columna_->addWidget(formulario_);
            // Changing a widget's parent hides it, so the form needs an explicit show each time it
            // is put back.
            formulario_->show();
        }
    }
    if (sedes_.empty() && !nuevaAbierta) {
        QLabel* vacio = rotulo(QStringLiteral("Todavía no has dicho dónde atiendes."), cuerpo_,
                               "apagado");
        vacio->setObjectName(QStringLiteral("sedes-vacio"));
        columna_->addWidget(vacio);
    }
    if (nuevaAbierta && formulario_) {
        QLabel* titulo = tituloDeSeccion(QStringLiteral("Sede nueva"), cuerpo_);
        titulo->setObjectName(QStringLiteral("sedes-nueva-titulo"));
        columna_->addWidget(titulo);
        formulario_->setParent(cuerpo_);
        columna_->addWidget(formulario_);
        formulario_->show();
    }
    // The form was detached at the start and gets a parent only if its row or the new-venue
    // section was painted, so having none here means no place was found for it.
    if (formulario_ && !formulario_->parent()) {
        // Its venue is gone from the list.
        cerrar();
    }
    if (editor && !nuevaAbierta) {
        const AppTheme& tema = AppTheme::of(this);
        auto* anadir = new QPushButton(icono(Icono::ubicacion, tema.primary),
                                       QStringLiteral("Añadir sede"), cuerpo_);
        anadir->setObjectName(QStringLiteral("sedes-anadir"));
        anadir->setProperty("variante", QStringLiteral("text"));
        connect(anadir, &QPushButton::clicked, this, [this] { abrir(std::nullopt); });
        auto* filaDeAnadir = new QWidget(cuerpo_);
        auto* dentro = new QHBoxLayout(filaDeAnadir);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->addWidget(anadir);
        dentro->addStretch();
        columna_->addWidget(filaDeAnadir);
    }
}

// Builds one venue's row: pin, name and buttons, then the details. The name falls back to a
// general one when empty, and a missing address gets its own warning.
QWidget* SedeCard::fila(const Sede& sede, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(this);
    const bool editor = puedeEditar();
    const bool abiertaAqui = abierta_ == sede.id;
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("sede-") + sede.id);
    auto* columna = new QVBoxLayout(fila);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(2);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    auto* pin = new QLabel(fila);
    pin->setPixmap(icono(Icono::ubicacion, tema.primary).pixmap(20, 20));
    cabeza->addWidget(pin);
    QLabel* nombre = textoPlano(
        sede.nombre.isEmpty() ? QStringLiteral("El consultorio") : sede.nombre, fila);
    nombre->setObjectName(QStringLiteral("sede-nombre"));
    QFont negrita = nombre->font();
    negrita.setWeight(QFont::DemiBold);
    nombre->setFont(negrita);
    cabeza->addWidget(nombre, 1);
    if (editor) {
        auto* cambiar = new QPushButton(
            abiertaAqui ? QStringLiteral("Cerrar") : QStringLiteral("Cambiar"), fila);
        cambiar->setObjectName(QStringLiteral("sede-cambiar"));
        cambiar->setProperty("variante", QStringLiteral("text"));
        // The venue is captured by copy because a reload replaces sedes_ while the button may
        // still be there. abiertaAqui is the state at painting time, which holds because opening
        // and closing both repaint.
        connect(cambiar, &QPushButton::clicked, this, [this, sede, abiertaAqui] {
            if (abiertaAqui) {
                cerrar();
                pintar();
            } else {
                abrir(sede);
            }
        });
        cabeza->addWidget(cambiar);
        // The remove button appears only when another venue would remain, and not on the row whose
        // form is open.
        if (sedes_.size() > 1 && !abiertaAqui) {
            QToolButton* quitar =
                botonDeIcono(Icono::papelera, QStringLiteral("Quitar sede"),
                             QStringLiteral("sede-quitar"), fila, tema.onSurfaceVariant);
            connect(quitar, &QToolButton::clicked, this, [this, sede] { this->quitar(sede); });
            cabeza->addWidget(quitar);
        }
    }
    columna->addLayout(cabeza);

    const QString direccion = sede.direccion.value_or(QString());
    QStringList partes;
    if (!direccion.isEmpty()) {
        partes << direccion;
    }
    if (conPunto(sede)) {
        partes << QStringLiteral("con mapa");
    }
    // The address and the map mark are joined only if present: "Calle 1" with a point reads "Calle
    // 1 · con mapa", and a point alone reads "con mapa" with the warning below it.
    if (!partes.isEmpty()) {
        QLabel* detalle = rotulo(partes.join(QStringLiteral(" · ")), fila, "apagado");
        detalle->setObjectName(QStringLiteral("sede-detalle"));
        // The 28 pixels are the pin's 20 plus the header's spacing of 8, which lines the text up
        // with the name.
        detalle->setContentsMargins(28, 0, 0, 0);
        columna->addWidget(detalle);
    }
    if (direccion.isEmpty()) {
        QLabel* aviso = rotulo(QStringLiteral("Sin dirección, al confirmar la cita el bot no le "
                                              "dice al paciente a dónde ir."),
                               fila, "aviso-ambar");
        aviso->setObjectName(QStringLiteral("sede-sin-direccion"));
        aviso->setContentsMargins(28, 0, 0, 0);
        columna->addWidget(aviso);
    }
    return fila;
}

// Builds the form without a parent, for pintar to place, and fills the member pointers that
// guardar reads. The venue is copied into the save button, so the form keeps the values it was
// opened with even if the list is reloaded meanwhile.
QWidget* SedeCard::formulario(const std::optional<Sede>& sede) {
    auto* forma = new QWidget;
    forma->setObjectName(QStringLiteral("sede-formulario"));
    auto* columna = new QVBoxLayout(forma);
    columna->setContentsMargins(0, 4, 0, 4);
    columna->setSpacing(12);

    nombre_ = new QLineEdit(sede ? sede->nombre : QString(), forma);
    nombre_->setObjectName(QStringLiteral("sede-nombre-campo"));
    nombre_->setPlaceholderText(QStringLiteral("Sede Norte"));
    columna->addLayout(campoDeLaSede(QStringLiteral("Nombre"), nombre_, QString(), forma));

    direccion_ = new QLineEdit(sede ? sede->direccion.value_or(QString()) : QString(), forma);
    direccion_->setObjectName(QStringLiteral("sede-direccion-campo"));
    direccion_->setPlaceholderText(QStringLiteral("Av. Amazonas 123 y Naciones Unidas"));
    columna->addLayout(
        campoDeLaSede(QStringLiteral("Dirección"), direccion_,
                       QStringLiteral("Se la damos al paciente al confirmarle la cita."), forma));

    if (sede && sede->principal) {
        auto* zona = new Desplegable(forma);
        zona->setObjectName(QStringLiteral("sede-zona"));
        zona->addItems(zonas_);
        zona->setCurrentIndex(zonaElegida_ ? int(zonas_.indexOf(*zonaElegida_)) : -1);
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // filling the list above does not change zonaElegida_.
        connect(zona, &QComboBox::activated, this, [this, zona](int indice) {
            if (indice >= 0) {
                zonaElegida_ = zona->itemText(indice);
            }
        });
        columna->addLayout(campoDeLaSede(
            QStringLiteral("Zona horaria (de todas las sedes)"), zona,
            QStringLiteral("Decide TODAS las horas: los huecos que ofrece el bot, la agenda y los "
                           "recordatorios."),
            forma));
    }

    // The map part reports each new point through the callback, and the card's two members are
    // what guardar sends; the form's text fields know nothing of it.
    punto_ = new PuntoDeLaSede(
        sede,
        ServiciosDelPunto{.fuente = servicios_.fuente,
                          .marcar = servicios_.marcar,
                          .lanzador = servicios_.lanzador},
        [this](std::optional<double> latitud, std::optional<double> longitud) {
            latitud_ = latitud;
            longitud_ = longitud;
        },
        forma);
    columna->addWidget(punto_);

    lineaDeError_ = lineaDeError(forma);
    lineaDeError_->setObjectName(QStringLiteral("sede-error"));
    columna->addWidget(lineaDeError_);

    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch();
    cancelar_ = new QPushButton(QStringLiteral("Cancelar"), forma);
    cancelar_->setObjectName(QStringLiteral("sede-cancelar"));
    cancelar_->setProperty("variante", QStringLiteral("text"));
    connect(cancelar_, &QPushButton::clicked, this, [this] {
        cerrar();
        pintar();
    });
    botones->addWidget(cancelar_);
    guardar_ = new QPushButton(QStringLiteral("Guardar"), forma);
    guardar_->setObjectName(QStringLiteral("sede-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    connect(guardar_, &QPushButton::clicked, this, [this, sede] { guardar(sede); });
    botones->addWidget(guardar_);
    columna->addLayout(botones);
    // Applies the current state to the new widgets, so a form opened while a save is still running
    // starts with its buttons disabled.
    pintarGuardando();
    return forma;
}

void SedeCard::pintarGuardando() {
    // The row's "Cerrar" button can remove the form during a save. Checking this one pointer is
    // enough, as cancelar_ and lineaDeError_ are set before it and cleared together with it.
    if (!guardar_) {
        return;
    }
    guardar_->setText(guardando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    guardar_->setEnabled(!guardando_);
    cancelar_->setEnabled(!guardando_);
    lineaDeError_->setText(error_.value_or(QString()));
    lineaDeError_->setVisible(error_.has_value());
}

// Creates the venue when there is none, else changes it. The parameter is by value so that it
// lives in the coroutine across the waits, after the button that held the original may be gone. On
// failure the form stays open with its text and the error.
QCoro::Task<void> SedeCard::guardar(std::optional<Sede> sede) {
    if (guardando_ || !nombre_) {
        co_return;
    }
    const QString nombre = nombre_->text().trimmed();
    // The length is measured after trimming, so " A " counts as one character and is refused,
    // while "A1" passes.
    if (nombre.size() < 2) {
        error_ = QStringLiteral("Ponle un nombre, como «Sede Norte».");
        pintarGuardando();
        co_return;
    }
    const QString escrita = direccion_->text().trimmed();
    // A blank address is sent as no address, not as an empty text.
    const std::optional<QString> direccion =
        escrita.isEmpty() ? std::nullopt : std::optional(escrita);
    // The practice's zone is changed only from the main venue's form, where it is shown.
    std::optional<QString> zona;
    // An unchanged zone is left out of the request: with "America/Lima" both stored and chosen,
    // zona stays without a value.
    if (sede && sede->principal && zonaElegida_ && *zonaElegida_ != sede->zonaHoraria) {
        zona = zonaElegida_;
    }
    // The point and the texts are copied before the wait, so what is sent does not depend on the
    // form still being there.
    const std::optional<double> latitud = latitud_;
    const std::optional<double> longitud = longitud_;
    const QPointer<SedeCard> vivo(this);
    guardando_ = true;
    error_.reset();
    pintarGuardando();
    AgendaRemoteDataSource& fuente = servicios_.fuente;
    std::optional<QString> fallo;
    try {
        if (sede) {
            const QString id = sede->id;
            const Sede cambiada =
                co_await fuente.cambiarSede(id, nombre, direccion, latitud, longitud, zona);
            Q_UNUSED(cambiada);
        } else {
            const Sede creada = co_await fuente.crearSede(nombre, direccion, latitud, longitud);
            Q_UNUSED(creada);
        }
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "venue not saved:" << e.what();
        fallo = QStringLiteral("No se pudo guardar.");
    }
    if (!vivo) {
        co_return;
    }
    guardando_ = false;
    if (fallo) {
        error_ = fallo;
        pintarGuardando();
        co_return;
    }
    // The form closes only once the server has accepted the change; the row shows the old values
    // until the reload below brings the new ones.
    cerrar();
    pintar();
    co_await cargar();
    if (!vivo) {
        co_return;
    }
    AgendaProvider& agenda = servicios_.agenda;
    // The agenda keeps its own venues, so it has to be told to read them again after this card
    // has.
    co_await agenda.recargarSedes();
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, sede ? QStringLiteral("Guardado")
                            : QStringLiteral("Sede añadida. Ahora dile a cada profesional en qué "
                                             "sede atiende cada día, en Horarios."));
}

// Asks first and removes only on a yes. The venue is taken by value because its row may be rebuilt
// while the question or the request is waiting.
QCoro::Task<void> SedeCard::quitar(Sede sede) {
    const QPointer<SedeCard> vivo(this);
    QWidget* sobre = this;
    Pregunta pregunta{.titulo = QStringLiteral("Quitar «") + sede.nombre + QStringLiteral("»"),
                      .texto = QStringLiteral("El bot deja de ofrecerla. Las citas que ya pasaron "
                                              "siguen diciendo dónde fueron."),
                      .no = QStringLiteral("Dejarla"),
                      .si = QStringLiteral("Quitar"),
                      .clave = QStringLiteral("sede-quitar-pregunta")};
    const bool si = co_await preguntar(sobre, std::move(pregunta));
    if (!vivo || !si) {
        co_return;
    }
    AgendaRemoteDataSource& fuente = servicios_.fuente;
    std::optional<QString> fallo;
    try {
        const QString id = sede.id;
        co_await fuente.quitarSede(id);
    } catch (const ApiException& e) {
        fallo = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcUi) << "venue not removed:" << e.what();
        fallo = QStringLiteral("No se pudo quitar.");
    }
    if (!vivo) {
        co_return;
    }
    if (fallo) {
        // There is no form to hold the error here, so it goes to a snack, and the rows stay as
        // they were without a reload.
        showAppSnack(this, *fallo, true);
        co_return;
    }
    co_await cargar();
    if (!vivo) {
        co_return;
    }
    AgendaProvider& agenda = servicios_.agenda;
    co_await agenda.recargarSedes();
}
