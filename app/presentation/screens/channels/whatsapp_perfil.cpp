/*
 * Shows the connected WhatsApp profile as a live preview and lets the user edit it. Answers from
 * the server pass through volcar(), which fills the editor fields and the members, and refrescar()
 * then derives the preview, the messages and the buttons from them, so the fields themselves hold
 * the unsaved text. The constructor builds the widgets before it first calls refrescar(), which
 * touches nearly all of them, and leaves the first read to the event loop. Reading, saving and
 * changing the photo are coroutines that may outlive the card, so each checks a QPointer after
 * waiting before it touches a member. The picture is fetched apart from the profile, with a turn
 * number that discards late answers.
 */
#include "presentation/screens/channels/whatsapp_perfil.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/errors/api_exception.h"
#include "core/network/api_client.h"
#include "core/network/imagen_de_red.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

// Read with GET and saved with PUT; the photo is posted by itself to the route below.
constexpr const char* kRutaDelPerfil = "/api/admin/channels/whatsapp/perfil";
constexpr const char* kRutaDeLaFoto = "/api/admin/channels/whatsapp/perfil/foto";
// The preview's circle and the camera button on its edge.
constexpr int kLadoDeLaFotoDelPerfil = 88;
constexpr int kLadoDeLaCamaraDelPerfil = 30;
// What the preview reads of a photo at most: Meta's own limit leaves room enough.
constexpr qint64 kLimiteDeLaFotoVista = 8 * 1024 * 1024;

// The small round button on the photo's edge: a camera, or the kit's spinner while a photo
// uploads.
class CamaraDelPerfil final : public QAbstractButton {
public:
    // The size is fixed before the spinner is placed, because the move reads width() and height():
    // (30 - 16) / 2 = 7 across and (30 - 4) / 2 = 13 down. A range of 0 to 0 makes the bar a busy
    // indicator with no progress of its own.
    explicit CamaraDelPerfil(QWidget* parent)
        : QAbstractButton(parent), girando_(new QProgressBar(this)) {
        setFixedSize(kLadoDeLaCamaraDelPerfil, kLadoDeLaCamaraDelPerfil);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        girando_->setRange(0, 0);
        girando_->setTextVisible(false);
        girando_->setFixedSize(16, 4);
        girando_->move((width() - girando_->width()) / 2, (height() - girando_->height()) / 2);
        girando_->hide();
    }

    // The repaint is needed because paintEvent() leaves the camera glyph out while the spinner
    // shows.
    void setGirando(bool girando) {
        girando_->setVisible(girando);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel in on each side leaves a 28 px circle in the 30 px button, so the 2 px ring,
        // drawn half outside that edge, is not cut off. Keyboard focus shows only as a change of
        // the ring's colour.
        const QRectF caja = QRectF(rect()).adjusted(1, 1, -1, -1);
        // A ring of the card's colour sets it off from the photo under it.
        p.setPen(QPen(hasFocus() ? tema.onSurface : tema.surface, 2));
        p.setBrush(isEnabled() ? tema.primary : tema.onSurfaceVariant);
        p.drawEllipse(caja);
        if (!girando_->isVisible()) {
            pintarIcono(p, Icono::camara, caja.adjusted(7, 7, -7, -7), tema.onPrimary);
        }
    }

private:
    QProgressBar* girando_;
};

// The preview's box on the page's colour, with round corners.
class CajaDelVistazoDelPerfil final : public QFrame {
public:
    explicit CajaDelVistazoDelPerfil(QWidget* parent) : QFrame(parent) {}

protected:
    // Replaces QFrame's own painting, so no frame style shows, only the filled box.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::of(this).background);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The label starts without text; the caller or refrescar() gives it its words later.
QLabel* textoPequenoDelPerfil(QWidget* parent, const char* rol = nullptr) {
    QLabel* label = rotulo(QString(), parent, rol);
    label->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, label->font()));
    return label;
}

// A glyph at the top of a small text: the preview's lines, muted, and the warning.
QWidget* lineaDelVistazo(Icono glifo, QLabel* texto, QWidget* parent,
                         std::optional<QColor> color = std::nullopt) {
    // The glyph and the text share one widget, so hiding the returned line hides both. The label
    // is moved into that line whatever parent it was made with.
    auto* linea = new QWidget(parent);
    auto* signo = new QLabel(linea);
    signo->setPixmap(
        icono(glifo, color.value_or(AppTheme::of(parent).onSurfaceVariant)).pixmap(16, 16));
    texto->setParent(linea);
    auto* fila = new QHBoxLayout(linea);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    fila->addWidget(signo, 0, Qt::AlignTop);
    fila->addWidget(texto, 1);
    return linea;
}

// The label above a field and the caption under it.
void campoDelPerfil(QVBoxLayout* columna, QWidget* parent, const QString& etiqueta,
                    const QString& nota, QWidget* campo) {
    auto* bloque = new QVBoxLayout;
    bloque->setSpacing(4);
    bloque->addWidget(rotulo(etiqueta, parent));
    bloque->addWidget(campo);
    bloque->addWidget(notaPequena(nota, parent));
    columna->addLayout(bloque);
}

// The length limit also cuts text set from code, so a longer value from the server is shortened
// when volcar() puts it in. The input hints only suggest a keyboard layout and check nothing.
QLineEdit* lineaDelPerfil(const char* clave, int maximo, QWidget* parent,
                          Qt::InputMethodHints teclado = Qt::ImhNone) {
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(QString::fromLatin1(clave));
    campo->setMaxLength(maximo);
    campo->setInputMethodHints(teclado);
    return campo;
}

// Grows past its first lines to a few more, so that a text of usual length shows whole.
QPlainTextEdit* cajaDelPerfil(const char* clave, int lineas, int hasta, int maximo,
                              QWidget* parent) {
    QPlainTextEdit* campo = campoDeVariasLineas(lineas, hasta, maximo, parent);
    campo->setObjectName(QString::fromLatin1(clave));
    return campo;
}

// True for no value, an empty text and one of spaces alone, so these three are treated alike in
// the preview and the photo's address.
bool enBlanco(const std::optional<QString>& texto) {
    return !texto || texto->trimmed().isEmpty();
}

}  // namespace

PerfilWhatsApp::PerfilWhatsApp(ApiClient& api, FileSelector* selector,
                               QWidget* parent)
    : QWidget(parent),
      api_(api),
      selector_(selector),
      red_(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("perfil-whatsapp"));
    red_->setTransferTimeout(0);  // recibir() keeps the time

    CuerpoDeTarjeta cuerpo = cuerpoDeTarjeta(QStringLiteral("Perfil de WhatsApp"), Icono::persona);
    QWidget* dentro = cuerpo.dentro;
    alternar_ = new QPushButton(dentro);
    alternar_->setObjectName(QStringLiteral("perfil-whatsapp-cambiar"));
    alternar_->setProperty("variante", QStringLiteral("text"));
    alternar_->setProperty("compacto", true);
    cuerpo.cabeza->addWidget(alternar_, 0, Qt::AlignVCenter);
    // Only visibility changes here: closing the editor neither saves nor discards, so the typed
    // texts stay in the fields and in the preview, and are there on opening it again.
    connect(alternar_, &QPushButton::clicked, this, [this] {
        editando_ = !editando_;
        refrescar();
    });

    cuerpo.columna->addWidget(
        notaPequena(QStringLiteral("Lo que ve el paciente al abrir el chat."), dentro));
    cuerpo.columna->addWidget(construirVistazo(dentro));

    QLabel* textoDelAviso = textoPequenoDelPerfil(dentro, "aviso-ambar");
    textoDelAviso->setText(
        QStringLiteral("Sin foto ni descripción, el perfil se ve vacío. Es la primera pantalla "
                       "que ve quien nunca ha venido."));
    aviso_ =
        lineaDelVistazo(Icono::informacion, textoDelAviso, dentro, AppTheme::of(dentro).espera);
    aviso_->setObjectName(QStringLiteral("perfil-whatsapp-aviso"));
    cuerpo.columna->addWidget(aviso_);

    // Errors have two labels: this one for when the editor is closed, and another inside the
    // editor. refrescar() picks between them.
    errorFuera_ = rotulo(QString(), dentro, "error");
    errorFuera_->setObjectName(QStringLiteral("perfil-whatsapp-error"));
    cuerpo.columna->addWidget(errorFuera_);
    cuerpo.columna->addWidget(construirEditor(dentro));

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20), {}, this));

    refrescar();
    pintarFoto();
    // Nothing shows until the profile is read.
    hide();
    // Waiting for the event loop lets whoever makes the card connect to cargado() before the read
    // begins. With the card as the timer's context, nothing runs if it is destroyed first.
    QTimer::singleShot(0, this, [this] { cargar(); });
}

QWidget* PerfilWhatsApp::construirVistazo(QWidget* padre) {
    auto* caja = new CajaDelVistazoDelPerfil(padre);
    caja->setObjectName(QStringLiteral("perfil-whatsapp-vistazo"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(20, 20, 20, 16);
    columna->setSpacing(6);

    // The circle and the camera on its lower right edge, placed by hand: they overlap.
    auto* retrato = new QWidget(caja);
    retrato->setFixedSize(kLadoDeLaFotoDelPerfil, kLadoDeLaFotoDelPerfil);
    // The circle is made before the camera: of two overlapping siblings the later one is on top,
    // and so the button stays visible and clickable.
    circulo_ = new QLabel(retrato);
    circulo_->setObjectName(QStringLiteral("perfil-whatsapp-foto"));
    circulo_->setFixedSize(kLadoDeLaFotoDelPerfil, kLadoDeLaFotoDelPerfil);
    auto* camara = new CamaraDelPerfil(retrato);
    camara->setObjectName(QStringLiteral("perfil-whatsapp-camara"));
    camara->setAccessibleName(QStringLiteral("Cambiar foto"));
    // 88 - 30 = 58, so the button's lower right corner meets that of the portrait's box.
    camara->move(kLadoDeLaFotoDelPerfil - kLadoDeLaCamaraDelPerfil,
                 kLadoDeLaFotoDelPerfil - kLadoDeLaCamaraDelPerfil);
    camara_ = camara;
    connect(camara_, &QAbstractButton::clicked, this, [this] { cambiarFoto(); });
    columna->addWidget(retrato, 0, Qt::AlignHCenter);
    columna->addSpacing(4);

    // The labels from here on are made empty; refrescar() fills them and hides the ones with
    // nothing to show.
    nombreVisto_ = rotulo(QString(), caja);
    nombreVisto_->setObjectName(QStringLiteral("perfil-whatsapp-nombre"));
    QFont fuerte = AppTheme::of(caja).textStyle(TextStyle::titleMedium, nombreVisto_->font());
    fuerte.setWeight(QFont::Bold);
    nombreVisto_->setFont(fuerte);
    numeroVisto_ = textoPequenoDelPerfil(caja, "apagado");
    numeroVisto_->setObjectName(QStringLiteral("perfil-whatsapp-numero"));
    lemaVisto_ = textoPequenoDelPerfil(caja);
    lemaVisto_->setObjectName(QStringLiteral("perfil-whatsapp-lema"));
    for (QLabel* centrado : {nombreVisto_, numeroVisto_, lemaVisto_}) {
        centrado->setAlignment(Qt::AlignHCenter);
        columna->addWidget(centrado);
    }

    descripcionVista_ = textoPequenoDelPerfil(caja);
    descripcionVista_->setObjectName(QStringLiteral("perfil-whatsapp-descripcion"));
    lineaDescripcion_ = lineaDelVistazo(Icono::informacion, descripcionVista_, caja);
    direccionVista_ = textoPequenoDelPerfil(caja);
    direccionVista_->setObjectName(QStringLiteral("perfil-whatsapp-direccion"));
    lineaDireccion_ = lineaDelVistazo(Icono::ubicacion, direccionVista_, caja);
    columna->addSpacing(4);
    columna->addWidget(lineaDescripcion_);
    columna->addWidget(lineaDireccion_);
    columna->addSpacing(6);

    QLabel* pie = rotulo(QStringLiteral("El nombre lo cambia Meta, no nosotros: se le pide desde "
                                        "el Administrador de WhatsApp y hay que esperar a que lo "
                                        "aprueben."),
                         caja, "apagado");
    QFont chica = pie->font();
    chica.setPixelSize(11);
    pie->setFont(chica);
    pie->setAlignment(Qt::AlignHCenter);
    columna->addWidget(pie);
    return caja;
}

QWidget* PerfilWhatsApp::construirEditor(QWidget* padre) {
    editor_ = new QWidget(padre);
    editor_->setObjectName(QStringLiteral("perfil-whatsapp-editor"));
    auto* columna = new QVBoxLayout(editor_);
    columna->setContentsMargins(0, 8, 0, 0);
    columna->setSpacing(14);
    auto* divisor = new QFrame(editor_);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(divisor);

    // The limit given here and the one named in the caption have to be changed together.
    lema_ = lineaDelPerfil("perfil-lema", 139, editor_);
    campoDelPerfil(columna, editor_, QStringLiteral("Lema"),
                   QStringLiteral("La línea corta bajo el nombre. Máximo 139 caracteres."), lema_);
    descripcion_ = cajaDelPerfil("perfil-descripcion", 3, 6, 512, editor_);
    campoDelPerfil(columna, editor_, QStringLiteral("Descripción"),
                   QStringLiteral("Qué hacéis, en dos frases. Aquí va el horario si lo queréis "
                                  "por escrito: WhatsApp no tiene campo para él."),
                   descripcion_);
    direccion_ = cajaDelPerfil("perfil-direccion", 2, 4, 256, editor_);
    campoDelPerfil(columna, editor_, QStringLiteral("Dirección"),
                   QStringLiteral("La del consultorio, para que aparezca en su ficha."),
                   direccion_);
    correo_ = lineaDelPerfil("perfil-correo", 128, editor_, Qt::ImhEmailCharactersOnly);
    campoDelPerfil(columna, editor_, QStringLiteral("Correo"), QStringLiteral("Opcional."),
                   correo_);
    web_ = lineaDelPerfil("perfil-web", 256, editor_, Qt::ImhUrlCharactersOnly);
    campoDelPerfil(columna, editor_, QStringLiteral("Sitio web"),
                   QStringLiteral("Con https:// delante."), web_);
    otroEnlace_ = lineaDelPerfil("perfil-otro-enlace", 256, editor_, Qt::ImhUrlCharactersOnly);
    campoDelPerfil(columna, editor_, QStringLiteral("Otro enlace"),
                   QStringLiteral("Opcional. Meta admite dos como mucho."), otroEnlace_);
    listaDeRubros_ = new Desplegable(editor_);
    listaDeRubros_->setObjectName(QStringLiteral("perfil-rubro"));
    campoDelPerfil(columna, editor_, QStringLiteral("Rubro"),
                   QStringLiteral("La categoría que enseña WhatsApp bajo el nombre."),
                   listaDeRubros_);
    // The item's data is the category's id, stored by volcar(); the visible name is never kept as
    // the choice. Qt emits activated only when the user picks an entry, so refilling the list from
    // code does not overwrite rubro_.
    connect(listaDeRubros_, &QComboBox::activated, this,
            [this](int indice) { rubro_ = listaDeRubros_->itemData(indice).toString(); });

    // The preview follows the typing.
    for (QLineEdit* campo : {lema_, correo_, web_, otroEnlace_}) {
        connect(campo, &QLineEdit::textChanged, this, &PerfilWhatsApp::refrescar);
    }
    for (QPlainTextEdit* campo : {descripcion_, direccion_}) {
        connect(campo, &QPlainTextEdit::textChanged, this, &PerfilWhatsApp::refrescar);
    }

    errorDentro_ = rotulo(QString(), editor_, "error");
    errorDentro_->setObjectName(QStringLiteral("perfil-editor-error"));
    columna->addWidget(errorDentro_);
    guardar_ = new QPushButton(editor_);
    guardar_->setObjectName(QStringLiteral("perfil-guardar"));
    guardar_->setProperty("variante", QStringLiteral("filled"));
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
    columna->addWidget(guardar_, 0, Qt::AlignRight);
    return editor_;
}

// Takes an answer into the card. With `soloFoto` the typed texts, the links and the chosen
// category are left alone, while the photo's address, the categories on offer and the number are
// still read.
void PerfilWhatsApp::volcar(const Json& respuesta, bool soloFoto) {
    // The profile is looked for under "data" when the answer is an object. If what is found is not
    // an object, the card keeps what it had.
    const Json& datos = respuesta.is_object() ? miembro(respuesta, "data") : respuesta;
    if (!datos.is_object()) {
        return;
    }
    if (!soloFoto) {
        // Each change of text fires textChanged and so runs refrescar() midway through the
        // filling. That does no harm, since refrescar() only reads the state and never writes to a
        // field.
        lema_->setText(comoTexto(datos, "lema"));
        descripcion_->setPlainText(comoTexto(datos, "descripcion"));
        direccion_->setPlainText(comoTexto(datos, "direccion"));
        correo_->setText(comoTexto(datos, "correo"));
        // The two fields take the list by position. As guardar() skips blank links, a link typed
        // only in the second field is sent as the first entry, and shows in the first field if the
        // answer returns the list as sent.
        const Json& webs = lista(datos, "webs");
        web_->setText(webs.size() > 0 ? textoDeValor(webs[0]) : QString());
        otroEnlace_->setText(webs.size() > 1 ? textoDeValor(webs[1]) : QString());
        rubro_ = comoTextoOpcional(datos, "rubro");
        // A long address reads from its start.
        for (QLineEdit* campo : {lema_, correo_, web_, otroEnlace_}) {
            campo->setCursorPosition(0);
        }
    }
    fotoUrl_ = comoTextoOpcional(datos, "fotoUrl");
    // The categories are replaced only when the answer brings an array, so an answer without them
    // keeps the list already on offer. The number below follows the same rule, but the photo's
    // address does not: it is taken anew each time.
    if (const Json& rubros = miembro(datos, "rubros"); rubros.is_array()) {
        rubros_.clear();
        for (const Json& r : rubros) {
            if (r.is_object()) {
                rubros_.push_back({comoTexto(r, "id"), comoTexto(r, "nombre")});
            }
        }
    }
    if (const Json& numero = miembro(datos, "numero"); numero.is_object()) {
        nombre_ = comoTextoOpcional(numero, "nombre");
        numero_ = comoTextoOpcional(numero, "numero");
    }

    // Refilling moves the current index, and Qt selects the first item added to an empty combo
    // box. The blocker keeps those steps from listeners, and the index is set from rubro_ at the
    // end, so a choice not yet saved survives a photo upload.
    const QSignalBlocker callada(listaDeRubros_);
    listaDeRubros_->clear();
    for (const Rubro& r : rubros_) {
        listaDeRubros_->addItem(r.nombre, r.id);
    }
    // A chosen id the list does not offer stays chosen, with nothing shown.
    listaDeRubros_->setCurrentIndex(rubro_ ? listaDeRubros_->findData(*rubro_) : -1);

    // An address equal to the last one asked for is not fetched again, so saving the texts does
    // not reload the picture. The turn goes up even when there is no address now, which makes a
    // fetch still under way stale: with A as turn 1 and B as turn 2, a late A finds 1 != 2 and is
    // dropped.
    if (const std::optional<QUrl> url = direccionDeFoto(); url != fotoPedida_) {
        fotoPedida_ = url;
        const int turno = ++turnoDeFoto_;
        if (url) {
            traerFoto(*url, turno);
        } else {
            foto_ = QImage();
            pintarFoto();
        }
    }
    // The name, the number and the photo's address are plain members that fire no signal, so the
    // preview needs this last pass.
    refrescar();
}

// Gives no address when the text is blank, is invalid or has no host, or when it is neither https
// nor on the server's own origin; the circle then shows the shop front.
std::optional<QUrl> PerfilWhatsApp::direccionDeFoto() const {
    if (enBlanco(fotoUrl_)) {
        return std::nullopt;
    }
    const QUrl base = api_.baseUrl();
    // A relative address takes the server's scheme and host: "/fotos/a.jpg" on an http server
    // becomes an http address, which fails the https test below and is accepted for sharing the
    // origin.
    const QUrl url = base.resolved(QUrl(fotoUrl_->trimmed()));
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    if (url.scheme() == u"https") {
        return url;
    }
    return mismoOrigen(url, base) ? std::optional<QUrl>(url) : std::nullopt;
}

// The address is taken by value because the caller's copy is gone once this coroutine is
// suspended. The picture already in the circle stays until the new one has arrived.
QCoro::Task<void> PerfilWhatsApp::traerFoto(QUrl url, int turno) {
    const QPointer<PerfilWhatsApp> vivo(this);
    // A redirect keeps to the rule the address itself passed.
    const QNetworkRequest::RedirectPolicy redirecciones =
        url.scheme() == u"https" ? QNetworkRequest::NoLessSafeRedirectPolicy
                                 : QNetworkRequest::SameOriginRedirectPolicy;
    QImage foto = co_await traerImagen(*red_, url, kLimiteDeLaFotoVista, redirecciones);
    // The order matters: turnoDeFoto_ is a member and can be read only once the card is known to
    // be alive.
    if (!vivo || turno != turnoDeFoto_) {
        co_return;
    }
    // Whatever cannot be read as a picture leaves the shop front.
    foto_ = std::move(foto);
    pintarFoto();
}

// Paints the circle from foto_, where a null image means the shop front. It has to be called again
// after each change of foto_, since refrescar() does not do it.
void PerfilWhatsApp::pintarFoto() {
    const AppTheme& tema = AppTheme::of(circulo_);
    const QImage foto = foto_;
    circulo_->setPixmap(circuloTenido(
        circulo_, kLadoDeLaFotoDelPerfil, [&tema, &foto](QPainter& p, const QRectF& caja) {
            if (foto.isNull()) {
                // For a box 88 wide the margin is 24.64 on each side, which leaves a glyph of
                // about 39.
                const qreal margen = caja.width() * 0.28;
                pintarIcono(p, Icono::tienda, caja.adjusted(margen, margen, -margen, -margen),
                            tema.onSurfaceVariant);
                return;
            }
            QPainterPath redondo;
            redondo.addEllipse(caja);
            p.setClipPath(redondo);
            // Filled and centred, like a profile picture.
            const QSizeF lleno =
                QSizeF(foto.size()).scaled(caja.size(), Qt::KeepAspectRatioByExpanding);
            // A photo of 400 x 200 in an 88 x 88 box grows to 176 x 88; centred, it loses 44 at
            // the left and right to the circle's clip, and it is never stretched.
            QRectF destino(QPointF(), lleno);
            destino.moveCenter(caja.center());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(destino, foto);
        }));
}

// Sets each widget from the members and the typed texts without changing either, so it can be
// called at any time and as often as needed once the widgets exist. Code that changes a member
// shown here must call it afterwards.
void PerfilWhatsApp::refrescar() {
    const QString lema = lema_->text().trimmed();
    const QString descripcion = descripcion_->toPlainText().trimmed();
    const QString direccion = direccion_->toPlainText().trimmed();

    alternar_->setText(editando_ ? QStringLiteral("Cerrar") : QStringLiteral("Cambiar"));
    nombreVisto_->setText(enBlanco(nombre_) ? QStringLiteral("Tu negocio") : *nombre_);
    numeroVisto_->setText(numero_.value_or(QString()));
    numeroVisto_->setVisible(!enBlanco(numero_));
    lemaVisto_->setText(lema);
    lemaVisto_->setVisible(!lema.isEmpty());
    descripcionVista_->setText(descripcion);
    // The whole line is hidden, not just its label, or the glyph would stand alone.
    lineaDescripcion_->setVisible(!descripcion.isEmpty());
    direccionVista_->setText(direccion);
    lineaDireccion_->setVisible(!direccion.isEmpty());
    // The warning needs both to be missing, so typing a description hides it before anything is
    // saved. It looks at the address and not at the picture, so a photo that fails to download
    // does not bring it back.
    aviso_->setVisible(descripcion.isEmpty() && enBlanco(fotoUrl_));

    // The cast holds because construirVistazo() stores a CamaraDelPerfil in camara_. The button
    // stays enabled during an upload; cambiarFoto() itself turns the extra clicks away.
    static_cast<CamaraDelPerfil*>(camara_)->setGirando(subiendo_);
    camara_->setEnabled(selector_ != nullptr);

    errorFuera_->setText(error_.value_or(QString()));
    // One message at a time is seen: this label only while the editor is closed, and the inner one
    // only while it is open, since it is hidden along with the editor.
    errorFuera_->setVisible(error_ && !editando_);
    editor_->setVisible(editando_);
    errorDentro_->setText(error_.value_or(QString()));
    errorDentro_->setVisible(error_.has_value());
    guardar_->setText(guardando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    guardar_->setEnabled(!guardando_);
}

// Run once, from the constructor. On success the card appears; on failure error_ is kept for
// error() and the card stays hidden, as disponible_ is still false.
QCoro::Task<void> PerfilWhatsApp::cargar() {
    const QPointer<PerfilWhatsApp> vivo(this);
    // Taken before the wait, like the route: both live in the coroutine and do not need the card.
    ApiClient& api = api_;
    const QString ruta = QString::fromLatin1(kRutaDelPerfil);
    try {
        const Json respuesta = co_await api.get(ruta);
        if (!vivo) {
            co_return;
        }
        volcar(respuesta, false);
        disponible_ = true;
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        error_ = e.message();
    }
    cargando_ = false;
    refrescar();
    setVisible(disponible_);
    // Emitted last, so a listener finds the loading flag, the error and the visibility already
    // settled.
    Q_EMIT cargado();
}

// Sends the whole profile, not just the changes. On success the editor closes; on failure it stays
// open with the typed texts and the message, so the user can try again.
QCoro::Task<void> PerfilWhatsApp::guardar() {
    // The disabled button already prevents a second click; this check also covers any other call
    // made while a save is running.
    if (guardando_) {
        co_return;
    }
    const QPointer<PerfilWhatsApp> vivo(this);
    guardando_ = true;
    error_.reset();
    refrescar();

    // Starting from an array makes two blank links go out as an empty list and not as null.
    Json webs = Json::array();
    for (const QLineEdit* enlace : {web_, otroEnlace_}) {
        if (const QString texto = enlace->text().trimmed(); !texto.isEmpty()) {
            webs.push_back(utf8(texto));
        }
    }
    const Json cuerpo = {{"lema", utf8(lema_->text().trimmed())},
                         {"descripcion", utf8(descripcion_->toPlainText().trimmed())},
                         {"direccion", utf8(direccion_->toPlainText().trimmed())},
                         {"correo", utf8(correo_->text().trimmed())},
                         {"webs", webs},
                         {"rubro", aJson(rubro_)}};
    ApiClient& api = api_;
    const QString ruta = QString::fromLatin1(kRutaDelPerfil);
    try {
        const Json respuesta = co_await api.put(ruta, cuerpo);
        if (!vivo) {
            co_return;
        }
        // The fields now take what the server answered, which may differ from what was typed.
        volcar(respuesta, false);
        guardando_ = false;
        editando_ = false;
        refrescar();
        showAppSnack(this, QStringLiteral("Perfil guardado"));
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        guardando_ = false;
        error_ = e.message();
        refrescar();
    }
}

// Lets the user pick a picture, checks its size and uploads it at once, apart from "Guardar". Two
// flags keep it from running twice: eligiendo_ while the file is being chosen, with no spinner,
// and subiendo_ during the upload, with it.
QCoro::Task<void> PerfilWhatsApp::cambiarFoto() {
    if (!selector_ || subiendo_ || eligiendo_) {
        co_return;
    }
    const QPointer<PerfilWhatsApp> vivo(this);
    eligiendo_ = true;
    const ElegirArchivo elegir(*selector_);
    const QStringList extensiones = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("png")};
    std::optional<ArchivoElegido> elegido;
    try {
        elegido = co_await elegir.pedir(extensiones);
    } catch (const ErrorDeArchivo& e) {
        // eligiendo_ has to be cleared on each way out of the choice while the card lives; left
        // set, it would make the camera ignore every later click.
        if (vivo) {
            eligiendo_ = false;
            error_ = e.mensaje();
            refrescar();
        }
        co_return;
    }
    if (!vivo) {
        co_return;
    }
    eligiendo_ = false;
    // No file was chosen: nothing changes, and an earlier error stays on show.
    if (!elegido) {
        co_return;
    }
    // Checked before anything is sent. Exactly 5 * 1024 * 1024 = 5242880 bytes still passes; one
    // more is refused.
    if (elegido->bytes.size() > kFotoMaxima) {
        error_ = QStringLiteral("La foto pesa más de 5 MB. Meta no la acepta.");
        refrescar();
        co_return;
    }
    subiendo_ = true;
    error_.reset();
    refrescar();

    const QByteArray bytes = elegido->bytes;
    // The type comes from the file's extension, not its content: "png" gives image/png, and "jpg"
    // and "jpeg" both give image/jpeg.
    const QString tipo =
        elegido->extension == u"png" ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
    ApiClient& api = api_;
    const QString ruta = QString::fromLatin1(kRutaDeLaFoto);
    try {
        const Json respuesta = co_await api.postBytes(ruta, bytes, tipo);
        if (!vivo) {
            co_return;
        }
        // Only the photo's part is taken, so texts being typed are kept. A new address starts its
        // download here, so the spinner can stop and the notice appear before the new picture is
        // in the circle.
        volcar(respuesta, true);
        subiendo_ = false;
        refrescar();
        showAppSnack(this, QStringLiteral("Foto actualizada"));
    } catch (const ApiException& e) {
        if (!vivo) {
            co_return;
        }
        // After a failed upload the old photo and its address stay as they were, and the camera
        // can be used again.
        subiendo_ = false;
        error_ = e.message();
        refrescar();
    }
}
