/*
 * Runs the point-of-sale screen: a searchable grid of products, the ticket beside it or in a
 * sheet, and the checkout with its receipt. CajaProvider holds the register, the search and the
 * ticket; user actions change it, and its signals repaint the catalogue, the ticket panel and the
 * layout. Work that waits for a dialog or the server runs in detached coroutines. Each one that
 * touches the screen after a wait keeps a copy of the shared flag vivo_, cleared by the
 * destructor, and checks it first. Data needed across a wait is copied beforehand, because a
 * reload can replace the register meanwhile.
 */
#include "presentation/screens/tienda/vender_screen.h"

#include "core/archivos/guardar_archivo.h"
#include "core/errors/api_exception.h"
#include "core/navegador/abrir_whatsapp.h"
#include "core/network/api_client.h"
#include "core/network/imagen_de_red.h"
#include "core/pdf/recibo_pdf.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "core/utils/recursos.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/screens/tienda/caja/dialogo_cobrar.h"
#include "presentation/screens/tienda/caja/dialogo_descuento.h"
#include "presentation/screens/tienda/caja/sin_internet.h"
#include "presentation/screens/tienda/caja/ventas_de_hoy.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_desplazable.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kAnchoDelPanel = 380;
// From this width the ticket sits beside the grid; below it the ticket moves to a sheet opened
// from the bottom bar.
constexpr int kAnchoParaPanel = 900;
constexpr int kTarjetaMaxima = 170;
constexpr int kHuecoDeTarjetas = 10;
// Width divided by height, so the height comes from dividing: a tile 146 wide is 202 high once the
// fraction is cut.
constexpr double kProporcionDeTarjeta = 0.72;
constexpr qint64 kLimiteDeFotoDeCaja = 4 * 1024 * 1024;

// Moves the task into a small coroutine that awaits it, so that signal handlers, which cannot
// wait, can start one and return. No caller learns when it ends, so the task has to report its own
// failures.
void soltarTareaDeCaja(QCoro::Task<void> tarea) {
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        co_await t;
    }(std::move(tarea));
}

QString mensajeDeApi(const ApiException& e) {
    return e.firstError().value_or(e.message());
}

// The model is held by a QPointer because the grid may be gone when the download ends. The id and
// address are taken by value, since the coroutine outlives the loop that started it. A null image
// is dropped, so the tile keeps its letter.
QCoro::Task<void> traerFotoDeCaja(QPointer<ProductosDeCajaModel> modelo, QNetworkAccessManager& red,
                                  QString id, QUrl url) {
    QImage imagen = co_await traerImagen(red, url, kLimiteDeFotoDeCaja);
    if (modelo && !imagen.isNull()) {
        modelo->ponerFoto(id, std::move(imagen));
    }
}

// Retires every piece of a layout, those of its inner rows too, and drops the rows.
void vaciarColumnaDelTicket(QLayout* layout) {
    // takeAt hands the item over to the caller, hence the delete. Deleting a widget's item leaves
    // the widget alive, so the widget is retired separately; for an inner row the item is the
    // layout itself and must be emptied first.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            retirar(w);
        } else if (QLayout* l = item->layout()) {
            vaciarColumnaDelTicket(l);
        }
        delete item;
    }
}

}  // namespace

// ---- grid ----

ProductosDeCajaModel::ProductosDeCajaModel(const CajaProvider& caja, QObject* parent)
    : QAbstractListModel(parent), caja_(caja) {}

// Takes the filtered products again inside a model reset, so the view drops its old indexes. The
// rows are pointers rather than copies, so this has to run whenever the provider's list changes.
void ProductosDeCajaModel::refrescar() {
    beginResetModel();
    filas_ = caja_.filtrados();
    endResetModel();
}

// Gives null for a row out of range, which lets data and the delegate deal with a stale index by
// doing nothing.
const ProductoCaja* ProductosDeCajaModel::producto(int fila) const {
    return fila >= 0 && fila < static_cast<int>(filas_.size()) ? filas_[fila] : nullptr;
}

const QImage* ProductosDeCajaModel::foto(const QString& id) const {
    const auto it = fotos_.find(id);
    return it == fotos_.end() || it->second.isNull() ? nullptr : &it->second;
}

// Photos are stored by product id, apart from the rows, so they survive searches and resets. One
// that arrives for a product hidden by the filter is kept and shows when its row returns.
void ProductosDeCajaModel::ponerFoto(const QString& id, QImage imagen) {
    fotos_[id] = std::move(imagen);
    for (int i = 0; i < static_cast<int>(filas_.size()); ++i) {
        if (filas_[i]->id == id) {
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

int ProductosDeCajaModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(filas_.size());
}

QVariant ProductosDeCajaModel::data(const QModelIndex& index, int role) const {
    const ProductoCaja* p = producto(index.row());
    if (!p) {
        return {};
    }
    // Clicks carry this id instead of the row number, because a row stands for another product as
    // soon as the filter changes.
    if (role == IdRol) {
        return p->id;
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return p->nombre;
    }
    return {};
}

TarjetaDeCajaDelegate::TarjetaDeCajaDelegate(const CajaProvider& caja,
                                             const ProductosDeCajaModel& modelo, QObject* parent)
    : QStyledItemDelegate(parent), caja_(caja), modelo_(modelo) {}

// The width comes from colocar through setAncho, so all tiles share one size, as the view's
// uniform item sizes require.
QSize TarjetaDeCajaDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {ancho_, static_cast<int>(ancho_ / kProporcionDeTarjeta)};
}

// Draws the tile from top to bottom: frame, photo or letter, two lines of name, price and stock.
// The text heights are reserved first and the photo takes what is left. The outer save and restore
// keep the opacity and fonts from leaking into the next tile.
void TarjetaDeCajaDelegate::paint(QPainter* pintor, const QStyleOptionViewItem& opcion,
                                  const QModelIndex& index) const {
    const ProductoCaja* p = modelo_.producto(index.row());
    if (!p) {
        return;
    }
    const AppTheme& tema = AppTheme::of(qobject_cast<const QWidget*>(opcion.widget));
    const bool agotado = caja_.agotado(*p);
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the whole tile fades, photo included. elegirYAgregar
    // refuses the same products when clicked.
    if (agotado) {
        pintor->setOpacity(0.45);
    }
    // A line one pixel wide is centred on its path; half a pixel inwards keeps all of it inside
    // the tile instead of being cut at the edge.
    const QRectF caja = QRectF(opcion.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath borde;
    borde.addRoundedRect(caja, 12, 12);
    pintor->fillPath(borde, tema.surface);
    pintor->setPen(QPen((opcion.state & QStyle::State_HasFocus) ? tema.primary : tema.line, 1));
    pintor->drawPath(borde);

    const int margen = 8;
    const QRect interior = opcion.rect.adjusted(margen, margen, -margen, -margen);
    const QFont base = opcion.font;
    const QFont fNombre = tema.textStyle(TextStyle::bodyMedium, base);
    const QFont fPrecio = tema.textStyle(TextStyle::labelLarge, base);
    const QFont fStock = tema.textStyle(TextStyle::bodySmall, base);
    const QFontMetrics mNombre(fNombre), mPrecio(fPrecio), mStock(fStock);
    // The final 8 is the sum of the gaps used below: 6 between photo and name, and 2 between name
    // and price. Changing one of them means changing this too.
    const int altoTextos =
        mNombre.lineSpacing() * 2 + mPrecio.lineSpacing() + mStock.lineSpacing() + 8;
    // The photo keeps at least 24 pixels of height, even when large fonts leave less than that.
    const QRect foto(interior.left(), interior.top(), interior.width(),
                     std::max(24, interior.height() - altoTextos));
    QPainterPath marco;
    marco.addRoundedRect(foto, 8, 8);
    // A second save confines the rounded clip to the photo; without its restore the texts below
    // would be clipped away.
    pintor->save();
    pintor->setClipPath(marco);
    if (const QImage* imagen = modelo_.foto(p->id)) {
        // Scales until the photo covers the frame, then cuts the centre. A 400×200 image in a
        // 130×100 frame becomes 200×100, and the drawing starts 35 pixels in from its left.
        const QImage ajustada =
            imagen->scaled(foto.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        pintor->drawImage(
            foto, ajustada,
            QRect((ajustada.width() - foto.width()) / 2, (ajustada.height() - foto.height()) / 2,
                  foto.width(), foto.height()));
    } else {
        pintor->fillRect(foto, tema.inputFill);
        QFont letra = base;
        // The letter takes half the height of the frame, 50 pixels in one of 100, but no fewer
        // than 16.
        letra.setPixelSize(std::max(16, foto.height() / 2));
        letra.setWeight(QFont::DemiBold);
        pintor->setFont(letra);
        pintor->setPen(tema.onSurfaceVariant);
        pintor->drawText(foto, Qt::AlignCenter, p->nombre.left(1).toUpper());
    }
    pintor->restore();

    int y = foto.bottom() + 6;
    pintor->setFont(fNombre);
    pintor->setPen(tema.onSurface);
    // Two lines at most, the second cut with an ellipsis.
    QString resto = p->nombre;
    for (int linea = 0; linea < 2 && !resto.isEmpty(); ++linea) {
        QString texto = resto;
        // Only the first line is cut by hand; it shrinks one character at a time until it fits. A
        // name that already fits goes to the other branch, which empties the rest and so ends the
        // loop.
        if (linea == 0 && mNombre.horizontalAdvance(resto) > interior.width()) {
            int corte = resto.size();
            while (corte > 1 && mNombre.horizontalAdvance(resto.left(corte)) > interior.width()) {
                --corte;
            }
            const int espacio = resto.left(corte).lastIndexOf(QLatin1Char(' '));
            // Steps back to the last space so that no word is split. A single long word has none
            // and is cut where it stops fitting; position 0 is ruled out because it would leave an
            // empty line.
            if (espacio > 0) {
                corte = espacio;
            }
            texto = resto.left(corte);
            resto = resto.mid(corte).trimmed();
        } else {
            texto = mNombre.elidedText(resto, Qt::ElideRight, interior.width());
            resto.clear();
        }
        pintor->drawText(QRect(interior.left(), y, interior.width(), mNombre.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, texto);
        y += mNombre.lineSpacing();
    }
    // Recomputed from the photo as if the name had two lines, so prices and stock line up across
    // tiles with short and long names.
    y = foto.bottom() + 6 + mNombre.lineSpacing() * 2 + 2;
    pintor->setFont(fPrecio);
    pintor->setPen(tema.onSurface);
    const QString precio = CajaProvider::lineaDePrecio(*p);
    const QRect filaPrecio(interior.left(), y, interior.width(), mPrecio.lineSpacing());
    pintor->drawText(filaPrecio, Qt::AlignLeft | Qt::AlignVCenter,
                     mPrecio.elidedText(precio, Qt::ElideRight, interior.width()));
    if (const std::optional<QString> antes = CajaProvider::precioTachado(*p)) {
        QFont tachada = fStock;
        tachada.setStrikeOut(true);
        pintor->setFont(tachada);
        pintor->setPen(tema.onSurfaceVariant);
        // The old price starts 6 pixels after the measured end of the current one and gets only
        // the width that remains in the tile.
        const int x = interior.left() + mPrecio.horizontalAdvance(precio) + 6;
        pintor->drawText(QRect(x, y, interior.right() - x, mPrecio.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, *antes);
    }
    y += mPrecio.lineSpacing();
    pintor->setFont(fStock);
    pintor->setPen(agotado ? tema.error : tema.onSurfaceVariant);
    pintor->drawText(QRect(interior.left(), y, interior.width(), mStock.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     mStock.elidedText(caja_.lineaDeStock(*p), Qt::ElideRight, interior.width()));
    pintor->restore();
}

// ---- ticket panel ----

PanelTicket::PanelTicket(CajaProvider& caja, Acciones acciones, QWidget* parent)
    : QWidget(parent), caja_(caja), acciones_(std::move(acciones)) {
    setObjectName(QStringLiteral("ticket-panel"));
    auto* fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(16, 12, 16, 16);
    auto* lienzo = new QWidget(this);
    columna_ = new QVBoxLayout(lienzo);
    columna_->setContentsMargins(0, 0, 0, 0);
    fuera->addWidget(lienzo);
    // Every change of the ticket redraws the whole panel, so code that edits the ticket must call
    // avisar afterwards or the change stays unseen.
    connect(&caja_.ticket(), &Ticket::changed, this, [this] { pintar(); });
    // A search or a reload leaves the lines as they are: only the charge button follows the
    // checkout under way.
    connect(&caja_, &CajaProvider::changed, this, [this] {
        if (cobrar_) {
            cobrar_->setEnabled(!caja_.ticket().lineas.empty() && !caja_.cobrando());
        }
    });
    pintar();
}

// Throws away all the pieces and builds them again from the ticket. Nothing may be kept in these
// widgets, and pointers to them are stale afterwards, except cobrar_, which is set again each
// time.
void PanelTicket::pintar() {
    vaciarColumnaDelTicket(columna_);
    const Ticket& t = caja_.ticket();
    QWidget* lienzo = columna_->parentWidget();
    const AppTheme& tema = AppTheme::of(this);

    auto* cabeza = new QWidget(lienzo);
    auto* filaCabeza = new QHBoxLayout(cabeza);
    filaCabeza->setContentsMargins(0, 0, 0, 0);
    QLabel* titulo = tituloDeTarjeta(QStringLiteral("Ticket"), cabeza);
    filaCabeza->addWidget(titulo, 1);
    if (!t.lineas.empty()) {
        auto* vaciar = new QPushButton(QStringLiteral("Vaciar"), cabeza);
        vaciar->setObjectName(QStringLiteral("ticket-vaciar"));
        vaciar->setProperty("variante", QStringLiteral("text"));
        connect(vaciar, &QPushButton::clicked, this, [this] {
            // avisar redraws the panel, and with it this very button, while its click is still
            // being handled. That is why old pieces go through retirar instead of a direct delete.
            caja_.ticket().vaciar();
            caja_.ticket().avisar();
        });
        filaCabeza->addWidget(vaciar);
    }
    columna_->addWidget(cabeza);

    if (t.lineas.empty()) {
        QLabel* vacio = rotulo(QStringLiteral("Toca un producto, o escribe o escanea su código."),
                               lienzo, "apagado");
        vacio->setAlignment(Qt::AlignCenter);
        columna_->addWidget(vacio, 1);
    } else {
        auto* lista = new QScrollArea(lienzo);
        lista->setObjectName(QStringLiteral("ticket-lineas"));
        lista->setWidgetResizable(true);
        lista->setFrameShape(QFrame::NoFrame);
        lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* filas = new QWidget(lista);
        auto* col = new QVBoxLayout(filas);
        col->setContentsMargins(0, 0, 0, 0);
        for (std::size_t i = 0; i < t.lineas.size(); ++i) {
            const LineaDeTicket& l = t.lineas[i];
            // The handlers of a line hold its key, not its position or address, since other
            // changes can move or remove lines. Each click looks the line up again.
            const QString clave = l.clave();
            auto* fila = new QWidget(filas);
            fila->setObjectName(QStringLiteral("ticket-linea-") + clave);
            auto* h = new QHBoxLayout(fila);
            h->setContentsMargins(0, 4, 0, 4);
            auto* nombres = new QVBoxLayout;
            nombres->setSpacing(0);
            QLabel* nombre =
                rotulo(nombreDeLinea(l.producto, l.variante ? &*l.variante : nullptr), fila);
            nombres->addWidget(nombre);
            QLabel* cu = notaPequena(dolares(l.precioUnitario()) + QStringLiteral(" c/u"), fila);
            nombres->addWidget(cu);
            h->addLayout(nombres, 1);
            // With a single unit left the button turns into a bin, matching the handler, which
            // removes the line instead of lowering it to zero.
            QToolButton* menos = botonDeIcono(
                l.cantidad > 1 ? Icono::quitarContorno : Icono::papelera,
                l.cantidad > 1 ? QStringLiteral("Uno menos") : QStringLiteral("Quitar"),
                QStringLiteral("ticket-menos-") + clave, fila);
            connect(menos, &QToolButton::clicked, this, [this, clave] {
                Ticket& tk = caja_.ticket();
                auto it = std::find_if(tk.lineas.begin(), tk.lineas.end(),
                                       [&](const LineaDeTicket& x) { return x.clave() == clave; });
                // If the line has already gone from the ticket, the click does nothing.
                if (it == tk.lineas.end()) {
                    return;
                }
                if (it->cantidad > 1) {
                    --it->cantidad;
                } else {
                    tk.lineas.erase(it);
                }
                tk.avisar();
            });
            h->addWidget(menos);
            QLabel* cantidad = textoPlano(QString::number(l.cantidad), fila);
            cantidad->setObjectName(QStringLiteral("ticket-cantidad-") + clave);
            cantidad->setAlignment(Qt::AlignCenter);
            cantidad->setMinimumWidth(24);
            h->addWidget(cantidad);
            QToolButton* mas = botonDeIcono(Icono::masContorno, QStringLiteral("Uno más"),
                                            QStringLiteral("ticket-mas-") + clave, fila);
            connect(mas, &QToolButton::clicked, this, [this, clave] {
                for (const LineaDeTicket& x : caja_.ticket().lineas) {
                    if (x.clave() == clave) {
                        // Copied first, because adding may change the vector that is being walked
                        // and x refers into it. The loop is left at once for the same reason.
                        const LineaDeTicket copia = x;
                        acciones_.mas(copia);
                        return;
                    }
                }
            });
            h->addWidget(mas);
            QLabel* monto = textoPlano(
                dolares(SumaDeDinero().sumar(l.precioUnitario(), l.cantidad).total().enDolares()),
                fila);
            monto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            monto->setMinimumWidth(64);
            h->addWidget(monto);
            col->addWidget(fila);
        }
        col->addStretch(1);
        lista->setWidget(filas);
        columna_->addWidget(lista, 1);
    }
    columna_->addWidget(lineaDivisoria(lienzo));

    // The combos are worked out from the current lines on each redraw, so they need no clearing
    // when a line changes.
    const ResultadoCombos combos = t.conCombos();
    for (std::size_t i = 0; i < combos.combos.size(); ++i) {
        const ComboAplicado& c = combos.combos[i];
        auto* fila = new QWidget(lienzo);
        fila->setObjectName(QStringLiteral("ticket-combo-") + QString::number(i));
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        auto* regalo = new QLabel(fila);
        regalo->setPixmap(icono(Icono::bolsa, tema.secondary).pixmap(18, 18));
        h->addWidget(regalo);
        QString texto = QStringLiteral("Combo ") + c.nombre;
        // The count is shown from the second time on: a combo applied twice reads "(×2)", one
        // applied once carries no number.
        if (c.veces >= 2) {
            texto += QStringLiteral(" (×") + QString::number(c.veces) + QLatin1Char(')');
        }
        h->addWidget(rotulo(texto, fila, "bien"), 1);
        QLabel* ahorro = rotulo(QStringLiteral("−") + dolares(c.ahorro), fila, "bien");
        QFont f = ahorro->font();
        f.setWeight(QFont::DemiBold);
        ahorro->setFont(f);
        h->addWidget(ahorro);
        columna_->addWidget(fila);
    }

    // The register supplies the word used for partners. Until it is loaded there is none, and
    // "socio" stands in.
    const QString palabra = caja_.caja() ? caja_.caja()->sociosPalabra : QStringLiteral("socio");
    if (!t.socia) {
        // An empty callback means the register has no partner list, and then the button is not
        // offered at all.
        if (acciones_.socia) {
            auto* elegir = new QPushButton(QStringLiteral("Precio de ") + palabra, lienzo);
            elegir->setObjectName(QStringLiteral("ticket-socia-elegir"));
            elegir->setProperty("variante", QStringLiteral("text"));
            elegir->setIcon(icono(Icono::corazon, tema.primary, TrazoDeIcono::contorno));
            connect(elegir, &QPushButton::clicked, this, [this] { acciones_.socia(); });
            columna_->addWidget(elegir, 0, Qt::AlignLeft);
        }
    } else {
        auto* fila = new QWidget(lienzo);
        fila->setObjectName(QStringLiteral("ticket-socia"));
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        auto* corazon = new QLabel(fila);
        corazon->setPixmap(icono(Icono::corazon, tema.primary).pixmap(18, 18));
        h->addWidget(corazon);
        h->addWidget(rotulo(QStringLiteral("Precio de ") + palabra + QStringLiteral(": ") +
                                t.socia->nombre.value_or(t.socia->telefono),
                            fila),
                     1);
        QToolButton* quitar =
            botonDeIcono(Icono::cerrar, QStringLiteral("Quitar el precio de ") + palabra,
                         QStringLiteral("ticket-socia-quitar"), fila);
        connect(quitar, &QToolButton::clicked, this, [this] {
            caja_.ticket().ponerSocia(std::nullopt);
            caja_.ticket().avisar();
        });
        h->addWidget(quitar);
        columna_->addWidget(fila);
    }

    QString etiqueta = QStringLiteral("Descuento o cupón");
    // A coupon is looked at first. VenderScreen::descuento keeps only one of the two, clearing the
    // manual discount when a coupon is chosen and the other way round.
    if (t.cupon) {
        etiqueta = QStringLiteral("Cupón ") + *t.cupon + QStringLiteral(" (se aplica al cobrar)");
    } else if (t.descuentoManual) {
        etiqueta = QStringLiteral("Descuento: −") + dolares(t.descuento());
    }
    auto* descuento = new QPushButton(textoDeBoton(etiqueta), lienzo);
    descuento->setObjectName(QStringLiteral("ticket-descuento"));
    descuento->setProperty("variante", QStringLiteral("text"));
    descuento->setIcon(icono(Icono::etiqueta, tema.primary));
    descuento->setEnabled(!t.lineas.empty());
    connect(descuento, &QPushButton::clicked, this, [this] { acciones_.descuento(); });
    columna_->addWidget(descuento, 0, Qt::AlignLeft);

    auto* filaTotal = new QHBoxLayout;
    filaTotal->addWidget(textoPlano(QStringLiteral("Total"), lienzo), 1);
    QLabel* total = textoPlano(dolares(t.total()), lienzo);
    total->setObjectName(QStringLiteral("ticket-total"));
    total->setFont(tema.textStyle(TextStyle::headlineSmall, total->font()));
    filaTotal->addWidget(total);
    columna_->addLayout(filaTotal);

    auto* cobrar = new QPushButton(QStringLiteral("Cobrar ") + dolares(t.total()), lienzo);
    cobrar->setObjectName(QStringLiteral("ticket-cobrar"));
    cobrar->setProperty("variante", QStringLiteral("filled"));
    cobrar->setIcon(icono(Icono::caja, tema.onPrimary));
    cobrar->setMinimumHeight(52);
    // The same condition is repeated in the handler of CajaProvider::changed, which updates this
    // button without a redraw; the two must stay equal.
    cobrar->setEnabled(!t.lineas.empty() && !caja_.cobrando());
    // Points the member at the new button, so that the provider's handler does not act on one that
    // was just retired.
    cobrar_ = cobrar;
    connect(cobrar, &QPushButton::clicked, this, [this] { acciones_.cobrar(); });
    columna_->addWidget(cobrar);
}

// ---- screen ----

VenderScreen::VenderScreen(Servicios servicios, QWidget* parent)
    : QWidget(parent),
      s_(servicios),
      caja_(std::make_unique<CajaProvider>(servicios.api)),
      red_(std::make_unique<QNetworkAccessManager>()) {
    setObjectName(QStringLiteral("vender-screen"));
    setProperty("rol", QStringLiteral("pagina"));
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    pila_ = new QStackedWidget(this);
    col->addWidget(pila_);

    listo_ = new QWidget(pila_);
    auto* listoCol = new QVBoxLayout(listo_);
    listoCol->setContentsMargins(0, 0, 0, 0);
    listoCol->setSpacing(0);
    auto* arriba = new QWidget(listo_);
    fila_ = new QHBoxLayout(arriba);
    fila_->setContentsMargins(0, 0, 0, 0);
    fila_->setSpacing(0);
    fila_->addWidget(catalogo(), 1);
    divisor_ = new QFrame(arriba);
    divisor_->setProperty("rol", QStringLiteral("divisor"));
    divisor_->setFixedWidth(1);
    fila_->addWidget(divisor_);
    // The register is not known yet, so this first panel has no partner action. pintar replaces it
    // once, after the first load.
    panel_ = panel(arriba, {});
    panel_->setFixedWidth(kAnchoDelPanel);
    fila_->addWidget(panel_);
    listoCol->addWidget(arriba, 1);
    abrir_ = new QPushButton(listo_);
    abrir_->setObjectName(QStringLiteral("ticket-abrir"));
    abrir_->setProperty("variante", QStringLiteral("filled"));
    abrir_->setMinimumHeight(52);
    connect(abrir_, &QPushButton::clicked, this, [this] { soltarTareaDeCaja(abrirTicket()); });
    auto* barra = new QWidget(listo_);
    auto* barraFila = new QHBoxLayout(barra);
    barraFila->setContentsMargins(12, 8, 12, 8);
    barraFila->addWidget(abrir_);
    barra->setObjectName(QStringLiteral("ticket-barra"));
    listoCol->addWidget(barra);
    // The first page added to a stacked widget becomes the current one, so pintar finds listo_ in
    // front on its first run and does not mistake it for an old message to retire.
    pila_->addWidget(listo_);

    connect(caja_.get(), &CajaProvider::changed, this, [this] { pintar(); });
    // A change of the ticket only needs the layout and the bottom bar; the panel follows the
    // ticket by itself and the grid is left alone.
    connect(&caja_->ticket(), &Ticket::changed, this, [this] { colocar(); });
    pintar();
    soltarTareaDeCaja(caja_->cargar());
}

// Coroutines still waiting hold their own copy of this flag. Clearing it tells them that the
// screen, and the provider it owns, can no longer be used.
VenderScreen::~VenderScreen() {
    *vivo_ = false;
}

QWidget* VenderScreen::catalogo() {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("caja-catalogo"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(24, 16, 24, 0);
    col->setSpacing(10);

    codigo_ = new QLineEdit(w);
    codigo_->setObjectName(QStringLiteral("caja-codigo"));
    codigo_->setPlaceholderText(QStringLiteral("Buscar, escribir o escanear el código"));
    codigo_->setClearButtonEnabled(true);
    codigo_->addAction(icono(Icono::lupa, AppTheme::of(this).onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    // Filters the grid as the user types, while Enter goes through conCodigo, which tries an exact
    // code before treating the text as a search.
    connect(codigo_, &QLineEdit::textChanged, this,
            [this](const QString& texto) { caja_->ponerBusqueda(texto); });
    connect(codigo_, &QLineEdit::returnPressed, this,
            [this] { soltarTareaDeCaja(conCodigo(codigo_->text())); });
    col->addWidget(codigo_);

    auto* chips = new FilaQueSeParte(w);
    hoy_ = new QPushButton(chips);
    hoy_->setObjectName(QStringLiteral("caja-ventas-hoy"));
    hoy_->setProperty("variante", QStringLiteral("outlined"));
    connect(hoy_, &QPushButton::clicked, this, [this] { soltarTareaDeCaja(ventasDeHoy()); });
    apartado_ = new QPushButton(chips);
    apartado_->setObjectName(QStringLiteral("caja-sin-internet"));
    apartado_->setProperty("variante", QStringLiteral("outlined"));
    apartado_->setIcon(icono(Icono::nubeApagada, AppTheme::of(this).primary));
    connect(apartado_, &QPushButton::clicked, this, [this] { soltarTareaDeCaja(sinInternet()); });
    chips->agregar(hoy_);
    chips->agregar(apartado_);
    col->addWidget(chips);

    auto* interior = new QWidget;
    filaCategorias_ = new QHBoxLayout(interior);
    filaCategorias_->setContentsMargins(0, 0, 0, 0);
    filaCategorias_->setSpacing(8);
    auto* fila = new FilaDesplazable(interior, w);
    categorias_ = fila;
    col->addWidget(fila);

    cuerpo_ = new QStackedWidget(w);
    rejilla_ = new QListView(cuerpo_);
    rejilla_->setObjectName(QStringLiteral("caja-rejilla"));
    rejilla_->setViewMode(QListView::IconMode);
    rejilla_->setResizeMode(QListView::Adjust);
    rejilla_->setMovement(QListView::Static);
    rejilla_->setUniformItemSizes(true);
    rejilla_->setSpacing(0);
    rejilla_->viewport()->setAutoFillBackground(false);
    rejilla_->setFrameShape(QFrame::NoFrame);
    rejilla_->setSelectionMode(QAbstractItemView::NoSelection);
    rejilla_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rejilla_->setMouseTracking(true);
    // The viewport also changes width when the ticket panel appears or hides, without the screen
    // being resized, so the tile size has to follow the viewport itself.
    rejilla_->viewport()->installEventFilter(this);
    // The grid is the parent of both the model and the delegate, so they go with it; downloads in
    // progress therefore hold the model through a QPointer.
    modelo_ = new ProductosDeCajaModel(*caja_, rejilla_);
    delegado_ = new TarjetaDeCajaDelegate(*caja_, *modelo_, rejilla_);
    rejilla_->setModel(modelo_);
    rejilla_->setItemDelegate(delegado_);
    connect(rejilla_, &QListView::clicked, this, [this](const QModelIndex& i) {
        soltarTareaDeCaja(elegirYAgregar(i.data(ProductosDeCajaModel::IdRol).toString()));
    });
    cuerpo_->addWidget(rejilla_);
    vacioW_ = new QWidget(cuerpo_);
    auto* vcol = new QVBoxLayout(vacioW_);
    vacio_ = rotulo(QString(), vacioW_, "apagado");
    vacio_->setObjectName(QStringLiteral("caja-vacio"));
    vacio_->setAlignment(Qt::AlignCenter);
    vcol->addWidget(vacio_, 0, Qt::AlignCenter);
    cuerpo_->addWidget(vacioW_);
    col->addWidget(cuerpo_, 1);
    return w;
}

// Joins a ticket panel to this screen's coroutines. antesDeCobrar runs before the checkout starts,
// which the sheet uses to close itself; the side panel passes none.
PanelTicket* VenderScreen::panel(QWidget* parent, std::function<void()> antesDeCobrar) {
    PanelTicket::Acciones acciones{
        .cobrar =
            [this, antesDeCobrar] {
                if (antesDeCobrar) {
                    antesDeCobrar();
                }
                soltarTareaDeCaja(cobrar());
            },
        .descuento = [this] { soltarTareaDeCaja(descuento()); },
        .mas =
            [this](const LineaDeTicket& l) {
                soltarTareaDeCaja(agregar(l.producto, l.variante ? &*l.variante : nullptr));
            },
        .socia = {}};
    if (caja_->caja() && caja_->caja()->socias) {
        acciones.socia = [this] {
            soltarTareaDeCaja(elegirSocia());
        };
    }
    return new PanelTicket(*caja_, std::move(acciones), parent);
}

// Without a register it shows a loading message or the load error; with one it shows the
// catalogue. A reload that fails keeps the catalogue on screen, because the error is looked at
// only while there is no register.
void VenderScreen::pintar() {
    const CajaProvider& c = *caja_;
    if (!c.caja()) {
        // listo_ is never treated as an old page: it is built once and must survive until the
        // register arrives. Only messages and error pages are retired.
        QWidget* viejo = pila_->currentWidget() != listo_ ? pila_->currentWidget() : nullptr;
        QWidget* nuevo = nullptr;
        if (c.errorDeCarga()) {
            nuevo = new ErrorState(
                *c.errorDeCarga(), [this] { soltarTareaDeCaja(caja_->cargar()); }, pila_);
        } else {
            QLabel* cargando = rotulo(QStringLiteral("Cargando la caja…"), pila_, "apagado");
            cargando->setObjectName(QStringLiteral("caja-cargando"));
            cargando->setAlignment(Qt::AlignCenter);
            nuevo = cargando;
        }
        // The new page is put in front before the old one is retired, so the stack does not fall
        // back to another page in between.
        pila_->addWidget(nuevo);
        pila_->setCurrentWidget(nuevo);
        if (viejo) {
            retirar(viejo);
        }
        return;
    }
    if (pila_->currentWidget() != listo_) {
        QWidget* viejo = pila_->currentWidget();
        pila_->setCurrentWidget(listo_);
        if (viejo) {
            retirar(viejo);
        }
    }
    if (!pintadoListo_) {
        pintadoListo_ = true;
        // The partner action exists only with a partner list: the panel is made once the
        // register is known.
        QWidget* arriba = panel_->parentWidget();
        PanelTicket* nuevo = panel(arriba, {});
        nuevo->setFixedWidth(kAnchoDelPanel);
        // Swapping inside the layout keeps the panel's place after the divider. Its width has to
        // be set again, as it belonged to the old widget.
        fila_->replaceWidget(panel_, nuevo);
        retirar(panel_);
        panel_ = nuevo;
        if (width() >= kAnchoParaPanel || !isVisible()) {
            codigo_->setFocus();
        }
    }
    pintarCabecera();
    // Must come before the row count is read, since the model still holds the rows of the previous
    // search until then.
    modelo_->refrescar();
    const bool hay = modelo_->rowCount() > 0;
    if (!hay) {
        // An empty register and a search without results get different texts, because only the
        // first is solved by creating products.
        vacio_->setText(c.caja()->productos.empty()
                            ? QStringLiteral("Todavía no hay productos. Créalos en Productos.")
                            : QStringLiteral("Nada con «") + c.busqueda() + QStringLiteral("»."));
    }
    cuerpo_->setCurrentWidget(hay ? static_cast<QWidget*>(rejilla_) : vacioW_);
    traerFotos();
    colocar();
}

void VenderScreen::pintarCabecera() {
    const tienda::Caja& caja = *caja_->caja();
    const ResumenDelDia resumen = ResumenDelDia::de(caja.ventas);
    hoy_->setText(QStringLiteral("Hoy: ") + QString::number(resumen.cuantas) +
                  QStringLiteral(" · ") + dolares(resumen.total));
    // Adds up units, not entries: two products with 3 and 5 units set aside show as 8.
    qint64 apartadas = 0;
    for (const ApartadoCaja& a : caja.apartados) {
        apartadas += a.cantidad;
    }
    apartado_->setText(caja.apartados.empty()
                           ? QStringLiteral("Vender sin internet")
                           : QStringLiteral("Apartado: ") + QString::number(apartadas));

    categorias_->setVisible(!caja.categorias.empty());
    while (QLayoutItem* item = filaCategorias_->takeAt(0)) {
        if (item->widget()) {
            retirar(item->widget());
        }
        delete item;
    }
    QWidget* interior = filaCategorias_->parentWidget();
    int alto = 0;
    auto chip = [&](const QString& texto, const QString& clave, bool elegido,
                    std::optional<QString> id) {
        auto* b = new QPushButton(textoDeBoton(texto), interior);
        b->setObjectName(clave);
        b->setCheckable(true);
        b->setChecked(elegido);
        b->setProperty("variante", QStringLiteral("chip"));
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (id) {
                caja_->elegirCategoria(id);
            } else if (caja_->categoria()) {
                caja_->elegirCategoria(caja_->categoria());
            } else {
                caja_->elegirCategoria(std::nullopt);
            }
        });
        filaCategorias_->addWidget(b);
        // The style has to be applied before the size is asked for; otherwise the hint could miss
        // the chip's padding and font and the row would come out too low.
        b->ensurePolished();
        alto = std::max(alto, b->sizeHint().height());
    };
    chip(QStringLiteral("Todo"), QStringLiteral("caja-cat-todo"), !caja_->categoria(),
         std::nullopt);
    for (const CategoriaCaja& cat : caja.categorias) {
        chip(cat.nombre, QStringLiteral("caja-cat-") + cat.id, caja_->categoria() == cat.id,
             cat.id);
    }
    filaCategorias_->addStretch(1);
    categorias_->setFixedHeight(alto + 4);
}

void VenderScreen::traerFotos() {
    if (!caja_->caja()) {
        return;
    }
    for (const ProductoCaja& p : caja_->caja()->productos) {
        if (!p.foto || pedidas_.contains(p.id)) {
            continue;
        }
        // Marked before the address is looked at, so each product is handled once in the life of
        // the screen, however often pintar runs. A fetch that brings no image is not repeated.
        pedidas_.insert(p.id);
        // Only an address on the server's own origin is fetched; any other keeps the letter.
        if (const std::optional<QUrl> url = enElOrigenDe(s_.api.baseUrl(), *p.foto)) {
            soltarTareaDeCaja(traerFotoDeCaja(modelo_, *red_, p.id, *url));
        }
    }
}

// Decides between side panel and bottom bar, and computes the tile size. It runs on resizes, on
// ticket changes and at the end of pintar, so it must not depend on what was shown before.
void VenderScreen::colocar() {
    const bool ancho = width() >= kAnchoParaPanel;
    ancho_ = ancho;
    divisor_->setVisible(ancho);
    panel_->setVisible(ancho);
    const Ticket& t = caja_->ticket();
    // The bar appears only on a narrow screen with something in the ticket. The parent is hidden
    // instead of the button, so its margins take no room either.
    abrir_->parentWidget()->setVisible(!ancho && !t.lineas.empty());
    abrir_->setText(QStringLiteral("Ticket (") + QString::number(t.unidades()) +
                    QStringLiteral(") · ") + dolares(t.total()));
    abrir_->setEnabled(!caja_->cobrando());
    // Once the screen is wide enough the side panel shows the ticket, so a sheet left open would
    // show it twice.
    if (ancho && hojaDelTicket_) {
        hojaDelTicket_->reject();
    }
    const int margen = width() < 700 ? 12 : 24;
    if (QLayout* l = codigo_->parentWidget()->layout()) {
        l->setContentsMargins(margen, 16, margen, 0);
    }
    // Tiles at most 170 wide, as many as fit with their gaps.
    // Room kept for the scroll bar, so that a grid that grows a bar does not lose a column.
    const int util = std::max(1, rejilla_->viewport()->width() - kHuecoDeTarjetas -
                                     rejilla_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Rounds the division up, so that columns shrink instead of passing 170. With a viewport of
    // 800 and a bar of 14, 776 are usable: 786 / 180 gives 4 and a remainder, hence 5 columns.
    const int cuantas =
        std::max(1, (util + kHuecoDeTarjetas) / (kTarjetaMaxima + kHuecoDeTarjetas) +
                        ((util + kHuecoDeTarjetas) % (kTarjetaMaxima + kHuecoDeTarjetas) ? 1 : 0));
    // Shares out the width left by the gaps: (776 - 40) / 5 is 147, less 1 gives 146. Cells of 156
    // then take 780 of the 800 available.
    const int tarjeta =
        std::min(kTarjetaMaxima, (util - (cuantas - 1) * kHuecoDeTarjetas) / cuantas - 1);
    delegado_->setAncho(std::max(80, tarjeta));
    // The cell is the tile plus its gap. It repeats the floor of 80 and the proportion used by the
    // delegate, so both have to change together.
    rejilla_->setGridSize(
        QSize(std::max(80, tarjeta) + kHuecoDeTarjetas,
              static_cast<int>(std::max(80, tarjeta) / kProporcionDeTarjeta) + kHuecoDeTarjetas));
}

bool VenderScreen::eventFilter(QObject* vigilado, QEvent* evento) {
    // Only the viewport's resize matters here. The event is passed on afterwards, so the view
    // still handles it.
    if (evento->type() == QEvent::Resize && rejilla_ && vigilado == rejilla_->viewport()) {
        colocar();
    }
    return QWidget::eventFilter(vigilado, evento);
}

void VenderScreen::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    colocar();
}

// Looks the product up by id in the current register; an id that is no longer there, or a sold-out
// product, ends without a message.
QCoro::Task<void> VenderScreen::elegirYAgregar(QString id) {
    if (!caja_->caja()) {
        co_return;
    }
    for (const ProductoCaja& p : caja_->caja()->productos) {
        if (p.id == id) {
            if (caja_->agotado(p)) {
                co_return;
            }
            // The register may be reloaded while agregar waits for the choice of a variant, which
            // would leave a reference into its list dangling.
            const ProductoCaja copia = p;
            co_await agregar(copia, nullptr);
            co_return;
        }
    }
}

QCoro::Task<void> VenderScreen::agregar(const ProductoCaja& producto, const VarianteCaja* var) {
    // The product comes by reference and the variant by pointer, and the caller may drop both at
    // the first wait. Everything needed is copied before that point.
    const std::shared_ptr<bool> vivo = vivo_;
    const ProductoCaja p = producto;
    std::optional<VarianteCaja> v = var ? std::optional<VarianteCaja>(*var) : std::nullopt;
    // A product with variants cannot be added as such: unless the caller already named one, the
    // user is asked. Closing the chooser adds nothing.
    if (!p.variantes.empty() && !v) {
        QList<Opcion> opciones;
        for (const VarianteCaja& x : p.variantes) {
            opciones.append(
                {x.id, caja_->opcionDeVariante(p, x), QStringLiteral("caja-variante-") + x.id});
        }
        const QString titulo = p.nombre;
        const QString clave = QStringLiteral("caja-variante");
        const std::optional<QString> elegida = co_await elegirUno(this, titulo, opciones, clave);
        if (!*vivo || !elegida) {
            co_return;
        }
        for (const VarianteCaja& x : p.variantes) {
            if (x.id == *elegida) {
                v = x;
            }
        }
        if (!v) {
            co_return;
        }
    }
    // The provider decides whether the line may be added and answers with a text when it refuses;
    // no text means the ticket took it.
    if (const std::optional<QString> error = caja_->agregar(p, v ? &*v : nullptr)) {
        showAppSnack(this, *error, true);
    }
}

QCoro::Task<void> VenderScreen::conCodigo(QString texto) {
    const std::shared_ptr<bool> vivo = vivo_;
    const QString codigo = texto.trimmed();
    if (codigo.isEmpty()) {
        co_return;
    }
    // An exact code adds the product straight away. The product and variant are copied first,
    // because clearing the field triggers a new search and the match holds only pointers.
    if (const std::optional<CajaProvider::Coincidencia> c = caja_->porCodigo(codigo)) {
        const ProductoCaja p = *c->producto;
        const std::optional<VarianteCaja> v =
            c->variante ? std::optional<VarianteCaja>(*c->variante) : std::nullopt;
        codigo_->clear();
        caja_->ponerBusqueda(QString());
        co_await agregar(p, v ? &*v : nullptr);
        if (*vivo) {
            // Returns the focus to the field, even when a variant had to be chosen, so the next
            // code can be scanned without touching the screen.
            codigo_->setFocus();
        }
        co_return;
    }
    // Without an exact match the text stays in the field as a search. The message appears only
    // when that finds nothing either.
    caja_->ponerBusqueda(codigo);
    if (caja_->filtrados().empty()) {
        showAppSnack(
            this, QStringLiteral("Ningún producto con el código «") + codigo + QStringLiteral("»."),
            true);
    }
}

QCoro::Task<void> VenderScreen::abrirTicket() {
    // Only one ticket sheet at a time; another press while it is open is ignored.
    if (hojaDelTicket_) {
        co_return;
    }
    const std::shared_ptr<bool> vivo = vivo_;
    auto* contenido = new QWidget;
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    // The panel is made before its sheet, so the callback cannot hold the sheet itself. It reads
    // the member when pressed, by which time it has been set below.
    QPointer<AppSheet>* hoja = &hojaDelTicket_;
    PanelTicket* p = panel(contenido, [hoja] {
        if (*hoja) {
            (*hoja)->reject();
        }
    });
    col->addWidget(p);
    contenido->setMinimumHeight(static_cast<int>(window()->height() * 0.85));
    auto* sheet =
        new AppSheet(this, contenido, SheetOptions{.mobileHeightFactor = 0.85, .dragHandle = true});
    sheet->setObjectName(QStringLiteral("ticket"));
    hojaDelTicket_ = sheet;
    co_await sheet->abrir();
}

QCoro::Task<void> VenderScreen::descuento() {
    const std::shared_ptr<bool> vivo = vivo_;
    // The dialog is given the amount that remains after the combos, which is what a discount
    // applies to.
    const double trasCombos = caja_->ticket().trasCombos();
    const std::optional<DescuentoElegido> d = co_await DialogoDescuento::pedir(this, trasCombos);
    if (!*vivo || !d) {
        co_return;
    }
    Ticket& t = caja_->ticket();
    // The ticket carries either a coupon or a manual discount, not both, so each branch clears the
    // other one; "quitar" clears the two.
    if (d->tipo == u"quitar") {
        t.descuentoManual.reset();
        t.cupon.reset();
    } else if (d->tipo == u"cupon") {
        t.descuentoManual.reset();
        t.cupon = d->cupon;
    } else {
        t.cupon.reset();
        t.descuentoManual = DescuentoManual{d->tipo, d->valor};
    }
    t.avisar();
}

QCoro::Task<void> VenderScreen::elegirSocia() {
    const std::shared_ptr<bool> vivo = vivo_;
    if (!caja_->caja()) {
        co_return;
    }
    // The dialog receives its own copy of the list, so a reload while it is open cannot pull the
    // entries from under it.
    std::vector<SociaCaja> socias = caja_->caja()->socias.value_or(std::vector<SociaCaja>{});
    const QString palabra = caja_->caja()->sociosPalabra;
    const std::optional<SociaCaja> s =
        co_await DialogoSocia::pedir(this, std::move(socias), palabra);
    if (!*vivo || !s) {
        co_return;
    }
    caja_->ticket().ponerSocia(*s);
    caja_->ticket().avisar();
}

QCoro::Task<void> VenderScreen::ventasDeHoy() {
    if (!caja_->caja()) {
        co_return;
    }
    auto usuario = std::make_shared<std::optional<AdminUser>>();
    AuthProvider* auth = &s_.auth;
    // Asks for the signed-in user at each call and keeps the answer in shared storage, so the
    // returned pointer has something to point to. The next call overwrites it, so the pointer
    // should not be kept.
    const std::function<const AdminUser*()> quien = [auth, usuario]() -> const AdminUser* {
        *usuario = auth->user();
        return usuario->has_value() ? &**usuario : nullptr;
    };
    const AdminUser* ahora = quien();
    const bool puede = ahora && ahora->canManageKnowledge();
    CajaProvider* caja = caja_.get();
    std::shared_ptr<bool> vivo = vivo_;
    // Voids the sale on the server and then reloads, so that the totals and stock on screen
    // follow. Errors are not caught here and reach whoever awaits the action.
    AnularVenta anular = [caja, vivo](VentaCaja venta, QString motivo) -> QCoro::Task<void> {
        co_await caja->datos().anular(venta.id, motivo);
        if (*vivo) {
            co_await caja->cargar();
        }
    };
    ReciboDeVenta recibo = [this, vivo](VentaCaja venta) -> QCoro::Task<void> {
        if (*vivo) {
            co_await this->recibo(std::move(venta));
        }
    };
    // Receives the function and not the user found above, so the permission can be asked about
    // again at the moment of voiding.
    AnularVenta conPermiso = anularConPermiso(quien, std::move(anular));
    const tienda::Caja copia = *caja_->caja();
    co_await VentasDeHoy::abrir(this, copia, puede, std::move(conPermiso), std::move(recibo));
}

QCoro::Task<void> VenderScreen::sinInternet() {
    if (!caja_->caja()) {
        co_return;
    }
    // Setting stock aside is done in the name of a device. Where the provider has none, the user
    // is told which apps can do it.
    if (!caja_->aparato()) {
        showAppSnack(
            this,
            QStringLiteral("Para vender sin internet, usa la app de Windows o la del teléfono."),
            true);
        co_return;
    }
    CajaProvider* caja = caja_.get();
    std::shared_ptr<bool> vivo = vivo_;
    const QString aparato = *caja_->aparato();
    // The device name is captured by value and the provider is used again only if the screen still
    // exists. Both actions reload afterwards, because the stock set aside changes what can be
    // sold.
    ApartarEnCaja apartar = [caja, vivo,
                             aparato](std::vector<LineaParaApartar> lineas) -> QCoro::Task<void> {
        co_await caja->datos().apartar(aparato, std::move(lineas));
        if (*vivo) {
            co_await caja->cargar();
        }
    };
    DevolverDeCaja devolver = [caja, vivo, aparato]() -> QCoro::Task<void> {
        co_await caja->datos().devolver(aparato);
        if (*vivo) {
            co_await caja->cargar();
        }
    };
    tienda::Caja copia = *caja_->caja();
    co_await SinInternet::abrir(this, std::move(copia), std::move(apartar), std::move(devolver));
}

// Goes through dialog, connection check, sale, reload and confirmation. The checkout stays marked
// as running from empezarCobro until alTerminar releases it, which keeps the charge buttons
// disabled.
QCoro::Task<void> VenderScreen::cobrar() {
    const std::shared_ptr<bool> vivo = vivo_;
    if (caja_->ticket().lineas.empty()) {
        co_return;
    }
    // One checkout at a time: a second press while one runs does nothing.
    if (!caja_->empezarCobro()) {
        co_return;
    }
    CajaProvider* caja = caja_.get();
    // Ends the checkout on every way out, including the early returns and an exception. ya can
    // also be called by hand and acts once; it skips the provider when the screen is gone, because
    // the screen owns it.
    struct AlTerminar {
        CajaProvider* caja;
        std::shared_ptr<bool> vivo;
        bool hecho = false;
        void ya() {
            if (!hecho && *vivo) {
                caja->terminarCobro();
            }
            hecho = true;
        }
        ~AlTerminar() { ya(); }
    } alTerminar{caja, vivo};

    const Ticket& t = caja_->ticket();
    DatosDelCobro datos{.total = t.total(), .conCupon = t.cupon.has_value()};
    if (t.socia) {
        datos.nombre = t.socia->nombre;
        datos.telefono = t.socia->telefono;
    }
    BuscarClientes buscar = [caja](QString texto) {
        return caja->datos().clientes(texto);
    };
    // The sale is not sent yet, so closing the dialog leaves the ticket as it was and only
    // releases the checkout.
    const std::optional<Cobro> cobro =
        co_await DialogoCobrar::pedir(this, std::move(datos), std::move(buscar), s_.reloj);
    if (!*vivo || !cobro) {
        co_return;
    }
    const bool hayServidor = co_await caja->datos().hayServidor();
    if (!*vivo) {
        co_return;
    }
    if (!hayServidor) {
        // Without a server the provider checks whether this ticket can be sold offline. A text is
        // the reason for refusing, and the ticket is kept.
        if (const std::optional<QString> rechazo = caja->revisarSinConexion()) {
            alTerminar.ya();
            showAppSnack(this, *rechazo, true);
            co_return;
        }
    }
    // The lines come from the ticket, while the payment and customer data come from the dialog,
    // which may have changed the name or phone it was given.
    VentaNueva venta = caja->ventaDelTicket();
    venta.formaPago = cobro->formaPago;
    venta.recibido = cobro->recibido;
    venta.cliente = cobro->nombre;
    venta.telefono = cobro->telefono;
    venta.identificacion = cobro->identificacion;
    std::optional<VentaHecha> hecha;
    // The error is kept for later because C++ does not allow co_await inside a catch block, and
    // the failure path needs to reload.
    std::optional<QString> error;
    try {
        VentaHecha respuesta = co_await caja->vender(std::move(venta));
        hecha = std::move(respuesta);
    } catch (const ApiException& e) {
        error = mensajeDeApi(e);
    }
    if (!*vivo) {
        co_return;
    }
    if (error) {
        alTerminar.ya();
        showAppSnack(this, *error, true);
        // A refused sale often means that the register is out of date, so it is loaded again. The
        // ticket keeps its lines for another try.
        co_await caja->cargar();
        co_return;
    }
    // The ticket is emptied only after the sale has been accepted, and before the reload, so the
    // sold lines cannot be charged again.
    caja->ticket().vaciar();
    caja->ticket().avisar();
    co_await caja->cargar();
    if (!*vivo) {
        co_return;
    }
    // Released here by hand, since the confirmation below waits for the user and the destructor
    // would keep the checkout blocked until it closed.
    alTerminar.ya();
    VentaCaja vendida = hecha->venta;
    const bool enCola = hecha->enCola;
    // The local variable hecha hides the method of the same name, so the call needs this.
    co_await this->hecha(std::move(vendida), enCola);
}

// Confirms a finished sale and offers the receipt. A queued sale has no number yet, so it gets
// another title, icon and an explanatory note in place of the number.
QCoro::Task<void> VenderScreen::hecha(VentaCaja venta, bool enCola) {
    const std::shared_ptr<bool> vivo = vivo_;
    HojaDeDialogo h = hojaDeDialogo();
    const AppTheme& tema = AppTheme::of(this);
    auto* marca = new QLabel(h.raiz);
    marca->setPixmap(
        icono(enCola ? Icono::nubeSubida : Icono::checkCirculo, tema.secondary).pixmap(40, 40));
    h.columna->addWidget(marca, 0, Qt::AlignHCenter);
    QLabel* titulo =
        tituloDeTarjeta(enCola ? QStringLiteral("Venta guardada")
                               : QStringLiteral("Venta n.º ") + QString::number(venta.numero),
                        h.raiz);
    titulo->setObjectName(QStringLiteral("hecha-titulo"));
    titulo->setAlignment(Qt::AlignCenter);
    h.columna->addWidget(titulo);
    QLabel* total = textoPlano(QStringLiteral("Total: ") + dolares(venta.total), h.raiz);
    total->setObjectName(QStringLiteral("hecha-total"));
    total->setAlignment(Qt::AlignCenter);
    h.columna->addWidget(total);
    // Change is shown only when there is some to give back; an exact payment or a missing amount
    // leaves the line out.
    if (venta.vuelto && *venta.vuelto > 0) {
        QLabel* vuelto = textoPlano(QStringLiteral("Vuelto: ") + dolares(*venta.vuelto), h.raiz);
        vuelto->setObjectName(QStringLiteral("hecha-vuelto"));
        vuelto->setAlignment(Qt::AlignCenter);
        vuelto->setFont(tema.textStyle(TextStyle::titleLarge, vuelto->font()));
        h.columna->addWidget(vuelto);
    }
    if (enCola) {
        QLabel* nota =
            rotulo(QStringLiteral("Sin conexión: se sube sola al volver, y ahí recibe su número."),
                   h.raiz, "apagado");
        nota->setObjectName(QStringLiteral("hecha-nota"));
        nota->setAlignment(Qt::AlignCenter);
        h.columna->addWidget(nota);
    }
    QPushButton* recibo = h.boton(QStringLiteral("Recibo"), QStringLiteral("hecha-recibo"), "text");
    recibo->setIcon(icono(Icono::recibo, tema.primary));
    // The handler takes its own copy of the sale, so building the receipt does not depend on this
    // sheet staying open.
    connect(recibo, &QPushButton::clicked, this,
            [this, venta] { soltarTareaDeCaja(this->recibo(venta)); });
    if (venta.whatsapp) {
        QPushButton* wa =
            h.boton(QStringLiteral("Por WhatsApp"), QStringLiteral("hecha-whatsapp"), "text");
        wa->setIcon(icono(Icono::chat, tema.primary));
        connect(wa, &QPushButton::clicked, this,
                [this, venta] { soltarTareaDeCaja(porWhatsApp(venta)); });
    }
    QPushButton* nueva =
        h.boton(QStringLiteral("Nueva venta"), QStringLiteral("hecha-nueva"), "filled");
    AppSheet* hoja = h.hoja(this, QStringLiteral("hecha"));
    bool nuevaVenta = false;
    // Capturing a local by reference works because this coroutine is suspended in abrir while the
    // button can be pressed, which keeps the variable alive.
    connect(nueva, &QPushButton::clicked, hoja, [hoja, &nuevaVenta] {
        nuevaVenta = true;
        hoja->accept();
    });
    co_await hoja->abrir();
    // Only the "Nueva venta" button moves the focus to the code field; closing the sheet in
    // another way leaves it where it is.
    if (*vivo && nuevaVenta) {
        codigo_->setFocus();
    }
}

// A number of 0 means the sale has none yet, so the first 8 characters of its id are used: number
// 125 gives "recibo-125", id "abcdef1234" gives "recibo-abcdef12".
QString VenderScreen::nombreDelRecibo(const VentaCaja& venta) {
    return QStringLiteral("recibo-") +
           (venta.numero != 0 ? QString::number(venta.numero) : venta.id.left(8));
}

// Reads the fonts and the business name before its only wait and touches no member after it, so it
// needs no check of vivo_. Callers do their own once it returns.
QCoro::Task<QByteArray> VenderScreen::pdfDelRecibo(VentaCaja venta) {
    const QByteArray regular = leerRecurso(QStringLiteral("assets/fuentes/DejaVuSans.ttf"));
    const QByteArray negrita = leerRecurso(QStringLiteral("assets/fuentes/DejaVuSans-Bold.ttf"));
    const QString negocio = caja_->caja() ? caja_->caja()->nombre : QString();
    QByteArray pdf = co_await reciboPdf(negrita, regular, negocio, std::move(venta));
    co_return pdf;
}

QCoro::Task<void> VenderScreen::recibo(VentaCaja venta) {
    const std::shared_ptr<bool> vivo = vivo_;
    bool fallo = false;
    try {
        const QByteArray pdf = co_await pdfDelRecibo(venta);
        if (!*vivo) {
            co_return;
        }
        if (!s_.selector) {
            // Thrown so that a missing file chooser ends in the same message as a failure to build
            // or save the document.
            throw std::runtime_error("sin selector");
        }
        // The name passes the file-name cleaner: a server id may hold "/".
        const GuardarArchivo guardar(*s_.selector);
        const QString extension = QStringLiteral("pdf");
        const QString nombre = GuardarArchivo::nombreSeguro(nombreDelRecibo(venta), extension);
        const QString titulo = QStringLiteral("Guardar el recibo");
        const bool guardado = co_await guardar.guardar(pdf, extension, nombre, titulo);
        // A save that answers false is not an error, so it passes without a message.
        Q_UNUSED(guardado);
    } catch (const std::exception&) {
        fallo = true;
    }
    if (fallo && *vivo) {
        showAppSnack(this, QStringLiteral("No se pudo armar el recibo."), true);
    }
}

// Tries first to have the server send the receipt. If that is not possible, it has the user save
// the file and opens the chat with a prepared text, leaving the attaching to them.
QCoro::Task<void> VenderScreen::porWhatsApp(VentaCaja venta) {
    const std::shared_ptr<bool> vivo = vivo_;
    const QString w = venta.whatsapp.value_or(QString());
    QByteArray pdf;
    bool fallo = false;
    try {
        QByteArray armado = co_await pdfDelRecibo(venta);
        pdf = std::move(armado);
    } catch (const std::exception&) {
        fallo = true;
    }
    if (!*vivo) {
        co_return;
    }
    if (fallo) {
        showAppSnack(this, QStringLiteral("No se pudo armar el recibo."), true);
        co_return;
    }
    // A sale still waiting to be uploaded has no number, so the server cannot be asked for its
    // receipt and the manual way is taken directly.
    if (venta.numero != 0) {
        std::optional<QString> enviadoA;
        std::optional<QString> error;
        try {
            const QString id = venta.id;
            QString a = co_await caja_->datos().mandarRecibo(id, pdf);
            enviadoA = std::move(a);
        } catch (const ApiException& e) {
            // A 409 answer or a network failure leaves both results empty, so the code goes on to
            // the manual way. Any other error is shown and stops here.
            if (e.statusCode() != 409 && e.type() != ApiErrorType::network) {
                error = e.message();
            }
        }
        if (!*vivo) {
            co_return;
        }
        if (error) {
            showAppSnack(this, *error, true);
            co_return;
        }
        if (enviadoA) {
            showAppSnack(this, QStringLiteral("Recibo enviado por el WhatsApp de la tienda a ") +
                                   (enviadoA->isEmpty() ? w : *enviadoA) + QLatin1Char('.'));
            co_return;
        }
    }
    const QString nombre =
        GuardarArchivo::nombreSeguro(nombreDelRecibo(venta), QStringLiteral("pdf"));
    const QString negocio = caja_->caja() ? caja_->caja()->nombre : QString();
    // The text is put together from what is known: without a business name, sale 125 begins "Tu
    // recibo, venta n.º 125: total".
    QString texto = QStringLiteral("Tu recibo");
    if (!negocio.isEmpty()) {
        texto += QStringLiteral(" de ") + negocio;
    }
    if (venta.numero != 0) {
        texto += QStringLiteral(", venta n.º ") + QString::number(venta.numero);
    }
    texto += QStringLiteral(": total ") + dolares(venta.total) +
             QStringLiteral(". ¡Gracias por tu compra!");
    bool guardado = false;
    try {
        if (!s_.selector) {
            throw std::runtime_error("sin selector");
        }
        const GuardarArchivo guardar(*s_.selector);
        const QString extension = QStringLiteral("pdf");
        const QString titulo = QStringLiteral("Guardar el recibo para mandarlo");
        const bool hecho = co_await guardar.guardar(pdf, extension, nombre, titulo);
        guardado = hecho;
    } catch (const std::exception&) {
        if (*vivo) {
            showAppSnack(this, QStringLiteral("No se pudo armar el recibo."), true);
        }
        co_return;
    }
    // The chat is opened only after the file was saved, because the message that follows asks the
    // user to attach it.
    if (!*vivo || !guardado || !s_.lanzador) {
        co_return;
    }
    AbrirWhatsApp(*s_.lanzador).conversacion(w, texto);
    showAppSnack(this,
                 QStringLiteral("Se abrió su chat: adjunta el recibo que acabas de guardar (") +
                     nombre + QStringLiteral(")."));
}
