/*
 * Runs the new-campaign dialog from its form to the launch. Each edit changes a member and then
 * calls `refrescar()`, the one place that turns the state into texts, visibility and enabled
 * buttons. Ticking areas goes through `marcar()` to `recalcular()`, which asks the holder for an
 * estimate; launching requires one that reaches somebody. `lanzar()` then asks for confirmation of
 * that estimate, sends the campaign and keeps what was achieved, so that a failed attempt can be
 * taken up again. The coroutines hold a guarded pointer to the dialog, because it can close while
 * they wait.
 */
#include "presentation/screens/campanas/nueva_campana.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/campanas/canal_de_campana.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// That is 33,554,432 bytes. The check is "greater than", so a file of exactly this size passes.
constexpr qsizetype kArchivoMaximoDeCampana = 32 * 1024 * 1024;
constexpr int kMensajeMaximoDeCampana = 1000;
// Counted after trimming: "  Hola  " has 4 characters and is too short.
constexpr qsizetype kMensajeMinimoDeCampana = 5;

// The channel as the campaigns word it.
QString canalBonito(const QString& canal) {
    return etiquetaDeCanal(canal, QStringLiteral("la web"));
}

// The upload's type for a campaign's file; none for a file a promotion cannot carry.
std::optional<QString> mimeDeCampana(const QString& extension) {
    // Lowercasing lets "JPG" match. The extension is compared without a dot, and the list offered
    // in `elegirArchivo()` has to stay in step with the ones known here.
    const QString e = extension.toLower();
    if (e == u"jpg" || e == u"jpeg") {
        return QStringLiteral("image/jpeg");
    }
    if (e == u"png") {
        return QStringLiteral("image/png");
    }
    if (e == u"webp") {
        return QStringLiteral("image/webp");
    }
    if (e == u"mp4") {
        return QStringLiteral("video/mp4");
    }
    return std::nullopt;
}

QString personas(qint64 cuantas) {
    // The singular is for exactly one, so zero gives "0 personas".
    return QString::number(cuantas) +
           (cuantas == 1 ? QStringLiteral(" persona") : QStringLiteral(" personas"));
}

// A wrapping line in the small style, named `clave`.
QLabel* lineaDeCalculo(const QString& texto, const QString& clave, QWidget* parent,
                       const char* rol = nullptr) {
    QLabel* linea = rotulo(texto, parent, rol);
    linea->setObjectName(clave);
    linea->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, linea->font()));
    return linea;
}

QFont conPeso(QFont fuente, QFont::Weight peso) {
    fuente.setWeight(peso);
    return fuente;
}

}  // namespace

// A still picture of one estimate. It has no way to update; `refrescar()` replaces the whole box
// when the estimate changes.
Calculo::Calculo(const CalculoDeCampana& calculo, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("calculo"));
    setProperty("rol", QStringLiteral("caja-tenida"));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(12, 12, 12, 12);
    columna->setSpacing(4);

    QLabel* alcance = rotulo(QStringLiteral("Le llega a ") + personas(calculo.alcanzables), this);
    alcance->setObjectName(QStringLiteral("calculo-alcance"));
    alcance->setFont(conPeso(tema.textStyle(TextStyle::titleMedium, alcance->font()), QFont::Bold));
    columna->addWidget(alcance);

    // With 12 on WhatsApp and 3 on Telegram the line reads "12 por WhatsApp · 3 por Telegram".
    // Without any channel the line is left out, not shown empty.
    if (!calculo.porCanal.empty()) {
        QStringList partes;
        for (const auto& [canal, cuantos] : calculo.porCanal) {
            partes << QString::number(cuantos) + QStringLiteral(" por ") + canalBonito(canal);
        }
        columna->addWidget(lineaDeCalculo(partes.join(QStringLiteral(" · ")),
                                          QStringLiteral("calculo-canales"), this));
    }

    if (calculo.costeCents > 0) {
        columna->addSpacing(4);
        QLabel* coste = rotulo(QStringLiteral("Te va a costar $") + calculo.enDolares(), this);
        coste->setObjectName(QStringLiteral("calculo-coste"));
        coste->setFont(conPeso(coste->font(), QFont::DemiBold));
        columna->addWidget(coste);
        columna->addWidget(
            lineaDeCalculo(QStringLiteral("Solo WhatsApp cobra. Telegram es gratis."),
                           QStringLiteral("calculo-coste-nota"), this, "apagado"));
    }

    const qint64 sinAlcance = calculo.sinAlcance();
    // The heading adds both groups, so a person must be counted in just one of them: 4 out of
    // reach and 2 who opted out give "No les llega a 6". The lines below then explain each group
    // that is not zero.
    if (sinAlcance > 0 || calculo.bajas > 0) {
        auto* divisor = new QFrame(this);
        divisor->setProperty("rol", QStringLiteral("divisor"));
        columna->addSpacing(4);
        columna->addWidget(divisor);
        columna->addSpacing(4);
        QLabel* noLlega =
            rotulo(QStringLiteral("No les llega a ") + QString::number(sinAlcance + calculo.bajas),
                   this, "error");
        noLlega->setObjectName(QStringLiteral("calculo-sin-alcance"));
        noLlega->setFont(conPeso(noLlega->font(), QFont::DemiBold));
        columna->addWidget(noLlega);
        if (sinAlcance > 0) {
            QStringList canales;
            // Only the channel names are taken from here; the number in the sentence is the total
            // from `sinAlcance()`. Two channels read "4 están en Instagram o Messenger".
            for (const auto& [canal, cuantos] : calculo.fueraDeAlcance) {
                canales << canalBonito(canal);
            }
            columna->addWidget(lineaDeCalculo(
                QString::number(sinAlcance) + QStringLiteral(" están en ") +
                    canales.join(QStringLiteral(" o ")) +
                    QStringLiteral(": Meta no permite mandar promociones por ahí fuera de las 24 "
                                   "horas desde su último mensaje."),
                QStringLiteral("calculo-fuera"), this, "apagado"));
        }
        if (calculo.bajas > 0) {
            columna->addWidget(
                lineaDeCalculo(QString::number(calculo.bajas) +
                                   QStringLiteral(" pidieron no recibir promociones."),
                               QStringLiteral("calculo-bajas"), this, "apagado"));
        }
    }
}

// Builds the form and wires it, but leaves out whatever depends on state: the file button has no
// text yet, and the areas and the estimate are empty places. The two calls at the end fill them by
// the same path that later changes take.
NuevaCampana::NuevaCampana(CampanasProvider& campanas, FileSelector* selector, QWidget* parent)
    : QWidget(parent), campanas_(&campanas), selector_(selector) {
    setObjectName(QStringLiteral("nueva-campana-dialogo"));
    const AppTheme& tema = AppTheme::of(this);
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Nueva campaña"));
    auto* marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(h.raiz);

    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);

    nombre_ = new QLineEdit(cuerpo);
    nombre_->setObjectName(QStringLiteral("nueva-campana-nombre"));
    nombre_->setPlaceholderText(QStringLiteral("Promo de septiembre"));
    nombre_->setAccessibleName(QStringLiteral("Nombre"));
    QLabel* rotuloDelNombre = textoPlano(QStringLiteral("Nombre"), cuerpo);
    rotuloDelNombre->setBuddy(nombre_);
    columna->addWidget(rotuloDelNombre);
    columna->addWidget(nombre_);
    columna->addWidget(
        notaPequena(QStringLiteral("Solo lo ves tú, para reconocerla después."), cuerpo));
    columna->addSpacing(8);

    mensaje_ = campoDeVariasLineas(2, 4, kMensajeMaximoDeCampana, cuerpo);
    mensaje_->setObjectName(QStringLiteral("nueva-campana-mensaje"));
    mensaje_->setPlaceholderText(QStringLiteral("Esta semana tenemos 20% de descuento…"));
    mensaje_->setAccessibleName(QStringLiteral("El mensaje"));
    QLabel* rotuloDelMensaje = textoPlano(QStringLiteral("El mensaje"), cuerpo);
    rotuloDelMensaje->setBuddy(mensaje_);
    columna->addWidget(rotuloDelMensaje);
    columna->addWidget(mensaje_);
    // The starting text repeats the limit by hand, while later updates build it from
    // `kMensajeMaximoDeCampana`; a new limit has to be written in both.
    QLabel* contador = notaPequena(QStringLiteral("0/1000"), cuerpo);
    contador->setObjectName(QStringLiteral("nueva-campana-contador"));
    contador->setAlignment(Qt::AlignRight);
    columna->addWidget(contador);

    auto* filaDeArchivo = new QHBoxLayout;
    filaDeArchivo->setSpacing(8);
    botonDeArchivo_ = new QPushButton(cuerpo);
    botonDeArchivo_->setObjectName(QStringLiteral("nueva-campana-archivo"));
    botonDeArchivo_->setIcon(icono(Icono::imagen, tema.primary));
    filaDeArchivo->addWidget(botonDeArchivo_);
    nombreDeArchivo_ = new TextoRecortado(QString(), 1, cuerpo);
    nombreDeArchivo_->setObjectName(QStringLiteral("nueva-campana-archivo-nombre"));
    nombreDeArchivo_->setFont(tema.textStyle(TextStyle::bodySmall, nombreDeArchivo_->font()));
    filaDeArchivo->addWidget(nombreDeArchivo_, 1);
    quitarArchivo_ =
        botonDeIcono(Icono::cerrar, QStringLiteral("Quitar el archivo"),
                     QStringLiteral("nueva-campana-archivo-quitar"), cuerpo, tema.onSurfaceVariant);
    filaDeArchivo->addWidget(quitarArchivo_);
    filaDeArchivo->addStretch();
    if (selector_) {
        columna->addLayout(filaDeArchivo);
    } else {
        // The widgets exist even without a selector, because `refrescar()` sets the button's text
        // in either case. It changes the visibility of the other two only when there is a
        // selector, so they stay hidden.
        botonDeArchivo_->hide();
        nombreDeArchivo_->hide();
        quitarArchivo_->hide();
    }
    columna->addSpacing(12);

    QLabel* cabezaDeAreas = rotulo(QStringLiteral("¿A qué áreas?"), cuerpo);
    cabezaDeAreas->setFont(
        conPeso(tema.textStyle(TextStyle::labelLarge, cabezaDeAreas->font()), QFont::DemiBold));
    columna->addWidget(cabezaDeAreas);
    lugarDeAreas_ = new QVBoxLayout;
    lugarDeAreas_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDeAreas_);
    columna->addSpacing(6);

    calculandoBarra_ = new QProgressBar(cuerpo);
    calculandoBarra_->setObjectName(QStringLiteral("nueva-campana-calculando"));
    // A range from 0 to 0 makes Qt draw a busy bar with no percentage, as the length of the wait
    // is not known.
    calculandoBarra_->setRange(0, 0);
    calculandoBarra_->setTextVisible(false);
    calculandoBarra_->setFixedHeight(4);
    calculandoBarra_->hide();
    columna->addWidget(calculandoBarra_);
    lugarDelCalculo_ = new QVBoxLayout;
    lugarDelCalculo_->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(lugarDelCalculo_);

    h.columna->addWidget(new DesplazableAMedida(cuerpo, h.raiz), 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("nueva-campana-cancelar"), "text");
    lanzar_ = h.boton(QStringLiteral("Revisar y lanzar"), QStringLiteral("nueva-campana-lanzar"),
                      "filled");
    h.columna->addSpacing(4);
    h.columna->addLayout(h.botones);

    connect(nombre_, &QLineEdit::textChanged, this, &NuevaCampana::refrescar);
    connect(mensaje_, &QPlainTextEdit::textChanged, this, [this, contador] {
        // The signal carries no text, so it is read back from the field. `size()` counts UTF-16
        // units, which makes most emoji count as two.
        contador->setText(QString::number(mensaje_->toPlainText().size()) + u'/' +
                          QString::number(kMensajeMaximoDeCampana));
        refrescar();
    });
    connect(botonDeArchivo_, &QPushButton::clicked, this, [this] { elegirArchivo(); });
    connect(quitarArchivo_, &QToolButton::clicked, this, [this] {
        archivo_.reset();
        refrescar();
    });
    connect(cancelar, &QPushButton::clicked, this, &NuevaCampana::cancelada);
    connect(lanzar_, &QPushButton::clicked, this, [this] { lanzar(); });
    connect(&campanas, &SessionNotifier::changed, this, [this] {
        // The areas go first: dropping a vanished area changes the selection, and `refrescar()`
        // decides from the selection whether the launch is possible.
        ponerAreas();
        refrescar();
    });
    ponerAreas();
    refrescar();
}

NuevaCampana::~NuevaCampana() = default;

// Shows the dialog in a sheet and waits for it to close. The dialog knows nothing of the sheet;
// its two signals are translated into accept and reject here. The result is true for an accepted
// sheet, and any other way of closing gives false.
QCoro::Task<bool> NuevaCampana::abrir(QWidget* sobre, CampanasProvider& campanas,
                                      FileSelector* selector) {
    auto* dialogo = new NuevaCampana(campanas, selector);
    auto* hoja = new AppSheet(sobre, dialogo, SheetOptions{.maxWidth = 560, .fitContent = true});
    hoja->setObjectName(QStringLiteral("nueva-campana"));
    connect(dialogo, &NuevaCampana::lanzada, hoja, &QDialog::accept);
    connect(dialogo, &NuevaCampana::cancelada, hoja, &QDialog::reject);
    // A session that ends takes its holder, and the dialog with it.
    connect(&campanas, &QObject::destroyed, hoja, &QDialog::reject);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted;
}

// Rebuilds the rows when the holder's areas differ from those shown, carrying the ticks over by
// id. The selection lives in `seleccion_`, not in the rows, which is why it survives the rebuild.
void NuevaCampana::ponerAreas() {
    if (!campanas_) {
        return;
    }
    std::vector<AreaDeClientes> areas = campanas_->areas();
    // The first call must build even when there are no areas: `areas_` starts empty and would
    // compare equal, so the missing piece is tested as well.
    if (areasPuestas_ && areas == areas_) {
        return;
    }
    areas_ = std::move(areas);
    auto* filas = new QWidget;
    auto* columna = new QVBoxLayout(filas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    QStringList quedan;
    for (const AreaDeClientes& area : areas_) {
        auto* fila = new FilaDeMarca(
            area.nombre,
            QStringLiteral("le llega a %1 de %2").arg(area.alcanzables).arg(area.cuantos), filas);
        fila->setObjectName(QStringLiteral("nueva-campana-area-") + area.id);
        // The tick is restored before the signal is connected. The other way round, each restored
        // tick would call `marcar()` and ask for another estimate.
        fila->setChecked(seleccion_.contains(area.id));
        const QString id = area.id;
        connect(fila, &FilaDeMarca::toggled, this,
                [this, id](bool marcada) { marcar(id, marcada); });
        columna->addWidget(fila);
        if (seleccion_.contains(area.id)) {
            quedan << area.id;
        }
    }
    areasPuestas_ = reemplazarPieza(lugarDeAreas_, areasPuestas_, filas);
    // An area that went with a reload leaves the selection, and the estimate follows.
    QStringList seguidas;
    // `quedan` is in the order of the areas and `seleccion_` in the order of the ticks, so the
    // selection itself is filtered. With b and then a ticked, `quedan` is [a, b] but `seguidas` is
    // [b, a], equal to the selection, and no needless estimate is asked for.
    for (const QString& id : seleccion_) {
        if (quedan.contains(id)) {
            seguidas << id;
        }
    }
    if (seguidas != seleccion_) {
        seleccion_ = seguidas;
        recalcular();
    }
}

// Keeps each id at most once, in the order of the ticks. Every toggle asks for a new estimate,
// since the old one was for other areas.
void NuevaCampana::marcar(const QString& id, bool marcada) {
    if (marcada && !seleccion_.contains(id)) {
        seleccion_ << id;
    } else if (!marcada) {
        seleccion_.removeAll(id);
    }
    recalcular();
}

// The holder is tested first because the next condition uses it. An estimate under way does not
// count against launching: `calculo_` may still be the one for the earlier ticks, and `lanzar()`
// deals with that wait.
bool NuevaCampana::sePuedeLanzar() const {
    return campanas_ && !campanas_->guardando() && !nombre_->text().trimmed().isEmpty() &&
           mensaje_->toPlainText().trimmed().size() >= kMensajeMinimoDeCampana &&
           !seleccion_.isEmpty() && calculo_ && calculo_->alcanzables > 0;
}

void NuevaCampana::refrescar() {
    botonDeArchivo_->setText(archivo_ ? QStringLiteral("Cambiar")
                                      : QStringLiteral("Añadir foto o vídeo"));
    if (selector_) {
        nombreDeArchivo_->setTexto(archivo_ ? archivo_->nombre : QString());
        nombreDeArchivo_->setVisible(archivo_.has_value());
        quitarArchivo_->setVisible(archivo_.has_value());
    }
    calculandoBarra_->setVisible(calculando_);
    // During a calculation the box is withheld although `calculo_` keeps its old value, so a
    // figure for other areas is not shown as the current one.
    const std::optional<CalculoDeCampana> aMostrar =
        calculando_ ? std::nullopt : std::optional<CalculoDeCampana>(calculo_);
    // This runs on every keystroke, and comparing with what the box holds keeps it from being
    // rebuilt for each letter.
    if (aMostrar != enCaja_) {
        enCaja_ = aMostrar;
        if (aMostrar) {
            cajaDelCalculo_ =
                reemplazarPieza(lugarDelCalculo_, cajaDelCalculo_, new Calculo(*aMostrar));
        } else if (cajaDelCalculo_) {
            // The member is nulled as the widget is handed over, so no later pass can reach a
            // retired box.
            retirar(std::exchange(cajaDelCalculo_, nullptr));
        }
    }
    // A campaign already created keeps what it was created with.
    const bool creada = !hecho_.campanaId.isEmpty();
    nombre_->setReadOnly(creada);
    mensaje_->setReadOnly(creada);
    if (areasPuestas_) {
        areasPuestas_->setEnabled(!creada);
    }
    lanzar_->setEnabled(sePuedeLanzar());
}

// Asks for the estimate of the current selection. Ticking A and then B sends two requests, [A] and
// [A, B]; the first comes back overtaken and returns without touching anything, so the busy bar
// stays until the second one arrives.
QCoro::Task<void> NuevaCampana::recalcular() {
    if (!campanas_) {
        co_return;
    }
    const QPointer<NuevaCampana> vivo(this);
    // A copy, because the selection can change while the request is on its way.
    const QStringList ids = seleccion_;
    calculando_ = !ids.isEmpty();
    // With nothing ticked there is no reach to show, and a launch that was waiting for an estimate
    // is called off.
    if (ids.isEmpty()) {
        calculo_.reset();
        lanzarAlLlegar_ = false;
    }
    refrescar();
    CampanasProvider& campanas = *campanas_;
    // With no area it answers at once, and every estimate still on its way comes back overtaken.
    const RespuestaDeCalculo respuesta = co_await campanas.calcular(ids);
    if (!vivo || respuesta.superada) {
        co_return;
    }
    calculo_ = respuesta.calculo;
    calculando_ = false;
    refrescar();
    // The flag is cleared as it is read, so one press launches at most once. `lanzar()` checks
    // everything again, and a new estimate that reaches nobody stops there.
    if (std::exchange(lanzarAlLlegar_, false)) {
        lanzar();
    }
}

// Picks and checks a file. Every early exit leaves `archivo_` as it was, so cancelling or choosing
// an unsuitable file keeps the one attached before.
QCoro::Task<void> NuevaCampana::elegirArchivo() {
    if (!selector_) {
        co_return;
    }
    const QPointer<NuevaCampana> vivo(this);
    const ElegirArchivo elegir(*selector_);
    const QStringList extensiones = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("png"), QStringLiteral("webp"),
                                     QStringLiteral("mp4")};
    std::optional<ArchivoElegido> elegido;
    try {
        elegido = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(this, e.mensaje(), true);
        }
        co_return;
    }
    if (!vivo || !elegido) {
        co_return;
    }
    if (elegido->bytes.size() > kArchivoMaximoDeCampana) {
        showAppSnack(this, QStringLiteral("Ese archivo pasa de 32 MB."), true);
        co_return;
    }
    // The upload needs a type, and it is derived from the extension of the file actually received,
    // whatever the picker was asked to offer.
    const std::optional<QString> mime = mimeDeCampana(elegido->extension);
    if (!mime) {
        showAppSnack(this,
                     QStringLiteral("Para una promoción solo vale una foto (JPG, PNG, WEBP) o un "
                                    "vídeo MP4."),
                     true);
        co_return;
    }
    archivo_ = ArchivoDeCampana{.bytes = elegido->bytes, .mime = *mime, .nombre = elegido->nombre};
    refrescar();
}

// Goes from the press to the launch in three stages: wait for a pending estimate, confirm it,
// send. It can be entered from the button or from `recalcular()`, so the conditions are checked
// here and not left to the button's state.
QCoro::Task<void> NuevaCampana::lanzar() {
    if (!sePuedeLanzar()) {
        co_return;
    }
    if (calculando_) {
        // The estimate on its way is the one for the areas ticked now.
        lanzarAlLlegar_ = true;
        co_return;
    }
    const QPointer<NuevaCampana> vivo(this);
    // This copy is what the user gets to read and accept, while `calculo_` can move on during the
    // question.
    const CalculoDeCampana calculo = *calculo_;
    const bool si = co_await confirmar(calculo);
    // The holder may have signalled while the question was open, so everything is tested again. If
    // the user accepted 40 people and the estimate now says 35, nothing is sent.
    if (!vivo || !si || !campanas_ || calculo_ != calculo || !sePuedeLanzar()) {
        co_return;
    }
    // The texts are trimmed just as `sePuedeLanzar()` measured them. The accepted reach travels
    // with the campaign.
    CampanaALanzar campana{.nombre = nombre_->text().trimmed(),
                           .mensaje = mensaje_->toPlainText().trimmed(),
                           .areaIds = seleccion_,
                           .archivo = archivo_,
                           .confirmoAlcance = calculo.alcanzables};
    // Holds what an earlier attempt got done; it goes in with the new one so that a retry starts
    // from there.
    const Lanzamiento desde = hecho_;
    CampanasProvider& campanas = *campanas_;
    const ResultadoDeLanzamiento resultado = co_await campanas.lanzar(std::move(campana), desde);
    if (!vivo) {
        co_return;
    }
    // Stored before looking at the error, because a failed launch may already have created the
    // campaign. `refrescar()` then locks the name, message and areas.
    hecho_ = resultado.hecho;
    if (resultado.error) {
        showAppSnack(this, *resultado.error, true);
        refrescar();
        co_return;
    }
    showAppSnack(this, QStringLiteral("Campaña lanzada. Va saliendo poco a poco."));
    // Comes last, since it closes the sheet that `abrir()` is waiting on.
    Q_EMIT lanzada();
}

// Asks in a second sheet over the dialog, with the figures of the estimate it is given. The
// parameter is a copy that the coroutine keeps for itself. Closing the sheet in any way other than
// "Lanzar" counts as no.
QCoro::Task<bool> NuevaCampana::confirmar(CalculoDeCampana calculo) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("¿Lanzo la campaña?"));
    // Always the plural here, also for one person.
    QLabel* alcance =
        rotulo(QStringLiteral("Le va a llegar a %1 personas.").arg(calculo.alcanzables), h.raiz);
    alcance->setObjectName(QStringLiteral("lanzar-campana-alcance"));
    h.columna->addWidget(alcance);
    if (calculo.costeCents > 0) {
        QLabel* coste = rotulo(QStringLiteral("Te va a costar $") + calculo.enDolares() +
                                   QStringLiteral(" de tu saldo, por los mensajes de WhatsApp."),
                               h.raiz);
        coste->setObjectName(QStringLiteral("lanzar-campana-coste"));
        h.columna->addWidget(coste);
    }
    QLabel* aviso = notaPequena(QStringLiteral("Lo que sale no se puede recuperar."), h.raiz);
    aviso->setObjectName(QStringLiteral("lanzar-campana-aviso"));
    h.columna->addWidget(aviso);
    QPushButton* no =
        h.boton(QStringLiteral("Todavía no"), QStringLiteral("lanzar-campana-no"), "text");
    QPushButton* si =
        h.boton(QStringLiteral("Lanzar"), QStringLiteral("lanzar-campana-si"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("lanzar-campana"));
    connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    co_return fin == QDialog::Accepted;
}
