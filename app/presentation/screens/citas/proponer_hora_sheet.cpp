/*
 * Lets staff pick a free hour for a patient's request, week by week, and either propose it or book
 * it, depending on esParaAgendar_. Actions write the sheet's fields first and then call pintar(),
 * which rebuilds the week row and the hours panel from them. Weeks are read through irA() and kept
 * in cache_ under their Monday. cerrarCon() stores the outcome and emits terminar,
 * abrirHojaDeHoras() turns it into a CierreDeLaHoja, and trasDarCita() acts on it, reopening the
 * sheet if the hour was taken. Widgets may go while a coroutine waits, so a QPointer is tested
 * before they are used again.
 */
#include "presentation/screens/citas/proponer_hora_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "presentation/providers/cita_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace {

// Shown in amber at the top of the sheet when darCita() reopens it after finding the hour taken.
// kOcupadaProponer serves the same moment when the sheet reopens to propose an hour instead.
const QString kOcupadaAgendar =
    QStringLiteral("Esa hora ya estaba ocupada y no se agendó. Elige otra.");
// Also what the queue of changes waiting for the connection calls it.
const QString kHoraPropuesta = QStringLiteral("Hora propuesta al paciente.");
const QString kOcupadaProponer =
    QStringLiteral("Esa hora ya estaba ocupada y no se agendó. Propónle otra al paciente.");

// Works on its own copy of the text. It drops the full stop that abbreviated day and month names
// can carry, so "lun." becomes "lun".
QString sinPuntos(QString texto) {
    return texto.remove(QLatin1Char('.'));
}

QString conMayuscula(QString texto) {
    // Writing to position 0 of an empty string would be out of range.
    if (!texto.isEmpty()) {
        texto[0] = texto[0].toUpper();
    }
    return texto;
}

// One day of the week row: its name, its day of the month and its count, one above the other.
// The text holds the three lines, for the accessible name and for tests.
class CeldaDelDia final : public QAbstractButton {
public:
    // The apagada flag only dims the drawing and does not disable the button. pintarDias() sets
    // the enabled state apart, so a loaded day without hours looks dim and can still be pressed.
    CeldaDelDia(QStringList lineas, bool apagada, bool elegida, QWidget* parent)
        : QAbstractButton(parent), lineas_(std::move(lineas)), apagada_(apagada) {
        setCheckable(true);
        setChecked(elegida);
        setText(lineas_.join(QLatin1Char('\n')));
        setProperty("apagada", apagada_);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Heights must match, as the vertical policy is Fixed. With the row's spacing of 2, seven
    // cells need at least 7 × 36 + 6 × 2 = 264 pixels.
    QSize sizeHint() const override { return {48, 64}; }
    QSize minimumSizeHint() const override { return {36, 64}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the box and the three lines fade together.
        if (apagada_) {
            p.setOpacity(0.4);
        }
        // The 2-pixel inset leaves room for the focus outline, whose 2-pixel pen reaches 1 pixel
        // beyond the path on each side.
        const QRectF caja = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(conOpacidad(tema.primary, 0.14));
            p.drawRoundedRect(caja, 12, 12);
        } else if (hasFocus()) {
            p.setPen(QPen(tema.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(caja, 12, 12);
        }
        // One band per line: a cell 64 high leaves 60 after the inset, so each line gets 20.
        const qreal alto = caja.height() / 3;
        QFont base = font();
        QFont pequena = fuenteEscalada(base, 0.85);
        QFont dia = base;
        dia.setBold(isChecked());
        // The third line takes the primary colour only when it holds a real count. Blank means
        // past or not loaded and the dash means no hours, and both stay muted. These strings must
        // match the ones pintarDias() writes.
        const QColor colores[] = {
            tema.onSurfaceVariant, tema.onSurface,
            lineas_.value(2).trimmed().isEmpty() || lineas_.value(2) == QStringLiteral("—")
                ? tema.onSurfaceVariant
                : tema.primary};
        const QFont fuentes[] = {pequena, dia, pequena};
        for (int i = 0; i < 3; ++i) {
            p.setFont(fuentes[i]);
            p.setPen(colores[i]);
            p.drawText(QRectF(caja.left(), caja.top() + alto * i, caja.width(), alto),
                       Qt::AlignCenter, lineas_.value(i));
        }
    }

private:
    QStringList lineas_;
    bool apagada_;
};

}  // namespace

QDate ProponerHoraSheet::mas(QDate fecha, qint64 dias) {
    // Calendar days: month ends and changes of daylight-saving time do not move it.
    return fecha.addDays(dias);
}

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Thursday moves back 3 days, a Sunday 6
// and a Monday none. The result is the key used in cache_, so weeks must be asked for by this
// Monday.
QDate ProponerHoraSheet::lunesDe(QDate fecha) {
    return mas(fecha, 1 - fecha.dayOfWeek());
}

// Splits slots by their local starting hour: 11:59 is still Mañana, 12:00 to 18:59 is Tarde and
// 19:00 onwards is Noche. Slots keep their incoming order within a part, and parts without slots
// are left out, so an empty input gives an empty list.
std::vector<FranjaDeHoras> ProponerHoraSheet::porFranja(const std::vector<HuecoLibre>& huecos) {
    std::array<std::vector<HuecoLibre>, 3> partes;
    for (const HuecoLibre& h : huecos) {
        const int hora = h.inicio.toLocalTime().time().hour();
        partes[hora < 12 ? 0 : hora < 19 ? 1 : 2].push_back(h);
    }
    const std::array<QString, 3> nombres{QStringLiteral("Mañana"), QStringLiteral("Tarde"),
                                         QStringLiteral("Noche")};
    std::vector<FranjaDeHoras> franjas;
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (!partes[i].empty()) {
            franjas.push_back(FranjaDeHoras{.nombre = nombres[i], .huecos = std::move(partes[i])});
        }
    }
    return franjas;
}

// Names the week by its two ends and adds the year only when its Sunday falls in another year than
// today's. Read in December, the week from 29 December to 4 January ends with the new year's
// number.
QString ProponerHoraSheet::nombreDeLaSemana(QDate lunes, QDate hoy) {
    const QDate domingo = mas(lunes, 6);
    QString nombre = sinPuntos(formatearFecha(lunes, u"d MMM")) + QStringLiteral(" – ") +
                     sinPuntos(formatearFecha(domingo, u"d MMM"));
    if (domingo.year() != hoy.year()) {
        nombre += QLatin1Char(' ') + QString::number(domingo.year());
    }
    return nombre;
}

// Creates the fixed widgets once; what changes later is filled in by pintar(). The fields pintar()
// reads, such as hoy_ and lunes_, and the widgets it touches must therefore exist before the call
// at the end.
ProponerHoraSheet::ProponerHoraSheet(ServiciosDeLaHoja servicios, SolicitudCita solicitud,
                                     bool esParaAgendar, std::optional<QString> aviso,
                                     QWidget* parent)
    : QWidget(parent),
      servicios_(servicios),
      solicitud_(std::move(solicitud)),
      esParaAgendar_(esParaAgendar),
      avisoInicial_(std::move(aviso)) {
    setObjectName(QStringLiteral("proponer-hora"));
    // The local clock gives today's date until a loaded week brings its own, which irA() then uses
    // instead.
    hoy_ = servicios_.reloj.ahora().toLocalTime().date();
    lunes_ = lunesDe(hoy_);
    const AppTheme& tema = AppTheme::of(this);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(20, 16, 20, 16);
    columna->setSpacing(10);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(10);
    auto* glifo = new QLabel(this);
    glifo->setPixmap(
        icono(esParaAgendar_ ? Icono::calendarioListo : Icono::reloj, tema.primary).pixmap(24, 24));
    cabeza->addWidget(glifo);
    QLabel* titulo = tituloDeTarjeta(
        esParaAgendar_ ? QStringLiteral("Darle cita") : QStringLiteral("Proponerle una hora"),
        this);
    titulo->setObjectName(QStringLiteral("titulo-de-la-hoja"));
    cabeza->addWidget(titulo, 1);
    QToolButton* cerrar =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), QStringLiteral("cerrar-hoja"), this);
    connect(cerrar, &QToolButton::clicked, this, [this] { cerrarCon(std::nullopt); });
    cabeza->addWidget(cerrar);
    columna->addLayout(cabeza);

    // With a stated preference the text opens by quoting it, and the proposing sentence then says
    // "se la mando" without naming the patient again.
    QString explicacion;
    if (solicitud_.preferencia) {
        explicacion = QStringLiteral("Dijo que le venía bien «") + *solicitud_.preferencia +
                      QStringLiteral("». ");
    }
    explicacion +=
        esParaAgendar_
            ? QStringLiteral(
                  "Elige el día y la hora: se apunta en la agenda y se lo digo al paciente.")
        : solicitud_.preferencia
            ? QStringLiteral("Elige una hora y se la mando; él decide.")
            : QStringLiteral("Elige una hora y se la mando al paciente; él decide.");
    QLabel* explica = rotulo(explicacion, this, "apagado");
    explica->setObjectName(QStringLiteral("explicacion-de-la-hoja"));
    columna->addWidget(explica);

    if (avisoInicial_) {
        auto* caja = new QFrame(this);
        caja->setObjectName(QStringLiteral("aviso-de-la-hoja"));
        caja->setProperty("rol", QStringLiteral("caja-ambar"));
        auto* dentro = new QVBoxLayout(caja);
        dentro->setContentsMargins(12, 10, 12, 10);
        dentro->addWidget(rotulo(*avisoInicial_, caja, "aviso-ambar"));
        columna->addWidget(caja);
    }

    // This shortcut exists only when booking, so pintar() tests soloMarcar_ before using it. It
    // closes the sheet without any hour chosen, and trasDarCita() does the marking.
    if (esParaAgendar_) {
        soloMarcar_ =
            new QPushButton(QStringLiteral("Ya la agendé por otro medio: solo marcarla"), this);
        soloMarcar_->setObjectName(QStringLiteral("solo-marcar"));
        soloMarcar_->setProperty("variante", QStringLiteral("text"));
        connect(soloMarcar_, &QPushButton::clicked, this,
                [this] { cerrarCon(Desenlace{.tipo = TipoDeDesenlace::soloMarcar}); });
        auto* fila = new QHBoxLayout;
        fila->addWidget(soloMarcar_);
        fila->addStretch();
        columna->addLayout(fila);
    }

    // Holds failures of proposing or booking. Failures to load a week are shown in the hours panel
    // instead, with a retry button.
    errorDeAccionLinea_ = rotulo(QString(), this, "error");
    errorDeAccionLinea_->setObjectName(QStringLiteral("error-de-la-hoja"));
    errorDeAccionLinea_->hide();
    columna->addWidget(errorDeAccionLinea_);

    auto* semana = new QHBoxLayout;
    anterior_ = botonDeIcono(Icono::izquierda, QStringLiteral("Semana anterior"),
                             QStringLiteral("semana-anterior"), this);
    // A QCoro task starts running at once and carries on after its handle is dropped, so the slot
    // can ignore what irA() returns.
    connect(anterior_, &QToolButton::clicked, this, [this] { irA(mas(lunes_, -7)); });
    elegirFecha_ = new QPushButton(this);
    elegirFecha_->setObjectName(QStringLiteral("elegir-fecha"));
    elegirFecha_->setProperty("variante", QStringLiteral("text"));
    elegirFecha_->setIcon(icono(Icono::calendario, tema.primary));
    connect(elegirFecha_, &QPushButton::clicked, this, [this] { elegirFecha(); });
    siguiente_ = botonDeIcono(Icono::derecha, QStringLiteral("Semana siguiente"),
                              QStringLiteral("semana-siguiente"), this);
    connect(siguiente_, &QToolButton::clicked, this, [this] { irA(mas(lunes_, 7)); });
    semana->addWidget(anterior_);
    semana->addWidget(elegirFecha_, 1);
    semana->addWidget(siguiente_);
    columna->addLayout(semana);

    // Only the container and its layout are lasting; pintarDias() replaces the seven cells inside
    // on each repaint.
    dias_ = new QWidget(this);
    dias_->setObjectName(QStringLiteral("dias-de-la-semana"));
    auto* filaDeDias = new QHBoxLayout(dias_);
    filaDeDias->setContentsMargins(0, 0, 0, 0);
    filaDeDias->setSpacing(2);
    columna->addWidget(dias_);

    auto* linea = new QFrame(this);
    linea->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(linea);

    panel_ = new QScrollArea(this);
    panel_->setObjectName(QStringLiteral("panel-de-horas"));
    panel_->setWidgetResizable(true);
    panel_->setFrameShape(QFrame::NoFrame);
    panel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel_->setMinimumHeight(200);
    columna->addWidget(panel_, 1);

    pintar();
    // Waits for the event loop, so the first load starts after this constructor has returned. With
    // this as context, the call is dropped if the sheet is destroyed before then.
    QTimer::singleShot(0, this, [this] { empezar(); });
}

ProponerHoraSheet::~ProponerHoraSheet() = default;

// Hours of the week on show, by reference. The static empty list gives the reference something
// lasting to point at when the week is not in cache_. A week not loaded and a loaded week without
// hours look the same here; semanaCargada() tells them apart.
const std::vector<HuecoLibre>& ProponerHoraSheet::semana() const {
    static const std::vector<HuecoLibre> vacia;
    const auto it = cache_.find(lunes_);
    return it == cache_.end() ? vacia : it->second;
}

// Compares local dates, so a slot near midnight belongs to the day the user sees and not to its
// UTC day. It searches only the week on show, so a day outside it gives an empty list.
std::vector<HuecoLibre> ProponerHoraSheet::deDia(QDate dia) const {
    std::vector<HuecoLibre> delDia;
    for (const HuecoLibre& h : semana()) {
        if (h.inicio.toLocalTime().date() == dia) {
            delDia.push_back(h);
        }
    }
    return delDia;
}

// Counts distinct professionals over the whole week and not over one day, so labels keep the same
// form when the user moves between its days.
bool ProponerHoraSheet::hayVarios() const {
    QSet<QString> ids;
    for (const HuecoLibre& h : semana()) {
        ids.insert(h.profesionalId);
    }
    return ids.size() > 1;
}

// Without a known limit any week can follow. Otherwise the next Monday must not pass it: with the
// limit on the 15th, the week of the 6th can advance to the 13th, but from the 13th the next
// Monday is the 20th and the button goes off.
bool ProponerHoraSheet::puedeAvanzar() const {
    return !tope_ || mas(lunes_, 7) <= *tope_;
}

// The current week is the earliest one the back arrow reaches.
bool ProponerHoraSheet::puedeRetroceder() const {
    return lunes_ > lunesDe(hoy_);
}

// Goes from Monday to Sunday and skips days already past, even if they hold slots. It returns
// nothing when the remaining days are empty, and horas() then asks the user to choose a day if the
// week has any slot at all.
std::optional<QDate> ProponerHoraSheet::primerDiaConHoras() const {
    for (int i = 0; i < 7; ++i) {
        const QDate dia = mas(lunes_, i);
        if (dia >= hoy_ && !deDia(dia).empty()) {
            return dia;
        }
    }
    return std::nullopt;
}

// Both tests matter: a failed week is not loading but is missing from cache_, so its days stay
// blank and disabled instead of claiming to have no hours.
bool ProponerHoraSheet::semanaCargada() const {
    return cache_.contains(lunes_) && !cargando_;
}

// Loads the current week first and moves on a single step when there is nothing to offer. If the
// following week is empty too, the panel says so and the user decides where to go.
QCoro::Task<void> ProponerHoraSheet::empezar() {
    const QPointer<ProponerHoraSheet> vivo(this);
    const QDate primera = lunesDe(hoy_);
    co_await irA(primera);
    // After a failed load the sheet stays on that week, so the message and its retry button remain
    // in view.
    if (!vivo || errorDeCarga_) {
        co_return;
    }
    if (semana().empty() && puedeAvanzar()) {
        const QDate siguiente = mas(lunes_, 7);
        co_await irA(siguiente);
    }
}

// Shows the week that starts on the given Monday, which must come from lunesDe() or whole weeks
// from it. A cached week is painted without waiting; otherwise the panel shows progress while the
// provider is asked. If dia is given it stays selected, and if not, the first day with hours is.
QCoro::Task<void> ProponerHoraSheet::irA(QDate lunes, std::optional<QDate> dia) {
    const QPointer<ProponerHoraSheet> vivo(this);
    // Each call takes a new number, and only the latest may touch the sheet after waiting. If the
    // arrow is pressed twice, giving 5 and 6, the reply to 5 finds lecturas_ at 6 and is dropped,
    // so it cannot overwrite the newer week.
    const int lectura = ++lecturas_;
    lunes_ = lunes;
    dia_ = dia;
    errorDeCarga_.reset();
    const bool leida = cache_.contains(lunes);
    cargando_ = !leida;
    // Painted before waiting, so the week's name, the blank days and the progress bar appear at
    // once.
    pintar();
    if (!leida) {
        const QString id = solicitud_.id;
        const QDate hasta = mas(lunes, 6);
        const CitaProvider::Horas resultado = co_await servicios_.citas.huecos(id, lunes, hasta);
        if (!vivo || lectura != lecturas_) {
            co_return;
        }
        // A failed week is not stored in cache_, so a retry asks the provider again.
        if (!resultado.horas) {
            errorDeCarga_ = resultado.error.value_or(QStringLiteral("Sin detalle."));
            cargando_ = false;
            pintar();
            co_return;
        }
        // Today and the limit are taken before the last repaint, because past days, the arrows and
        // the first day with hours all depend on them. A reply without them leaves the earlier
        // values.
        if (resultado.horas->hoy) {
            hoy_ = resultado.horas->hoy->toLocalTime().date();
        }
        if (resultado.horas->tope) {
            tope_ = resultado.horas->tope->toLocalTime().date();
        }
        // A week without hours is stored as well, so coming back to it does not read it again
        // while this sheet lives.
        cache_[lunes] = resultado.horas->huecos;
    }
    cargando_ = false;
    // A day the caller asked for is kept even if it has no hours, and the panel then says so.
    dia_ = dia ? dia : primerDiaConHoras();
    pintar();
}

// Offers days from today up to the limit, or 365 days ahead when none is known, then shows the
// chosen day's week with that day selected. Dismissing the picker leaves the sheet as it was.
QCoro::Task<void> ProponerHoraSheet::elegirFecha() {
    const QPointer<ProponerHoraSheet> vivo(this);
    const QDate ultima = tope_.value_or(mas(hoy_, 365));
    // Starts on the selected day or else the week's Monday, moved into the range. With Monday the
    // 6th, today the 9th and no day selected, the picker opens on the 9th.
    const QDate inicial = std::min(std::max(dia_.value_or(lunes_), hoy_), ultima);
    const RangoDeFechas rango{.primera = hoy_, .inicial = inicial, .ultima = ultima};
    const QString ayuda = QStringLiteral("Ir a un día");
    const QString clave = QStringLiteral("ir-a-un-dia");
    // The leading :: is needed because this member has the same name and hides the free function.
    const std::optional<QDate> elegida = co_await ::elegirFecha(this, ayuda, rango, clave);
    if (!vivo || !elegida) {
        co_return;
    }
    const QDate lunes = lunesDe(*elegida);
    const std::optional<QDate> dia = *elegida;
    co_await irA(lunes, dia);
}

// Both fields must be set before the signal, because the slot in abrirHojaDeHoras() reads them
// while it is being emitted. Neither an outcome nor a proposal means the user just closed the
// sheet.
void ProponerHoraSheet::cerrarCon(std::optional<Desenlace> desenlace, bool propuesta) {
    desenlace_ = std::move(desenlace);
    propuesta_ = propuesta;
    Q_EMIT terminar();
}

// Takes the slot by value because pintar() retires the chip whose click supplied it while the
// request is still waiting. On success the sheet closes; on failure it stays open with the error
// and its chips working again.
QCoro::Task<void> ProponerHoraSheet::proponer(HuecoLibre hueco) {
    const QPointer<ProponerHoraSheet> vivo(this);
    // Disables the hour chips on the next repaint, so a second hour cannot be picked while this
    // one is being sent.
    ocupado_ = true;
    errorDeAccion_.reset();
    pintar();
    const QString id = solicitud_.id;
    const std::optional<QString> error =
        co_await servicios_.citas.proponer(id, hueco.inicio, hueco.fin, hueco.profesionalId);
    if (!vivo) {
        co_return;
    }
    if (!error) {
        cerrarCon(std::nullopt, true);
        co_return;
    }
    ocupado_ = false;
    errorDeAccion_ = error;
    pintar();
}

// Asks for a last confirmation and an optional message. It answers true only when accepted, and
// leaves what was typed in mensaje_ for agendar() to read.
QCoro::Task<bool> ProponerHoraSheet::confirmarCita(QString linea) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Darle cita"));
    QWidget* raiz = h.raiz;
    QLabel* texto = rotulo(linea, raiz);
    texto->setObjectName(QStringLiteral("agendar-linea"));
    h.columna->addWidget(texto);
    // The window affects the notice and not the booking, so the dialog still lets the user go on,
    // and the confirm button below no longer promises to tell the patient.
    if (solicitud_.sinVentana()) {
        QLabel* sinVentana = rotulo(
            QStringLiteral("Escribió hace más de 24 horas: la cita se apunta, pero WhatsApp no le "
                           "entregará el aviso. Llámale para decírselo."),
            raiz, "error");
        sinVentana->setObjectName(QStringLiteral("agendar-sin-ventana"));
        h.columna->addWidget(sinVentana);
    }
    h.columna->addWidget(rotulo(QStringLiteral("Mensaje para el paciente (opcional)"), raiz));
    constexpr int kMaximo = 600;
    QPlainTextEdit* campo = campoDeVariasLineas(1, 3, kMaximo, raiz);
    campo->setObjectName(QStringLiteral("agendar-mensaje"));
    campo->setPlaceholderText(QStringLiteral("Trae tus exámenes anteriores…"));
    campo->setAccessibleName(QStringLiteral("Mensaje para el paciente (opcional)"));
    h.columna->addWidget(campo);
    auto* pie = new QHBoxLayout;
    QLabel* ayuda = rotulo(QStringLiteral("Si lo dejas vacío le mando «Tu cita quedó agendada…», "
                                          "con el día, la hora y quién le atiende."),
                           raiz, "apagado");
    pie->addWidget(ayuda, 1);
    QLabel* contador = textoPlano(QStringLiteral("0/%1").arg(kMaximo), raiz);
    contador->setObjectName(QStringLiteral("agendar-contador"));
    contador->setProperty("rol", QStringLiteral("apagado"));
    pie->addWidget(contador, 0, Qt::AlignTop);
    h.columna->addLayout(pie);
    // size() counts UTF-16 units, so many emoji add two to the counter.
    QObject::connect(campo, &QPlainTextEdit::textChanged, contador, [campo, contador] {
        contador->setText(QStringLiteral("%1/%2").arg(campo->toPlainText().size()).arg(kMaximo));
    });

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("agendar-cancelar"), "text");
    QPushButton* confirmar = h.boton(
        solicitud_.sinVentana() ? QStringLiteral("Agendar") : QStringLiteral("Agendar y avisarle"),
        QStringLiteral("agendar-confirmar"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("agendar"));
    // Read when confirmed: the sheet and its field go once it finishes.
    auto escrito = std::make_shared<QString>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(confirmar, &QPushButton::clicked, hoja, [hoja, campo, escrito] {
        *escrito = campo->toPlainText();
        hoja->accept();
    });
    const QPointer<ProponerHoraSheet> vivo(this);
    const int fin = co_await hoja->abrir();
    // On cancel, escrito was never filled, so mensaje_ ends up empty. The sheet may have gone
    // while the dialog was open, hence the check before writing to a member.
    if (vivo) {
        mensaje_ = *escrito;
    }
    co_return fin == QDialog::Accepted;
}

// Confirms, books and closes with the result. There are three endings: the hour was taken, which
// closes the sheet so that trasDarCita() can reopen it; another failure, which keeps it open with
// the error; or a booking, whose closing text says whether the patient was told.
QCoro::Task<void> ProponerHoraSheet::agendar(HuecoLibre hueco) {
    const QPointer<ProponerHoraSheet> vivo(this);
    const QString cuando =
        formatearFecha(hueco.inicio.toLocalTime(), u"EEEE d 'de' MMMM 'a las' HH:mm");
    mensaje_.clear();
    const QString linea = solicitud_.paciente.value_or(QStringLiteral("El paciente")) +
                          QStringLiteral(": el ") + cuando +
                          (hayVarios() ? QStringLiteral(" con ") + hueco.profesional : QString()) +
                          QStringLiteral(".");
    const bool si = co_await confirmarCita(linea);
    if (!si || !vivo) {
        co_return;
    }
    // Set only after the confirmation, so cancelling the dialog leaves the chips as they were.
    ocupado_ = true;
    errorDeAccion_.reset();
    pintar();
    const QString id = solicitud_.id;
    const QString mensaje = mensaje_;
    const CitaProvider::Agendada resultado =
        co_await servicios_.citas.agendar(id, hueco.inicio, mensaje, hueco.profesionalId);
    if (!vivo) {
        co_return;
    }
    mensaje_.clear();
    // Closing here matters because the hours in cache_ are out of date. The sheet opened next
    // starts with an empty cache and reads them again.
    if (resultado.ocupada) {
        cerrarCon(Desenlace{.tipo = TipoDeDesenlace::ocupada});
        co_return;
    }
    if (!resultado.hecha) {
        ocupado_ = false;
        errorDeAccion_ = resultado.error.value_or(QStringLiteral("No se pudo agendar la cita."));
        pintar();
        co_return;
    }
    const CitaAgendada& hecha = *resultado.hecha;
    QString texto = QStringLiteral("Cita agendada");
    if (hecha.cuando) {
        texto += QStringLiteral(" para el ") + *hecha.cuando;
    }
    // When the notice did not go out, the reason given is shown, or else a request to phone the
    // patient, so the user knows the booking alone is not enough.
    texto += hecha.avisado
                 ? QStringLiteral(". Ya se le avisó al paciente.")
                 : QStringLiteral(". ") +
                       hecha.motivo.value_or(QStringLiteral("No se le pudo avisar: llámale."));
    cerrarCon(Desenlace{.tipo = TipoDeDesenlace::agendada, .texto = texto});
}

// Brings the widgets in line with the fields. It changes none of the fields it reads, so it can be
// called after any change to them, and a change does not show until it is.
void ProponerHoraSheet::pintar() {
    if (soloMarcar_) {
        soloMarcar_->setEnabled(!ocupado_);
    }
    errorDeAccionLinea_->setText(errorDeAccion_.value_or(QString()));
    errorDeAccionLinea_->setVisible(errorDeAccion_.has_value());
    anterior_->setEnabled(puedeRetroceder());
    siguiente_->setEnabled(puedeAvanzar());
    elegirFecha_->setText(nombreDeLaSemana(lunes_, hoy_));
    pintarDias();
    // Deleted later: one of its chips may be sending the click that led here.
    if (QWidget* anteriores = panel_->takeWidget()) {
        retirar(anteriores);
    }
    // setWidget() deletes at once a widget still in place, so the old one had to be taken out
    // above.
    panel_->setWidget(horas());
    // On the sheet's own surface: a scroll area fills its widget with the window colour.
    panel_->widget()->setAutoFillBackground(false);
}

// Replaces the seven cells, from Monday to Sunday. The selection comes from dia_ alone, so a
// cell's own checked state does not outlive the repaint.
void ProponerHoraSheet::pintarDias() {
    // The cast holds because the constructor gives dias_ a QHBoxLayout.
    auto* fila = static_cast<QHBoxLayout*>(dias_->layout());
    for (QAbstractButton* celda :
         dias_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        fila->removeWidget(celda);
        retirar(celda);
    }
    const bool cargada = semanaCargada();
    for (int i = 0; i < 7; ++i) {
        const QDate dia = mas(lunes_, i);
        const bool pasado = dia < hoy_;
        const std::size_t cuantas = cargada ? deDia(dia).size() : 0;
        const QString arriba =
            dia == hoy_ ? QStringLiteral("hoy") : sinPuntos(formatearFecha(dia, u"EEE"));
        // Separates unknown from none: a past or unloaded day gets a blank, a loaded day with 4
        // slots gets "4" and one without slots gets the dash. The blank keeps the text at three
        // lines.
        const QString abajo = pasado || !cargada ? QStringLiteral(" ")
                              : cuantas > 0      ? QString::number(cuantas)
                                                 : QStringLiteral("—");
        auto* celda = new CeldaDelDia({arriba, QString::number(dia.day()), abajo},
                                      pasado || (cargada && cuantas == 0), dia_ == dia, dias_);
        celda->setObjectName(QStringLiteral("dia-") + claveDeDia(dia));
        // A loaded day without hours stays enabled, so pressing it shows that it has none.
        celda->setEnabled(!pasado && cargada);
        // Needs no loading, as only cells of a loaded week can be pressed; a repaint from cache_
        // is enough.
        connect(celda, &QAbstractButton::clicked, this, [this, dia] {
            dia_ = dia;
            pintar();
        });
        fila->addWidget(celda);
    }
}

// Builds a centred message for the panel, with a button only when both its text and its action are
// given. It has no parent here; panel_ takes ownership when pintar() sets it.
QWidget* ProponerHoraSheet::aviso(const QString& texto, const QString& accion,
                                  std::function<void()> alPulsar, bool esError) {
    const AppTheme& tema = AppTheme::of(this);
    auto* caja = new QWidget;
    caja->setObjectName(QStringLiteral("aviso-de-horas"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(8, 20, 8, 8);
    columna->setSpacing(12);
    auto* glifo = new QLabel(caja);
    glifo->setPixmap(icono(esError ? Icono::errorContorno : Icono::informacion,
                           esError ? tema.error : QColor(AppColors::kAmbar))
                         .pixmap(28, 28));
    columna->addWidget(glifo, 0, Qt::AlignHCenter);
    QLabel* linea = rotulo(texto, caja, esError ? "error" : "aviso-ambar");
    linea->setObjectName(QStringLiteral("aviso-de-horas-texto"));
    linea->setAlignment(Qt::AlignHCenter);
    columna->addWidget(linea);
    if (!accion.isEmpty() && alPulsar) {
        auto* boton = new QPushButton(accion, caja);
        boton->setObjectName(QStringLiteral("aviso-de-horas-accion"));
        boton->setProperty("variante", QStringLiteral("tonal"));
        connect(boton, &QPushButton::clicked, this, std::move(alPulsar));
        columna->addWidget(boton, 0, Qt::AlignHCenter);
    }
    columna->addStretch();
    return caja;
}

// Builds the panel's content for the present state. The order of the tests matters: semana() is
// also empty while loading or after a failure, so those two come before the message about a week
// without hours.
QWidget* ProponerHoraSheet::horas() {
    if (cargando_) {
        auto* espera = new QWidget;
        auto* columna = new QVBoxLayout(espera);
        auto* barra = new QProgressBar(espera);
        barra->setObjectName(QStringLiteral("cargando-horas"));
        // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setFixedSize(160, 4);
        columna->addSpacing(32);
        columna->addWidget(barra, 0, Qt::AlignHCenter);
        columna->addStretch();
        return espera;
    }
    if (errorDeCarga_) {
        // Passes the current day back to irA(), so a day picked from the calendar is still
        // selected after a retry that works.
        return aviso(
            QStringLiteral("No se pudieron cargar las horas.\n\n") + *errorDeCarga_,
            QStringLiteral("Reintentar"), [this] { irA(lunes_, dia_); }, true);
    }
    if (semana().empty()) {
        const QString texto = QStringLiteral(
            "No hay horas libres esta semana. Prueba otra, revisa los horarios de quien atiende, "
            "o escríbele al paciente y dale hora a mano con «Ya le di cita».");
        // The button appears only if the limit allows another week; otherwise the message stands
        // alone.
        if (puedeAvanzar()) {
            return aviso(texto, QStringLiteral("Ver la semana siguiente"),
                         [this] { irA(mas(lunes_, 7)); });
        }
        return aviso(texto);
    }
    // Reached when the week has slots but none from today onwards, so no day was selected for the
    // user.
    if (!dia_) {
        return aviso(QStringLiteral("Elige un día."));
    }
    const std::vector<HuecoLibre> delDia = deDia(*dia_);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 8, 0, 8);
    columna->setSpacing(8);
    QLabel* nombre =
        tituloDeTarjeta(conMayuscula(formatearFecha(*dia_, u"EEEE d 'de' MMMM")), cuerpo);
    nombre->setObjectName(QStringLiteral("dia-elegido"));
    columna->addWidget(nombre);
    const QString cuenta = delDia.empty() ? QStringLiteral("Sin horas libres este día.")
                           : delDia.size() == 1
                               ? QStringLiteral("1 hora libre")
                               : QString::number(delDia.size()) + QStringLiteral(" horas libres");
    QLabel* cuantas = rotulo(cuenta, cuerpo, "apagado");
    cuantas->setObjectName(QStringLiteral("horas-del-dia"));
    columna->addWidget(cuantas);
    const bool varios = hayVarios();
    for (const FranjaDeHoras& franja : porFranja(delDia)) {
        QLabel* titulo = rotulo(franja.nombre, cuerpo, "seccion");
        titulo->setObjectName(QStringLiteral("franja-") + franja.nombre);
        columna->addSpacing(4);
        columna->addWidget(titulo);
        auto* fila = new FilaQueSeParte(cuerpo);
        for (const HuecoLibre& hueco : franja.huecos) {
            const QDateTime inicio = hueco.inicio.toLocalTime();
            QString etiqueta = formatearFecha(inicio, u"H:mm");
            QString clave = QStringLiteral("hora-") + formatearFecha(inicio, u"HH:mm");
            // Two professionals can be free at the same time, so both the label and the object
            // name need something more: "9:30 · " plus the name, and "hora-09:30-" plus the id.
            if (varios) {
                etiqueta += QStringLiteral(" · ") + hueco.profesional;
                clave += QLatin1Char('-') + hueco.profesionalId;
            }
            auto* chip = new QPushButton(etiqueta);
            chip->setObjectName(clave);
            chip->setProperty("variante", QStringLiteral("chip"));
            chip->setEnabled(!ocupado_);
            // The slot is captured by value, since the lists it comes from are gone by the time
            // the chip is pressed.
            connect(chip, &QPushButton::clicked, this, [this, hueco] {
                if (esParaAgendar_) {
                    agendar(hueco);
                } else {
                    proponer(hueco);
                }
            });
            fila->agregar(chip);
        }
        columna->addWidget(fila);
    }
    columna->addStretch();
    return cuerpo;
}

// Opens the sheet in a modal frame and returns how it ended. Both fields of the result stay unset
// if it is dismissed in a way that does not go through terminar.
QCoro::Task<CierreDeLaHoja> abrirHojaDeHoras(QWidget* contexto, ServiciosDeLaHoja servicios,
                                             SolicitudCita solicitud, bool esParaAgendar,
                                             std::optional<QString> aviso) {
    auto* contenido =
        new ProponerHoraSheet(servicios, std::move(solicitud), esParaAgendar, std::move(aviso));
    auto* hoja = new AppSheet(contexto, contenido, SheetOptions{.maxWidth = 560, .maxHeight = 720});
    hoja->setObjectName(QStringLiteral("hoja-de-horas"));
    // Shared by the slot and this coroutine: the slot copies the outcome while the content is
    // still alive, and it is read after the sheet has finished.
    auto cierre = std::make_shared<CierreDeLaHoja>();
    QObject::connect(contenido, &ProponerHoraSheet::terminar, hoja, [hoja, contenido, cierre] {
        cierre->propuesta = contenido->propuesta();
        cierre->desenlace = contenido->desenlace();
        hoja->done(cierre->propuesta || cierre->desenlace ? QDialog::Accepted : QDialog::Rejected);
    });
    const int fin = co_await hoja->abrir();
    // The exit code only tells accepted from rejected; the details callers need are in cierre.
    Q_UNUSED(fin);
    co_return *cierre;
}

// Gives true when an hour was proposed and nothing when the sheet was closed without one; false is
// not used. The result is returned even if the context has gone, and only the snack is left out.
QCoro::Task<std::optional<bool>> proponerHora(QWidget* contexto, ServiciosDeLaHoja servicios,
                                              SolicitudCita solicitud,
                                              std::optional<QString> aviso) {
    const QPointer<QWidget> vivo(contexto);
    const bool agendar = false;
    const CierreDeLaHoja cierre =
        co_await abrirHojaDeHoras(contexto, servicios, solicitud, agendar, aviso);
    if (!cierre.propuesta) {
        co_return std::nullopt;
    }
    if (vivo) {
        showAppSnack(vivo, kHoraPropuesta);
    }
    co_return true;
}

// Opens the sheet for booking and hands its outcome to trasDarCita(). The two can call each other
// in turns: while the chosen hour keeps turning out to be taken and the patient is outside the
// window, the sheet opens again.
QCoro::Task<void> darCita(QWidget* contexto, ServiciosDeLaHoja servicios, SolicitudCita solicitud,
                          std::optional<QString> aviso) {
    const QPointer<QWidget> vivo(contexto);
    const SolicitudCita copia = solicitud;
    const bool agendar = true;
    const CierreDeLaHoja cierre =
        co_await abrirHojaDeHoras(contexto, servicios, solicitud, agendar, aviso);
    if (!vivo) {
        co_return;
    }
    QWidget* sobre = vivo;
    co_await trasDarCita(sobre, servicios, copia, cierre.desenlace);
}

// Carries out what the closed sheet decided. No outcome means it was dismissed, and nothing
// happens.
QCoro::Task<void> trasDarCita(QWidget* contexto, ServiciosDeLaHoja servicios,
                              SolicitudCita solicitud, std::optional<Desenlace> desenlace) {
    const QPointer<QWidget> vivo(contexto);
    const SolicitudCita copia = solicitud;
    if (!vivo || !desenlace) {
        co_return;
    }
    switch (desenlace->tipo) {
        case TipoDeDesenlace::agendada:
            showAppSnack(vivo, desenlace->texto.value_or(QStringLiteral("Cita agendada.")));
            break;
        case TipoDeDesenlace::ocupada:
            // Outside the 24-hour window WhatsApp would not deliver a message, so the sheet
            // reopens for booking. Within it, the patient can be sent another hour to accept.
            if (copia.sinVentana()) {
                const std::optional<QString> otraVez = kOcupadaAgendar;
                QWidget* sobre = vivo;
                co_await darCita(sobre, servicios, copia, otraVez);
            } else {
                const std::optional<QString> otra = kOcupadaProponer;
                QWidget* sobre = vivo;
                const std::optional<bool> propuesta =
                    co_await proponerHora(sobre, servicios, copia, otra);
                Q_UNUSED(propuesta);
            }
            break;
        case TipoDeDesenlace::soloMarcar: {
            const QString id = copia.id;
            const QString estado = QStringLiteral("atendida");
            const std::optional<QString> error = co_await servicios.citas.marcar(id, estado);
            // Only a failure is announced here. The context is tested again because it may have
            // gone while the marking was in progress.
            if (vivo && error) {
                showAppSnack(vivo, *error, true);
            }
            break;
        }
    }
}

namespace {

// "Ahora no", told apart from a dismissal (QDialog::Rejected).
constexpr int kConfirmarAhoraNo = 2;
// Feeds both the field's limit and its counter, which have to agree.
constexpr int kMaximoDelMensaje = 600;

// The widgets the dialog's slot and coroutine work with, passed around by copy. The plain pointers
// belong to the dialog and are good only while it exists, so after a wait hoja has to be tested
// before any of them is used.
struct DialogoDeConfirmar {
    QPointer<AppSheet> hoja;
    QPlainTextEdit* campo = nullptr;
    QLabel* error = nullptr;
    QPushButton* ahoraNo = nullptr;
    QPushButton* confirmar = nullptr;
};

// Locks both buttons during a send, so it cannot be sent twice or declined halfway. The idle label
// must match the one confirmarLaHora() gives the button.
void ponerEnviando(const DialogoDeConfirmar& d, bool enviando) {
    d.ahoraNo->setEnabled(!enviando);
    d.confirmar->setEnabled(!enviando);
    d.confirmar->setText(enviando ? QStringLiteral("Enviando…")
                                  : QStringLiteral("Confirmar y avisarle"));
}

// Sends the confirmation and closes the dialog only if it worked. The provider is held by
// reference, so it must outlive the wait.
QCoro::Task<void> enviarLaConfirmacion(DialogoDeConfirmar d, CitaProvider& citas, QString id) {
    ponerEnviando(d, true);
    d.error->clear();
    d.error->hide();
    // Read before waiting, because the field may no longer exist afterwards.
    const QString mensaje = d.campo->toPlainText();
    const std::optional<QString> fallo = co_await citas.confirmar(id, mensaje);
    // If the dialog was dismissed during the send, its result is dropped: accepting it or writing
    // to its labels would come too late.
    if (!d.hoja || !d.hoja->isVisible()) {
        co_return;
    }
    if (!fallo) {
        d.hoja->accept();
        co_return;
    }
    // The typed message is left in the field, so the user can try again without rewriting it.
    ponerEnviando(d, false);
    d.error->setText(*fallo);
    d.error->show();
}

// Needs the proposed time to write the full sentence, such as "Ana aceptó el … con …". Without it
// a general sentence is used, even if the patient's name is known. A missing professional simply
// drops the "con" part.
QString quienAcepto(const SolicitudCita& s) {
    if (!s.propuesta || !s.propuesta->cuando) {
        return QStringLiteral("El paciente aceptó la hora.");
    }
    const PropuestaDeHora& p = *s.propuesta;
    return s.paciente.value_or(QStringLiteral("El paciente")) + QStringLiteral(" aceptó el ") +
           *p.cuando + (p.profesional ? QStringLiteral(" con ") + *p.profesional : QString()) +
           QStringLiteral(".");
}

}  // namespace

// Asks whether to confirm an hour the patient accepted. It gives true once the confirmation was
// sent, false for "Ahora no" and nothing when dismissed, so callers can tell a refusal from a
// closed dialog.
QCoro::Task<std::optional<bool>> confirmarLaHora(QWidget* contexto, ServiciosDeLaHoja servicios,
                                                 SolicitudCita solicitud) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Confirmar la cita"));
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    QLabel* linea = rotulo(quienAcepto(solicitud), cuerpo);
    linea->setObjectName(QStringLiteral("confirmar-linea"));
    columna->addWidget(linea);
    columna->addSpacing(4);
    const QString etiqueta = QStringLiteral("Mensaje para el paciente (opcional)");
    columna->addWidget(etiquetaDeCampo(etiqueta, cuerpo));
    QPlainTextEdit* campo = campoDeVariasLineas(1, 3, kMaximoDelMensaje, cuerpo);
    campo->setObjectName(QStringLiteral("confirmar-mensaje"));
    campo->setPlaceholderText(QStringLiteral("Trae tus exámenes anteriores…"));
    campo->setAccessibleName(etiqueta);
    columna->addWidget(campo);
    auto* pie = new QHBoxLayout;
    pie->setSpacing(12);
    QLabel* ayuda = rotulo(QStringLiteral("Si lo dejas vacío le mando la confirmación de siempre, "
                                          "con el día y la hora dentro."),
                           cuerpo, "apagado");
    ayuda->setObjectName(QStringLiteral("confirmar-ayuda"));
    ayuda->setFont(AppTheme::of(contexto).textStyle(TextStyle::bodySmall, ayuda->font()));
    pie->addWidget(ayuda, 1);
    QLabel* contador = contadorDeCaracteres(campo, kMaximoDelMensaje, cuerpo);
    contador->setObjectName(QStringLiteral("confirmar-contador"));
    pie->addWidget(contador, 0, Qt::AlignTop);
    columna->addLayout(pie);
    QLabel* error = rotulo(QString(), cuerpo, "error");
    error->setObjectName(QStringLiteral("confirmar-error"));
    // Stays hidden until a send fails; enviarLaConfirmacion() shows it, and hides it again at the
    // start of each attempt.
    error->hide();
    columna->addWidget(error);
    h.columna->addWidget(new DesplazableAMedida(cuerpo, h.raiz));

    DialogoDeConfirmar d;
    d.campo = campo;
    d.error = error;
    d.ahoraNo = h.boton(QStringLiteral("Ahora no"), QStringLiteral("confirmar-ahora-no"), "text");
    d.confirmar = h.boton(QStringLiteral("Confirmar y avisarle"),
                          QStringLiteral("confirmar-enviar"), "filled");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("confirmar-la-cita"), 520);
    // Must be set before the confirm slot is connected: the slot copies d, and a copy without hoja
    // would make every reply look as if the dialog had gone.
    d.hoja = hoja;
    // QDialog uses 0 for Rejected and 1 for Accepted, so the value 2 reaches the test below
    // without being mistaken for either.
    QObject::connect(d.ahoraNo, &QPushButton::clicked, hoja,
                     [hoja] { hoja->done(kConfirmarAhoraNo); });
    CitaProvider* citas = &servicios.citas;
    // Confirming does not close the dialog by itself. enviarLaConfirmacion() does so on success,
    // and that is what makes the wait below end as Accepted.
    QObject::connect(d.confirmar, &QPushButton::clicked, hoja,
                     [d, citas, id = solicitud.id] { enviarLaConfirmacion(d, *citas, id); });
    const int fin = co_await hoja->abrir();
    if (fin == QDialog::Accepted) {
        co_return true;
    }
    if (fin == kConfirmarAhoraNo) {
        co_return false;
    }
    co_return std::nullopt;
}
