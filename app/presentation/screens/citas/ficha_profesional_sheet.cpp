/*
 * Builds the form that creates or edits a professional's card, shows it in a sheet, and runs the
 * confirmed removal of a card. The form takes the name and specialties, writes them through the
 * agenda provider and reports its end with a signal, which the sheet function turns into a result
 * for its caller. Removal goes in a fixed order: count the future appointments, ask with that
 * count, then remove and tell the outcome. These flows are coroutines, so widgets can disappear at
 * each wait; guards set before the first wait are checked before those widgets are used again.
 */
#include "presentation/screens/citas/ficha_profesional_sheet.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/screens/users/selector_especialidades.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <utility>

// An empty `ficha` means a new card, a filled one an edit; the titles, the button text and the
// call made by escribir all follow from that. The providers are held or passed on by reference, so
// they must outlive the form.
FichaForm::FichaForm(AgendaProvider& agenda, EspecialidadesProvider& especialidades,
                     std::optional<ProfesionalAgenda> ficha, QWidget* parent)
    : QWidget(parent), agenda_(agenda), ficha_(std::move(ficha)) {
    setObjectName(QStringLiteral("ficha-profesional"));
    const bool nueva = !ficha_;
    // Only an existing card with a panel account locks the name. The specialties stay editable,
    // and saving still sends the name shown in the disabled field.
    const bool bloqueado = ficha_ && ficha_->tieneCuenta;
    if (ficha_) {
        especialidades_ = ficha_->especialidades;
    }
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(24, 24, 24, 20);
    columna->setSpacing(10);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(10);
    auto* glifo = new QLabel(this);
    glifo->setPixmap(icono(Icono::persona, tema.primary).pixmap(24, 24));
    cabeza->addWidget(glifo);
    QLabel* titulo = rotulo(
        nueva ? QStringLiteral("Quién más pasa consulta") : QStringLiteral("Cambiar la ficha"),
        this);
    titulo->setObjectName(QStringLiteral("ficha-profesional-titulo"));
    titulo->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, titulo->font()));
    cabeza->addWidget(titulo, 1);
    columna->addLayout(cabeza);
    columna->addWidget(notaPequena(
        nueva ? QStringLiteral("Para quien atiende pacientes pero no entra al panel. No gasta una "
                               "plaza del plan: es una ficha, no una cuenta.")
              : QStringLiteral("El nombre que ve el paciente y a qué atiende."),
        this));

    columna->addWidget(rotulo(QStringLiteral("Nombre"), this, "apagado"));
    nombre_ = new QLineEdit(ficha_ ? ficha_->nombre : QString(), this);
    nombre_->setObjectName(QStringLiteral("ficha-profesional-nombre"));
    nombre_->setPlaceholderText(QStringLiteral("Dra. María Pérez"));
    nombre_->setAccessibleName(QStringLiteral("Nombre"));
    nombre_->setEnabled(!bloqueado);
    columna->addWidget(nombre_);
    errorDelNombre_ = lineaDeError(this);
    errorDelNombre_->setObjectName(QStringLiteral("ficha-profesional-nombre-error"));
    columna->addWidget(errorDelNombre_);
    QLabel* ayuda = notaPequena(
        bloqueado ? QStringLiteral("Tiene cuenta del panel: su nombre se cambia en Equipo, para "
                                   "que no haya dos.")
                  : QStringLiteral("Es como el bot se lo dice al paciente."),
        this);
    ayuda->setObjectName(QStringLiteral("ficha-profesional-ayuda"));
    columna->addWidget(ayuda);

    columna->addSpacing(6);
    QLabel* atiende = rotulo(QStringLiteral("A qué atiende"), this);
    QFont negrita = atiende->font();
    negrita.setWeight(QFont::DemiBold);
    atiende->setFont(negrita);
    columna->addWidget(atiende);
    columna->addWidget(notaPequena(
        QStringLiteral("El paciente ve un botón por cada especialidad. Si no le pones ninguna, el "
                       "bot no sabrá cuándo ofrecerle a esta persona."),
        this));
    // The selector starts from the card's specialties and hands back the whole chosen list on a
    // change. The lambda stores it in especialidades_, so guardarFicha reads the choice there and
    // never asks the selector.
    columna->addWidget(new SelectorEspecialidades(
        especialidades, especialidades_,
        [this](const QStringList& elegidas) { especialidades_ = elegidas; }, false, this));

    // For a failed write only; a name that is too short is reported under its own field instead.
    // It stays hidden until guardarFicha has a message to put in it.
    error_ = rotulo(QString(), this, "error");
    error_->setObjectName(QStringLiteral("ficha-profesional-error"));
    error_->hide();
    columna->addWidget(error_);
    columna->addStretch();

    auto* botones = new QHBoxLayout;
    cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar_->setObjectName(QStringLiteral("ficha-profesional-cancelar"));
    cancelar_->setProperty("variante", QStringLiteral("text"));
    guardar_ =
        new QPushButton(nueva ? QStringLiteral("Dar de alta") : QStringLiteral("Guardar"), this);
    guardar_->setObjectName(QStringLiteral("ficha-profesional-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    // The sheet's Enter button, not the selector's "Añadir".
    guardar_->setDefault(true);
    botones->addWidget(cancelar_);
    botones->addStretch();
    botones->addWidget(guardar_);
    columna->addLayout(botones);
    connect(cancelar_, &QPushButton::clicked, this, [this] { Q_EMIT terminado(false); });
    // The returned task is not awaited here: the coroutine goes on by itself after the click
    // handler returns, so guardarFicha has to watch for the form's destruction on its own.
    connect(guardar_, &QPushButton::clicked, this, [this] { guardarFicha(); });
}

// Both buttons are off while a write is under way, so a second press cannot start another write
// and Cancelar cannot end the form halfway. The idle text is worked out from ficha_ again and must
// match the one set in the constructor.
void FichaForm::ponerGuardando(bool guardando) {
    const bool nueva = !ficha_;
    guardar_->setText(guardando ? QStringLiteral("Guardando…")
                      : nueva   ? QStringLiteral("Dar de alta")
                                : QStringLiteral("Guardar"));
    guardar_->setEnabled(!guardando);
    cancelar_->setEnabled(!guardando);
}

// Checks the name, locks the buttons, writes, and then either ends the form or gives it back with
// the error. Nothing is sent when the name fails the check.
QCoro::Task<void> FichaForm::guardarFicha() {
    // The form can be destroyed while the write is awaited. After that wait no member may be
    // touched until this pointer has been checked.
    const QPointer<FichaForm> vivo(this);
    const QString nombre = nombre_->text();
    // Surrounding spaces do not count towards the two characters: " A " trims to 1 and is refused,
    // "Al" has 2 and passes. Trimming serves the check alone; the text goes on as typed.
    const bool sinNombre = nombre.trimmed().size() < 2;
    mostrarError(errorDelNombre_, nombre_,
                 sinNombre ? std::optional(QStringLiteral("Ponle el nombre")) : std::nullopt);
    if (sinNombre) {
        co_return;
    }
    ponerGuardando(true);
    error_->hide();
    // Fixes the choice that this write sends. ponerGuardando leaves the selector enabled, so
    // especialidades_ can still change during the wait.
    const QStringList especialidades = especialidades_;
    const std::optional<QString> error = co_await escribir(nombre, especialidades);
    if (!vivo) {
        co_return;
    }
    if (!error) {
        // The buttons stay disabled on success, because the signal makes the sheet close.
        Q_EMIT terminado(true);
        co_return;
    }
    // After a failure the form stays open with what was typed, and the button text and both
    // buttons return so the user can try again.
    ponerGuardando(false);
    error_->setText(*error);
    error_->show();
}

// Gives nothing on success, else the message to show. The arguments are taken by value so that
// they live in the coroutine for the whole wait, and no member is read after it, so the form may
// be gone by then.
QCoro::Task<std::optional<QString>> FichaForm::escribir(QString nombre,
                                                        QStringList especialidades) {
    if (ficha_) {
        const QString id = ficha_->id;
        const std::optional<QString> error =
            co_await agenda_.guardarFicha(id, nombre, especialidades);
        co_return error;
    }
    const std::optional<QString> error = co_await agenda_.crearProfesional(nombre, especialidades);
    co_return error;
}

// Gives true after a save, false after Cancelar, and nothing when the sheet ends without the form
// having signalled.
QCoro::Task<std::optional<bool>> mostrarFichaProfesional(QWidget* contexto, AgendaProvider& agenda,
                                                         EspecialidadesProvider& especialidades,
                                                         std::optional<ProfesionalAgenda> ficha) {
    auto* formulario = new FichaForm(agenda, especialidades, std::move(ficha));
    auto* hoja = new AppSheet(contexto, formulario,
                              SheetOptions{.maxWidth = 520, .maxHeight = 700, .fitContent = true});
    hoja->setObjectName(QStringLiteral("hoja-ficha-profesional"));
    // Shared between the signal's handler and this coroutine, so the answer can be read after the
    // wait without touching the form or the sheet.
    auto resultado = std::make_shared<std::optional<bool>>();
    QObject::connect(formulario, &FichaForm::terminado, hoja, [hoja, resultado](bool guardada) {
        *resultado = guardada;
        hoja->done(guardada ? QDialog::Accepted : QDialog::Rejected);
    });
    const int fin = co_await hoja->abrir();
    // The dialog code is not enough: Cancelar also ends as Rejected, and the caller is told of it
    // apart from a sheet closed without an answer.
    Q_UNUSED(fin);
    co_return *resultado;
}

namespace {

// The removal's question for `n` future appointments: true only for "Dar de baja".
QCoro::Task<bool> preguntarBajaDeFicha(QWidget* sobre, QString nombre, qint64 n) {
    HojaDeDialogo h =
        hojaDeDialogo(QStringLiteral("¿Dar de baja a ") + nombre + QStringLiteral("?"));
    QString texto;
    // The wording follows the count: 0 says that nothing is cancelled, 1 uses the singular, and 3
    // gives "Tiene 3 citas futuras…".
    if (n == 0) {
        texto = QStringLiteral(
            "No tiene ninguna cita futura. Deja de ofrecerse y su horario se "
            "queda guardado.");
    } else if (n == 1) {
        texto = QStringLiteral(
            "Tiene 1 cita futura. Se cancela y se le avisa al paciente, "
            "ofreciéndole cambiarla con otra persona.");
    } else {
        texto = QStringLiteral(
                    "Tiene %1 citas futuras. Se cancelan y se avisa a cada paciente, "
                    "ofreciéndoles cambiarla con otra persona.")
                    .arg(n);
    }
    QLabel* cuerpo = rotulo(texto, h.raiz);
    cuerpo->setObjectName(QStringLiteral("baja-texto"));
    h.columna->addWidget(cuerpo);
    // With no appointments there is no patient to notify, so the warning about messages is left
    // out.
    if (n > 0) {
        auto* aviso = new QWidget(h.raiz);
        aviso->setObjectName(QStringLiteral("baja-aviso"));
        auto* fila = new QHBoxLayout(aviso);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(8);
        auto* glifo = new QLabel(aviso);
        glifo->setPixmap(
            icono(Icono::advertencia, QColor::fromRgba(AppColors::kAmbar)).pixmap(18, 18));
        fila->addWidget(glifo, 0, Qt::AlignTop);
        QLabel* linea = rotulo(QStringLiteral("Los mensajes salen ahora y no se pueden recoger."),
                               aviso, "aviso-ambar");
        linea->setFont(AppTheme::of(sobre).textStyle(TextStyle::bodySmall, linea->font()));
        fila->addWidget(linea, 1);
        h.columna->addWidget(aviso);
    }
    QPushButton* no = h.boton(QStringLiteral("No"), QStringLiteral("baja-no"), "text");
    QPushButton* si = h.boton(QStringLiteral("Dar de baja"), QStringLiteral("baja-si"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("baja"));
    QObject::connect(no, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(si, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // Anything other than the accepting button, including closing the sheet, counts as a no.
    co_return fin == QDialog::Accepted;
}

}  // namespace

// The card comes by value, so its id and name stay valid through the waits even if the caller's
// list changes.
QCoro::Task<void> confirmarBajaDeFicha(QWidget* contexto, AgendaProvider& agenda,
                                       ProfesionalAgenda ficha) {
    // Two guards with different uses: `vivo` decides whether the question can still be asked and
    // acted on, while `ventana` carries the final message, which can appear even if `contexto`
    // disappeared during the removal. Both are taken before the first wait, while `contexto` is
    // still valid.
    const QPointer<QWidget> vivo(contexto);
    const QPointer<QWidget> ventana(contexto->window());
    const QString id = ficha.id;
    // Empty means that the count could not be read, which must not be confused with a count of 0.
    std::optional<qint64> citas;
    try {
        const qint64 leidas = co_await agenda.loQueSeCae(id);
        citas = leidas;
    } catch (const ApiException&) {
        // Said below, like an answer that is no count.
    } catch (const ErrorDeFormato&) {
    }
    if (!vivo) {
        co_return;
    }
    // Without a count the question could not say what would be cancelled, so the removal stops
    // here.
    if (!citas) {
        showAppSnack(contexto,
                     QStringLiteral("No se pudieron verificar las citas. Reintenta antes de dar "
                                    "de baja."),
                     true);
        co_return;
    }
    const qint64 n = *citas;
    const QString nombre = ficha.nombre;
    const bool confirmada = co_await preguntarBajaDeFicha(contexto, nombre, n);
    if (!confirmada || !vivo) {
        co_return;
    }
    // Passes along the same count that the user saw and accepted in the question.
    const AgendaProvider::BajaDelProfesional baja = co_await agenda.darDeBaja(id, n);
    if (!ventana) {
        co_return;
    }
    if (baja.error) {
        showAppSnack(ventana, *baja.error, true);
        co_return;
    }
    // An answer with neither error nor summary falls back to a default summary, so the code below
    // always has one to read.
    const ResumenDelBloqueo resumen = baja.resumen.value_or(ResumenDelBloqueo{});
    if (resumen.canceladas == 0) {
        showAppSnack(ventana, nombre + QStringLiteral(" ya no atiende"));
        co_return;
    }
    // With 3 cancelled, 2 notified and 1 to call, the message reads "Se cancelaron 3 citas ·
    // avisados 2 · hay que llamar a 1"; the last part is dropped when nobody has to be called.
    QString texto = QStringLiteral("Se cancelaron %1 citas · avisados %2")
                        .arg(resumen.canceladas)
                        .arg(resumen.avisados);
    if (resumen.porLlamar >= 1) {
        texto += QStringLiteral(" · hay que llamar a %1").arg(resumen.porLlamar);
    }
    showAppSnack(ventana, texto);
}
