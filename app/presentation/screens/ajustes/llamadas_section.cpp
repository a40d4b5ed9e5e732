/*
 * Draws the settings card for incoming WhatsApp calls, with an edited copy of the switch and the
 * weekly ranges beside the last record the server gave. Handlers alter the edited fields, mark
 * them as changed and call refrescar, which discards the content and builds it again from the
 * state, so controls are not updated in place. Loading and saving replace the stored record and
 * bring the edited copy into line with it. The operations that wait, for the server or for an hour
 * to be chosen, are coroutines that check whether the card still exists before they touch it
 * again.
 */
#include "presentation/screens/ajustes/llamadas_section.h"

#include "core/errors/api_exception.h"
#include "core/offline/sin_conexion.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/ajustes/reglas_de_tramos.h"
#include "presentation/screens/llamadas/vigilante_de_llamadas.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/elegir_hora.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Fixed, so that the chips of the different rows start at the same distance from the left whatever
// the length of the day's name.
constexpr int kAnchoDelDia = 92;
// The height of a range's chip: the day's name and the other pieces of its row keep to it,
// so that they stand on one line.
constexpr int kAltoDeFila = 32;

// A glyph of 18 pixels before `texto`, both at the top of the line.
QWidget* lineaConGlifo(Icono glifo, const QColor& color, QLabel* texto, QWidget* padre) {
    auto* linea = new QWidget(padre);
    auto* imagen = new QLabel(linea);
    imagen->setPixmap(icono(glifo, color).pixmap(18, 18));
    // The label can arrive without a parent, as it does from construirCarga and construirEstado;
    // from here on the line owns it.
    texto->setParent(linea);
    auto* fila = new QHBoxLayout(linea);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    fila->addWidget(imagen, 0, Qt::AlignTop);
    fila->addWidget(texto, 1);
    return linea;
}

QLabel* encabezadoDeParte(const QString& texto, QWidget* padre) {
    QLabel* label = rotulo(texto, padre);
    label->setFont(AppTheme::of(padre).textStyle(TextStyle::labelLarge, label->font()));
    return label;
}

QFrame* divisorDeParte(QWidget* padre) {
    auto* divisor = new QFrame(padre);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    return divisor;
}

struct LineaDeEstado {
    Icono glifo;
    QColor color;
    QString texto;
};

// What WhatsApp has of the settings as they were read or saved; none when there is nothing to
// say (calls off and not yet sent).
std::optional<LineaDeEstado> lineaDeEstado(const AjustesLlamadas& a, const AppTheme& tema) {
    // The reported state is looked at before the switch, so an answer from WhatsApp is told even
    // with calls off: "aplicado" with `activo` false gives the sentence that no calls are
    // received.
    if (a.metaEstado == u"aplicado") {
        return LineaDeEstado{Icono::checkCirculo, QColor::fromRgba(AppColors::kVerdeLlamada),
                             a.activo
                                 ? QStringLiteral("WhatsApp ya tiene este horario.")
                                 : QStringLiteral("WhatsApp ya sabe que no se reciben llamadas.")};
    }
    if (a.metaEstado == u"error") {
        // A missing reason and one made of blanks both read "sin motivo", so the sentence has no
        // hole after the colon.
        const QString motivo = a.metaError && !a.metaError->trimmed().isEmpty()
                                   ? *a.metaError
                                   : QStringLiteral("sin motivo");
        return LineaDeEstado{
            Icono::errorContorno, tema.error,
            QStringLiteral("WhatsApp no aceptó el cambio: ") + motivo +
                QStringLiteral(". Meta solo deja recibir llamadas a negocios verificados y con "
                               "un límite de al menos 2.000 conversaciones al día.")};
    }
    if (a.metaEstado == u"sin_whatsapp") {
        return LineaDeEstado{Icono::informacion, tema.onSurfaceVariant,
                             QStringLiteral("Este negocio todavía no tiene WhatsApp conectado. "
                                            "Se aplicará al conectarlo.")};
    }
    // Any state other than the three above ends here, an unknown one included, and counts as not
    // sent yet.
    if (a.activo) {
        return LineaDeEstado{Icono::borradoAutomatico, tema.onSurfaceVariant,
                             QStringLiteral("Pendiente de enviarse a WhatsApp.")};
    }
    return std::nullopt;
}

// The object names from below `raiz` down to the focused widget; empty when the focus is
// elsewhere.
QStringList rutaDelFoco(const QWidget* raiz) {
    QStringList ruta;
    QWidget* foco = QApplication::focusWidget();
    // The first build has no earlier content, hence the null test on `raiz`.
    if (!raiz || !foco || !raiz->isAncestorOf(foco)) {
        return ruta;
    }
    // Walks upwards and prepends, so the outermost name comes first. For the remove button of
    // Monday's 09:00 range the path is llamadas-dia-1, llamadas-tramo-1-09:00,
    // llamadas-quitar-1-09:00. Widgets without a name are passed over, which does no harm because
    // findChild searches all the levels below a widget.
    for (QWidget* w = foco; w && w != raiz; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            ruta.prepend(w->objectName());
        }
    }
    return ruta;
}

// Gives the focus back along `ruta` inside `raiz`; when the widget itself is gone (a removed
// range), to the first control of the deepest piece still there.
void devolverElFoco(QWidget* raiz, const QStringList& ruta) {
    QWidget* hallado = nullptr;
    // Each name is sought inside the piece found before it. After Monday's 09:00 range is removed,
    // llamadas-dia-1 is found and its chip is not, so the search stops with the row of that day as
    // the result.
    for (QWidget* w = raiz; const QString& nombre : ruta) {
        w = w->findChild<QWidget*>(nombre);
        if (!w) {
            break;
        }
        hallado = w;
    }
    if (!hallado) {
        return;
    }
    if (hallado->focusPolicy() & Qt::TabFocus) {
        hallado->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A day's row takes no focus itself, so the focus chain is followed from it to the first
    // enabled control that Tab can reach. The chain is a ring through the whole window; the
    // ancestor test ends the walk when it leaves the piece, so that the focus does not jump to an
    // unrelated control.
    for (QWidget* w = hallado->nextInFocusChain(); w && hallado->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace

LlamadasSection::LlamadasSection(LlamadasRemoteDataSource& llamadas, QWidget* parent,
                                 AppLifecycle* ciclo, SinConexion* sinConexion)
    : QWidget(parent), llamadas_(llamadas) {
    setObjectName(QStringLiteral("ajustes-llamadas"));
    auto* dentro = new QWidget;
    columna_ = new QVBoxLayout(dentro);
    columna_->setContentsMargins(0, 0, 0, 0);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20)));
    if (ciclo) {
        connect(ciclo, &AppLifecycle::resumed, this, &LlamadasSection::revisarElAparato);
    }
    if (sinConexion) {
        // Only on the way back: a read that fails while the server answers would otherwise
        // be asked again on every answer.
        sinServidor_ = sinConexion->sinServidor();
        connect(sinConexion, &SinConexion::changed, this, [this, sinConexion] {
            // True on the step from no server to server alone. The stored value is brought up to
            // date on each signal, even when nothing is read again, or the next comparison would
            // use an old state.
            const bool volvio = sinServidor_ && !sinConexion->sinServidor();
            sinServidor_ = sinConexion->sinServidor();
            // Clearing the error first puts the loading line back and keeps another return of the
            // server from starting a second read while this one runs. A failed load leaves no
            // settings, so there are no edits for the new read to overwrite.
            if (volvio && errorDeCarga_) {
                errorDeCarga_.reset();
                refrescar();
                cargar();
            }
        });
    }
    refrescar();
    // The task starts at once and runs on after its handle is dropped. refrescar comes first so
    // that the loading line stands while the answer is on its way.
    cargar();
}

QCoro::Task<void> LlamadasSection::cargar() {
    // The card can be destroyed while the answer is awaited. This pointer lives in the coroutine's
    // own frame and turns null then, so each path can return before it touches a member.
    const QPointer<LlamadasSection> vivo(this);
    try {
        AjustesLlamadas leidos = co_await llamadas_.ajustes();
        if (!vivo) {
            co_return;
        }
        activo_ = leidos.activo;
        tramos_ = leidos.horario;
        cambiado_ = false;
        errorDeCarga_.reset();
        // Last, because the move may empty `leidos`, from which the lines above still copy.
        ajustes_ = std::move(leidos);
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // ajustes_ stays empty, so refrescar builds the loading view again, now with this message,
        // and guardar returns without sending anything.
        errorDeCarga_ = e.message();
    }
    revisarElAparato();
    refrescar();
    Q_EMIT cargado();
}

void LlamadasSection::revisarElAparato() {}

// Changes the edited copy alone; ajustes_ keeps the stored value until a save. The mark brings up
// the save button and stays even if the switch is put back.
void LlamadasSection::cambiarRecibir(bool activo) {
    activo_ = activo;
    cambiado_ = true;
    refrescar();
}

// Replaces the whole week instead of adding to it: a Saturday range entered before is gone
// afterwards.
void LlamadasSection::ponerDeLunesAViernes() {
    tramos_ = deLunesAViernes();
    cambiado_ = true;
    refrescar();
}

void LlamadasSection::quitarTramo(std::size_t indice) {
    // `indice` is a position in the whole list, fixed when the chip was built. Erasing past the
    // end would be undefined behaviour, so an index out of range changes nothing.
    if (indice < tramos_.size()) {
        tramos_.erase(tramos_.begin() + std::ptrdiff_t(indice));
        cambiado_ = true;
        refrescar();
    }
}

// Asks for the start and then for the end, and leaves the ranges alone if either question gives no
// hour. The proposed end follows the start just chosen: 10:30 proposes 14:30.
QCoro::Task<void> LlamadasSection::anadirTramo(qint64 dia) {
    const QPointer<LlamadasSection> vivo(this);
    const QString nombre = nombreDelDia(dia);
    const QTime inicio = inicioPropuesto(tramosDelDia(tramos_, dia));
    const QString ayudaDesde = QStringLiteral("Desde qué hora (") + nombre + QStringLiteral(")");
    const QString claveDesde = QStringLiteral("llamadas-desde");
    const std::optional<QTime> desde = co_await elegirHora(this, ayudaDesde, inicio, claveDesde);
    if (!vivo || !desde) {
        co_return;
    }
    const QTime fin = finPropuesto(*desde);
    const QString ayudaHasta = QStringLiteral("Hasta qué hora (") + nombre + QStringLiteral(")");
    const QString claveHasta = QStringLiteral("llamadas-hasta");
    const std::optional<QTime> hasta = co_await elegirHora(this, ayudaHasta, fin, claveHasta);
    if (!vivo || !hasta) {
        co_return;
    }
    TramoLlamadas nuevo{.dia = dia, .desde = textoDeHora(*desde), .hasta = textoDeHora(*hasta)};
    // Checked after both questions, against the list as it is by then. A refused range leaves both
    // tramos_ and cambiado_ as they were.
    if (const std::optional<QString> motivo = motivoParaRechazar(tramos_, nuevo)) {
        showAppSnack(this, *motivo, true);
        co_return;
    }
    tramos_ = conTramo(tramos_, std::move(nuevo));
    cambiado_ = true;
    refrescar();
}

QCoro::Task<void> LlamadasSection::guardar() {
    // Before a load there is no record to take `zona` and the rights from, and a second call
    // during a save would send the settings twice.
    if (!ajustes_ || guardando_) {
        co_return;
    }
    const QPointer<LlamadasSection> vivo(this);
    // Copies held by the coroutine: the request and the rights restored below keep to what the
    // card had when the save began.
    const AjustesLlamadas antes = *ajustes_;
    const bool activo = activo_;
    const std::vector<TramoLlamadas> horario = tramos_;
    const QString zona = antes.zona;
    guardando_ = true;
    refrescar();
    try {
        AjustesLlamadas guardados = co_await llamadas_.guardar(activo, horario, zona);
        // The watchers follow the count whether or not the card is still there.
        VigilanteDeLlamadas::ajustesCambiados().aumentar();
        if (!vivo) {
            co_return;
        }
        // The rights are the user's, read with the settings; a save's answer does not change them.
        guardados.puedeCambiar = antes.puedeCambiar;
        guardados.puedeContestar = antes.puedeContestar;
        guardados.avisosConAppCerrada = antes.avisosConAppCerrada;
        // The card takes over the server's answer, not what it sent, so a value the server
        // adjusted is the one shown.
        activo_ = guardados.activo;
        tramos_ = guardados.horario;
        cambiado_ = false;
        ajustes_ = std::move(guardados);
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // The edited fields and cambiado_ are left alone, so the rebuilt card still shows the
        // edits and offers to save them again.
        showAppSnack(this, e.message(), true);
    }
    guardando_ = false;
    refrescar();
    Q_EMIT guardado();
}

void LlamadasSection::refrescar() {
    // Taken before the old content goes, because the path is read from its widgets. The names are
    // then sought in the new content, so pieces that mean the same must keep the same object name
    // from one build to the next.
    const QStringList foco = rutaDelFoco(contenido_);
    retirar(contenido_);
    contenido_ = ajustes_ ? construirAjustes() : construirCarga();
    columna_->addWidget(contenido_);
    // At once, not on the layout's next turn: what a click rebuilt is there when it returns.
    contenido_->show();
    devolverElFoco(contenido_, foco);
}

QWidget* LlamadasSection::construirCarga() const {
    const AppTheme& tema = AppTheme::of(this);
    QLabel* texto = errorDeCarga_ ? rotulo(*errorDeCarga_, nullptr, "error")
                                  : rotulo(QStringLiteral("Cargando las llamadas de WhatsApp…"),
                                           nullptr, "apagado");
    texto->setObjectName(errorDeCarga_ ? QStringLiteral("llamadas-error-de-carga")
                                       : QStringLiteral("llamadas-cargando"));
    return lineaConGlifo(Icono::telefono, tema.onSurfaceVariant, texto, nullptr);
}

QWidget* LlamadasSection::construirAjustes() {
    // refrescar calls this with the settings loaded, so the dereference holds. Rights and
    // WhatsApp's state come from `a`; the switch, the ranges and the save button follow the edited
    // fields.
    const AjustesLlamadas& a = *ajustes_;
    auto* w = new QWidget;
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addWidget(tituloDeTarjeta(QStringLiteral("Llamadas de WhatsApp"), w));
    c->addWidget(notaPequena(
        QStringLiteral("Los clientes pueden llamar al número del negocio por WhatsApp y contesta "
                       "el propietario, un administrador o un agente, desde el panel."),
        w));

    // A missing right is told first, whatever the position of the switch.
    const QString subtitulo =
        !a.puedeCambiar ? QStringLiteral("Lo decide el propietario.")
        : activo_       ? QStringLiteral("El botón de llamar aparece en el chat del negocio.")
                        : QStringLiteral("Nadie puede llamar al negocio.");
    auto* recibir = new SwitchRow(QStringLiteral("Recibir llamadas"), subtitulo, w);
    recibir->setObjectName(QStringLiteral("llamadas-recibir"));
    // Set before the connect below: a toggled signal from here would reach cambiarRecibir, mark an
    // edit nobody made and rebuild the card in the middle of its own building.
    recibir->setChecked(activo_);
    recibir->setEnabled(a.puedeCambiar && !guardando_);
    connect(recibir, &SwitchRow::toggled, this, &LlamadasSection::cambiarRecibir);
    c->addWidget(recibir);

    if (activo_) {
        c->addSpacing(8);
        c->addWidget(divisorDeParte(w));
        c->addSpacing(8);
        auto* cabeza = new QHBoxLayout;
        cabeza->addWidget(encabezadoDeParte(QStringLiteral("Horario"), w), 1);
        if (a.puedeCambiar) {
            auto* semana = new QPushButton(QStringLiteral("L a V, 9 a 18"), w);
            semana->setObjectName(QStringLiteral("llamadas-lunes-a-viernes"));
            semana->setProperty("variante", QStringLiteral("tonal"));
            semana->setEnabled(!guardando_);
            connect(semana, &QPushButton::clicked, this, &LlamadasSection::ponerDeLunesAViernes);
            cabeza->addWidget(semana);
        }
        c->addLayout(cabeza);
        // An empty list means no limit, not closed: taking away the last range makes calls ring at
        // any hour.
        QLabel* nota = notaPequena(
            tramos_.empty()
                ? QStringLiteral("Sin horario: suena a cualquier hora, todos los días.")
                : QStringLiteral("Fuera de estas horas WhatsApp no deja llamar, y si alguien lo "
                                 "intenta queda anotado en su chat."),
            w);
        nota->setObjectName(QStringLiteral("llamadas-nota-horario"));
        c->addWidget(nota);
        c->addSpacing(4);
        for (const qint64 dia : kDiasDesdeElLunes) {
            c->addWidget(construirDia(dia, w));
        }
    }

    // Kept outside the schedule's block, because turning calls off is also an edit that has to be
    // saved.
    if (a.puedeCambiar && cambiado_) {
        auto* pie = new QHBoxLayout;
        pie->addStretch();
        auto* boton = new QPushButton(
            guardando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"), w);
        boton->setObjectName(QStringLiteral("llamadas-guardar"));
        boton->setProperty("variante", QStringLiteral("filled"));
        boton->setEnabled(!guardando_);
        connect(boton, &QPushButton::clicked, this, [this] { guardar(); });
        pie->addWidget(boton);
        c->addSpacing(8);
        c->addLayout(pie);
    }

    if (QWidget* estado = construirEstado(w)) {
        c->addSpacing(8);
        c->addWidget(estado);
    }

    // This right is separate from the right to change: someone who may answer but not change sees
    // this part below a locked switch.
    if (a.puedeContestar) {
        c->addSpacing(8);
        c->addWidget(divisorDeParte(w));
        c->addSpacing(8);
        c->addWidget(encabezadoDeParte(QStringLiteral("En este aparato"), w));
        QLabel* texto = rotulo(
            QStringLiteral("En la computadora suena mientras el panel esté abierto."), nullptr);
        QWidget* aparato =
            lineaConGlifo(Icono::computadora, AppTheme::of(this).onSurfaceVariant, texto, w);
        aparato->setObjectName(QStringLiteral("llamadas-aparato"));
        c->addWidget(aparato);
    }
    return w;
}

QWidget* LlamadasSection::construirDia(qint64 dia, QWidget* padre) {
    const AppTheme& tema = AppTheme::of(this);
    const bool editable = ajustes_->puedeCambiar;
    const QString nombre = nombreDelDia(dia);
    const QString sufijo = QString::number(dia);
    auto* w = new QWidget(padre);
    w->setObjectName(QStringLiteral("llamadas-dia-") + sufijo);
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    QLabel* etiqueta = textoPlano(nombre, w);
    etiqueta->setFixedSize(kAnchoDelDia, kAltoDeFila);
    etiqueta->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fila->addWidget(etiqueta, 0, Qt::AlignTop);
    auto* piezas = new FilaQueSeParte(w);
    fila->addWidget(piezas, 1);

    bool alguno = false;
    // Goes through the whole list instead of using tramosDelDia, because quitarTramo needs the
    // position in tramos_. With two ranges on Monday and one on Tuesday, Tuesday's chip must carry
    // index 2, not 0.
    for (std::size_t i = 0; i < tramos_.size(); ++i) {
        const TramoLlamadas& tramo = tramos_[i];
        if (tramo.dia != dia) {
            continue;
        }
        alguno = true;
        // Day and start, such as "1-09:00". The rule against overlaps keeps two ranges added here
        // from sharing a start on one day, and the name does not shift when another range is
        // removed, as an index would.
        const QString clave = sufijo + QLatin1Char('-') + tramo.desde;
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("llamadas-tramo-") + clave);
        chip->setProperty("rol", QStringLiteral("banda"));
        chip->setFixedHeight(kAltoDeFila);
        auto* dentro = new QHBoxLayout(chip);
        dentro->setSpacing(2);
        dentro->addWidget(textoPlano(tramo.desde + QStringLiteral(" – ") + tramo.hasta, chip));
        const bool quitable = editable && !guardando_;
        dentro->setContentsMargins(12, 0, quitable ? 4 : 12, 0);
        if (quitable) {
            auto* quitar = new QToolButton(chip);
            quitar->setObjectName(QStringLiteral("llamadas-quitar-") + clave);
            quitar->setProperty("variante", QStringLiteral("text"));
            quitar->setIcon(icono(Icono::cerrar, tema.onSurfaceVariant));
            quitar->setIconSize(QSize(14, 14));
            quitar->setFixedSize(24, 24);
            quitar->setAccessibleName(QStringLiteral("Quitar"));
            ponerAyuda(quitar, QStringLiteral("Quitar"));
            // The index is captured by value and holds until the list changes; each change of
            // tramos_ is followed by refrescar, which makes new chips with new indexes.
            connect(quitar, &QToolButton::clicked, this, [this, i] { quitarTramo(i); });
            dentro->addWidget(quitar);
        }
        piezas->agregar(chip);
    }
    // Said only when another day has ranges. With the whole list empty each day rings at any hour,
    // and this note would state the opposite.
    if (!alguno && !tramos_.empty()) {
        QLabel* nada = notaPequena(QStringLiteral("No suena"), nullptr);
        nada->setObjectName(QStringLiteral("llamadas-no-suena-") + sufijo);
        nada->setWordWrap(false);
        nada->setFixedHeight(kAltoDeFila);
        piezas->agregar(nada);
    }
    if (editable) {
        const QString ayuda = QStringLiteral("Añadir horas el ") + nombre.toLower();
        auto* anadir = new QToolButton;
        anadir->setObjectName(QStringLiteral("llamadas-anadir-") + sufijo);
        anadir->setProperty("variante", QStringLiteral("outlined"));
        anadir->setIcon(icono(Icono::mas, tema.primary));
        anadir->setIconSize(QSize(18, 18));
        anadir->setFixedSize(kAltoDeFila, kAltoDeFila);
        anadir->setAccessibleName(ayuda);
        ponerAyuda(anadir, ayuda);
        anadir->setEnabled(!guardando_);
        connect(anadir, &QToolButton::clicked, this, [this, dia] { anadirTramo(dia); });
        piezas->agregar(anadir);
    }
    return w;
}

// Reads the stored record, so flipping the switch does not alter this line before a save. On null
// the caller leaves out the spacing as well.
QWidget* LlamadasSection::construirEstado(QWidget* padre) const {
    const std::optional<LineaDeEstado> linea = lineaDeEstado(*ajustes_, AppTheme::of(this));
    if (!linea) {
        return nullptr;
    }
    QLabel* texto = rotulo(linea->texto, nullptr);
    texto->setObjectName(QStringLiteral("llamadas-estado-whatsapp-texto"));
    QWidget* w = lineaConGlifo(linea->glifo, linea->color, texto, padre);
    w->setObjectName(QStringLiteral("llamadas-estado-whatsapp"));
    return w;
}
