/*
 * Shows a scrollable page of three cards: one asks the AI to propose questions from a website or
 * pasted text, one shows the latest review of what the bot could not answer, and one lists
 * proposals to approve, edit or discard. cargar() fills the members and pintar() rebuilds the
 * widgets from them, so a changed member is visible only after pintar(). Both AI jobs take the
 * same path: a POST returns a job id, seguir() polls it, and leerTrabajo() passes the finished job
 * to its terminar method, which reloads. Coroutines that use members after a wait first check a
 * QPointer, because the screen can be destroyed meanwhile.
 */
#include "presentation/screens/faqs/mejorar_screen.h"

#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"
#include "data/models/faq_model.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// revisarRelleno() refuses a sixth address. Its message spells the number out in words, so the two
// have to change together.
constexpr int kMaximoDeDirecciones = 5;
// Applies only when no address is given, and counts the text after trimming: 39 characters are
// refused, 40 pass.
constexpr int kMinimoDeTexto = 40;
// Counted in UTF-16 units, as QString::size() does. The dialog's counter writes "/30000" literally
// in two places, which must follow any change here.
constexpr int kMaximoDeTexto = 30000;
constexpr std::size_t kFilasDeRevision = 20;

// leerTrabajo() appends the job id to this path as one more segment.
const QString kTrabajos = QStringLiteral("/api/admin/agentes/trabajos");

// "Sí" only for JSON true.
bool verdadero(const Json& valor) {
    // The type is tested first because get<bool>() throws on any other type; a number 1 or a
    // string "true" therefore counts as false.
    return valor.is_boolean() && valor.get<bool>();
}

// Anything that is not a JSON number gives def, including null and a numeral sent as text such as
// "7".
qint64 numeroDeJson(const Json& valor, qint64 def) {
    if (valor.is_number()) {
        return numeroTruncado(valor);
    }
    return def;
}

// A value that is not a string, or one that does not parse as an instant, gives empty text instead
// of an error. The day goes before the month.
QString fechaCortaDe(const Json& valor) {
    if (!valor.is_string()) {
        return {};
    }
    const std::optional<QDateTime> instante =
        leerInstanteLocal(QString::fromStdString(valor.get<std::string>()));
    return instante ? formatearFecha(*instante, u"d/M") : QString();
}

// accion may be null. When given, adding it to this layout moves it under the row, whatever parent
// it was created with; the title takes all the spare width and so pushes it to the far edge.
QWidget* tituloConIcono(Icono figura, const QString& texto, QWidget* accion, QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* signo = new QLabel(fila);
    signo->setPixmap(icono(figura, AppTheme::of(parent).primary).pixmap(20, 20));
    h->addWidget(signo);
    h->addWidget(tituloDeTarjeta(texto, fila), 1);
    if (accion) {
        h->addWidget(accion);
    }
    return fila;
}

// With a null clave the object name is left alone; the notes that need to be told apart pass one.
QLabel* nota(const QString& texto, QWidget* parent, const char* clave = nullptr) {
    QLabel* l = rotulo(texto, parent, "apagado");
    if (clave) {
        l->setObjectName(QString::fromLatin1(clave));
    }
    return l;
}

// clave becomes the object name and variante a dynamic property of that name. Both are read as
// Latin-1, so keep them to plain ASCII.
QPushButton* botonDe(const QString& texto, const char* clave, const char* variante,
                     QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QString::fromLatin1(clave));
    b->setProperty("variante", QString::fromLatin1(variante));
    return b;
}

// The fill dialog: the addresses or a pasted text; none when it is cancelled.
QCoro::Task<std::optional<PedidoDeRelleno>> pedirRelleno(QWidget* sobre) {
    auto* raiz = new QWidget;
    auto* columna = new QVBoxLayout(raiz);
    columna->setContentsMargins(24, 24, 24, 20);
    columna->setSpacing(8);
    auto* titulo = textoPlano(QStringLiteral("Rellenar con IA"), raiz);
    // The theme is looked up from sobre because raiz has no parent yet at this point.
    titulo->setFont(AppTheme::of(sobre).textStyle(TextStyle::titleLarge, titulo->font()));
    columna->addWidget(titulo);
    columna->addWidget(rotulo(QStringLiteral("Direcciones de tu web (una por línea)"), raiz));
    auto* urls = new QPlainTextEdit(raiz);
    urls->setObjectName(QStringLiteral("mejorar-urls"));
    urls->setPlaceholderText(QStringLiteral("https://www.ferreteriaelsol.ec"));
    // Tab moves on to the next field instead of typing a tab character into the addresses.
    urls->setTabChangesFocus(true);
    const int linea = QFontMetrics(urls->font()).lineSpacing();
    // Both boxes are sized in text lines plus 16 pixels. With a line spacing of 18, this one
    // ranges from 34 to 70 pixels and the text box below from 88 to 160.
    urls->setMinimumHeight(linea + 16);
    urls->setMaximumHeight(linea * 3 + 16);
    columna->addWidget(urls);
    columna->addWidget(rotulo(QStringLiteral("O pega aquí tu catálogo, precios, horarios…"), raiz));
    auto* texto = new QPlainTextEdit(raiz);
    texto->setObjectName(QStringLiteral("mejorar-texto"));
    texto->setTabChangesFocus(true);
    texto->setMinimumHeight(linea * 4 + 16);
    texto->setMaximumHeight(linea * 8 + 16);
    columna->addWidget(texto);
    auto* cuenta = notaPequena(QStringLiteral("0/30000"), raiz);
    cuenta->setAlignment(Qt::AlignRight);
    columna->addWidget(cuenta);
    // The label is the context object, so the connection ends with it.
    QObject::connect(texto, &QPlainTextEdit::textChanged, cuenta, [texto, cuenta] {
        const QString escrito = texto->toPlainText();
        if (escrito.size() > kMaximoDeTexto) {
            // setPlainText() emits textChanged again, so this handler runs nested. Pasting 30010
            // characters enters here with 30010, cuts to 30000, and the nested call writes
            // "30000/30000"; the outer call then has nothing left to do but return. The cursor is
            // moved because setPlainText() puts it back at the start.
            texto->setPlainText(escrito.left(kMaximoDeTexto));
            texto->moveCursor(QTextCursor::End);
            return;
        }
        cuenta->setText(QString::number(escrito.size()) + QStringLiteral("/30000"));
    });
    auto* error = rotulo(QString(), raiz, "error");
    error->setObjectName(QStringLiteral("mejorar-dialogo-error"));
    error->hide();
    columna->addWidget(error);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = botonDe(QStringLiteral("Cancelar"), "mejorar-dialogo-cancelar", "text", raiz);
    auto* aceptar =
        botonDe(QStringLiteral("Proponer preguntas"), "mejorar-dialogo-aceptar", "filled", raiz);
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    columna->addSpacing(8);
    columna->addLayout(botones);
    SheetOptions opciones;
    opciones.maxWidth = 520;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(sobre, raiz, opciones);
    hoja->setObjectName(QStringLiteral("mejorar-dialogo"));
    // Shared because the click handler captures by copy: it has to write into the same object that
    // this coroutine reads once the dialog closes.
    auto pedido = std::make_shared<PedidoDeRelleno>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(aceptar, &QPushButton::clicked, hoja, [=] {
        // A failed check leaves the dialog open with everything typed still in place; only an
        // input without error reaches accept().
        const RellenoRevisado revisado = revisarRelleno(urls->toPlainText(), texto->toPlainText());
        if (revisado.error) {
            error->setText(*revisado.error);
            error->show();
            return;
        }
        *pedido = revisado.pedido;
        hoja->accept();
    });
    const int fin = co_await hoja->abrir();
    // Every way of closing other than accept() ends here, so a default, empty request is not
    // mistaken for a real one.
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *pedido;
}

}  // namespace

RellenoRevisado revisarRelleno(const QString& direcciones, const QString& texto) {
    static const QRegularExpression separadores(QStringLiteral("[\\s,]+"));
    RellenoRevisado r;
    for (const QString& pieza : direcciones.split(separadores, Qt::SkipEmptyParts)) {
        const QString limpia = pieza.trimmed();
        if (limpia.isEmpty()) {
            continue;
        }
        r.pedido.urls << (limpia.startsWith(QStringLiteral("http")) ? limpia
                                                                    : QStringLiteral("https://") + limpia);
    }
    r.pedido.texto = texto.trimmed();
    // One address is enough on its own, and then even a very short text is accepted and sent with
    // it. The minimum length matters only when the text is all there is.
    if (r.pedido.urls.isEmpty() && r.pedido.texto.size() < kMinimoDeTexto) {
        r.error = QStringLiteral("Pon al menos una dirección o pega un texto más largo.");
    } else if (r.pedido.urls.size() > kMaximoDeDirecciones) {
        r.error = QStringLiteral("Como mucho cinco direcciones.");
    }
    return r;
}

// Turns a review result into rows for the card. Grouped topics are preferred; the plain list of
// unanswered messages is used only when there are no topics, and the two are not mixed.
std::vector<FilaDeRevision> filasDeRevision(const Json& resultado) {
    std::vector<FilaDeRevision> filas;
    const Json& temas = lista(resultado, "temas");
    const bool deTemas = !temas.empty();
    for (const Json& item : deTemas ? temas : lista(resultado, "sinRespuesta")) {
        // The limit counts rows kept, not items read: skipped items that are not objects do not
        // use up a place.
        if (filas.size() == kFilasDeRevision) {
            break;
        }
        if (!item.is_object()) {
            continue;
        }
        FilaDeRevision fila;
        if (deTemas) {
            QStringList ejemplos;
            for (const Json& ejemplo : lista(item, "ejemplos")) {
                // Each example is wrapped in guillemets and they are joined with two spaces, as in
                // «hola»  «precio». Rows from the plain list have no examples, so their detalle
                // stays empty and the card leaves out that label.
                ejemplos << QStringLiteral("«") + textoDeValor(ejemplo) + QStringLiteral("»");
            }
            fila.detalle = ejemplos.join(QStringLiteral("  "));
            fila.pregunta = comoTexto(item, "pregunta");
        } else {
            fila.pregunta = comoTexto(item, "texto");
        }
        // A row without a count is shown as seen once, since being listed means that it happened.
        fila.veces = numeroDeJson(miembro(item, "veces"), 1);
        filas.push_back(fila);
    }
    return filas;
}

// Builds one sentence, such as "Del 3/3 al 10/3: 42 conversaciones, 5 mensajes sin respuesta, 2
// que no llegaron." Missing counts read as 0, and the undelivered part is left out when it is 0.
QString notaDeRevision(const Json& resultado) {
    const Json& estadisticas = objeto(resultado, "estadisticas");
    const qint64 noEntregados = numeroDeJson(miembro(estadisticas, "noEntregados"), 0);
    return QStringLiteral("Del ") + fechaCortaDe(miembro(resultado, "desde")) +
           QStringLiteral(" al ") + fechaCortaDe(miembro(resultado, "hasta")) +
           QStringLiteral(": ") +
           QString::number(numeroDeJson(miembro(estadisticas, "conversaciones"), 0)) +
           QStringLiteral(" conversaciones, ") +
           QString::number(numeroDeJson(miembro(estadisticas, "sinRespuesta"), 0)) +
           QStringLiteral(" mensajes sin respuesta") +
           (noEntregados != 0
                ? QStringLiteral(", ") + QString::number(noEntregados) +
                      QStringLiteral(" que no llegaron")
                : QString()) +
           QStringLiteral(".");
}

// faqs_ and router_ are checked for null before use, while api_ and reloj_ are used unchecked and
// so have to outlast the screen. The constructor only paints the initial state; no request goes
// out until the screen is first shown.
MejorarScreen::MejorarScreen(ApiClient& api, FaqProvider& faqs, AppRouter& router, Clock& reloj,
                             QWidget* parent)
    : QWidget(parent), api_(api), faqs_(&faqs), router_(&router), reloj_(reloj) {
    setObjectName(QStringLiteral("mejorar"));
    setProperty("rol", QStringLiteral("pagina"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    pintar();
}

MejorarScreen::~MejorarScreen() = default;

void MejorarScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loads on the first show only; hiding and showing the screen again keeps what it has. The
    // flag is set before cargar() so that another show during the load does not start a second
    // one. Dropping the returned task does not cancel it: a QCoro task runs on by itself.
    if (!cargaPedida_) {
        cargaPedida_ = true;
        cargar();
    }
}

// Leaves cargando_ untouched at the start, so on a reload the current cards, or the current error,
// stay on screen until all the replies are in.
QCoro::Task<void> MejorarScreen::cargar() {
    QPointer<MejorarScreen> vivo(this);
    // The three reads go together; each is awaited, so none is left running.
    const QString rutaEstado = QStringLiteral("/api/admin/agentes/estado");
    const QString rutaPropuestas = QStringLiteral("/api/admin/faqs");
    ApiClient::OpcionesGet consulta;
    // At most 100 proposals are asked for, and the number in the card's title counts the ones
    // received, not a total from the server.
    consulta.queryParameters = Json{{"approved", "false"}, {"limit", 100}};
    const QString rutaRevision = QStringLiteral("/api/admin/agentes/revision");
    const ApiClient::OpcionesGet sinConsulta;
    // QCoro tasks start when they are called, so all three requests are out before the first
    // co_await and the wait is that of the slowest, not the sum. The paths and options are locals
    // of this coroutine, so they last until the replies arrive.
    QCoro::Task<Json> pidiendoEstado = api_.get(rutaEstado, sinConsulta);
    QCoro::Task<Json> pidiendoPropuestas = api_.get(rutaPropuestas, consulta);
    QCoro::Task<Json> pidiendoRevision = api_.get(rutaRevision, sinConsulta);
    std::optional<ApiException> fallo;
    Json estado;
    Json propuestas;
    Json revision;
    // Each read has its own try, so a failure in one does not skip waiting for the others.
    try {
        estado = co_await pidiendoEstado;
    } catch (const ApiException& e) {
        fallo = e;
    }
    try {
        propuestas = co_await pidiendoPropuestas;
    } catch (const ApiException& e) {
        // Keeps the first failure in reading order: if this read gives a 403 and the next one a
        // 500, the 403 is reported.
        fallo = fallo.value_or(e);
    }
    try {
        revision = co_await pidiendoRevision;
    } catch (const ApiException& e) {
        fallo = fallo.value_or(e);
    }
    if (!vivo) {
        co_return;
    }
    // Cleared on success and on failure alike, because pintar() tests cargando_ before error_ and
    // would otherwise go on showing the loading view.
    cargando_ = false;
    if (fallo) {
        // One failed read is enough to replace all three cards with the error. The data from an
        // earlier load stays in the members but is not drawn while error_ is set.
        error_ = fallo->statusCode() == 403
                     ? QStringLiteral("Esto lo ve el dueño o un administrador del negocio.")
                     : fallo->message();
        pintar();
        co_return;
    }
    // Anything but a JSON true here leaves the fill button disabled, with a note explaining why.
    conIa_ = verdadero(miembro(miembro(estado, "data"), "claude"));
    propuestas_.clear();
    for (const Json& item : lista(propuestas, "data")) {
        if (item.is_object()) {
            propuestas_.push_back(item);
        }
    }
    const Json& datosRevision = miembro(revision, "data");
    const Json& ultima = miembro(datosRevision, "ultima");
    // Copied into the member because the reply it points into ends with this coroutine. A missing
    // review becomes nullopt, which the card shows as "none yet".
    ultima_ = ultima.is_object() ? std::optional<Json>(ultima) : std::nullopt;
    // This is also what turns the "Preparando…" button back on after a job, since
    // terminarRevision() only reloads. leyendo_ is not touched here, so a reload during a fill job
    // keeps its button busy.
    generando_ = verdadero(miembro(datosRevision, "generando"));
    error_.reset();
    pintar();
}

// Discards the current view and builds a new one from the members. Pointers to widgets inside
// vista_ are therefore not to be kept across a call.
void MejorarScreen::pintar() {
    if (vista_) {
        columna_->removeWidget(vista_);
        // pintar() can run inside the click of a button that lives in vista_, as in
        // generarRevision(); a plain delete here would destroy that button during its own signal.
        retirar(vista_);
    }
    if (cargando_) {
        auto* lugar = cargandoCentrado(QStringLiteral("mejorar-cargando"));
        vista_ = lugar;
    } else if (error_) {
        // The retry keeps this error on screen until the new replies arrive, then pintar()
        // replaces it.
        auto* error = new ErrorState(*error_, [this] { cargar(); });
        error->setObjectName(QStringLiteral("mejorar-error"));
        vista_ = error;
    } else {
        auto* lienzo = new QWidget;
        auto* tarjetas = new QVBoxLayout(lienzo);
        tarjetas->setContentsMargins(0, 0, 0, 0);
        tarjetas->setSpacing(16);
        tarjetas->addWidget(tarjetaRellenar());
        tarjetas->addWidget(tarjetaRevision());
        tarjetas->addWidget(tarjetaPropuestas());
        // Takes up the leftover height so that the cards keep their own size at the top.
        tarjetas->addStretch();
        QScrollArea* desplazable = desplazableSinMarco(new ContentContainer(lienzo));
        desplazable->setObjectName(QStringLiteral("mejorar-tarjetas"));
        vista_ = desplazable;
    }
    columna_->addWidget(vista_);
    vista_->show();
}

QWidget* MejorarScreen::tarjetaRellenar() {
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    c.columna->setSpacing(10);
    c.columna->addWidget(
        tituloConIcono(Icono::chispas, QStringLiteral("Rellenar con IA"), nullptr, c.dentro));
    c.columna->addWidget(nota(
        QStringLiteral("Pon la dirección de tu web o pega lo que tengas (catálogo, precios, "
                       "horarios) y la IA propone preguntas frecuentes. Llegan abajo, en "
                       "«Propuestas por revisar»: el bot no usa ninguna hasta que la apruebes."),
        c.dentro));
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    auto* boton = botonDe(leyendo_ ? QStringLiteral("Leyendo…") : QStringLiteral("Rellenar con IA"),
                          "mejorar-rellenar", "filled", c.dentro);
    QProgressBar* giro = giroEnBoton(boton);
    giro->setVisible(leyendo_);
    // Needs both conditions: the server has AI available and no fill job is under way. Blocking it
    // while leyendo_ is set keeps a second job from being started from this button.
    boton->setEnabled(conIa_ && !leyendo_);
    connect(boton, &QPushButton::clicked, this, [this] { rellenar(); });
    fila->addWidget(boton);
    // Either the note or an empty stretch fills the rest of the row, which keeps the button at its
    // natural width on the left.
    if (!conIa_) {
        fila->addWidget(
            nota(QStringLiteral("Necesita la clave de Claude en el servidor."), c.dentro, "mejorar-sin-ia"),
            1);
    } else {
        fila->addStretch(1);
    }
    c.columna->addLayout(fila);
    return c.tarjeta(QStringLiteral("mejorar-tarjeta-rellenar"), nullptr);
}

QWidget* MejorarScreen::tarjetaRevision() {
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    c.columna->setSpacing(10);
    auto* generar = botonDe(generando_ ? QStringLiteral("Preparando…") : QStringLiteral("Generar ahora"),
                            "mejorar-generar", "text", c.dentro);
    giroEnBoton(generar)->setVisible(generando_);
    // generando_ is set by a click here and also by the server's answer in cargar(), so the button
    // can be disabled for a job that was started elsewhere.
    generar->setEnabled(!generando_);
    connect(generar, &QPushButton::clicked, this, [this] { generarRevision(); });
    c.columna->addWidget(tituloConIcono(
        Icono::tendencia, QStringLiteral("Lo que el bot no supo esta semana"), generar, c.dentro));
    // Three cases in order: no review yet, a review marked "fallo", and any other state, which is
    // drawn as a result.
    if (!ultima_) {
        c.columna->addWidget(nota(QStringLiteral("Todavía no hay ninguna revisión. Se prepara sola "
                                                 "los lunes a las 8:00, o pulsa «Generar ahora»."),
                                  c.dentro, "mejorar-revision-nota"));
    } else if (comoTexto(*ultima_, "estado") == u"fallo") {
        c.columna->addWidget(
            nota(comoTexto(*ultima_, "error").isEmpty()
                     ? QStringLiteral("La última revisión no se pudo preparar.")
                     : comoTexto(*ultima_, "error"),
                 c.dentro, "mejorar-revision-nota"));
    } else {
        const Json& resultado = objeto(*ultima_, "resultado");
        c.columna->addWidget(nota(notaDeRevision(resultado), c.dentro, "mejorar-revision-nota"));
        const QString resumen = comoTexto(resultado, "resumen");
        if (!resumen.isEmpty()) {
            auto* r = rotulo(resumen, c.dentro);
            r->setObjectName(QStringLiteral("mejorar-resumen"));
            c.columna->addWidget(r);
        }
        const std::vector<FilaDeRevision> filas = filasDeRevision(resultado);
        for (const FilaDeRevision& f : filas) {
            auto* fila = new QWidget(c.dentro);
            fila->setObjectName(QStringLiteral("mejorar-fila"));
            auto* h = new QHBoxLayout(fila);
            h->setContentsMargins(0, 4, 0, 4);
            h->setSpacing(12);
            auto* veces = textoPlano(QString::number(f.veces) + QStringLiteral("×"), fila);
            veces->setObjectName(QStringLiteral("mejorar-veces"));
            veces->setProperty("rol", QStringLiteral("pildora"));
            // Gives narrow counts such as 1× and 12× the same width, so that the questions beside
            // them line up.
            veces->setMinimumWidth(36);
            veces->setAlignment(Qt::AlignCenter);
            h->addWidget(veces, 0, Qt::AlignTop);
            auto* textos = new QVBoxLayout;
            textos->setSpacing(2);
            auto* pregunta = rotulo(f.pregunta, fila);
            pregunta->setObjectName(QStringLiteral("mejorar-pregunta"));
            textos->addWidget(pregunta);
            if (!f.detalle.isEmpty()) {
                auto* detalle = new TextoRecortado(f.detalle, 2, fila);
                detalle->setObjectName(QStringLiteral("mejorar-detalle"));
                detalle->setProperty("rol", QStringLiteral("apagado"));
                textos->addWidget(detalle);
            }
            h->addLayout(textos, 1);
            auto* crear = botonDe(QStringLiteral("Crear respuesta"), "mejorar-crear-respuesta",
                                  "text", fila);
            // The question is copied into the handler because filas is a local and is gone by the
            // time anyone clicks.
            connect(crear, &QPushButton::clicked, this,
                    [this, p = f.pregunta] { crearRespuesta(p); });
            h->addWidget(crear, 0, Qt::AlignTop);
            c.columna->addWidget(fila);
        }
        if (filas.empty()) {
            c.columna->addWidget(nota(QStringLiteral("El bot supo contestar todo. 🎉"), c.dentro,
                                      "mejorar-todo-bien"));
        }
    }
    return c.tarjeta(QStringLiteral("mejorar-tarjeta-revision"), nullptr);
}

QWidget* MejorarScreen::tarjetaPropuestas() {
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    c.columna->setSpacing(10);
    c.columna->addWidget(tituloConIcono(Icono::visto,
                                        QStringLiteral("Propuestas por revisar (") +
                                            QString::number(propuestas_.size()) + QStringLiteral(")"),
                                        nullptr, c.dentro));
    if (propuestas_.empty()) {
        c.columna->addWidget(
            nota(QStringLiteral("No hay nada pendiente."), c.dentro, "mejorar-sin-propuestas"));
    }
    for (const Json& propuesta : propuestas_) {
        auto* caja = new QFrame(c.dentro);
        // The id is part of the object name, so each proposal's box can be found separately.
        caja->setObjectName(QStringLiteral("propuesta:") + comoTexto(propuesta, "id"));
        caja->setProperty("rol", QStringLiteral("caja-con-borde"));
        auto* v = new QVBoxLayout(caja);
        v->setContentsMargins(14, 12, 14, 12);
        v->setSpacing(6);
        // Only the source "agente" is labelled as coming from the AI; any other value, or none, is
        // shown as learned from a conversation.
        auto* origen = textoPlano(comoTexto(propuesta, "source") == u"agente"
                                      ? QStringLiteral("Propuesta por la IA")
                                      : QStringLiteral("Aprendida de una conversación"),
                                  caja);
        origen->setObjectName(QStringLiteral("propuesta-origen"));
        origen->setProperty("rol", QStringLiteral("acento"));
        origen->setFont(AppTheme::of(this).textStyle(TextStyle::bodySmall, origen->font()));
        v->addWidget(origen);
        auto* pregunta = rotulo(comoTexto(propuesta, "question"), caja);
        QFont negrita = pregunta->font();
        negrita.setBold(true);
        pregunta->setFont(negrita);
        v->addWidget(pregunta);
        // Limited to four lines here; the edit button opens the proposal with its whole answer.
        auto* respuesta = new TextoRecortado(comoTexto(propuesta, "answer"), 4, caja);
        respuesta->setProperty("rol", QStringLiteral("apagado"));
        v->addWidget(respuesta);
        auto* botones = new QHBoxLayout;
        botones->setSpacing(8);
        auto* aprobarB = botonDe(QStringLiteral("Aprobar"), "propuesta-aprobar", "filled", caja);
        aprobarB->setIcon(icono(Icono::visto, AppTheme::of(this).onPrimary));
        auto* editarB = botonDe(QStringLiteral("Editar"), "propuesta-editar", "outlined", caja);
        auto* borrarB = botonDe(QStringLiteral("Descartar"), "propuesta-descartar", "text", caja);
        // The three handlers hold their own copy of the proposal. cargar() clears and refills
        // propuestas_ while a dialog or request may still be pending, and a reference into it
        // would dangle.
        connect(aprobarB, &QPushButton::clicked, this, [this, propuesta] { aprobar(propuesta); });
        connect(editarB, &QPushButton::clicked, this, [this, propuesta] { editar(propuesta); });
        connect(borrarB, &QPushButton::clicked, this, [this, propuesta] { borrar(propuesta); });
        botones->addWidget(aprobarB);
        botones->addWidget(editarB);
        botones->addWidget(borrarB);
        botones->addStretch();
        v->addLayout(botones);
        c.columna->addWidget(caja);
    }
    return c.tarjeta(QStringLiteral("mejorar-tarjeta-propuestas"), nullptr);
}

// Throws the same exception type as a failed request, so that a reply without a usable id goes
// through the callers' existing catch, which turns the button back on. Without an id there would
// be nothing to poll.
QString MejorarScreen::idDeTrabajo(const Json& respuesta) {
    const std::optional<QString> id = idDe(miembro(miembro(respuesta, "data"), "id"));
    if (!id || id->isEmpty()) {
        throw ApiException(QStringLiteral("Respuesta inesperada"), std::nullopt,
                           ApiErrorType::unknown);
    }
    return *id;
}

QCoro::Task<void> MejorarScreen::rellenar() {
    QPointer<MejorarScreen> vivo(this);
    const std::optional<PedidoDeRelleno> pedido = co_await pedirRelleno(this);
    // A cancelled dialog ends here, before any state has changed.
    if (!pedido || !vivo) {
        co_return;
    }
    // Set before the request goes out, and kept after it succeeds: only a failed POST or
    // terminarRelleno() clears it, so the button stays busy for the whole job.
    leyendo_ = true;
    pintar();
    Json cuerpo{{"urls", listaDeTextos(pedido->urls)}};
    if (!pedido->texto.isEmpty()) {
        cuerpo["texto"] = utf8(pedido->texto);
    }
    ApiClient::OpcionesPost opciones;
    opciones.data = std::move(cuerpo);
    const QString ruta = QStringLiteral("/api/admin/agentes/alta");
    try {
        const Json respuesta = co_await api_.post(ruta, opciones);
        const QString id = idDeTrabajo(respuesta);
        if (!vivo) {
            co_return;
        }
        showAppSnack(this, QStringLiteral("Leyendo… tarda uno o dos minutos. Puedes seguir en "
                                          "otra pantalla."));
        // Capturing plain this is enough, because leerTrabajo() checks that the screen still
        // exists before it runs the callback.
        seguir(id, [this](const Json& trabajo) { terminarRelleno(trabajo); });
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // No job is being followed after a failure, so terminarRelleno() will not run and the
        // button has to be released here.
        leyendo_ = false;
        pintar();
        showAppSnack(this, e.message(), true);
    }
}

QCoro::Task<void> MejorarScreen::generarRevision() {
    QPointer<MejorarScreen> vivo(this);
    // The button's "Preparando…" is the only sign of progress, as no message is shown on success.
    // It stays until terminarRevision() reloads and the server's own value replaces this one.
    generando_ = true;
    pintar();
    const QString ruta = QStringLiteral("/api/admin/agentes/revision");
    try {
        const ApiClient::OpcionesPost sinCuerpo;
        const Json respuesta = co_await api_.post(ruta, sinCuerpo);
        const QString id = idDeTrabajo(respuesta);
        if (!vivo) {
            co_return;
        }
        seguir(id, [this](const Json& trabajo) { terminarRevision(trabajo); });
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        generando_ = false;
        pintar();
        showAppSnack(this, e.message(), true);
    }
}

// An id that is already finished or already being polled is ignored, together with its callback,
// so one job has one timer and at most one final call.
void MejorarScreen::seguir(const QString& id, std::function<void(const Json&)> alTerminar) {
    if (terminados_.contains(id) || sondeos_.contains(id)) {
        return;
    }
    // Stored before the timer is created, so that the first tick to find the job finished already
    // has something to call.
    alTerminar_.insert(id, std::move(alTerminar));
    // The ticks do not wait for each other; the first final answer ends the job.
    sondeos_.insert(id, std::make_shared<TimerHandle>(reloj_.periodic(
                            kSondeo, this, [this, id] { leerTrabajo(id); })));
}

// id is taken by value because the timer's handler owns the other copy. Removing the timer can
// destroy that handler while this coroutine is suspended or still using the id.
QCoro::Task<void> MejorarScreen::leerTrabajo(QString id) {
    QPointer<MejorarScreen> vivo(this);
    Json respuesta;
    try {
        const QString ruta = Ruta(kTrabajos).segmento(id).texto();
        const ApiClient::OpcionesGet sinConsulta;
        respuesta = co_await api_.get(ruta, sinConsulta);
    } catch (const ApiException&) {
        // A failed read is ignored: the next tick asks again.
        co_return;
    }
    // Several reads of one job can be in flight. If the second tick's reply ends the job first,
    // the first tick's late reply stops here, and the callback is not run twice.
    if (!vivo || terminados_.contains(id)) {
        co_return;
    }
    const Json& trabajo = miembro(respuesta, "data");
    // Polling goes on while the reply has no job object or says "en_curso". Every other state
    // counts as final, and the terminar methods treat all but "hecho" as a failure.
    if (!trabajo.is_object() || comoTexto(trabajo, "estado") == u"en_curso") {
        co_return;
    }
    // The job is marked, its timer removed and its callback taken out before that callback runs.
    // The callback repaints and reloads, so it must find this bookkeeping already finished.
    terminados_.insert(id);
    sondeos_.remove(id);
    const std::function<void(const Json&)> fin = alTerminar_.take(id);
    if (fin) {
        fin(trabajo);
    }
}

void MejorarScreen::terminarRelleno(const Json& trabajo) {
    leyendo_ = false;
    if (comoTexto(trabajo, "estado") == u"hecho") {
        const Json& resultado = objeto(trabajo, "resultado");
        const qint64 n = numeroDeJson(miembro(resultado, "propuestas"), 0);
        const QString notas = comoTexto(resultado, "notas");
        // A count of 1 gives "1 propuesta nueva para revisar.", 3 gives "3 propuestas nuevas para
        // revisar.", and 0 or a missing count gives the "nothing new" message.
        showAppSnack(this, n != 0 ? QString::number(n) + QLatin1Char(' ') +
                                        (n == 1 ? QStringLiteral("propuesta nueva")
                                                : QStringLiteral("propuestas nuevas")) +
                                        QStringLiteral(" para revisar.")
                                  : QStringLiteral("No encontró nada nuevo que proponer."));
        if (!notas.isEmpty()) {
            // Not awaited, so the repaint and reload below go ahead while the notes are still
            // open.
            verNotas(notas);
        }
    } else {
        const QString error = comoTexto(trabajo, "error");
        showAppSnack(this, error.isEmpty() ? QStringLiteral("No se pudo terminar.") : error, true);
    }
    // Painting first releases the button at once from leyendo_; the reload then brings in the new
    // proposals and paints again when its replies arrive.
    pintar();
    cargar();
}

void MejorarScreen::terminarRevision(const Json& trabajo) {
    if (comoTexto(trabajo, "estado") != u"hecho") {
        const QString error = comoTexto(trabajo, "error");
        showAppSnack(this, error.isEmpty() ? QStringLiteral("No se pudo preparar.") : error, true);
    }
    // Runs after a failure too, since the reload both refreshes the stored review and resets
    // generando_.
    cargar();
}

// The text is taken by value because the caller's string is gone before the dialog closes; the
// other strings live in this coroutine until then.
QCoro::Task<void> MejorarScreen::verNotas(QString notas) {
    const QString titulo = QStringLiteral("Lo que dice el agente");
    const QString boton = QStringLiteral("Entendido");
    const QString clave = QStringLiteral("mejorar-notas");
    co_await avisarConTexto(this, titulo, notas, boton, clave);
}

QCoro::Task<void> MejorarScreen::crearRespuesta(QString pregunta) {
    QPointer<MejorarScreen> vivo(this);
    if (!router_) {
        co_return;
    }
    // Only the question is filled in, so the form opens with the user's wording and the answer
    // still to be written.
    const Faq nueva{.question = pregunta};
    const QString ubicacion = QStringLiteral("/faqs/new");
    const QVariant extra = QVariant::fromValue(nueva);
    const QVariant resultado = co_await router_->push(ubicacion, extra);
    // The form reports a save by returning true; going back without saving gives another value and
    // nothing is reloaded. Only the provider's answers are refreshed, because a new answer changes
    // neither the stored review nor the pending proposals.
    if (vivo && faqs_ && resultado == QVariant(true)) {
        co_await faqs_->loadFaqs(false);
    }
}

QCoro::Task<void> MejorarScreen::aprobar(Json propuesta) {
    QPointer<MejorarScreen> vivo(this);
    const QString metodo = QStringLiteral("POST");
    const QString id = comoTexto(propuesta, "id");
    const QString accion = QStringLiteral("approve");
    const bool hecho = co_await escribir(metodo, id, accion);
    // escribir() has already shown the error when it returns false. vivo is checked separately
    // because it returns true even if the screen was destroyed during the request.
    if (!hecho || !vivo) {
        co_return;
    }
    showAppSnack(this, QStringLiteral("Aprobada: el bot ya la usa."));
    co_await recargarTodo();
}

QCoro::Task<void> MejorarScreen::editar(Json propuesta) {
    QPointer<MejorarScreen> vivo(this);
    if (!router_) {
        co_return;
    }
    const Faq faq = FaqModel::fromJson(propuesta);
    const QString ubicacion = AppRoutes::faqEdit(comoTexto(propuesta, "id"));
    const QVariant extra = QVariant::fromValue(faq);
    const QVariant resultado = co_await router_->push(ubicacion, extra);
    // As in crearRespuesta(), only true means saved. Here this screen is reloaded as well, since
    // the edited proposal is one of its own rows.
    if (!vivo || resultado != QVariant(true)) {
        co_return;
    }
    co_await recargarTodo();
}

QCoro::Task<void> MejorarScreen::borrar(Json propuesta) {
    QPointer<MejorarScreen> vivo(this);
    Pregunta pregunta{.titulo = QStringLiteral("Descartar propuesta"),
                      .texto = QStringLiteral("«") + comoTexto(propuesta, "question") +
                               QStringLiteral("» no se usará."),
                      .si = QStringLiteral("Descartar"),
                      .peligro = true,
                      .clave = QStringLiteral("mejorar-descartar")};
    const bool si = co_await preguntar(this, std::move(pregunta));
    // The screen can disappear while the question is open, so it is checked again before anything
    // is deleted.
    if (!si || !vivo) {
        co_return;
    }
    const QString metodo = QStringLiteral("DELETE");
    const QString id = comoTexto(propuesta, "id");
    // An empty action makes escribir() address the proposal itself instead of an operation on it.
    const QString sinAccion;
    const bool hecho = co_await escribir(metodo, id, sinAccion);
    if (!hecho || !vivo) {
        co_return;
    }
    co_await recargarTodo();
}

// Sends one change to a proposal and says whether it went through. Id 12 with "approve" posts to
// /api/admin/faqs/12/approve; DELETE with no action goes to /api/admin/faqs/12. Any method other
// than DELETE is sent as a POST.
QCoro::Task<bool> MejorarScreen::escribir(QString metodo, QString id, QString accion) {
    QPointer<MejorarScreen> vivo(this);
    try {
        // A proposal without an id is refused here, before anything goes out.
        Ruta camino(QStringLiteral("/api/admin/faqs"));
        // Built inside the try so that a refused id is reported to the user in the same way as a
        // failed request.
        camino.segmento(id);
        if (!accion.isEmpty()) {
            camino.segmento(accion);
        }
        const QString ruta = camino.texto();
        if (metodo == u"DELETE") {
            const std::optional<Json> sinCuerpo;
            // The reply's content is not used: finishing without an exception is what counts as
            // success.
            const Json respuesta = co_await api_.del(ruta, sinCuerpo);
            Q_UNUSED(respuesta);
        } else {
            const ApiClient::OpcionesPost sinCuerpo;
            const Json respuesta = co_await api_.post(ruta, sinCuerpo);
            Q_UNUSED(respuesta);
        }
    } catch (const ApiException& e) {
        if (vivo) {
            showAppSnack(this, e.message(), true);
        }
        co_return false;
    }
    co_return true;
}

// Needed after a change to a proposal, because the provider's answers and this screen's cards are
// loaded separately and both may be out of date.
QCoro::Task<void> MejorarScreen::recargarTodo() {
    if (faqs_) {
        // Started without waiting, so it runs alongside cargar(); callers wait only for this
        // screen's own reload.
        faqs_->loadFaqs(false);
    }
    co_await cargar();
}
