/*
 * Lays out the page's blocks once in the constructor and from then on shows, hides and enables
 * them to match the state kept by the provider in holder_. Button handlers call that provider, its
 * changed signal runs pintar(), and pintar() reads the whole state again to decide what is on
 * view; notices come back through aviso as snacks. Confirming, switching off and saving are
 * coroutines that hold a QPointer to the screen, because the user may leave while they wait. The
 * clipboard and the saved documents take their codes from the provider, not from the labels.
 */
#include "presentation/screens/segundo_factor/segundo_factor_screen.h"

#include "core/archivos/error_de_archivo.h"
#include "core/archivos/guardar_archivo.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/segundo_factor_provider.h"
#include "presentation/screens/segundo_factor/codigos_de_respaldo.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/codigo_qr.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/iconos.h"

#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Widest the content column may grow; the stretches on both sides of it share what is left of a
// wider window.
constexpr int kAncho = 560;
constexpr int kColumnasDeCodigos = 4;

// Holds characters outside ASCII in a narrow literal, so guardar() must read it with fromUtf8;
// fromLatin1 would garble the quotes. It sends the user to the clipboard button, which needs no
// file.
const char* const kNoSeGuardaron = "No se pudieron guardar. Usa «Copiar los ocho».";

// The two keys pass through fromLatin1, so they should be plain ASCII literals; the visible text
// comes as a QString and may carry accents.
QPushButton* boton(const QString& texto, const char* clave, const char* variante, QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(clave));
    b->setProperty("variante", QString::fromLatin1(variante));
    return b;
}

QLabel* titulo(const QString& texto, QWidget* parent, TextStyle estilo = TextStyle::titleLarge) {
    QLabel* t = rotulo(texto, parent);
    t->setFont(AppTheme::light().textStyle(estilo, t->font()));
    return t;
}

// A tinted box around a few lines.
QFrame* caja(const char* rol, QWidget* parent) {
    auto* marco = new QFrame(parent);
    marco->setProperty("rol", QString::fromLatin1(rol));
    // Installed on the frame itself, so callers add their lines through the frame's layout() and
    // need no second return value.
    auto* capa = new QVBoxLayout(marco);
    capa->setContentsMargins(14, 12, 14, 12);
    capa->setSpacing(6);
    return marco;
}

// For text that has to be copied exactly, the secret and the backup codes: a fixed-pitch font
// slightly larger than the system's, selectable with mouse or keyboard so that it can also be
// copied by hand.
QLabel* monoespaciado(const QString& texto, QWidget* parent) {
    auto* l = textoPlano(texto, parent);
    l->setFont(fuenteEscalada(QFontDatabase::systemFont(QFontDatabase::FixedFont), 1.15));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return l;
}

QWidget* conIcono(Icono i, const QColor& color, const QString& texto, QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    auto* simbolo = new QLabel(fila);
    simbolo->setPixmap(icono(i, color).pixmap(28, 28));
    // Held at the top so that the icon stays beside the first line if the title takes several.
    capa->addWidget(simbolo, 0, Qt::AlignTop);
    capa->addWidget(titulo(texto, fila), 1);
    return fila;
}

}  // namespace

// Keeps references to auth and to the data source's clock, plus the bare selector pointer, and
// owns none of them, so they must outlive the screen. The provider is the exception: it is created
// here as a child object.
SegundoFactorScreen::SegundoFactorScreen(SegundoFactorRemoteDataSource& segundoFactor,
                                         AuthProvider& auth, bool obligatorio,
                                         FileSelector* selector, QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      obligatorio_(obligatorio),
      selector_(selector),
      holder_(new SegundoFactorProvider(segundoFactor, auth, this)),
      reloj_(segundoFactor.reloj()) {
    setObjectName(QStringLiteral("segundo-factor"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    // Opened from the own account, the page stack's bar already names it.
    if (obligatorio_) {
        raiz->addWidget(barra());
    }

    cargando_ = new QProgressBar(this);
    cargando_->setObjectName(QStringLiteral("segundo-factor-cargando"));
    // An empty range, 0 to 0, turns the bar into a busy indicator without a percentage.
    cargando_->setRange(0, 0);
    cargando_->setTextVisible(false);
    cargando_->setFixedSize(120, 4);
    // This stretch and the one at the end centre the bar while the scroll area is hidden. Once the
    // area is visible its stretch factor of 1 takes the free height, as the two spacers have
    // factor 0.
    raiz->addStretch();
    raiz->addWidget(cargando_, 0, Qt::AlignHCenter);

    auto* desplazable = new QScrollArea(this);
    desplazable_ = desplazable;
    // Makes the canvas follow the width of the viewport; otherwise it would keep its own size hint
    // and not adapt to the window.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    auto* lienzo = new QWidget;
    auto* horizontal = new QHBoxLayout(lienzo);
    horizontal->setContentsMargins(16, 24, 16, 24);
    contenido_ = new QWidget(lienzo);
    contenido_->setMaximumWidth(kAncho);
    auto* columna = new QVBoxLayout(contenido_);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);

    QFrame* obligatorioBox = caja("aviso-visita", contenido_);
    obligatorioBox->setObjectName(QStringLiteral("segundo-factor-obligatorio"));
    obligatorioBox->layout()->addWidget(rotulo(
        QStringLiteral("Tu cuenta maneja todo el negocio, también las historias clínicas: para "
                       "usar el panel necesita el segundo factor. Son dos minutos, con una app "
                       "de códigos en tu celular (Google Authenticator, Microsoft "
                       "Authenticator…)."),
        obligatorioBox));
    avisoObligatorio_ = obligatorioBox;
    columna->addWidget(avisoObligatorio_);

    // The blocks share one column, and their order here is their order on screen whenever several
    // are visible, such as the codes followed by the button that enters the panel.
    codigos_ = bloqueDeCodigos();
    columna->addWidget(codigos_);
    entrar_ = boton(QString(), "segundo-factor-entrar", "filled", contenido_);
    connect(entrar_, &QPushButton::clicked, this, [this] { holder_->entrarAlPanel(); });
    columna->addWidget(entrar_);
    intro_ = introduccion();
    columna->addWidget(intro_);
    qr_ = pasoDelQr();
    columna->addWidget(qr_);
    activo_ = yaPuesto();
    columna->addWidget(activo_);
    columna->addStretch();

    horizontal->addStretch();
    horizontal->addWidget(contenido_, 1);
    horizontal->addStretch();
    // The canvas was made without a parent; from here the scroll area owns it.
    desplazable->setWidget(lienzo);
    raiz->addWidget(desplazable, 1);
    raiz->addStretch();
    desplazable->setObjectName(QStringLiteral("segundo-factor-contenido"));

    // Connected once the widgets exist, because pintar() uses all of them except salir_ without
    // testing for null. A block added later must be created above this point too.
    connect(holder_, &SessionNotifier::changed, this, [this] { pintar(); });
    connect(holder_, &SegundoFactorProvider::aviso, this,
            [this](const QString& texto, bool error) { showAppSnack(this, texto, error); });
    // Nothing has emitted changed yet and new child widgets are shown by default, so without this
    // call the blocks could all appear together. The load starts after it.
    pintar();
    holder_->cargar();
}

// As a child object the provider is deleted later, by the base class destructor; dispose() is
// called here while the screen's own members still exist.
SegundoFactorScreen::~SegundoFactorScreen() {
    holder_->dispose();
}

// Bar of the mandatory mode. It sets salir_, which stays null in the other mode, and its button
// signs out through auth_ directly instead of going through the provider.
QWidget* SegundoFactorScreen::barra() {
    auto* barra = new QWidget(this);
    barra->setProperty("rol", QStringLiteral("app-bar"));
    barra->setAttribute(Qt::WA_StyledBackground);
    auto* capa = new QHBoxLayout(barra);
    capa->setContentsMargins(16, 10, 8, 10);
    auto* t = textoPlano(QStringLiteral("Verificación en dos pasos"), barra);
    t->setObjectName(QStringLiteral("segundo-factor-titulo"));
    t->setProperty("rol", QStringLiteral("app-bar-titulo"));
    t->setFont(AppTheme::light().textStyle(TextStyle::titleLarge, t->font()));
    capa->addWidget(t, 1);
    if (obligatorio_) {
        salir_ = boton(QStringLiteral("Salir"), "segundo-factor-salir", "text", barra);
        connect(salir_, &QPushButton::clicked, this, [this] { auth_.logout(); });
        capa->addWidget(salir_);
    }
    return barra;
}

// Block for an account without the second factor. Its button only asks the provider to begin; the
// change to the QR step happens in pintar(), when the provider has an inicio() to show. Sets
// activar_ on the way.
QWidget* SegundoFactorScreen::introduccion() {
    auto* bloque = new QWidget(contenido_);
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(titulo(QStringLiteral("Una contraseña más un código que cambia"), bloque));
    columna->addWidget(rotulo(
        QStringLiteral("Tu panel se abre desde internet, así que hoy tu contraseña es lo único "
                       "que separa a cualquiera de los datos de tus clientes. Una contraseña se "
                       "reutiliza, se apunta en un papel y sale en una captura de pantalla.\n\n"
                       "Con esto, además de la contraseña te pedirá un código de seis dígitos "
                       "que cambia cada treinta segundos y que solo está en tu teléfono."),
        bloque));
    QFrame* sombreada = caja("aviso-visita", bloque);
    sombreada->layout()->addWidget(
        rotulo(QStringLiteral("Necesitas una aplicación de autenticación en el móvil: Google "
                              "Authenticator, Authy, Microsoft Authenticator o la de tu gestor de "
                              "contraseñas. Cualquiera sirve."),
               sombreada));
    columna->addWidget(sombreada);
    activar_ = boton(QStringLiteral("Activarlo"), "segundo-factor-activar", "filled", bloque);
    activar_->setIcon(icono(Icono::candado, AppTheme::light().onPrimary));
    connect(activar_, &QPushButton::clicked, this, [this] { holder_->empezar(); });
    columna->addWidget(activar_);
    return bloque;
}

// Builds the QR step empty: the drawing and the secret get their content from pintar() once the
// provider has them. Sets dibujoQr_, secreto_, codigo_ and confirmar_, which pintar() relies on.
QWidget* SegundoFactorScreen::pasoDelQr() {
    auto* bloque = new QWidget(contenido_);
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    columna->addWidget(titulo(QStringLiteral("1. Escanea esto"), bloque, TextStyle::titleMedium));
    dibujoQr_ = new CodigoQr(bloque);
    dibujoQr_->setObjectName(QStringLiteral("segundo-factor-qr"));
    dibujoQr_->setFixedSize(220, 220);
    columna->addWidget(dibujoQr_, 0, Qt::AlignHCenter);
    columna->addWidget(rotulo(
        QStringLiteral("Si no puedes escanear, escribe este código en tu aplicación:"), bloque));
    secreto_ = monoespaciado(QString(), bloque);
    secreto_->setObjectName(QStringLiteral("segundo-factor-secreto"));
    columna->addWidget(secreto_);
    QPushButton* copiar =
        boton(QStringLiteral("Copiar"), "segundo-factor-copiar", "outlined", bloque);
    connect(copiar, &QPushButton::clicked, this, [this] {
        // Without a set-up under way there is no secret to dereference, so the click does nothing
        // and claims nothing.
        if (holder_->inicio()) {
            QGuiApplication::clipboard()->setText(holder_->inicio()->secreto);
            showAppSnack(this, QStringLiteral("Copiado."));
        }
    });
    columna->addWidget(copiar, 0, Qt::AlignLeft);
    columna->addSpacing(8);
    columna->addWidget(
        titulo(QStringLiteral("2. Escribe el código que salga"), bloque, TextStyle::titleMedium));
    columna->addWidget(rotulo(QStringLiteral("Hasta que no lo confirmes aquí, tu cuenta sigue "
                                             "entrando como siempre. Nada se rompe si cierras "
                                             "esta pantalla ahora."),
                              bloque, "apagado"));
    columna->addWidget(rotulo(QStringLiteral("Código de seis dígitos"), bloque));
    codigo_ = new QLineEdit(bloque);
    codigo_->setObjectName(QStringLiteral("segundo-factor-codigo"));
    // Just a hint for on-screen keyboards: it filters neither a physical keyboard nor a paste.
    // Whether the text will do is decided by puedeConfirmar().
    codigo_->setInputMethodHints(Qt::ImhDigitsOnly);
    columna->addWidget(codigo_);
    confirmar_ = boton(QStringLiteral("Confirmar"), "segundo-factor-confirmar", "filled", bloque);
    connect(confirmar_, &QPushButton::clicked, this, [this] { confirmarSiSePuede(); });
    // Each edit repaints, so that the button is enabled or disabled according to the text as it
    // now stands.
    connect(codigo_, &QLineEdit::textChanged, this, [this] { pintar(); });
    // Enter obeys the button: while a code is being checked it does nothing, so a second
    // press can never replace codes already shown.
    connect(codigo_, &QLineEdit::returnPressed, this, [this] { confirmarSiSePuede(); });
    columna->addWidget(confirmar_);
    return bloque;
}

// Shared by the button and the Enter key. It asks the same question that pintar() asks to enable
// the button, because Enter arrives here even when the button is disabled. The task from
// confirmar() is not awaited: it starts at once and goes on by itself.
void SegundoFactorScreen::confirmarSiSePuede() {
    if (holder_->puedeConfirmar(codigo_->text())) {
        confirmar(codigo_->text());
    }
}

// Takes the code by value so that the coroutine frame keeps its own copy while suspended; a
// reference would be left pointing at the caller's temporary, and the field may change in the
// meantime.
QCoro::Task<void> SegundoFactorScreen::confirmar(QString codigo) {
    const QPointer<SegundoFactorScreen> vivo(this);
    const bool activado = co_await holder_->activar(codigo);
    // A code that was not accepted stays in the field to be corrected. The pointer is tested
    // before codigo_ is touched, since the field goes with the screen. Clearing a filled field
    // emits textChanged and so repaints.
    if (activado && vivo) {
        codigo_->clear();
    }
}

// Builds the frame around the codes and leaves the grid empty; pintarCodigos() fills rejilla_ when
// the provider has codes. The buttons read the provider at the moment of the click, so they need
// no update when the codes change.
QWidget* SegundoFactorScreen::bloqueDeCodigos() {
    const AppTheme& tema = AppTheme::light();
    auto* bloque = new QWidget(contenido_);
    bloque->setObjectName(QStringLiteral("segundo-factor-codigos"));
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(
        conIcono(Icono::checkCirculo, tema.primary, QStringLiteral("Ya está puesto"), bloque));
    QFrame* ahora = caja("caja-error", bloque);
    QLabel* fuerte = rotulo(QStringLiteral("Guarda estos códigos AHORA"), ahora);
    QFont negrita = fuerte->font();
    negrita.setBold(true);
    fuerte->setFont(negrita);
    ahora->layout()->addWidget(fuerte);
    ahora->layout()->addWidget(rotulo(
        QStringLiteral("No se vuelven a enseñar. Son la única forma de entrar si pierdes el "
                       "teléfono — sin ellos, perder el móvil es perder la cuenta. Guárdalos "
                       "donde no sea ese mismo teléfono."),
        ahora));
    columna->addWidget(ahora);
    auto* rejilla = new QWidget(bloque);
    rejilla_ = new QGridLayout(rejilla);
    rejilla_->setContentsMargins(0, 0, 0, 0);
    rejilla_->setSpacing(8);
    columna->addWidget(rejilla);
    QPushButton* copiar =
        boton(QStringLiteral("Copiar los ocho"), "segundo-factor-copiar-ocho", "filled", bloque);
    connect(copiar, &QPushButton::clicked, this, [this] {
        if (holder_->codigos()) {
            // One code per line and no line break after the last, so two codes A and B become A, a
            // line feed and B.
            QGuiApplication::clipboard()->setText(holder_->codigos()->join(QLatin1Char('\n')));
            showAppSnack(this, QStringLiteral("Copiados. Pégalos donde los guardes."));
        }
    });
    columna->addWidget(copiar);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    QPushButton* pdf =
        boton(QStringLiteral("Descargar PDF"), "segundo-factor-pdf", "outlined", bloque);
    QPushButton* txt =
        boton(QStringLiteral("Descargar TXT"), "segundo-factor-txt", "outlined", bloque);
    connect(pdf, &QPushButton::clicked, this, [this] { guardar(true); });
    connect(txt, &QPushButton::clicked, this, [this] { guardar(false); });
    fila->addWidget(pdf, 1);
    fila->addWidget(txt, 1);
    columna->addLayout(fila);
    return bloque;
}

// Rebuilds the grid only when the list differs from the one already drawn. pintar() runs on every
// keystroke and state change, and rebuilding each time would drop a selection the user is making
// in a code. Absent codes count as an empty list, so when the provider lets go of them the labels
// are removed too.
void SegundoFactorScreen::pintarCodigos() {
    const QStringList codigos = holder_->codigos().value_or(QStringList());
    if (codigos == codigosPintados_) {
        return;
    }
    codigosPintados_ = codigos;
    // takeAt() hands over the layout item but leaves its widget alive under the parent, so both
    // have to be deleted; the label inside goes with its frame. The loop ends when takeAt()
    // returns null on the empty grid.
    while (QLayoutItem* item = rejilla_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < codigos.size(); ++i) {
        auto* marco = new QFrame;
        marco->setObjectName(QStringLiteral("segundo-factor-codigo-%1").arg(i + 1));
        marco->setFrameShape(QFrame::StyledPanel);
        auto* capa = new QHBoxLayout(marco);
        capa->setContentsMargins(10, 6, 10, 6);
        QLabel* texto = monoespaciado(codigos.at(i), marco);
        texto->setAlignment(Qt::AlignCenter);
        capa->addWidget(texto);
        // Fills row by row: with four columns, index 3 closes row 0 and index 5 lands in row 1,
        // column 1, under the object name ending in 6. The grid also gives the parentless frame
        // its parent.
        rejilla_->addWidget(marco, i / kColumnasDeCodigos, i % kColumnasDeCodigos);
    }
}

// Block for an account that already has the second factor. The line about remaining codes is made
// empty and written by pintar(), which also decides its colour role.
QWidget* SegundoFactorScreen::yaPuesto() {
    const AppTheme& tema = AppTheme::light();
    auto* bloque = new QWidget(contenido_);
    auto* columna = new QVBoxLayout(bloque);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    columna->addWidget(conIcono(Icono::checkCirculo, tema.primary,
                                QStringLiteral("Tu cuenta pide un código para entrar"), bloque));
    quedan_ = rotulo(QString(), bloque);
    quedan_->setObjectName(QStringLiteral("segundo-factor-quedan"));
    columna->addWidget(quedan_);
    quitar_ = boton(QStringLiteral("Quitar la verificación en dos pasos"), "segundo-factor-quitar",
                    "outlined", bloque);
    quitar_->setProperty("error", true);
    connect(quitar_, &QPushButton::clicked, this, [this] { apagar(); });
    columna->addWidget(quitar_, 0, Qt::AlignLeft);
    return bloque;
}

// Brings the widgets into line with the provider, whatever changed, so a handler never has to know
// which blocks its action affects. Codes outrank the other states: while there are any, the
// introduction, the QR step, the mandatory notice and the already-on block stay hidden, whatever
// activado() says.
void SegundoFactorScreen::pintar() {
    const SegundoFactorProvider& h = *holder_;
    const bool ocupado = h.ocupado();
    const bool cargando = h.cargando();
    // Null outside the mandatory mode, where barra() is not called.
    if (salir_) {
        salir_->setEnabled(!ocupado);
    }
    // The bar and the scroll area are opposites: exactly one of them is meant to show, which is
    // what the stretches in the constructor count on.
    cargando_->setVisible(cargando);
    desplazable_->setVisible(!cargando);

    const bool conCodigos = h.codigos().has_value();
    const bool activo = h.activado();
    avisoObligatorio_->setVisible(obligatorio_ && !conCodigos && !activo);
    codigos_->setVisible(conCodigos);
    pintarCodigos();
    // The mandatory mode offers the panel in two cases: fresh codes on view, or a factor that is
    // already on. With activado() true and no codes, the button reads "Entrar al panel" and stands
    // in for the already-on block, which this mode never shows.
    entrar_->setVisible(obligatorio_ && (conCodigos || activo));
    entrar_->setText(conCodigos ? QStringLiteral("Ya los guardé: entrar al panel")
                                : QStringLiteral("Entrar al panel"));
    // Split from the QR step by inicio() alone: for an account with no codes and the factor off,
    // exactly one of the two blocks is visible.
    intro_->setVisible(!conCodigos && !activo && !h.inicio());
    activar_->setEnabled(!ocupado);
    qr_->setVisible(!conCodigos && !activo && h.inicio());
    if (h.inicio()) {
        // The label doubles as the record of what is drawn, so a repaint per keystroke does not
        // hand the QR the same data again. This relies on the url changing only together with the
        // secret.
        if (secreto_->text() != h.inicio()->secreto) {
            secreto_->setText(h.inicio()->secreto);
            dibujoQr_->setDatos(h.inicio()->url.toUtf8());
        }
        // isVisible() is true only if the ancestors are visible as well, so the paint made in the
        // constructor takes no focus. The scroll area has to be shown above before this test can
        // succeed.
        if (qr_->isVisible() && !codigo_->hasFocus()) {
            codigo_->setFocus(Qt::OtherFocusReason);
        }
    }
    confirmar_->setEnabled(h.puedeConfirmar(codigo_->text()));
    confirmar_->setText(ocupado ? QStringLiteral("Comprobando…") : QStringLiteral("Confirmar"));
    activo_->setVisible(!conCodigos && activo && !obligatorio_);
    // Without a loaded state the count falls to 0, which picks the second text and the error role
    // below.
    const int n = h.estado() ? h.estado()->respaldosQueQuedan : 0;
    quedan_->setText(n > 0 ? QStringLiteral("Te quedan %1 códigos de respaldo por si pierdes el "
                                            "teléfono.")
                                 .arg(n)
                           : QStringLiteral("No te queda ningún código de respaldo. Si pierdes el "
                                            "teléfono te quedas fuera: quítalo y vuelve a ponerlo "
                                            "para tener ocho nuevos."));
    // An invalid QVariant removes the dynamic property, so the label returns to its ordinary look
    // instead of keeping an empty role.
    quedan_->setProperty("rol", n > 0 ? QVariant() : QVariant(QStringLiteral("error")));
    // Style sheet rules that select on a property are not evaluated again when it changes;
    // removing and applying the style makes the new role visible.
    quedan_->style()->unpolish(quedan_);
    quedan_->style()->polish(quedan_);
    quitar_->setEnabled(!ocupado);
}

// Asks for the password in a dialog and passes it to the provider only after acceptance. Nothing
// is painted here: the screen follows the provider's signals as usual.
QCoro::Task<void> SegundoFactorScreen::apagar() {
    const QPointer<SegundoFactorScreen> vivo(this);
    auto* dialogo = new QDialog(this);
    dialogo->setObjectName(QStringLiteral("segundo-factor-apagar"));
    dialogo->setWindowTitle(QStringLiteral("Quitar el segundo factor"));
    // The dialog deletes itself on closing and takes its fields along, so after the wait neither
    // dialogo nor its children may be used.
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    auto* columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 20, 24, 16);
    columna->setSpacing(12);
    columna->addWidget(titulo(QStringLiteral("Quitar el segundo factor"), dialogo));
    columna->addWidget(rotulo(
        QStringLiteral("Tu cuenta volverá a estar protegida solo por la contraseña."), dialogo));
    columna->addWidget(rotulo(QStringLiteral("Tu contraseña"), dialogo));
    // Owned by the dialog; the QPointer turns null if the field goes first, which the handler
    // below checks.
    QPointer<QLineEdit> password = new QLineEdit(dialogo);
    password->setObjectName(QStringLiteral("segundo-factor-password"));
    password->setEchoMode(QLineEdit::Password);
    password->setProperty("rol", QStringLiteral("pin"));
    columna->addWidget(password);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    QPushButton* no = boton(QStringLiteral("Mejor no"), "segundo-factor-mejor-no", "text", dialogo);
    QPushButton* si =
        boton(QStringLiteral("Quitarlo"), "segundo-factor-quitarlo", "filled", dialogo);
    connect(no, &QPushButton::clicked, dialogo, &QDialog::reject);
    connect(si, &QPushButton::clicked, dialogo, &QDialog::accept);
    botones->addWidget(no);
    botones->addWidget(si);
    columna->addLayout(botones);
    password->setFocus(Qt::OtherFocusReason);
    // The typed password is read before the dialog goes with its field.
    QString escrita;
    // Capturing by reference works because escrita lives in the coroutine frame, which is kept
    // while the dialog is awaited. The dialog is the context object, so the connection ends with
    // it.
    connect(dialogo, &QDialog::accepted, dialogo, [&escrita, password] {
        if (password) {
            escrita = password->text();
        }
    });
    const int respuesta = co_await esperarDialogo(dialogo);
    // Leaving the screen has to be ruled out before holder_ is read through this. Esc and the
    // window's close button reject the dialog, so they end here like "Mejor no".
    if (!vivo || respuesta != QDialog::Accepted) {
        co_return;
    }
    co_await holder_->apagar(escrita);
}

// Gathers the codes, the moment and the account and builds the document before the first wait, so
// what is saved is what was on view at the click even if the provider lets go of the codes while
// the file dialog is open. After the wait, the screen is used only behind vivo.
QCoro::Task<void> SegundoFactorScreen::guardar(bool pdf) {
    if (!holder_->codigos()) {
        co_return;
    }
    const QPointer<SegundoFactorScreen> vivo(this);
    const std::optional<AdminUser> usuario = auth_.user();
    // With no signed-in user the document is still made, with an empty account.
    const QString cuenta = usuario ? usuario->email : QString();
    const QStringList codigos = *holder_->codigos();
    // Converted so that the document carries the date and hour of this computer's time zone.
    const QDateTime momento = reloj_.ahora().toLocalTime();
    const QByteArray bytes =
        pdf ? codigosEnPdf(codigos, momento, cuenta) : codigosEnTexto(codigos, momento, cuenta);
    const QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("txt");
    const QString nombre = QStringLiteral("velarix-codigos-de-respaldo.") + extension;
    const QString tituloDelDialogo = QStringLiteral("Guardar los códigos de respaldo");
    bool guardado = false;
    try {
        // Thrown rather than handled apart, so that a missing selector ends in the same log line
        // and notice as a failed save.
        if (!selector_) {
            throw ErrorDeArchivo(QStringLiteral("No hay diálogo de archivos"));
        }
        const GuardarArchivo guardarArchivo(*selector_);
        guardado = co_await guardarArchivo.guardar(bytes, extension, nombre, tituloDelDialogo);
    } catch (const ErrorDeArchivo& e) {
        // The log gets the reason even if the screen has gone; the user, if still here, gets the
        // advice to copy the codes instead.
        qCWarning(lcUi) << "Los códigos de respaldo no se guardaron:" << e.what();
        if (vivo) {
            showAppSnack(this, QString::fromUtf8(kNoSeGuardaron), true);
        }
        co_return;
    }
    // A false result without an exception ends in silence: no success is announced and no error
    // either.
    if (vivo && guardado) {
        showAppSnack(this, QStringLiteral("Guardados. Tenlos lejos del teléfono."));
    }
}
