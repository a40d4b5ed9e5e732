/*
 * Builds the top of a patient's file and the texts it shows. The constructor creates all the
 * widgets once from the given actions; poner() then only changes the name and the line under it,
 * which subtituloDeFicha() composes with the age from edadDeCabecera(). colocar() runs at
 * construction and on each resize, and moves the block of action buttons between the header row
 * and a second row as the window crosses kAnchoDeCabeceraAncha. The menu is filled by
 * llenarMenu(), which asks the owner each time whether the chat entry belongs in it.
 */
#include "presentation/screens/historia/cabecera_de_ficha.h"

#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

std::optional<QString> edadDeCabecera(const HcFicha& ficha, const QDateTime& ahora) {
    if (!ficha.edad) {
        return std::nullopt;
    }
    const qint64 anios = *ficha.edad;
    // The birth date is consulted only for ages 0 and 1. Without one, or when edadComoMsp() gives
    // nothing, the count of years serves: 0 gives "0 años" and 1 gives "1 año".
    if (anios <= 1 && ficha.fechaNacimiento) {
        if (std::optional<QString> msp = edadComoMsp(*ficha.fechaNacimiento, ahora)) {
            return msp;
        }
    }
    return QString::number(anios) + (anios == 1 ? QStringLiteral(" año") : QStringLiteral(" años"));
}

QString subtituloDeFicha(const HcFicha& ficha, const QDateTime& ahora) {
    // The document opens the line in every case; the separator comes only between parts, so a file
    // with neither age nor contact shows none.
    QStringList partes{ficha.documentoConTipo()};
    if (std::optional<QString> edad = edadDeCabecera(ficha, ahora)) {
        partes << *edad;
    }
    if (ficha.contacto && !ficha.contacto->isEmpty()) {
        partes << *ficha.contacto;
    }
    return partes.join(u" · ");
}

namespace {

// A label cut to two lines; the full text stays as its tooltip.
void cortarADosLineas(QLabel* l) {
    // The limit is measured with the font the label has now, so the font must be set before this
    // call. With a line spacing of 20 the label may grow to 42.
    l->setWordWrap(true);
    l->setMaximumHeight(l->fontMetrics().lineSpacing() * 2 + 2);
}

QPushButton* botonDeCabecera(const QString& texto, const char* variante, const QString& clave,
                             const std::function<void()>& accion, QWidget* padre) {
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(clave);
    b->setProperty("variante", QString::fromLatin1(variante));
    // Left for later: a button without its action stays visible but disabled.
    b->setEnabled(bool(accion));
    if (accion) {
        // The connection keeps its own copy of the action and ends with `padre`.
        QObject::connect(b, &QPushButton::clicked, padre, accion);
    }
    return b;
}

}  // namespace

CabeceraDeFicha::CabeceraDeFicha(AccionesDeCabecera acciones, QWidget* parent)
    : QWidget(parent), acciones_(std::move(acciones)) {
    const AppTheme& tema = AppTheme::of(parent);
    auto* volver = new QPushButton(icono(Icono::izquierda, tema.onSurface), QString(), this);
    volver->setObjectName(QStringLiteral("ficha-volver"));
    volver->setProperty("variante", QStringLiteral("text"));
    ponerAyuda(volver, QStringLiteral("Volver a la lista"));
    if (acciones_.volver) {
        connect(volver, &QPushButton::clicked, this, acciones_.volver);
    }

    nombre_ = tituloDeSeccion(QString(), this);
    nombre_->setObjectName(QStringLiteral("ficha-nombre"));
    // Set before cortarADosLineas(), which measures two lines of this font.
    nombre_->setFont(tema.textStyle(TextStyle::titleLarge, nombre_->font()));
    cortarADosLineas(nombre_);
    subtitulo_ = rotulo(QString(), this, "apagado");
    subtitulo_->setObjectName(QStringLiteral("ficha-subtitulo"));
    cortarADosLineas(subtitulo_);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(nombre_);
    textos->addWidget(subtitulo_);

    botones_ = new QWidget(this);
    auto* filaDeBotones = new QHBoxLayout(botones_);
    filaDeBotones->setContentsMargins(0, 0, 0, 0);
    filaDeBotones->setSpacing(8);
    pdf_ = botonDeCabecera(QStringLiteral("PDF"), "outlined", QStringLiteral("ficha-pdf"),
                           acciones_.pdf, botones_);
    pdf_->setIcon(icono(Icono::pdf, tema.primary));
    QPushButton* consulta =
        botonDeCabecera(QStringLiteral("Consulta"), "filled", QStringLiteral("ficha-consulta"),
                        acciones_.nuevaConsulta, botones_);
    consulta->setIcon(icono(Icono::mas, tema.onPrimary));
    QPushButton* receta =
        botonDeCabecera(QStringLiteral("Receta"), "tonal", QStringLiteral("ficha-receta"),
                        acciones_.nuevaReceta, botones_);
    receta->setIcon(icono(Icono::maletinMedico, tema.primary));
    filaDeBotones->addWidget(pdf_);
    filaDeBotones->addWidget(consulta);
    filaDeBotones->addWidget(receta);
    filaDeBotones->addStretch();

    mas_ = new QToolButton(this);
    mas_->setObjectName(QStringLiteral("ficha-mas"));
    mas_->setIcon(icono(Icono::masHorizontal, tema.onSurface));
    mas_->setAutoRaise(true);
    mas_->setPopupMode(QToolButton::InstantPopup);
    ponerAyuda(mas_, QStringLiteral("Más"));
    // setMenu() does not take ownership, so the menu is made a child of its button and goes with
    // it.
    menu_ = new QMenu(mas_);
    mas_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &CabeceraDeFicha::llenarMenu);
    // Filled once now as well, so that menu() already has its entries before it is first opened.
    llenarMenu();

    fila_ = new QHBoxLayout;
    fila_->setSpacing(8);
    fila_->addWidget(volver, 0, Qt::AlignTop);
    fila_->addLayout(textos, 1);
    fila_->addWidget(mas_, 0, Qt::AlignTop);
    segunda_ = new QVBoxLayout;
    segunda_->setContentsMargins(0, 0, 0, 0);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addLayout(fila_);
    columna->addLayout(segunda_);
    // Last, because it moves `botones_` between `fila_` and `segunda_`, and both must exist by
    // then.
    colocar();
}

// The age is worked out for the moment `ahora` and stays as written until the next call.
void CabeceraDeFicha::poner(const HcFicha& ficha, const QDateTime& ahora) {
    nombre_->setText(ficha.nombre);
    ponerAyuda(nombre_, ficha.nombre);
    subtitulo_->setText(subtituloDeFicha(ficha, ahora));
}

void CabeceraDeFicha::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    colocar();
}

void CabeceraDeFicha::colocar() {
    const bool ancha = ResponsiveContext::screenWidth(this) >= kAnchoDeCabeceraAncha;
    // Resizes that stay on the same side of the limit change nothing. `colocada_` lets the first
    // call through: `ancha_` starts false, so a narrow window would otherwise look already
    // arranged and the buttons would be in no layout.
    if (colocada_ && ancha == ancha_) {
        return;
    }
    colocada_ = true;
    ancha_ = ancha;
    pdf_->setText(ancha ? QStringLiteral("Descargar PDF") : QStringLiteral("PDF"));
    // Taken out of both rows, as removing a widget a layout does not hold does nothing. It comes
    // before the count below: with back, texts and menu left in the row the count is 3, and the
    // buttons go in at 2.
    fila_->removeWidget(botones_);
    segunda_->removeWidget(botones_);
    if (ancha) {
        // Between the name and the menu.
        fila_->insertWidget(fila_->count() - 1, botones_, 0, Qt::AlignTop);
    } else {
        segunda_->addWidget(botones_);
    }
}

void CabeceraDeFicha::llenarMenu() {
    // Clearing deletes the entries the menu owns, so a QAction taken from it must not be kept past
    // the next opening.
    menu_->clear();
    // Asked at each filling, so the answer may change between openings; without the function the
    // entry is left out.
    const bool conChat = acciones_.conChat && acciones_.conChat();
    const std::pair<const char*, const char*> entradas[] = {
        {"whatsapp", "Escribir por WhatsApp"},
        {"identificacion", "Datos del paciente"},
        {"cambios", "Historial de cambios"},
        {"accesos", "Quién la ha abierto"},
        {"nacimiento", "Fecha de nacimiento"},
    };
    for (const auto& [valor, texto] : entradas) {
        // Compared as a string_view because == on two char pointers would compare addresses.
        if (!conChat && std::string_view(valor) == "whatsapp") {
            continue;
        }
        QAction* accion = menu_->addAction(textoDeBoton(QString::fromUtf8(texto)));
        const QString clave = QString::fromLatin1(valor);
        accion->setObjectName(QStringLiteral("ficha-menu-") + clave);
        accion->setData(clave);
        connect(accion, &QAction::triggered, this, [this, clave] {
            // The entries stay enabled without a `menu` action; choosing one then does nothing.
            if (acciones_.menu) {
                acciones_.menu(clave);
            }
        });
    }
}
