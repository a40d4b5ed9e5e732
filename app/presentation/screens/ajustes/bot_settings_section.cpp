/*
 * Builds a settings form, fills it from a shared settings holder and sends it back as one save.
 * The constructor lays out three areas, of which refrescar shows one at a time: a busy bar, an
 * error with a retry, or the form. linea and caja register each text field in campos_ with its
 * error label, help and rule, and validar walks that vector before guardar sends anything. The
 * holder's changed signal drives refrescar, which calls llenar the first time settings are ready
 * and not again, so later signals leave the user's typing alone. When gestionaElNegocio(auth) is
 * false the form is disabled and has no save button.
 */
#include "presentation/screens/ajustes/bot_settings_section.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/bot_settings_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// A whole number typed with blanks around it; none for anything else ("7.5", "").
std::optional<qint64> minutosEscritos(const QString& texto) {
    // toLongLong clears ok for text that is no whole number and for one too big for qint64, so
    // 99999999999999999999 gives none just as an empty field does. A sign is accepted: "-5"
    // parses, and it is the range rule that turns it down.
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A rule answers with the error to show, or none when the text passes. Both ends are allowed: with
// 3 and 120, "3" and "120" pass while "2", "121" and "abc" get the message. The returned function
// keeps only the pointer to mensaje, so callers must pass text that outlives the form, as the
// string literals here do.
std::function<std::optional<QString>(const QString&)> reglaEntre(qint64 desde, qint64 hasta,
                                                                 const char* mensaje) {
    return [desde, hasta, mensaje](const QString& texto) -> std::optional<QString> {
        const std::optional<qint64> n = minutosEscritos(texto);
        if (!n || *n < desde || *n > hasta) {
            return QString::fromUtf8(mensaje);
        }
        return std::nullopt;
    };
}

// Counts the UTF-16 units of the text as given and does not trim it. validarCampo trims first, so
// with a minimum of 5, "  hola  " arrives with 4 and is refused. mensaje is kept as a bare pointer
// here too.
std::function<std::optional<QString>(const QString&)> reglaAlMenos(int caracteres,
                                                                   const char* mensaje) {
    return [caracteres, mensaje](const QString& texto) -> std::optional<QString> {
        if (texto.size() < caracteres) {
            return QString::fromUtf8(mensaje);
        }
        return std::nullopt;
    };
}

// campos_ stores plain QWidget pointers and the two editors share no text getter, so the kind is
// found at run time. A field of another class would read as empty and be judged as such; a new
// kind of field needs its own branch here.
QString textoDelCampo(const QWidget* campo) {
    if (const auto* l = qobject_cast<const QLineEdit*>(campo)) {
        return l->text();
    }
    if (const auto* c = qobject_cast<const QPlainTextEdit*>(campo)) {
        return c->toPlainText();
    }
    return {};
}

void ponerDivisorDeAjustes(QVBoxLayout* columna, QWidget* padre) {
    auto* linea = new QFrame(padre);
    linea->setProperty("rol", QStringLiteral("divisor"));
    columna->addSpacing(6);
    columna->addWidget(linea);
    columna->addSpacing(6);
}

}  // namespace

// editable_ has to be set before the body runs, because construirFormulario reads it to choose the
// subtitle and to decide whether there is a save button. The busy, error and form areas must all
// exist before the first refrescar, which sets their visibility.
BotSettingsSection::BotSettingsSection(AuthProvider& auth, BotSettingsProvider& provider,
                                       QWidget* parent)
    : QWidget(parent), provider_(provider), editable_(gestionaElNegocio(auth)) {
    setObjectName(QStringLiteral("ajustes-bot"));
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    auto* girando = new QProgressBar(dentro);
    girando->setObjectName(QStringLiteral("ajustes-bot-cargando"));
    // Equal limits of 0 turn QProgressBar into a busy indicator with no percentage.
    girando->setRange(0, 0);
    girando->setTextVisible(false);
    girando->setFixedSize(48, 4);
    girando_ = new QWidget(dentro);
    auto* centro = new QVBoxLayout(girando_);
    centro->setContentsMargins(0, 40, 0, 40);
    centro->addWidget(girando, 0, Qt::AlignCenter);
    columna->addWidget(girando_);

    // Starts with an empty layout that refrescar later reaches through lugarDelError_->layout() to
    // add the error widget, so the layout must be set even though nothing is in it yet.
    lugarDelError_ = new QWidget(dentro);
    auto* enElLugar = new QVBoxLayout(lugarDelError_);
    enElLugar->setContentsMargins(0, 16, 0, 16);
    columna->addWidget(lugarDelError_);

    formulario_ = new QWidget(dentro);
    formulario_->setObjectName(QStringLiteral("ajustes-bot-formulario"));
    construirFormulario(formulario_);
    columna->addWidget(formulario_);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20)));

    connect(&provider_, &SessionNotifier::changed, this, &BotSettingsSection::refrescar);
    refrescar();
    // The load waits for the event loop, after the constructor has returned. The state is looked
    // at then and not now, so a holder that has left idle meanwhile is not loaded again. With this
    // as context, the call is dropped if the section is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (provider_.state() == LoadState::idle) {
            provider_.load();
        }
    });
}

// Adds a row of label, editor, error and help to the column and registers it in campos_. clave
// becomes the editor's object name and, with "-error" added, the error label's. An empty regla
// means the field has no check, as for the bot's name. The caller can take the new row from
// campos_.back() right after the call.
QLineEdit* BotSettingsSection::linea(const QString& clave, const QString& etiqueta,
                                     const QString& ayuda,
                                     std::function<std::optional<QString>(const QString&)> regla,
                                     QWidget* padre, QVBoxLayout* columna) {
    auto* fila = new QWidget(padre);
    auto* enFila = new QVBoxLayout(fila);
    enFila->setContentsMargins(0, 6, 0, 6);
    enFila->setSpacing(4);
    enFila->addWidget(rotulo(etiqueta, fila));
    auto* campo = new QLineEdit(fila);
    campo->setObjectName(clave);
    enFila->addWidget(campo);
    QLabel* error = lineaDeError(fila);
    error->setObjectName(clave + QStringLiteral("-error"));
    enFila->addWidget(error);
    QLabel* nota = ayuda.isEmpty() ? nullptr : notaPequena(ayuda, fila);
    if (nota) {
        enFila->addWidget(nota);
    }
    columna->addWidget(fila);
    campos_.push_back({campo, error, nota, std::move(regla), fila});
    // The index is captured and not a reference, because later push_back calls can move the
    // vector's elements. Entries are not removed or reordered, so the index stays right.
    const std::size_t indice = campos_.size() - 1;
    // textEdited comes from the user's edits and not from setText, so llenar can fill the line
    // edits without starting a check.
    connect(campo, &QLineEdit::textEdited, this, [this, indice] { validarCampo(campos_[indice]); });
    return campo;
}

QPlainTextEdit* BotSettingsSection::caja(
    const QString& clave, const QString& etiqueta, const QString& ayuda, int minLineas,
    int maxLineas, int maxCaracteres, std::function<std::optional<QString>(const QString&)> regla,
    QWidget* padre, QVBoxLayout* columna) {
    auto* fila = new QWidget(padre);
    auto* enFila = new QVBoxLayout(fila);
    enFila->setContentsMargins(0, 6, 0, 6);
    enFila->setSpacing(4);
    enFila->addWidget(rotulo(etiqueta, fila));
    QPlainTextEdit* campo = campoDeVariasLineas(minLineas, maxLineas, maxCaracteres, fila);
    campo->setObjectName(clave);
    enFila->addWidget(campo);
    QLabel* error = lineaDeError(fila);
    error->setObjectName(clave + QStringLiteral("-error"));
    enFila->addWidget(error);
    QLabel* nota = notaPequena(ayuda, fila);
    enFila->addWidget(nota);
    columna->addWidget(fila);
    campos_.push_back({campo, error, nota, std::move(regla), fila});
    const std::size_t indice = campos_.size() - 1;
    // textChanged also comes from setPlainText, unlike the line edit's textEdited. llenando_ keeps
    // the fill in llenar from marking loaded text, such as a farewell shorter than 5 characters,
    // as an error before the user has touched it.
    connect(campo, &QPlainTextEdit::textChanged, this, [this, indice] {
        if (!llenando_) {
            validarCampo(campos_[indice]);
        }
    });
    return campo;
}

// One lambda keeps the subtitle in step with the switch: on toggled, and once by hand for the
// starting state, since connecting sends nothing. It owns both texts, and with fila as the
// connection's context it goes away with the row.
SwitchRow* BotSettingsSection::interruptor(const QString& clave, const QString& titulo,
                                           QString encendido, QString apagado, QWidget* padre,
                                           QVBoxLayout* columna) {
    auto* fila = new SwitchRow(titulo, QString(), padre);
    fila->setObjectName(clave);
    const auto subtitulo = [fila, encendido = std::move(encendido),
                            apagado = std::move(apagado)](bool valor) {
        fila->setSubtitulo(valor ? encendido : apagado);
    };
    connect(fila, &SwitchRow::toggled, fila, subtitulo);
    subtitulo(fila->isChecked());
    columna->addWidget(fila);
    return fila;
}

// Adds the rows in the order they show. Every field must be added before the loop over campos_ and
// the read-only branch near the end, as both work on the fields registered so far. A new setting
// also needs its line in llenar and in guardar, which copy the values one by one.
void BotSettingsSection::construirFormulario(QWidget* formulario) {
    auto* c = new QVBoxLayout(formulario);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addWidget(tituloDeTarjeta(QStringLiteral("Comportamiento del bot"), formulario));
    QLabel* subtitulo = notaPequena(
        editable_ ? QStringLiteral("Afecta a todos los canales de inmediato.")
                  : QStringLiteral("Solo lectura: hace falta rol de administrador para cambiarlo."),
        formulario);
    subtitulo->setObjectName(QStringLiteral("ajustes-bot-subtitulo"));
    c->addWidget(subtitulo);
    c->addSpacing(8);

    negocio_ = linea(
        QStringLiteral("ajustes-bot-negocio"), QStringLiteral("Nombre del negocio"),
        QStringLiteral("El bot lo usa al presentarse."),
        [](const QString& texto) -> std::optional<QString> {
            if (texto.isEmpty()) {
                return QStringLiteral("El nombre es obligatorio");
            }
            return std::nullopt;
        },
        formulario, c);
    nombreDelBot_ =
        linea(QStringLiteral("nombre-del-bot"), QStringLiteral("Nombre del bot (opcional)"),
              QStringLiteral("Con él se presenta en los mensajes que salen solos: «Hola, te habla "
                             "Boti. Seguimos con tu caso»."),
              {}, formulario, c);
    // The editor itself caps the name at 30 characters and the name may stay empty, so the field
    // carries no rule.
    nombreDelBot_->setMaxLength(30);
    nombreDelBot_->setPlaceholderText(QStringLiteral("Por ejemplo: Boti"));
    persona_ =
        caja(QStringLiteral("ajustes-bot-persona"), QStringLiteral("Personalidad y tono"),
             QStringLiteral("Es la primera línea de las instrucciones del bot. Describe "
                            "cómo debe hablar."),
             3, 5, 2000, reglaAlMenos(10, "Describe el tono con más detalle"), formulario, c);
    respaldo_ = caja(QStringLiteral("ajustes-bot-respaldo"),
                     QStringLiteral("Mensaje cuando no sabe responder"),
                     QStringLiteral("Es lo que dice antes de derivar a una persona. Se usa también "
                                    "cuando el bot detecta que se iba a inventar algo."),
                     2, 3, 500, reglaAlMenos(5, "Escribe un mensaje"), formulario, c);
    ia_ = interruptor(
        QStringLiteral("ajustes-bot-ia"), QStringLiteral("Responder con IA"),
        QStringLiteral("Si no hay una pregunta frecuente ni una opción del menú que sirva, la IA "
                       "redacta la respuesta con lo que tú escribiste. Nunca confirma citas ni "
                       "horarios."),
        QStringLiteral("Solo responden las preguntas frecuentes y el menú. Lo demás recibe tu "
                       "mensaje de respaldo y pasa a una persona."),
        formulario, c);
    aprendizaje_ = interruptor(
        QStringLiteral("ajustes-bot-aprendizaje"), QStringLiteral("Aprendizaje automático"),
        QStringLiteral("Lo que responda Claude se guarda como conocimiento nuevo, bloqueado hasta "
                       "que lo apruebes."),
        QStringLiteral("El bot no guardará conocimiento nuevo por su cuenta."), formulario, c);
    ponerDivisorDeAjustes(c, formulario);

    auto* reinicio =
        tituloDeTarjeta(QStringLiteral("Cuando la conversación empieza de nuevo"), formulario);
    c->addWidget(reinicio);
    c->addWidget(notaPequena(
        QStringLiteral("Si alguien deja de escribir durante este rato, la próxima vez que escriba "
                       "se le trata como una conversación nueva: el bot vuelve a saludarle con "
                       "los botones del menú."),
        formulario));
    minutos_ = linea(QStringLiteral("ajustes-bot-minutos"), QStringLiteral("Minutos de silencio"),
                     QStringLiteral("Entre 1 minuto y 24 horas. Quince va bien para una tienda; "
                                    "un taller que manda presupuestos necesita más, y una "
                                    "farmacia de guardia menos."),
                     reglaEntre(1, 1440, "Entre 1 minuto y 24 horas"), formulario, c);
    // A hint for on-screen keyboards; it does not stop other characters from being typed, so
    // reglaEntre still has to parse the text.
    minutos_->setInputMethodHints(Qt::ImhDigitsOnly);
    ponerDivisorDeAjustes(c, formulario);

    despedirse_ = interruptor(
        QStringLiteral("ajustes-bot-despedida"),
        QStringLiteral("Despedirse al quedarse la charla en silencio"),
        QStringLiteral("Se manda una sola vez por conversación, pasado el mismo rato de silencio "
                       "de arriba, y vuelve a armarse si la persona escribe de nuevo."),
        QStringLiteral("Apagada: el bot no manda nada por su cuenta cuando la conversación se "
                       "queda callada."),
        formulario, c);
    despedida_ = caja(QStringLiteral("ajustes-bot-mensaje-despedida"),
                      QStringLiteral("Mensaje de despedida"),
                      QStringLiteral("Corto y amable. Es lo último que lee el cliente."), 1, 2, 500,
                      reglaAlMenos(5, "Escribe la despedida"), formulario, c);
    // back() is the row that caja has just added. A field added between the two statements would
    // tie the switch to the wrong row.
    QWidget* filaDespedida = campos_.back().fila;
    auto* costo = notaPequena(
        QStringLiteral("En WhatsApp cada despedida es un mensaje que Meta cobra. Si te quedas sin "
                       "saldo no se envía, para no dejarte una deuda por un mensaje de cortesía. "
                       "En el chat web y en Telegram no cuesta nada."),
        filaDespedida);
    // The cost note goes inside the farewell's own row, so it hides and shows together with the
    // message.
    filaDespedida->layout()->addWidget(costo);
    ponerDivisorDeAjustes(c, formulario);

    avisar_ = interruptor(
        QStringLiteral("ajustes-bot-avisar"),
        QStringLiteral("Avisarme cuando alguien pida hablar con una persona"),
        QStringLiteral("Le llega a todo el equipo, no solo a ti: atiende quien pueda antes. "
                       "Mientras esa persona espera, el bot se calla, así que si nadie mira no "
                       "recibe nada de nadie."),
        QStringLiteral("Apagado para todo el equipo. Las conversaciones siguen saliendo las "
                       "primeras en Conversaciones, pero nadie recibirá un aviso."),
        formulario, c);
    ponerDivisorDeAjustes(c, formulario);

    seguimiento_ = interruptor(
        QStringLiteral("seguimiento"),
        QStringLiteral("Decirle al cliente que su caso sigue en pie"),
        QStringLiteral("Si alguien espera a una persona y nadie le contesta, el bot le escribe "
                       "«Seguimos con tu caso» y se vuelve a avisar al equipo. Una vez por cada "
                       "mensaje suyo."),
        QStringLiteral("Apagado: mientras espera, el cliente no recibe nada hasta que alguien del "
                       "equipo le conteste."),
        formulario, c);
    minutosDeSeguimiento_ = linea(
        QStringLiteral("ajustes-bot-minutos-seguimiento"), QStringLiteral("Minutos sin respuesta"),
        QStringLiteral("Conviene que sean menos que los de devolver al bot: si no, la "
                       "conversación vuelve al bot antes."),
        reglaEntre(3, 120, "Entre 3 y 120 minutos"), formulario, c);
    minutosDeSeguimiento_->setInputMethodHints(Qt::ImhDigitsOnly);
    QWidget* filaSeguimiento = campos_.back().fila;
    ponerDivisorDeAjustes(c, formulario);

    encuesta_ = interruptor(
        QStringLiteral("encuesta"), QStringLiteral("Preguntar «¿Cómo te atendimos?» al terminar"),
        QStringLiteral("Cuando termina la atención de una persona del equipo, el bot pide una nota "
                       "del 1 al 5 (en WhatsApp, con estrellas). La media sale en el Resumen."),
        QStringLiteral("Apagada. Es un mensaje que sale solo y en WhatsApp cuesta como cualquier "
                       "otro: lo decides tú."),
        formulario, c);
    ponerDivisorDeAjustes(c, formulario);

    soltar_ = interruptor(
        QStringLiteral("ajustes-bot-soltar"),
        QStringLiteral("Devolver al bot las conversaciones que se queden a medias"),
        QStringLiteral("Si alguien toma una conversación y luego no vuelve, al cabo de un rato el "
                       "bot se hace cargo otra vez. Un bot que contesta es mejor que un silencio "
                       "que no acaba."),
        QStringLiteral("Apagado: una conversación que alguien tome y deje a medias se queda muda "
                       "hasta que esa persona vuelva."),
        formulario, c);
    minutosDeSoltar_ =
        linea(QStringLiteral("ajustes-bot-minutos-soltar"), QStringLiteral("Minutos sin responder"),
              QStringLiteral("Se cuentan desde la última vez que respondió alguien del equipo, no "
                             "desde el último mensaje: si no, un cliente insistiendo alargaría la "
                             "espera."),
              reglaEntre(5, 1440, "Entre 5 minutos y 24 horas"), formulario, c);
    minutosDeSoltar_->setInputMethodHints(Qt::ImhDigitsOnly);
    QWidget* filaSoltar = campos_.back().fila;

    // Only the three fields under a switch hide with it; the others always show.
    for (Campo& campo : campos_) {
        // From here on a null fila means that the field is always shown, and validar then checks
        // it whatever the switches say. The three rows compared here must already exist, so the
        // loop comes after the last field.
        if (campo.fila != filaDespedida && campo.fila != filaSeguimiento &&
            campo.fila != filaSoltar) {
            campo.fila = nullptr;
        }
    }
    // Ties a row to its switch. toggled reports later changes only, so the present state is
    // applied by hand. When a switch goes off its row hides through this connection, and validar
    // then skips the field in it.
    const auto seguir = [](SwitchRow* interruptor, QWidget* fila) {
        connect(interruptor, &SwitchRow::toggled, fila, &QWidget::setVisible);
        fila->setVisible(interruptor->isChecked());
    };
    // The switches before the first fill.
    ia_->setChecked(true);
    aprendizaje_->setChecked(true);
    avisar_->setChecked(true);
    seguimiento_->setChecked(true);
    soltar_->setChecked(true);
    seguir(despedirse_, filaDespedida);
    seguir(seguimiento_, filaSeguimiento);
    seguir(soltar_, filaSoltar);

    if (!editable_) {
        for (const Campo& campo : campos_) {
            campo.campo->setEnabled(false);
        }
        // Switches are not in campos_, so they are listed by hand; one left out of this list would
        // still react in read-only mode.
        for (SwitchRow* s :
             {ia_, aprendizaje_, despedirse_, avisar_, seguimiento_, encuesta_, soltar_}) {
            s->setEnabled(false);
        }
        // guardar_ and giroDelBoton_ stay null in read-only mode, which is why refrescar tests
        // guardar_ before touching either.
        return;
    }
    c->addSpacing(12);
    guardar_ = new QPushButton(icono(Icono::visto, AppTheme::of(this).onPrimary),
                               QStringLiteral("Guardar"), formulario);
    guardar_->setObjectName(QStringLiteral("ajustes-bot-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    giroDelBoton_ = giroEnBoton(guardar_);
    // The lambda drops the returned task. A QCoro task starts at once and goes on without its
    // handle, so the save still runs to its end.
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    c->addWidget(guardar_, 0, Qt::AlignRight);
}

// Brings the widgets in line with the holder, on each changed signal and once from the
// constructor. The error area shows while the state is error, else the form if it was filled, else
// the busy bar. Once filled, the form stays on screen during another load, and an error hides it
// without losing what was typed.
void BotSettingsSection::refrescar() {
    const LoadState estado = provider_.state();
    // Comes before the visibility calls below, which read filled_, so the form appears in the same
    // pass that fills it.
    if (!filled_ && estado == LoadState::ready) {
        llenar(provider_.settings());
    }
    const bool conError = estado == LoadState::error;
    if (conError) {
        const QString mensaje =
            provider_.error().value_or(QStringLiteral("No se pudieron cargar los ajustes"));
        // changed can arrive again with the same error. The widget is rebuilt only when the
        // message differs; after a recovery it stays in its hidden place and is reused if the same
        // message returns.
        if (!errorState_ || errorMostrado_ != mensaje) {
            if (errorState_) {
                retirar(errorState_);
            }
            errorState_ = new ErrorState(
                mensaje, [this] { provider_.load(); }, lugarDelError_);
            errorState_->setObjectName(QStringLiteral("ajustes-bot-error"));
            lugarDelError_->layout()->addWidget(errorState_);
            errorMostrado_ = mensaje;
        }
    }
    lugarDelError_->setVisible(conError);
    // Never the form before it was filled: a save from the defaults would overwrite every
    // setting of the business.
    formulario_->setVisible(!conError && filled_);
    girando_->setVisible(!conError && !filled_);
    if (guardar_) {
        // Read from the holder and not from a flag kept here, so a save started elsewhere on the
        // same holder blocks this button too.
        const bool guardando = provider_.saving();
        guardar_->setEnabled(!guardando);
        guardar_->setText(guardando ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
        guardar_->setIcon(guardando ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
        giroDelBoton_->setVisible(guardando);
    }
}

// Copies the settings into the widgets. Only the checks of the multi-line fields are muted; the
// switches' signals stay on, so subtitles and dependent rows follow the loaded values. filled_
// then stays true for the life of the section, which rules out a second fill over the user's
// edits.
void BotSettingsSection::llenar(const BotSettings& s) {
    llenando_ = true;
    negocio_->setText(s.businessName);
    persona_->setPlainText(s.persona);
    respaldo_->setPlainText(s.fallbackReply);
    despedida_->setPlainText(s.farewellMessage);
    nombreDelBot_->setText(s.botNombre);
    minutos_->setText(QString::number(s.farewellMinutes));
    minutosDeSoltar_->setText(QString::number(s.soltarMinutos));
    minutosDeSeguimiento_->setText(QString::number(s.seguimientoMinutos));
    ia_->setChecked(s.iaEnabled);
    aprendizaje_->setChecked(s.learningEnabled);
    despedirse_->setChecked(s.farewellEnabled);
    avisar_->setChecked(s.avisarEspera);
    soltar_->setChecked(s.soltarEnabled);
    seguimiento_->setChecked(s.seguimientoEnabled);
    encuesta_->setChecked(s.encuestaEnabled);
    filled_ = true;
    llenando_ = false;
}

// The rule sees trimmed text, so blanks alone count as empty. The error takes the place of the
// help, which comes back once the field passes. A field without a rule passes.
bool BotSettingsSection::validarCampo(const Campo& campo) {
    const std::optional<QString> error =
        campo.regla ? campo.regla(textoDelCampo(campo.campo).trimmed()) : std::nullopt;
    mostrarError(campo.error, campo.campo, error);
    if (campo.ayuda) {
        campo.ayuda->setVisible(!error);
    }
    return !error;
}

// isHidden tells whether the row itself was hidden, not whether it can be seen. With isVisible in
// its place, the dependent fields would also be skipped whenever a parent is hidden.
bool BotSettingsSection::validar() {
    bool valido = true;
    for (const Campo& campo : campos_) {
        // A field hidden with its switch is not checked.
        if (campo.fila && campo.fila->isHidden()) {
            continue;
        }
        // The call stands on the left of && so that it runs for each field. The other way round,
        // the first failure would keep the later fields from showing their errors.
        valido = validarCampo(campo) && valido;
    }
    return valido;
}

// Checks the form, takes a copy of its values, saves and then reports. A failed check ends it
// before the holder is touched, with the field errors as the only message and no guardado signal.
QCoro::Task<void> BotSettingsSection::guardar() {
    if (QWidget* enfocado = QApplication::focusWidget()) {
        enfocado->clearFocus();
    }
    if (!validar()) {
        co_return;
    }
    // The default is for a minutes field that validar skipped because its row is hidden. With
    // soltar_ off and its field empty, the text parses to none and 30 is sent; a hidden "45" is
    // still sent as 45.
    const auto minutos = [](const QLineEdit* campo, qint64 porDefecto) {
        return minutosEscritos(campo->text()).value_or(porDefecto);
    };
    // Starts from the holder's current settings, so a value this form does not show, such as
    // bandejaPorEspera, keeps what the holder has now. Designated initialisers must follow the
    // order in which the members are declared.
    const BotSettings nuevos = provider_.settings().copyWith({
        .businessName = negocio_->text(),
        .persona = persona_->toPlainText(),
        .fallbackReply = respaldo_->toPlainText(),
        .iaEnabled = ia_->isChecked(),
        .learningEnabled = aprendizaje_->isChecked(),
        .farewellEnabled = despedirse_->isChecked(),
        .farewellMinutes = minutos(minutos_, 15),
        .farewellMessage = despedida_->toPlainText(),
        .avisarEspera = avisar_->isChecked(),
        .soltarEnabled = soltar_->isChecked(),
        .soltarMinutos = minutos(minutosDeSoltar_, 30),
        .botNombre = nombreDelBot_->text().trimmed(),
        .seguimientoEnabled = seguimiento_->isChecked(),
        .seguimientoMinutos = minutos(minutosDeSeguimiento_, 10),
        .encuestaEnabled = encuesta_->isChecked(),
    });
    // The section can be destroyed while the save is pending. nuevos, vivo and error live in the
    // coroutine's frame and outlast it, but no member may be used after the wait until vivo has
    // been tested.
    const QPointer<BotSettingsSection> vivo(this);
    const std::optional<QString> error = co_await provider_.save(nuevos);
    if (!vivo) {
        co_return;
    }
    // One call serves both outcomes: the error's text if there is one, else the success text, with
    // the last argument telling them apart. The form keeps what was typed either way, so a failed
    // save can be tried again.
    showAppSnack(this,
                 error.value_or(QStringLiteral(
                     "Ajustes guardados. El bot ya responde con la nueva configuración.")),
                 error.has_value());
    Q_EMIT guardado();
}
