/*
 * Turns the days marked in the agenda into days off, and shows both the marks and the days off in
 * force. marcarNoLaborables drives the first part: it sorts the marked days, joins them into runs
 * with enTramos, asks once through pedirBloqueo whose and why, and sends the runs one by one,
 * asking again when a refusal counts appointments. BarraDeMarcados and DiasNoLaborables keep no
 * copy of the agenda's data; they read the provider again at each changed signal. Coroutines that
 * touch a widget or the provider after a wait check a QPointer first, since either may be gone by
 * then.
 */
#include "presentation/screens/citas/dialogo_bloqueo.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A label over its field, closer to it than to the rest of the column.
QVBoxLayout* grupoDeBloqueo(const QString& etiqueta, QWidget* campo, QWidget* parent) {
    auto* grupo = new QVBoxLayout;
    grupo->setSpacing(4);
    grupo->addWidget(rotulo(etiqueta, parent, "apagado"));
    grupo->addWidget(campo);
    // The visible label is a separate widget, so the field carries the same text itself for screen
    // readers.
    campo->setAccessibleName(etiqueta);
    return grupo;
}

// Fills the drop-down and finds its first choice in one pass. A professional's item carries the id
// as its data and the whole-practice item carries none; pedirBloqueo reads that difference. With
// the whole practice allowed and files A and B, B being the user's, the items are the whole
// practice at 0, A at 1 and B at 2, and the choice ends at 2. Without it only B is added, at 0.
QComboBox* quienDelBloqueo(const std::vector<ProfesionalAgenda>& profesionales,
                           bool todoElConsultorio, QWidget* parent) {
    auto* quien = new Desplegable(parent);
    quien->setObjectName(QStringLiteral("bloqueo-quien"));
    // A long name is cut in the field instead of widening the sheet past the window.
    quien->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Under this policy the width comes from this count and not from the longest item: a name of
    // 40 letters still asks for room for about 12.
    quien->setMinimumContentsLength(12);
    if (todoElConsultorio) {
        quien->addItem(QStringLiteral("Todo el consultorio"));
    }
    // The first own file, else the whole practice (none for a user without one).
    int elegido = todoElConsultorio ? 0 : -1;
    bool propia = false;
    for (const ProfesionalAgenda& p : profesionales) {
        if (!todoElConsultorio && !p.esMiFicha) {
            continue;
        }
        // count() is read before addItem, so it is the index this file is about to take. The flag
        // keeps the first own file when the user has several.
        if (p.esMiFicha && !propia) {
            elegido = quien->count();
            propia = true;
        }
        quien->addItem(p.nombre, p.id);
    }
    // Still -1, no choice, when the user may not block the whole practice and has no file of their
    // own.
    quien->setCurrentIndex(elegido);
    return quien;
}

}  // namespace

// Builds the sheet, waits for it and hands back what the "Marcar" handler stored. The
// professionals come by value, so the list belongs to the coroutine and not to the caller. The
// title expects at least one day; marcarNoLaborables returns earlier when none is marked.
QCoro::Task<std::optional<BloqueoElegido>> pedirBloqueo(
    QWidget* sobre, int dias, int tramos, std::vector<ProfesionalAgenda> profesionales,
    bool todoElConsultorio) {
    const QPointer<QWidget> vivo(sobre);
    const QString titulo =
        dias == 1 ? QStringLiteral("Marcar 1 día") : QStringLiteral("Marcar %1 días").arg(dias);
    HojaDeDialogo h = hojaDeDialogo(titulo);
    // Relies on the title being the first item of the column: a piece inserted before it would
    // take this name instead.
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("bloqueo-titulo"));

    QLabel* nota = notaPequena(QStringLiteral("El bot dejará de ofrecer horas esos días."), h.raiz);
    nota->setObjectName(QStringLiteral("bloqueo-nota"));
    h.columna->addWidget(nota);

    QComboBox* quien = quienDelBloqueo(profesionales, todoElConsultorio, h.raiz);
    h.columna->addLayout(grupoDeBloqueo(QStringLiteral("¿De quién?"), quien, h.raiz));

    auto* motivo = new QLineEdit(h.raiz);
    motivo->setObjectName(QStringLiteral("bloqueo-motivo"));
    motivo->setPlaceholderText(QStringLiteral("Vacaciones"));
    QVBoxLayout* grupoDelMotivo =
        grupoDeBloqueo(QStringLiteral("Motivo (opcional)"), motivo, h.raiz);
    auto* ayuda = new TextoRecortado(QStringLiteral("Lo ve el equipo en la agenda."), 2, h.raiz);
    ayuda->setObjectName(QStringLiteral("bloqueo-motivo-ayuda"));
    ayuda->setProperty("rol", QStringLiteral("apagado"));
    ayuda->setFont(AppTheme::of(h.raiz).textStyle(TextStyle::bodySmall, ayuda->font()));
    grupoDelMotivo->addWidget(ayuda);
    h.columna->addLayout(grupoDelMotivo);

    // Five marked days in two groups arrive as dias 5 and tramos 2. One reason and one choice of
    // whose serve for both, though each run is sent as a block of its own.
    if (tramos > 1) {
        QLabel* partes = notaPequena(
            QStringLiteral("Los días no son seguidos: se guardarán como %1 bloqueos.").arg(tramos),
            h.raiz);
        partes->setObjectName(QStringLiteral("bloqueo-tramos"));
        h.columna->addWidget(partes);
    }

    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("bloqueo-cancelar"), "text");
    QPushButton* marcar =
        h.boton(QStringLiteral("Marcar"), QStringLiteral("bloqueo-marcar"), "filled");
    // An empty choice would mean the whole practice, which this user may not block.
    marcar->setEnabled(quien->count() > 0);
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("bloqueo"), 440);

    // Read when "Marcar" is pressed: the sheet and its fields go once it finishes.
    auto elegido = std::make_shared<std::optional<BloqueoElegido>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(marcar, &QPushButton::clicked, hoja, [hoja, quien, motivo, elegido] {
        // The whole-practice item has no data, so currentData() is an invalid QVariant and the id
        // stays empty; any other item gives its professional's id.
        const QVariant id = quien->currentData();
        *elegido = BloqueoElegido{
            .motivo = motivo->text(),
            .profesionalId = id.isValid() ? std::optional(id.toString()) : std::nullopt};
        // The choice is stored before accept(), which ends the wait below. It sits in a shared
        // pointer held by this handler and by the coroutine, so it outlives the sheet.
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    // Two ways to end without an answer: the widget under the sheet was destroyed during the wait,
    // or the sheet finished other than by accept().
    if (!vivo || fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return std::optional<BloqueoElegido>(*elegido);
}

// Keeps one run open: a day right after its end moves the end, any other day closes it and opens a
// new one. For 2025-03-03, 2025-03-04 and 2025-03-07 the first gap is 1 day and extends the run,
// the second is 3 and splits it, giving 03 to 04 and then 07 alone. A repeated day (a gap of 0) or
// a key that does not parse starts a run of its own.
std::vector<TramoDeDias> enTramos(const QStringList& dias) {
    std::vector<TramoDeDias> tramos;
    if (dias.isEmpty()) {
        return tramos;
    }
    const QString formato = QStringLiteral("yyyy-MM-dd");
    TramoDeDias abierto{dias.front(), dias.front()};
    for (qsizetype i = 1; i < dias.size(); ++i) {
        const QDate ultimo = QDate::fromString(abierto.hasta, formato);
        const QDate dia = QDate::fromString(dias[i], formato);
        // Calendar days, not 24-hour spans between midnights: the night the clocks spring
        // forward is 23 hours long, and in some zones that midnight does not exist.
        if (ultimo.isValid() && dia.isValid() && ultimo.daysTo(dia) == 1) {
            abierto.hasta = dias[i];
        } else {
            tramos.push_back(abierto);
            abierto = {dias[i], dias[i]};
        }
    }
    // The loop closes a run only when a later day breaks it, so the last one is still open here.
    // Without this line a single marked day would give no run.
    tramos.push_back(abierto);
    return tramos;
}

// Each count picks its own singular, and 0 takes the plural. With 1 cancelled, 1 told and 0 to
// call the text is "Días marcados · 1 cita cancelada, 1 paciente avisado"; the part about calls is
// added only from 1 up.
std::optional<QString> resumenDeDiasMarcados(const ResumenDelBloqueo& resumen) {
    if (resumen.canceladas < 1) {
        return std::nullopt;
    }
    // Each arg() fills the lowest marker left, so the calls have to follow the order of the
    // markers.
    QString texto = QStringLiteral("Días marcados · %1 %2, %3 %4")
                        .arg(resumen.canceladas)
                        .arg(resumen.canceladas == 1 ? QStringLiteral("cita cancelada")
                                                     : QStringLiteral("citas canceladas"))
                        .arg(resumen.avisados)
                        .arg(resumen.avisados == 1 ? QStringLiteral("paciente avisado")
                                                   : QStringLiteral("pacientes avisados"));
    if (resumen.porLlamar >= 1) {
        texto += QStringLiteral(" · %1 por llamar").arg(resumen.porLlamar);
    }
    return texto;
}

namespace {

// Whether the appointments in the run may be cancelled and their patients told.
QCoro::Task<bool> confirmarCitasDelBloqueo(QWidget* sobre, qint64 citas) {
    Pregunta pregunta{
        .titulo = citas == 1 ? QStringLiteral("Hay 1 cita esos días")
                             : QStringLiteral("Hay %1 citas esos días").arg(citas),
        .texto =
            citas == 1
                ? QStringLiteral("Se cancelará y al paciente se le avisará por su chat, con la "
                                 "oferta de otra hora. Las horas nuevas ya esquivan los días "
                                 "que estás marcando.")
                : QStringLiteral("Se cancelarán y a cada paciente se le avisará por su chat, "
                                 "con la oferta de otra hora. Las horas nuevas ya esquivan los "
                                 "días que estás marcando."),
        .no = QStringLiteral("Cancelar"),
        .si = QStringLiteral("Marcar y avisar"),
        .clave = QStringLiteral("bloqueo-citas")};
    const bool si = co_await preguntar(sobre, std::move(pregunta));
    co_return si;
}

// The count of a refusal that reads "Hay 3 citas en esos días"; none for any other refusal.
std::optional<qint64> citasDeLaNegativa(const QString& error) {
    // The refusal is recognised by its wording alone, so this prefix has to match the text the
    // agenda gives. A message without it, or without digits, gives none, and the caller shows it
    // as a plain error.
    if (!error.startsWith(QStringLiteral("Hay "))) {
        return std::nullopt;
    }
    static const QRegularExpression kNumero(QStringLiteral("\\d+"));
    const QRegularExpressionMatch numero = kNumero.match(error);
    if (!numero.hasMatch()) {
        return std::nullopt;
    }
    return numero.captured().toLongLong();
}

}  // namespace

// Each run goes out without a count first. A refusal such as "Hay 3 citas en esos días" gives 3,
// the user is asked, and on a yes the same run goes again with 3. Runs are sent in sequence, so
// leaving early, by an error or a no, keeps the runs already accepted and sends none of the later
// ones.
QCoro::Task<void> marcarNoLaborables(QWidget* contexto, AgendaProvider& agenda,
                                     AuthProvider& auth) {
    const QPointer<QWidget> vivo(contexto);
    // agenda is a plain reference; this pointer is what tells whether it still exists after a
    // wait.
    const QPointer<AgendaProvider> deLaAgenda(&agenda);
    QStringList dias = agenda.diasMarcados();
    // The keys are written year first with padded numbers, so text order is date order, which
    // enTramos needs to find neighbouring days.
    dias.sort();
    if (dias.isEmpty()) {
        co_return;
    }
    const std::vector<TramoDeDias> tramos = enTramos(dias);
    std::vector<ProfesionalAgenda> activos;
    for (const ProfesionalAgenda& p : agenda.profesionales()) {
        if (p.activo) {
            activos.push_back(p);
        }
    }
    // No pointer watches auth, so it is read here, before the first wait, and not after.
    const std::optional<AdminUser> usuario = auth.user();
    const bool todoElConsultorio = usuario && usuario->canManageKnowledge();
    const int marcados = static_cast<int>(dias.size());
    const int cuantos = static_cast<int>(tramos.size());
    const std::optional<BloqueoElegido> elegido =
        co_await pedirBloqueo(contexto, marcados, cuantos, activos, todoElConsultorio);
    if (!elegido || !vivo || !deLaAgenda) {
        co_return;
    }
    // The runs, the reason and whose are fixed now: the first accepted run unmarks every day.
    for (const TramoDeDias& tramo : tramos) {
        // These copies live in the coroutine's frame, so both bloquear calls get the same values
        // whatever changes during the waits.
        const QString desde = tramo.desde;
        const QString hasta = tramo.hasta;
        const QString motivo = elegido->motivo;
        const std::optional<QString> profesionalId = elegido->profesionalId;
        const std::optional<qint64> sinConfirmar;
        const AgendaProvider::ResultadoDelBloqueo primero =
            co_await agenda.bloquear(sinConfirmar, desde, hasta, motivo, profesionalId);
        if (!vivo || !deLaAgenda) {
            co_return;
        }
        std::optional<ResumenDelBloqueo> resumen = primero.resumen;
        if (primero.error) {
            const std::optional<qint64> citas = citasDeLaNegativa(*primero.error);
            if (!citas) {
                showAppSnack(contexto, *primero.error, true);
                co_return;
            }
            const bool si = co_await confirmarCitasDelBloqueo(contexto, *citas);
            if (!si || !vivo || !deLaAgenda) {
                co_return;
            }
            const std::optional<qint64> confirmadas = citas;
            const AgendaProvider::ResultadoDelBloqueo segundo =
                co_await agenda.bloquear(confirmadas, desde, hasta, motivo, profesionalId);
            if (!vivo || !deLaAgenda) {
                co_return;
            }
            // The second answer is not searched for a count: even a refusal that names
            // appointments is shown as an error, so a run asks at most once.
            if (segundo.error) {
                showAppSnack(contexto, *segundo.error, true);
                co_return;
            }
            resumen = segundo.resumen;
        }
        // A run that cancelled nothing gives no text here and is covered by the message after the
        // loop.
        if (const std::optional<QString> texto =
                resumenDeDiasMarcados(resumen.value_or(ResumenDelBloqueo{}))) {
            showAppSnack(contexto, *texto);
        }
    }
    // One bar at a time: this replaces the last run's summary.
    showAppSnack(contexto, QStringLiteral("Días marcados"));
}

// The buttons do not change the bar themselves: one clears the marks in the provider, the other
// calls noLaborable, and the bar follows through the changed signal. The provider is kept by
// reference and has to outlive the bar.
BarraDeMarcados::BarraDeMarcados(AgendaProvider& agenda, std::function<void()> noLaborable,
                                 QWidget* parent)
    : QWidget(parent), agenda_(agenda) {
    setObjectName(QStringLiteral("marcados"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* caja = new QFrame(this);
    caja->setProperty("rol", QStringLiteral("tarjeta-espera"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(16, 12, 16, 12);
    columna->setSpacing(6);
    titulo_ = textoPlano(QString(), caja);
    titulo_->setObjectName(QStringLiteral("marcados-titulo"));
    titulo_->setProperty("rol", QStringLiteral("espera"));
    QFont negrita = titulo_->font();
    negrita.setBold(true);
    titulo_->setFont(negrita);
    columna->addWidget(titulo_);
    QLabel* pista = rotulo(QStringLiteral("Toca otros días para añadirlos o quitarlos."), caja);
    pista->setObjectName(QStringLiteral("marcados-pista"));
    columna->addWidget(pista);
    auto* botones = new QHBoxLayout;
    auto* quitar = new QPushButton(QStringLiteral("Quitar la selección"), caja);
    quitar->setObjectName(QStringLiteral("marcados-quitar"));
    quitar->setProperty("variante", QStringLiteral("text"));
    connect(quitar, &QPushButton::clicked, this, [this] { agenda_.limpiarMarcas(); });
    botones->addWidget(quitar);
    botones->addStretch();
    auto* marcar = new QPushButton(QStringLiteral("No laborable"), caja);
    marcar->setObjectName(QStringLiteral("marcados-no-laborable"));
    marcar->setProperty("variante", QStringLiteral("filled"));
    // The callback is moved into the handler and lives as long as the connection. An empty one
    // makes the click do nothing, where calling it would throw.
    connect(marcar, &QPushButton::clicked, this, [noLaborable = std::move(noLaborable)] {
        if (noLaborable) {
            noLaborable();
        }
    });
    botones->addWidget(marcar);
    columna->addLayout(botones);
    raiz->addWidget(caja);
    connect(&agenda_, &SessionNotifier::changed, this, &BarraDeMarcados::pintar);
    // Without this first call the title would stay empty until the agenda next notifies. titulo_
    // has to exist by now.
    pintar();
}

// The number comes from diasMarcados() and the visibility from marcando(), so the text is kept up
// to date while the bar is hidden too.
void BarraDeMarcados::pintar() {
    const qsizetype n = agenda_.diasMarcados().size();
    titulo_->setText(n == 1 ? QStringLiteral("1 día marcado")
                            : QStringLiteral("%1 días marcados").arg(n));
    setVisible(agenda_.marcando());
}

DiasNoLaborables::DiasNoLaborables(AgendaProvider& agenda, QWidget* parent)
    : QWidget(parent), agenda_(agenda) {
    setObjectName(QStringLiteral("dias-no-laborables"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    // lugar_ is made before this connection and the first pintar, because pintar puts the card
    // into it.
    connect(&agenda_, &SessionNotifier::changed, this, &DiasNoLaborables::pintar);
    pintar();
}

QString DiasNoLaborables::dias(const DiaBloqueado& bloqueo) {
    return bloqueo.unSoloDia()
               ? diaEnPalabras(bloqueo.desde)
               : diaEnPalabras(bloqueo.desde) + QStringLiteral(" → ") + diaEnPalabras(bloqueo.hasta);
}

// A block without a professional id is the whole practice. One with an id but no name adds an
// empty part, which removeAll drops before the join: with the reason "Vacaciones" the result is
// "Vacaciones" and not " · Vacaciones".
QString DiasNoLaborables::quien(const DiaBloqueado& bloqueo) {
    QStringList partes;
    partes << (bloqueo.profesionalId ? bloqueo.profesional.value_or(QString())
                                     : QStringLiteral("Todo el consultorio"));
    if (bloqueo.motivo) {
        partes << *bloqueo.motivo;
    }
    partes.removeAll(QString());
    return partes.join(QStringLiteral(" · "));
}

// Makes the whole card again from the current list instead of editing its lines. contenido_ takes
// the result of reemplazarPieza on both paths, because it is the piece the next call replaces.
void DiasNoLaborables::pintar() {
    const std::vector<DiaBloqueado> bloqueos = agenda_.bloqueos();
    setVisible(!bloqueos.empty());
    if (bloqueos.empty()) {
        // Later: its button may be sending the click that led here.
        contenido_ = reemplazarPieza(lugar_, contenido_, nullptr);
        return;
    }
    const CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta(QStringLiteral("Días no laborables"));
    cuerpo.titulo->setObjectName(QStringLiteral("dias-no-laborables-titulo"));
    cuerpo.columna->addWidget(
        rotulo(QStringLiteral("El bot no ofrece horas en estos días."), cuerpo.dentro, "apagado"));
    for (const DiaBloqueado& b : bloqueos) {
        auto* linea = new QWidget(cuerpo.dentro);
        // The block's id keeps the object names of the lines apart, and the names inside a line
        // are built on it.
        const QString clave = QStringLiteral("no-laborable-") + b.id;
        linea->setObjectName(clave);
        auto* fila = new QHBoxLayout(linea);
        fila->setContentsMargins(0, 4, 0, 4);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        QLabel* cuando = rotulo(dias(b), linea);
        cuando->setObjectName(clave + QStringLiteral("-dias"));
        QFont negrita = cuando->font();
        negrita.setWeight(QFont::DemiBold);
        cuando->setFont(negrita);
        textos->addWidget(cuando);
        QLabel* dequien = notaPequena(quien(b), linea);
        dequien->setObjectName(clave + QStringLiteral("-quien"));
        dequien->setWordWrap(true);
        textos->addWidget(dequien);
        fila->addLayout(textos, 1);
        QToolButton* volver =
            botonDeIcono(Icono::quitarContorno, QStringLiteral("Volver a trabajar esos días"),
                         clave + QStringLiteral("-quitar"), linea);
        // The id is copied because b refers to the local vector, which is gone by the time of a
        // click. The returned task is dropped and the coroutine goes on by itself.
        connect(volver, &QToolButton::clicked, this, [this, id = b.id] { quitar(id); });
        fila->addWidget(volver, 0, Qt::AlignVCenter);
        cuerpo.columna->addWidget(linea);
    }
    // Shown at once in place of the old card, so the agenda around it keeps its scroll.
    contenido_ = reemplazarPieza(
        lugar_, contenido_, cuerpo.tarjeta(QStringLiteral("dias-no-laborables-tarjeta"), this));
}

// The id comes by value so that it lives in the coroutine's frame: a repaint can remove the
// button, and the handler holding the id with it, during the wait. No line is removed here; that
// is left to pintar at the next changed signal.
QCoro::Task<void> DiasNoLaborables::quitar(QString id) {
    const QPointer<DiasNoLaborables> vivo(this);
    const std::optional<QString> error = co_await agenda_.quitarBloqueo(id);
    // The widget may have been destroyed during the wait, and both messages below are shown over
    // it.
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
    } else {
        showAppSnack(this, QStringLiteral("Quitado. El bot vuelve a ofrecer esas horas."));
    }
}
