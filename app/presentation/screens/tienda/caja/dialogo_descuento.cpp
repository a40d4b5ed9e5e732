/*
 * Builds the two small register dialogs: one reads a discount or coupon, the other picks a partner
 * from a filtered list. Each static pedir puts the content into a HojaDeDialogo, gives it a
 * callback that fills a shared result and accepts the sheet, then waits for the sheet to close.
 * The result is handed back only when the close code is Accepted; other endings give none. What
 * counts as a valid discount or a matching partner is decided by leerDescuento and
 * pasaFiltroDeSocia, so the widgets here only gather text and repaint.
 */
#include "presentation/screens/tienda/caja/dialogo_descuento.h"

#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// Width of the content alone; pedir adds 48, so the sheet is asked for at 428.
constexpr int kAnchoDeDescuento = 380;

// The key is compared with tipo_ and travels on as DescuentoElegido::tipo. It is read as Latin-1,
// so it must stay plain ASCII, while chip and campo are read as UTF-8 and may carry accents.
struct ClaseDeDescuento {
    const char* clave;
    const char* chip;
    const char* campo;
};

// The order is that of the chips. The keys must match the literals tested in pintar and
// leerDescuento, and "porcentaje" must stay because tipo_ starts with it.
constexpr ClaseDeDescuento kClasesDeDescuento[] = {
    {"porcentaje", "% a mano", "Porcentaje"},
    {"monto", "$ a mano", "Monto"},
    {"cupon", "Cupón", "Código"},
};

}  // namespace

DialogoDescuento::DialogoDescuento(double trasCombos, QWidget* parent)
    : QWidget(parent), trasCombos_(trasCombos) {
    setObjectName(QStringLiteral("desc-contenido"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    QList<Opcion> opciones;
    for (const ClaseDeDescuento& c : kClasesDeDescuento) {
        const QString clave = QString::fromLatin1(c.clave);
        opciones << Opcion{clave, QString::fromUtf8(c.chip), QStringLiteral("desc-") + clave};
    }
    tipos_ = new ChoiceChips(opciones, false, this);
    tipos_->partirEnLineas();
    // Selected before the connect below, so this first choice cannot reach the handler while
    // valor_ is still null.
    tipos_->setSeleccion(tipo_);
    connect(tipos_, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
        tipo_ = valor;
        // The text belongs to the kind it was typed for: without this, a "15" meant as a
        // percentage would be read as 15 dollars after switching to the amount.
        valor_->clear();
        pintar();
    });
    columna->addWidget(tipos_);
    etiqueta_ = etiquetaDeCampo(QString(), this);
    columna->addWidget(etiqueta_);
    auto* filaDelValor = new QHBoxLayout;
    filaDelValor->setSpacing(6);
    prefijo_ = textoPlano(QStringLiteral("$"), this);
    prefijo_->setProperty("rol", QStringLiteral("apagado"));
    filaDelValor->addWidget(prefijo_);
    valor_ = new QLineEdit(this);
    valor_->setObjectName(QStringLiteral("desc-valor"));
    etiqueta_->setBuddy(valor_);
    filaDelValor->addWidget(valor_, 1);
    sufijo_ = textoPlano(QStringLiteral("%"), this);
    sufijo_->setProperty("rol", QStringLiteral("apagado"));
    filaDelValor->addWidget(sufijo_);
    columna->addLayout(filaDelValor);
    nota_ = notaPequena(QString(), this);
    nota_->setObjectName(QStringLiteral("desc-nota"));
    columna->addWidget(nota_);
    // Comes last because it writes to the label, both signs, the field and the note, which must
    // all exist by then.
    pintar();
}

// Stores the callback before wiring the buttons, which call it unchecked, so fin must hold a
// function. Removing the discount is an answer of its own, with tipo "quitar", and so differs from
// dismissing the dialog, which gives none.
void DialogoDescuento::usar(QPushButton* quitar, QPushButton* listo,
                            std::function<void(DescuentoElegido)> fin) {
    fin_ = std::move(fin);
    connect(quitar, &QPushButton::clicked, this, [this] {
        fin_(DescuentoElegido{std::nullopt, QStringLiteral("quitar"), 0});
    });
    connect(listo, &QPushButton::clicked, this, [this] {
        // Text that does not read, such as "120" as a percentage or a blank code, gives none:
        // nothing is sent and the dialog stays open.
        if (std::optional<DescuentoElegido> leido = leerDescuento(tipo_, valor_->text())) {
            fin_(std::move(*leido));
        }
    });
}

void DialogoDescuento::pintar() {
    for (const ClaseDeDescuento& c : kClasesDeDescuento) {
        if (tipo_ == QLatin1String(c.clave)) {
            etiqueta_->setText(QString::fromUtf8(c.campo));
            valor_->setAccessibleName(QString::fromUtf8(c.campo));
        }
    }
    const bool cupon = tipo_ == u"cupon";
    // For a coupon both tests fail, so neither sign shows beside the code.
    prefijo_->setVisible(tipo_ == u"monto");
    sufijo_->setVisible(tipo_ == u"porcentaje");
    // The hints only steer the input method; capitals and number checks are still done by
    // leerDescuento.
    valor_->setInputMethodHints(cupon ? Qt::ImhUppercaseOnly : Qt::ImhFormattedNumbersOnly);
    nota_->setText(cupon ? QStringLiteral("Lo revisa el servidor al cobrar.")
                         : QStringLiteral("Sobre ") + dolares(trasCombos_) + u'.');
}

QCoro::Task<std::optional<DescuentoElegido>> DialogoDescuento::pedir(QWidget* sobre,
                                                                     double trasCombos) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Descuento o cupón"));
    auto* dialogo = new DialogoDescuento(trasCombos, h.raiz);
    h.columna->addWidget(dialogo);
    QPushButton* quitar =
        h.boton(QStringLiteral("Sin descuento"), QStringLiteral("desc-quitar"), "text");
    QPushButton* listo = h.boton(QStringLiteral("Listo"), QStringLiteral("desc-listo"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("desc"), kAnchoDeDescuento + 48);
    // Shared by the callback and this coroutine, so the slot lives as long as either still needs
    // it.
    auto resultado = std::make_shared<std::optional<DescuentoElegido>>();
    dialogo->usar(quitar, listo, [hoja, resultado](DescuentoElegido d) {
        *resultado = std::move(d);
        hoja->accept();
    });
    // A QCoro task starts running when called, so the sheet is already opening when the field gets
    // the focus. Awaiting it on this line would delay the focus until the sheet had closed.
    QCoro::Task<int> fin = hoja->abrir();
    dialogo->valor()->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    co_return cierre == QDialog::Accepted ? *resultado : std::nullopt;
}

// With no partners only a message is built and the constructor returns early, leaving buscar_ and
// filas_ null. pintar needs both, so it must not run in that state, and callers of buscar() must
// check for null.
DialogoSocia::DialogoSocia(std::vector<SociaCaja> socias, QString palabra, QWidget* parent)
    : QWidget(parent), socias_(std::move(socias)), palabra_(std::move(palabra)) {
    setObjectName(QStringLiteral("socia-contenido"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    if (socias_.empty()) {
        auto* vacio = rotulo(QStringLiteral("Todavía no tienes ") + palabra_ +
                                 QStringLiteral("s. Los haces desde Clientes."),
                             this, "apagado");
        vacio->setObjectName(QStringLiteral("socia-vacio"));
        vacio->setAlignment(Qt::AlignCenter);
        columna->addStretch();
        columna->addWidget(vacio);
        columna->addStretch();
        return;
    }
    buscar_ = new QLineEdit(this);
    buscar_->setObjectName(QStringLiteral("socia-buscar"));
    buscar_->setPlaceholderText(QStringLiteral("Nombre o teléfono"));
    buscar_->setAccessibleName(QStringLiteral("Buscar"));
    buscar_->addAction(icono(Icono::lupa, AppTheme::of(this).onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    connect(buscar_, &QLineEdit::textChanged, this, [this] { pintar(); });
    columna->addWidget(buscar_);
    auto* lienzo = new QWidget;
    filas_ = new QVBoxLayout(lienzo);
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(2);
    // The closing stretch keeps a short list at the top. pintar relies on it being the last item
    // and leaves it in place.
    filas_->addStretch();
    QScrollArea* desplazable = desplazableSinMarco(lienzo, this);
    desplazable->setObjectName(QStringLiteral("socia-lista"));
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->viewport()->setAutoFillBackground(false);
    lienzo->setAutoFillBackground(false);
    columna->addWidget(desplazable, 1);
    pintar();
}

// Rebuilds the whole list on each change of the search text, keeping the order of socias_.
void DialogoSocia::pintar() {
    // Stops at one item, the stretch. takeAt hands the layout item over to this code, and deleting
    // it does not delete the row's widget, which goes through retirar instead.
    while (filas_->count() > 1) {
        QLayoutItem* item = filas_->takeAt(0);
        if (QWidget* w = item->widget()) {
            retirar(w);
        }
        delete item;
    }
    const AppTheme& tema = AppTheme::of(this);
    const QString filtro = buscar_->text();
    // Counts the rows shown, not the partners visited, so each row is inserted after the previous
    // one and ahead of the stretch.
    int lugar = 0;
    for (const SociaCaja& s : socias_) {
        if (!pasaFiltroDeSocia(s, filtro)) {
            continue;
        }
        QPushButton* fila =
            renglonPulsable(QStringLiteral("socia-") + s.numero, filas_->parentWidget());
        auto* dentro = new QHBoxLayout(fila);
        dentro->setContentsMargins(8, 6, 8, 6);
        dentro->setSpacing(12);
        // A button's own size hint comes from its text and icon, not from a layout inside it; this
        // makes the row at least as tall as its contents.
        dentro->setSizeConstraint(QLayout::SetMinimumSize);
        auto* corazon = new QLabel(fila);
        corazon->setPixmap(icono(Icono::corazon, tema.primary).pixmap(20, 20));
        corazon->setAttribute(Qt::WA_TransparentForMouseEvents);
        dentro->addWidget(corazon, 0, Qt::AlignVCenter);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        // Without a name the phone becomes the title, and the second line is left out so that it
        // does not appear twice.
        const bool conNombre = s.nombre && !s.nombre->isEmpty();
        auto* titulo = new TituloRecortado(conNombre ? *s.nombre : s.telefono, fila);
        titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
        textos->addWidget(titulo);
        if (conNombre) {
            auto* tel = new TituloRecortado(s.telefono, fila);
            tel->setProperty("rol", QStringLiteral("apagado"));
            tel->setAttribute(Qt::WA_TransparentForMouseEvents);
            textos->addWidget(tel);
        }
        dentro->addLayout(textos, 1);
        // Each row keeps its own copy of the partner. fin_ is looked up at the click, since the
        // first rows are made in the constructor, before pedir sets it.
        connect(fila, &QPushButton::clicked, this, [this, s] {
            if (fin_) {
                fin_(s);
            }
        });
        filas_->insertWidget(lugar++, fila);
    }
}

QCoro::Task<std::optional<SociaCaja>> DialogoSocia::pedir(QWidget* sobre,
                                                          std::vector<SociaCaja> socias,
                                                          QString palabra) {
    // The title reads palabra before it is moved into the dialog below.
    HojaDeDialogo h = hojaDeDialogo(palabra == u"socia" ? QStringLiteral("¿Qué socia compra?")
                                                        : QStringLiteral("¿Qué socio compra?"));
    auto* dialogo = new DialogoSocia(std::move(socias), std::move(palabra), h.raiz);
    h.columna->addWidget(dialogo, 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("socia-cancelar"), "text");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("socia"), 380 + 48);
    auto resultado = std::make_shared<std::optional<SociaCaja>>();
    dialogo->fin_ = [hoja, resultado](SociaCaja s) {
        *resultado = std::move(s);
        hoja->accept();
    };
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QCoro::Task<int> fin = hoja->abrir();
    // There is no search field when the partner list is empty.
    if (dialogo->buscar()) {
        dialogo->buscar()->setFocus(Qt::PopupFocusReason);
    }
    const int cierre = co_await fin;
    co_return cierre == QDialog::Accepted ? *resultado : std::nullopt;
}
