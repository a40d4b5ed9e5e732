/*
 * Lists the shop's customers with a search, opens a customer's card in a sheet, and edits or adds
 * one in a form. Typing or closing a sheet leads to a load, the answer goes to the model, and
 * mostrar decides what is visible. The card works the same way by itself: it fetches by number,
 * keeps the result in ficha_ and rebuilds its body from it. The form reports only whether it
 * saved, and whoever opened it loads again. Coroutines copy the data source and the values they
 * send before waiting, and check a QPointer before using their widget afterwards.
 */
#include "presentation/screens/tienda/clientes_tienda_screen.h"

#include "core/errors/api_exception.h"
#include "core/navegador/abrir_navegador.h"
#include "core/navegador/abrir_whatsapp.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/tienda/identificacion.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString palabraDeSocia(const ClienteTienda& cliente) {
    return cliente.sociaPalabra;
}

// The first character people see of a name, in upper case; "" for an empty name.
QString inicialDeCliente(const QString& nombre) {
    // Splitting by grapheme keeps a letter and its combining accent, or an emoji of several code
    // units, in one piece, where taking the first QChar would cut it. For an empty text there is
    // no next boundary and the result is -1, hence the test for more than 0.
    QTextBoundaryFinder letras(QTextBoundaryFinder::Grapheme, nombre);
    const qsizetype fin = letras.toNextBoundary();
    return fin > 0 ? nombre.left(fin).toUpper() : QString();
}

QString etiquetaDeEstadoDeCompra(const QString& estado) {
    if (estado == u"nuevo") {
        return QStringLiteral("Por confirmar");
    }
    if (estado == u"confirmado") {
        return QStringLiteral("Confirmado");
    }
    if (estado == u"entregado") {
        return QStringLiteral("Entregado");
    }
    if (estado == u"cancelado") {
        return QStringLiteral("Cancelado");
    }
    // A state not known here is shown as it came, so the purchase still says something.
    return estado;
}

QLabel* rotuloConClave(const QString& texto, const QString& clave, QWidget* parent,
                       const char* rol = nullptr) {
    QLabel* l = rotulo(texto, parent, rol);
    l->setObjectName(clave);
    return l;
}

QPushButton* botonDeFicha(const QString& texto, const QString& clave, const char* variante,
                          QWidget* parent) {
    auto* b = new QPushButton(textoDeBoton(texto), parent);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    return b;
}

}  // namespace

// The phone stands in only when there is no name at all; a name that is present but empty is
// returned as it is.
QString nombreDeClienteTienda(const ClienteTienda& cliente) {
    return cliente.nombre.value_or(cliente.telefono);
}

// Joins the parts that exist with " · ". The phone is left out when there is no name, because the
// title already shows it. With purchases come their number and the amount spent, otherwise "sin
// compras todavía"; the date of the last purchase closes the line if it is known.
QString subtituloDeClienteTienda(const ClienteTienda& cliente) {
    QStringList partes;
    if (cliente.nombre) {
        partes << cliente.telefono;
    }
    if (cliente.compras != 0) {
        partes << QString::number(cliente.compras) + u' ' +
                      (cliente.compras == 1 ? QStringLiteral("compra") : QStringLiteral("compras"))
               << dolares(cliente.gastado);
    } else {
        partes << QStringLiteral("sin compras todavía");
    }
    if (cliente.ultimaCompra) {
        partes << QStringLiteral("última: ") + formatearFecha(*cliente.ultimaCompra, u"d 'de' MMM");
    }
    return partes.join(QStringLiteral(" · "));
}

// Being a member comes before having asked to be one, so a customer with both marks gets "Socia"
// or "Socio". Someone who is neither gets a null string.
QString etiquetaDeClienteTienda(const ClienteTienda& cliente) {
    if (cliente.socia) {
        return cliente.sociaPalabra == u"socia" ? QStringLiteral("Socia") : QStringLiteral("Socio");
    }
    if (cliente.quiereSerSocia) {
        return QStringLiteral("Quiere ser ") + cliente.sociaPalabra;
    }
    return {};
}

QString mensajeDeSocia(const ClienteTienda& cliente, const QString& enlace) {
    const QString palabra = palabraDeSocia(cliente);
    QString mensaje = QStringLiteral("¡Hola");
    // Only the first word of the name is used in the greeting: "Ana María" gives "¡Hola Ana!".
    // Trimming first matters, since a leading space would make the first section empty. Without a
    // name the text is "¡Hola!".
    const QString primera = cliente.nombre.value_or(QString()).trimmed().section(u' ', 0, 0);
    if (!primera.isEmpty()) {
        mensaje += u' ' + primera;
    }
    return mensaje + QStringLiteral("! 💛 Ya eres ") + palabra +
           QStringLiteral(". Con este enlace ves tus precios de ") + palabra +
           QStringLiteral(" en mi página: ") + enlace;
}

// ---- The list ----

void ModeloDeClientesTienda::poner(std::vector<ClienteTienda> clientes) {
    // Rows are told apart by the customer's number, the same value IdRol gives and the card uses
    // to fetch its data.
    reemplazarFilas(clientes_, std::move(clientes),
                    [](const ClienteTienda& c) { return c.numero; });
}

int ModeloDeClientesTienda::rowCount(const QModelIndex& padre) const {
    // Rows have no children, so a valid parent counts none.
    return padre.isValid() ? 0 : int(clientes_.size());
}

QVariant ModeloDeClientesTienda::data(const QModelIndex& indice, int rol) const {
    // An index kept from a longer list may point past the end after a search; it gets an empty
    // value.
    if (!indice.isValid() || indice.row() >= int(clientes_.size())) {
        return {};
    }
    const ClienteTienda& c = clientes_[std::size_t(indice.row())];
    const AppTheme& tema = AppTheme::light();
    switch (rol) {
        case Qt::DisplayRole:
            return nombreDeClienteTienda(c);
        case Qt::ToolTipRole:
            return nombreDeClienteTienda(c);
        case Qt::AccessibleTextRole:
            // A screen reader gets title and subtitle in one sentence, as the row is painted and
            // has no labels of its own to read.
            return nombreDeClienteTienda(c) + QStringLiteral(", ") + subtituloDeClienteTienda(c);
        case RowDelegate::SubtitleRole:
            return subtituloDeClienteTienda(c);
        case RowDelegate::AvatarRole:
            return inicialDeCliente(nombreDeClienteTienda(c));
        case Qt::DecorationRole:
            // A customer without name or phone has no initial: a person stands in for it.
            if (inicialDeCliente(nombreDeClienteTienda(c)).isEmpty()) {
                return icono(Icono::persona, tema.primary);
            }
            return {};
        case RowDelegate::LabelRole:
            return etiquetaDeClienteTienda(c);
        case RowDelegate::LabelColorRole:
            // Only a request still waiting for an answer gets its own colour; for members the
            // label colour is left to the delegate.
            if (!c.socia && c.quiereSerSocia) {
                return tema.onTertiaryContainer;
            }
            return {};
        case RowDelegate::TrailingIconRole:
            return icono(Icono::derecha, tema.onSurfaceVariant);
        case IdRol:
            return c.numero;
        case PideSerSociaRol:
            // The same condition as the label's colour: asked for it and is not a member yet.
            return !c.socia && c.quiereSerSocia;
        default:
            return {};
    }
}

ClientesTiendaScreen::ClientesTiendaScreen(ServiciosDeClientesTienda servicios, QWidget* parent)
    : QWidget(parent), servicios_(servicios), t_(servicios.api) {
    setObjectName(QStringLiteral("clientes"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not paint a style sheet's background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    columna_ = new QVBoxLayout(this);
    columna_->setSpacing(12);

    auto* arriba = new QHBoxLayout;
    arriba->setSpacing(8);
    buscar_ = new QLineEdit(this);
    buscar_->setObjectName(QStringLiteral("clientes-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Buscar por nombre o teléfono"));
    buscar_->setAccessibleName(QStringLiteral("Buscar por nombre o teléfono"));
    buscar_->addAction(icono(Icono::lupa, AppTheme::of(this).onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    connect(buscar_, &QLineEdit::textChanged, this, &ClientesTiendaScreen::alEscribir);
    arriba->addWidget(buscar_, 1);
    auto* nuevoBoton = new QPushButton(QStringLiteral("Nuevo"), this);
    nuevoBoton->setObjectName(QStringLiteral("cliente-nuevo"));
    nuevoBoton->setProperty("variante", QStringLiteral("filled"));
    nuevoBoton->setIcon(icono(Icono::personaMas, AppTheme::of(this).onPrimary));
    connect(nuevoBoton, &QPushButton::clicked, this, [this] { nuevo(); });
    arriba->addWidget(nuevoBoton);
    columna_->addLayout(arriba);

    cargando_ = cargandoCentrado(QStringLiteral("clientes-cargando"), this);
    columna_->addWidget(cargando_);
    vacio_ = rotulo(QString(), this, "apagado");
    vacio_->setObjectName(QStringLiteral("clientes-vacio"));
    vacio_->setAlignment(Qt::AlignCenter);
    columna_->addWidget(vacio_);
    modelo_ = new ModeloDeClientesTienda(this);
    lista_ = new AppListView(this);
    lista_->setObjectName(QStringLiteral("clientes-lista"));
    auto* fila = new RowDelegate(68, lista_);
    lista_->setItemDelegate(fila);
    lista_->setModel(modelo_);
    // The list comes whole in one answer, so there is no further page to ask for on scrolling.
    lista_->setHasMore(false);
    lista_->setMouseTracking(true);
    lista_->setUniformItemSizes(true);
    connect(lista_, &QAbstractItemView::clicked, this, [this](const QModelIndex& indice) {
        // The row is checked against the current customers, and abrir takes its customer by value,
        // so the copy holds while the sheet is open and the list is loaded anew.
        if (indice.row() < int(modelo_->clientes().size())) {
            abrir(modelo_->clientes()[std::size_t(indice.row())]);
        }
    });
    connect(lista_, &QAbstractItemView::activated, this, [this](const QModelIndex& indice) {
        if (indice.row() < int(modelo_->clientes().size())) {
            abrir(modelo_->clientes()[std::size_t(indice.row())]);
        }
    });
    columna_->addWidget(lista_, 1);
    // This stretch must stay the last item of the column: mostrar finds it by position and
    // switches its factor between 0 and 1.
    columna_->addStretch(0);

    // With no list and no error yet, this shows the loading bar before the first request goes out.
    mostrar();
    cargar();
}

ClientesTiendaScreen::~ClientesTiendaScreen() = default;

void ClientesTiendaScreen::resizeEvent(QResizeEvent* evento) {
    // The side margins follow the window's width, 16 on a phone and 32 otherwise, so they are set
    // on each resize and not in the constructor.
    const int lado = ResponsiveContext::isMobile(this) ? 16 : 32;
    columna_->setContentsMargins(lado, 16, lado, 16);
    QWidget::resizeEvent(evento);
}

// The text is stored at once but the load waits for the pause, so it searches for what is in
// busqueda_ by then and not for the text of one keystroke.
void ClientesTiendaScreen::alEscribir(const QString& texto) {
    busqueda_ = texto;
    pausa_ = servicios_.reloj.singleShot(std::chrono::milliseconds(kPausaDeBusquedaMs), this,
                                         [this] { cargar(); });
}

// Loads the customers that match the search. Several loads can be under way, and answers may come
// in another order than the requests, so each one takes a number and only the latest may change
// the screen. If "an" is load 1 and "ana" load 2, an answer to 1 that comes last finds carga_ at 2
// and is dropped.
QCoro::Task<void> ClientesTiendaScreen::cargar() {
    const QPointer<ClientesTiendaScreen> vivo(this);
    const int esta = ++carga_;
    // The search text and the data source are copied into the coroutine, so the request does not
    // lean on members of a screen that may be closed meanwhile.
    const QString buscar = busqueda_;
    TiendaRemoteDataSource t = t_;
    try {
        std::vector<ClienteTienda> clientes = co_await t.clientes(buscar);
        // The QPointer goes first: carga_ is a member and can be read only while the screen
        // exists.
        if (!vivo || esta != carga_) {
            co_return;
        }
        modelo_->poner(std::move(clientes));
        // Marks that a list was received, even an empty one; this is what tells "nobody yet" from
        // "still loading".
        hayLista_ = true;
        errorTexto_.reset();
    } catch (const ApiException& e) {
        if (!vivo || esta != carga_) {
            co_return;
        }
        // The rows already in the model are left alone, so a failed search does not empty a list
        // on show.
        errorTexto_ = e.message();
    }
    mostrar();
}

// Sets what is visible from hayLista_, errorTexto_ and the model's rows. Before the first list
// there is either the loading bar or the error; after it, the list or the text for an empty one.
// An error after that is not drawn here and the last list stays.
void ClientesTiendaScreen::mostrar() {
    const bool vacia = hayLista_ && modelo_->clientes().empty();
    cargando_->setVisible(!hayLista_ && !errorTexto_);
    // The error view is removed on each pass and built again if still due, so its message is the
    // current one.
    if (error_) {
        retirar(error_);
        error_ = nullptr;
    }
    if (!hayLista_ && errorTexto_) {
        auto* error = new ErrorState(
            *errorTexto_, [this] { cargar(); }, this);
        error->setObjectName(QStringLiteral("clientes-error"));
        // Inserted before the empty text and not appended, which keeps the stretch as the last
        // item.
        columna_->insertWidget(columna_->indexOf(vacio_), error, 1);
        error_ = error;
    }
    // An empty list has two meanings: without a search nobody has bought yet, and with one nobody
    // matches it, so the text quotes the search.
    vacio_->setText(busqueda_.isEmpty()
                        ? QStringLiteral("Aquí salen quienes te compran: los que dejan su "
                                         "teléfono en la página o los que apuntas en la caja.")
                        : QStringLiteral("Nadie con «") + busqueda_ + QStringLiteral("»."));
    vacio_->setVisible(vacia);
    lista_->setVisible(hayLista_ && !vacia);
    // The stretch holds the loading bar and the empty text at the top while no list shows.
    columna_->setStretch(columna_->count() - 1, lista_->isVisible() ? 0 : 1);
}

// Opens the customer's card in a sheet and loads the list again once it closes, however it was
// closed, since the card may have changed the name, the membership or the notes shown in the row.
QCoro::Task<void> ClientesTiendaScreen::abrir(ClienteTienda cliente) {
    const QPointer<ClientesTiendaScreen> vivo(this);
    // The card needs a way to close the sheet, but the sheet is built around the card and does not
    // exist yet. Both share this pointer, which is filled in once the sheet is made. As a QPointer
    // it turns null if the sheet is destroyed, and closing then does nothing.
    auto hoja = std::make_shared<QPointer<AppSheet>>();
    auto* ficha = new FichaClienteTienda(t_, cliente.numero, servicios_, [hoja] {
        if (*hoja) {
            (*hoja)->done(QDialog::Accepted);
        }
    });
    // The sheet may take up to 85% of the window's height: 680 in a window of 800.
    const int alto = int(window()->height() * 0.85);
    auto* sheet = new AppSheet(
        this, ficha,
        SheetOptions{
            .maxWidth = 720, .maxHeight = alto, .mobileHeightFactor = 0.85, .dragHandle = true});
    sheet->setObjectName(QStringLiteral("ficha-hoja"));
    *hoja = sheet;
    const int codigo = co_await sheet->abrir();
    Q_UNUSED(codigo);
    if (vivo) {
        co_await cargar();
    }
}

QCoro::Task<void> ClientesTiendaScreen::nuevo() {
    const QPointer<ClientesTiendaScreen> vivo(this);
    TiendaRemoteDataSource t = t_;
    const bool guardado = co_await editarClienteTienda(this, t, std::nullopt);
    // Unlike the card, the form says whether it saved, so cancelling it costs no request.
    if (vivo && guardado) {
        co_await cargar();
    }
}

// ---- The card ----

FichaClienteTienda::FichaClienteTienda(TiendaRemoteDataSource t, QString numero,
                                       ServiciosDeClientesTienda servicios,
                                       std::function<void()> cerrar, QWidget* parent)
    : QWidget(parent),
      t_(t),
      numero_(std::move(numero)),
      servicios_(servicios),
      cerrar_(std::move(cerrar)) {
    // The card starts with only the customer's number. It draws the waiting state first and
    // fetches the rest itself, so it shows fresh data and not the row's copy.
    setObjectName(QStringLiteral("ficha"));
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* dentro = new QWidget;
    lugar_ = new QVBoxLayout(dentro);
    lugar_->setContentsMargins(0, 0, 0, 0);
    // As tall as the card, up to what the sheet allows; then it scrolls.
    desplazable_ = new DesplazableAMedida(dentro, this, 300);
    raiz->addWidget(desplazable_);
    mostrar();
    cargar();
}

// Fetches the card's data and redraws. A failure is noted in error_ but ficha_ is kept, and as
// mostrar looks at ficha_ first, a failed reload leaves the card that was already there.
QCoro::Task<void> FichaClienteTienda::cargar() {
    const QPointer<FichaClienteTienda> vivo(this);
    TiendaRemoteDataSource t = t_;
    const QString numero = numero_;
    try {
        FichaCliente ficha = co_await t.cliente(numero);
        if (!vivo) {
            co_return;
        }
        ficha_ = std::move(ficha);
        error_.reset();
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        error_ = e.message();
    }
    mostrar();
}

// Rebuilds the content as one new widget and swaps it for the old one. After that the earlier
// buttons and labels are no longer part of the card, so no other method should hold pointers to
// them; ponerOcupada looks its buttons up by name for this reason.
void FichaClienteTienda::mostrar() {
    QWidget* nueva = nullptr;
    if (!ficha_) {
        nueva = new QWidget;
        // Gives the loading bar and the error room to be centred in; without a minimum the piece
        // would shrink to its single line.
        nueva->setMinimumHeight(300);
        auto* c = new QVBoxLayout(nueva);
        c->setContentsMargins(24, 24, 24, 24);
        if (error_) {
            QLabel* l = rotuloConClave(*error_, QStringLiteral("ficha-error"), nueva);
            l->setAlignment(Qt::AlignCenter);
            c->addWidget(l);
        } else {
            c->addWidget(cargandoCentrado(QStringLiteral("ficha-cargando"), nueva));
        }
    } else {
        nueva = cuerpo();
    }
    pieza_ = reemplazarPieza(lugar_, pieza_, nueva, desplazable_);
}

// Reads ficha_ without checking it. That holds because the buttons that call it are made by
// cuerpo, which runs only with a card loaded. Without a launcher, or with a number that has no
// digits, it does nothing. An empty message just opens the chat.
void FichaClienteTienda::abrirWhatsApp(const QString& mensaje) const {
    // Only the number's digits go in the address, and the message only as its "text".
    if (!servicios_.lanzador || AbrirWhatsApp::soloDigitos(ficha_->cliente.numero).isEmpty()) {
        return;
    }
    AbrirNavegador navegador(*servicios_.lanzador);
    navegador.abrir(AbrirWhatsApp::enlaceWeb(ficha_->cliente.numero, mensaje));
}

// Builds the loaded card from top to bottom: name and contact data, buttons, figures, membership,
// notes, favourites and purchases. It needs ficha_ to be set. The references to it serve only
// during the build; what a button needs later is copied into its lambda.
QWidget* FichaClienteTienda::cuerpo() {
    const FichaCliente& f = *ficha_;
    const ClienteTienda& c = f.cliente;
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(24, 8, 24, 24);
    col->setSpacing(10);

    auto* cabeza = new QHBoxLayout;
    QLabel* nombre = rotuloConClave(nombreDeClienteTienda(c), QStringLiteral("ficha-nombre"), w);
    nombre->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, nombre->font()));
    cabeza->addWidget(nombre, 1);
    QToolButton* editarBoton =
        botonDeIcono(Icono::lapiz, QStringLiteral("Editar"), QStringLiteral("ficha-editar"), w);
    connect(editarBoton, &QToolButton::clicked, this, [this] { editar(); });
    cabeza->addWidget(editarBoton, 0, Qt::AlignTop);
    col->addLayout(cabeza);

    // The phone is always there; the identification and the e-mail join the line only when known.
    QStringList datos{c.telefono};
    if (c.identificacion) {
        datos << QStringLiteral("C.I./RUC ") + *c.identificacion;
    }
    if (c.correo) {
        datos << *c.correo;
    }
    QLabel* linea = rotuloConClave(datos.join(QStringLiteral(" · ")), QStringLiteral("ficha-datos"),
                                   w, "apagado");
    linea->setFont(AppTheme::of(this).textStyle(TextStyle::bodySmall, linea->font()));
    col->addWidget(linea);

    auto* enlaces = new FilaQueSeParte(w, 8);
    QPushButton* whatsapp =
        botonDeFicha(QStringLiteral("WhatsApp"), QStringLiteral("ficha-whatsapp"), "tonal", w);
    whatsapp->setIcon(icono(Icono::chat, AppTheme::of(this).primary));
    connect(whatsapp, &QPushButton::clicked, this, [this] { abrirWhatsApp(QString()); });
    enlaces->agregar(whatsapp);
    if (f.conversacionId) {
        QPushButton* ver = botonDeFicha(QStringLiteral("Ver la conversación"),
                                        QStringLiteral("ficha-conversacion"), "text", w);
        // Copied because a reload or a membership change replaces ficha_ while this button may
        // still exist.
        const QString id = *f.conversacionId;
        connect(ver, &QPushButton::clicked, this, [this, id] {
            // The router is read before cerrar_ ends the sheet this card sits in, so moving to the
            // conversation needs no member of the card afterwards. Without a router the button
            // only closes the sheet.
            AppRouter* router = servicios_.router;
            if (cerrar_) {
                cerrar_();
            }
            if (router) {
                router->go(AppRoutes::conversacion(id));
            }
        });
        enlaces->agregar(ver);
    }
    col->addWidget(enlaces);

    auto* cifras = new FilaQueSeParte(w, 24);
    // Adds one figure, a small label over a larger value. An empty key leaves the value without an
    // object name. It captures by reference, so it must not be kept beyond this method.
    const auto dato = [&](const QString& etiqueta, const QString& valor, const QString& clave) {
        auto* caja = new QWidget(w);
        auto* v = new QVBoxLayout(caja);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        QLabel* arriba = rotulo(etiqueta, caja, "apagado");
        arriba->setFont(AppTheme::of(this).textStyle(TextStyle::bodySmall, arriba->font()));
        v->addWidget(arriba);
        QLabel* abajo = rotulo(valor, caja);
        abajo->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, abajo->font()));
        if (!clave.isEmpty()) {
            abajo->setObjectName(clave);
        }
        v->addWidget(abajo);
        cifras->agregar(caja);
    };
    dato(QStringLiteral("Compras"), QString::number(c.compras), QString());
    dato(QStringLiteral("Gastado"), dolares(c.gastado), QStringLiteral("ficha-gastado"));
    dato(QStringLiteral("Por compra"), dolares(c.ticketPromedio), QString());
    if (c.desde) {
        dato(QStringLiteral("Cliente desde"), formatearFecha(*c.desde, u"MMM 'de' y"),
             QStringLiteral("ficha-desde"));
    }
    col->addWidget(cifras);

    // The membership block is left out only when the customer is no member, has not asked to be
    // one, and the shop has memberships turned off. A member still sees it with them off, because
    // the link and its removal stay relevant.
    if (c.socia || c.quiereSerSocia || f.sociosActivos) {
        col->addWidget(seccionSocia(w));
    }

    if (c.notas) {
        auto* notas = new AppCard(rotulo(*c.notas, nullptr), QMargins(12, 10, 12, 10), {}, w);
        notas->setObjectName(QStringLiteral("ficha-notas"));
        col->addWidget(notas);
    }

    if (!f.favoritos.empty()) {
        col->addWidget(tituloDeSeccion(QStringLiteral("Lo que más lleva"), w));
        auto* chips = new FilaQueSeParte(w, 6);
        for (const FavoritoCliente& fav : f.favoritos) {
            QLabel* chip =
                rotulo(fav.nombre + QStringLiteral(" · ") + QString::number(fav.unidades), w,
                       "etiqueta-neutra");
            // A chip stays on one line; the row that holds them breaks between chips and not
            // inside one.
            chip->setWordWrap(false);
            chips->agregar(chip);
        }
        col->addWidget(chips);
    }

    col->addWidget(tituloDeSeccion(QStringLiteral("Sus compras"), w));
    if (f.historial.empty()) {
        col->addWidget(rotulo(QStringLiteral("Todavía no compró."), w, "apagado"));
    }
    for (const CompraCliente& compra : f.historial) {
        auto* fila = new QWidget(w);
        fila->setObjectName(QStringLiteral("compra-") + compra.id);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 4, 0, 4);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        // A cancelled purchase stays in the history with its title struck out.
        const bool cancelada = compra.estado == u"cancelado";
        QLabel* titulo = rotulo(
            QStringLiteral("n.º ") + QString::number(compra.numero) + QStringLiteral(" · ") +
                formatearFecha(compra.fecha, u"d 'de' MMM 'de' y") + QStringLiteral(" · ") +
                (compra.origen == u"caja" ? QStringLiteral("Caja") : QStringLiteral("Página")),
            fila);
        titulo->setObjectName(QStringLiteral("compra-titulo"));
        QFont fuente = titulo->font();
        fuente.setWeight(QFont::DemiBold);
        fuente.setStrikeOut(cancelada);
        titulo->setFont(fuente);
        textos->addWidget(titulo);
        QString sub = compra.lineas.join(QStringLiteral(", "));
        // The state is told only for page orders that are not yet delivered. An order in state
        // "nuevo" ends in " · Por confirmar", while a delivered one or a sale at the till shows
        // just its lines.
        if (compra.estado != u"entregado" && compra.origen != u"caja") {
            sub += QStringLiteral(" · ") + etiquetaDeEstadoDeCompra(compra.estado);
        }
        QLabel* subtitulo = rotulo(sub, fila, "apagado");
        subtitulo->setObjectName(QStringLiteral("compra-detalle"));
        textos->addWidget(subtitulo);
        h->addLayout(textos, 1);
        QLabel* total = textoPlano(dolares(compra.total), fila);
        total->setObjectName(QStringLiteral("compra-total"));
        h->addWidget(total, 0, Qt::AlignTop);
        col->addWidget(fila);
    }
    col->addStretch();
    return w;
}

// Builds the membership block in one of two forms: an offer to make the customer a member, or the
// member's link with the buttons to send, copy, replace or withdraw it. Like cuerpo, it needs
// ficha_ to be set.
QWidget* FichaClienteTienda::seccionSocia(QWidget* parent) {
    const FichaCliente& f = *ficha_;
    const ClienteTienda& c = f.cliente;
    const QString palabra = palabraDeSocia(c);
    auto* dentro = new QWidget;
    auto* col = new QVBoxLayout(dentro);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    auto* corazon = new QLabel(dentro);
    corazon->setPixmap(
        icono(c.socia ? Icono::corazonLleno : Icono::corazon, AppTheme::of(this).primary)
            .pixmap(20, 20));
    cabeza->addWidget(corazon);
    QString titulo;
    if (c.socia) {
        titulo = QStringLiteral("Es ") + palabra;
    } else if (c.quiereSerSocia) {
        titulo = QStringLiteral("Quiere ser ") + palabra;
    } else {
        // Neither member nor asking: the title names the scheme in the plural, following the
        // customer's own word.
        titulo = palabra == u"socia" ? QStringLiteral("Socias") : QStringLiteral("Socios");
    }
    cabeza->addWidget(tituloDeTarjeta(titulo, dentro), 1);
    col->addLayout(cabeza);

    // The link form reads *f.sociaEnlace, so it needs both the membership and a link; any other
    // combination goes to the offer.
    if (!c.socia || !f.sociaEnlace) {
        const QString texto =
            c.quiereSerSocia && !c.socia
                ? QStringLiteral("Lo pidió desde tu página") +
                      (c.ciudad ? QStringLiteral(" (") + *c.ciudad + u')' : QString()) +
                      QStringLiteral(". Escríbele y, si te parece, hazlo ") + palabra + u'.'
                : QStringLiteral("Si lo haces ") + palabra +
                      QStringLiteral(", recibe un enlace con el que ve tus precios de ") + palabra +
                      u'.';
        col->addWidget(rotulo(texto, dentro));
        QPushButton* hacer = botonDeFicha(QStringLiteral("Hacer ") + palabra,
                                          QStringLiteral("ficha-socia-hacer"), "filled", dentro);
        hacer->setIcon(icono(Icono::corazon, AppTheme::of(this).onPrimary));
        // The block can be rebuilt while a membership request is running, for instance by a reload
        // after an edit, so new buttons take their state from ocupada_ and do not start enabled.
        hacer->setEnabled(!ocupada_);
        connect(hacer, &QPushButton::clicked, this, [this] { socia(true); });
        col->addWidget(hacer, 0, Qt::AlignLeft);
    } else {
        const QString enlace = *f.sociaEnlace;
        col->addWidget(rotulo(QStringLiteral("Con este enlace ve sus precios de ") + palabra +
                                  QStringLiteral(" en tu página:"),
                              dentro));
        QLabel* link = rotuloConClave(enlace, QStringLiteral("ficha-socia-enlace"), dentro);
        link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        col->addWidget(link);
        auto* botones = new FilaQueSeParte(dentro, 8);
        QPushButton* mandar = botonDeFicha(QStringLiteral("Mandárselo por WhatsApp"),
                                           QStringLiteral("ficha-socia-whatsapp"), "tonal", dentro);
        // Message and link are fixed when the block is built. A new link arrives with a new ficha_
        // and mostrar, which makes new buttons with the new text.
        const QString mensaje = mensajeDeSocia(c, enlace);
        connect(mandar, &QPushButton::clicked, this, [this, mensaje] { abrirWhatsApp(mensaje); });
        botones->agregar(mandar);
        QPushButton* copiar = botonDeFicha(QStringLiteral("Copiar"),
                                           QStringLiteral("ficha-socia-copiar"), "text", dentro);
        copiar->setIcon(icono(Icono::copiar, AppTheme::of(this).primary));
        connect(copiar, &QPushButton::clicked, this, [this, enlace] {
            QGuiApplication::clipboard()->setText(enlace);
            showAppSnack(this, QStringLiteral("Enlace copiado."));
        });
        botones->agregar(copiar);
        QPushButton* otro = botonDeFicha(QStringLiteral("Darle otro enlace"),
                                         QStringLiteral("ficha-socia-otro"), "text", dentro);
        otro->setEnabled(!ocupada_);
        // Active with a new code: the customer stays a member but the link is replaced.
        connect(otro, &QPushButton::clicked, this, [this] { socia(true, true); });
        botones->agregar(otro);
        QPushButton* quitar = botonDeFicha(QStringLiteral("Quitar de ") + palabra + u's',
                                           QStringLiteral("ficha-socia-quitar"), "text", dentro);
        quitar->setEnabled(!ocupada_);
        connect(quitar, &QPushButton::clicked, this, [this] { socia(false); });
        botones->agregar(quitar);
        col->addWidget(botones);
        // The link is still shown with memberships turned off, so this note explains why it does
        // not work for now.
        if (!f.sociosActivos) {
            col->addWidget(notaPequena(QStringLiteral("Los socios están apagados en «Tu tienda»: "
                                                      "su enlace no vale hasta encenderlos."),
                                       dentro));
        }
    }
    auto* tarjeta = new AppCard(dentro, QMargins(16, 14, 16, 14), {}, parent);
    tarjeta->setObjectName(QStringLiteral("ficha-socia"));
    return tarjeta;
}

// Sets the flag and the buttons on screen together. Which of the three exist depends on the form
// of the block, so each is searched by name and those not found are passed over.
void FichaClienteTienda::ponerOcupada(bool ocupada) {
    ocupada_ = ocupada;
    for (const char* clave : {"ficha-socia-hacer", "ficha-socia-otro", "ficha-socia-quitar"}) {
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(clave))) {
            b->setEnabled(!ocupada);
        }
    }
}

// Makes the customer a member, gives another link or ends the membership, according to the two
// flags. Changes that end the current link are confirmed first; then the buttons are locked, the
// request is sent and the answer replaces the whole card.
QCoro::Task<void> FichaClienteTienda::socia(bool activa, bool nuevoCodigo) {
    const QPointer<FichaClienteTienda> vivo(this);
    // One request at a time: a second press while one is under way is ignored.
    if (ocupada_) {
        co_return;
    }
    // Taken before any wait, because the same word is used in the question and in the closing
    // message, and by then ficha_ has been replaced.
    const QString palabra = ficha_ ? ficha_->cliente.sociaPalabra : QStringLiteral("socio");
    // Making someone a member takes nothing away and goes straight on. Replacing the link or
    // ending the membership makes the present link stop working, so both are asked.
    if (!activa || nuevoCodigo) {
        Pregunta pregunta =
            nuevoCodigo
                ? Pregunta{.titulo = QStringLiteral("¿Darle otro enlace?"),
                           .texto = QStringLiteral("Su enlace de ahora deja de valer. Tendrás "
                                                   "que mandarle el nuevo."),
                           .si = QStringLiteral("Darle otro"),
                           .clave = QStringLiteral("ficha-confirmar")}
                : Pregunta{.titulo = QStringLiteral("¿Quitar de ") + palabra + QStringLiteral("s?"),
                           .texto = QStringLiteral("Su enlace deja de valer y vuelve a ver los "
                                                   "precios normales. Sus compras se quedan."),
                           .si = QStringLiteral("Quitar"),
                           .peligro = true,
                           .clave = QStringLiteral("ficha-confirmar")};
        const bool si = co_await preguntar(this, pregunta);
        if (!vivo || !si) {
            co_return;
        }
    }
    ponerOcupada(true);
    TiendaRemoteDataSource t = t_;
    const QString numero = numero_;
    // The message is carried out of the catch block, so the check that the card still exists is
    // written once for the failure path and comes before any widget is used.
    std::optional<QString> fallo;
    try {
        FichaCliente nueva = co_await t.socia(numero, activa, nuevoCodigo);
        if (!vivo) {
            co_return;
        }
        // The answer is the full card with its new link, so no second load is needed.
        ficha_ = std::move(nueva);
    } catch (const ApiException& e) {
        fallo = e.message();
    }
    if (!vivo) {
        co_return;
    }
    // Cleared before mostrar, because the rebuilt buttons read this flag; left set, they would
    // come out disabled. After a failure nothing is rebuilt, and ponerOcupada enables the existing
    // buttons instead.
    ocupada_ = false;
    if (fallo) {
        ponerOcupada(false);
        showAppSnack(this, *fallo, true);
        co_return;
    }
    mostrar();
    // The new link is tested first because that call is also active; otherwise it would announce a
    // new membership.
    showAppSnack(
        this, nuevoCodigo ? QStringLiteral("Nuevo enlace listo.")
              : activa ? QStringLiteral("Ya es ") + palabra + QStringLiteral(". Mándale su enlace.")
                       : QStringLiteral("Ya no es ") + palabra + u'.');
}

QCoro::Task<void> FichaClienteTienda::editar() {
    const QPointer<FichaClienteTienda> vivo(this);
    // Before the first load there is nothing to edit.
    if (!ficha_) {
        co_return;
    }
    TiendaRemoteDataSource t = t_;
    // The form gets its own copy, so a change to ficha_ while it is open does not reach what the
    // user is typing.
    const std::optional<ClienteTienda> cliente = ficha_->cliente;
    const bool guardado = co_await editarClienteTienda(this, t, cliente);
    if (vivo && guardado) {
        co_await cargar();
    }
}

// ---- The edit dialog ----

EditarClienteTienda::EditarClienteTienda(TiendaRemoteDataSource t,
                                         std::optional<ClienteTienda> cliente, QWidget* parent)
    : QWidget(parent), t_(t), cliente_(std::move(cliente)) {
    // One form serves both uses: with a customer it edits and starts from the present data,
    // without one it creates. That choice also decides whether the phone field exists.
    setObjectName(QStringLiteral("cliente-editar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(6);
    const QString titulo =
        cliente_ ? QStringLiteral("Editar a ") + cliente_->nombre.value_or(cliente_->telefono)
                 : QStringLiteral("Nuevo cliente");
    QLabel* cabeza = tituloDeTarjeta(titulo, this);
    cabeza->setObjectName(QStringLiteral("cliente-titulo"));
    col->addWidget(cabeza);

    // Adds a label, the control, an optional note and an error line, and registers the last two
    // parts that show errors under `claveDeError`. That key must match the name the server uses
    // for the field in its errors, while `clave` is only the widget's object name; for the e-mail
    // they are "correo" and "cliente-correo".
    const auto campo = [&](const QString& etiqueta, QWidget* control, const QString& clave,
                           const QString& claveDeError, const QString& nota) {
        col->addSpacing(6);
        col->addWidget(etiquetaDeCampo(etiqueta, this));
        control->setObjectName(clave);
        control->setAccessibleName(etiqueta);
        col->addWidget(control);
        if (!nota.isEmpty()) {
            col->addWidget(notaPequena(nota, this));
        }
        QLabel* error = lineaDeError(this);
        error->setObjectName(clave + QStringLiteral("-error"));
        col->addWidget(error);
        campos_.insert(claveDeError, Campo{control, error});
    };
    const auto linea = [&](const QString& texto, int maximo) {
        auto* l = new QLineEdit(texto, this);
        // A maximum of 0 sets no limit of our own and leaves the one QLineEdit has.
        if (maximo > 0) {
            l->setMaxLength(maximo);
        }
        return l;
    };
    nombre_ = linea(cliente_ ? cliente_->nombre.value_or(QString()) : QString(), 80);
    campo(QStringLiteral("Nombre"), nombre_, QStringLiteral("cliente-nombre"),
          QStringLiteral("nombre"), QString());
    // The phone can be typed only for a new customer. When editing, telefono_ gets no field, so
    // guardar must test cliente_ before reading it.
    if (!cliente_) {
        telefono_ = linea(QString(), 0);
        telefono_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        telefono_->setPlaceholderText(QStringLiteral("099 123 4567"));
        campo(QStringLiteral("Teléfono"), telefono_, QStringLiteral("cliente-telefono"),
              QStringLiteral("telefono"), QStringLiteral("Es lo que lo une a sus compras."));
    }
    cedula_ = linea(cliente_ ? cliente_->identificacion.value_or(QString()) : QString(), 20);
    campo(QStringLiteral("Cédula o RUC (opcional)"), cedula_, QStringLiteral("cliente-cedula"),
          QStringLiteral("identificacion"),
          QStringLiteral("O el pasaporte. Para encontrarlo al cobrar."));
    correo_ = linea(cliente_ ? cliente_->correo.value_or(QString()) : QString(), 0);
    correo_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    campo(QStringLiteral("Correo (opcional)"), correo_, QStringLiteral("cliente-correo"),
          QStringLiteral("correo"), QString());
    notas_ = campoDeVariasLineas(1, 3, 1000, this);
    notas_->setPlainText(cliente_ ? cliente_->notas.value_or(QString()) : QString());
    notas_->setPlaceholderText(QStringLiteral("Prefiere dorado. Cumpleaños en mayo."));
    campo(QStringLiteral("Notas (opcional)"), notas_, QStringLiteral("cliente-notas"),
          QStringLiteral("notas"), QString());
    // The counter's limit repeats the 1000 given to the notes field above; the two must change
    // together.
    col->addWidget(contadorDeCaracteres(notas_, 1000, this));

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("cliente-cancelar"));
    cancelar->setProperty("variante", QStringLiteral("text"));
    connect(cancelar, &QPushButton::clicked, this,
            [this] { terminarHojaDeFormulario(this, false); });
    botones->addWidget(cancelar);
    guardarBoton_ = new QPushButton(QStringLiteral("Guardar"), this);
    guardarBoton_->setObjectName(QStringLiteral("cliente-guardar"));
    guardarBoton_->setProperty("variante", QStringLiteral("filled"));
    guardarBoton_->setDefault(true);
    connect(guardarBoton_, &QPushButton::clicked, this, [this] { guardar(); });
    botones->addWidget(guardarBoton_);
    col->addSpacing(8);
    col->addLayout(botones);
}

// Goes through every field and not through the errors, so fields missing from the map are cleared.
// An empty map wipes all messages, and a map with only "correo" marks that field and cleans the
// rest.
void EditarClienteTienda::ponerErrores(const QMap<QString, QString>& errores) {
    for (auto it = campos_.cbegin(); it != campos_.cend(); ++it) {
        const auto hallado = errores.constFind(it.key());
        mostrarError(it->error, it->campo,
                     hallado == errores.cend() ? std::nullopt : std::optional(*hallado));
    }
}

void EditarClienteTienda::ponerGuardando(bool guardando) {
    guardando_ = guardando;
    guardarBoton_->setEnabled(!guardando);
}

// Checks the identification, builds the request, sends it and closes the form, or puts the errors
// under their fields and leaves it open with what was typed.
QCoro::Task<void> EditarClienteTienda::guardar() {
    const QPointer<EditarClienteTienda> vivo(this);
    // Disabling the button covers clicks; this also covers a call that comes another way while a
    // save is running.
    if (guardando_) {
        co_return;
    }
    // A bad identification is caught before anything is sent. Passing just this one error also
    // clears messages left from an earlier attempt.
    if (const std::optional<QString> problema =
            identificacion::problemaDeIdentificacion(cedula_->text())) {
        ponerErrores({{QStringLiteral("identificacion"), *problema}});
        co_return;
    }
    ponerGuardando(true);
    ponerErrores({});
    // A field left blank or with only spaces is sent as a default-made Json, not as an empty text.
    // Its key stays in the request, so emptying the e-mail of an existing customer is sent along
    // too.
    const auto o = [](const QString& texto) -> Json {
        const QString limpio = texto.trimmed();
        return limpio.isEmpty() ? Json() : Json(limpio.toStdString());
    };
    Json cuerpo = Json::object();
    cuerpo["nombre"] = o(nombre_->text());
    // The identification is sent in its cleaned form, so what goes out may differ from what was
    // typed.
    cuerpo["identificacion"] =
        cedula_->text().trimmed().isEmpty()
            ? Json()
            : Json(identificacion::limpiarIdentificacion(cedula_->text()).toStdString());
    cuerpo["correo"] = o(correo_->text());
    cuerpo["notas"] = o(notas_->toPlainText());
    // The same condition as in the constructor: only then is there a phone field to read.
    if (!cliente_) {
        cuerpo["telefono"] = telefono_->text().trimmed().toStdString();
    }
    TiendaRemoteDataSource t = t_;
    // The number tells the data source which customer is being edited; none means a new one.
    const std::optional<QString> numero =
        cliente_ ? std::optional<QString>(cliente_->numero) : std::nullopt;
    QMap<QString, QString> errores;
    bool hecho = false;
    try {
        ClienteTienda guardado = co_await t.guardarCliente(cuerpo, numero);
        Q_UNUSED(guardado);
        hecho = true;
    } catch (const ApiException& e) {
        // Field errors keep the server's keys, which are the ones campos_ is registered under.
        for (const auto& [campo, mensaje] : e.errors()) {
            errores.insert(campo, mensaje);
        }
        // A failure without field errors, such as a lost connection, would leave the form silent,
        // so its general message goes under the name, a field that exists in both uses.
        if (errores.isEmpty()) {
            errores.insert(QStringLiteral("nombre"), e.message());
        }
    }
    if (!vivo) {
        co_return;
    }
    // Unlocked after success and failure alike, so after an error the user can correct the field
    // and try again.
    ponerGuardando(false);
    if (hecho) {
        terminarHojaDeFormulario(this, true);
        co_return;
    }
    ponerErrores(errores);
}

// Opens the form in a sheet that fits its content and waits for it to end. True means that it was
// saved; the caller is expected to load its data again.
QCoro::Task<bool> editarClienteTienda(QWidget* sobre, TiendaRemoteDataSource t,
                                      std::optional<ClienteTienda> cliente) {
    auto* formulario = new EditarClienteTienda(t, std::move(cliente));
    auto* desplazable = new DesplazableAMedida(formulario, nullptr);
    auto* hoja =
        new AppSheet(sobre, desplazable, SheetOptions{.maxWidth = 448, .fitContent = true});
    hoja->setObjectName(QStringLiteral("cliente-hoja"));
    const std::optional<bool> respuesta = co_await abrirHojaDeFormulario(hoja);
    // A sheet dismissed without an answer counts the same as cancelling.
    co_return respuesta.value_or(false);
}
