/*
 * Tells the user how the offline store stands: a strip of up to two bars above a page, and a sheet
 * with the changes that were refused or lost. The strip and the sheet's list each listen to the
 * store's `changed` signal and read it afresh, keeping no copy of its state to update. "Ver" on
 * the strip opens the sheet, and "Entendido" on a card asks the store to discard that entry. The
 * wording comes from free functions that work on what they are given, so the strip and the cards
 * share the text about lost changes.
 */
#include "presentation/widgets/aviso_sin_conexion.h"

#include "core/offline/sin_conexion.h"
#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "core/utils/json.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <string_view>
#include <utility>

namespace {

constexpr int kIconoDeFranja = 18;

// The body keys whose texts are shown again, with their labels.
constexpr std::pair<std::string_view, const char*> kEtiquetas[] = {
    {"question", "Pregunta"},
    {"answer", "Respuesta"},
    {"label", "Botón"},
    {"reply", "Respuesta del botón"},
    {"welcomeMessage", "Saludo"},
    {"nombre", "Nombre"},
    {"descripcion", "Descripción"},
    {"name", "Nombre"},
    {"description", "Descripción"},
    {"message", "Mensaje"},
    {"title", "Título"},
    {"caption", "Texto"},
    {"text", "Texto"},
    {"indicaciones", "Indicaciones"},
    {"direccion", "Dirección"},
    {"url", "Enlace"},
};

// Gives null for a key outside the table, which `loQueEscribio` takes as a field not to show.
const char* etiquetaDe(std::string_view clave) {
    for (const auto& [cuerpo, etiqueta] : kEtiquetas) {
        if (cuerpo == clave) {
            return etiqueta;
        }
    }
    return nullptr;
}

// One "label: text" block per field with a blank line between them, such as "Nombre: Ana", an
// empty line, "Mensaje: Hola".
QString textoParaCopiar(const std::vector<CampoEscrito>& campos) {
    QStringList partes;
    for (const CampoEscrito& c : campos) {
        partes << c.campo + QStringLiteral(": ") + c.texto;
    }
    return partes.join(QStringLiteral("\n\n"));
}

// The light theme is asked just for the font; no colour is set here.
QLabel* titulo(const QString& texto, TextStyle estilo, QWidget* parent) {
    auto* label = rotulo(texto, parent);
    label->setFont(AppTheme::light().textStyle(estilo, label->font()));
    return label;
}

QPushButton* botonDeTexto(const QString& texto, const QString& clave, QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setProperty("variante", QStringLiteral("text"));
    boton->setObjectName(clave);
    return boton;
}

// The dialog with what the user typed into a refused change, to copy it and do it again.
QCoro::Task<void> verLoQueEscribio(QWidget* desde, OperacionGuardada fila) {
    // The row is a parameter by value, so the coroutine holds its own copy while it is suspended.
    // The list behind may rebuild its cards in the meantime without touching it.
    const std::vector<CampoEscrito> campos = loQueEscribio(fila);
    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("lo-que-escribiste"));
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(24, 24, 24, 16);
    columna->setSpacing(12);
    columna->addWidget(titulo(QStringLiteral("Lo que escribiste"), TextStyle::titleLarge, cuerpo));

    auto* lista = new QWidget;
    auto* items = new QVBoxLayout(lista);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(4);
    for (const CampoEscrito& c : campos) {
        auto* etiqueta = rotulo(c.campo, lista, "apagado");
        etiqueta->setFont(AppTheme::light().textStyle(TextStyle::bodySmall, etiqueta->font()));
        items->addWidget(etiqueta);
        auto* texto = rotulo(c.texto, lista);
        // Lets the user pick out part of a text, where "Copiar" takes all the fields together.
        texto->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        items->addWidget(texto);
        items->addSpacing(8);
    }
    // Keeps the fields together at the top when the scroll area is taller than they are.
    items->addStretch();
    auto* desplazable = new QScrollArea(cuerpo);
    desplazable->setWidgetResizable(true);
    desplazable->setWidget(lista);
    // QScrollArea::setWidget turns this fill on, so it has to be turned off after that call, not
    // before.
    lista->setAutoFillBackground(false);
    columna->addWidget(desplazable, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* copiar =
        botonDeTexto(QStringLiteral("Copiar"), QStringLiteral("lo-que-escribiste-copiar"), cuerpo);
    auto* cerrar =
        botonDeTexto(QStringLiteral("Cerrar"), QStringLiteral("lo-que-escribiste-cerrar"), cuerpo);
    botones->addWidget(copiar);
    botones->addWidget(cerrar);
    columna->addLayout(botones);

    SheetOptions opciones;
    opciones.maxWidth = 480;
    opciones.fitContent = true;
    auto* hoja = new AppSheet(desde, cuerpo, opciones);
    const QString todo = textoParaCopiar(campos);
    // The text is captured by value and the sheet is the connection's context, so the handler goes
    // with the sheet. A sheet that is already hidden is not accepted again.
    QObject::connect(copiar, &QPushButton::clicked, hoja, [hoja, todo] {
        QApplication::clipboard()->setText(todo);
        if (hoja->isVisible()) {
            hoja->accept();
        }
    });
    QObject::connect(cerrar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Copying, closing and dismissing all end the wait alike, so the result code is not used. The
    // sheet deletes itself once it finishes.
    const int cerrada = co_await hoja->abrir();
    Q_UNUSED(cerrada);
}

// The refused changes of the store, one card each, rebuilt whenever the store notifies.
class ListaDeRechazadas final : public QWidget {
public:
    explicit ListaDeRechazadas(SinConexion& sinConexion)
        : sinConexion_(&sinConexion), desplazable_(new QScrollArea(this)) {
        setObjectName(QStringLiteral("lista-de-rechazadas"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(24, 16, 24, 24);
        columna->setSpacing(8);
        columna->addWidget(
            titulo(QStringLiteral("Lo que no se pudo subir"), TextStyle::titleMedium, this));
        auto* explicacion = rotulo(QStringLiteral("Se hizo sin conexión y el servidor no lo "
                                                  "aceptó. No está guardado: si todavía hace "
                                                  "falta, vuelve a hacerlo con conexión."),
                                   this, "apagado");
        explicacion->setFont(
            AppTheme::light().textStyle(TextStyle::bodySmall, explicacion->font()));
        columna->addWidget(explicacion);
        desplazable_->setWidgetResizable(true);
        columna->addWidget(desplazable_, 1);
        // With the list as context, the connection ends when the sheet destroys the list, though
        // the store lives on.
        connect(&sinConexion, &SinConexion::changed, this, [this] { reconstruir(); });
        // The signal reports later changes only; the first cards have to be built here.
        reconstruir();
    }

private:
    // Throws all the cards away and builds them again from the store, so a discarded entry
    // disappears without any search for its card. On the first run there is no widget to take out.
    void reconstruir() {
        // The old cards may be in the middle of a click: they go on the next turn.
        if (QWidget* viejas = desplazable_->takeWidget()) {
            viejas->deleteLater();
        }
        auto* tarjetas = new QWidget;
        auto* columna = new QVBoxLayout(tarjetas);
        columna->setContentsMargins(0, 8, 0, 0);
        columna->setSpacing(8);
        // If the store is gone, both lists are empty and the sheet says that nothing is left to
        // look at.
        const std::vector<OperacionGuardada> filas =
            sinConexion_ ? sinConexion_->rechazadas() : std::vector<OperacionGuardada>{};
        const std::vector<CambiosPerdidos> perdidos =
            sinConexion_ ? sinConexion_->cambiosPerdidos() : std::vector<CambiosPerdidos>{};
        if (filas.empty() && perdidos.empty()) {
            auto* nada = rotulo(QStringLiteral("No queda nada por revisar."), tarjetas);
            nada->setObjectName(QStringLiteral("rechazadas-nada"));
            columna->addWidget(nada);
        }
        // Lost changes come before the refused ones. The index serves only for object names: once
        // the first card is discarded, the next rebuild names the former second one with 0.
        for (std::size_t i = 0; i < perdidos.size(); ++i) {
            columna->addWidget(tarjetaDePerdidos(perdidos[i], int(i), tarjetas));
        }
        for (const OperacionGuardada& fila : filas) {
            columna->addWidget(tarjeta(fila, tarjetas));
        }
        columna->addStretch();
        // This call switches the widget's background fill on, so the line that clears it must stay
        // after it.
        desplazable_->setWidget(tarjetas);
        // The sheet's surface shows through, as under the rest of the sheet.
        tarjetas->setAutoFillBackground(false);
    }

    // Builds the card of one notice of lost changes. The title reuses `textoDeCambiosPerdidos`
    // with a list of one, so it reads like the strip does when that is the only notice.
    QWidget* tarjetaDePerdidos(const CambiosPerdidos& aviso, int indice, QWidget* parent) {
        auto* dentro = new QWidget;
        auto* textos = new QVBoxLayout;
        textos->setSpacing(4);
        textos->addWidget(titulo(textoDeCambiosPerdidos({aviso}), TextStyle::labelLarge, dentro));
        // A notice without a count compares unequal to 1 and gets the plural, which agrees with
        // the "algunos cambios" of its title.
        const bool uno = aviso.cuantos == 1;
        auto* porque = rotulo(
            QStringLiteral("La copia guardada en este aparato se dañó y no se pudo leer entera. ") +
                (uno ? QStringLiteral("Si todavía hace falta, vuelve a hacerlo con conexión.")
                     : QStringLiteral("Si todavía hacen falta, vuelve a hacerlos con conexión.")),
            dentro, "error");
        porque->setFont(AppTheme::light().textStyle(TextStyle::bodySmall, porque->font()));
        textos->addWidget(porque);
        const QString numero = QString::number(indice);
        // Copied because `aviso` refers to an element of a vector local to `reconstruir`, which no
        // longer exists when the button is clicked.
        const QString copia = aviso.copia;
        return carta(
            dentro, textos, QStringLiteral("sin-recuperar-") + numero,
            QStringLiteral("entendido-sin-recuperar-") + numero,
            [copia](SinConexion& sin) { sin.descartarCambiosPerdidos(copia); }, parent);
    }

    // Builds the card of one refused change: its description, the reason and, where there is
    // something to show, a button for the typed texts. A row without a reason gets a general
    // sentence instead.
    QWidget* tarjeta(const OperacionGuardada& fila, QWidget* parent) {
        auto* dentro = new QWidget;
        auto* textos = new QVBoxLayout;
        textos->setSpacing(4);
        auto* descripcion = titulo(fila.descripcion, TextStyle::labelLarge, dentro);
        textos->addWidget(descripcion);
        auto* motivo = rotulo(fila.motivo.value_or(QStringLiteral("El servidor no lo aceptó.")),
                              dentro, "error");
        motivo->setFont(AppTheme::light().textStyle(TextStyle::bodySmall, motivo->font()));
        textos->addWidget(motivo);
        // A body that is missing, unreadable or without labelled texts would open an empty dialog,
        // so it gets no button.
        if (!loQueEscribio(fila).empty()) {
            auto* ver = botonDeTexto(QStringLiteral("Ver lo que escribiste"),
                                     QStringLiteral("lo-que-escribio-") + fila.id, dentro);
            ver->setProperty("compacto", true);
            // The row is captured by value, since the vector it came from ends with the rebuild.
            // The returned task is dropped on purpose: a QCoro task starts at once and runs on
            // without its handle.
            connect(ver, &QPushButton::clicked, this,
                    [this, fila] { verLoQueEscribio(this, fila); });
            textos->addWidget(ver, 0, Qt::AlignLeft);
        }
        const QString id = fila.id;
        return carta(
            dentro, textos, QStringLiteral("rechazada-") + id, QStringLiteral("entendido-") + id,
            [id](SinConexion& sin) { sin.descartar(id); }, parent);
    }

    // A card: `textos`, laid out on `dentro`, and "Entendido" (named `claveDeEntendido`) on
    // their right, which hands the store to `alEntender`.
    QWidget* carta(QWidget* dentro, QVBoxLayout* textos, const QString& clave,
                   const QString& claveDeEntendido,
                   const std::function<void(SinConexion&)>& alEntender, QWidget* parent) {
        // Creating the row on `dentro` makes it that widget's layout. `textos` has no owner until
        // it is added here, so callers must pass one that is not yet in another layout.
        auto* linea = new QHBoxLayout(dentro);
        linea->setContentsMargins(0, 0, 0, 0);
        linea->addLayout(textos, 1);
        auto* entendido = botonDeTexto(QStringLiteral("Entendido"), claveDeEntendido, dentro);
        // The action is copied into the handler because the reference parameter ends with this
        // call. The store is checked at click time, as it may have been destroyed since the card
        // was built.
        connect(entendido, &QPushButton::clicked, this, [this, alEntender] {
            if (sinConexion_) {
                alEntender(*sinConexion_);
            }
        });
        linea->addWidget(entendido, 0, Qt::AlignTop);
        auto* tarjeta = new AppCard(dentro, QMargins(14, 12, 8, 12), {}, parent);
        tarjeta->setObjectName(clave);
        return tarjeta;
    }

    // A guarded pointer: it turns null if the store is destroyed while the sheet is open.
    QPointer<SinConexion> sinConexion_;
    QScrollArea* desplazable_;
};

// One bar of the strip: an icon and a bold small text on the bar's colour.
QFrame* franja(const char* rol, const QString& clave, QLabel*& simbolo, QLabel*& texto,
               QWidget* parent) {
    // Besides returning the bar, it hands its icon and text labels back through the two reference
    // parameters, for the caller to fill.
    auto* barra = new QFrame(parent);
    barra->setObjectName(clave);
    barra->setProperty("rol", QString::fromLatin1(rol));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(16, 8, 12, 8);
    fila->setSpacing(10);
    simbolo = new QLabel(barra);
    simbolo->setFixedSize(kIconoDeFranja, kIconoDeFranja);
    fila->addWidget(simbolo, 0, Qt::AlignVCenter);
    texto = rotulo(QString(), barra);
    fila->addWidget(texto, 1);
    // Hidden explicitly, so that showing the parent does not bring up an empty bar; `reconstruir`
    // decides when it appears.
    barra->hide();
    return barra;
}

}  // namespace

// Picks the amber bar's text; no value means no bar. The order of the cases matters: an expired
// permission comes first and hides the rest, then the states with the server reachable, and last
// the offline text with the time and the pending count.
std::optional<QString> textoDelAviso(const SinConexion& sinConexion, const QDateTime& ahora) {
    if (sinConexion.permisoVencido()) {
        return QStringLiteral(
            "Pasaron más de 7 días sin conexión: los datos guardados no se "
            "muestran hasta que vuelvas a conectarte.");
    }
    const int n = sinConexion.pendientes();
    const QString cambios =
        n == 1 ? QStringLiteral("un cambio") : QString::number(n) + QStringLiteral(" cambios");
    // With the server reachable the bar speaks only of pending changes: none gives no bar, and
    // otherwise the text depends on whether the upload is running.
    if (!sinConexion.sinServidor()) {
        if (n == 0) {
            return std::nullopt;
        }
        if (sinConexion.subiendo()) {
            return QStringLiteral("Subiendo ") + cambios + QStringLiteral(" hechos sin conexión…");
        }
        return QStringLiteral("Hay ") + cambios +
               QStringLiteral(" hechos sin conexión esperando para subirse. Se suben solos.");
    }
    // Stays empty when no last connection is known, and the sentence then reads on without a time.
    QString desde;
    if (const std::optional<QDateTime> ultima = sinConexion.ultimaConexion()) {
        // The store keeps the instant in UTC; the person reads the device's wall clock.
        const QDateTime local = ultima->toLocalTime();
        // Both dates are compared in local time. With a device two hours ahead of UTC, a
        // connection at 23:30 UTC falls on the next local day at 01:30; if that is today, only the
        // hour is shown, otherwise the day and month too.
        desde = local.date() == ahora.toLocalTime().date()
                    ? QStringLiteral(" desde las ") + formatearFecha(local, u"HH:mm")
                    : QStringLiteral(" desde el ") +
                          formatearFecha(local, u"d 'de' MMMM 'a las' HH:mm");
    }
    QString texto = QStringLiteral("Sin conexión con el servidor") + desde +
                    QStringLiteral(
                        ". Ves lo guardado en este aparato; las citas y las fichas que "
                        "apuntes se guardan aquí.");
    // The single change has its own sentence because verb and participle change with the number;
    // with none pending nothing is added.
    if (n == 1) {
        texto += QStringLiteral(" Hay un cambio guardado aquí que se subirá solo al volver.");
    } else if (n > 1) {
        texto += QStringLiteral(" Hay ") + cambios +
                 QStringLiteral(" guardados aquí que se subirán solos al volver.");
    }
    return texto;
}

// Sums the counts of all the notices: 1 and 2 give "3 cambios". One notice with an unknown count
// makes the total unknown, so the vague sentence replaces the number for all of them. No notices
// give an empty text.
QString textoDeCambiosPerdidos(const std::vector<CambiosPerdidos>& avisos) {
    if (avisos.empty()) {
        return {};
    }
    int cuantos = 0;
    for (const CambiosPerdidos& aviso : avisos) {
        if (!aviso.cuantos) {
            return QStringLiteral(
                "Puede que algunos cambios sin subir no se hayan podido recuperar.");
        }
        cuantos += *aviso.cuantos;
    }
    return cuantos == 1 ? QStringLiteral("Un cambio sin subir no se pudo recuperar.")
                        : QString::number(cuantos) +
                              QStringLiteral(" cambios sin subir no se pudieron recuperar.");
}

// Takes from the stored request body the texts worth showing again. A missing body, one that does
// not parse or one that is not a JSON object gives an empty list, which callers read as nothing to
// show.
std::vector<CampoEscrito> loQueEscribio(const OperacionGuardada& fila) {
    std::vector<CampoEscrito> campos;
    if (!fila.cuerpo) {
        return campos;
    }
    const std::optional<Json> cuerpo = parsear(fila.cuerpo->toUtf8());
    if (!cuerpo || !cuerpo->is_object()) {
        return campos;
    }
    for (const auto& [clave, valor] : cuerpo->items()) {
        const char* etiqueta = etiquetaDe(clave);
        // Drops keys without a label and values that are not strings; nested objects are not
        // searched. From {"nombre": " Ana ", "edad": 30} only "Nombre" with "Ana" remains.
        if (!etiqueta || !valor.is_string()) {
            continue;
        }
        const QString texto = textoDeValor(valor).trimmed();
        if (!texto.isEmpty()) {
            campos.push_back({QString::fromUtf8(etiqueta), texto});
        }
    }
    return campos;
}

// The list is made without a parent because the sheet takes it over. The store is not touched
// after the wait starts; from then on the list reaches it through its own guarded pointer.
QCoro::Task<void> verRechazadas(QWidget* desde, SinConexion& sinConexion) {
    SheetOptions opciones;
    opciones.maxWidth = 560;
    opciones.fitContent = true;
    // Has effect only in the bottom sheet; the centred dialog draws no handle.
    opciones.dragHandle = true;
    auto* hoja = new AppSheet(desde, new ListaDeRechazadas(sinConexion), opciones);
    hoja->setObjectName(QStringLiteral("hoja-de-rechazadas"));
    const int cerrada = co_await hoja->abrir();
    Q_UNUSED(cerrada);
}

// Stacks the amber bar, the red bar and the page, in that order. The page has the only stretch, so
// it takes the height the bars leave and gets it all when both are hidden. Both the store and the
// page may be null.
AvisoSinConexion::AvisoSinConexion(SinConexion* sinConexion, QWidget* contenido, QWidget* parent)
    : QWidget(parent), sinConexion_(sinConexion), contenido_(contenido) {
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    aviso_ = franja("franja-ambar", QStringLiteral("aviso-sin-conexion"), iconoDelAviso_,
                    textoDelAviso_, this);
    columna->addWidget(aviso_);
    QLabel* iconoDeRechazadas = nullptr;
    rechazadas_ = franja("franja-error", QStringLiteral("aviso-rechazadas"), iconoDeRechazadas,
                         textoDeRechazadas_, this);
    // This icon is the same in every state, so it is set once; the amber bar's icon is chosen
    // again at each refresh.
    iconoDeRechazadas->setPixmap(icono(Icono::errorContorno, AppTheme::of(this).error)
                                     .pixmap(kIconoDeFranja, kIconoDeFranja));
    auto* ver = botonDeTexto(QStringLiteral("Ver"), QStringLiteral("ver-rechazadas"), rechazadas_);
    // Goes into the row that `franja` built, after the text, whose stretch pushes the button to
    // the right edge.
    rechazadas_->layout()->addWidget(ver);
    connect(ver, &QPushButton::clicked, this, [this] {
        if (sinConexion_) {
            verRechazadas(this, *sinConexion_);
        }
    });
    columna->addWidget(rechazadas_);
    if (contenido_) {
        columna->addWidget(contenido_, 1);
    }
    if (sinConexion_) {
        connect(sinConexion_, &SinConexion::changed, this, [this] { reconstruir(); });
    }
    // Sets the starting state, since the store may already hold something to tell before its first
    // signal.
    reconstruir();
}

// Brings both bars in line with the store, each on its own: either, both or neither may show.
// Without a store both are hidden.
void AvisoSinConexion::reconstruir() {
    if (!sinConexion_) {
        aviso_->hide();
        rechazadas_->hide();
        return;
    }
    const SinConexion& sin = *sinConexion_;
    const std::optional<QString> texto = textoDelAviso(sin, QDateTime::currentDateTime());
    if (texto) {
        // The crossed-out case covers an expired permission as well as an unreachable server; in
        // the remaining cases with a text, changes are waiting or going up.
        const bool apagada = sin.sinServidor() || sin.permisoVencido();
        iconoDelAviso_->setPixmap(
            icono(apagada ? Icono::nubeApagada : Icono::nubeSubida, AppTheme::of(this).amber)
                .pixmap(kIconoDeFranja, kIconoDeFranja));
        textoDelAviso_->setText(*texto);
    }
    // When there is no text the old one stays in the label, unseen, until a later refresh replaces
    // it.
    aviso_->setVisible(texto.has_value());

    const qsizetype n = qsizetype(sin.rechazadas().size());
    // Refused and lost changes share one bar, with a sentence for each kind that exists, joined by
    // a space. Two refused and one lost give "2 cambios hechos sin conexión no se pudieron subir.
    // Un cambio sin subir no se pudo recuperar."
    QStringList partes;
    if (n > 0) {
        partes << (n == 1 ? QStringLiteral("Un cambio hecho sin conexión no se pudo subir.")
                          : QString::number(n) + QStringLiteral(" cambios hechos sin conexión "
                                                                "no se pudieron subir."));
    }
    if (!sin.cambiosPerdidos().empty()) {
        partes << textoDeCambiosPerdidos(sin.cambiosPerdidos());
    }
    textoDeRechazadas_->setText(partes.join(u' '));
    rechazadas_->setVisible(!partes.isEmpty());
}
