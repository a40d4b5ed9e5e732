/*
 * Shows one WhatsApp call as a full page and turns clicks and Escape into actions on its
 * LlamadaEnCurso, which holds the phase, texts and mute state. Data flows one way: the call emits
 * changed, actualizar() reads it afresh and sets what is visible, enabled and labelled. Leaving
 * goes through salir(), which asks first while the call is alive, and ends in cerrar(), which runs
 * its work a single time and wakes the coroutine waiting in abrir(). Code that resumes after a
 * wait must check that the page still exists before touching it.
 */
#include "presentation/screens/llamadas/llamada_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/respuesta_esperada.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/capa_completa.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QAbstractButton>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kDiametro = 64;
constexpr int kAnchoMaximo = 420;

}  // namespace

// A round button with its label under it; drawn faded while it cannot be used.
class BotonDeLlamada : public QAbstractButton {
public:
    // The key becomes the object name. Strong focus lets Tab and clicks reach the button, which
    // paintEvent() then marks with a ring.
    BotonDeLlamada(const QString& clave, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(clave);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

    // `relleno` fills the circle; without it the circle is outlined.
    void mostrar(Icono icono, const QString& etiqueta, std::optional<QColor> relleno) {
        icono_ = icono;
        relleno_ = relleno;
        setText(etiqueta);
        setAccessibleName(etiqueta);
        // The label takes part in sizeHint(), so a new one has to tell the layout as well as
        // repaint.
        updateGeometry();
        update();
    }

    // As wide as the longest label it may show, so that it does not move when its label changes.
    void reservar(const QStringList& etiquetas) {
        etiquetas_ = etiquetas;
        updateGeometry();
    }

    // Width is the largest of 72 (the 64 px circle plus 8) and each reserved or current label plus
    // 12. A label measuring 90 px gives 102, while one of 50 px gives 62 and leaves the width at
    // 72. Height is the circle, a gap of 8 and one line of text.
    QSize sizeHint() const override {
        const QFontMetrics medidas(font());
        int ancho = kDiametro + 8;
        for (const QString& etiqueta : etiquetas_ + QStringList{text()}) {
            ancho = std::max(ancho, medidas.horizontalAdvance(etiqueta) + 12);
        }
        return {ancho, kDiametro + 8 + medidas.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            p.setOpacity(0.38);
        }
        const QRectF circulo((width() - kDiametro) / 2.0, 1, kDiametro, kDiametro);
        QColor tinta = tema.onSurface;
        // The glyph must contrast with its background: onError on the error colour, onPrimary on
        // another fill, onSurface on the outlined circle. A pressed button is darkened when filled
        // and lightly tinted when outlined.
        if (relleno_) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? relleno_->darker(115) : *relleno_);
            tinta = relleno_ == tema.error ? tema.onError : tema.onPrimary;
        } else {
            p.setPen(QPen(tema.line, 1.5));
            p.setBrush(isDown() ? conOpacidad(tema.onSurface, 0.08) : tema.surface);
        }
        p.drawEllipse(circulo.adjusted(1, 1, -1, -1));
        if (hasFocus()) {
            p.setPen(QPen(tema.onSurface, 2));
            p.setBrush(Qt::NoBrush);
            // The circle starts at y = 1, so growing it by 2 would put the ring's top at -1. The
            // intersection cuts that back to 0, inside the widget.
            p.drawEllipse(circulo.adjusted(-2, -2, 2, 2).intersected(QRectF(rect())));
        }
        const qreal glifo = 28;
        pintarIcono(p, icono_,
                    QRectF(circulo.center().x() - glifo / 2, circulo.center().y() - glifo / 2,
                           glifo, glifo),
                    tinta);
        p.setPen(tema.onSurface);
        p.drawText(QRectF(0, circulo.bottom() + 8, width(), height() - circulo.bottom() - 8),
                   Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    Icono icono_ = Icono::microfono;
    std::optional<QColor> relleno_;
    QStringList etiquetas_;
};

LlamadaScreen::LlamadaScreen(LlamadaEnCurso::Servicios servicios, QString id,
                             std::optional<QString> nombre, AbrirChat abrirChat, QWidget* parent)
    : QWidget(parent), abrirChat_(std::move(abrirChat)) {
    // The name is built from id here because id is moved into the call object at the end of the
    // constructor.
    setObjectName(QStringLiteral("llamada:") + id);
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    const AppTheme& tema = AppTheme::of(this);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    auto* barra = new QWidget(this);
    barra->setProperty("rol", QStringLiteral("app-bar"));
    barra->setAttribute(Qt::WA_StyledBackground);
    auto* filaDeBarra = new QHBoxLayout(barra);
    filaDeBarra->setContentsMargins(16, 6, 16, 6);
    volver_ = new QPushButton(barra);
    volver_->setObjectName(QStringLiteral("llamada-volver"));
    volver_->setProperty("variante", QStringLiteral("text"));
    volver_->setIcon(icono(Icono::cerrar, tema.onSurface));
    ponerAyuda(volver_, QStringLiteral("Cerrar"));
    connect(volver_, &QPushButton::clicked, this, [this] { salir(); });
    filaDeBarra->addWidget(volver_);
    auto* titulo = textoPlano(QStringLiteral("Llamada de WhatsApp"), barra);
    titulo->setProperty("rol", QStringLiteral("app-bar-titulo"));
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    filaDeBarra->addWidget(titulo, 1);
    columna->addWidget(barra);

    auto* centro = new QWidget(this);
    centro->setMaximumWidth(kAnchoMaximo);
    auto* cuerpo = new QVBoxLayout(centro);
    cuerpo->setContentsMargins(24, 24, 24, 24);
    cuerpo->setSpacing(12);
    auto* avatar = new QLabel(centro);
    avatar->setObjectName(QStringLiteral("llamada-avatar"));
    avatar->setPixmap(circuloTenido(this, 112, [&tema](QPainter& p, const QRectF& caja) {
        const qreal glifo = caja.width() * 0.46;
        pintarIcono(p, Icono::telefono,
                    QRectF(caja.center() - QPointF(glifo, glifo) / 2, QSizeF(glifo, glifo)),
                    tema.primary);
    }));
    avatar->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(avatar);
    cuerpo->addSpacing(8);
    nombre_ = rotulo(QString(), centro);
    nombre_->setObjectName(QStringLiteral("llamada-nombre"));
    nombre_->setAlignment(Qt::AlignCenter);
    nombre_->setFont(tema.textStyle(TextStyle::headlineSmall, nombre_->font()));
    cuerpo->addWidget(nombre_);
    estado_ = rotulo(QString(), centro, "apagado");
    estado_->setObjectName(QStringLiteral("llamada-estado"));
    estado_->setAlignment(Qt::AlignCenter);
    estado_->setFont(tema.textStyle(TextStyle::titleMedium, estado_->font()));
    cuerpo->addWidget(estado_);
    cuerpo->addSpacing(28);

    botones_ = new QWidget(centro);
    auto* filaDeBotones = new QHBoxLayout(botones_);
    filaDeBotones->setContentsMargins(0, 0, 0, 0);
    filaDeBotones->setSpacing(40);
    filaDeBotones->addStretch(1);
    silencio_ = new BotonDeLlamada(QStringLiteral("llamada-silenciar"), botones_);
    // Both labels are reserved up front, so muting does not change this button's width or push the
    // hang-up button sideways.
    silencio_->reservar({QStringLiteral("Silenciar"), QStringLiteral("Activar micro")});
    filaDeBotones->addWidget(silencio_);
    colgar_ = new BotonDeLlamada(QStringLiteral("llamada-colgar"), botones_);
    colgar_->mostrar(Icono::colgar, QStringLiteral("Colgar"), tema.error);
    filaDeBotones->addWidget(colgar_);
    filaDeBotones->addStretch(1);
    cuerpo->addWidget(botones_);

    alTerminar_ = new QWidget(centro);
    auto* filaFinal = new QHBoxLayout(alTerminar_);
    filaFinal->setContentsMargins(0, 0, 0, 0);
    filaFinal->setSpacing(12);
    filaFinal->addStretch(1);
    abrirElChat_ = new QPushButton(QStringLiteral("Abrir el chat"), alTerminar_);
    abrirElChat_->setObjectName(QStringLiteral("llamada-abrir-chat"));
    abrirElChat_->setProperty("variante", QStringLiteral("filled"));
    abrirElChat_->setIcon(icono(Icono::chat, tema.onPrimary));
    filaFinal->addWidget(abrirElChat_);
    auto* cerrarBoton = new QPushButton(QStringLiteral("Cerrar"), alTerminar_);
    cerrarBoton->setObjectName(QStringLiteral("llamada-cerrar"));
    cerrarBoton->setProperty("variante", QStringLiteral("outlined"));
    filaFinal->addWidget(cerrarBoton);
    filaFinal->addStretch(1);
    cuerpo->addWidget(alTerminar_);

    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    // The weight of 100 against 1 on each side lets the centre take nearly the whole width of a
    // narrow window. In a wide one it stops at 420 px and the side stretches share the rest.
    fila->addWidget(centro, 100);
    fila->addStretch(1);
    columna->addStretch(1);
    columna->addLayout(fila);
    // One part of the spare height goes above and two below, so with 300 px to spare the content
    // starts 100 px under the bar.
    columna->addStretch(2);

    // The call is created once the widgets exist, because actualizar() writes to them and reads
    // llamada_. The page is its parent, so the call object is destroyed with it.
    llamada_ = new LlamadaEnCurso(std::move(servicios), std::move(id), std::move(nombre), this);
    connect(llamada_, &SessionNotifier::changed, this, &LlamadaScreen::actualizar);
    connect(silencio_, &QAbstractButton::clicked, llamada_, &LlamadaEnCurso::cambiarSilencio);
    connect(colgar_, &QAbstractButton::clicked, llamada_, [this] { llamada_->colgar(); });
    connect(abrirElChat_, &QPushButton::clicked, this, &LlamadaScreen::abrirElChat);
    // This button may skip the question in salir() because its row is visible only in the
    // terminada phase.
    connect(cerrarBoton, &QPushButton::clicked, this, &LlamadaScreen::cerrar);
    // The first state needs an explicit pass: a change emitted while the call was being
    // constructed came before the connection above.
    actualizar();
}

LlamadaScreen::~LlamadaScreen() = default;

// The page is created without a parent. With a navigation root it is laid over that root,
// otherwise it is shown as a window of its own. The coroutine then sleeps until cerrar() calls
// alCerrar_, so a caller can await the whole life of the page.
QCoro::Task<> LlamadaScreen::abrir(QWidget* contexto, LlamadaEnCurso::Servicios servicios,
                                   QString id, std::optional<QString> nombre, AbrirChat abrirChat) {
    auto* pagina = new LlamadaScreen(std::move(servicios), std::move(id), std::move(nombre),
                                     std::move(abrirChat));
    const RespuestaEsperada<bool> cerrada(true);
    // Set before the page is shown, so that closing it, however early, finds the callback that
    // completes the wait.
    pagina->alCerrar_ = cerrada.respuesta();
    if (QWidget* raiz = contexto ? raizDeNavegacion(contexto) : nullptr) {
        cubrirCon(raiz, pagina);
    } else {
        pagina->show();
    }
    pagina->colgar_->setFocus(Qt::OtherFocusReason);
    const QFuture<bool> futuro = cerrada.futuro();
    co_await futuro;
}

// Rebuilds the visible state from the call alone, so it can run any number of times and in any
// phase. The two button rows exclude each other: mute and hang up before the end, chat and close
// after it.
void LlamadaScreen::actualizar() {
    const AppTheme& tema = AppTheme::of(this);
    const bool terminada = llamada_->fase() == LlamadaEnCurso::Fase::terminada;
    nombre_->setText(llamada_->nombre());
    estado_->setText(llamada_->estado());
    volver_->setVisible(terminada);
    // The title keeps the page's margin while no close button stands before it.
    volver_->parentWidget()->layout()->setContentsMargins(terminada ? 8 : 16, 6, 16, 6);
    botones_->setVisible(!terminada);
    alTerminar_->setVisible(terminada);
    // A call can end without a known conversation, and then only the close button is offered.
    abrirElChat_->setVisible(terminada && llamada_->conversacion().has_value());
    // The label names what a press will do, not the present state: a muted call shows the crossed
    // microphone with "Activar micro".
    if (llamada_->silenciado()) {
        silencio_->mostrar(Icono::microfonoApagado, QStringLiteral("Activar micro"), tema.primary);
    } else {
        silencio_->mostrar(Icono::microfono, QStringLiteral("Silenciar"), std::nullopt);
    }
    silencio_->setEnabled(llamada_->fase() == LlamadaEnCurso::Fase::enCurso);
    // Ending the call hides the row that held the focus. The page takes it when no visible child
    // has it, so that Escape still arrives at keyPressEvent().
    if (terminada && (!focusWidget() || !focusWidget()->isVisible())) {
        setFocus(Qt::OtherFocusReason);
    }
}

void LlamadaScreen::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Escape) {
        salir();
        return;
    }
    QWidget::keyPressEvent(evento);
}

QCoro::Task<> LlamadaScreen::salir() {
    if (llamada_->fase() == LlamadaEnCurso::Fase::terminada) {
        cerrar();
        co_return;
    }
    co_await confirmarSalida_();
}

// preguntando_ stops a second Escape from stacking another question on the first, and cerrando_
// stops one from appearing on a page already on its way out.
QCoro::Task<> LlamadaScreen::confirmarSalida_() {
    if (preguntando_ || cerrando_) {
        co_return;
    }
    const QPointer<LlamadaScreen> vivo(this);
    preguntando_ = true;
    Pregunta pregunta{.titulo = QStringLiteral("¿Colgar la llamada?"),
                      .texto = QStringLiteral("Si sales de esta pantalla, la llamada se corta."),
                      .no = QStringLiteral("Seguir hablando"),
                      .si = QStringLiteral("Colgar"),
                      .peligro = true,
                      .clave = QStringLiteral("llamada-salir")};
    const bool colgar = co_await preguntar(this, std::move(pregunta));
    // The page may have been destroyed while the question was open, so not even preguntando_ may
    // be written before this check.
    if (!vivo) {
        co_return;
    }
    preguntando_ = false;
    if (!colgar) {
        co_return;
    }
    // The hang-up is awaited before closing, since the page owns the call object doing the work.
    // The pointer is checked again because this wait can outlive the page too.
    co_await llamada_->colgar();
    if (vivo) {
        cerrar();
    }
}

// Later calls return at once, so cerrada is emitted once however many routes lead here. Deletion
// is deferred because this often runs inside the click handler of one of the page's own children.
void LlamadaScreen::cerrar() {
    if (cerrando_) {
        return;
    }
    cerrando_ = true;
    hide();
    deleteLater();
    Q_EMIT cerrada();
    // The callback is moved out of the member before it runs, so it cannot be called twice, and
    // the local copy stays valid whatever the resumed code does.
    if (std::function<void(bool)> avisar = std::exchange(alCerrar_, nullptr)) {
        avisar(true);
    }
}

void LlamadaScreen::abrirElChat() {
    // The conversation and the callback are copied first, because cerrar() runs the code that was
    // waiting for the page. After it only these locals are used. Closing first also means the chat
    // does not open underneath the page.
    const std::optional<QString> conversacion = llamada_->conversacion();
    const AbrirChat abrir = abrirChat_;
    cerrar();
    if (abrir && conversacion) {
        abrir(*conversacion);
    }
}
