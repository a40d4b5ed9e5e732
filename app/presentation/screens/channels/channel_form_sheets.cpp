/*
 * Builds the four sheets that ask for the credentials of WhatsApp, Facebook, Instagram and
 * Telegram and hand them to the ChannelProvider. The checks in the comprobar namespace return an
 * error message, or nullopt when the text is acceptable. HojaDeCanal holds the shared frame and
 * the submit logic; a subclass constructor adds its fields and ends with rematar(), and its
 * conectar() reads them back by index. A submit runs the checks, awaits conectar(), then either
 * shows the failure or reports success through the callback that abrirHoja() installed. The busy
 * state is read from the provider, so the buttons follow its changed signal and not the sheet's
 * own progress.
 */
#include "presentation/screens/channels/channel_form_sheets.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Matches 5 to 25 ASCII digits over the whole text: "1234" fails, "12345" passes. Spaces are
// rejected too, so callers trim first.
bool soloDigitos(const QString& texto) {
    static const QRegularExpression digitos(QStringLiteral("^[0-9]{5,25}$"));
    return digitos.match(texto).hasMatch();
}

// Turns a failed condition into the message to show; nullopt means the check passed. Messages
// contain accents, hence the UTF-8 conversion.
std::optional<QString> si(bool falla, const char* mensaje) {
    return falla ? std::optional(QString::fromUtf8(mensaje)) : std::nullopt;
}

}  // namespace

namespace comprobar {

// A blank text would fail the digit check as well, so it is tested first to get its own message.
std::optional<QString> idDelNumero(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) {
        return QStringLiteral("Obligatorio");
    }
    return si(!soloDigitos(t), "Son solo dígitos, sin espacios ni el signo +");
}

// The length is taken after trimming: 19 characters fail and 20 pass. A blank field counts as 0
// and gets the same message.
std::optional<QString> tokenDeWhatsApp(const QString& texto) {
    return si(texto.trimmed().size() < 20, "Ese token parece demasiado corto");
}

std::optional<QString> secretoDeWhatsApp(const QString& texto) {
    return si(texto.trimmed().size() < 16, "Ese secreto parece incompleto");
}

// Blank is accepted because this id is optional; once something is typed it must pass the same
// digit rule as the number id.
std::optional<QString> idDeLaCuentaDeWhatsApp(const QString& texto) {
    const QString t = texto.trimmed();
    return si(!t.isEmpty() && !soloDigitos(t), "Son solo dígitos, sin espacios");
}

// This is a length check and nothing more, so a blank field and a 49-character text both get the
// "missing" message.
std::optional<QString> tokenDeLaPagina(const QString& texto) {
    return si(texto.trimmed().size() < 50, "Falta el token");
}

// With opcional set, a blank text passes before the digit rule is reached. Without it, blank fails
// that rule and gets the same message as a text with letters.
std::optional<QString> idDeMeta(const QString& texto, bool opcional) {
    const QString t = texto.trimmed();
    if (opcional && t.isEmpty()) {
        return std::nullopt;
    }
    return si(!soloDigitos(t), "El id son solo números");
}

std::optional<QString> secretoDeLaApp(const QString& texto) {
    return si(texto.trimmed().size() < 10, "Falta el secreto de la app");
}

// Expects 5 to 20 digits, a colon, then at least 30 letters, digits, underscores or hyphens.
// "123456789:" followed by 29 such characters fails; one more and it passes.
std::optional<QString> tokenDeTelegram(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^[0-9]{5,20}:[A-Za-z0-9_-]{30,}$"));
    const QString t = texto.trimmed();
    if (t.isEmpty()) {
        return QStringLiteral("Obligatorio");
    }
    return si(!forma.match(t).hasMatch(), "Un número, dos puntos y una cadena larga de letras");
}

}  // namespace comprobar

namespace {

using Comprobacion = std::function<std::optional<QString>(const QString&)>;

// What a sheet's field is made of.
struct DatosDeCampo {
    // Suffix for the object names of the edit, its error line and its eye button. The initialisers
    // below use designated names, so they must follow the order in which these members are
    // declared; the ones left out keep their defaults.
    const char* clave = "";
    QString etiqueta = {};
    QString leyenda = {};
    QString pista = {};
    std::optional<Icono> glifo = {};
    bool numerico = false;
    bool secreto = false;
    // guardar() calls this without testing whether it is set, so each field has to supply one,
    // even an optional field.
    Comprobacion comprobar;
};

// Links an edit to its error line and its check, so guardar() can validate the fields in one loop.
// The pointers do not own: both widgets belong to the form's canvas.
struct CampoDeCanal {
    QLineEdit* campo;
    QLabel* error;
    Comprobacion comprobar;
};

// How a sheet submits.
enum class Pie {
    // A divider, then "Cancelar" and the submit button at the end of a footer row.
    conCancelar,
    // A full-width submit button at the end of the form.
    anchoCompleto,
};

// Sets no colours itself; it tags the frame with the "rol" property and leaves the look to
// whatever styles that role.
QFrame* cajaClara(QWidget* parent) {
    auto* caja = new QFrame(parent);
    caja->setProperty("rol", QStringLiteral("banda"));
    return caja;
}

// The number of a step on a filled circle of the primary colour.
QLabel* numeroEnCirculo(int numero, QWidget* parent) {
    const AppTheme& tema = AppTheme::of(parent);
    constexpr int kLado = 22;
    // The pixmap is allocated in device pixels and then told its ratio, so the painting below
    // stays in logical units. At a scale of 2 it is 44 by 44 pixels, yet the circle is still drawn
    // from 0 to 22 and comes out sharp.
    const qreal escala = parent->devicePixelRatioF();
    QPixmap lienzo(QSize(kLado, kLado) * escala);
    lienzo.setDevicePixelRatio(escala);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tema.primary);
    p.drawEllipse(QRectF(0, 0, kLado, kLado));
    QFont letra = parent->font();
    letra.setPixelSize(12);
    letra.setWeight(QFont::Bold);
    p.setFont(letra);
    p.setPen(tema.onPrimary);
    p.drawText(QRectF(0, 0, kLado, kLado), Qt::AlignCenter, QString::number(numero));
    // Painting has to be finished before the label takes its copy of the pixmap.
    p.end();
    auto* label = new QLabel(parent);
    label->setPixmap(lienzo);
    label->setFixedSize(kLado, kLado);
    return label;
}

// Shared caption for the app secret field, which anadirCamposDeLaPagina() adds to the Facebook and
// Instagram forms.
const QString kLeyendaDelSecreto = QStringLiteral(
    "Configuración → Básica, en tu app de Meta. Sirve para comprobar que los mensajes vienen de "
    "ellos y no de alguien que adivinó la dirección.");

// The shared frame of the four sheets: a title with the cross, the scrolling form, the submit
// controls. A subclass fills cuerpo() and says what the submit sends.
class HojaDeCanal : public QWidget {
public:
    using Terminar = std::function<void(bool)>;

    // Builds the frame with an empty form. The subclass constructor runs afterwards, adds its
    // fields through cuerpo() and must finish with rematar(). The object names come from clave(),
    // which needs canal_ to be set already, as it is by the initialiser list.
    HojaDeCanal(ChannelProvider& canales, const char* canal, const QString& titulo, Pie pie,
                QString textoOcupado)
        : canales_(canales),
          canal_(QString::fromLatin1(canal)),
          pie_(pie),
          textoOcupado_(std::move(textoOcupado)) {
        setObjectName(QStringLiteral("form-") + canal_);
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);

        auto* cabeza = new QHBoxLayout;
        cabeza->setContentsMargins(24, 16, 12, 8);
        QLabel* rotuloDelTitulo = rotulo(titulo, this);
        rotuloDelTitulo->setObjectName(clave("titulo"));
        rotuloDelTitulo->setFont(
            AppTheme::of(this).textStyle(TextStyle::titleLarge, rotuloDelTitulo->font()));
        cabeza->addWidget(rotuloDelTitulo, 1);
        QToolButton* cruz = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"), clave("cerrar"),
                                         this, AppTheme::of(this).onSurfaceVariant);
        // The cross stays enabled during a submission, unlike "Cancelar", so the user can dismiss
        // the sheet while guardar() is still waiting for an answer.
        connect(cruz, &QToolButton::clicked, this, [this] { terminar(false); });
        cabeza->addWidget(cruz, 0, Qt::AlignTop);
        columna->addLayout(cabeza);

        // The layout is installed on this canvas, so cuerpo_->parentWidget() gives the canvas
        // back; the helpers and subclasses use that as the parent for what they add.
        auto* lienzo = new QWidget;
        cuerpo_ = new QVBoxLayout(lienzo);
        cuerpo_->setContentsMargins(24, 4, 24, 20);
        cuerpo_->setSpacing(6);
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        // Created for both footers, but with anchoCompleto it sits in no layout until rematar()
        // puts it below the fields.
        enviar_ = new QPushButton(QStringLiteral("Conectar"), this);
        enviar_->setObjectName(clave("conectar"));
        enviar_->setProperty("variante", QStringLiteral("filled"));
        enviar_->setDefault(true);
        // The Task returned by guardar() is dropped on purpose: a QCoro task starts running at
        // once and carries on without its handle.
        connect(enviar_, &QPushButton::clicked, this, [this] { guardar(); });
        if (pie_ == Pie::conCancelar) {
            auto* divisor = new QFrame(this);
            divisor->setProperty("rol", QStringLiteral("divisor"));
            columna->addWidget(divisor);
            auto* fila = new QHBoxLayout;
            fila->setContentsMargins(24, 12, 24, 16);
            fila->addStretch();
            cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
            cancelar_->setObjectName(clave("cancelar"));
            cancelar_->setProperty("variante", QStringLiteral("text"));
            connect(cancelar_, &QPushButton::clicked, this, [this] { terminar(false); });
            fila->addWidget(cancelar_);
            enviar_->setIcon(icono(Icono::visto, AppTheme::of(this).onPrimary));
            // The progress bar exists with this footer alone. With the full-width button giro_
            // stays null and the changed caption is what shows the wait.
            giro_ = giroEnBoton(enviar_, QSize(16, 4));
            fila->addWidget(enviar_);
            columna->addLayout(fila);
        }
        // Using this as the context object ends the connection when the sheet is destroyed, so the
        // lambda cannot run on a dead sheet.
        connect(&canales_, &SessionNotifier::changed, this, [this] { mostrarOcupado(); });
    }

    // What is typed leaves with the sheet.
    ~HojaDeCanal() override {
        // The edits are child widgets, deleted by the QWidget base destructor after this body has
        // run, so the stored pointers are still good here.
        for (const CampoDeCanal& c : campos_) {
            c.campo->clear();
        }
    }

    // Sets who is told of the outcome: true after a successful connection, false when the user
    // cancels or closes. Until it is set, terminar() does nothing.
    void alTerminar(Terminar terminar) { terminar_ = std::move(terminar); }

    // Builds the rest once the subclass has filled the form.
    void rematar() {
        // Must be the last call of a subclass constructor: the button is appended after whatever
        // is in the form, so a field added later would land below it.
        if (pie_ == Pie::anchoCompleto) {
            cuerpo_->addSpacing(10);
            cuerpo_->addWidget(enviar_);
        }
        cuerpo_->addStretch();
        // Sets the first state of the buttons, since the provider may already be busy when the
        // sheet is built and no changed signal would have told this sheet.
        mostrarOcupado();
    }

protected:
    // Builds the object name of a part: the Telegram token field becomes "form-telegram-token",
    // and its error line adds "-error" to that.
    QString clave(const char* parte) const {
        return QStringLiteral("form-%1-%2").arg(canal_, QString::fromLatin1(parte));
    }

    QVBoxLayout* cuerpo() const { return cuerpo_; }
    ChannelProvider& canales() const { return canales_; }
    // The index is the position of the anadirCampo() call, starting at 0. Reordering the fields of
    // a form therefore means changing its conectar() too, or values are sent under the wrong
    // parameter. An index past the end throws.
    QLineEdit* campo(std::size_t i) const { return campos_.at(i).campo; }

    // Stacks the label, the edit, its error line and an optional caption, then registers the field
    // so that guardar() checks it and campo() finds it. The edit is returned for callers that want
    // to focus it or listen to it.
    QLineEdit* anadirCampo(const DatosDeCampo& datos, int lineasDeLeyenda = 3) {
        QWidget* lienzo = cuerpo_->parentWidget();
        const AppTheme& tema = AppTheme::of(this);
        cuerpo_->addSpacing(8);
        QLabel* etiqueta = rotulo(datos.etiqueta, lienzo);
        QFont negrita = etiqueta->font();
        negrita.setWeight(QFont::DemiBold);
        etiqueta->setFont(negrita);
        cuerpo_->addWidget(etiqueta);
        auto* campo = new QLineEdit(lienzo);
        campo->setObjectName(clave(datos.clave));
        campo->setAccessibleName(datos.etiqueta);
        campo->setPlaceholderText(datos.pista);
        // This is a hint for on-screen keyboards and does not stop letters from being typed or
        // pasted; the field's check does that on submit.
        if (datos.numerico) {
            campo->setInputMethodHints(Qt::ImhDigitsOnly);
        }
        if (datos.glifo) {
            campo->addAction(icono(*datos.glifo, tema.onSurfaceVariant),
                             QLineEdit::LeadingPosition);
        }
        if (datos.secreto) {
            // The flags are added to the existing ones, because a plain set would drop the digits
            // hint of a field that is both numeric and secret.
            campo->setInputMethodHints(campo->inputMethodHints() | Qt::ImhSensitiveData |
                                       Qt::ImhNoPredictiveText);
            ojoDeSecreto(campo, clave(datos.clave) + QStringLiteral("-ver"));
        }
        cuerpo_->addWidget(campo);
        QLabel* error = lineaDeError(lienzo);
        error->setObjectName(clave(datos.clave) + QStringLiteral("-error"));
        cuerpo_->addWidget(error);
        if (!datos.leyenda.isEmpty()) {
            // The caption's height is capped at lineasDeLeyenda lines plus 2 pixels: with a line
            // spacing of 16 and the default of 3 lines, 16 * 3 + 2 = 50.
            QLabel* leyenda = notaPequena(datos.leyenda, lienzo);
            // Long captions are cut at their line count, as a form's helper text.
            leyenda->setMaximumHeight(leyenda->fontMetrics().lineSpacing() * lineasDeLeyenda + 2);
            cuerpo_->addWidget(leyenda);
        }
        // The check is copied, since datos is usually a temporary that is gone once the call ends.
        campos_.push_back(CampoDeCanal{campo, error, datos.comprobar});
        return campo;
    }

    // A Facebook page's token, id and app secret, in that order.
    void anadirCamposDeLaPagina(const QString& leyendaDelToken, const QString& leyendaDelId) {
        // These three take the next free indices. Both callers add them first, so the token is
        // campo(0), the page id campo(1) and the secret campo(2).
        anadirCampo({.clave = "token",
                     .etiqueta = QStringLiteral("Token de la página"),
                     .leyenda = leyendaDelToken,
                     .secreto = true,
                     .comprobar = comprobar::tokenDeLaPagina});
        // idDeMeta() has a second parameter, and a std::function cannot make use of a default
        // argument, so a lambda wraps the call.
        anadirCampo({.clave = "pagina",
                     .etiqueta = QStringLiteral("ID de la página"),
                     .leyenda = leyendaDelId,
                     .numerico = true,
                     .comprobar = [](const QString& t) {
                         return comprobar::idDeMeta(t);
                     }});
        anadirCampo({.clave = "secreto",
                     .etiqueta = QStringLiteral("Secreto de la app"),
                     .leyenda = kLeyendaDelSecreto,
                     .secreto = true,
                     .comprobar = comprobar::secretoDeLaApp});
    }

    // The error box under the fields (not the WhatsApp sheet, whose failures go to the bar).
    CajaDeError* anadirCajaDeError() {
        cuerpo_->addSpacing(8);
        // Creating the box also picks where failures go: guardar() writes them here when caja_ is
        // set and falls back to the snack bar when it is null.
        caja_ = new CajaDeError(cuerpo_->parentWidget());
        caja_->setObjectName(clave("error"));
        cuerpo_->addWidget(caja_);
        return caja_;
    }

    // The five numbered steps in a light box, the numbers bold (and in the primary colour).
    void anadirPasos(const std::vector<QString>& pasos, bool numerosEnColor) {
        QFrame* caja = cajaClara(cuerpo_->parentWidget());
        caja->setObjectName(clave("pasos"));
        auto* lista = new QVBoxLayout(caja);
        lista->setContentsMargins(16, 14, 16, 14);
        lista->setSpacing(8);
        int n = 0;
        for (const QString& paso : pasos) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(8);
            // The counter goes up before it is formatted, so the first step reads "1.". The number
            // is a label of its own, which keeps the wrapped lines of a step aligned beside it.
            QLabel* numero =
                rotulo(QStringLiteral("%1.").arg(++n), caja, numerosEnColor ? "primario" : nullptr);
            QFont negrita = numero->font();
            negrita.setWeight(QFont::Bold);
            numero->setFont(negrita);
            // Keeps the number on one line, however narrow its column gets.
            numero->setWordWrap(false);
            fila->addWidget(numero, 0, Qt::AlignTop);
            fila->addWidget(rotulo(paso, caja), 1);
            lista->addLayout(fila);
        }
        cuerpo_->addWidget(caja);
    }

    // Sends the fields to the provider. nullopt means connected; a text is the error to show to
    // the user. guardar() calls it after the checks have passed and the provider was found idle.
    virtual QCoro::Task<std::optional<QString>> conectar() = 0;

private:
    void terminar(bool conectado) {
        if (terminar_) {
            terminar_(conectado);
        }
    }

    // Brings the buttons in line with the provider. Any work that makes this provider busy blocks
    // the submit, not just work begun from this sheet.
    void mostrarOcupado() {
        const bool ocupado = canales_.ocupado();
        enviar_->setText(ocupado ? textoOcupado_ : QStringLiteral("Conectar"));
        enviar_->setEnabled(!ocupado);
        if (cancelar_) {
            cancelar_->setEnabled(!ocupado);
        }
        // The bar takes the place of the tick while busy, and the tick is put back afterwards.
        // Buttons without a bar had no icon, so they are left alone.
        if (giro_) {
            giro_->setVisible(ocupado);
            enviar_->setIcon(ocupado ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
        }
    }

    // Validates, sends and reports. Nothing is sent while a field is wrong or the provider is
    // busy, and a failure leaves the sheet open with its contents for another try.
    QCoro::Task<void> guardar() {
        bool bien = true;
        for (const CampoDeCanal& c : campos_) {
            const std::optional<QString> mensaje = c.comprobar(c.campo->text());
            // Runs for valid fields as well, passing nullopt so that an error from an earlier
            // attempt goes away. The loop does not stop at the first failure, so the user sees all
            // the wrong fields at once.
            mostrarError(c.error, c.campo, mensaje);
            bien = bien && !mensaje;
        }
        if (!bien || canales_.ocupado()) {
            co_return;
        }
        // Clears the previous failure before the new attempt, so an old message does not stay up
        // while waiting.
        if (caja_) {
            caja_->setTexto(std::nullopt);
        }
        // Has to be taken before the wait. The sheet can be closed and destroyed in the meantime,
        // and after resuming this would then dangle, so no member may be touched until vivo has
        // been tested.
        const QPointer<HojaDeCanal> vivo(this);
        const std::optional<QString> error = co_await conectar();
        if (!vivo) {
            co_return;
        }
        if (!error) {
            terminar(true);
        } else if (caja_) {
            caja_->setTexto(error);
        } else {
            // Reached when the form has no error box, which is the case of the WhatsApp sheet.
            showAppSnack(this, *error, true);
        }
    }

    // Held by reference and not owned: the provider has to outlive the sheet.
    ChannelProvider& canales_;
    QString canal_;
    Pie pie_;
    QString textoOcupado_;
    QVBoxLayout* cuerpo_ = nullptr;
    QPushButton* enviar_ = nullptr;
    // This and giro_ stay null with the full-width footer, and caja_ stays null unless the
    // subclass asks for a box, so test them before use.
    QPushButton* cancelar_ = nullptr;
    QProgressBar* giro_ = nullptr;
    CajaDeError* caja_ = nullptr;
    std::vector<CampoDeCanal> campos_;
    Terminar terminar_;
};

// The step that explains the page token, shared by the Facebook and Instagram instructions.
const QString kPasoDelToken = QStringLiteral(
    "En Messenger → Configuración, vincula tu página y genera un token de acceso DE LA PÁGINA. "
    "Ese es el que va arriba, y el número que sale bajo el nombre de la página es el ID.");

// Field order: number id 0, token 1, secret 2, account id 3. It adds no error box, so a rejected
// connection is shown in the snack bar.
class FormularioWhatsApp final : public HojaDeCanal {
public:
    explicit FormularioWhatsApp(ChannelProvider& canales)
        : HojaDeCanal(canales, "whatsapp", QStringLiteral("Conectar WhatsApp"), Pie::conCancelar,
                      QStringLiteral("Guardando…")) {
        QWidget* lienzo = cuerpo()->parentWidget();
        cuerpo()->addWidget(rotulo(QStringLiteral("Salen del panel de Meta for Developers, en la "
                                                  "sección WhatsApp de tu aplicación."),
                                   lienzo, "apagado"));
        anadirCampo({.clave = "numero",
                     .etiqueta = QStringLiteral("Identificador del número"),
                     .leyenda = QStringLiteral("En Meta: \"Phone number ID\". Solo dígitos."),
                     .pista = QStringLiteral("123456789012345"),
                     .glifo = Icono::etiqueta,
                     .numerico = true,
                     .comprobar = comprobar::idDelNumero});
        anadirCampo({.clave = "token",
                     .etiqueta = QStringLiteral("Token permanente"),
                     .leyenda = QStringLiteral("En Meta: token del usuario de sistema."),
                     .glifo = Icono::llave,
                     .secreto = true,
                     .comprobar = comprobar::tokenDeWhatsApp});
        anadirCampo({.clave = "secreto",
                     .etiqueta = QStringLiteral("Secreto de la aplicación"),
                     .leyenda = QStringLiteral("En Meta: \"App secret\". Sirve para comprobar que "
                                               "los mensajes vienen de verdad de Meta."),
                     .glifo = Icono::candado,
                     .secreto = true,
                     .comprobar = comprobar::secretoDeWhatsApp});
        // The last argument raises the caption limit from three lines to four, as this text is
        // longer than the others.
        anadirCampo(
            {.clave = "cuenta",
             .etiqueta = QStringLiteral("Identificador de la cuenta (casi nunca hace falta)"),
             .leyenda = QStringLiteral(
                 "Normalmente no hace falta: lo aprendemos solos con el primer mensaje que llegue. "
                 "Solo rellénalo si quieres la plantilla del recordatorio antes de recibir "
                 "ninguno. "
                 "En Meta: \"WhatsApp Business Account ID\"."),
             .pista = QStringLiteral("123456789012345"),
             .glifo = Icono::tienda,
             .numerico = true,
             .comprobar = comprobar::idDeLaCuentaDeWhatsApp},
            4);

        cuerpo()->addSpacing(12);
        QFrame* aviso = cajaClara(lienzo);
        aviso->setObjectName(clave("aviso"));
        auto* fila = new QHBoxLayout(aviso);
        fila->setContentsMargins(14, 12, 14, 12);
        fila->setSpacing(10);
        auto* candado = new QLabel(aviso);
        candado->setPixmap(icono(Icono::candado, AppTheme::of(this).primary).pixmap(QSize(20, 20)));
        fila->addWidget(candado, 0, Qt::AlignTop);
        fila->addWidget(
            rotulo(QStringLiteral("Se guardan cifrados y no se vuelven a mostrar, ni aquí ni en "
                                  "ningún sitio. Si necesitas consultarlos otra vez, están en "
                                  "Meta. Para cambiarlos, se escriben de nuevo."),
                   aviso),
            1);
        cuerpo()->addWidget(aviso);
        rematar();
    }

protected:
    QCoro::Task<std::optional<QString>> conectar() override {
        // The order of the arguments differs from the order on screen: token, secret, number id,
        // account id. The texts are read before the wait begins, so nothing here touches the sheet
        // after resuming.
        co_return co_await canales().connectWhatsApp(campo(1)->text(), campo(2)->text(),
                                                     campo(0)->text(), campo(3)->text());
    }
};

// Puts the instructions first, then the three page fields and the error box, with the submit
// button across the full width at the end.
class FormularioFacebook final : public HojaDeCanal {
public:
    explicit FormularioFacebook(ChannelProvider& canales)
        : HojaDeCanal(canales, "facebook", QStringLiteral("Conectar Facebook"), Pie::anchoCompleto,
                      QStringLiteral("Conectando…")) {
        anadirPasos(
            {QStringLiteral("Necesitas una página de Facebook del negocio y una app en Meta for "
                            "Developers (developers.facebook.com)."),
             QStringLiteral("En la app, añade el producto «Messenger»."), kPasoDelToken,
             QStringLiteral("El secreto de la app está en Configuración → Básica."),
             QStringLiteral("El webhook lo damos de alta nosotros al conectar: no hace falta que "
                            "toques nada más.")},
            false);
        anadirCamposDeLaPagina(QStringLiteral("El de la PÁGINA, no el de tu usuario. Se comprueba "
                                              "con Meta antes de guardarlo."),
                               QStringLiteral("Solo números. Sale justo debajo del nombre de tu "
                                              "página, en la misma pantalla donde generaste el "
                                              "token."));
        anadirCajaDeError();
        rematar();
    }

protected:
    QCoro::Task<std::optional<QString>> conectar() override {
        // Sends secret, page id and token, the reverse of the order in which the fields appear.
        co_return co_await canales().connectFacebook(campo(2)->text(), campo(1)->text(),
                                                     campo(0)->text());
    }
};

// Two forms in one class. With soloId the page is already connected and the account id is the one
// field; otherwise the page's three fields come first and the account id is an optional fourth.
// The index of the account id is thus 0 or 3, and conectar() has to branch on the same flag.
class FormularioInstagram final : public HojaDeCanal {
public:
    FormularioInstagram(ChannelProvider& canales, bool soloId)
        : HojaDeCanal(canales, "instagram", QStringLiteral("Conectar Instagram"),
                      Pie::anchoCompleto, QStringLiteral("Conectando…")),
          soloId_(soloId) {
        if (soloId_) {
            QFrame* aviso = cajaClara(cuerpo()->parentWidget());
            aviso->setObjectName(clave("aviso"));
            auto* parrafos = new QVBoxLayout(aviso);
            parrafos->setContentsMargins(16, 14, 16, 14);
            parrafos->setSpacing(12);
            for (const QString& parrafo :
                 {QStringLiteral("Tu página ya está conectada, así que solo falta una cosa: el "
                                 "ID de tu cuenta de Instagram."),
                  QStringLiteral(
                      "Meta no nos deja averiguarlo solo porque eso exige un permiso más "
                      "(pages_read_engagement) que esta app no pide a propósito: cada permiso "
                      "extra es una razón más para que te denieguen la revisión el día que "
                      "quieras conectar páginas de otros negocios."),
                  QStringLiteral(
                      "Para encontrarlo: en Meta for Developers abre el Explorador de la API "
                      "Graph, elige tu app arriba a la derecha, genera un token de usuario con "
                      "los permisos instagram_basic y pages_show_list y ejecuta esta consulta:"),
                  QStringLiteral("me/accounts?fields=name,instagram_business_account{id,"
                                 "username}"),
                  QStringLiteral("El número que buscas es el «id» de dentro de "
                                 "instagram_business_account.")}) {
                QLabel* texto = rotulo(parrafo, aviso);
                // Lets the user select and copy the text, which matters for the query that has to
                // be pasted into the Graph API Explorer.
                texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
                parrafos->addWidget(texto);
            }
            cuerpo()->addWidget(aviso);
            QLineEdit* id =
                anadirCampo({.clave = "cuenta",
                             .etiqueta = QStringLiteral("ID de la cuenta de Instagram"),
                             .leyenda = QStringLiteral("Solo números. Suele empezar por 178414…"),
                             .numerico = true,
                             .comprobar = [](const QString& t) {
                                 return comprobar::idDeMeta(t);
                             }});
            // The form is not inside a sheet yet while its constructor runs, so the focus is
            // requested from the event loop. Having id as context drops the call if the edit is
            // destroyed first.
            QTimer::singleShot(0, id, [id] { id->setFocus(); });
        } else {
            anadirPasos(
                {QStringLiteral("Tu cuenta de Instagram tiene que ser PROFESIONAL (de empresa o de "
                                "creador) y estar vinculada a la página de Facebook del negocio."),
                 QStringLiteral("Necesitas una app en Meta for Developers con el producto "
                                "«Messenger» y los permisos de Instagram."),
                 kPasoDelToken,
                 QStringLiteral("El secreto de la app está en Configuración → Básica."),
                 QStringLiteral("El webhook y la suscripción los damos de alta nosotros al "
                                "conectar: no hace falta que toques nada más.")},
                true);
            anadirCamposDeLaPagina(
                QStringLiteral("El de la PÁGINA vinculada a tu Instagram, no el de tu usuario. Se "
                               "comprueba con Meta antes de guardarlo."),
                QStringLiteral("Solo números, el de la página de Facebook. El de tu cuenta de "
                               "Instagram no hace falta: lo averiguamos nosotros."));
            // Added after the page fields, so it is campo(3). Its check passes true, which lets a
            // blank text through.
            anadirCampo({.clave = "cuenta",
                         .etiqueta = QStringLiteral("ID de la cuenta de Instagram (opcional)"),
                         .leyenda = QStringLiteral(
                             "Déjalo vacío y lo averiguamos nosotros. Si Meta no nos deja, te "
                             "decimos dónde buscarlo."),
                         .numerico = true,
                         .comprobar = [](const QString& t) {
                             return comprobar::idDeMeta(t, true);
                         }});
        }
        anadirCajaDeError();
        rematar();
    }

protected:
    QCoro::Task<std::optional<QString>> conectar() override {
        // The short form has no secret, page id or token to send, so those go as empty strings and
        // the account id travels alone in second place.
        if (soloId_) {
            co_return co_await canales().connectInstagram(QString(), campo(0)->text(), QString(),
                                                          QString());
        }
        // Arguments in order: secret, account id, page id, token. The account id may be blank
        // here.
        co_return co_await canales().connectInstagram(campo(2)->text(), campo(3)->text(),
                                                      campo(1)->text(), campo(0)->text());
    }

private:
    // Set before the constructor body runs, and kept because conectar() needs it long after the
    // form was built.
    bool soloId_;
};

// Draws its own steps instead of calling anadirPasos(), because it has a heading and puts the
// numbers in circles. The token is the single field, and the notes about it go below the error
// box.
class FormularioTelegram final : public HojaDeCanal {
public:
    explicit FormularioTelegram(ChannelProvider& canales)
        : HojaDeCanal(canales, "telegram", QStringLiteral("Conectar Telegram"), Pie::conCancelar,
                      QStringLiteral("Comprobando…")) {
        QWidget* lienzo = cuerpo()->parentWidget();
        const AppTheme& tema = AppTheme::of(this);
        QFrame* pasos = cajaClara(lienzo);
        pasos->setObjectName(clave("pasos"));
        auto* lista = new QVBoxLayout(pasos);
        lista->setContentsMargins(16, 14, 16, 14);
        lista->setSpacing(10);
        QLabel* titulo = rotulo(QStringLiteral("Si aún no tienes bot"), pasos);
        QFont negrita = titulo->font();
        negrita.setWeight(QFont::DemiBold);
        titulo->setFont(negrita);
        lista->addWidget(titulo);
        int n = 0;
        for (const QString& paso :
             {QStringLiteral("En Telegram, busca el contacto BotFather y ábrelo."),
              QStringLiteral("Envíale /newbot y responde con el nombre de tu negocio."),
              QStringLiteral("Te contesta con un token. Cópialo entero y pégalo aquí abajo.")}) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            // Goes up before it is drawn, so the circles read 1, 2 and 3.
            fila->addWidget(numeroEnCirculo(++n, pasos), 0, Qt::AlignTop);
            fila->addWidget(rotulo(paso, pasos), 1);
            lista->addLayout(fila);
        }
        cuerpo()->addWidget(pasos);

        QLineEdit* token =
            anadirCampo({.clave = "token",
                         .etiqueta = QStringLiteral("Token del bot"),
                         .leyenda = QStringLiteral("El que te da BotFather al crear el bot."),
                         .pista = QStringLiteral("123456789:AAHk…"),
                         .glifo = Icono::llave,
                         .secreto = true,
                         .comprobar = comprobar::tokenDeTelegram});
        CajaDeError* caja = anadirCajaDeError();
        // A rejection disappears as soon as the user changes the token. textEdited is emitted for
        // the user's edits and not for clear() or setText(), so changes made by code leave the box
        // as it is.
        connect(token, &QLineEdit::textEdited, caja, [caja] { caja->setTexto(std::nullopt); });
        // Deferred to the event loop because the form has not been placed in its sheet yet; the
        // token as context cancels the call if the edit goes first.
        QTimer::singleShot(0, token, [token] { token->setFocus(); });

        cuerpo()->addSpacing(10);
        // Pairs an icon with its note so that one loop lays out the rows. They go straight into
        // the form without a box, after the error box, which keeps a rejection next to the field.
        for (const auto& [glifo, texto] : std::initializer_list<std::pair<Icono, QString>>{
                 {Icono::checkCirculo,
                  QStringLiteral("Al guardar se comprueba con Telegram que el token funciona. Si "
                                 "no, se te dice aquí mismo en vez de dejarte creer que quedó "
                                 "conectado.")},
                 {Icono::candado,
                  QStringLiteral("Se guarda cifrado y no se vuelve a mostrar. Si necesitas "
                                 "consultarlo, está en BotFather. Para cambiarlo, se escribe de "
                                 "nuevo.")},
                 {Icono::persona,
                  QStringLiteral("Cada negocio necesita su propio bot. Dos negocios no pueden "
                                 "compartir uno: Telegram entrega cada mensaje una sola vez y se "
                                 "perderían la mitad.")}}) {
            auto* fila = new QHBoxLayout;
            fila->setSpacing(10);
            auto* signo = new QLabel(lienzo);
            signo->setPixmap(icono(glifo, tema.onSurfaceVariant).pixmap(QSize(18, 18)));
            fila->addWidget(signo, 0, Qt::AlignTop);
            fila->addWidget(notaPequena(texto, lienzo), 1);
            cuerpo()->addLayout(fila);
        }
        rematar();
    }

protected:
    QCoro::Task<std::optional<QString>> conectar() override {
        co_return co_await canales().connectTelegram(campo(0)->text());
    }
};

// Wraps a form in its sheet, opens it and waits for the outcome. The callback is installed before
// the wait starts, since without it the cross, "Cancelar" and a successful submit would have no
// effect.
QCoro::Task<std::optional<bool>> abrirHoja(QWidget* contexto, HojaDeCanal* formulario) {
    auto* hoja =
        new AppSheet(contexto, formulario,
                     SheetOptions{.maxWidth = 560, .maxHeight = 760, .mobileHeightFactor = 0.92});
    // Derived from the form's name, so the Telegram sheet is called "hoja-form-telegram".
    hoja->setObjectName(QStringLiteral("hoja-") + formulario->objectName());
    // The raw pointer is fine to capture: the callback is stored inside the form itself and goes
    // away with it.
    formulario->alTerminar(
        [formulario](bool conectado) { terminarHojaDeFormulario(formulario, conectado); });
    co_return co_await abrirHojaDeFormulario(hoja);
}

}  // namespace

// Not a coroutine itself: it creates the form and passes on the task from abrirHoja(). The form
// keeps a reference to canales, which must therefore live as long as the sheet.
QCoro::Task<std::optional<bool>> showWhatsAppFormSheet(QWidget* contexto,
                                                       ChannelProvider& canales) {
    return abrirHoja(contexto, new FormularioWhatsApp(canales));
}

QCoro::Task<std::optional<bool>> showFacebookFormSheet(QWidget* contexto,
                                                       ChannelProvider& canales) {
    return abrirHoja(contexto, new FormularioFacebook(canales));
}

// soloId chooses the short form, meant for when the Facebook page is already connected and the
// account id is what remains to be given.
QCoro::Task<std::optional<bool>> showInstagramFormSheet(QWidget* contexto, ChannelProvider& canales,
                                                        bool soloId) {
    return abrirHoja(contexto, new FormularioInstagram(canales, soloId));
}

QCoro::Task<std::optional<bool>> showTelegramFormSheet(QWidget* contexto,
                                                       ChannelProvider& canales) {
    return abrirHoja(contexto, new FormularioTelegram(canales));
}
