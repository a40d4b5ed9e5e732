/*
 * Shows the form that creates or edits one frequently asked question, with a live chat preview
 * beside or below it. Text lives in the input widgets, while keywords and channels live in
 * `keywords_` and `channels_`; changes to the question, answer, keywords or channels redraw the
 * preview from there. `base_` holds the entry being edited, and aGuardar() lays the form over a
 * copy of it for the provider to save. An entry known by its id alone is read first, and `leida_`
 * blocks saving until then. Work after a wait first checks that the screen still exists.
 */
#include "presentation/screens/faqs/faq_form_screen.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "data/datasources/faq_remote_datasource.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The maximums limit the input itself and appear in the counters. The minimums are checked against
// the trimmed text by reglaDeTexto().
constexpr int kMaximoDePregunta = 200;
constexpr int kMaximoDeRespuesta = 1500;
constexpr int kMinimoDePregunta = 8;
constexpr int kMinimoDeRespuesta = 10;
constexpr int kAnchoDelEjemplo = 320;

// Built on the first call and kept for the life of the program, so the returned reference can be
// held. The chips and the loop that gives them their icons both walk this same list.
const QList<Opcion>& canalesDelFormulario() {
    static const QList<Opcion> canales{
        {QStringLiteral("whatsapp"), QStringLiteral("WhatsApp"), QStringLiteral("faq-form-canal-whatsapp")},
        {QStringLiteral("facebook"), QStringLiteral("Facebook"), QStringLiteral("faq-form-canal-facebook")},
        {QStringLiteral("instagram"), QStringLiteral("Instagram"), QStringLiteral("faq-form-canal-instagram")},
        {QStringLiteral("tiktok"), QStringLiteral("TikTok"), QStringLiteral("faq-form-canal-tiktok")},
        {QStringLiteral("telegram"), QStringLiteral("Telegram"), QStringLiteral("faq-form-canal-telegram")},
        {QStringLiteral("web"), QStringLiteral("Web"), QStringLiteral("faq-form-canal-web")},
    };
    return canales;
}

// Returns the message to show, or nothing when the text is acceptable. Surrounding blanks don't
// count: "  Hola  " is 4 characters long, so with a minimum of 8 it gives "Demasiado corta (mínimo
// 8)", while blanks alone give the `obligatoria` message.
std::optional<QString> reglaDeTexto(const QString& texto, int minimo, const QString& obligatoria) {
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty()) {
        return obligatoria;
    }
    if (limpio.size() < minimo) {
        return QStringLiteral("Demasiado corta (mínimo ") + QString::number(minimo) +
               QStringLiteral(")");
    }
    return std::nullopt;
}

std::optional<QString> reglaDePregunta(const QString& texto) {
    return reglaDeTexto(texto, kMinimoDePregunta, QStringLiteral("La pregunta es obligatoria"));
}

std::optional<QString> reglaDeRespuesta(const QString& texto) {
    return reglaDeTexto(texto, kMinimoDeRespuesta, QStringLiteral("La respuesta es obligatoria"));
}

// An immediate yes, in the same task type as confirmDiscard(), so that the router's guard can
// return either.
QCoro::Task<bool> sinPregunta() {
    co_return true;
}

// One chat bubble: the customer's on the right, tinted with the channel's colour, with a sharp
// lower right corner; the assistant's on the left on a neutral tint, sharp lower left.
class Burbuja : public QWidget {
public:
    // The stretch on one side pushes the label to the other: before it for the customer, after it
    // for the assistant. The label's margins leave room for the background that paintEvent() draws
    // around its geometry.
    Burbuja(bool delCliente, QWidget* parent) : QWidget(parent), cliente_(delCliente) {
        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(0, 0, 0, 0);
        texto_ = rotulo(QString(), this);
        texto_->setObjectName(delCliente ? QStringLiteral("faq-form-burbuja-cliente")
                                         : QStringLiteral("faq-form-burbuja-bot"));
        texto_->setContentsMargins(12, 8, 12, 8);
        texto_->setMaximumWidth(kAnchoDelEjemplo);
        if (delCliente) {
            fila->addStretch();
        }
        fila->addWidget(texto_);
        if (!delCliente) {
            fila->addStretch();
        }
    }
    void poner(const QString& texto, const QColor& color) {
        texto_->setText(texto);
        // As wide as its longest line, up to the bubble's limit; longer text wraps.
        const QMargins m = texto_->contentsMargins();
        int ancho = 0;
        for (const QString& linea : texto.split(QLatin1Char('\n'))) {
            ancho = std::max(ancho, texto_->fontMetrics().horizontalAdvance(linea));
        }
        // The text's widest line plus 24 of margins and 2 to spare, capped at 320. A line of 100
        // pixels gives a label at least 126 wide; one of 400 gives 320, which is also the maximum,
        // so it has to wrap.
        texto_->setMinimumWidth(std::min(kAnchoDelEjemplo, ancho + m.left() + m.right() + 2));
        color_ = color;
        update();
    }
    QLabel* texto() const { return texto_; }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF caja = texto_->geometry();
        const qreal r = 14;
        QPainterPath forma;
        forma.addRoundedRect(caja, r, r);
        // The corner toward the speaker is sharp.
        const QRectF esquina = cliente_ ? QRectF(caja.right() - r, caja.bottom() - r, r, r)
                                        : QRectF(caja.left(), caja.bottom() - r, r, r);
        forma.addRect(esquina);
        // The square overlaps the rounded rectangle. Under the default odd-even rule the overlap
        // would be left as a hole; the winding rule fills it, and simplified() merges both into
        // one outline.
        forma.setFillRule(Qt::WindingFill);
        QColor fondo;
        if (cliente_) {
            fondo = color_;
            fondo.setAlphaF(0.18);
        } else {
            // The assistant's tint comes from the theme at paint time, so the colour given to
            // poner() shows in the customer's bubble alone.
            fondo = AppTheme::of(this).onSurface;
            fondo.setAlphaF(0.06);
        }
        p.fillPath(forma.simplified(), fondo);
    }

private:
    bool cliente_;
    QLabel* texto_ = nullptr;
    QColor color_;
};

// The preview's head, tinted with the channel's colour.
class Franja : public QWidget {
public:
    using QWidget::QWidget;
    void ponerColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fondo = color_;
        fondo.setAlphaF(0.12);
        p.fillRect(rect(), fondo);
    }

private:
    QColor color_;
};

// A card with a title, a muted one-line subtitle and the section's controls.
struct Seccion {
    QWidget* tarjeta = nullptr;
    QVBoxLayout* columna = nullptr;
};

// Makes the card without a parent: the caller fills `columna` and must put `tarjeta` in a layout,
// which then owns it.
Seccion seccion(const QString& clave, const QString& titulo, const QString& subtitulo) {
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    columna->addWidget(tituloDeTarjeta(titulo, dentro));
    // One line, cut on a narrow window rather than widening the page.
    auto* sub = new TextoRecortado(subtitulo, 1, dentro);
    sub->setProperty("rol", QStringLiteral("apagado"));
    columna->addWidget(sub);
    columna->addSpacing(4);
    auto* tarjeta = new AppCard(dentro, QMargins(20, 18, 20, 20));
    tarjeta->setObjectName(clave);
    return {tarjeta, columna};
}

// The text stays empty until validar() writes the count.
QLabel* contador(QWidget* parent) {
    auto* cuenta = notaPequena(QString(), parent);
    cuenta->setAlignment(Qt::AlignRight);
    return cuenta;
}

}  // namespace

// The order matters. formulario() and vistaPrevia() create the widgets that llenar() writes to,
// and construir() then places both halves in the window. With neither an entry nor an id, `base_`
// is an empty Faq and the form starts blank.
FaqFormScreen::FaqFormScreen(FaqProvider& provider, FaqRemoteDataSource& fuente,
                             AppRouter& router, std::optional<Faq> faq,
                             std::optional<QString> faqId, QWidget* parent)
    : QWidget(parent),
      provider_(provider),
      fuente_(fuente),
      router_(&router),
      base_(faq.value_or(Faq{})),
      faqId_(std::move(faqId)) {
    setObjectName(QStringLiteral("faq-form"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    // An empty id counts as no id. Otherwise isEditing() would be true and the screen would try to
    // read an entry with no name.
    if (faqId_ && faqId_->isEmpty()) {
        faqId_.reset();
    }
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("faq-form-barra"));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(8, 8, 16, 8);
    auto* atras = new QPushButton(QStringLiteral("←"), barra);
    atras->setObjectName(QStringLiteral("faq-form-volver"));
    atras->setProperty("variante", QStringLiteral("text"));
    ponerAyuda(atras, QStringLiteral("Volver"));
    connect(atras, &QPushButton::clicked, this, [this] { volver(); });
    fila->addWidget(atras);
    auto* titulo = textoPlano(isEditing() ? QStringLiteral("Editar respuesta")
                                          : QStringLiteral("Nueva respuesta"),
                              barra);
    titulo->setObjectName(QStringLiteral("faq-form-titulo"));
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo->font()));
    fila->addWidget(titulo, 1);
    guardar_ = new QPushButton(QStringLiteral("Guardar"), barra);
    guardar_->setObjectName(QStringLiteral("faq-form-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    guardar_->setIcon(icono(Icono::visto, AppTheme::of(this).onPrimary));
    giroEnBoton(guardar_);
    connect(guardar_, &QPushButton::clicked, this, [this] { save(); });
    fila->addWidget(guardar_);
    raiz->addWidget(barra);
    auto* divisor = new QFrame(this);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    divisor->setFixedHeight(1);
    raiz->addWidget(divisor);

    estados_ = new QStackedWidget(this);
    auto* lugar = new QWidget;
    lugar_ = new QVBoxLayout(lugar);
    lugar_->setContentsMargins(0, 0, 0, 0);
    estados_->addWidget(lugar);
    raiz->addWidget(estados_, 1);

    formulario();
    tarjetaDeVista_ = vistaPrevia();
    llenar(base_);
    construir();
    connect(&provider_, &SessionNotifier::changed, this, &FaqFormScreen::refrescarBoton);
    // A page already gone lets itself be closed.
    router.setGuardia([vivo = QPointer<FaqFormScreen>(this)] {
        return vivo ? vivo->confirmDiscard() : sinPregunta();
    });
    // Reached by its id alone: the entry is read before anything can be saved over it.
    if (!base_.id && faqId_) {
        // Must come before leer(), so that the button and save() are already blocked while the
        // request is on its way.
        leida_ = false;
        leer();
    }
    refrescarBoton();
}

// Either source is enough: an entry with a non-empty id, or the id the screen was opened with,
// which holds even before the entry has been read.
bool FaqFormScreen::isEditing() const {
    return (base_.id && !base_.id->isEmpty()) || faqId_.has_value();
}

// Creates the three cards and their connections, and keeps the result in `cuerpo_` with no parent
// until construir() places it. The handlers that redraw the preview use widgets from
// vistaPrevia(), so no text may be set before that has run too.
QWidget* FaqFormScreen::formulario() {
    cuerpo_ = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);

    Seccion contenido =
        seccion(QStringLiteral("faq-form-contenido"), QStringLiteral("Contenido"),
                QStringLiteral("Lo que el usuario pregunta y lo que la IA responderá."));
    // Parent for the widgets that follow. Adding them to the section's column moves them under the
    // widget inside the card, because a Qt layout takes its widgets to the one it manages. The
    // variable is reused for the next two cards.
    QWidget* dentro = contenido.tarjeta;
    contenido.columna->addWidget(rotulo(QStringLiteral("Pregunta"), dentro));
    pregunta_ = new QLineEdit(dentro);
    pregunta_->setObjectName(QStringLiteral("faq-form-pregunta"));
    pregunta_->setPlaceholderText(QStringLiteral("¿Cuál es el horario de atención?"));
    pregunta_->setMaxLength(kMaximoDePregunta);
    contenido.columna->addWidget(pregunta_);
    errorPregunta_ = lineaDeError(dentro);
    errorPregunta_->setObjectName(QStringLiteral("faq-form-pregunta-error"));
    contenido.columna->addWidget(errorPregunta_);
    auto* ayudaPregunta = new QHBoxLayout;
    ayudaPregunta->addWidget(
        notaPequena(QStringLiteral("Escríbela como la formularía un cliente real."), dentro), 1);
    cuentaPregunta_ = contador(dentro);
    ayudaPregunta->addWidget(cuentaPregunta_);
    contenido.columna->addLayout(ayudaPregunta);

    contenido.columna->addWidget(rotulo(QStringLiteral("Respuesta de la IA"), dentro));
    respuesta_ = new QPlainTextEdit(dentro);
    respuesta_->setObjectName(QStringLiteral("faq-form-respuesta"));
    respuesta_->setPlaceholderText(QStringLiteral(
        "Atendemos de lunes a viernes de 9:00 a 18:00 h. ¿Te ayudo con algo más?"));
    // Tab leaves the answer instead of writing a tab character, so the form can be walked with the
    // keyboard.
    respuesta_->setTabChangesFocus(true);
    const int linea = QFontMetrics(respuesta_->font()).lineSpacing();
    // Between five and seven lines tall, plus 16 for the frame and margins. With a line spacing of
    // 20 that is from 116 to 156 pixels; longer answers scroll inside the box.
    respuesta_->setMinimumHeight(linea * 5 + 16);
    respuesta_->setMaximumHeight(linea * 7 + 16);
    contenido.columna->addWidget(respuesta_);
    errorRespuesta_ = lineaDeError(dentro);
    errorRespuesta_->setObjectName(QStringLiteral("faq-form-respuesta-error"));
    contenido.columna->addWidget(errorRespuesta_);
    auto* ayudaRespuesta = new QHBoxLayout;
    ayudaRespuesta->addWidget(
        notaPequena(QStringLiteral(
                        "Tono natural y breve. Puedes usar {{nombre_cliente}} como variable."),
                    dentro),
        1);
    cuentaRespuesta_ = contador(dentro);
    ayudaRespuesta->addWidget(cuentaRespuesta_);
    contenido.columna->addLayout(ayudaRespuesta);
    columna->addWidget(contenido.tarjeta);

    // `textEdited` is emitted for the user's typing and not for setText(), so filling the form
    // doesn't count as touching the question. The preview listens to `textChanged` instead, which
    // covers both.
    connect(pregunta_, &QLineEdit::textEdited, this, [this] {
        tocadaPregunta_ = true;
        validar(false);
    });
    connect(pregunta_, &QLineEdit::textChanged, this, [this] { refrescarVista(); });
    connect(pregunta_, &QLineEdit::returnPressed, this,
            [this] { respuesta_->setFocus(Qt::TabFocusReason); });
    connect(respuesta_, &QPlainTextEdit::textChanged, this, [this] {
        const QString texto = respuesta_->toPlainText();
        if (texto.size() > kMaximoDeRespuesta) {
            // Input stops at the limit.
            respuesta_->setPlainText(texto.left(kMaximoDeRespuesta));
            respuesta_->moveCursor(QTextCursor::End);
            return;
        }
        // QPlainTextEdit has no signal for the user's edits alone, so llenar() raises `llenando_`
        // to keep its own text from counting as touched.
        if (!llenando_) {
            tocadaRespuesta_ = true;
        }
        validar(false);
        refrescarVista();
    });

    Seccion claves = seccion(
        QStringLiteral("faq-form-claves"), QStringLiteral("Palabras clave"),
        QStringLiteral("Sinónimos y variantes que ayudan al motor a detectar la intención."));
    dentro = claves.tarjeta;
    claves.columna->addWidget(rotulo(QStringLiteral("Añadir palabra clave"), dentro));
    auto* entrada = new QHBoxLayout;
    palabra_ = new QLineEdit(dentro);
    palabra_->setObjectName(QStringLiteral("faq-form-palabra"));
    palabra_->setPlaceholderText(QStringLiteral("horario, atención, abierto…"));
    // Refuses commas, so one entry yields one keyword; the placeholder's commas just separate
    // examples. Enter and the button both end in addKeyword().
    palabra_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), palabra_));
    entrada->addWidget(palabra_, 1);
    auto* anadir = new QPushButton(dentro);
    anadir->setObjectName(QStringLiteral("faq-form-anadir"));
    anadir->setProperty("variante", QStringLiteral("outlined"));
    anadir->setIcon(icono(Icono::mas, AppTheme::of(this).primary));
    ponerAyuda(anadir, QStringLiteral("Añadir"));
    entrada->addWidget(anadir);
    claves.columna->addLayout(entrada);
    palabras_ = new FilaQueSeParte(dentro);
    palabras_->setObjectName(QStringLiteral("faq-form-palabras"));
    claves.columna->addWidget(palabras_);
    sinPalabras_ = rotulo(
        QStringLiteral("Sin palabras clave. La IA usará solo la similitud semántica."), dentro,
        "apagado");
    sinPalabras_->setObjectName(QStringLiteral("faq-form-sin-palabras"));
    claves.columna->addWidget(sinPalabras_);
    columna->addWidget(claves.tarjeta);
    connect(palabra_, &QLineEdit::returnPressed, this, [this] { addKeyword(); });
    connect(anadir, &QPushButton::clicked, this, [this] { addKeyword(); });

    Seccion alcance = seccion(
        QStringLiteral("faq-form-alcance"), QStringLiteral("Alcance y publicación"),
        QStringLiteral("Dónde aplica esta respuesta. Sin canales seleccionados aplica a todos."));
    dentro = alcance.tarjeta;
    canales_ = new ChoiceChips(canalesDelFormulario(), true);
    canales_->setObjectName(QStringLiteral("faq-form-canales"));
    for (const Opcion& o : canalesDelFormulario()) {
        canales_->chip(o.valor)->setIcon(icono(Icono::circulo, AppColors::forChannel(o.valor)));
    }
    // Six chips are wider than a phone: the row scrolls sideways instead of widening the page.
    auto* filaDeCanales = new FilaDesplazable(canales_, dentro);
    filaDeCanales->setObjectName(QStringLiteral("faq-form-fila-canales"));
    alcance.columna->addWidget(filaDeCanales);
    // The chips report the click, and toggleChannel() decides the selection and writes it back to
    // them. `channels_` is the list that gets saved.
    connect(canales_, &ChoiceChips::seleccionCambiada, this,
            [this](const QString& canal) { toggleChannel(canal); });
    auto* filaCategoria = new QHBoxLayout;
    filaCategoria->setSpacing(12);
    auto* colCategoria = new QVBoxLayout;
    colCategoria->addWidget(rotulo(QStringLiteral("Categoría (opcional)"), dentro));
    categoria_ = new QLineEdit(dentro);
    categoria_->setObjectName(QStringLiteral("faq-form-categoria"));
    categoria_->setPlaceholderText(QStringLiteral("Ventas, Soporte, Envíos…"));
    colCategoria->addWidget(categoria_);
    filaCategoria->addLayout(colCategoria, 1);
    auto* colPrioridad = new QVBoxLayout;
    colPrioridad->addWidget(rotulo(QStringLiteral("Prioridad"), dentro));
    prioridad_ = new Desplegable(dentro);
    prioridad_->setObjectName(QStringLiteral("faq-form-prioridad"));
    // The data of the items equals their position, 0 to 2. llenar() selects by position and
    // aGuardar() reads the data, so a new level must keep both in step.
    prioridad_->addItem(QStringLiteral("Normal"), 0);
    prioridad_->addItem(QStringLiteral("Alta"), 1);
    prioridad_->addItem(QStringLiteral("Crítica"), 2);
    prioridad_->setFixedWidth(130);
    colPrioridad->addWidget(prioridad_);
    filaCategoria->addLayout(colPrioridad);
    alcance.columna->addLayout(filaCategoria);
    activa_ = new SwitchRow(QStringLiteral("Activa"),
                            QStringLiteral("El bot puede usar esta respuesta ahora mismo."), dentro);
    activa_->setObjectName(QStringLiteral("faq-form-activa"));
    // The row is created with the text for the active state; the toggle swaps it for the draft
    // text and back. The label is found by its object name inside the row.
    connect(activa_, &SwitchRow::toggled, this, [this](bool encendida) {
        if (auto* linea = activa_->findChild<QLabel*>(QStringLiteral("switch-row-subtitulo"))) {
            linea->setText(encendida
                               ? QStringLiteral("El bot puede usar esta respuesta ahora mismo.")
                               : QStringLiteral("Guardada como borrador: el bot la ignorará."));
        }
    });
    alcance.columna->addWidget(activa_);
    columna->addWidget(alcance.tarjeta);
    columna->addStretch();
    return cuerpo_;
}

// Builds the fixed frame of the preview and leaves it empty: the head, the bubbles and the
// triggers line get their content from refrescarVista(). It comes back without a parent, for
// construir() to place.
QWidget* FaqFormScreen::vistaPrevia() {
    auto* dentro = new QWidget;
    dentro->setObjectName(QStringLiteral("faq-form-vista"));
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* franja = new Franja(dentro);
    franja->setObjectName(QStringLiteral("faq-form-franja"));
    cabezaDeVista_ = new QVBoxLayout(franja);
    cabezaDeVista_->setContentsMargins(16, 10, 16, 10);
    // Kept as a plain member because Franja and Burbuja are known to this source alone.
    // refrescarVista() casts them back, so these members must hold exactly those types.
    franja_ = franja;
    columna->addWidget(franja);
    auto* burbujas = new QVBoxLayout;
    burbujas->setContentsMargins(16, 16, 16, 16);
    burbujas->setSpacing(10);
    burbujaCliente_ = new Burbuja(true, dentro);
    burbujaBot_ = new Burbuja(false, dentro);
    burbujas->addWidget(burbujaCliente_);
    burbujas->addWidget(burbujaBot_);
    columna->addLayout(burbujas);
    auto* divisor = new QFrame(dentro);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    divisor->setFixedHeight(1);
    columna->addWidget(divisor);
    auto* pie = new QHBoxLayout;
    pie->setContentsMargins(16, 12, 16, 14);
    auto* chispa = new QLabel(dentro);
    chispa->setPixmap(icono(Icono::chispas, AppTheme::of(this).primary).pixmap(16, 16));
    pie->addWidget(chispa, 0, Qt::AlignTop);
    disparadores_ = rotulo(QString(), dentro, "apagado");
    disparadores_->setObjectName(QStringLiteral("faq-form-disparadores"));
    pie->addWidget(disparadores_, 1);
    columna->addLayout(pie);
    auto* tarjeta = new AppCard(dentro, QMargins(0, 0, 0, 0));
    tarjeta->setObjectName(QStringLiteral("faq-form-vista-previa"));
    return tarjeta;
}

// Places the form and the preview, side by side on a desktop width and stacked otherwise. The same
// two widgets are moved from one arrangement to the other, so the typed text, the marks and the
// focus targets don't have to be rebuilt.
void FaqFormScreen::construir() {
    escritorio_ = ResponsiveContext::isDesktop(this);
    QWidget* vista = tarjetaDeVista_;
    // Both must leave the old arrangement before it is discarded, or they would be discarded as
    // its children. On the first run they have no parent yet and this changes nothing.
    cuerpo_->setParent(nullptr);
    vista->setParent(nullptr);
    while (QLayoutItem* item = lugar_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        delete item;
    }
    if (escritorio_) {
        auto* par = new QWidget;
        auto* fila = new QHBoxLayout(par);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(24);
        auto* colVista = new QWidget;
        auto* v = new QVBoxLayout(colVista);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(vista);
        v->addStretch();
        // Form and preview share the width 6 to 4: of 1000 pixels, spacing aside, 600 and 400.
        // They scroll separately, so the preview stays in sight while a long form moves.
        fila->addWidget(desplazableSinMarco(cuerpo_), 6);
        fila->addWidget(desplazableSinMarco(colVista), 4);
        lugar_->addWidget(new ContentContainer(par, 1320));
    } else {
        auto* columna = new QWidget;
        auto* v = new QVBoxLayout(columna);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(16);
        v->addWidget(cuerpo_);
        v->addWidget(vista);
        auto* contenedor = new ContentContainer(columna, 1320);
        // Stacked, a single scroll area holds both, with the preview under the form.
        lugar_->addWidget(desplazableSinMarco(contenedor));
    }
    // Taken out of the old arrangement, they are hidden until shown again.
    cuerpo_->show();
    vista->show();
    // The arrangement itself is new. When it is made after the screen is already on view, it
    // starts hidden like the two halves.
    if (QLayoutItem* nuevo = lugar_->itemAt(0); nuevo && nuevo->widget()) {
        nuevo->widget()->show();
    }
}

// Puts an entry in the form, replacing whatever was there. It runs once in the constructor and
// again when leer() brings the entry. The text handlers already redraw the preview while keywords
// and channels are still the old ones, so the redraw at the end is the one that counts.
void FaqFormScreen::llenar(const Faq& faq) {
    llenando_ = true;
    pregunta_->setText(faq.question);
    respuesta_->setPlainText(faq.answer);
    llenando_ = false;
    categoria_->setText(faq.category.value_or(QString()));
    keywords_ = faq.keywords;
    channels_ = faq.channels;
    canales_->setSeleccionados(channels_);
    // The list has three levels, so a priority outside them goes to the nearest end: -1 selects
    // Normal and 5 selects Crítica.
    prioridad_->setCurrentIndex(std::clamp(int(faq.priority), 0, 2));
    activa_->setChecked(faq.isActive);
    // A form just filled shows no errors: with both marks down, validar(false) clears earlier ones
    // and brings the counters up to date.
    tocadaPregunta_ = false;
    tocadaRespuesta_ = false;
    validar(false);
    refrescarPalabras();
    refrescarVista();
}

// Reads the entry by id while a waiting page covers the form, then either fills the form or shows
// the error with a retry that calls this method again. It must run with `faqId_` set, which the
// constructor checks before the first call.
QCoro::Task<void> FaqFormScreen::leer() {
    QPointer<FaqFormScreen> vivo(this);
    auto* espera = cargandoCentrado(QStringLiteral("faq-form-leyendo"));
    estados_->addWidget(espera);
    estados_->setCurrentWidget(espera);
    std::optional<QString> error;
    Faq leida;
    try {
        // The id is copied into the coroutine, so the request doesn't depend on the member while
        // it waits.
        const QString id = *faqId_;
        leida = co_await fuente_.getById(id);
    } catch (const ApiException& e) {
        error = e.message();
    }
    if (!vivo) {
        co_return;
    }
    estados_->removeWidget(espera);
    retirar(espera);
    if (error) {
        // `leida_` is still false here, so an entry that could not be read can't be saved over.
        // The form stays hidden under this page.
        auto* fallo = new ErrorState(*error, [this] { leer(); });
        fallo->setObjectName(QStringLiteral("faq-form-error"));
        estados_->addWidget(fallo);
        estados_->setCurrentWidget(fallo);
        co_return;
    }
    // Index 0 is the form. Whatever lies above it are error pages from earlier attempts: after two
    // failures and a success there are two to remove.
    while (estados_->count() > 1) {
        QWidget* otro = estados_->widget(1);
        estados_->removeWidget(otro);
        retirar(otro);
    }
    estados_->setCurrentIndex(0);
    // An entry that comes without its id takes the one it was asked for, so that saving it updates
    // that entry instead of creating another.
    if (!leida.id || leida.id->isEmpty()) {
        leida.id = faqId_;
    }
    base_ = leida;
    leida_ = true;
    llenar(base_);
    refrescarBoton();
}

// Shows errors just for the fields already touched, so a new form doesn't open in red. save()
// passes true, which marks both as touched and brings out what is missing. The counters are
// refreshed in either case.
void FaqFormScreen::validar(bool todos) {
    if (todos) {
        tocadaPregunta_ = true;
        tocadaRespuesta_ = true;
    }
    mostrarError(errorPregunta_, pregunta_,
                 tocadaPregunta_ ? reglaDePregunta(pregunta_->text()) : std::nullopt);
    const std::optional<QString> deRespuesta =
        tocadaRespuesta_ ? reglaDeRespuesta(respuesta_->toPlainText()) : std::nullopt;
    errorRespuesta_->setText(deRespuesta.value_or(QString()));
    errorRespuesta_->setVisible(deRespuesta.has_value());
    respuesta_->setProperty("error", deRespuesta.has_value());
    // The style sheet isn't applied again by itself when a property changes. Unpolishing and
    // polishing makes the box take or drop its error look.
    respuesta_->style()->unpolish(respuesta_);
    respuesta_->style()->polish(respuesta_);
    // Counts the text as typed, blanks included, because the limit applies to that. The minimum
    // uses the trimmed text, so "12/200" can still be too short.
    cuentaPregunta_->setText(QString::number(pregunta_->text().size()) + QStringLiteral("/") +
                             QString::number(kMaximoDePregunta));
    cuentaRespuesta_->setText(QString::number(respuesta_->toPlainText().size()) +
                              QStringLiteral("/") + QString::number(kMaximoDeRespuesta));
}

// Takes the given word or, without one, what is in the input. " Horario " is kept as "horario", so
// words that differ in case alone count as the same.
void FaqFormScreen::addKeyword(std::optional<QString> texto) {
    const QString palabra = texto.value_or(palabra_->text()).trimmed().toLower();
    if (palabra.isEmpty()) {
        return;
    }
    if (!keywords_.contains(palabra)) {
        keywords_ << palabra;
        refrescarPalabras();
        refrescarVista();
    }
    // Also cleared when the word was already there, so a duplicate leaves the list as it is and
    // the input ready for the next one.
    palabra_->clear();
}

// Adds the channel at the end or takes it out. The order matters, since canalDeVista() uses the
// first: after facebook and then web the preview shows facebook, and web once facebook is removed.
void FaqFormScreen::toggleChannel(const QString& canal) {
    if (channels_.contains(canal)) {
        channels_.removeAll(canal);
    } else {
        channels_ << canal;
    }
    canales_->setSeleccionados(channels_);
    refrescarVista();
}

void FaqFormScreen::refrescarPalabras() {
    palabras_->vaciar();
    for (const QString& palabra : std::as_const(keywords_)) {
        auto* chip = new QPushButton(palabra + QStringLiteral("  ✕"));
        chip->setObjectName(QStringLiteral("faq-form-palabra:") + palabra);
        chip->setProperty("variante", QStringLiteral("chip"));
        ponerAyuda(chip, QStringLiteral("Quitar"));
        // The word is captured by value. A reference into `keywords_` would be invalid as soon as
        // the list changes, and the handler changes it and then rebuilds the chips.
        connect(chip, &QPushButton::clicked, this, [this, palabra] {
            keywords_.removeAll(palabra);
            refrescarPalabras();
            refrescarVista();
        });
        palabras_->agregar(chip);
    }
    // The row of chips and the sentence for an empty list exclude each other, so one of the two is
    // in view.
    palabras_->setVisible(!keywords_.isEmpty());
    sinPalabras_->setVisible(keywords_.isEmpty());
}

// An empty selection means the answer applies to every channel, but the preview needs one to take
// its name and colour from, so it falls back to whatsapp.
QString FaqFormScreen::canalDeVista() const {
    return channels_.isEmpty() ? QStringLiteral("whatsapp") : channels_.first();
}

// Redraws the whole preview from the form's current state. It can be called after any change, with
// no need to know which part changed.
void FaqFormScreen::refrescarVista() {
    const QString canal = canalDeVista();
    const QColor color = AppColors::forChannel(canal);
    static_cast<Franja*>(franja_)->ponerColor(color);
    while (QLayoutItem* item = cabezaDeVista_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        // The head's row is a nested layout, and a layout doesn't own its widgets: they are
        // children of `franja_`. Deleting the item alone would leave the old chip and label on the
        // strip, so they are retired first.
        if (QLayout* capa = item->layout()) {
            while (QLayoutItem* dentro = capa->takeAt(0)) {
                if (QWidget* w = dentro->widget()) {
                    retirar(w);
                }
                delete dentro;
            }
        }
        delete item;
    }
    auto* fila = new QHBoxLayout;
    auto* chip = new ChannelChip(canal, true, franja_);
    chip->setObjectName(QStringLiteral("faq-form-canal-vista"));
    fila->addWidget(chip);
    fila->addStretch();
    auto* vista = textoPlano(QStringLiteral("Vista previa"), franja_);
    vista->setProperty("rol", QStringLiteral("apagado"));
    fila->addWidget(vista);
    cabezaDeVista_->addLayout(fila);
    // A widget made under a parent already on view starts hidden, so both are shown here to have
    // the head complete at once.
    chip->show();
    vista->show();

    const QString pregunta = pregunta_->text().trimmed();
    const QString respuesta = respuesta_->toPlainText().trimmed();
    static_cast<Burbuja*>(burbujaCliente_)
        ->poner(pregunta.isEmpty() ? QStringLiteral("Tu pregunta aparecerá aquí") : pregunta,
                color);
    static_cast<Burbuja*>(burbujaBot_)
        ->poner(respuesta.isEmpty() ? QStringLiteral("La respuesta del bot aparecerá aquí…")
                                    : respuesta,
                color);
    disparadores_->setText(keywords_.isEmpty()
                               ? QStringLiteral("Añade palabras clave para mejorar la detección.")
                               : QStringLiteral("Disparadores: ") +
                                     keywords_.join(QStringLiteral(", ")));
}

// Follows the provider and not a flag of its own: it runs on the provider's `changed` signal and
// when `leida_` may have changed. The button needs both no save in progress and an entry already
// read.
void FaqFormScreen::refrescarBoton() {
    const bool guardando = provider_.saving();
    guardar_->setText(guardando ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    guardar_->setEnabled(!guardando && leida_);
    // The spinner is looked up inside the button, where giroEnBoton() is expected to have put it;
    // without one the text and the disabled state still tell of the save.
    if (auto* giro = guardar_->findChild<QProgressBar*>()) {
        giro->setVisible(guardando);
    }
}

Faq FaqFormScreen::aGuardar() const {
    // Built field by field: an emptied category goes as none, which the update sends as null.
    Faq faq = base_;
    // Falls back to the id the screen was opened with. For a new entry both are empty, and the Faq
    // goes out without an id.
    faq.id = base_.id && !base_.id->isEmpty() ? base_.id : faqId_;
    faq.question = pregunta_->text().trimmed();
    faq.answer = respuesta_->toPlainText().trimmed();
    faq.keywords = keywords_;
    faq.channels = channels_;
    faq.isActive = activa_->isChecked();
    // Reads the item's data, not its position. An invalid value converts to 0, which is Normal.
    faq.priority = std::max(0, prioridad_->currentData().toInt());
    const QString categoria = categoria_->text().trimmed();
    faq.category = categoria.isEmpty() ? std::nullopt : std::optional<QString>(categoria);
    return faq;
}

// Validates, hands the form to the provider and waits for its answer: an empty result is success,
// a text is the error to show. On an error the screen stays as it is, with what was typed, to try
// again.
QCoro::Task<void> FaqFormScreen::save() {
    QPointer<FaqFormScreen> vivo(this);
    if (!leida_ || provider_.saving()) {
        co_return;
    }
    if (QWidget* foco = focusWidget()) {
        foco->clearFocus();
    }
    validar(true);
    // The rules are asked directly, since validar() just paints their messages and returns
    // nothing.
    if (reglaDePregunta(pregunta_->text()) || reglaDeRespuesta(respuesta_->toPlainText())) {
        co_return;
    }
    // A word typed but not yet added goes in too. This must come before aGuardar(), which reads
    // `keywords_` and not the input.
    if (!palabra_->text().trimmed().isEmpty()) {
        addKeyword();
    }
    // Taken before the wait, so the closing message matches what was asked for when the save
    // began.
    const bool editando = isEditing();
    Faq faq = aGuardar();
    const std::optional<QString> error = co_await provider_.save(std::move(faq));
    if (!vivo) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    showAppSnack(this, editando ? QStringLiteral("Respuesta actualizada")
                                : QStringLiteral("Respuesta creada"));
    // With a page stacked, it closes and hands back true as its result. With nothing stacked there
    // is nowhere to return to, and the form stays open.
    if (router_ && router_->apiladas() > 0) {
        router_->cerrar(QVariant(true));
    }
}

// Answers the router's guard: true lets the page go. With question and answer both blank it says
// yes without asking; otherwise the user's reply decides.
QCoro::Task<bool> FaqFormScreen::confirmDiscard() {
    if (pregunta_->text().trimmed().isEmpty() && respuesta_->toPlainText().trimmed().isEmpty()) {
        co_return true;
    }
    Pregunta pregunta{.titulo = QStringLiteral("Descartar cambios"),
                      .texto = QStringLiteral("Los cambios sin guardar se perderán."),
                      .no = QStringLiteral("Seguir editando"),
                      .si = QStringLiteral("Descartar"),
                      .peligro = true,
                      .clave = QStringLiteral("faq-form-descartar")};
    const bool descartar = co_await preguntar(this, std::move(pregunta));
    co_return descartar;
}

// Goes back through the router, which holds the guard set in the constructor, instead of closing
// the page here. The arrow and Escape share this path.
QCoro::Task<void> FaqFormScreen::volver() {
    if (router_) {
        const bool cerrada = co_await router_->atras();
        Q_UNUSED(cerrada);
    }
}

// Escape is consumed here; the other keys go on to QWidget, which passes them up as usual.
void FaqFormScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        volver();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FaqFormScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds just when the width crosses between desktop and not. construir() updates
    // `escritorio_`, so the many resize events of one drag cause one rebuild per crossing, and the
    // scroll areas survive the rest.
    if (ResponsiveContext::isDesktop(this) != escritorio_) {
        construir();
    }
}
