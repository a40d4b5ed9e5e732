/*
 * Builds the three request forms of the balance page (top-up, plan, help) and opens each one as a
 * sheet that answers through a coroutine. A shared base lays out title, scrolling middle and
 * footer; each derived constructor fills the middle from top to bottom and then calls
 * cerrarCuerpo, which creates the error box and the buttons. Pressing the main button runs the
 * form's enviar, which checks the input, starts a request on the BillingProvider and leaves the
 * answer to esperarRespuesta: a refusal goes to the error box, a success ends the sheet through
 * the callback set by abrirFormularioDelSaldo. The buttons follow the provider's guardando() flag,
 * read again at each change it signals.
 */
#include "presentation/screens/saldo/saldo_sheets.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/decimal.h"
#include "core/utils/numeros.h"
#include "presentation/providers/billing_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <limits>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto kEsperaDeLaEstimacion = 350ms;
// In cents, like the presets and the minimum below. 2000 is 20 dollars and also one of the
// presets, so the form opens with that chip marked.
constexpr qint64 kRecargaInicial = 2000;
// One dollar. The top-up form requires it; the help form applies it when an amount was given. Both
// error texts spell the figure out, so they have to change with it.
constexpr qint64 kMinimoEnCentavos = 100;
// The same number serves as the chip's id, as the end of its object name and as the amount: 500
// becomes "500" and "recarga-chip-500", and is read back with toLongLong.
const qint64 kPresetsDeRecarga[] = {500, 1000, 2000, 5000};

// A typed amount in whole cents: none when the text is blank, no number, negative, or one whose
// cents do not fit.
std::optional<qint64> centavosTecleados(const QString& texto) {
    // Out of range arrives as an exception and is folded into the same empty result as unreadable
    // text, so callers have a single "no amount" case to handle.
    try {
        return leerCentavos(texto);
    } catch (const NumeroFueraDeRango&) {
        return std::nullopt;
    }
}

// What the three request forms share: a title with its cross, a scrolling middle, the error box
// and a footer of a cancel button and the main one, which shows "Enviando…" and rests while the
// holder writes.
class FormularioDelSaldo : public QWidget {
public:
    using Terminar = std::function<void(bool)>;

    // `clave` becomes the form's object name and the prefix of its parts, as in "recarga-cerrar".
    // When this constructor ends the footer is still empty and the error box is null; cerrarCuerpo
    // supplies them.
    FormularioDelSaldo(BillingProvider& billing, const QString& clave, const QString& titulo)
        : billing_(billing), clave_(clave) {
        setObjectName(clave);
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);

        auto* cabeza = new QHBoxLayout;
        cabeza->setContentsMargins(24, 16, 12, 8);
        QLabel* rotuloDelTitulo = rotulo(titulo, this);
        rotuloDelTitulo->setFont(
            AppTheme::of(this).textStyle(TextStyle::titleLarge, rotuloDelTitulo->font()));
        cabeza->addWidget(rotuloDelTitulo, 1);
        cruz_ =
            botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), clave + QStringLiteral("-cerrar"),
                         this, AppTheme::of(this).onSurfaceVariant);
        connect(cruz_, &QToolButton::clicked, this, [this] { terminar(false); });
        cabeza->addWidget(cruz_, 0, Qt::AlignTop);
        columna->addLayout(cabeza);

        // The fields of the middle have this canvas as parent, while the header and footer belong
        // to the form itself and so stay put when the middle scrolls.
        lienzo_ = new QWidget;
        cuerpo_ = new QVBoxLayout(lienzo_);
        cuerpo_->setContentsMargins(24, 4, 24, 16);
        cuerpo_->setSpacing(6);
        // The stretch factor gives spare height to the middle; header and footer keep their own.
        columna->addWidget(new DesplazableAMedida(lienzo_, this), 1);

        columna->addWidget(lineaDivisoria(this));
        pie_ = new QHBoxLayout;
        pie_->setContentsMargins(24, 12, 24, 16);
        pie_->setSpacing(8);
        pie_->addStretch();
        columna->addLayout(pie_);
        // With `this` as context the connection ends with the form, so a provider that lives
        // longer does not call into a deleted one.
        connect(&billing_, &SessionNotifier::changed, this, [this] { mostrarOcupado(); });
    }

    // To be set before the user can press anything: without a callback, terminar does nothing and
    // the buttons would not close the sheet.
    void alTerminar(Terminar terminar) { terminar_ = std::move(terminar); }

protected:
    // The error box and the footer, once the middle is built.
    void cerrarCuerpo(const QString& cancelar, const QString& principal, Icono glifo) {
        // Must come last in a derived constructor: the error box lands below whatever the middle
        // already holds, and ponerError dereferences error_ without a check.
        error_ = new CajaDeError(lienzo_);
        error_->setObjectName(clave_ + QStringLiteral("-error"));
        cuerpo_->addSpacing(4);
        cuerpo_->addWidget(error_);
        // Keeps the fields together at the top when the canvas is taller than they are.
        cuerpo_->addStretch();

        cancelar_ = new QPushButton(cancelar, this);
        cancelar_->setObjectName(clave_ + QStringLiteral("-cancelar"));
        cancelar_->setProperty("variante", QStringLiteral("text"));
        connect(cancelar_, &QPushButton::clicked, this, [this] { terminar(false); });
        pie_->addWidget(cancelar_);
        enviar_ = new QPushButton(this);
        enviar_->setObjectName(clave_ + QStringLiteral("-enviar"));
        enviar_->setProperty("variante", QStringLiteral("filled"));
        enviar_->setDefault(true);
        giro_ = giroEnBoton(enviar_, QSize(16, 4));
        // Text and glyph are kept because the busy state replaces both on the button;
        // mostrarOcupado restores them from here.
        textoDeEnviar_ = principal;
        glifo_ = glifo;
        // The returned task is dropped on purpose: a QCoro task starts at once and goes on running
        // without its handle.
        connect(enviar_, &QPushButton::clicked, this, [this] { enviar(); });
        pie_->addWidget(enviar_);
        // Gives the button its first text and icon, and leaves the three buttons disabled from the
        // start if the provider is already writing.
        mostrarOcupado();
    }

    // Each form's version follows one order: leave if a write is running, validate, copy the input
    // into locals, start the request, and hand it to esperarRespuesta.
    virtual QCoro::Task<void> enviar() = 0;

    // An empty optional withdraws the message; the forms pass it as soon as the user changes the
    // input the message may refer to.
    void ponerError(std::optional<QString> error) { error_->setTexto(error); }
    // A refusal stays in the error box with everything typed; a success ends the sheet. An
    // answer that comes once the sheet has gone changes nothing.
    QCoro::Task<void> esperarRespuesta(QCoro::Task<std::optional<QString>> peticion) {
        // Taken before the suspension, because the form can be destroyed while the request is
        // under way. After the co_await no member may be touched until this pointer has been
        // checked.
        const QPointer<FormularioDelSaldo> vivo(this);
        // The result is the reason for a refusal; an empty optional means the request went
        // through.
        const std::optional<QString> error = co_await std::move(peticion);
        if (!vivo) {
            co_return;
        }
        if (error) {
            ponerError(error);
        } else {
            terminar(true);
        }
    }

    // A field's label, the field and what goes under it.
    void campoConEtiqueta(const QString& etiqueta, QWidget* campo) {
        // The canvas is filled in call order, so a note that belongs under the field is added
        // right after this call.
        cuerpo_->addSpacing(8);
        cuerpo_->addWidget(etiquetaDeCampo(etiqueta, lienzo_));
        // The visible label is a separate widget, so a screen reader gets the field's name from
        // here.
        campo->setAccessibleName(etiqueta);
        cuerpo_->addWidget(campo);
    }

    // Accepts any text: the input hint suggests a keyboard but filters nothing. Reading and
    // refusing are left to centavosTecleados and to each form's enviar.
    QLineEdit* campoDeMonto(const QString& sugerencia) {
        auto* campo = new QLineEdit(lienzo_);
        campo->setPlaceholderText(sugerencia);
        campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        ponerPrefijo(campo, QStringLiteral("$ "));
        return campo;
    }

    // The cross and the cancel button pass false, a request that went through passes true.
    void terminar(bool hecho) {
        if (terminar_) {
            terminar_(hecho);
        }
    }

    // Borrowed, not owned: the provider has to outlive the form.
    BillingProvider& billing_;
    QString clave_;
    QWidget* lienzo_ = nullptr;
    QVBoxLayout* cuerpo_ = nullptr;

private:
    // Reads the provider's flag instead of keeping one per form, so the buttons reflect its real
    // state. Cancel and cross rest too: the sheet is not dismissible otherwise, so it stays open
    // to show a refusal.
    void mostrarOcupado() {
        // The changed signal is connected in the constructor, before cerrarCuerpo has made the
        // buttons.
        if (!enviar_) {
            return;
        }
        const bool ocupado = billing_.guardando();
        enviar_->setText(ocupado ? QStringLiteral("Enviando…") : textoDeEnviar_);
        enviar_->setIcon(ocupado ? QIcon() : icono(glifo_, AppTheme::of(this).onPrimary));
        giro_->setVisible(ocupado);
        habilitarConSuFoco(enviar_, !ocupado);
        habilitarConSuFoco(cancelar_, !ocupado);
        habilitarConSuFoco(cruz_, !ocupado);
    }

    Terminar terminar_;
    QHBoxLayout* pie_ = nullptr;
    CajaDeError* error_ = nullptr;
    QToolButton* cruz_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* enviar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    QString textoDeEnviar_;
    Icono glifo_ = Icono::enviar;
};

// The amount lives in montoCentavos_, whether it came from a chip or from the field. Both go
// through cambiarMonto, which clears the error, redraws the summary and schedules a new estimate;
// the answer is stored in lineas_ and desglose_ and the summary is drawn again from them.
class FormularioDeRecarga final : public FormularioDelSaldo {
public:
    FormularioDeRecarga(BillingProvider& billing, Clock& reloj)
        : FormularioDelSaldo(billing, QStringLiteral("recarga"), QStringLiteral("Recargar saldo")),
          reloj_(reloj) {
        cuerpo_->addWidget(etiquetaDeCampo(QStringLiteral("¿Cuánto quieres recargar?"), lienzo_));
        QList<Opcion> opciones;
        for (const qint64 preset : kPresetsDeRecarga) {
            opciones.append({QString::number(preset), saldo::dolaresDeCentavos(preset),
                             QStringLiteral("recarga-chip-") + QString::number(preset)});
        }
        chips_ = new ChoiceChips(opciones, false, lienzo_);
        chips_->partirEnLineas();
        connect(chips_, &ChoiceChips::seleccionCambiada, this,
                [this](const QString& valor) { elegirPreset(valor.toLongLong()); });
        cuerpo_->addWidget(chips_);

        monto_ = campoDeMonto(QStringLiteral("35"));
        monto_->setObjectName(QStringLiteral("recarga-monto"));
        campoConEtiqueta(QStringLiteral("U otra cantidad"), monto_);
        // textEdited reports the user's typing, not changes made by code. With textChanged, the
        // clear() in elegirPreset would pass through alTeclear and set the amount to 0 before the
        // preset is stored.
        connect(monto_, &QLineEdit::textEdited, this, [this] { alTeclear(); });

        cuerpo_->addSpacing(8);
        auto* resumen = new QFrame(lienzo_);
        resumen->setObjectName(QStringLiteral("recarga-resumen"));
        resumen->setProperty("rol", QStringLiteral("caja-tenida"));
        resumen_ = new QVBoxLayout(resumen);
        resumen_->setContentsMargins(14, 12, 14, 12);
        resumen_->setSpacing(6);
        cuerpo_->addWidget(resumen);

        referencia_ = campoDeVariasLineas(1, 2, 500, lienzo_);
        referencia_->setObjectName(QStringLiteral("recarga-referencia"));
        campoConEtiqueta(QStringLiteral("Referencia del pago (opcional)"), referencia_);
        cuerpo_->addWidget(
            notaPequena(QStringLiteral("Número de transferencia, banco, la hora…"), lienzo_));
        cuerpo_->addSpacing(8);
        cuerpo_->addWidget(rotulo(QStringLiteral("Esto avisa de que has pagado; no cobra nada. El "
                                                 "saldo entra en cuanto comprobemos la "
                                                 "transferencia."),
                                  lienzo_, "apagado"));
        cerrarCuerpo(QStringLiteral("Cancelar"), QStringLiteral("Ya pagué"), Icono::visto);
        // Needs the chips, the amount field and the summary's layout, which is why it runs once
        // all of them exist. No estimate is held yet, so the first drawing shows the title for 20
        // dollars and the progress bar.
        mostrarResumen();
        // Once 350 ms after it opens, for the first amount.
        programarEstimacion();
    }

private:
    // Emptying the field is no typing: textEdited stays quiet.
    void elegirPreset(qint64 preset) {
        // Clearing comes first because mostrarResumen marks a chip only while the field is blank.
        // With "35" typed and the 50 dollar chip pressed, the field empties, the amount becomes
        // 5000 and that chip is marked.
        monto_->clear();
        cambiarMonto(preset);
    }

    // Text without a usable amount counts as 0: the title then asks for a quantity, estimar asks
    // nothing, and enviar refuses it as below the minimum.
    void alTeclear() { cambiarMonto(centavosTecleados(monto_->text()).value_or(0)); }

    void cambiarMonto(qint64 monto) {
        // Stored before the other steps, since the summary reads it now and the estimate reads it
        // when the wait ends.
        montoCentavos_ = monto;
        ponerError(std::nullopt);
        mostrarResumen();
        programarEstimacion();
    }

    void programarEstimacion() {
        // The form holds one handle, overwritten at each change. The callback takes no amount with
        // it: estimar reads the one in force when the wait is over.
        temporizador_ = reloj_.singleShot(kEsperaDeLaEstimacion, this, [this] { estimar(); });
    }

    QCoro::Task<void> estimar() {
        // This copy identifies the question: the user can change montoCentavos_ while the answer
        // is on its way.
        const qint64 monto = montoCentavos_;
        if (monto <= 0) {
            co_return;
        }
        const QPointer<FormularioDeRecarga> vivo(this);
        BillingProvider& billing = billing_;
        const std::optional<EstimacionDeRecarga> estimada = co_await billing.estimar(monto);
        // An answer for another amount than the one now in the sheet would show what that
        // amount buys under this title.
        if (!vivo || monto != montoCentavos_) {
            co_return;
        }
        lineas_ = estimada ? estimada->estimaciones : std::vector<Estimacion>{};
        desglose_ = estimada ? std::optional(estimada->desglose) : std::nullopt;
        mostrarResumen();
    }

    // Draws the whole summary again from the current amount and the last stored estimate, instead
    // of patching labels. Whoever changes one of those values calls this afterwards.
    void mostrarResumen() {
        // A typed amount marks no chip even when it equals a preset: "20" gives 2000 cents, but
        // the field is not blank.
        const bool libre = monto_->text().isEmpty();
        bool alguno = false;
        for (const qint64 preset : kPresetsDeRecarga) {
            if (libre && preset == montoCentavos_) {
                chips_->setSeleccion(QString::number(preset));
                alguno = true;
            }
        }
        if (!alguno) {
            chips_->setSeleccion(QString());
        }

        // Built complete and without a parent, then exchanged for the piece on show at the end of
        // the method.
        auto* nuevo = new QWidget;
        auto* columna = new QVBoxLayout(nuevo);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(6);
        QLabel* titulo = tituloDeTarjeta(
            montoCentavos_ <= 0
                ? QStringLiteral("Escribe una cantidad")
                : saldo::dolaresDeCentavos(montoCentavos_) + QStringLiteral(" te alcanzan para"),
            nuevo);
        titulo->setObjectName(QStringLiteral("recarga-titulo"));
        columna->addWidget(titulo);
        // The split is of interest only when there is tax; with none, the rows would repeat the
        // title's amount. These figures are formatted with saldo::dolares, while amounts in cents
        // use dolaresDeCentavos; the two are not interchangeable.
        if (desglose_ && desglose_->impuesto > 0) {
            auto* desglose = new QWidget(nuevo);
            desglose->setObjectName(QStringLiteral("recarga-desglose"));
            auto* filas = new QVBoxLayout(desglose);
            filas->setContentsMargins(0, 0, 0, 0);
            filas->setSpacing(4);
            fila(filas, rotulo(QStringLiteral("Saldo para tus mensajes"), desglose),
                 saldo::dolares(desglose_->subtotal), desglose);
            fila(filas, rotulo(desglose_->etiqueta, desglose), saldo::dolares(desglose_->impuesto),
                 desglose);
            QLabel* total =
                fila(filas, etiquetaDeCampo(QStringLiteral("Total que pagas"), desglose),
                     saldo::dolares(desglose_->totalMicros), desglose);
            total->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, total->font()));
            filas->addWidget(notaPequena(
                QStringLiteral("El impuesto ya está incluido en el precio."), desglose));
            filas->addWidget(lineaDivisoria(desglose));
            columna->addWidget(desglose);
        }
        if (lineas_.empty() && montoCentavos_ > 0) {
            auto* giro = new QProgressBar(nuevo);
            giro->setObjectName(QStringLiteral("recarga-cargando"));
            // A range of 0 to 0 turns a Qt progress bar into a busy indicator without a
            // percentage.
            giro->setRange(0, 0);
            giro->setTextVisible(false);
            giro->setFixedSize(120, 4);
            columna->addWidget(giro);
        }
        // Counts the rows shown, not the estimates received: if the second of three has micros 0,
        // the remaining two are named "recarga-linea-0" and "recarga-linea-1".
        int i = 0;
        for (const Estimacion& linea : lineas_) {
            if (linea.micros == 0) {
                continue;
            }
            // An estimate without a message count is shown in words; one with a count gets "~"
            // because it is approximate.
            QLabel* derecha =
                fila(columna, rotulo(linea.label, nuevo),
                     linea.mensajes ? QStringLiteral("~") + QString::number(*linea.mensajes)
                                    : QStringLiteral("Los que hagan falta"),
                     nuevo);
            derecha->setObjectName(QStringLiteral("recarga-linea-") + QString::number(i++));
        }
        columna->addWidget(notaPequena(
            QStringLiteral("Son cifras aproximadas: el cobro real lo hace Meta, y sus tarifas "
                           "cambian. Las fotos y los PDF cuestan lo mismo que el texto. Al "
                           "confirmarse la recarga te llega un comprobante en PDF con el "
                           "desglose."),
            nuevo));
        // The returned pointer is kept so that the next drawing knows which piece to replace.
        piezaDelResumen_ = reemplazarPieza(resumen_, piezaDelResumen_, nuevo);
    }

    // A row of `izquierda` and a figure at its end; gives the figure.
    static QLabel* fila(QVBoxLayout* columna, QLabel* izquierda, const QString& cifra,
                        QWidget* parent) {
        // The left label takes the free width and the figure does not wrap, so long texts break on
        // the left while the figures stay aligned at the end. `izquierda` comes already made by
        // the caller; `parent` is for the figure.
        auto* enFila = new QHBoxLayout;
        enFila->setSpacing(12);
        enFila->addWidget(izquierda, 1);
        QLabel* derecha = rotulo(cifra, parent);
        derecha->setWordWrap(false);
        enFila->addWidget(derecha, 0, Qt::AlignVCenter);
        columna->addLayout(enFila);
        return derecha;
    }

    QCoro::Task<void> enviar() override {
        // Backs up the disabled button: while the provider is writing, a second call starts
        // nothing.
        if (billing_.guardando()) {
            co_return;
        }
        // 99 is refused and 100 passes. The 0 that stands for blank or unreadable text is refused
        // here as well.
        if (montoCentavos_ < kMinimoEnCentavos) {
            ponerError(QStringLiteral("La recarga mínima es de 1 dólar."));
            co_return;
        }
        const qint64 monto = montoCentavos_;
        const QString referencia = referencia_->toPlainText();
        QCoro::Task<std::optional<QString>> peticion = billing_.pedirRecarga(monto, referencia);
        co_await esperarRespuesta(std::move(peticion));
    }

    Clock& reloj_;
    // The amount in force, in cents; 0 means there is none.
    qint64 montoCentavos_ = kRecargaInicial;
    // Answer to the last accepted estimate, together with desglose_. Both are written in estimar
    // and drawn in mostrarResumen.
    std::vector<Estimacion> lineas_;
    std::optional<Desglose> desglose_;
    TimerHandle temporizador_;
    ChoiceChips* chips_ = nullptr;
    QLineEdit* monto_ = nullptr;
    QPlainTextEdit* referencia_ = nullptr;
    QVBoxLayout* resumen_ = nullptr;
    // The widget now inside resumen_; null until the first drawing.
    QWidget* piezaDelResumen_ = nullptr;
};

// The plan request carries just an optional note, so nothing is validated locally and a blank note
// is sent as an empty text.
class FormularioDeContratar final : public FormularioDelSaldo {
public:
    explicit FormularioDeContratar(BillingProvider& billing)
        : FormularioDelSaldo(billing, QStringLiteral("contratar"),
                             QStringLiteral("Quiero el bot")) {
        cuerpo_->addWidget(rotulo(QStringLiteral("Nos llega tu aviso y te escribimos para arreglar "
                                                 "el pago. En cuanto esté, tu bot empieza a "
                                                 "contestar."),
                                  lienzo_));
        nota_ = campoDeVariasLineas(1, 4, 2000, lienzo_);
        nota_->setObjectName(QStringLiteral("contratar-nota"));
        nota_->setPlaceholderText(QStringLiteral(
            "Qué vendes, cuánta gente te escribe al día, por dónde prefieres pagarnos…"));
        campoConEtiqueta(QStringLiteral("Cuéntanos de tu negocio (opcional)"), nota_);
        connect(nota_, &QPlainTextEdit::textChanged, this, [this] { ponerError(std::nullopt); });
        cuerpo_->addSpacing(8);
        cuerpo_->addWidget(
            avisoAmbar(QStringLiteral("Esto no cobra nada ahora. Y pase lo que pase, "
                                      "tus Estados siguen funcionando gratis."),
                       QStringLiteral("contratar-aviso"), lienzo_));
        cerrarCuerpo(QStringLiteral("Ahora no"), QStringLiteral("Enviar solicitud"), Icono::enviar);
        // Waits for the event loop, because at this point the form has not been placed in a sheet
        // or shown. With the field as context, the call is dropped if the field is destroyed
        // first.
        QTimer::singleShot(0, nota_, [nota = nota_] { nota->setFocus(); });
    }

private:
    QCoro::Task<void> enviar() override {
        if (billing_.guardando()) {
            co_return;
        }
        const QString nota = nota_->toPlainText();
        QCoro::Task<std::optional<QString>> peticion = billing_.pedirPlan(nota);
        co_await esperarRespuesta(std::move(peticion));
    }

    QPlainTextEdit* nota_ = nullptr;
};

// Here the amount is optional, unlike in the top-up form: a blank field is a valid request without
// a figure, and an amount is checked only when there is one.
class FormularioDeAyuda final : public FormularioDelSaldo {
public:
    explicit FormularioDeAyuda(BillingProvider& billing)
        : FormularioDelSaldo(billing, QStringLiteral("ayuda"),
                             QStringLiteral("Que lo lleven ustedes")) {
        cuerpo_->addWidget(rotulo(QStringLiteral("Los mensajes de WhatsApp los cobra Meta con "
                                                 "tarjeta internacional. Si no tienes una, "
                                                 "podemos llevar nosotros esa cuenta y cobrártelo "
                                                 "aparte."),
                                  lienzo_));
        monto_ = campoDeMonto(QStringLiteral("20"));
        monto_->setObjectName(QStringLiteral("ayuda-monto"));
        campoConEtiqueta(QStringLiteral("¿Cuánto necesitas? (opcional)"), monto_);
        cuerpo_->addWidget(
            notaPequena(QStringLiteral("Déjalo en blanco si solo quieres preguntar."), lienzo_));
        // This form never changes the field from code, so textChanged serves to withdraw the
        // message as soon as the amount is touched.
        connect(monto_, &QLineEdit::textChanged, this, [this] { ponerError(std::nullopt); });
        nota_ = campoDeVariasLineas(1, 3, 2000, lienzo_);
        nota_->setObjectName(QStringLiteral("ayuda-nota"));
        nota_->setPlaceholderText(QStringLiteral("Cómo prefieres pagarnos, cuándo lo necesitas…"));
        campoConEtiqueta(QStringLiteral("Cuéntanos (opcional)"), nota_);
        cuerpo_->addSpacing(8);
        cuerpo_->addWidget(avisoAmbar(
            QStringLiteral("Esto no cambia nada todavía: nos llega tu aviso y te escribimos para "
                           "arreglarlo contigo. Tu bot sigue funcionando igual mientras tanto."),
            QStringLiteral("ayuda-aviso"), lienzo_));
        cerrarCuerpo(QStringLiteral("Cancelar"), QStringLiteral("Enviar"), Icono::enviar);
    }

private:
    QCoro::Task<void> enviar() override {
        if (billing_.guardando()) {
            co_return;
        }
        const QString texto = monto_->text();
        // Keeps the empty optional instead of turning it into 0, so the provider can tell "no
        // amount given" from an amount.
        const std::optional<qint64> monto = centavosTecleados(texto);
        // A negative number is an amount below the minimum too, not a missing one.
        bool negativo = false;
        // centavosTecleados gives the same empty result for "-5" as for a blank field, so the sign
        // is looked up in a second reading. Without it, "-5" would be sent as a request with no
        // amount.
        try {
            const std::optional<Decimal> numero = Decimal::leer(texto);
            negativo = numero && numero->negativo();
        } catch (const NumeroFueraDeRango&) {
        }
        // "0,50" is 50 cents and is refused, "1" is 100 and passes, and a blank field passes
        // without an amount. Testing `monto` first protects the dereference.
        if ((monto && *monto < kMinimoEnCentavos) || negativo) {
            ponerError(QStringLiteral("Si pones cantidad, que sea de 1 dólar o más."));
            co_return;
        }
        const QString nota = nota_->toPlainText();
        QCoro::Task<std::optional<QString>> peticion = billing_.pedirAyuda(monto, nota);
        co_await esperarRespuesta(std::move(peticion));
    }

    QLineEdit* monto_ = nullptr;
    QPlainTextEdit* nota_ = nullptr;
};

// Common opening for the three forms. The result is what the form passed to terminar, or none if
// the sheet ended without it. `altoMaximo` limits the height of the sheet and `altoEnMovil` is the
// factor used for it on a phone.
QCoro::Task<std::optional<bool>> abrirFormularioDelSaldo(QWidget* contexto,
                                                         FormularioDelSaldo* formulario,
                                                         int altoMaximo, double altoEnMovil) {
    auto* hoja = new AppSheet(contexto, formulario,
                              // A sheet that sends a request closes only through its own buttons,
                              // which rest while it is on its way.
                              SheetOptions{.maxWidth = 520,
                                           .maxHeight = altoMaximo,
                                           .mobileHeightFactor = altoEnMovil,
                                           .dismissible = false});
    // Derived from the form's name: the top-up sheet is "hoja-recarga".
    hoja->setObjectName(QStringLiteral("hoja-") + formulario->objectName());
    // Installed before the sheet opens, so the first press already finds it. The raw pointer is
    // valid whenever this runs, as the callback is stored in the very form it captures.
    formulario->alTerminar(
        [formulario](bool hecho) { terminarHojaDeFormulario(formulario, hecho); });
    const std::optional<bool> hecho = co_await abrirHojaDeFormulario(hoja);
    co_return hecho;
}

}  // namespace

// `billing` and `reloj` are kept by reference across the suspension, so both must live until the
// returned task finishes.
QCoro::Task<std::optional<bool>> showRecargaSheet(QWidget* contexto, BillingProvider& billing,
                                                  Clock& reloj) {
    auto* formulario = new FormularioDeRecarga(billing, reloj);
    const std::optional<bool> hecho =
        co_await abrirFormularioDelSaldo(contexto, formulario, 720, 0.92);
    co_return hecho;
}

// `billing` has to live until the task finishes. This sheet gets the lowest height limit of the
// three, as its form has a single field.
QCoro::Task<std::optional<bool>> showContratarSheet(QWidget* contexto, BillingProvider& billing) {
    auto* formulario = new FormularioDeContratar(billing);
    const std::optional<bool> hecho =
        co_await abrirFormularioDelSaldo(contexto, formulario, 640, 0.85);
    co_return hecho;
}

// `billing` has to live until the task finishes, since the form goes on using it while the sheet
// is open.
QCoro::Task<std::optional<bool>> showAyudaSheet(QWidget* contexto, BillingProvider& billing) {
    auto* formulario = new FormularioDeAyuda(billing);
    const std::optional<bool> hecho =
        co_await abrirFormularioDelSaldo(contexto, formulario, 700, 0.90);
    co_return hecho;
}
