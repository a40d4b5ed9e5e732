/*
 * Lets the user write a reply, attach files or record a voice note from one row: a pill on the
 * left and one round button on the right. The recording mode, the text and the inputs given by the
 * owner decide the button's role, and a single redraw derives what is visible from them. Mouse
 * presses become a tap, a long press or a plain click; taps and long presses start a coroutine
 * that opens the recorder, and dragging, releasing or the clock then cancels, locks or sends.
 * Those coroutines can outlive the bar, so they check a guarded pointer after a wait before
 * touching it again. Text lives in a document that the owner may supply and swap.
 */
#include "presentation/screens/conversations/barra_de_escribir.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace barra_detalle {

constexpr int kCirculo = 48;
constexpr int kLadoDelBoton = 60;  // the circle grown by 1.25
// Space between the resting circle and the widget's edge: (60 - 48) / 2 = 6 px. The pills use the
// same margin, so their edges line up with the circle.
constexpr int kMargenDelBoton = (kLadoDelBoton - kCirculo) / 2;

// Shown in two cases: the finger lifts before the recorder has opened, or the recording is shorter
// than kMinimo.
const QString kAvisoCorta = QStringLiteral("Mantén pulsado para grabar, suelta para enviar.");

// The reply field: Enter sends, Shift+Enter starts a new line; one to five lines high.
class CampoDeRespuesta final : public QPlainTextEdit {
public:
    explicit CampoDeRespuesta(QWidget* parent) : QPlainTextEdit(parent) {
        setObjectName(QStringLiteral("barra-campo"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the buttons instead of writing a tab character into the reply.
        setTabChangesFocus(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    std::function<void()> alIntro;

    // Height for the visual lines of the text, one to five.
    void ajustarAlto() {
        // For this layout class the document height is a count of visual lines, not pixels, so it
        // has to be multiplied by the line spacing. With a spacing of 17 and a margin of 4, three
        // lines give 3 * 17 + 8 + 2 = 61 px, and a single line is raised to the minimum of 36.
        const auto* capa = document()->documentLayout();
        const int lineas =
            std::clamp(int(std::ceil(capa ? capa->documentSize().height() : 1)), 1, 5);
        const int alto =
            lineas * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2;
        setFixedHeight(std::max(36, alto));
        // Below five lines the field grows to fit, so a scroll bar could only flicker in while it
        // resizes; from five on the height is capped and the text may need it.
        setVerticalScrollBarPolicy(lineas >= 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool intro = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (intro && !(event->modifiers() & Qt::ShiftModifier)) {
            if (alIntro) {
                alIntro();
            }
            // Accepted even without a callback, so a plain Enter does not put a line break in the
            // text.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        // A new width wraps the text differently, which changes the number of visual lines and so
        // the height.
        ajustarAlto();
    }
};

// The main circle: its look, icon, spinner and scale; its presses go to the bar.
class BotonDeLaBarra final : public QWidget {
public:
    explicit BotonDeLaBarra(QWidget* parent) : QWidget(parent) {
        setFixedSize(kLadoDelBoton, kLadoDelBoton);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        escala_.setDuration(120);
        escala_.setStartValue(1.0);
        escala_.setEndValue(1.0);
        QObject::connect(&escala_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        giro_.setDuration(900);
        giro_.setStartValue(0.0);
        giro_.setEndValue(360.0);
        // Turns without end until ponerAspecto stops it.
        giro_.setLoopCount(-1);
        QObject::connect(&giro_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    std::function<void(const QPoint&)> alPresionar;
    std::function<void(const QPoint&)> alMover;
    std::function<void(bool dentro)> alSoltar;
    std::function<void()> alTeclear;
    std::function<void()> alOcultarse;

    // Takes the whole look at once and can be called as often as wanted. The painting reads the
    // fields; the dynamic properties only mirror them.
    void ponerAspecto(Icono icono, bool atenuado, bool girando, double escala) {
        icono_ = icono;
        setProperty("atenuado", atenuado);
        setProperty("escala", escala);
        setProperty("girando", girando);
        atenuado_ = atenuado;
        if (girando != (giro_.state() == QAbstractAnimation::Running)) {
            girando ? giro_.start() : giro_.stop();
        }
        girando_ = girando;
        // redibujar calls this on each clock tick, so the scale animation may start only when the
        // target really changes.
        if (escala != objetivo_) {
            escala_.stop();
            escala_.setStartValue(escalaActual());
            escala_.setEndValue(escala);
            objetivo_ = escala;
            escala_.start();
        }
        update();
    }

    // The circle's rectangle at rest, in this widget.
    QRect circulo() const { return QRect(kMargenDelBoton, kMargenDelBoton, kCirculo, kCirculo); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The widget is already as large as the grown circle: at 1.25 the side is 48 * 1.25 = 60
        // and fills it, so growing needs no new layout.
        const double lado = kCirculo * escalaActual();
        const QRectF caja(width() / 2.0 - lado / 2, height() / 2.0 - lado / 2, lado, lado);
        p.setPen(Qt::NoPen);
        p.setBrush(atenuado_ ? conOpacidad(tema.primary, 0.4) : tema.primary);
        p.drawEllipse(caja);
        // The ring is drawn only when focus came from the keyboard; a mouse click leaves the
        // circle plain.
        if (hasFocus() && focoDeTeclado_) {
            p.setPen(QPen(tema.onSurface, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(caja.adjusted(-3, -3, 3, 3));
        }
        // An inset of 27 % on each side leaves 46 % of the circle for the icon, about 22 px at
        // rest.
        const QRectF dentro = caja.adjusted(lado * 0.27, lado * 0.27, -lado * 0.27, -lado * 0.27);
        if (girando_) {
            p.setPen(QPen(tema.onPrimary, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt measures arcs in sixteenths of a degree and counts anticlockwise, so the negated
            // start makes the three-quarter arc turn clockwise. At 90 degrees the start is -1440.
            const int desde = int(giro_.currentValue().toDouble() * 16);
            p.drawArc(dentro.adjusted(2, 2, -2, -2), -desde, 270 * 16);
            return;
        }
        pintarIcono(p, icono_, dentro, tema.onPrimary);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && alPresionar) {
            // Global coordinates let the bar subtract the starting point later without caring
            // where the button stands.
            alPresionar(event->globalPosition().toPoint());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Mouse tracking is off by default, so moves arrive only while a mouse button is down; the
        // bar itself ignores those outside a long press.
        if (alMover) {
            alMover(event->globalPosition().toPoint());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && alSoltar) {
            // Inside means the full 60 px square, margin included, not just the painted circle.
            alSoltar(rect().contains(event->position().toPoint()));
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int tecla = event->key();
        if ((tecla == Qt::Key_Space || tecla == Qt::Key_Return || tecla == Qt::Key_Enter) &&
            alTeclear) {
            // Keys skip the press and release path, so the keyboard never starts a hold.
            alTeclear();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        focoDeTeclado_ = event->reason() == Qt::TabFocusReason ||
                         event->reason() == Qt::BacktabFocusReason ||
                         event->reason() == Qt::ShortcutFocusReason;
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // A press the widget can no longer see ends as if released.
        if (alOcultarse) {
            alOcultarse();
        }
    }

private:
    // The animated value counts only while the animation runs; otherwise the target is the scale
    // in force.
    double escalaActual() const {
        return escala_.state() == QAbstractAnimation::Running ? escala_.currentValue().toDouble()
                                                              : objetivo_;
    }

    Icono icono_ = Icono::microfono;
    bool atenuado_ = false;
    bool girando_ = false;
    bool focoDeTeclado_ = false;
    double objetivo_ = 1.0;
    QVariantAnimation escala_;
    QVariantAnimation giro_;
};

// The red microphone that blinks while a recording's clock shows.
class Parpadeo final : public QWidget {
public:
    explicit Parpadeo(QWidget* parent) : QWidget(parent) {
        setFixedSize(20, 20);
        animacion_.setDuration(1400);
        // The cycle begins and ends at the same opacity, so the endless loop shows no jump.
        animacion_.setKeyValueAt(0.0, 0.25);
        animacion_.setKeyValueAt(0.5, 1.0);
        animacion_.setKeyValueAt(1.0, 0.25);
        animacion_.setLoopCount(-1);
        QObject::connect(&animacion_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    bool animando() const { return animacion_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(animando() ? animacion_.currentValue().toDouble() : 1.0);
        pintarIcono(p, Icono::microfono, rect(), AppTheme::of(this).error);
    }
    // Tied to visibility: redibujar only has to show or hide the widget, and no timer runs behind
    // a hidden panel.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        animacion_.start();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        animacion_.stop();
    }

private:
    QVariantAnimation animacion_;
};

// "‹  Desliza para cancelar", following the finger to the left and fading towards the cancel.
class TextoDeslizable final : public QWidget {
public:
    explicit TextoDeslizable(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("nota-desliza"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Half the text's width is enough as a minimum, so this hint does not force the whole bar
        // to stay wide.
        setMinimumWidth(fontMetrics().horizontalAdvance(texto()) / 2);
    }

    static QString texto() { return QStringLiteral("\u2039  Desliza para cancelar"); }

    // dx is zero or negative, since mover clamps drags to the right. The text travels 60 % of the
    // finger's way: a drag of -55 shifts it by -33 px.
    void ponerDesplazamiento(int dx) {
        dx_ = dx;
        setProperty("desplazamiento", 0.6 * dx);
        setProperty("opacidad", opacidad());
        update();
    }
    // Fades in proportion to the drag: -55 gives 0.5, and from -88 on it stays at 0.2 so the text
    // never vanishes.
    double opacidad() const { return std::clamp(1.0 + dx_ / 110.0, 0.2, 1.0); }

    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(texto()) + 16, fontMetrics().height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacidad());
        p.setPen(AppTheme::of(this).onSurfaceVariant);
        p.drawText(rect().translated(int(std::lround(0.6 * dx_)), 0), Qt::AlignCenter, texto());
    }

private:
    int dx_ = 0;
};

// The padlock over an upward arrow that floats above the button while a press records.
class PistaDeCandado final : public QWidget {
public:
    explicit PistaDeCandado(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("nota-candado"));
        // It floats over other widgets of the window, which must go on receiving their clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(40, 66);
    }

    // f runs from 0, at rest, to 1, where the hint is fully opaque.
    void ponerAvance(double f) {
        f_ = f;
        setProperty("opacidad", 0.6 + 0.4 * f);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.6 + 0.4 * f_);
        p.setPen(QPen(tema.line, 1));
        p.setBrush(tema.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        pintarIcono(p, Icono::candado, QRectF(10, 8, 20, 20), tema.onSurfaceVariant);
        pintarIcono(p, Icono::flechaArriba, QRectF(11, 34, 18, 18), tema.onSurfaceVariant);
    }

private:
    double f_ = 0;
};

// Shared by the attach, camera and discard buttons. The icon takes its colour from the parent's
// theme at the moment of creation, and the parent owns the button.
QToolButton* botonDePildora(Icono glifo, const QString& ayuda, const char* clave, QWidget* parent) {
    auto* boton = new QToolButton(parent);
    boton->setObjectName(QString::fromLatin1(clave));
    boton->setAutoRaise(true);
    boton->setFixedSize(36, 36);
    boton->setIconSize(QSize(22, 22));
    boton->setIcon(icono(glifo, AppTheme::of(parent).onSurfaceVariant));
    boton->setCursor(Qt::PointingHandCursor);
    ponerAyuda(boton, ayuda);
    return boton;
}

}  // namespace barra_detalle

// Builds the writing box and the recording panel in the same column; redibujar then shows one of
// them at a time. The recorder may be null: the bar still works for text, and empezar reports that
// it cannot record.
BarraDeEscribir::BarraDeEscribir(Entradas entradas, AudioRecorder* grabador, Clock& reloj,
                                 QWidget* parent)
    : QWidget(parent), grabador_(grabador), reloj_(reloj) {
    setObjectName(QStringLiteral("barra-de-escribir"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);

    auto* pildoras = new QWidget(this);
    auto* pila = new QVBoxLayout(pildoras);
    // The button is 60 px high and the pills 48, so this margin puts a one-line pill level with
    // the circle.
    pila->setContentsMargins(0, barra_detalle::kMargenDelBoton, 0, barra_detalle::kMargenDelBoton);
    pila->setSpacing(0);

    caja_ = new QFrame(pildoras);
    caja_->setObjectName(QStringLiteral("barra-caja"));
    caja_->setProperty("rol", "pildora");
    caja_->setMinimumHeight(barra_detalle::kCirculo);
    auto* enCaja = new QHBoxLayout(caja_);
    enCaja->setContentsMargins(18, 6, 6, 6);
    enCaja->setSpacing(2);
    campo_ = new barra_detalle::CampoDeRespuesta(caja_);
    // Fallback document for when the inputs bring none. QPlainTextEdit accepts only documents with
    // a QPlainTextDocumentLayout, hence the next step.
    propio_ = new QTextDocument(campo_);
    propio_->setDocumentLayout(new QPlainTextDocumentLayout(propio_));
    campo_->alIntro = [this] {
        // While the bar is inactive Enter is swallowed: nothing is sent and no line is added.
        if (entradas_.activa) {
            Q_EMIT alEnviar();
        }
    };
    // The frame belongs to the box around the field, so the box has to learn of the field's focus
    // through this filter.
    campo_->installEventFilter(this);
    enCaja->addWidget(campo_, 1, Qt::AlignBottom);
    adjuntar_ = barra_detalle::botonDePildora(Icono::clip, QStringLiteral("Adjuntar"),
                                              "barra-adjuntar", caja_);
    camara_ = barra_detalle::botonDePildora(Icono::camara, QStringLiteral("Cámara"), "barra-camara",
                                            caja_);
    enCaja->addWidget(adjuntar_, 0, Qt::AlignBottom);
    enCaja->addWidget(camara_, 0, Qt::AlignBottom);
    connect(adjuntar_, &QToolButton::clicked, this, &BarraDeEscribir::alAdjuntar);
    connect(camara_, &QToolButton::clicked, this, &BarraDeEscribir::alTomarFoto);
    pila->addWidget(caja_);

    auto* panel = new QFrame(pildoras);
    panel_ = panel;
    panel_->setObjectName(QStringLiteral("nota-panel"));
    panel_->setProperty("rol", "pildora");
    panel_->setFixedHeight(barra_detalle::kCirculo);
    auto* enPanel = new QHBoxLayout(panel_);
    enPanel->setContentsMargins(8, 0, 18, 0);
    enPanel->setSpacing(8);
    descartar_ = barra_detalle::botonDePildora(Icono::papelera, QStringLiteral("Descartar"),
                                               "nota-descartar", panel_);
    connect(descartar_, &QToolButton::clicked, this, [this] { cancelar(); });
    girando_ = new QProgressBar(panel_);
    // An empty range turns the progress bar into a busy indicator, as the time to open the
    // microphone is unknown.
    girando_->setRange(0, 0);
    girando_->setTextVisible(false);
    girando_->setFixedSize(24, 4);
    abriendo_ = textoPlano(QStringLiteral("Abriendo el micrófono…"), panel_);
    abriendo_->setObjectName(QStringLiteral("nota-abriendo"));
    parpadeo_ = new barra_detalle::Parpadeo(panel_);
    relojTexto_ = textoPlano(QString(), panel_);
    relojTexto_->setObjectName(QStringLiteral("nota-reloj"));
    // Room for the widest expected time, so that passing from 9:59 to 10:00 does not push the
    // neighbours.
    relojTexto_->setMinimumWidth(
        relojTexto_->fontMetrics().horizontalAdvance(QStringLiteral("00:00")));
    desliza_ = new barra_detalle::TextoDeslizable(panel_);
    relleno_ = new QWidget(panel_);
    relleno_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grabando_ = notaPequena(QStringLiteral("Grabando…"), panel_);
    grabando_->setObjectName(QStringLiteral("nota-grabando"));
    for (QWidget* w : std::initializer_list<QWidget*>{descartar_, girando_, abriendo_, parpadeo_,
                                                      relojTexto_, desliza_, relleno_, grabando_}) {
        // Only the sliding hint and the filler stretch, and they are never visible together: the
        // hint takes the free space while holding, and the filler pushes the recording label to
        // the right once locked.
        enPanel->addWidget(w, w == desliza_ || w == relleno_ ? 1 : 0, Qt::AlignVCenter);
    }
    pila->addWidget(panel_);
    fila->addWidget(pildoras, 1, Qt::AlignBottom);

    boton_ = new barra_detalle::BotonDeLaBarra(this);
    boton_->alPresionar = [this](const QPoint& donde) {
        presionar(donde);
    };
    boton_->alMover = [this](const QPoint& donde) {
        moverPresion(donde);
    };
    boton_->alSoltar = [this](bool dentro) {
        soltarPresion(dentro);
    };
    boton_->alTeclear = [this] {
        teclaDelBoton();
    };
    boton_->alOcultarse = [this] {
        if (gesto_ != Gesto::ninguno) {
            // With false, a press on a send button ends without sending, while a long press ends
            // just as when the finger lifts.
            soltarPresion(false);
        }
    };
    fila->addWidget(boton_, 0, Qt::AlignBottom);

    // Must come last: it redraws, and redrawing touches every widget created above.
    setEntradas(std::move(entradas));
}

// Cuts what could still call into the bar, then lets go of the recorder.
BarraDeEscribir::~BarraDeEscribir() {
    if (controlador_) {
        // The document may belong to the owner and live on, so its signals must stop reaching this
        // bar.
        disconnect(controlador_, nullptr, this, nullptr);
    }
    temporizador_.cancel();
    largo_.cancel();
    // The button is a child and dies after this body has run; a hide event at that point would
    // otherwise call into a bar already half destroyed.
    boton_->alOcultarse = nullptr;
    if (grabadora_) {
        // Any mode other than writing means that the recorder is opening or running, so the
        // recording is dropped before closing.
        if (modo_ != Modo::escribiendo) {
            grabadora_->cancelar();
        }
        grabadora_->cerrar();
    }
    // The hint is a child of the window, not of the bar, so it would stay behind without this.
    delete pistaCandado_;
}

// Can be called at any time with a full new set. The document is changed before the redraw because
// the button's role depends on its text.
void BarraDeEscribir::setEntradas(Entradas entradas) {
    entradas_ = std::move(entradas);
    usarControlador(entradas_.controlador);
    campo_->setPlaceholderText(entradas_.pista);
    redibujar();
}

void BarraDeEscribir::usarControlador(QTextDocument* controlador) {
    QTextDocument* destino = controlador ? controlador : propio_;
    // Same document as before: returning here keeps the cursor and the undo history untouched when
    // only other inputs changed.
    if (destino == controlador_) {
        return;
    }
    if (controlador_) {
        disconnect(controlador_, nullptr, this, nullptr);
    }
    // An owner's document may carry the default rich text layout, which the field would refuse.
    // This replaces the layout on the owner's own object.
    if (!qobject_cast<QPlainTextDocumentLayout*>(destino->documentLayout())) {
        destino->setDocumentLayout(new QPlainTextDocumentLayout(destino));
    }
    campo_->setDocument(destino);
    controlador_ = destino;
    // Taken before connecting, so that switching to another draft is not announced through
    // alCambiar as if someone had typed it.
    ultimoTexto_ = destino->toPlainText();
    connect(destino, &QTextDocument::contentsChanged, this, &BarraDeEscribir::textoCambiado);
    campo_->ajustarAlto();
}

bool BarraDeEscribir::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == campo_ &&
        (evento->type() == QEvent::FocusIn || evento->type() == QEvent::FocusOut)) {
        caja_->setProperty("foco", evento->type() == QEvent::FocusIn);
        // Style sheet rules that depend on a property are not evaluated again when it changes;
        // unpolishing and polishing forces that.
        caja_->style()->unpolish(caja_);
        caja_->style()->polish(caja_);
    }
    return QWidget::eventFilter(objeto, evento);
}

void BarraDeEscribir::textoCambiado() {
    const QString texto = controlador_ ? controlador_->toPlainText() : QString();
    campo_->ajustarAlto();
    // contentsChanged also fires when only formatting changes. Comparing texts keeps alCambiar for
    // real changes, whether typed or set by code.
    if (texto == ultimoTexto_) {
        return;
    }
    ultimoTexto_ = texto;
    Q_EMIT alCambiar(texto);
    redibujar();
}

// Spaces and line breaks alone do not count as text, so the button stays a microphone for them.
bool BarraDeEscribir::hayTexto() const {
    return !ultimoTexto_.trimmed().isEmpty();
}

// Governs voice notes too: papel never offers the microphone on the "web" channel.
bool BarraDeEscribir::admiteArchivos() const {
    return entradas_.canal != QLatin1String("web");
}

// The role is computed on demand and never stored. A locked recording comes first; then, in
// writing mode, text or a channel without files gives the send button. So "hola" turns the
// microphone into send, and an empty field on "web" still shows send, only dimmed. While preparing
// or holding it remains the microphone whatever the field contains.
BarraDeEscribir::Papel BarraDeEscribir::papel() const {
    if (modo_ == Modo::bloqueado) {
        return Papel::notaEnviar;
    }
    if (modo_ == Modo::escribiendo && (hayTexto() || !admiteArchivos())) {
        return Papel::enviarTexto;
    }
    return Papel::microfono;
}

QString BarraDeEscribir::reloj2(std::chrono::milliseconds transcurrido) {
    // Whole seconds, rounded down, and minutes without padding: 65 400 ms gives 65 s and reads
    // "1:05".
    const qint64 segundos = transcurrido.count() / 1000;
    return QString::number(segundos / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

// The one place where state becomes visible. It changes no mode itself, so whoever alters modo_,
// arrastre_, transcurrido_ or the inputs has to call it afterwards.
void BarraDeEscribir::redibujar() {
    const bool escribiendo = modo_ == Modo::escribiendo;
    caja_->setVisible(escribiendo);
    panel_->setVisible(!escribiendo);
    const bool activa = entradas_.activa;
    campo_->setEnabled(activa);
    adjuntar_->setVisible(admiteArchivos());
    adjuntar_->setEnabled(activa);
    camara_->setVisible(admiteArchivos() && entradas_.conCamara && !hayTexto());
    camara_->setEnabled(activa);

    const bool conReloj = modo_ == Modo::sosteniendo || modo_ == Modo::bloqueado;
    descartar_->setVisible(modo_ == Modo::bloqueado);
    girando_->setVisible(modo_ == Modo::preparando);
    abriendo_->setVisible(modo_ == Modo::preparando);
    parpadeo_->setVisible(conReloj);
    relojTexto_->setVisible(conReloj);
    relojTexto_->setText(reloj2(transcurrido_));
    desliza_->setVisible(modo_ == Modo::sosteniendo);
    desliza_->ponerDesplazamiento(arrastre_.x());
    relleno_->setVisible(modo_ == Modo::bloqueado);
    grabando_->setVisible(modo_ == Modo::bloqueado);

    // One widget plays three roles, and its object name changes along with them, so a lookup by
    // name finds it only under its current role. Dimming is just paint: the button stays enabled,
    // and the handlers check entradas_.activa for sending text and for starting a recording.
    switch (papel()) {
        case Papel::enviarTexto:
            boton_->setObjectName(QStringLiteral("enviar-texto"));
            ponerAyuda(boton_, QStringLiteral("Enviar"));
            boton_->ponerAspecto(Icono::enviar, !(activa && hayTexto()), entradas_.enviando, 1.0);
            break;
        case Papel::notaEnviar:
            boton_->setObjectName(QStringLiteral("nota-enviar"));
            ponerAyuda(boton_, QStringLiteral("Enviar la nota de voz"));
            boton_->ponerAspecto(Icono::enviar, false, false, 1.0);
            break;
        case Papel::microfono:
            boton_->setObjectName(QStringLiteral("microfono"));
            ponerAyuda(boton_, QStringLiteral("Grabar una nota de voz"));
            boton_->ponerAspecto(Icono::microfono, !activa, false,
                                 modo_ == Modo::sosteniendo ? 1.25 : 1.0);
            break;
    }
    colocarPista();
}

// The hint lives in the window so it can float above the bar, which means that no layout moves it;
// it is placed again after each redraw, move or resize.
void BarraDeEscribir::colocarPista() {
    const bool ver = modo_ == Modo::sosteniendo && isVisible();
    if (!ver) {
        if (pistaCandado_) {
            pistaCandado_->hide();
        }
        return;
    }
    QWidget* ventana = window();
    // If the bar now sits in another window, the old hint belongs to the wrong one and is built
    // anew.
    if (!pistaCandado_ || pistaCandado_->parentWidget() != ventana) {
        delete pistaCandado_;
        pistaCandado_ = new barra_detalle::PistaDeCandado(ventana);
    }
    // Progress towards the lock: dragging 45 px up gives 0.5, and 90 px or more gives 1.
    const double f = std::clamp(-arrastre_.y() / 90.0, 0.0, 1.0);
    pistaCandado_->ponerAvance(f);
    const QRect circulo = boton_->circulo().translated(boton_->mapTo(ventana, QPoint(0, 0)));
    // The hint's lower edge stands 72 px above the bottom of the circle and climbs up to 20 more
    // with the drag: at f = 0.5 it is 82 px.
    const int fondo = circulo.y() + circulo.height() - int(std::lround(72 + 20 * f));
    // QRect::center() rounds down for even sizes, hence the + 1. A circle from x = 100 has its
    // centre at 123, corrected to 124; less half of 40, the hint starts at 104.
    pistaCandado_->move(circulo.center().x() + 1 - pistaCandado_->width() / 2,
                        fondo - pistaCandado_->height());
    pistaCandado_->show();
    pistaCandado_->raise();
}

void BarraDeEscribir::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    colocarPista();
}

void BarraDeEscribir::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    colocarPista();
}

void BarraDeEscribir::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    campo_->ajustarAlto();
    colocarPista();
}

void BarraDeEscribir::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (pistaCandado_) {
        pistaCandado_->hide();
    }
}

// The button's presses: a plain click for the send buttons; for the microphone a tap, or a
// long press once it is held for kPulsacionLarga.
void BarraDeEscribir::presionar(const QPoint& donde) {
    // Remembered so that the release can tell whether the button still means what it meant when
    // pressed.
    papelAlPresionar_ = papel();
    if (papelAlPresionar_ != Papel::microfono) {
        gesto_ = Gesto::boton;
        return;
    }
    // A press on an inactive bar, or while the recorder is opening or holding, starts no gesture,
    // so its release does nothing.
    if (!entradas_.activa || modo_ != Modo::escribiendo) {
        gesto_ = Gesto::ninguno;
        return;
    }
    gesto_ = Gesto::pendiente;
    inicio_ = donde;
    // Until this fires, the press may still turn out to be a tap. inicio_ stays at the first point
    // touched, so movement made before the long press counts in the drag.
    largo_ = reloj_.singleShot(kPulsacionLarga, this, [this] {
        gesto_ = Gesto::largo;
        empezar(true);
    });
}

void BarraDeEscribir::moverPresion(const QPoint& donde) {
    if (gesto_ == Gesto::largo) {
        mover(donde - inicio_);
    }
}

void BarraDeEscribir::soltarPresion(bool dentro) {
    // Cleared before acting: if the action hides the button, the hide callback finds no gesture
    // and does not release twice.
    const Gesto gesto = std::exchange(gesto_, Gesto::ninguno);
    // Without this, a quick tap would be followed by a held recording with no finger on the
    // button.
    largo_.cancel();
    switch (gesto) {
        case Gesto::pendiente:
            tocarMicrofono();
            break;
        case Gesto::largo:
            soltar();
            break;
        case Gesto::boton:
            // If the text was cleared during the press, a send button may have become the
            // microphone; the click is then ignored instead of starting a recording.
            if (dentro && papel() == papelAlPresionar_) {
                teclaDelBoton();
            }
            break;
        case Gesto::ninguno:
            break;
    }
}

// Common path for keys and for clicks on the send buttons. It asks for the role again, so it acts
// on the present state.
void BarraDeEscribir::teclaDelBoton() {
    switch (papel()) {
        case Papel::enviarTexto:
            if (entradas_.activa) {
                Q_EMIT alEnviar();
            }
            break;
        case Papel::notaEnviar:
            terminarYEnviar();
            break;
        case Papel::microfono:
            tocarMicrofono();
            break;
    }
}

void BarraDeEscribir::tocarMicrofono() {
    if (entradas_.activa) {
        // A tap records without holding, so the recording begins already locked.
        empezar(false);
    }
}

// Opens the recorder in steps: permission, support for the channel, start. With mantener the
// recording depends on the finger; without it, it starts locked. Each failure goes back to writing
// and shows its own message.
QCoro::Task<> BarraDeEscribir::empezar(bool mantener) {
    if (modo_ != Modo::escribiendo || !entradas_.activa) {
        co_return;
    }
    const QPointer<BarraDeEscribir> vivo(this);
    // Set before the first wait: a second call made meanwhile stops at the check above, so two
    // recordings cannot be opening at once.
    modo_ = Modo::preparando;
    arrastre_ = QPoint();
    soltoAntes_ = false;
    redibujar();
    if (!grabadora_) {
        if (!grabador_) {
            volverAEscribir();
            aviso(QStringLiteral("Este equipo no puede grabar notas de voz."), true);
            co_return;
        }
        // Created at the first attempt and kept for later recordings until the bar is destroyed.
        grabadora_ = std::make_unique<GrabadoraDelAparato>(*grabador_);
    }
    GrabadoraDelAparato* grabadora = grabadora_.get();
    const bool permiso = co_await grabadora->permiso();
    if (!vivo) {
        co_return;
    }
    if (!permiso) {
        volverAEscribir();
        aviso(QStringLiteral("Para mandar notas de voz, da permiso al micrófono."), true);
        co_return;
    }
    // Copied because the inputs may be replaced during a wait; the check and the start must refer
    // to the same channel.
    const QString canal = entradas_.canal;
    const bool puede = co_await grabadora->puedeGrabar(canal);
    if (!vivo) {
        co_return;
    }
    if (!puede) {
        volverAEscribir();
        aviso(QStringLiteral("Este equipo no puede grabar notas de voz."), true);
        co_return;
    }
    // The failure is kept in a flag so that both outcomes first pass the check that the bar still
    // exists.
    bool empezo = true;
    try {
        co_await grabadora->empezar(canal);
    } catch (const ErrorDeGrabacion&) {
        empezo = false;
    }
    // A bar that went meanwhile has released the recorder, and the recording with it.
    if (!vivo) {
        co_return;
    }
    if (!empezo) {
        volverAEscribir();
        aviso(QStringLiteral("No se pudo usar el micrófono."), true);
        co_return;
    }
    // The finger was lifted while the microphone was opening, so what has just started is thrown
    // away instead of running on with nobody holding it.
    if (mantener && soltoAntes_) {
        co_await grabadora->cancelar();
        if (!vivo) {
            co_return;
        }
        volverAEscribir();
        aviso(barra_detalle::kAvisoCorta, false);
        co_return;
    }
    transcurrido_ = std::chrono::milliseconds(0);
    // The clock starts only once the recorder is running, so the time spent on permission and
    // opening is not counted.
    temporizador_ = reloj_.periodic(kTick, this, [this] { tick(); });
    modo_ = mantener ? Modo::sosteniendo : Modo::bloqueado;
    redibujar();
}

void BarraDeEscribir::tick() {
    // Time is the sum of ticks, not a reading of the clock.
    transcurrido_ += kTick;
    redibujar();
    if (transcurrido_ >= kMaximo) {
        // At the limit the note is sent as if released. The mode is then back to writing, so the
        // later lifting of the finger has no effect.
        terminarYEnviar();
    }
}

// What lifting the finger means depends on the mode: while preparing it is noted for empezar,
// while holding it sends, and once locked or cancelled it does nothing.
void BarraDeEscribir::soltar() {
    if (modo_ == Modo::preparando) {
        soltoAntes_ = true;
    } else if (modo_ == Modo::sosteniendo) {
        terminarYEnviar();
    }
}

void BarraDeEscribir::mover(const QPoint& desplazamiento) {
    if (modo_ != Modo::sosteniendo) {
        return;
    }
    // Only left and up count: a displacement of (12, -30) becomes (0, -30).
    arrastre_ = QPoint(std::min(desplazamiento.x(), 0), std::min(desplazamiento.y(), 0));
    redibujar();
    // Cancelling is checked first, so a diagonal drag past both limits discards the note instead
    // of locking it.
    if (arrastre_.x() <= kCancelarX) {
        cancelar();
    } else if (arrastre_.y() <= kBloquearY) {
        modo_ = Modo::bloqueado;
        // The finger no longer matters once locked, and the leftover drag must not show in later
        // redraws.
        arrastre_ = QPoint();
        redibujar();
    }
}

// Reached from the release, the time limit and the send button. Whichever comes first leaves the
// recording modes, so a second call ends at the check.
QCoro::Task<> BarraDeEscribir::terminarYEnviar() {
    if (!grabadora_ || (modo_ != Modo::sosteniendo && modo_ != Modo::bloqueado)) {
        co_return;
    }
    const QPointer<BarraDeEscribir> vivo(this);
    // Saved first because volverAEscribir sets the time to zero, and the minimum length is judged
    // below.
    const std::chrono::milliseconds guardado = transcurrido_;
    volverAEscribir();
    GrabadoraDelAparato* grabadora = grabadora_.get();
    if (guardado < kMinimo) {
        co_await grabadora->cancelar();
        if (vivo) {
            aviso(barra_detalle::kAvisoCorta, false);
        }
        co_return;
    }
    std::optional<NotaGrabada> nota;
    try {
        nota = co_await grabadora->parar();
    } catch (const ErrorDeGrabacion&) {
        // Reported below like a recording without a file.
        nota.reset();
    }
    if (!vivo) {
        co_return;
    }
    // No note, or one without bytes, counts as a failure, so an empty file never reaches the
    // owner.
    if (!nota || nota->bytes.isEmpty()) {
        aviso(QStringLiteral("No se pudo guardar la nota de voz."), true);
        co_return;
    }
    if (entradas_.alMandarNota) {
        // Local copies of the function and the note: the inputs may be replaced or the bar
        // destroyed while the sending is in progress, and what the function captured must live
        // until it ends.
        const std::function<QCoro::Task<>(NotaGrabada)> mandar = entradas_.alMandarNota;
        const NotaGrabada lista = *nota;
        co_await mandar(lista);
    }
}

// The bar returns to writing before the recorder has finished cancelling. Nothing of the bar is
// used after the wait, so no guard is needed here.
QCoro::Task<> BarraDeEscribir::cancelar() {
    volverAEscribir();
    if (grabadora_) {
        GrabadoraDelAparato* grabadora = grabadora_.get();
        co_await grabadora->cancelar();
    }
}

// Stops the clock and clears time and drag together, so the next recording starts from zero. It
// does not touch the recorder; stopping or cancelling that is up to the caller.
void BarraDeEscribir::volverAEscribir() {
    temporizador_.cancel();
    modo_ = Modo::escribiendo;
    transcurrido_ = std::chrono::milliseconds(0);
    arrastre_ = QPoint();
    redibujar();
}

void BarraDeEscribir::aviso(const QString& texto, bool esError) {
    showAppSnack(this, texto, esError);
}
