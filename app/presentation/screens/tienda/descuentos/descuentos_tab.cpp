/*
 * Lists a shop's discounts, combos and coupons, each kind under a heading with a button to add
 * one, and opens an editor when a card is tapped. DescuentosEstado loads the offers together with
 * the categories and products the editors need. Its changed signal makes the tab call pintar(),
 * which shows the waiting page, the error page or the sections, these rebuilt whole from the
 * state. When an editor reports a change the tab loads again, so what is on screen comes from a
 * fresh read and not from the editor's data.
 */
#include "presentation/screens/tienda/descuentos/descuentos_tab.h"

#include "core/tienda/combos.h"
#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "data/datasources/productos_remote_datasource.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "presentation/screens/tienda/descuentos/editor_de_combo.h"
#include "presentation/screens/tienda/descuentos/editor_de_oferta.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kAnchoDeDescuentos = 640;

// The date must be present: it is read without a test, and each caller here checks it first.
QString hastaElDia(const std::optional<QDate>& hasta) {
    return QStringLiteral("hasta el ") + diaBonito(*hasta);
}

}  // namespace

QString diaBonito(const QDate& dia) {
    return formatearFecha(dia, u"d 'de' MMMM");
}

// With "20 %" from cuanto(), "Pulseras" from aQue() and an end date, this reads "20 % en Pulseras
// · hasta el 5 de marzo".
QString subtituloDeDescuento(const DescuentoTienda& d) {
    QString texto = d.cuanto() + QStringLiteral(" en ") + d.aQue();
    if (d.hasta) {
        texto += QStringLiteral(" · ") + hastaElDia(d.hasta);
    }
    return texto;
}

QString subtituloDeCupon(const CuponTienda& c) {
    QStringList partes;
    // Free shipping is named by itself, without the amount and target the other kinds show.
    partes.append(c.tipo == u"envio_gratis" ? QStringLiteral("Envío gratis")
                                            : c.cuanto() + QStringLiteral(" en ") + c.aQue());
    if (c.minimo) {
        partes.append(QStringLiteral("desde ") + dolares(*c.minimo));
    }
    // With a limit of 10 this reads "3 de 10 usos"; without one it is only the count, "1 uso" or
    // "3 usos".
    if (c.limiteUsos) {
        partes.append(QString::number(c.usos) + QStringLiteral(" de ") +
                      QString::number(*c.limiteUsos) + QStringLiteral(" usos"));
    } else {
        partes.append(QString::number(c.usos) +
                      (c.usos == 1 ? QStringLiteral(" uso") : QStringLiteral(" usos")));
    }
    if (c.hasta) {
        partes.append(hastaElDia(c.hasta));
    }
    // Only the parts that apply were added, so joining them leaves no stray separator: "20 % en
    // Pulseras · desde $20 · 1 uso".
    return partes.join(QStringLiteral(" · "));
}

QString subtituloDeCombo(const ComboTienda& c) {
    QStringList partes;
    partes.append(c.queLleva());
    // The price is worked out here from the combo's type, its value and the sum of its products,
    // and that sum is shown beside it: "$12 (por separado $15)".
    partes.append(dolares(precioDelCombo(c.tipo, c.valor, c.normal)) +
                  QStringLiteral(" (por separado ") + dolares(c.normal) + u')');
    if (c.hasta) {
        partes.append(hastaElDia(c.hasta));
    }
    return partes.join(QStringLiteral(" · "));
}

// Gives the badge's text and its tone, which tarjeta() stores as the property "tono".
EstadoDeOferta estadoDeOferta(const QString& estado) {
    if (estado == u"vigente") {
        return {QStringLiteral("Vigente"), QStringLiteral("vigente")};
    }
    if (estado == u"programado") {
        return {QStringLiteral("Empieza después"), QStringLiteral("primario")};
    }
    if (estado == u"agotado") {
        return {QStringLiteral("Sin usos"), QStringLiteral("error")};
    }
    if (estado == u"incompleto") {
        return {QStringLiteral("Falta un producto"), QStringLiteral("error")};
    }
    if (estado == u"apagado") {
        return {QStringLiteral("Apagado"), QStringLiteral("apagado")};
    }
    // Any state not listed above ends here too, so a new one would read as expired until it gets
    // its own case.
    return {QStringLiteral("Vencido"), QStringLiteral("apagado")};
}

DescuentosEstado::DescuentosEstado(ProductosRemoteDataSource& productos,
                                   TiendaRemoteDataSource& tienda, QObject* parent)
    : SessionNotifier(parent), fuenteProductos_(productos), fuenteTienda_(tienda) {}

QCoro::Task<void> DescuentosEstado::cargar() {
    // Without a turn this call leaves at once and touches neither the lists nor the error.
    const std::optional<Turno> turno = empezarCarga(false);
    if (!turno) {
        co_return;
    }
    std::optional<QString> error;
    try {
        // Started together, awaited in turn.
        QCoro::Task<DescuentosYCupones> ofertas = fuenteTienda_.descuentos();
        QCoro::Task<std::vector<CategoriaProducto>> categorias = fuenteProductos_.categorias();
        QCoro::Task<std::vector<Producto>> productos = fuenteProductos_.listar();
        // All three requests are already under way, so the whole wait is about as long as the
        // slowest one and not the sum.
        DescuentosYCupones listas = co_await std::move(ofertas);
        std::vector<CategoriaProducto> leidas = co_await std::move(categorias);
        std::vector<Producto> todos = co_await std::move(productos);
        // Tested after the last wait, since the turn may have lapsed during any of them. A lapsed
        // load stores nothing and does not report its end.
        if (!turno->vigente()) {
            co_return;
        }
        // Stored only when all three have arrived. If one fails, the earlier lists remain as a
        // matching set instead of being half replaced.
        listas_ = std::move(listas);
        categorias_ = std::move(leidas);
        productos_ = std::move(todos);
    } catch (const ApiException& e) {
        // The text of an ApiException is shown as it comes. Other exceptions are logged, and the
        // user gets a fixed sentence.
        error = e.message();
    } catch (const std::exception& e) {
        anotar("No se cargaron los descuentos:", e);
        error = QStringLiteral("No se pudieron cargar los descuentos.");
    }
    // Reached after success, with no error, and after failure. It comes after the lists are
    // stored, so a listener it wakes finds the new ones.
    terminarCarga(*turno, error);
}

DescuentosTab::DescuentosTab(ProductosRemoteDataSource& productos, TiendaRemoteDataSource& tienda,
                             Clock& reloj, QWidget* parent)
    : QWidget(parent), tienda_(tienda), reloj_(reloj), estado_(productos, tienda, this) {
    setObjectName(QStringLiteral("descuentos-tienda"));
    // The stack starts with two pages, waiting and content; the error page is added by
    // errorEnPila() when it is first needed.
    pila_ = new QStackedLayout(this);
    espera_ = cargandoCentrado(QStringLiteral("descuentos-cargando"), this);
    pila_->addWidget(espera_);
    auto* columna = new QWidget;
    columna_ = new QVBoxLayout(columna);
    columna_->setContentsMargins(0, 0, 0, 16);
    columna_->setSpacing(0);
    contenido_ = columnaDesplazable(
        columna, QStringLiteral("descuentos-lista"), [this] { return cargar(); }, this,
        kAnchoDeDescuentos);
    pila_->addWidget(contenido_);
    // Connected before the first load, so no change is missed. pintar() is still called by hand
    // below, because no signal has come yet to choose a page.
    connect(&estado_, &SessionNotifier::changed, this, [this] { pintar(); });
    pintar();
    cargar();
}

QCoro::Task<void> DescuentosTab::cargar() {
    // Not a coroutine itself: it passes on the state's task, so the pull gesture can wait for it.
    // The repaint comes through the changed signal and not from here.
    return estado_.cargar();
}

void DescuentosTab::pintar() {
    // While there are no lists the page is either waiting or error. Once a load has succeeded, a
    // later failure leaves the lists on view.
    if (!estado_.listas()) {
        if (!estado_.errorText()) {
            pila_->setCurrentWidget(espera_);
            return;
        }
        // The returned widget is kept and handed back next time, so the helper knows which error
        // page is already in the stack.
        errorVista_ = errorEnPila(
            pila_, errorVista_, *estado_.errorText(), [this] { cargar(); },
            QStringLiteral("descuentos-error"));
        return;
    }
    pila_->setCurrentWidget(contenido_);
    llenarSecciones();
}

// Builds only the head of a section: title, button, explanation and, if empty, a line saying so.
// The cards are added after it by llenarSecciones(). `clave` names the button, and `clave` +
// "-vacio" names the empty line.
QWidget* DescuentosTab::seccion(const QString& titulo, const QString& boton, const QString& clave,
                                const QString& explicacion, const QString& vacio, bool estaVacia) {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto* cabeza = new FilaQueSeParte(caja, 12);
    cabeza->agregarQueLlena(tituloDeSeccion(titulo, cabeza), 120);
    auto* nuevo = new QPushButton(textoDeBoton(boton), cabeza);
    nuevo->setObjectName(clave);
    nuevo->setProperty("variante", "tonal");
    nuevo->setIcon(icono(Icono::mas, palette().buttonText().color()));
    cabeza->agregar(nuevo);
    columna->addWidget(cabeza);
    columna->addWidget(rotulo(explicacion, caja, "apagado"));
    if (estaVacia) {
        columna->addSpacing(12);
        QLabel* nada = rotulo(vacio, caja, "apagado");
        nada->setObjectName(clave + QStringLiteral("-vacio"));
        columna->addWidget(nada);
        columna->addSpacing(12);
    } else {
        columna->addSpacing(8);
    }
    return caja;
}

// One card for all three kinds of offer. The glyph travels as an int and is cast back to Icono, so
// callers must pass a value of that enum. `negrita` marks a coupon's code, and the names of the
// parts are all derived from `clave`.
QWidget* DescuentosTab::tarjeta(const QString& clave, int glifo, const QString& titulo,
                                bool negrita, const QString& subtitulo, const QString& estado,
                                std::function<void()> tocar) {
    auto* dentro = new QWidget;
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    auto* glifoVista = new QLabel(dentro);
    glifoVista->setPixmap(icono(Icono(glifo), palette().text().color()).pixmap(24, 24));
    fila->addWidget(glifoVista, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    QLabel* tituloVista = rotulo(titulo, dentro, negrita ? "codigo-de-cupon" : nullptr);
    tituloVista->setObjectName(clave + QStringLiteral("-titulo"));
    if (negrita) {
        QFont f = tituloVista->font();
        f.setWeight(QFont::Bold);
        // Half a pixel more between letters sets the code apart, as something to be copied letter
        // by letter.
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        tituloVista->setFont(f);
    } else {
        QFont f = tituloVista->font();
        f.setWeight(QFont::DemiBold);
        tituloVista->setFont(f);
    }
    textos->addWidget(tituloVista);
    QLabel* sub = rotulo(subtitulo, dentro, "apagado");
    sub->setObjectName(clave + QStringLiteral("-subtitulo"));
    textos->addWidget(sub);
    fila->addLayout(textos, 1);
    const EstadoDeOferta e = estadoDeOferta(estado);
    QLabel* insignia = textoPlano(e.etiqueta, dentro);
    insignia->setObjectName(clave + QStringLiteral("-estado"));
    // A style sheet can select on these properties. They are set while the badge is being built,
    // because changing them once it has been styled would need a repolish to show.
    insignia->setProperty("rol", QStringLiteral("estado-oferta"));
    insignia->setProperty("tono", e.tono);
    fila->addWidget(insignia, 0, Qt::AlignVCenter);
    auto* card = new AppCard(dentro, QMargins(16, 12, 16, 12), std::move(tocar));
    card->setObjectName(clave);
    return card;
}

// Needs the lists to be loaded, which pintar() checks. The new tree is finished before the swap at
// the end, so the old sections stay in view until then.
void DescuentosTab::llenarSecciones() {
    const DescuentosYCupones& l = *estado_.listas();
    auto* nuevas = new QWidget;
    auto* columna = new QVBoxLayout(nuevas);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    // Every card is followed by 8 of space; the heads of the sections go in without it, as they
    // bring their own.
    const auto conHueco = [&](QWidget* w) {
        columna->addWidget(w);
        columna->addSpacing(8);
    };

    QWidget* s = seccion(
        QStringLiteral("Descuentos"), QStringLiteral("Nuevo descuento"),
        QStringLiteral("descuento-nuevo"),
        QStringLiteral("Se aplican solos en tu página, el bot y la caja. Si un producto tiene "
                       "varios, el cliente paga el mejor precio: no se suman."),
        QStringLiteral("Todavía no hay descuentos. Por ejemplo: «20 % en Pulseras hasta el "
                       "domingo»."),
        l.descuentos.empty());
    // The button is found by the name seccion() gave it, so both strings must be the same.
    // Otherwise findChild() returns null and the button does nothing.
    connect(s->findChild<QPushButton*>(QStringLiteral("descuento-nuevo")), &QPushButton::clicked,
            this, [this] { abrir(false); });
    columna->addWidget(s);
    for (const DescuentoTienda& d : l.descuentos) {
        // The card keeps a copy of the discount, because a reload replaces the list this loop
        // reads while the card may still be there to be tapped.
        conHueco(tarjeta(QStringLiteral("descuento-") + d.id, int(Icono::etiqueta), d.nombre, false,
                         subtituloDeDescuento(d), d.estado, [this, d] { abrir(false, d); }));
    }
    columna->addSpacing(24);

    s = seccion(QStringLiteral("Combos"), QStringLiteral("Nuevo combo"),
                QStringLiteral("combo-nuevo"),
                QStringLiteral("Dos o más productos juntos, con su precio: «Pulsera + Aretes por "
                               "$12» o «2 Earcuff con 20 %». Se aplican solos en el carrito y la "
                               "caja cuando llevan todo, si salen mejor que los descuentos."),
                QStringLiteral("Todavía no hay combos."), l.combos.empty());
    connect(s->findChild<QPushButton*>(QStringLiteral("combo-nuevo")), &QPushButton::clicked, this,
            [this] { abrirCombo(); });
    columna->addWidget(s);
    for (const ComboTienda& c : l.combos) {
        conHueco(tarjeta(QStringLiteral("combo-") + c.id, int(Icono::bolsa), c.nombre, false,
                         subtituloDeCombo(c), c.estado, [this, c] { abrirCombo(c); }));
    }
    columna->addSpacing(24);

    s = seccion(QStringLiteral("Cupones"), QStringLiteral("Nuevo cupón"),
                QStringLiteral("cupon-nuevo"),
                QStringLiteral("Un código que el cliente escribe en el carrito de tu página (o "
                               "tú, al cobrar en la caja)."),
                QStringLiteral("Todavía no hay cupones. Por ejemplo: «MAMA20», 20 % desde $20."),
                l.cupones.empty());
    connect(s->findChild<QPushButton*>(QStringLiteral("cupon-nuevo")), &QPushButton::clicked, this,
            [this] { abrir(true); });
    columna->addWidget(s);
    for (const CuponTienda& c : l.cupones) {
        // A coupon is titled by its code, as that is what the customer types. In the call to
        // abrir() the empty optional fills the place of the discount.
        conHueco(tarjeta(QStringLiteral("cupon-") + c.id, int(Icono::recibo), c.codigo, true,
                         subtituloDeCupon(c), c.estado,
                         [this, c] { abrir(true, std::nullopt, c); }));
    }
    columna->addStretch(1);
    secciones_ = reemplazarPieza(columna_, secciones_, nuevas,
                                 qobject_cast<QAbstractScrollArea*>(contenido_));
}

// `cupon` says which kind is edited; with both optionals empty the editor starts a new one. The
// arguments are taken by value because they must last beyond the click that started the coroutine.
QCoro::Task<void> DescuentosTab::abrir(bool cupon, std::optional<DescuentoTienda> descuento,
                                       std::optional<CuponTienda> cupon_) {
    const QPointer<DescuentosTab> vivo(this);
    // The categories and products are gathered before the wait, as they stand when the editor
    // opens.
    DatosDelEditor datos{.cupon = cupon,
                         .descuento = std::move(descuento),
                         .cuponActual = std::move(cupon_),
                         .categorias = estado_.categorias(),
                         .productos = estado_.productos()};
    const std::optional<bool> hecho =
        co_await abrirEditorDeOferta(this, tienda_, reloj_, std::move(datos));
    // Closing the editor without an answer counts as no change, so only a reported one costs a
    // reload. The tab may have been destroyed while the editor was open, hence `vivo` first.
    if (vivo && hecho.value_or(false)) {
        co_await vivo->cargar();
    }
}

// The same course as abrir(), for combos: no combo given means a new one, and categories are not
// needed.
QCoro::Task<void> DescuentosTab::abrirCombo(std::optional<ComboTienda> combo) {
    const QPointer<DescuentosTab> vivo(this);
    // A copy of its own, which is then moved into the editor, so a reload in the meantime cannot
    // change the products being chosen from.
    std::vector<Producto> productos = estado_.productos();
    const std::optional<bool> hecho =
        co_await abrirEditorDeCombo(this, tienda_, reloj_, std::move(productos), std::move(combo));
    if (vivo && hecho.value_or(false)) {
        co_await vivo->cargar();
    }
}
