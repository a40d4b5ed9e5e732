/*
 * Shows a sheet with a form that creates or edits an automation rule and tells the caller whether
 * it was saved. showAutomationFormSheet builds the form from an existing rule or a blank one,
 * hands it to an AppSheet and awaits the outcome. Days, hour and trigger are copied into members
 * as the user changes them, while name, message and the active switch are read from their widgets
 * on saving. The preview and the save are coroutines that may resume after the form has gone, so
 * each checks a QPointer before touching it.
 */
#include "presentation/screens/automations/automation_form_sheet.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <optional>
#include <utility>

namespace {

// Shared by the field, the cut of a stored message and the character counter, so the three agree
// on one limit.
constexpr int kLargoDelMensajeDeRegla = 1000;
// The largest delay accepted, itself included. The error text in errorDeLosDiasDeRegla spells the
// number out, so the two have to change together.
constexpr qint64 kDiasMaximosDeRegla = 365;

// One radio option of the trigger section: the value the rule gets and the texts that go with it.
struct DisparoDeRegla {
    AutomationTrigger valor;
    // Ends the radio's object name, as in automatizacion-disparo-manual. It is read as Latin-1, so
    // it has to stay plain ASCII.
    const char* clave;
    // Read as UTF-8, since these sentences carry accents.
    const char* subtitulo;
};

// The radios appear in this order. A rule whose trigger has no row here opens with none checked
// and keeps its trigger until one is picked.
constexpr DisparoDeRegla kDisparosDeRegla[] = {
    {AutomationTrigger::purchase, "purchase",
     "Se programa cuando registras un pedido de ese cliente."},
    {AutomationTrigger::signup, "signup",
     "Se programa cuando un cliente se registra por primera vez."},
    {AutomationTrigger::manual, "manual",
     "No se dispara sola: la programas tú desde la ficha del cliente."},
};

// The days as typed, when they are a whole number.
std::optional<qint64> diasEscritosDeRegla(const QString& texto) {
    // Base 10 is fixed, so "007" gives 7. Empty text, "3.5" and a number too large for 64 bits all
    // fail the conversion and give nullopt, while " 7 " gives 7.
    bool numero = false;
    const qint64 dias = texto.trimmed().toLongLong(&numero, 10);
    return numero ? std::optional(dias) : std::nullopt;
}

// Returns the text to show, or nullopt when the name will do. Outer spaces don't count, so "  ab
// " has length 2 and is refused, while "abc" passes.
std::optional<QString> errorDelNombreDeRegla(const QString& texto) {
    if (texto.trimmed().size() < 3) {
        return QStringLiteral("Ponle un nombre");
    }
    return std::nullopt;
}

// Accepts 0 to 365, both included: "0" and "365" pass, "-1" and "366" each get their own message.
// The missing number is ruled out first because the later tests dereference it.
std::optional<QString> errorDeLosDiasDeRegla(const QString& texto) {
    const std::optional<qint64> dias = diasEscritosDeRegla(texto);
    if (!dias) {
        return QStringLiteral("Número no válido");
    }
    if (*dias < 0) {
        return QStringLiteral("No puede ser negativo");
    }
    if (*dias > kDiasMaximosDeRegla) {
        return QStringLiteral("Máximo 365");
    }
    return std::nullopt;
}

// Measures the trimmed text, which is also the form in which guardar() sends it, so padding with
// spaces or blank lines cannot reach the minimum of 10.
std::optional<QString> errorDelMensajeDeRegla(const QString& texto) {
    if (texto.trimmed().size() < 10) {
        return QStringLiteral("El mensaje es demasiado corto");
    }
    return std::nullopt;
}

// Pads to two digits: 7 becomes "07:00" and 15 stays "15:00".
QString horaDeRegla(qint64 hora) {
    return QStringLiteral("%1:00").arg(hora, 2, 10, QLatin1Char('0'));
}

QFrame* divisorDeRegla(QWidget* parent) {
    auto* divisor = new QFrame(parent);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    return divisor;
}

// The content of the rule sheet. It holds the values the rule will be saved with; the fields
// show them.
class FormularioDeRegla final : public QWidget {
public:
    // Without a rule the form starts from Automation::blank() and speaks of creating; with one it
    // speaks of editing. The clock is used here for the first preview and is not kept, whereas the
    // provider is held by reference and has to outlive the form.
    FormularioDeRegla(AutomationProvider& automatizaciones, Clock& reloj,
                      std::optional<Automation> regla)
        : automatizaciones_(automatizaciones),
          editando_(regla.has_value()),
          regla_(regla ? std::move(*regla) : Automation::blank()),
          dias_(regla_.delayDays),
          hora_(regla_.sendAtHour) {
        setObjectName(QStringLiteral("automatizacion-formulario"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        construirCabeza(columna);
        columna->addWidget(divisorDeRegla(this));

        // The fields go on this inner widget, which the scrolling area receives once filled. The
        // heading and the buttons are added to the outer column instead, so they stay in view
        // while the fields scroll.
        auto* lienzo = new QWidget;
        auto* cuerpo = new QVBoxLayout(lienzo);
        cuerpo->setContentsMargins(24, 16, 24, 20);
        cuerpo->setSpacing(6);
        construirNombre(cuerpo, lienzo);
        construirCuando(cuerpo, lienzo);
        construirDisparo(cuerpo, lienzo);
        construirMensaje(cuerpo, lienzo);
        cuerpo->addStretch();
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        columna->addWidget(divisorDeRegla(this));
        construirPie(columna);
        connect(&automatizaciones_, &SessionNotifier::changed, this,
                [this] { mostrarGuardando(); });
        // Gives the save button its first text, as it is created without one. It has to come after
        // construirPie, which creates the button and the progress bar it uses.
        mostrarGuardando();
        // The first preview once the form has been laid out and shown.
        primeraPrevia_ =
            reloj.singleShot(std::chrono::milliseconds(0), this, [this] { refrescarPrevia(); });
    }

private:
    void construirCabeza(QVBoxLayout* columna) {
        auto* cabeza = new QHBoxLayout;
        cabeza->setContentsMargins(24, 16, 12, 12);
        QLabel* titulo = rotulo(editando_ ? QStringLiteral("Editar automatización")
                                          : QStringLiteral("Nueva automatización"),
                                this);
        titulo->setObjectName(QStringLiteral("automatizacion-titulo"));
        titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo->font()));
        cabeza->addWidget(titulo, 1, Qt::AlignVCenter);
        QToolButton* cruz = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"),
                                         QStringLiteral("automatizacion-cerrar"), this,
                                         AppTheme::of(this).onSurfaceVariant);
        // The cross ends the sheet with false, the same result as Cancelar.
        connect(cruz, &QToolButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        cabeza->addWidget(cruz, 0, Qt::AlignTop);
        columna->addLayout(cabeza);
    }

    void construirNombre(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Nombre de la regla"), lienzo));
        nombre_ = new QLineEdit(regla_.name, lienzo);
        nombre_->setObjectName(QStringLiteral("automatizacion-nombre"));
        nombre_->setAccessibleName(QStringLiteral("Nombre de la regla"));
        nombre_->setPlaceholderText(QStringLiteral("Seguimiento post-compra"));
        nombre_->addAction(icono(Icono::etiqueta, AppTheme::of(this).onSurfaceVariant),
                           QLineEdit::LeadingPosition);
        cuerpo->addWidget(nombre_);
        errorDelNombre_ = lineaDeError(lienzo);
        errorDelNombre_->setObjectName(QStringLiteral("automatizacion-nombre-error"));
        cuerpo->addWidget(errorDelNombre_);
        cuerpo->addWidget(notaPequena(QStringLiteral("Solo lo ves tú, para reconocerla."), lienzo));
        // textEdited fires for the user's typing and not for text set by code, so an empty new
        // form does not open with an error already showing.
        connect(nombre_, &QLineEdit::textEdited, this, [this] { comprobarNombre(); });
    }

    // Builds the days field, the hour list and the band that previews the send date. The days and
    // the hour are kept in dias_ and hora_, which feed both the preview and the save.
    void construirCuando(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(14);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Cuándo se envía"), lienzo));
        cuerpo->addSpacing(4);

        auto* fila = new QHBoxLayout;
        fila->setSpacing(12);
        auto* columnaDeDias = new QVBoxLayout;
        columnaDeDias->setSpacing(6);
        columnaDeDias->addWidget(etiquetaDeCampo(QStringLiteral("Días después"), lienzo));
        diasCampo_ = new QLineEdit(QString::number(regla_.delayDays), lienzo);
        diasCampo_->setObjectName(QStringLiteral("automatizacion-dias"));
        diasCampo_->setAccessibleName(QStringLiteral("Días después"));
        diasCampo_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        ponerSufijo(diasCampo_, QStringLiteral("días"));
        columnaDeDias->addWidget(diasCampo_);
        errorDeLosDias_ = lineaDeError(lienzo);
        errorDeLosDias_->setObjectName(QStringLiteral("automatizacion-dias-error"));
        columnaDeDias->addWidget(errorDeLosDias_);
        columnaDeDias->addStretch();
        fila->addLayout(columnaDeDias, 3);

        auto* columnaDeHora = new QVBoxLayout;
        columnaDeHora->setSpacing(6);
        columnaDeHora->addWidget(etiquetaDeCampo(QStringLiteral("A las"), lienzo));
        horaLista_ = new Desplegable(lienzo);
        horaLista_->setObjectName(QStringLiteral("automatizacion-hora"));
        horaLista_->setAccessibleName(QStringLiteral("A las"));
        // Each entry carries its hour as data, so the choice is read back as a number and not
        // parsed from the "07:00" label.
        for (qint64 hora = 0; hora < 24; ++hora) {
            horaLista_->addItem(horaDeRegla(hora), QVariant::fromValue(hora));
        }
        // A stored hour outside the day has no entry: none shows chosen and the rule keeps it
        // until another is picked.
        horaLista_->setPlaceholderText(horaDeRegla(regla_.sendAtHour));
        // findData gives -1 for an hour that is not listed, and index -1 leaves the list without a
        // choice, which is when the placeholder shows. A stored 9 selects "09:00"; a stored 25
        // would show "25:00" as placeholder.
        horaLista_->setCurrentIndex(horaLista_->findData(QVariant::fromValue(regla_.sendAtHour)));
        columnaDeHora->addWidget(horaLista_);
        columnaDeHora->addStretch();
        fila->addLayout(columnaDeHora, 2);
        cuerpo->addLayout(fila);

        previa_ = new QFrame(lienzo);
        previa_->setObjectName(QStringLiteral("automatizacion-previa"));
        previa_->setProperty("rol", QStringLiteral("banda"));
        auto* dentro = new QHBoxLayout(previa_);
        dentro->setContentsMargins(14, 12, 14, 12);
        dentro->setSpacing(10);
        auto* signo = new QLabel(previa_);
        signo->setPixmap(
            icono(Icono::calendario, AppTheme::of(this).primary).pixmap(QSize(20, 20)));
        dentro->addWidget(signo, 0, Qt::AlignTop);
        textoDeLaPrevia_ = rotulo(QString(), previa_);
        textoDeLaPrevia_->setObjectName(QStringLiteral("automatizacion-previa-texto"));
        dentro->addWidget(textoDeLaPrevia_, 1);
        // An explicitly hidden child stays hidden when its parent is shown, so no empty band
        // appears before refrescarPrevia has a date to put in it.
        previa_->hide();
        cuerpo->addSpacing(6);
        cuerpo->addWidget(previa_);
        cuerpo->addSpacing(2);
        cuerpo->addWidget(notaPequena(QStringLiteral("La hora evita que el bot escriba de "
                                                     "madrugada, que es la forma más rápida de "
                                                     "que alguien lo bloquee."),
                                      lienzo));

        connect(diasCampo_, &QLineEdit::textEdited, this, [this] { cambiarDias(); });
        // activated comes from the user's choice and not from setCurrentIndex, so filling the list
        // above cannot overwrite a stored hour that has no entry.
        connect(horaLista_, &QComboBox::activated, this, [this](int indice) {
            const QVariant valor = horaLista_->itemData(indice);
            hora_ = valor.isValid() ? valor.toLongLong() : 10;
            refrescarPrevia();
        });
    }

    void construirDisparo(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(14);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Qué lo dispara"), lienzo));
        // The group makes the radios exclusive, which is the default of QButtonGroup.
        auto* grupo = new QButtonGroup(this);
        for (const DisparoDeRegla& disparo : kDisparosDeRegla) {
            auto* opcion = new QRadioButton(triggerLabel(disparo.valor), lienzo);
            opcion->setObjectName(QStringLiteral("automatizacion-disparo-") +
                                  QString::fromLatin1(disparo.clave));
            opcion->setChecked(disparo.valor == regla_.trigger);
            grupo->addButton(opcion);
            // Changing the choice makes two radios emit toggled, the one left with false and the
            // one picked with true. Without the test the one being left could write its own value
            // into disparo_.
            connect(opcion, &QRadioButton::toggled, this, [this, disparo](bool elegido) {
                if (elegido) {
                    disparo_ = disparo.valor;
                }
            });
            cuerpo->addSpacing(4);
            cuerpo->addWidget(opcion);
            QLabel* subtitulo = notaPequena(QString::fromUtf8(disparo.subtitulo), lienzo);
            // Under the title, past the radio's mark.
            subtitulo->setContentsMargins(28, 0, 0, 0);
            cuerpo->addWidget(subtitulo);
        }
        // The radios were checked before their signals were connected, so the starting trigger has
        // to be copied by hand. This also keeps a trigger that matches no radio.
        disparo_ = regla_.trigger;
    }

    void construirMensaje(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(14);
        cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Mensaje"), lienzo));
        mensaje_ = campoDeVariasLineas(4, 6, kLargoDelMensajeDeRegla, lienzo);
        mensaje_->setObjectName(QStringLiteral("automatizacion-mensaje"));
        mensaje_->setAccessibleName(QStringLiteral("Mensaje"));
        // A stored message over the limit is cut to its first 1000 UTF-16 units, and saving then
        // writes the shortened text.
        mensaje_->setPlainText(regla_.message.left(kLargoDelMensajeDeRegla));
        cuerpo->addWidget(mensaje_);
        errorDelMensaje_ = lineaDeError(lienzo);
        errorDelMensaje_->setObjectName(QStringLiteral("automatizacion-mensaje-error"));
        cuerpo->addWidget(errorDelMensaje_);
        auto* pieDelCampo = new QHBoxLayout;
        pieDelCampo->setSpacing(12);
        pieDelCampo->addWidget(notaPequena(QStringLiteral("Escríbelo como una persona, no como un "
                                                          "anuncio. El cliente puede darse de "
                                                          "baja con /baja."),
                                           lienzo),
                               1);
        QLabel* contador = contadorDeCaracteres(mensaje_, kLargoDelMensajeDeRegla, lienzo);
        contador->setObjectName(QStringLiteral("automatizacion-mensaje-contador"));
        pieDelCampo->addWidget(contador, 0, Qt::AlignTop);
        cuerpo->addLayout(pieDelCampo);
        // Connected after the text is set, because textChanged also fires for changes made by code
        // and would otherwise check the message as the form opens.
        connect(mensaje_, &QPlainTextEdit::textChanged, this, [this] { comprobarMensaje(); });

        cuerpo->addSpacing(10);
        activa_ = new SwitchRow(QStringLiteral("Activa"), QString(), lienzo);
        activa_->setObjectName(QStringLiteral("automatizacion-activa"));
        activa_->setChecked(regla_.isActive);
        // The switch is set before its signal is connected, so the matching subtitle is put in
        // place here; later changes arrive through toggled.
        ponerSubtituloDeActiva(regla_.isActive);
        connect(activa_, &SwitchRow::toggled, this,
                [this](bool encendida) { ponerSubtituloDeActiva(encendida); });
        cuerpo->addWidget(activa_);
    }

    void construirPie(QVBoxLayout* columna) {
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(24, 12, 24, 16);
        fila->setSpacing(12);
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("automatizacion-cancelar"));
        cancelar_->setProperty("variante", QStringLiteral("outlined"));
        connect(cancelar_, &QPushButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        fila->addWidget(cancelar_, 1);
        guardar_ = new QPushButton(this);
        guardar_->setObjectName(QStringLiteral("automatizacion-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setDefault(true);
        giro_ = giroEnBoton(guardar_, QSize(24, 4));
        giro_->setObjectName(QStringLiteral("automatizacion-guardando"));
        // In the button's middle, where its text was.
        if (auto* capa = qobject_cast<QHBoxLayout*>(guardar_->layout())) {
            capa->setContentsMargins(0, 0, 0, 0);
            capa->insertStretch(0);
        }
        // The returned task is dropped: a QCoro task starts at once and carries on by itself after
        // its first suspension. The button is thus free to return while the save is still under
        // way.
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        fila->addWidget(guardar_, 2);
        columna->addLayout(fila);
    }

    void ponerSubtituloDeActiva(bool encendida) {
        activa_->setSubtitulo(encendida
                                  ? QStringLiteral("Se programará en cuanto registres una compra.")
                                  : QStringLiteral("Guardada, pero no programará nada."));
    }

    // Mirrors the provider's saving state each time it notifies. While saving, the text gives way
    // to the progress bar and the button is disabled against a second click; Cancelar and the
    // cross stay enabled, so the form can be dismissed midway.
    void mostrarGuardando() {
        const bool guardando = automatizaciones_.isSaving();
        guardar_->setText(guardando   ? QString()
                          : editando_ ? QStringLiteral("Guardar")
                                      : QStringLiteral("Crear automatización"));
        guardar_->setEnabled(!guardando);
        giro_->setVisible(guardando);
    }

    // Like the two checks after it, shows or updates the field's error and returns whether the
    // value passes, so typing and saving share one rule.
    bool comprobarNombre() {
        const std::optional<QString> error = errorDelNombreDeRegla(nombre_->text());
        mostrarError(errorDelNombre_, nombre_, error);
        return !error;
    }

    bool comprobarDias() {
        const std::optional<QString> error = errorDeLosDiasDeRegla(diasCampo_->text());
        mostrarError(errorDeLosDias_, diasCampo_, error);
        return !error;
    }

    bool comprobarMensaje() {
        const std::optional<QString> error = errorDelMensajeDeRegla(mensaje_->toPlainText());
        mostrarError(errorDelMensaje_, mensaje_, error);
        return !error;
    }

    // Days that pass the checks are held and previewed; others leave the held days and the
    // preview as they were.
    void cambiarDias() {
        // Typing "30" holds 30 and previews it; clearing the field afterwards shows the error but
        // keeps 30. The dereference relies on comprobarDias having just accepted the same text.
        if (comprobarDias()) {
            dias_ = *diasEscritosDeRegla(diasCampo_->text());
            refrescarPrevia();
        }
    }

    // Asks the provider for the send date of the held days and hour and shows it in the band. With
    // 7 days and hour 9 it calls preview(7, 9). It runs on opening and again after each accepted
    // change, so several calls can be waiting at once.
    QCoro::Task<void> refrescarPrevia() {
        const QPointer<FormularioDeRegla> vivo(this);
        const qint64 dias = dias_;
        const qint64 hora = hora_;
        const PreviaDelEnvio previa = co_await automatizaciones_.preview(dias, hora);
        // The form may have been destroyed during the wait, so this comes before any member is
        // used. An answer marked superada is dropped and leaves the band as it is.
        if (!vivo || previa.superada) {
            co_return;
        }
        if (previa.sendAt) {
            textoDeLaPrevia_->setText(
                QStringLiteral("Si el cliente compra hoy, recibirá el mensaje el ") +
                formatearFecha(previa.sendAt->toLocalTime(), u"EEEE d 'de' MMMM 'a las' HH:mm") +
                u'.');
        }
        // Without a date the band is hidden and its old text stays unseen until a later answer
        // replaces it.
        previa_->setVisible(previa.sendAt.has_value());
    }

    // Checks the fields, saves the rule and closes the sheet on success. On failure the form stays
    // open with what was typed, and regla_ is unchanged, so the user can try again.
    QCoro::Task<void> guardar() {
        if (QWidget* foco = focusWidget()) {
            foco->clearFocus();
        }
        // The three checks run before their results are combined. Joining the calls with && would
        // stop at the first failure and leave the other fields' errors unshown.
        const bool nombreBien = comprobarNombre();
        const bool diasBien = comprobarDias();
        const bool mensajeBien = comprobarMensaje();
        if (!nombreBien || !diasBien || !mensajeBien || automatizaciones_.isSaving()) {
            co_return;
        }
        // Starts from the rule as received and replaces what the form edits. dias_ matches the
        // field here: both begin at the stored delay, and any accepted edit updates dias_. A
        // stored delay of 400 fails comprobarDias first and does not get this far.
        Automation regla = regla_.copyWith({.delayDays = dias_,
                                            .isActive = activa_->isChecked(),
                                            .message = mensaje_->toPlainText().trimmed(),
                                            .name = nombre_->text().trimmed(),
                                            .sendAtHour = hora_,
                                            .trigger = disparo_});
        const QPointer<FormularioDeRegla> vivo(this);
        const std::optional<QString> error = co_await automatizaciones_.save(std::move(regla));
        if (!vivo) {
            co_return;
        }
        if (error) {
            showAppSnack(this, *error, true);
            co_return;
        }
        // Raised before the sheet is ended, while the form can still serve as its context.
        showAppSnack(this, editando_ ? QStringLiteral("Automatización actualizada")
                                     : QStringLiteral("Automatización creada"));
        terminarHojaDeFormulario(this, true);
    }

    AutomationProvider& automatizaciones_;
    bool editando_;
    // Has to stay declared before dias_ and hora_: members are initialized in declaration order
    // and those two read it.
    Automation regla_;
    // The last delay accepted, which can differ from the field while that shows an error.
    qint64 dias_;
    qint64 hora_;
    // The starting value is replaced in construirDisparo by the rule's own trigger.
    AutomationTrigger disparo_ = AutomationTrigger::purchase;
    TimerHandle primeraPrevia_;

    QLineEdit* nombre_ = nullptr;
    QLabel* errorDelNombre_ = nullptr;
    QLineEdit* diasCampo_ = nullptr;
    QLabel* errorDeLosDias_ = nullptr;
    QComboBox* horaLista_ = nullptr;
    QFrame* previa_ = nullptr;
    QLabel* textoDeLaPrevia_ = nullptr;
    QPlainTextEdit* mensaje_ = nullptr;
    QLabel* errorDelMensaje_ = nullptr;
    SwitchRow* activa_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

}  // namespace

// The result is true after a successful save and false when the form is dismissed by the cross or
// Cancelar; the optional from abrirHojaDeFormulario is passed on unchanged. The provider has to
// stay alive while the sheet is open.
QCoro::Task<std::optional<bool>> showAutomationFormSheet(QWidget* contexto,
                                                         AutomationProvider& automatizaciones,
                                                         Clock& reloj,
                                                         std::optional<Automation> regla) {
    auto* formulario = new FormularioDeRegla(automatizaciones, reloj, std::move(regla));
    auto* hoja =
        new AppSheet(contexto, formulario,
                     SheetOptions{.maxWidth = 560, .maxHeight = 760, .mobileHeightFactor = 0.94});
    hoja->setObjectName(QStringLiteral("hoja-automatizacion"));
    const std::optional<bool> resultado = co_await abrirHojaDeFormulario(hoja);
    co_return resultado;
}
