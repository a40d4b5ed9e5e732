/*
 * Asks how a sale is paid, and by whom, in a sheet, and returns a Cobro, or nothing when the sheet
 * is dismissed. pedir builds the sheet, ties its confirm button to the content through usar and
 * awaits the close. Input handlers change the state fields, then call pintar or, for the search
 * results, pintarEncontrados to bring the widgets in line. The search has its own path: alBuscar
 * waits for a pause in typing, buscarYa awaits the answer and drops it if the text has changed,
 * and elegir copies the chosen customer into the fields confirmar reads.
 */
#include "presentation/screens/tienda/caja/dialogo_cobrar.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/tienda/identificacion.h"
#include "core/utils/numeros.h"
#include "presentation/screens/tienda/caja/formas_de_pago.h"
#include "presentation/screens/tienda/caja/reglas_de_caja.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <utility>

namespace {

// How long typing must rest before a search goes out. Each change restarts the wait, so "ana"
// typed at 100 ms a key asks once, 350 ms after the last letter.
constexpr std::chrono::milliseconds kPausaDeCobrar{350};
// pedir adds 48 to this, which makes the sheet 468 wide.
constexpr int kAnchoDeCobrar = 420;
constexpr int kAvatarDeCliente = 36;

// Blank text becomes none, so the Cobro carries no name or phone made only of spaces.
std::optional<QString> recortadoONada(const QLineEdit* campo) {
    const QString t = campo->text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A missing name and an empty one both fall back to the phone. The result is still empty when the
// phone is too, which pintarEncontrados allows for.
QString nombreMostrado(const ClienteTienda& c) {
    return c.nombre && !c.nombre->isEmpty() ? *c.nombre : c.telefono;
}

// Parts without a value are left out rather than shown empty. Phone "099", identification "17" and
// 3 purchases give "099 · C.I. 17 · 3 compras"; with no identification and 0 purchases only "099"
// remains.
QString segundaLineaDeCliente(const ClienteTienda& c) {
    QStringList partes{c.telefono};
    if (c.identificacion && !c.identificacion->isEmpty()) {
        partes << QStringLiteral("C.I. ") + *c.identificacion;
    }
    if (c.compras == 1) {
        partes << QStringLiteral("1 compra");
    } else if (c.compras > 1) {
        partes << QString::number(c.compras) + QStringLiteral(" compras");
    }
    return partes.join(QStringLiteral(" · "));
}

// `lienzo` becomes the parent of both label and field, so it should be the widget that `columna`
// lays out. Limits, hints and connections are left to the caller.
QLineEdit* campoDeCobrar(const QString& etiqueta, const QString& clave, QWidget* lienzo,
                         QVBoxLayout* columna) {
    auto* rotuloDelCampo = etiquetaDeCampo(etiqueta, lienzo);
    auto* campo = new QLineEdit(lienzo);
    campo->setObjectName(clave);
    campo->setAccessibleName(etiqueta);
    rotuloDelCampo->setBuddy(campo);
    columna->addWidget(rotuloDelCampo);
    columna->addWidget(campo);
    return campo;
}

}  // namespace

DialogoCobrar::DialogoCobrar(DatosDelCobro datos, BuscarClientes clientes, Clock& reloj,
                             QWidget* parent)
    : QWidget(parent), datos_(std::move(datos)), clientes_(std::move(clientes)), reloj_(reloj) {
    setObjectName(QStringLiteral("cobrar-contenido"));
    const AppTheme& tema = AppTheme::of(this);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);

    // With a coupon the total in `datos_` is not final, which is why `conCupon` is also passed to
    // the change line and to the check that enables the confirm button.
    if (datos_.conCupon) {
        auto* nota = notaPequena(
            QStringLiteral("Con el cupón, el total final lo da el servidor al cobrar."), this);
        nota->setObjectName(QStringLiteral("cobrar-nota-cupon"));
        columna->addWidget(nota);
    }

    QList<Opcion> opciones;
    for (const FormaDePago& f : formasDePago) {
        const QString clave = QString::fromLatin1(f.clave);
        opciones << Opcion{clave, QString::fromUtf8(f.etiqueta),
                           QStringLiteral("cobrar-forma-") + clave};
    }
    formas_ = new ChoiceChips(opciones, false, this);
    formas_->partirEnLineas();
    // The selection is set before the signal is connected, so the handler cannot reach pintar
    // while the widgets it touches are still null.
    formas_->setSeleccion(forma_);
    connect(formas_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        forma_ = valor;
        pintar();
    });
    columna->addWidget(formas_);

    // Cash: the amount received, its quick amounts and the change.
    efectivo_ = new QWidget(this);
    auto* deEfectivo = new QVBoxLayout(efectivo_);
    deEfectivo->setContentsMargins(0, 0, 0, 0);
    deEfectivo->setSpacing(8);
    recibe_ = campoDeCobrar(QStringLiteral("Recibe (opcional)"), QStringLiteral("cobrar-recibido"),
                            efectivo_, deEfectivo);
    ponerPrefijo(recibe_, QStringLiteral("$ "));
    recibe_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Both dot and comma may be typed; reading the text as an amount is left to vueltoDe and
    // plataRecibida.
    soloCaracteres(
        recibe_, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u','; }, 20);
    connect(recibe_, &QLineEdit::textChanged, this, [this] { pintar(); });
    auto* rapidos = new FilaQueSeParte(efectivo_, 8);
    rapidos->setObjectName(QStringLiteral("cobrar-billetes"));
    for (const double monto : billetes(datos_.total)) {
        auto* chip = new QPushButton(etiquetaDeBillete(monto, datos_.total), rapidos);
        chip->setObjectName(QStringLiteral("cobrar-billete-") + textoDeBillete(monto));
        chip->setProperty("variante", QStringLiteral("chip"));
        // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could
        // then press a quick amount.
        chip->setAutoDefault(false);
        // The click only writes the text. The field's textChanged then calls pintar, so a quick
        // amount updates the change exactly as typing it would.
        connect(chip, &QPushButton::clicked, this,
                [this, monto] { recibe_->setText(textoDeBillete(monto)); });
        rapidos->agregar(chip);
    }
    deEfectivo->addWidget(rapidos);
    vuelto_ = textoPlano(QString(), efectivo_);
    vuelto_->setObjectName(QStringLiteral("cobrar-vuelto"));
    vuelto_->setWordWrap(true);
    vuelto_->setFont(tema.textStyle(TextStyle::headlineSmall, vuelto_->font()));
    deEfectivo->addWidget(vuelto_);
    columna->addWidget(efectivo_);

    columna->addWidget(tituloDeSeccion(QStringLiteral("Cliente (opcional)"), this));
    auto* filaDeBuscar = new QHBoxLayout;
    filaDeBuscar->setSpacing(8);
    buscar_ = new QLineEdit(this);
    buscar_->setObjectName(QStringLiteral("cobrar-buscar"));
    buscar_->setAccessibleName(QStringLiteral("Buscar cliente"));
    buscar_->setPlaceholderText(QStringLiteral("Nombre, celular o cédula"));
    buscar_->addAction(icono(Icono::buscarPersona, tema.onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    connect(buscar_, &QLineEdit::textChanged, this, &DialogoCobrar::alBuscar);
    // Enter in the search asks for nothing: left alone it would confirm the sale.
    buscar_->installEventFilter(this);
    filaDeBuscar->addWidget(buscar_, 1);
    auto* giro = new QProgressBar(this);
    giro->setObjectName(QStringLiteral("cobrar-buscando"));
    // An empty range turns the bar into a busy indicator with no percentage.
    giro->setRange(0, 0);
    giro->setTextVisible(false);
    giro->setFixedSize(24, 4);
    giro_ = giro;
    filaDeBuscar->addWidget(giro_, 0, Qt::AlignVCenter);
    columna->addLayout(filaDeBuscar);
    aviso_ = notaPequena(QString(), this);
    aviso_->setObjectName(QStringLiteral("cobrar-aviso-busqueda"));
    columna->addWidget(aviso_);
    lista_ = new QWidget(this);
    filas_ = new QVBoxLayout(lista_);
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(2);
    columna->addWidget(lista_);
    elegidoFila_ = new QWidget(this);
    auto* deElegido = new QHBoxLayout(elegidoFila_);
    deElegido->setContentsMargins(0, 0, 0, 0);
    deElegido->setSpacing(8);
    marcaElegido_ = new QLabel(elegidoFila_);
    deElegido->addWidget(marcaElegido_, 0, Qt::AlignTop);
    elegidoLinea_ = rotulo(QString(), elegidoFila_, "bien");
    elegidoLinea_->setObjectName(QStringLiteral("cobrar-elegido"));
    deElegido->addWidget(elegidoLinea_, 1);
    columna->addWidget(elegidoFila_);

    nombre_ = campoDeCobrar(QStringLiteral("Nombre"), QStringLiteral("cobrar-cliente-nombre"), this,
                            columna);
    nombre_->setMaxLength(80);
    nombre_->setText(datos_.nombre.value_or(QString()));
    telefono_ = campoDeCobrar(QStringLiteral("Teléfono"), QStringLiteral("cobrar-cliente-telefono"),
                              this, columna);
    telefono_->setMaxLength(20);
    telefono_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    telefono_->setText(datos_.telefono.value_or(QString()));
    columna->addWidget(notaPequena(
        QStringLiteral("Para mandarle el recibo por WhatsApp y verlo en Clientes."), this));
    cedula_ = campoDeCobrar(QStringLiteral("Cédula o RUC (opcional)"),
                            QStringLiteral("cobrar-cliente-cedula"), this, columna);
    cedula_->setMaxLength(20);
    errorDeCedula_ = lineaDeError(this);
    errorDeCedula_->setObjectName(QStringLiteral("cobrar-cliente-cedula-error"));
    columna->addWidget(errorDeCedula_);
    // The first edit after a failed check removes the error; the check itself runs again only in
    // confirmar. Without an error there is nothing to repaint.
    connect(cedula_, &QLineEdit::textChanged, this, [this] {
        if (errorCedula_) {
            errorCedula_.reset();
            pintar();
        }
    });
    columna->addWidget(notaPequena(
        QStringLiteral("Con el teléfono, se guarda en su ficha para encontrarlo la próxima vez."),
        this));
    // These come last because between them they touch nearly every widget made above. The confirm
    // button is not known yet, so usar paints again once it is.
    pintar();
    pintarEncontrados();
}

// Return is the main key and Enter the one on the keypad, so both are swallowed. Other events go
// on to the base class and reach the field as usual.
bool DialogoCobrar::eventFilter(QObject* vigilado, QEvent* evento) {
    if (vigilado == buscar_ && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            return true;
        }
    }
    return QWidget::eventFilter(vigilado, evento);
}

// Call it once, after construction: a second call would add another connection and one click would
// confirm twice. The button lives outside this widget, and the pintar at the end gives it its
// right enabled state before the first input.
void DialogoCobrar::usar(QPushButton* confirmar, std::function<void(Cobro)> terminar) {
    confirmar_ = confirmar;
    terminar_ = std::move(terminar);
    connect(confirmar_, &QPushButton::clicked, this, &DialogoCobrar::confirmar);
    pintar();
}

// The pending search is cancelled before anything else, so a short text cannot be followed by a
// late query. Below two characters after trimming, the rows and the notice go at once. A search
// already under way is not stopped; buscarYa discards its answer because the text no longer
// matches.
void DialogoCobrar::alBuscar(const QString& texto) {
    espera_.cancel();
    const QString buscado = texto.trimmed();
    if (buscado.size() < 2) {
        encontrados_.clear();
        avisoBusqueda_.reset();
        pintarEncontrados();
        return;
    }
    espera_ = reloj_.singleShot(kPausaDeCobrar, this, [this, buscado] { buscarYa(buscado); });
}

// Takes the text by value because the coroutine outlives the timer callback that starts it.
// Searches may overlap, so two separate checks follow the wait: the text decides whether the
// answer is shown, and the turn decides whether the busy bar stops.
QCoro::Task<void> DialogoCobrar::buscarYa(QString texto) {
    // The dialog can be destroyed during the wait. The pointer then reads null, and no member may
    // be touched after that.
    const QPointer<DialogoCobrar> vivo(this);
    const int turno = ++busquedas_;
    buscando_ = true;
    pintar();
    // A copy: the operation must outlive the dialog while it runs.
    const BuscarClientes clientes = clientes_;
    std::vector<ClienteTienda> hallados;
    bool fallo = false;
    try {
        std::vector<ClienteTienda> respuesta = co_await clientes(texto);
        hallados = std::move(respuesta);
    } catch (const std::exception&) {
        fallo = true;
    }
    if (!vivo) {
        co_return;
    }
    // An answer, and a failure too, counts only for the text still in the field.
    if (texto == buscar_->text().trimmed()) {
        if (fallo) {
            encontrados_.clear();
            avisoBusqueda_ =
                QStringLiteral("Sin conexión no se puede buscar: escribe sus datos abajo.");
        } else {
            // At most five rows are shown; an answer with 12 customers keeps the first 5 in the
            // order received.
            if (hallados.size() > 5) {
                hallados.resize(5);
            }
            encontrados_ = std::move(hallados);
            if (encontrados_.empty()) {
                avisoBusqueda_ = QStringLiteral("Nadie con «") + texto +
                                 QStringLiteral("». Escribe sus datos abajo.");
            } else {
                avisoBusqueda_.reset();
            }
        }
        pintarEncontrados();
    }
    // Only the newest search may stop the busy bar. If search 1 ends while search 2 is running, 1
    // differs from `busquedas_` (2) and the bar stays.
    if (turno == busquedas_) {
        buscando_ = false;
    }
    pintar();
}

// Overwrites all three customer fields, emptying the ones this customer lacks, so nothing of an
// earlier customer is mixed in. confirmar reads the fields and not `elegido_`, so later edits by
// hand are what the sale gets.
void DialogoCobrar::elegir(const ClienteTienda& cliente) {
    elegido_ = cliente;
    nombre_->setText(cliente.nombre.value_or(QString()));
    telefono_->setText(cliente.telefono);
    cedula_->setText(cliente.identificacion.value_or(QString()));
    errorCedula_.reset();
    espera_.cancel();
    // With signals blocked, clearing the field does not call alBuscar; the wait, the rows and the
    // notice are reset by hand around it. An answer still on its way is dropped too, as the field
    // is now empty.
    buscar_->blockSignals(true);
    buscar_->clear();
    buscar_->blockSignals(false);
    encontrados_.clear();
    avisoBusqueda_.reset();
    pintarEncontrados();
    pintar();
}

// Checks the identification first; a problem is shown under its field and the sheet stays open
// with nothing handed over.
void DialogoCobrar::confirmar() {
    const QString cedula = cedula_->text();
    if (const std::optional<QString> problema = identificacion::problemaDeIdentificacion(cedula)) {
        errorCedula_ = problema;
        pintar();
        return;
    }
    Cobro cobro;
    cobro.formaPago = forma_;
    // The received amount counts only for cash. One typed before switching to another form of
    // payment stays in the hidden field and is not sent.
    if (forma_ == u"efectivo") {
        cobro.recibido = plataRecibida(recibe_->text());
    }
    cobro.nombre = recortadoONada(nombre_);
    cobro.telefono = recortadoONada(telefono_);
    if (!cedula.trimmed().isEmpty()) {
        cobro.identificacion = identificacion::limpiarIdentificacion(cedula);
    }
    // Calling an empty std::function throws, and `terminar_` is empty until usar has set it.
    if (terminar_) {
        terminar_(std::move(cobro));
    }
}

// Derives the widgets' state from the fields and from the amount typed, so it can be called at any
// time after construction and as often as needed. Whoever changes `forma_`, `buscando_`,
// `elegido_` or `errorCedula_` has to call it afterwards. The search rows are left to
// pintarEncontrados.
void DialogoCobrar::pintar() {
    const bool enEfectivo = forma_ == u"efectivo";
    efectivo_->setVisible(enEfectivo);
    const std::optional<double> vuelto = vueltoDe(recibe_->text(), datos_.total);
    const std::optional<LineaDeVuelto> linea = lineaDeVuelto(forma_, vuelto, datos_.conCupon);
    vuelto_->setVisible(linea.has_value());
    vuelto_->setText(linea ? linea->texto : QString());
    // An invalid QVariant removes the dynamic property, which takes the line back to its normal
    // look once the money suffices.
    vuelto_->setProperty("rol", linea && linea->falta ? QStringLiteral("error") : QVariant());
    // Qt does not apply style sheet rules again when a dynamic property changes, so the label is
    // unpolished and polished by hand.
    vuelto_->style()->unpolish(vuelto_);
    vuelto_->style()->polish(vuelto_);
    // Null during the constructor's own call, before usar has handed over the button.
    if (confirmar_) {
        confirmar_->setEnabled(!faltaPlata(forma_, vuelto, datos_.conCupon));
    }
    giro_->setVisible(buscando_);
    mostrarError(errorDeCedula_, cedula_, errorCedula_);
    elegidoFila_->setVisible(elegido_.has_value());
    if (elegido_) {
        elegidoLinea_->setText(QStringLiteral("Cliente de la tienda: ") +
                               nombreMostrado(*elegido_));
        // The mark in the green the style sheet gives the line.
        elegidoLinea_->ensurePolished();
        marcaElegido_->setPixmap(
            icono(Icono::checkCirculo, elegidoLinea_->palette().color(QPalette::WindowText))
                .pixmap(18, 18));
    }
    updateGeometry();
}

// Rebuilds the rows from scratch out of `encontrados_` and `avisoBusqueda_`, so both have to be
// set before the call.
void DialogoCobrar::pintarEncontrados() {
    aviso_->setVisible(avisoBusqueda_.has_value());
    aviso_->setText(avisoBusqueda_.value_or(QString()));
    // takeAt hands over the layout item, and deleting that leaves its widget alive. The widget
    // goes through retirar instead of a direct delete because elegir gets here from the click of
    // one of these very rows.
    while (QLayoutItem* item = filas_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        delete item;
    }
    const AppTheme& tema = AppTheme::of(this);
    for (const ClienteTienda& c : encontrados_) {
        QPushButton* fila =
            renglonPulsable(QStringLiteral("cobrar-encontrado-") + c.numero, lista_);
        auto* dentro = new QHBoxLayout(fila);
        dentro->setContentsMargins(8, 6, 8, 6);
        dentro->setSpacing(12);
        // A QPushButton takes its size hint from its own text and icon, not from a layout inside
        // it. This constraint gives the row the minimum size its contents need.
        dentro->setSizeConstraint(QLayout::SetMinimumSize);
        const QString mostrado = nombreMostrado(c);
        // A customer with neither name nor phone gets "?"; "ana" gives "A".
        const QString inicial =
            mostrado.isEmpty() ? QStringLiteral("?") : mostrado.left(1).toUpper();
        auto* avatar = new QLabel(fila);
        avatar->setFixedSize(kAvatarDeCliente, kAvatarDeCliente);
        // Avatar and texts let the mouse through, so the whole row acts as a single button.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setPixmap(circuloTenido(
            fila, kAvatarDeCliente, [inicial, color = tema.primary](QPainter& p, const QRectF& r) {
                p.setPen(color);
                p.drawText(r, Qt::AlignCenter, inicial);
            }));
        dentro->addWidget(avatar, 0, Qt::AlignVCenter);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* titulo = new TituloRecortado(mostrado, fila);
        titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
        textos->addWidget(titulo);
        auto* segunda = new TituloRecortado(segundaLineaDeCliente(c), fila);
        segunda->setProperty("rol", QStringLiteral("apagado"));
        segunda->setAttribute(Qt::WA_TransparentForMouseEvents);
        textos->addWidget(segunda);
        dentro->addLayout(textos, 1);
        // The row holds its own copy of the customer: elegir empties `encontrados_` while it runs,
        // and a reference into that list would dangle.
        connect(fila, &QPushButton::clicked, this, [this, c] { elegir(c); });
        filas_->addWidget(fila);
    }
    lista_->setVisible(!encontrados_.empty());
    updateGeometry();
}

QCoro::Task<std::optional<Cobro>> DialogoCobrar::pedir(QWidget* sobre, DatosDelCobro datos,
                                                       BuscarClientes clientes, Clock& reloj) {
    // Read before `datos` is moved into the dialog below.
    const double total = datos.total;
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Cobrar ") + dolares(total));
    auto* dialogo = new DialogoCobrar(std::move(datos), std::move(clientes), reloj, nullptr);
    dialogo->setMinimumWidth(0);
    auto* cuerpo = new DesplazableAMedida(dialogo, h.raiz);
    cuerpo->setObjectName(QStringLiteral("cobrar-columna"));
    h.columna->addWidget(cuerpo, 1);
    QPushButton* volver =
        h.boton(QStringLiteral("Volver"), QStringLiteral("cobrar-volver"), "text");
    QPushButton* confirmar =
        h.boton(QStringLiteral("Confirmar venta"), QStringLiteral("cobrar-confirmar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("cobrar"), kAnchoDeCobrar + 48);
    // Read once accepted: the sheet and its content go when it finishes.
    auto resultado = std::make_shared<std::optional<Cobro>>();
    // The result is stored before accept, since closing the sheet is what lets the awaiting code
    // go on and read it. The pointer is shared because the callback and this coroutine both hold
    // it.
    dialogo->usar(confirmar, [hoja, resultado](Cobro c) {
        *resultado = std::move(c);
        hoja->accept();
    });
    QObject::connect(volver, &QPushButton::clicked, hoja, &QDialog::reject);
    // The sheet is opened here but awaited only after the focus is set. Awaiting at once would put
    // off the focus until the sheet had closed.
    QCoro::Task<int> fin = hoja->abrir();
    dialogo->recibe()->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    // "Volver" rejects the sheet; that and any other close without accept give none.
    co_return cierre == QDialog::Accepted ? *resultado : std::nullopt;
}
