/*
 * Shows the state of one AppUpdates in three places: a settings card, a notice strip and a
 * question that covers the window. Each view builds its widgets once, then pintar() rewrites them
 * from the notifier at the start and on every changed signal. Buttons only call the notifier; the
 * view follows when it announces the new state. The views keep a reference to it, so it has to
 * outlive them. The question also follows the size of its window and places its card by hand.
 */
#include "presentation/screens/actualizaciones/vistas_de_actualizacion.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/app_updates.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/opciones.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kAnchoDeLaPregunta = 420;

// The button starts without text; captions that depend on the state are set in pintar().
QPushButton* boton(const QString& clave, const char* variante, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    return b;
}

QProgressBar* barraDeProgreso(const QString& clave, QWidget* parent) {
    auto* b = new QProgressBar(parent);
    b->setObjectName(clave);
    // The bar takes whole numbers, so the fraction is scaled by 1000: a progress of 0.375 becomes
    // 375.
    b->setRange(0, 1000);
    b->setTextVisible(false);
    b->setFixedHeight(6);
    return b;
}

// Style sheet rules that select by property are evaluated when a widget is polished, so a role
// changed later needs the unpolish and polish to show. A null `rol` stores an invalid QVariant,
// which removes the property.
void conRol(QLabel* rotulo, const char* rol) {
    rotulo->setProperty("rol", rol ? QVariant(QString::fromLatin1(rol)) : QVariant());
    rotulo->style()->unpolish(rotulo);
    rotulo->style()->polish(rotulo);
}

}  // namespace

// `progreso` is a fraction of 1, rounded to a whole percentage: 0.42 reads "Descargando 42 %", and
// 0.996 already reads 100.
QString textoDeDescarga(double progreso) {
    return QStringLiteral("Descargando ") + QString::number(qRound(progreso * 100)) +
           QStringLiteral(" %");
}

// Counts 1024 × 1024 bytes as one and rounds to the nearest: 52428800 gives "50", and anything
// under half gives "0".
QString megas(qint64 bytes) {
    return QString::number(qRound64(double(bytes) / 1048576.0));
}

AppUpdateCard::AppUpdateCard(AppUpdates& updates, QWidget* parent)
    : QWidget(parent), updates_(updates) {
    setObjectName(QStringLiteral("actualizaciones-tarjeta"));
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    QLabel* titulo = rotulo(QStringLiteral("Actualizaciones"), dentro);
    titulo->setFont(AppTheme::light().textStyle(TextStyle::titleMedium, titulo->font()));
    columna->addWidget(titulo);
    version_ = rotulo(QString(), dentro, "apagado");
    version_->setObjectName(QStringLiteral("actualizaciones-version"));
    columna->addWidget(version_);
    automatica_ = new SwitchRow(
        QStringLiteral("Actualización automática"),
        QStringLiteral("Al abrir Velarix, te pregunta si quieres actualizar. Se cierra un "
                       "momento y se vuelve a abrir."),
        dentro);
    automatica_->setObjectName(QStringLiteral("actualizaciones-automatica"));
    // pintar() also moves this switch. Comparing first keeps a toggled raised by that from being
    // sent back to the notifier as a choice of the person.
    connect(automatica_, &SwitchRow::toggled, this, [this](bool encendido) {
        if (encendido != updates_.automatic()) {
            updates_.setAutomatic(encendido);
        }
    });
    columna->addWidget(automatica_);
    auto* fila = new QHBoxLayout;
    buscar_ = boton(QStringLiteral("actualizaciones-buscar"), "outlined", dentro);
    connect(buscar_, &QPushButton::clicked, this, [this] { updates_.check(); });
    // One button for both steps: its caption changes between downloading and installing, the call
    // stays download().
    descargar_ = boton(QStringLiteral("actualizaciones-descargar"), "filled", dentro);
    connect(descargar_, &QPushButton::clicked, this, [this] { updates_.download(); });
    fila->addWidget(buscar_);
    fila->addWidget(descargar_);
    fila->addStretch();
    columna->addLayout(fila);
    // Bar, percentage and cancel button share one widget so that pintar() shows or hides them
    // together.
    descarga_ = new QWidget(dentro);
    auto* capaDescarga = new QHBoxLayout(descarga_);
    capaDescarga->setContentsMargins(0, 0, 0, 0);
    barra_ = barraDeProgreso(QStringLiteral("actualizaciones-progreso"), descarga_);
    porcentaje_ = textoPlano(QString(), descarga_);
    QPushButton* cancelar = boton(QStringLiteral("actualizaciones-cancelar"), "text", descarga_);
    cancelar->setText(QStringLiteral("Cancelar descarga"));
    connect(cancelar, &QPushButton::clicked, this, [this] { updates_.cancelDownload(); });
    capaDescarga->addWidget(barra_, 1);
    capaDescarga->addWidget(porcentaje_);
    capaDescarga->addWidget(cancelar);
    columna->addWidget(descarga_);
    estado_ = rotulo(QString(), dentro);
    estado_->setObjectName(QStringLiteral("actualizaciones-estado"));
    columna->addWidget(estado_);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(new AppCard(dentro));
    // With `this` as context the connection ends with the card. Connecting does not report the
    // present state, hence the direct pintar() after it.
    connect(&updates_, &SessionNotifier::changed, this, [this] { pintar(); });
    pintar();
}

void AppUpdateCard::pintar() {
    const AppUpdates& u = updates_;
    version_->setText(QStringLiteral("Versión instalada: ") + u.installedVersion());
    automatica_->setEnabled(u.ready());
    if (automatica_->isChecked() != u.automatic()) {
        automatica_->setChecked(u.automatic());
    }
    buscar_->setText(u.checking() ? QStringLiteral("Buscando…")
                                  : QStringLiteral("Actualizar aplicación"));
    buscar_->setEnabled(u.ready() && !u.checking() && !u.downloading() && !u.installing());
    descargar_->setVisible(u.available().has_value());
    // The order decides: installing comes first, so a downloaded version being installed reads
    // "Verificando…" and not "Instalar actualización".
    descargar_->setText(u.installing()    ? QStringLiteral("Verificando…")
                        : !u.downloaded() ? QStringLiteral("Descargar e instalar")
                                          : QStringLiteral("Instalar actualización"));
    descargar_->setEnabled(!u.downloading() && !u.installing());
    descarga_->setVisible(u.downloading());
    barra_->setValue(int(u.progress() * 1000));
    porcentaje_->setText(textoDeDescarga(u.progress()));
    // A hidden label takes no room in the column, so without a status the card closes up.
    estado_->setVisible(u.statusText().has_value());
    estado_->setText(u.statusText().value_or(QString()));
}

AppUpdateNotice::AppUpdateNotice(AppUpdates& updates, QWidget* parent)
    : QWidget(parent), updates_(updates) {
    setObjectName(QStringLiteral("aviso-actualizacion"));
    auto* franja = new QFrame(this);
    franja->setProperty("rol", QStringLiteral("aviso-visita"));
    auto* fila = new QHBoxLayout(franja);
    fila->setContentsMargins(16, 6, 8, 6);
    texto_ = textoPlano(QString(), franja);
    boton_ = boton(QStringLiteral("aviso-actualizacion-boton"), "text", franja);
    boton_->setProperty("compacto", true);
    // The strip has no cancel: its button starts the download and then serves as the progress
    // text.
    connect(boton_, &QPushButton::clicked, this, [this] { updates_.download(); });
    fila->addWidget(texto_, 1);
    fila->addWidget(boton_);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(franja);
    connect(&updates_, &SessionNotifier::changed, this, [this] { pintar(); });
    pintar();
}

void AppUpdateNotice::pintar() {
    const AppUpdates& u = updates_;
    // With automatic updates off the strip stays hidden even when a version is available.
    setVisible(u.automatic() && u.available());
    // Must come before the texts: available() is dereferenced below and may be empty.
    if (!u.available()) {
        return;
    }
    texto_->setText(QStringLiteral("Nueva versión: ") + u.available()->version);
    boton_->setText(u.downloading()  ? textoDeDescarga(u.progress())
                    : u.installing() ? QStringLiteral("Verificando…")
                                     : QStringLiteral("Actualizar"));
    boton_->setEnabled(!u.downloading() && !u.installing());
}

AppUpdateQuestion::AppUpdateQuestion(AppUpdates& updates, QWidget* ventana)
    : QWidget(ventana), updates_(updates) {
    setObjectName(QStringLiteral("barrera-actualizar"));
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    titulo_ = rotulo(QString(), dentro);
    titulo_->setObjectName(QStringLiteral("pregunta-actualizar-titulo"));
    titulo_->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, titulo_->font()));
    columna->addWidget(titulo_);
    texto_ = rotulo(QString(), dentro);
    texto_->setObjectName(QStringLiteral("pregunta-actualizar-texto"));
    columna->addWidget(texto_);
    columna->addWidget(
        rotulo(QStringLiteral("Lo que tengas pendiente sin conexión no se pierde."), dentro));
    barra_ = barraDeProgreso(QStringLiteral("pregunta-actualizar-progreso"), dentro);
    columna->addWidget(barra_);
    porcentaje_ = textoPlano(QString(), dentro);
    columna->addWidget(porcentaje_);
    estado_ = rotulo(QString(), dentro);
    estado_->setObjectName(QStringLiteral("pregunta-actualizar-estado"));
    columna->addWidget(estado_);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    despues_ = boton(QStringLiteral("actualizar-despues"), "text", dentro);
    connect(despues_, &QPushButton::clicked, this, [this] { updates_.despues(); });
    ahora_ = boton(QStringLiteral("actualizar-ahora"), "filled", dentro);
    connect(ahora_, &QPushButton::clicked, this, [this] { updates_.download(); });
    botones->addWidget(despues_);
    botones->addWidget(ahora_);
    columna->addLayout(botones);

    // The card is a child without a layout, so nothing sizes it except colocar().
    tarjeta_ = new AppCard(dentro, QMargins(24, 22, 24, 18), {}, this);
    tarjeta_->setObjectName(QStringLiteral("pregunta-actualizar"));

    // The question is not in a layout of the window either, so it watches the window's events to
    // copy its size. Qt drops the filter when the question is destroyed.
    ventana->installEventFilter(this);
    // Needed before pintar(), because colocar() centres the card by this widget's own width and
    // height.
    setGeometry(ventana->rect());
    connect(&updates_, &SessionNotifier::changed, this, [this] { pintar(); });
    pintar();
}

bool AppUpdateQuestion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            // rect() and not geometry(): a child is placed in its parent's coordinates, which
            // start at 0,0.
            setGeometry(parentWidget()->rect());
            // Hidden, the card has nothing to be placed for: pintar places it when it shows.
            if (!isHidden()) {
                // isHidden() is about this widget alone, so a question already shown in a window
                // that is not yet on screen is placed too.
                colocar();
            }
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // Whatever the window gains later stays below the question.
            raise();
        }
    }
    // The events are only observed; the window still handles them itself.
    return QWidget::eventFilter(watched, event);
}

// Centred, at most 420 wide and as tall as its wrapped texts need.
void AppUpdateQuestion::colocar() {
    // Leaves 16 at each side of a narrow window: 1000 wide gives 420, 400 gives 368, and below 32
    // the width stops at 0.
    const int ancho = std::max(0, std::min(kAnchoDeLaPregunta, width() - 32));
    const int alto = tarjeta_->heightForWidth(ancho);
    // heightForWidth() gives -1 when the height does not depend on the width; the size hint then
    // serves.
    const QSize medida(ancho, alto > 0 ? alto : tarjeta_->sizeHint().height());
    // In a window of 1000 by 700, a card of 420 by 300 lands at 290, 200.
    tarjeta_->setGeometry(
        QRect(QPoint((width() - medida.width()) / 2, (height() - medida.height()) / 2), medida));
}

void AppUpdateQuestion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Black at 138 of 255, a little over half opaque, so the window stays visible but dimmed
    // behind the card.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

// An ignored press would pass on to the parent window; accepting it ends it here.
void AppUpdateQuestion::mousePressEvent(QMouseEvent* event) {
    // The barrier does not close the question.
    event->accept();
}

void AppUpdateQuestion::pintar() {
    const AppUpdates& u = updates_;
    // Both are needed: the version and size read below come from available(), which may be empty.
    const bool mostrar = u.showQuestion() && u.available();
    setVisible(mostrar);
    if (!mostrar) {
        return;
    }
    // Widgets added to the window while the question was hidden stand above it, since
    // eventFilter() raises it only when visible.
    raise();
    const QString version = u.available()->version;
    const QString tamano = megas(u.available()->size);
    if (u.forced()) {
        titulo_->setText(QStringLiteral("Hay que actualizar Velarix"));
        texto_->setText(QStringLiteral("Esta versión ya no funciona bien con el servidor. La ") +
                        version + QStringLiteral(" se descarga (") + tamano +
                        QStringLiteral(" MB), Velarix se cierra un momento y se vuelve a abrir "
                                       "actualizado."));
    } else {
        titulo_->setText(QStringLiteral("Hay una versión nueva de Velarix"));
        texto_->setText(QStringLiteral("La versión ") + version +
                        QStringLiteral(" está lista. Se descarga (") + tamano +
                        QStringLiteral(" MB), Velarix se cierra un momento y se vuelve a abrir "
                                       "actualizado."));
    }
    barra_->setVisible(u.downloading());
    barra_->setValue(int(u.progress() * 1000));
    porcentaje_->setVisible(u.downloading());
    porcentaje_->setText(textoDeDescarga(u.progress()));
    // While downloading, the bar speaks and the status line is hidden, even if failed() still
    // holds from an earlier try.
    const bool conEstado = u.installing() || (!u.downloading() && u.failed());
    estado_->setVisible(conEstado && u.statusText());
    estado_->setText(u.statusText().value_or(QString()));
    // Outside installing the label always gets the error role, which shows only after a failure
    // because it is hidden otherwise.
    conRol(estado_, u.installing() ? nullptr : "error");
    // The same button postpones and cancels, both through despues(). A forced update hides it, so
    // neither is offered here.
    despues_->setVisible(!u.forced());
    despues_->setText(u.downloading() ? QStringLiteral("Cancelar") : QStringLiteral("Después"));
    despues_->setEnabled(!u.installing());
    // Tested in order of precedence: a retry under way reads "Descargando…", and "Reintentar"
    // appears only once nothing is running.
    ahora_->setText(u.installing()    ? QStringLiteral("Instalando…")
                    : u.downloading() ? QStringLiteral("Descargando…")
                    : u.failed()      ? QStringLiteral("Reintentar")
                                      : QStringLiteral("Actualizar ahora"));
    ahora_->setEnabled(!u.downloading() && !u.installing());
    // Comes last because the card's height depends on the texts and on which widgets are visible,
    // all set above.
    colocar();
}
