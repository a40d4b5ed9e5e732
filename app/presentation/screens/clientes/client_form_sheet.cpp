/*
 * Takes a new business from typed fields to a created account and shows its first password. The
 * form checks its fields, then hands their text to a free-standing coroutine that calls the
 * provider and outlives the form if need be. The provider's saving flag is the shared state: it
 * blocks a second submission and its change signal redraws the buttons. After a successful create
 * the credentials sheet is awaited first and the form closed second, so the caller hears of the
 * new business only once the password has been dismissed.
 */
#include "presentation/screens/clientes/client_form_sheet.h"

#include "core/config/app_config.h"
#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "presentation/providers/client_provider.h"
#include "presentation/screens/clientes/client_detail_sheet.h"
#include "presentation/screens/clientes/selector_de_perfil.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/copiable.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/lugar_del_foco.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// Works in three passes whose order matters: lower case, accents, then the pattern. "Café & Té
// Ñam!" becomes "café & té ñam!", then "cafe & te nam!", then "cafe-te-nam-", and the end trim
// leaves "cafe-te-nam". A name without a letter or digit that survives gives an empty string,
// which validar() refuses.
QString aSlug(const QString& nombre) {
    static const std::pair<const char*, char> kLetras[] = {
        {"áàäâã", 'a'}, {"éèëê", 'e'}, {"íìïî", 'i'}, {"óòöôõ", 'o'}, {"úùüû", 'u'}, {"ñ", 'n'}};
    QString texto = nombre.toLower();
    // The accents have to go before the pattern runs: it accepts plain a-z only, so "panadería"
    // would otherwise come out as "panader-a".
    for (const auto& [acentos, llana] : kLetras) {
        // Decoding first gives one QChar per accented letter; walking the raw UTF-8 bytes would
        // split each letter in two and match nothing useful.
        for (const QChar c : QString::fromUtf8(acentos)) {
            texto.replace(c, QLatin1Char(llana));
        }
    }
    static const QRegularExpression kOtros(QStringLiteral("[^a-z0-9]+"));
    texto.replace(kOtros, QStringLiteral("-"));
    // The pattern has already merged each run into one dash, so at most one is left at each end.
    while (texto.startsWith(u'-')) {
        texto.remove(0, 1);
    }
    while (texto.endsWith(u'-')) {
        texto.chop(1);
    }
    return texto;
}

// Matches the stored profile key, not a visible label. A key without a branch of its own, such as
// the form's initial "general", falls through to the last text, so the result is never empty.
QString explicacionDelPerfil(const QString& perfil) {
    if (perfil == u"flotas") {
        return QStringLiteral(
            "Flotas: la radio de cada carro manda su ubicación mientras el carro "
            "está prendido (primera prueba).");
    }
    if (perfil == u"tienda") {
        return QStringLiteral(
            "Tienda con catálogo e inventario: categorías, variantes (color, "
            "talla) y stock. Su bot dice si un producto está disponible o "
            "agotado, sin decir cuántos quedan.");
    }
    if (perfil == u"venta_directa") {
        return QStringLiteral(
            "Distribuidor de una red (de cosmética, nutrición y parecidas): su "
            "bot ofrece «Quiero afiliarme», apunta a los interesados y no dice "
            "curas ni promete ganancias.");
    }
    if (perfil == u"medicina") {
        return QStringLiteral(
            "Consultorio: su bot ofrece «Pedir una cita», recoge especialidad, "
            "día, nombre y teléfono, y pasa la petición a su recepción. La hora "
            "la da una persona; todavía no hay agenda automática.");
    }
    return QStringLiteral(
        "Lo normal: tienda, taller, restaurante, servicios. Puedes cambiarlo "
        "después desde su ficha sin perder nada.");
}

namespace {

// A field's label, the field, its help and its error line, in `columna`.
QLabel* campoDelFormulario(QVBoxLayout* columna, const QString& etiqueta, QLineEdit* campo,
                           const QString& ayuda, QWidget* parent) {
    columna->addWidget(etiquetaDeCampo(etiqueta, parent));
    columna->addWidget(campo);
    if (!ayuda.isEmpty()) {
        columna->addWidget(notaPequena(ayuda, parent));
    }
    QLabel* error = lineaDeError(parent);
    error->setObjectName(campo->objectName() + QStringLiteral("-error"));
    columna->addWidget(error);
    columna->addSpacing(6);
    return error;
}

// Creates the business. The request belongs to neither the form nor the list: when the form
// was closed meanwhile, the one-time password still shows, over the list if it is there.
QCoro::Task<void> crearCliente(ClientProvider& clientes, Clock& reloj, QPointer<ClientForm> form,
                               QPointer<QWidget> lista, QString correo, QString nombre,
                               QString notas, QString perfil, QString slug) {
    // Declared outside the try because the credentials are shown after it. The catch covers
    // ApiException alone, so the sheets awaited further down are not under it.
    NewClient nuevo;
    try {
        // The form and the list can both be destroyed during this wait, which is why they arrive
        // as QPointer and are tested again below. The provider and the clock are plain references
        // and must outlive the request.
        nuevo = co_await clientes.create(std::move(correo), std::move(nombre), std::move(notas),
                                         std::move(perfil), std::move(slug));
    } catch (const ApiException& e) {
        // A failed creation leaves the form open with what was typed, ready for another try. With
        // the form gone there is nothing to show the message over.
        if (form) {
            showAppSnack(form, e.message(), true);
        }
        co_return;
    }
    // The form is tested twice because awaiting the credentials is another chance for it to
    // disappear. Closing it with true is what makes the list screen reload.
    if (form) {
        co_await mostrarCredenciales(form, std::move(nuevo), reloj);
        if (form) {
            terminarHojaDeFormulario(form, true);
        }
    } else if (lista) {
        co_await mostrarCredenciales(lista, std::move(nuevo), reloj);
    }
}

}  // namespace

// Builds the fixed header, the scrolling fields and the fixed footer, then connects to the
// provider. Both references are kept for the form's whole life, so their objects must outlive it.
ClientForm::ClientForm(ClientProvider& clientes, Clock& reloj, QWidget* lista, QWidget* parent)
    : QWidget(parent), clientes_(clientes), reloj_(reloj), lista_(lista) {
    setObjectName(QStringLiteral("cliente-nuevo"));
    // The theme is read from the opening screen because showClientFormSheet() builds the form
    // without a parent.
    const AppTheme& tema = AppTheme::of(lista);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto* cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(24, 16, 12, 8);
    QLabel* titulo = rotulo(QStringLiteral("Nuevo cliente"), this);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    cabeza->addWidget(titulo, 1);
    QToolButton* cruz =
        botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"),
                     QStringLiteral("cliente-nuevo-cerrar"), this, tema.onSurfaceVariant);
    connect(cruz, &QToolButton::clicked, this, [this] { terminarHojaDeFormulario(this, false); });
    cabeza->addWidget(cruz, 0, Qt::AlignTop);
    raiz->addLayout(cabeza);

    auto* lienzo = new QWidget;
    auto* c = new QVBoxLayout(lienzo);
    c->setContentsMargins(24, 0, 24, 12);
    c->setSpacing(4);
    c->addWidget(
        rotulo(QStringLiteral("Se crea el negocio con su propietario, sus ajustes de bot y "
                              "su base de conocimiento vacía. Nada se comparte con el "
                              "resto de clientes."),
               lienzo, "apagado"));
    c->addSpacing(8);

    nombre_ = new QLineEdit(lienzo);
    nombre_->setObjectName(QStringLiteral("cliente-nuevo-nombre"));
    nombre_->setPlaceholderText(QStringLiteral("Panadería La Espiga"));
    errorNombre_ = campoDelFormulario(c, QStringLiteral("Nombre del negocio"), nombre_, {}, lienzo);
    // textEdited reports the user's edits and not setText(), so the correction made inside this
    // handler does not call it again.
    connect(nombre_, &QLineEdit::textEdited, this, [this](const QString& texto) {
        // Each word starts with a capital letter as it is typed.
        if (!texto.isEmpty()) {
            const int cursor = nombre_->cursorPosition();
            const int antes = cursor - 1;
            // Looks only at the character just before the cursor. Typing "l" after "Panadería "
            // puts the cursor at 11, so position 10 is tested; position 9 is a space and the
            // letter becomes "L".
            if (antes >= 0 && texto[antes].isLower() &&
                (antes == 0 || texto[antes - 1].isSpace())) {
                QString capital = texto;
                capital[antes] = capital[antes].toUpper();
                nombre_->setText(capital);
                // setText() sends the cursor to the end; without putting it back, typing in the
                // middle of a name would jump away.
                nombre_->setCursorPosition(cursor);
            }
        }
    });
    // textChanged also covers the text set by the capital-letter handler, so the slug follows each
    // change of the name, whoever made it.
    connect(nombre_, &QLineEdit::textChanged, this,
            [this](const QString& texto) { alCambiarElNombre(texto); });

    correo_ = new QLineEdit(lienzo);
    correo_->setObjectName(QStringLiteral("cliente-nuevo-correo"));
    correo_->setPlaceholderText(QStringLiteral("responsable@negocio.ec"));
    correo_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    errorCorreo_ = campoDelFormulario(c, QStringLiteral("Correo del responsable"), correo_,
                                      QStringLiteral("Con este correo entrará al panel."), lienzo);

    slug_ = new QLineEdit(lienzo);
    slug_->setObjectName(QStringLiteral("cliente-nuevo-slug"));
    slug_->addAction(icono(Icono::etiqueta, tema.onSurfaceVariant), QLineEdit::LeadingPosition);
    // Only a user's edit raises this signal. The slug that alCambiarElNombre() writes with
    // setText() therefore leaves the flag alone, while one keystroke here ends the automatic slug
    // for the life of the form.
    connect(slug_, &QLineEdit::textEdited, this, [this] { slugAMano_ = true; });
    errorSlug_ = campoDelFormulario(
        c, QStringLiteral("Identificador para el widget"), slug_,
        QStringLiteral("Va en la web del cliente. No se puede cambiar después."), lienzo);

    c->addWidget(rotulo(QStringLiteral("Tipo de negocio"), lienzo, "seccion"));
    // The callback uses selector_ and explicacion_, and the latter is assigned a few lines below,
    // so it must not run before the constructor gets there.
    selector_ = new SelectorDePerfil(
        perfil_,
        [this](const QString& valor) {
            perfil_ = valor;
            selector_->setValor(valor);
            explicacion_->setText(explicacionDelPerfil(valor));
        },
        lienzo);
    c->addWidget(selector_);
    explicacion_ = notaPequena(explicacionDelPerfil(perfil_), lienzo);
    explicacion_->setObjectName(QStringLiteral("cliente-nuevo-explicacion"));
    c->addWidget(explicacion_);
    c->addSpacing(10);

    c->addWidget(etiquetaDeCampo(QStringLiteral("Notas internas (opcional)"), lienzo));
    notas_ = campoDeVariasLineas(3, 3, 2000, lienzo);
    notas_->setObjectName(QStringLiteral("cliente-nuevo-notas"));
    c->addWidget(notas_);
    c->addWidget(notaPequena(QStringLiteral("Solo las ves tú. El cliente no."), lienzo));
    c->addStretch();
    // Only the fields are inside the scroll area, so the title and the buttons stay in view when
    // the sheet is short.
    raiz->addWidget(desplazableSinMarco(lienzo, this), 1);

    auto* pie = new QHBoxLayout;
    pie->setContentsMargins(24, 12, 24, 16);
    pie->setSpacing(8);
    pie->addStretch();
    cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar_->setObjectName(QStringLiteral("cliente-nuevo-cancelar"));
    cancelar_->setProperty("variante", QStringLiteral("text"));
    connect(cancelar_, &QPushButton::clicked, this,
            [this] { terminarHojaDeFormulario(this, false); });
    pie->addWidget(cancelar_);
    crear_ = new QPushButton(QStringLiteral("Crear cliente"), this);
    crear_->setObjectName(QStringLiteral("cliente-nuevo-crear"));
    crear_->setProperty("variante", QStringLiteral("filled"));
    crear_->setDefault(true);
    giro_ = giroEnBoton(crear_, QSize(16, 4));
    connect(crear_, &QPushButton::clicked, this, [this] { guardar(); });
    pie->addWidget(crear_);
    raiz->addLayout(pie);

    // The provider is shared, so a save may already be running when the form opens; the direct
    // call shows that state without waiting for the next signal.
    connect(&clientes_, &SessionNotifier::changed, this, [this] { refrescar(); });
    refrescar();
    // Waits for the event loop, by which time showClientFormSheet() has put the form into its
    // sheet; a focus request made now would come before that.
    QTimer::singleShot(0, nombre_, [n = QPointer<QLineEdit>(nombre_)] {
        if (n) {
            n->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Derives the whole footer from the provider's saving flag and keeps no state of its own. The
// cross in the header is left enabled, so the form can be closed during a request; crearCliente()
// is written for that case.
void ClientForm::refrescar() {
    const bool guardando = clientes_.saving();
    habilitarConSuFoco(cancelar_, !guardando);
    habilitarConSuFoco(crear_, !guardando);
    crear_->setText(guardando ? QStringLiteral("Creando…") : QStringLiteral("Crear cliente"));
    crear_->setIcon(guardando ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
    giro_->setVisible(guardando);
}

void ClientForm::alCambiarElNombre(const QString& texto) {
    if (slugAMano_) {
        return;
    }
    const QString slug = aSlug(texto);
    // Many edits leave the slug as it was: "Ana" and "Ana " both give "ana". Skipping those avoids
    // moving the slug field's cursor for nothing.
    if (slug != slug_->text()) {
        slug_->setText(slug);
        slug_->setCursorPosition(int(slug.size()));
    }
}

// Works out the three results before showing them, with no early return, so one press marks each
// wrong field at once. A good field is passed as nullopt.
bool ClientForm::validar() {
    const auto error = [](bool bien, const char* mensaje) -> std::optional<QString> {
        return bien ? std::nullopt : std::optional(QString::fromUtf8(mensaje));
    };
    static const QRegularExpression kCorreo(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    static const QRegularExpression kSlug(QStringLiteral("^[a-z0-9-]+$"));
    const QString correo = correo_->text().trimmed();
    const QString slug = slug_->text().trimmed();
    const std::optional<QString> enNombre =
        error(nombre_->text().trimmed().size() >= 2, "Escribe el nombre del negocio");
    const std::optional<QString> enCorreo =
        correo.isEmpty() ? error(false, "El correo es obligatorio")
                         : error(kCorreo.match(correo).hasMatch(), "Ese correo no es válido");
    const std::optional<QString> enSlug =
        slug.isEmpty() ? error(false, "Hace falta un identificador")
                       : error(kSlug.match(slug).hasMatch(), "Solo minúsculas, números y guiones");
    mostrarError(errorNombre_, nombre_, enNombre);
    mostrarError(errorCorreo_, correo_, enCorreo);
    mostrarError(errorSlug_, slug_, enSlug);
    return !enNombre && !enCorreo && !enSlug;
}

// The returned task is not kept. A QCoro task starts at once and carries on by itself, so closing
// the form does not cancel the creation. The texts are handed over as values, and the coroutine
// never needs to read the fields again.
void ClientForm::guardar() {
    if (clientes_.saving() || !validar()) {
        return;
    }
    crearCliente(clientes_, reloj_, QPointer<ClientForm>(this), lista_, correo_->text(),
                 nombre_->text(), notas_->toPlainText(), perfil_, slug_->text());
}

QCoro::Task<std::optional<bool>> showClientFormSheet(QWidget* contexto, ClientProvider& clientes,
                                                     Clock& reloj) {
    // `contexto` plays two parts: the sheet opens over it, and the form remembers it as the place
    // for the credentials if the form itself is gone.
    auto* form = new ClientForm(clientes, reloj, contexto);
    auto* hoja =
        new AppSheet(contexto, form,
                     SheetOptions{.maxWidth = 520, .maxHeight = 720, .mobileHeightFactor = 0.92});
    hoja->setObjectName(QStringLiteral("hoja-cliente-nuevo"));
    const std::optional<bool> resultado = co_await abrirHojaDeFormulario(hoja);
    co_return resultado;
}

// Takes the new client by value so that it can wipe its own password; the callers move theirs in
// instead of keeping a second one.
QCoro::Task<void> mostrarCredenciales(QWidget* contexto, NewClient nuevo, Clock& reloj) {
    auto* raiz = new QWidget;
    raiz->setObjectName(QStringLiteral("cliente-credenciales"));
    auto* c = new QVBoxLayout(raiz);
    c->setContentsMargins(24, 20, 24, 16);
    c->setSpacing(8);
    const AppTheme& tema = AppTheme::of(contexto);
    auto* llave = new QLabel(raiz);
    llave->setPixmap(icono(Icono::llave, QColor::fromRgba(AppColors::kVerde)).pixmap(32, 32));
    c->addWidget(llave, 0, Qt::AlignHCenter);
    QLabel* titulo = rotulo(nuevo.client.name + QStringLiteral(" ya tiene su bot"), raiz);
    titulo->setObjectName(QStringLiteral("cliente-credenciales-titulo"));
    titulo->setWordWrap(true);
    titulo->setFont(tema.textStyle(TextStyle::titleLarge, titulo->font()));
    c->addWidget(titulo);
    c->addWidget(
        rotulo(QStringLiteral("Esta contraseña no se vuelve a mostrar. Pásasela por un "
                              "canal seguro y dile que la cambie desde Ajustes al entrar."),
               raiz));
    // The password lives only in this block and in the clipboard's minute.
    c->addWidget(copiableDeLaFicha(QStringLiteral("Panel: ") +
                                       nuevo.client.contactEmail.value_or(QString()) +
                                       QStringLiteral("\nContraseña: ") + nuevo.initialPassword,
                                   QStringLiteral("cliente-credenciales-acceso"), raiz, &reloj));
    // clear() alone releases the buffer without writing over it, so the characters are overwritten
    // first. Both steps must follow the block above, which builds its text from the password.
    nuevo.initialPassword.fill(u' ');
    nuevo.initialPassword.clear();
    c->addSpacing(4);
    c->addWidget(rotulo(QStringLiteral("Etiqueta para su web"), raiz, "seccion"));
    // Uses the slug of the client that create() returned, not the text typed in the form.
    c->addWidget(copiableDeLaFicha(fragmentoDeInsercion(AppConfig::apiBaseUrl(), nuevo.client.slug),
                                   QStringLiteral("cliente-credenciales-etiqueta"), raiz));
    c->addWidget(notaPequena(QStringLiteral("Acuérdate de añadir su dominio a CORS_ORIGINS, o el "
                                            "navegador bloqueará las peticiones."),
                             raiz));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* listo = new QPushButton(QStringLiteral("Ya lo he guardado"), raiz);
    listo->setObjectName(QStringLiteral("cliente-credenciales-listo"));
    listo->setProperty("variante", QStringLiteral("filled"));
    botones->addWidget(listo);
    c->addSpacing(4);
    c->addLayout(botones);

    // The sheet is not dismissible, so a stray click or Escape should not lose a password that
    // cannot be shown again; the button's accept() is the way out.
    auto* hoja = new AppSheet(
        contexto, raiz, SheetOptions{.maxWidth = 420, .fitContent = true, .dismissible = false});
    hoja->setObjectName(QStringLiteral("hoja-cliente-credenciales"));
    QObject::connect(listo, &QPushButton::clicked, hoja, &QDialog::accept);
    // Holding the coroutine here is what keeps crearCliente() from closing the form early. The
    // result code carries no choice, so it is dropped.
    const int fin = co_await hoja->abrir();
    Q_UNUSED(fin);
}
