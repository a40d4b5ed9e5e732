/*
 * Searches for what is stored about a person by phone or identity number, erases it after a typed
 * confirmation, and lists past erasures. The screen and the result card both hold the same
 * PrivacidadProvider and repaint on its changed signal. A search goes from buscarAhora to the
 * provider, and pintar then creates or removes a LoEncontrado according to found(). That card asks
 * the provider for the erasure, and pintarLista rebuilds the history from the provider's load
 * state. The coroutines themselves only report messages and clear fields.
 */
#include "presentation/screens/borrado/privacidad_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/fechas.h"
#include "core/utils/registro.h"
#include "presentation/providers/privacidad_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Counted after trimming: "12345" is refused with a message and "099123" is searched.
constexpr int kMinimoDeBusqueda = 6;
// The counter's texts spell out the same 300, so they have to change together with this limit.
constexpr int kMaximoDelMotivo = 300;

// A labelled field with its help text below.
QLineEdit* campoConRotulo(QVBoxLayout* columna, QWidget* parent, const QString& etiqueta,
                          const QString& clave, const QString& ayuda) {
    columna->addWidget(rotulo(etiqueta, parent));
    auto* campo = new QLineEdit(parent);
    campo->setObjectName(clave);
    columna->addWidget(campo);
    // An empty help text adds no label at all, so the confirmation field leaves no gap below it.
    if (!ayuda.isEmpty()) {
        columna->addWidget(notaPequena(ayuda, parent));
    }
    return campo;
}

// A button that shows a small spinner and `ocupado` while its work runs.
void ponerOcupado(QPushButton* boton, bool ocupado, const QString& libre, const QString& texto) {
    boton->setText(ocupado ? texto : libre);
    // The spinner is looked up among the button's children, so it needs no pointer of its own. A
    // button without one only changes its text.
    if (auto* girando = boton->findChild<QProgressBar*>()) {
        girando->setVisible(ocupado);
    }
}

// giroEnBoton gives the button the spinner that ponerOcupado later finds, so buttons passed to
// ponerOcupado should be made here.
QPushButton* botonConGiro(const QString& texto, const QString& clave, QWidget* parent) {
    auto* boton = new QPushButton(texto, parent);
    boton->setObjectName(clave);
    giroEnBoton(boton);
    return boton;
}

QWidget* filaDeCuenta(qint64 n, const QString& etiqueta, QWidget* parent) {
    auto* fila = new QWidget(parent);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 0, 0, 0);
    auto* numero = textoPlano(QString::number(n), fila);
    QFont negrita = numero->font();
    negrita.setBold(true);
    numero->setFont(negrita);
    // A fixed width with right alignment lines up the digits and makes the labels of all rows
    // start at the same place.
    numero->setFixedWidth(34);
    numero->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(numero);
    h->addSpacing(8);
    h->addWidget(textoPlano(etiqueta, fila), 1);
    return fila;
}

QWidget* explicacion(QWidget* parent) {
    auto* caja = new QFrame(parent);
    caja->setObjectName(QStringLiteral("privacidad-explicacion"));
    caja->setProperty("rol", QStringLiteral("caja-ambar"));
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(14, 14, 14, 14);
    fila->setSpacing(12);
    auto* signo = new QLabel(caja);
    signo->setPixmap(icono(Icono::errorContorno, AppTheme::of(parent).amber).pixmap(22, 22));
    fila->addWidget(signo, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->addWidget(tituloDeTarjeta(QStringLiteral("Esto no se deshace"), caja));
    textos->addWidget(rotulo(
        QStringLiteral("Se borra su conversación entera con todo lo que escribió, sus peticiones "
                       "de cita y lo que tuviera programado.\n\nLa cita en sí NO se borra: se le "
                       "quita el nombre, el teléfono y la cédula, y queda el hueco. Ese día a esa "
                       "hora hubo alguien, y eso es un dato del consultorio, no de la persona — "
                       "borrarlo descuadraría el historial sin proteger a nadie."),
        caja));
    fila->addLayout(textos, 1);
    return caja;
}

QWidget* filaDeBorrado(const BorradoHecho& b, QWidget* parent) {
    auto* dentro = new QWidget;
    auto* fila = new QHBoxLayout(dentro);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    auto* signo = new QLabel(dentro);
    signo->setPixmap(icono(Icono::huella, AppTheme::of(parent).onSurfaceVariant).pixmap(22, 22));
    fila->addWidget(signo, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    // The moment is converted to local time before formatting, so the hour shown is that of this
    // computer.
    textos->addWidget(
        rotulo(formatearFecha(b.cuando.toLocalTime(), u"d 'de' MMMM 'de' y, HH:mm"), dentro));
    auto* resumen = notaPequena(resumenDeBorrado(b), dentro);
    resumen->setObjectName(QStringLiteral("privacidad-borrado-resumen"));
    textos->addWidget(resumen);
    fila->addLayout(textos, 1);
    auto* tarjeta = new AppCard(dentro, QMargins(14, 12, 14, 12), {}, parent);
    tarjeta->setObjectName(QStringLiteral("privacidad-borrado"));
    return tarjeta;
}

}  // namespace

// Joins the parts that exist. A fingerprint ab12 with total 7, done by admin for the reason "Lo
// pidió por teléfono", gives "huella ab12 · 7 cosas borradas · por admin · «Lo pidió por
// teléfono»". Without author and reason it ends after "borradas".
QString resumenDeBorrado(const BorradoHecho& b) {
    QStringList partes{QStringLiteral("huella ") + b.huella,
                       QString::number(b.total()) + QStringLiteral(" cosas borradas")};
    if (b.hechoPor) {
        partes << QStringLiteral("por ") + *b.hechoPor;
    }
    // The reason is optional, and an empty one is treated like a missing one, so no empty quotes
    // appear.
    if (b.motivo && !b.motivo->isEmpty()) {
        partes << QStringLiteral("«") + *b.motivo + QStringLiteral("»");
    }
    return partes.join(QStringLiteral(" · "));
}

// Builds one of two cards from hay, which is read only here and not kept. When nothing was found,
// motivo_, confirmacion_ and borrar_ stay null, and pintar and puedeBorrar rely on that. Otherwise
// the card holds the names, the counts and the erasure form.
LoEncontrado::LoEncontrado(PrivacidadProvider& privacidad, LoQueHay hay, QString query,
                           QWidget* parent)
    : QWidget(parent), privacidad_(privacidad), query_(std::move(query)) {
    setObjectName(QStringLiteral("privacidad-resultado"));
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    if (hay.vacio()) {
        auto* fila = new QHBoxLayout;
        auto* signo = new QLabel(dentro);
        signo->setPixmap(icono(Icono::checkCirculo, AppTheme::of(parent).primary).pixmap(24, 24));
        fila->addWidget(signo, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        auto* nada = tituloDeTarjeta(QStringLiteral("No hay nada guardado con eso"), dentro);
        nada->setObjectName(QStringLiteral("privacidad-nada"));
        textos->addWidget(nada);
        textos->addWidget(
            notaPequena(QStringLiteral("Ni conversaciones, ni citas, ni peticiones."), dentro));
        fila->addLayout(textos, 1);
        columna->addLayout(fila);
    } else {
        if (!hay.nombres.isEmpty()) {
            columna->addWidget(rotulo(QStringLiteral("Vas a borrar a:"), dentro));
            auto* nombres = rotulo(hay.nombres.join(QStringLiteral(" · ")), dentro);
            nombres->setObjectName(QStringLiteral("privacidad-nombres"));
            QFont negrita = nombres->font();
            negrita.setBold(true);
            nombres->setFont(negrita);
            columna->addWidget(nombres);
        }
        const std::pair<qint64, const char*> cuentas[] = {
            {hay.conversaciones, "conversaciones"},
            {hay.mensajes, "mensajes suyos y del bot"},
            {hay.solicitudes, "peticiones de cita"},
            {hay.citas, "citas, que se quedan sin su nombre"},
            {hay.programados, "mensajes programados"},
        };
        for (const auto& [n, etiqueta] : cuentas) {
            // Kinds with nothing stored get no row: 1 conversation, 12 messages and 0 for the rest
            // give two rows.
            if (n != 0) {
                columna->addWidget(filaDeCuenta(n, QString::fromUtf8(etiqueta), dentro));
            }
        }
        columna->addSpacing(6);
        motivo_ = campoConRotulo(columna, dentro, QStringLiteral("Por qué (opcional)"),
                                 QStringLiteral("privacidad-motivo"),
                                 QStringLiteral("Queda apuntado junto a tu nombre."));
        motivo_->setPlaceholderText(QStringLiteral("Lo pidió por teléfono"));
        // The field itself stops at the limit, so the counter cannot pass 300 by typing.
        motivo_->setMaxLength(kMaximoDelMotivo);
        auto* contador = notaPequena(QStringLiteral("0/300"), dentro);
        contador->setObjectName(QStringLiteral("privacidad-motivo-contador"));
        contador->setAlignment(Qt::AlignRight);
        columna->addWidget(contador);
        // The label is the connection's context, so the connection ends with it. The text "Lo
        // pidió por teléfono" shows 21/300.
        connect(motivo_, &QLineEdit::textChanged, contador, [contador](const QString& texto) {
            contador->setText(QString::number(texto.size()) + QStringLiteral("/300"));
        });
        // The prompt reads query_ because the constructor's query parameter has already been moved
        // from. It shows the exact text that puedeBorrar compares with.
        confirmacion_ = campoConRotulo(
            columna, dentro,
            QStringLiteral("Escribe «") + query_ + QStringLiteral("» para confirmar"),
            QStringLiteral("privacidad-confirmacion"), QString());
        // Each edit of the confirmation reconsiders whether the button may be enabled.
        connect(confirmacion_, &QLineEdit::textChanged, this, [this] { pintar(); });
        borrar_ = botonConGiro(QStringLiteral("Borrar para siempre"),
                               QStringLiteral("privacidad-borrar"), dentro);
        borrar_->setProperty("variante", QStringLiteral("peligro"));
        connect(borrar_, &QPushButton::clicked, this, [this] { borrar(); });
        columna->addWidget(borrar_);
        // The provider's erasing flag changes outside this card, so its signal is needed to lock
        // the button and show the spinner.
        connect(&privacidad_, &SessionNotifier::changed, this, [this] { pintar(); });
    }
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(16, 16, 16, 16), {}, this));
    pintar();
}

// The null check comes first because the card for an empty result has no confirmation field. With
// query_ "0991234567", typing " 0991234567 " passes, while "099 123 4567" does not: only spaces at
// the ends are trimmed.
bool LoEncontrado::puedeBorrar() const {
    return confirmacion_ && confirmacion_->text().trimmed() == query_ && !privacidad_.erasing();
}

void LoEncontrado::pintar() {
    // The card for an empty result has no button, yet the constructor calls this for both kinds.
    if (!borrar_) {
        return;
    }
    borrar_->setEnabled(puedeBorrar());
    ponerOcupado(borrar_, privacidad_.erasing(), QStringLiteral("Borrar para siempre"),
                 QStringLiteral("Borrando…"));
}

// Sends the confirmation and the reason to the provider, which answers with an error text or with
// nothing on success. After the wait the card may be gone, so the two outcomes use different
// widgets for their message.
QCoro::Task<void> LoEncontrado::borrar() {
    // Checked again here, so the erasure depends on the condition itself and not only on the
    // button's enabled state.
    if (!puedeBorrar()) {
        co_return;
    }
    const QPointer<LoEncontrado> vivo(this);
    // The snack bar's window outlives this card, which goes once the erasure succeeds.
    const QPointer<QWidget> ventana(window());
    // The texts are copied before the wait because the fields belong to the card and may disappear
    // with it.
    const QString confirmacion = confirmacion_->text().trimmed();
    const QString motivo = motivo_->text();
    const std::optional<QString> fallo = co_await privacidad_.borrar(confirmacion, motivo);
    // On failure the fields keep their text, so the user can try again without retyping the
    // confirmation.
    if (fallo) {
        if (vivo) {
            showAppSnack(this, *fallo, true);
        }
        co_return;
    }
    // If the card is still there, clearing the confirmation runs pintar through textChanged, which
    // disables the button again.
    if (vivo) {
        motivo_->clear();
        confirmacion_->clear();
    }
    if (ventana) {
        showAppSnack(ventana, QStringLiteral("Borrado. Ya no queda nada de esa persona."));
    }
}

PrivacidadScreen::PrivacidadScreen(PrivacidadProvider& privacidad, QWidget* parent)
    : QWidget(parent), privacidad_(privacidad) {
    setObjectName(QStringLiteral("privacidad"));
    setProperty("rol", QStringLiteral("pagina"));
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    auto* lienzo = new QWidget;
    columna_ = new QVBoxLayout(lienzo);
    columna_->setSpacing(12);

    columna_->addWidget(explicacion(lienzo));
    campo_ = campoConRotulo(
        columna_, lienzo, QStringLiteral("Teléfono o cédula"), QStringLiteral("privacidad-buscar"),
        QStringLiteral("Da igual cómo esté guardado: se busca en las dos formas, la de aquí y la "
                       "internacional."));
    campo_->setPlaceholderText(QStringLiteral("0991234567"));
    // This is a hint for on-screen keyboards. It does not filter what a physical keyboard types.
    campo_->setInputMethodHints(Qt::ImhDigitsOnly);
    campo_->addAction(icono(Icono::buscarPersona, AppTheme::of(this).onSurfaceVariant),
                      QLineEdit::LeadingPosition);
    // The field stays enabled during a search, so Enter can still arrive then. buscarAhora turns
    // it away by itself.
    connect(campo_, &QLineEdit::returnPressed, this, [this] { buscarAhora(); });
    ver_ = botonConGiro(QStringLiteral("Ver qué hay"), QStringLiteral("privacidad-ver"), lienzo);
    ver_->setIcon(icono(Icono::buscarPersona, AppTheme::of(this).primary));
    connect(ver_, &QPushButton::clicked, this, [this] { buscarAhora(); });
    columna_->addWidget(ver_);
    // An empty layout that keeps the result's place between the search button and the divider,
    // whenever the card comes and goes.
    lugarDelResultado_ = new QVBoxLayout;
    columna_->addLayout(lugarDelResultado_);

    auto* divisor = new QFrame(lienzo);
    divisor->setProperty("rol", QStringLiteral("divisor"));
    columna_->addWidget(divisor);
    columna_->addWidget(tituloDeTarjeta(QStringLiteral("Lo que ya se ha borrado"), lienzo));
    columna_->addWidget(notaPequena(
        QStringLiteral("No dice a quién: sería absurdo guardar el teléfono de quien pidió que lo "
                       "borráramos. Queda la huella, que sirve para comprobarlo si esa misma "
                       "persona lo pregunta."),
        lienzo));
    lugarDeLaLista_ = new QVBoxLayout;
    columna_->addLayout(lugarDeLaLista_);
    columna_->addStretch();
    raiz->addWidget(desplazableSinMarco(lienzo, this));

    connect(&privacidad_, &SessionNotifier::changed, this, [this] { pintar(); });
    // Must stay last: pintar uses the button and both placeholder layouts created above.
    pintar();
}

void PrivacidadScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set on each show, not in the constructor, so the margin follows the mobile or desktop layout
    // found at that moment: 16 or 24.
    const int margen = ResponsiveContext::isMobile(this) ? 16 : 24;
    columna_->setContentsMargins(margen, margen, margen, margen);
    // The history is requested on the first show only, and only if the provider is still idle. A
    // list already loaded or loading is not asked for twice.
    if (!cargada_) {
        cargada_ = true;
        if (privacidad_.loadState() == LoadState::idle) {
            privacidad_.load();
        }
    }
}

void PrivacidadScreen::pintar() {
    ver_->setEnabled(!privacidad_.searching());
    ponerOcupado(ver_, privacidad_.searching(), QStringLiteral("Ver qué hay"),
                 QStringLiteral("Buscando…"));
    // The icon gives way to the spinner while searching and must be set again afterwards.
    ver_->setIcon(privacidad_.searching()
                      ? QIcon()
                      : icono(Icono::buscarPersona, AppTheme::of(this).primary));
    const std::optional<LoQueHay>& hay = privacidad_.found();
    // The result has gone from the provider, so the card goes too. It is hidden at once but
    // deleted later, because the card listens to the same signal and its own code may still be
    // running. The pointer is cleared by hand because the object still exists until the event loop
    // deletes it, and a new result needs the pointer to be null.
    if (!hay && resultado_) {
        resultado_->hide();
        resultado_->deleteLater();
        resultado_.clear();
    } else if (hay && !resultado_) {
        // Created only when no card stands, so later signals keep what the user has typed. A
        // different result gets its own card only after found() has been empty in between.
        resultado_ = new LoEncontrado(privacidad_, *hay, privacidad_.query(), this);
        lugarDelResultado_->addWidget(resultado_);
        resultado_->show();
    }
    pintarLista();
}

// Throws the old list away and builds a new one for the current load state, on each change of the
// provider. Nothing in the list keeps state of its own, so no row has to be compared or updated.
void PrivacidadScreen::pintarLista() {
    if (lista_) {
        lista_->hide();
        // Deletion waits for the event loop, because the retry button inside the old list may be
        // what led to this call.
        lista_->deleteLater();
    }
    lista_ = new QWidget(this);
    lista_->setObjectName(QStringLiteral("privacidad-lista"));
    auto* filas = new QVBoxLayout(lista_);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(8);
    switch (privacidad_.loadState()) {
        case LoadState::loading: {
            auto* girando = new QProgressBar(lista_);
            girando->setObjectName(QStringLiteral("privacidad-cargando"));
            // Equal limits turn the bar into a busy indicator with no percentage.
            girando->setRange(0, 0);
            girando->setTextVisible(false);
            girando->setFixedSize(48, 4);
            filas->addWidget(girando, 0, Qt::AlignHCenter);
            break;
        }
        case LoadState::error: {
            auto* fallo = new EmptyState(
                Icono::errorContorno, QStringLiteral("No se pudo cargar"),
                privacidad_.errorText().value_or(QString()), QStringLiteral("Reintentar"),
                [this] { privacidad_.load(); }, lista_);
            fallo->setObjectName(QStringLiteral("privacidad-error"));
            filas->addWidget(fallo);
            break;
        }
        // Ready and idle both come here. An idle provider without erasures gives an empty list,
        // and the sentence that nobody has been erased needs the ready state, so it is not claimed
        // before the data is in.
        default: {
            const std::vector<BorradoHecho> borrados = privacidad_.borrados();
            if (borrados.empty() && privacidad_.loadState() == LoadState::ready) {
                auto* nadie =
                    rotulo(QStringLiteral("Todavía no se ha borrado a nadie."), lista_, "apagado");
                nadie->setObjectName(QStringLiteral("privacidad-sin-borrados"));
                filas->addWidget(nadie);
            }
            for (const BorradoHecho& b : borrados) {
                filas->addWidget(filaDeBorrado(b, lista_));
            }
        }
    }
    lugarDeLaLista_->addWidget(lista_);
    // At once, in the same turn as the old list goes.
    lista_->show();
}

// Validates the text and starts the search. What was found reaches the screen through the
// provider's signal and pintar, so only a failure is reported here.
QCoro::Task<void> PrivacidadScreen::buscarAhora() {
    if (privacidad_.searching()) {
        co_return;
    }
    const QString texto = campo_->text().trimmed();
    // A text that is too short stops before the provider is called, so a result already on screen
    // stays.
    if (texto.size() < kMinimoDeBusqueda) {
        showAppSnack(this, QStringLiteral("Escribe el teléfono o la cédula completos."), true);
        co_return;
    }
    const QPointer<PrivacidadScreen> vivo(this);
    const std::optional<QString> fallo = co_await privacidad_.buscar(texto);
    if (vivo && fallo) {
        showAppSnack(this, *fallo, true);
    }
}
