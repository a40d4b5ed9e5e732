/*
 * Shows the sheet that creates or edits one menu option and gives the caller its outcome.
 * showMenuOptionSheet() puts an OpcionForm in an AppSheet and waits; the form ends the sheet
 * through alCerrar with a result code, which becomes true, false or nothing. The form has two
 * states, told apart by actual(): without an option, saving creates one and the same form can turn
 * into its editor; with one, saving updates it and closes. The busy state and the label limit come
 * from the MenuProvider through refrescar(), which runs on its changed signal.
 */
#include "presentation/screens/settings/menu_option_sheet.h"

#include "core/theme/app_theme.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/menu_provider.h"
#include "presentation/screens/settings/menu_material.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <functional>
#include <utility>

namespace {

// The sheet's result when its close buttons end it without a save.
constexpr int kEditorCerradoSinGuardar = 2;
constexpr int kAnchoDelEditor = 560;
constexpr int kAltoDelEditor = 780;
constexpr double kAltoDelEditorEnTelefono = 0.94;
// Counted in UTF-16 units after trimming, so "uva" is kept and "té" is dropped.
constexpr int kMinimoPorFrase = 3;

// False also when there is no user, so the products section stays out in that case.
bool vendeProductos(const AuthProvider& auth) {
    const std::optional<AdminUser> usuario = auth.user();
    return usuario && usuario->usaProductos();
}

QFrame* divisorDelEditor(QWidget* parent) {
    auto* linea = new QFrame(parent);
    linea->setProperty("rol", QStringLiteral("divisor"));
    linea->setFixedHeight(1);
    return linea;
}

// A muted small note cut to `lineas` lines.
TextoRecortado* notaDelEditor(const QString& texto, int lineas, QWidget* parent) {
    auto* nota = new TextoRecortado(texto, lineas, parent);
    nota->setProperty("rol", QStringLiteral("apagado"));
    nota->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, nota->font()));
    return nota;
}

// A frameless scroll area as tall as its canvas needs at its width, so the dialog around it is
// as tall as the form and scrolls only past its own limit.
class DesplazableDelEditor final : public QScrollArea {
public:
    explicit DesplazableDelEditor(QWidget* lienzo, QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(lienzo);
        // On the sheet's own surface, not the page's colour.
        viewport()->setAutoFillBackground(false);
        // Has to follow setWidget(), which switches the widget's autoFillBackground on; set
        // earlier, this would be undone.
        lienzo->setAutoFillBackground(false);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        // QWidget gives -1 when its layout has no height for width, and then the plain size hint
        // serves.
        const int alto = widget()->heightForWidth(ancho);
        return alto >= 0 ? alto : widget()->sizeHint().height();
    }
    QSize sizeHint() const override { return widget()->sizeHint(); }
};

// The editor of one option: the button's text, its reply and other phrasings, and once the
// option exists its visibility, products and material.
class OpcionForm final : public QWidget {
public:
    OpcionForm(ServiciosDelMenu servicios, std::optional<MenuOption> opcion,
               std::optional<QString> padreId);

    // Ends the sheet with its result code.
    std::function<void(int)> alCerrar;

    // After the first frame: the focus on the button's text and the option's material read.
    void alAbrir();

private:
    // The option being edited: the one given, else the one created here.
    std::optional<MenuOption> actual() const { return opcion_ ? opcion_ : creada_; }
    // These three build the parts of the sheet and fill the widget pointers below, so the
    // constructor must call them before it touches a field.
    QWidget* cabecera();
    QWidget* formulario();
    QWidget* pie();
    // Needs formulario() to have run. Called at most once per form: by the constructor when an
    // option was given, else by guardar() after a creation.
    void construirEdicion(const MenuOption& opcion);
    // What follows the holder: the title, the label limit and the busy buttons.
    void refrescar();
    void refrescarContador();
    void refrescarNotaDeFrases();
    // Shows the fields' messages; true when there is none.
    bool validar();
    void cerrar(int codigo);
    QCoro::Task<void> guardar();

    ServiciosDelMenu servicios_;
    std::optional<MenuOption> opcion_;
    std::optional<QString> padreId_;
    // Set by guardar() when a creation returns the new option; it stays empty if opcion_ was
    // given.
    std::optional<MenuOption> creada_;
    // Mirrors the visibility switch. It reaches the provider with the next save, not at the moment
    // of the toggle.
    bool activa_ = true;
    // Once a save has checked the form, the messages follow what is typed.
    bool validado_ = false;

    QLabel* titulo_ = nullptr;
    QLineEdit* texto_ = nullptr;
    QLabel* errorDeTexto_ = nullptr;
    TextoRecortado* notaDeTexto_ = nullptr;
    QLabel* contador_ = nullptr;
    QPlainTextEdit* respuesta_ = nullptr;
    QLabel* errorDeRespuesta_ = nullptr;
    QPlainTextEdit* frases_ = nullptr;
    TextoRecortado* notaDeFrases_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    // Null when the form was opened with an option, and again once the editing section has
    // replaced the note.
    QWidget* avisoDeMaterial_ = nullptr;
    QPushButton* cerrar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

// Builds from top to bottom, fills the fields if there is an option, then lets refrescar() set
// what depends on the provider: title, limit and busy look. The scroll area's stretch of 1 gives
// it the spare height, so header and footer stay in view.
OpcionForm::OpcionForm(ServiciosDelMenu servicios, std::optional<MenuOption> opcion,
                       std::optional<QString> padreId)
    : servicios_(std::move(servicios)), opcion_(std::move(opcion)), padreId_(std::move(padreId)) {
    setObjectName(QStringLiteral("opcion-formulario"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(cabecera());
    raiz->addWidget(divisorDelEditor(this));
    raiz->addWidget(new DesplazableDelEditor(formulario(), this), 1);
    raiz->addWidget(divisorDelEditor(this));
    raiz->addWidget(pie());

    if (opcion_) {
        // Setting the texts fires the change handlers; validado_ is still false, so the counter
        // and the note follow but no error appears on opening.
        texto_->setText(opcion_->label);
        respuesta_->setPlainText(opcion_->reply);
        // Joined with the separator that frasesEnLista() splits on; the blank after the comma is
        // trimmed there.
        frases_->setPlainText(opcion_->frases.join(QStringLiteral(", ")));
        activa_ = opcion_->isActive;
        construirEdicion(*opcion_);
    }
    connect(&servicios_.menu, &SessionNotifier::changed, this, [this] { refrescar(); });
    refrescar();
    refrescarNotaDeFrases();
}

// Leaves the title empty: refrescar() writes it, since it changes from new to edit when a creation
// succeeds.
QWidget* OpcionForm::cabecera() {
    auto* cabeza = new QWidget(this);
    auto* fila = new QHBoxLayout(cabeza);
    fila->setContentsMargins(24, 16, 12, 12);
    titulo_ = textoPlano(QString(), cabeza);
    titulo_->setObjectName(QStringLiteral("opcion-titulo"));
    titulo_->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo_->font()));
    fila->addWidget(titulo_, 1);
    auto* cruz = new QPushButton(cabeza);
    cruz->setObjectName(QStringLiteral("opcion-cerrar-icono"));
    cruz->setProperty("variante", QStringLiteral("text"));
    cruz->setIcon(icono(Icono::cerrar, AppTheme::of(this).onSurfaceVariant));
    ponerAyuda(cruz, QStringLiteral("Cerrar"));
    // The cross stays enabled while busy, unlike the footer's close button, so the sheet can end
    // while a save is still waiting; guardar() allows for that with isVisible().
    connect(cruz, &QPushButton::clicked, this, [this] { cerrar(kEditorCerradoSinGuardar); });
    fila->addWidget(cruz);
    return cabeza;
}

// The canvas is made without a parent, as the scroll area takes it over in its constructor. The
// stretch has to stay the last item of the column, because construirEdicion() counts on it.
QWidget* OpcionForm::formulario() {
    auto* lienzo = new QWidget;
    columna_ = new QVBoxLayout(lienzo);
    columna_->setContentsMargins(24, 16, 24, 20);
    columna_->setSpacing(6);

    columna_->addWidget(rotulo(QStringLiteral("Texto del botón"), lienzo));
    texto_ = new QLineEdit(lienzo);
    texto_->setObjectName(QStringLiteral("opcion-texto"));
    texto_->setPlaceholderText(QStringLiteral("Perfumes"));
    columna_->addWidget(texto_);
    errorDeTexto_ = lineaDeError(lienzo);
    errorDeTexto_->setObjectName(QStringLiteral("opcion-texto-error"));
    columna_->addWidget(errorDeTexto_);
    auto* bajoElTexto = new QHBoxLayout;
    bajoElTexto->setSpacing(12);
    notaDeTexto_ = notaDelEditor(QString(), 2, lienzo);
    notaDeTexto_->setObjectName(QStringLiteral("opcion-texto-nota"));
    bajoElTexto->addWidget(notaDeTexto_, 1);
    contador_ = notaPequena(QString(), lienzo);
    contador_->setObjectName(QStringLiteral("opcion-texto-contador"));
    contador_->setWordWrap(false);
    bajoElTexto->addWidget(contador_, 0, Qt::AlignTop);
    columna_->addLayout(bajoElTexto);
    columna_->addSpacing(12);

    columna_->addWidget(rotulo(QStringLiteral("Qué responde el bot"), lienzo));
    respuesta_ = campoDeVariasLineas(3, 5, INT_MAX, lienzo);
    respuesta_->setObjectName(QStringLiteral("opcion-respuesta"));
    columna_->addWidget(respuesta_);
    errorDeRespuesta_ = lineaDeError(lienzo);
    errorDeRespuesta_->setObjectName(QStringLiteral("opcion-respuesta-error"));
    columna_->addWidget(errorDeRespuesta_);
    columna_->addWidget(
        notaPequena(QStringLiteral("Se envía tal cual, sin pasar por el modelo. Si la opción tiene "
                                   "subopciones, este texto es la pregunta que las acompaña."),
                    lienzo));
    columna_->addSpacing(12);

    columna_->addWidget(rotulo(QStringLiteral("Otras formas de pedirlo (opcional)"), lienzo));
    frases_ = campoDeVariasLineas(1, 2, INT_MAX, lienzo);
    frases_->setObjectName(QStringLiteral("opcion-frases"));
    frases_->setPlaceholderText(QStringLiteral("lista de precios, qué venden"));
    columna_->addWidget(frases_);
    notaDeFrases_ = notaDelEditor(QString(), 3, lienzo);
    notaDeFrases_->setObjectName(QStringLiteral("opcion-frases-nota"));
    columna_->addWidget(notaDeFrases_);
    columna_->addSpacing(12);

    // Material is attached by option id, and a new option has none until it is saved, so until
    // then a note stands in its place.
    if (!opcion_) {
        auto* aviso = new QFrame(lienzo);
        aviso->setObjectName(QStringLiteral("opcion-aviso-material"));
        aviso->setProperty("rol", QStringLiteral("banda"));
        auto* enAviso = new QHBoxLayout(aviso);
        enAviso->setContentsMargins(14, 12, 14, 12);
        enAviso->setSpacing(10);
        auto* info = new QLabel(aviso);
        info->setPixmap(icono(Icono::informacion, AppTheme::of(this).primary).pixmap(20, 20));
        enAviso->addWidget(info, 0, Qt::AlignTop);
        enAviso->addWidget(rotulo(QStringLiteral("Guárdala y aquí mismo podrás añadirle "
                                                 "catálogos, imágenes, enlaces o la ubicación "
                                                 "del negocio."),
                                  aviso),
                           1);
        avisoDeMaterial_ = aviso;
        columna_->addWidget(aviso);
    }
    columna_->addStretch();

    // Typing in the label moves the counter, the note that quotes it and, once guardar() has
    // checked the form, the error lines.
    connect(texto_, &QLineEdit::textChanged, this, [this] {
        refrescarContador();
        refrescarNotaDeFrases();
        if (validado_) {
            validar();
        }
    });
    connect(respuesta_, &QPlainTextEdit::textChanged, this, [this] {
        if (validado_) {
            validar();
        }
    });
    connect(frases_, &QPlainTextEdit::textChanged, this, [this] { refrescarNotaDeFrases(); });
    return lienzo;
}

QWidget* OpcionForm::pie() {
    auto* abajo = new QWidget(this);
    auto* fila = new QHBoxLayout(abajo);
    fila->setContentsMargins(24, 12, 24, 16);
    fila->setSpacing(12);
    fila->addStretch();
    cerrar_ = new QPushButton(QStringLiteral("Cerrar"), abajo);
    cerrar_->setObjectName(QStringLiteral("opcion-cerrar"));
    cerrar_->setProperty("variante", QStringLiteral("text"));
    connect(cerrar_, &QPushButton::clicked, this, [this] { cerrar(kEditorCerradoSinGuardar); });
    fila->addWidget(cerrar_);
    guardar_ = new QPushButton(QStringLiteral("Guardar"), abajo);
    guardar_->setObjectName(QStringLiteral("opcion-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    giro_ = giroEnBoton(guardar_);
    // As wide as its text: the spinner's row inside would let it take the footer's room.
    guardar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The task is dropped here and runs on by itself; guardar() guards itself against the form
    // going away.
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    fila->addWidget(guardar_);
    return abajo;
}

// Adds what needs an existing option: visibility, products and material. The three save
// differently: the switch waits for the next Guardar, material goes to the provider at once, and
// the products are left to their own section.
void OpcionForm::construirEdicion(const MenuOption& opcion) {
    // The field's parent is the canvas made in formulario(), which no member keeps.
    QWidget* lienzo = texto_->parentWidget();
    auto* edicion = new QWidget(lienzo);
    edicion->setObjectName(QStringLiteral("opcion-edicion"));
    auto* enEdicion = new QVBoxLayout(edicion);
    enEdicion->setContentsMargins(0, 0, 0, 0);
    enEdicion->setSpacing(12);

    auto* visible = new SwitchRow(QStringLiteral("Visible para el cliente"), QString(), edicion);
    visible->setObjectName(QStringLiteral("opcion-visible"));
    const auto subtitulo = [visible](bool encendida) {
        visible->setSubtitulo(encendida
                                  ? QStringLiteral("Sale en el menú.")
                                  : QStringLiteral("Oculta. Se conserva por si la recuperas."));
    };
    // Set before the connection below, so the initial state does not count as a toggle; the
    // subtitle is therefore written by hand.
    visible->setChecked(activa_);
    subtitulo(activa_);
    connect(visible, &SwitchRow::toggled, this, [this, subtitulo](bool encendida) {
        activa_ = encendida;
        subtitulo(encendida);
    });
    enEdicion->addWidget(visible);
    enEdicion->addWidget(divisorDelEditor(edicion));
    // Both are needed: a user who works with products and a factory in servicios_, which may be
    // left empty.
    if (vendeProductos(servicios_.auth) && servicios_.productos) {
        enEdicion->addWidget(servicios_.productos(opcion.id, opcion.productos, edicion));
        enEdicion->addWidget(divisorDelEditor(edicion));
    }
    enEdicion->addWidget(new MaterialDeOpcion(servicios_, opcion, edicion));

    // In the place of the note that promised it, before the closing stretch.
    if (avisoDeMaterial_) {
        retirar(avisoDeMaterial_);
        avisoDeMaterial_ = nullptr;
    }
    // The last item is the stretch, so count() - 1 is its index and the section lands just above
    // it. Opened with an option, the column has 15 items with the stretch at 14; the section goes
    // in at 14 and the stretch moves to 15.
    columna_->insertWidget(columna_->count() - 1, edicion);
}

void OpcionForm::refrescar() {
    const MenuProvider& menu = servicios_.menu;
    // Asked first: after a creation padreId_ may still be set, yet the form is now an editor.
    if (actual()) {
        titulo_->setText(QStringLiteral("Editar opción"));
    } else if (padreId_) {
        titulo_->setText(QStringLiteral("Nueva subopción"));
    } else {
        titulo_->setText(QStringLiteral("Nueva opción"));
    }
    const int limite = int(menu.menu().maxLabelLength);
    // Qt cuts text that is longer than the new limit: with a limit of 20, a label of 24 characters
    // keeps its first 20.
    texto_->setMaxLength(limite);
    notaDeTexto_->setTexto(QStringLiteral("Máximo ") + QString::number(limite) +
                           QStringLiteral(" caracteres. En WhatsApp el texto se acorta según el "
                                          "tipo de botón."));
    // After setMaxLength(), since it reads the limit back from the field.
    refrescarContador();

    const bool ocupado = menu.busy();
    cerrar_->setEnabled(!ocupado);
    guardar_->setEnabled(!ocupado);
    guardar_->setText(ocupado ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    guardar_->setIcon(ocupado ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
    giro_->setVisible(ocupado);
}

void OpcionForm::refrescarContador() {
    contador_->setText(QString::number(texto_->text().size()) + QLatin1Char('/') +
                       QString::number(texto_->maxLength()));
}

// Quotes the label trimmed, or a generic phrase while it is blank, so the quotation marks never
// stand empty.
void OpcionForm::refrescarNotaDeFrases() {
    const QString label = texto_->text().trimmed();
    notaDeFrases_->setTexto(
        QStringLiteral("El bot ya reconoce «") +
        (label.isEmpty() ? QStringLiteral("el nombre del botón") : label) +
        QStringLiteral("» por sí solo. Esto es por si tu gente lo pide de otra manera. "
                       "Sepáralas con comas."));
}

// Sets validado_ for good, which makes the text handlers call this again on each edit. Both fields
// are examined before either is marked, so the user sees what is missing in one go. Trimming is
// for the test alone: the fields keep their text as typed.
bool OpcionForm::validar() {
    validado_ = true;
    std::optional<QString> deTexto;
    if (texto_->text().trimmed().isEmpty()) {
        deTexto = QStringLiteral("Ponle un texto al botón");
    }
    std::optional<QString> deRespuesta;
    if (respuesta_->toPlainText().trimmed().isEmpty()) {
        deRespuesta = QStringLiteral("Escribe qué responde esta opción");
    }
    mostrarError(errorDeTexto_, texto_, deTexto);
    mostrarError(errorDeRespuesta_, respuesta_, deRespuesta);
    return !deTexto && !deRespuesta;
}

void OpcionForm::alAbrir() {
    texto_->setFocus(Qt::PopupFocusReason);
    if (opcion_) {
        const QString id = opcion_->id;
        // What it reads shows through the holder; a failure leaves what the holder had.
        servicios_.menu.cargarAdjuntos(id);
    }
}

void OpcionForm::cerrar(int codigo) {
    if (alCerrar) {
        alCerrar(codigo);
    }
}

// Creates or updates, depending on actual(). A failed call leaves the form open with its text for
// another try. A creation that returns the new option keeps the sheet open so that material can be
// added; one that returns none, and a successful update, close with Accepted.
QCoro::Task<void> OpcionForm::guardar() {
    if (!validar()) {
        co_return;
    }
    // Taken before the wait, as the form can be destroyed while the provider works. The field
    // texts are read here too, so typing during the wait does not alter what is sent.
    const QPointer<OpcionForm> vivo(this);
    const QStringList frases = frasesEnLista(frases_->toPlainText());
    const QString label = texto_->text();
    const QString reply = respuesta_->toPlainText();
    const std::optional<MenuOption> editada = actual();
    if (!editada) {
        const std::optional<QString> padre = padreId_;
        const OpcionCreada resultado =
            co_await servicios_.menu.createOption(frases, label, padre, reply);
        // Not visible means the sheet has ended though the form still exists; a snack or another
        // close would then come too late. vivo goes first, as isVisible() needs a living form.
        if (!vivo || !isVisible()) {
            co_return;
        }
        if (resultado.error) {
            showAppSnack(this, *resultado.error, true);
            co_return;
        }
        if (!resultado.creada) {
            cerrar(QDialog::Accepted);
            co_return;
        }
        // From here actual() has a value, so the next save updates this option instead of creating
        // another. activa_ follows before construirEdicion(), which reads it for the switch.
        creada_ = resultado.creada;
        activa_ = creada_->isActive;
        construirEdicion(*creada_);
        refrescar();
        showAppSnack(this,
                     QStringLiteral("Opción creada. Ya puedes añadirle material aquí abajo."));
        co_return;
    }
    // The products are saved by their own section.
    const MenuOption cambiada{.id = editada->id,
                              .label = label,
                              .reply = reply,
                              .position = editada->position,
                              .isActive = activa_,
                              .parentId = editada->parentId,
                              .frases = frases,
                              .productos = {}};
    // The label and reply go as typed, while position and parent are carried over, as the form has
    // no fields for them.
    const std::optional<QString> error = co_await servicios_.menu.updateOption(cambiada);
    if (!vivo || !isVisible()) {
        co_return;
    }
    if (error) {
        showAppSnack(this, *error, true);
        co_return;
    }
    cerrar(QDialog::Accepted);
}

}  // namespace

// An empty text splits into one empty piece, which the length check drops, so the list is empty.
// "lista de precios, , té, qué venden" gives "lista de precios" and "qué venden". Order and
// repeats are kept.
QStringList frasesEnLista(const QString& texto) {
    QStringList frases;
    for (const QString& pieza : texto.split(QLatin1Char(','))) {
        const QString frase = pieza.trimmed();
        if (frase.size() >= kMinimoPorFrase) {
            frases << frase;
        }
    }
    return frases;
}

// Without an option the sheet creates one, under padreId if given. The sheet's code is mapped at
// the end: Accepted (1) gives true, 2 gives false, and another way out, such as Rejected (0),
// gives nothing.
QCoro::Task<std::optional<bool>> showMenuOptionSheet(QWidget* sobre, ServiciosDelMenu servicios,
                                                     std::optional<MenuOption> opcion,
                                                     std::optional<QString> padreId) {
    auto* form = new OpcionForm(std::move(servicios), std::move(opcion), std::move(padreId));
    SheetOptions opciones;
    opciones.maxWidth = kAnchoDelEditor;
    opciones.maxHeight = kAltoDelEditor;
    opciones.mobileHeightFactor = kAltoDelEditorEnTelefono;
    auto* hoja = new AppSheet(sobre, form, opciones);
    hoja->setObjectName(QStringLiteral("opcion-editor"));
    // The sheet owns the form, so it is there whenever the form asks.
    form->alCerrar = [hoja](int codigo) {
        hoja->done(codigo);
    };
    // Queued for the event loop, so it runs after abrir() below has been called; with form as
    // context, it is dropped if the form goes first.
    QTimer::singleShot(0, form, [form] { form->alAbrir(); });
    const int fin = co_await hoja->abrir();
    if (fin == QDialog::Accepted) {
        co_return true;
    }
    if (fin == kEditorCerradoSinGuardar) {
        co_return false;
    }
    co_return std::nullopt;
}
