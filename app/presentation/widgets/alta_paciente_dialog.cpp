/*
 * Offers two sheets as coroutines: one searches the known contacts and returns the one picked, the
 * other fills in a new patient and returns the id that results. Each entry function at the end
 * builds a sheet, puts its content widget inside, opens it and waits. The content reports through
 * a callback that first stores the result in a shared optional and then accepts the sheet; a
 * rejected sheet gives nullopt. Both content widgets keep their state in members and redraw from
 * it in a pintar method, and both check that they still exist after awaiting a request.
 */
#include "presentation/widgets/alta_paciente_dialog.h"

#include "core/errors/api_exception.h"
#include "core/theme/app_theme.h"
#include "core/utils/cedula.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/agenda.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/content_container.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/retirar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

// Only the length after trimming counts: "  Al " has 2 characters and is refused, "Ana" has 3 and
// passes.
std::optional<QString> errorNombre(const QString& nombre) {
    if (nombre.trimmed().size() < 3) {
        return QStringLiteral("Escribe el nombre y el apellido.");
    }
    return std::nullopt;
}

std::optional<QString> errorCedula(const QString& cedula) {
    // Text without a single digit, such as "abc", counts as missing; anything else goes to
    // errorDeCedula as it was typed.
    if (soloDigitos(cedula).isEmpty()) {
        return QStringLiteral("La cédula es obligatoria.");
    }
    return errorDeCedula(cedula);
}

// The phone is optional, so blank text is no error. Otherwise both the characters and the digit
// count must fit: "099 123 4567" has 10 digits and passes, "099-12" has the right characters but 5
// digits and fails, and "0991234567 ext" fails on its letters.
std::optional<QString> errorTelefono(const QString& telefono) {
    const QString escrito = telefono.trimmed();
    if (escrito.isEmpty()) {
        return std::nullopt;
    }
    // ASCII digits only: soloDigitos counts no others.
    static const QRegularExpression kPermitidos(QStringLiteral("^[+0-9\\s()-]+$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    if (!kPermitidos.match(escrito).hasMatch() || soloDigitos(escrito).size() < 7) {
        return QStringLiteral("Ese teléfono no parece un número.");
    }
    return std::nullopt;
}

namespace {

constexpr std::chrono::milliseconds kPausaDeBusqueda{300};
constexpr int kAvatarDeConocido = 40;

// Joins the parts that are there, so a missing one leaves no stray separator: an id of 123 with no
// contact and no channel gives just "CI 123". With nothing known the result is empty, and the row
// then leaves out its second line.
QString subtituloDelConocido(const Conocido& c) {
    QStringList partes;
    if (c.cedula && !c.cedula->trimmed().isEmpty()) {
        partes << QStringLiteral("CI ") + *c.cedula;
    }
    if (c.contacto && !c.contacto->trimmed().isEmpty()) {
        partes << *c.contacto;
    }
    if (c.canal) {
        partes << etiquetaDeCanal(c.canal);
    }
    return partes.join(QStringLiteral(" · "));
}

// One known contact: its avatar, its name and what is known of it. A click or Enter picks it.
class FilaDeConocido final : public QAbstractButton {
public:
    // The index only serves to build object names, such as "conocido-0-nombre" for the first row;
    // which contact a click picks is decided by the list that connects it.
    FilaDeConocido(const Conocido& conocido, int indice, QWidget* parent)
        : QAbstractButton(parent) {
        const QString clave = QStringLiteral("conocido-%1").arg(indice);
        setObjectName(clave);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const AppTheme& tema = AppTheme::of(parent);
        const Icono glifo = conocido.de == u"chat" ? Icono::chat : Icono::carpetaCompartida;
        const QString subtitulo = subtituloDelConocido(conocido);
        // The button has no text of its own, since its labels are child widgets, so a screen
        // reader needs the name set here.
        setAccessibleName(subtitulo.isEmpty() ? conocido.nombre
                                              : conocido.nombre + QStringLiteral(", ") + subtitulo);

        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(14);
        auto* avatar = new QLabel(this);
        avatar->setObjectName(clave + QStringLiteral("-icono"));
        avatar->setProperty("icono", int(glifo));
        avatar->setFixedSize(kAvatarDeConocido, kAvatarDeConocido);
        avatar->setPixmap(circuloTenido(
            this, kAvatarDeConocido, [glifo, color = tema.primary](QPainter& p, const QRectF& c) {
                // Ten pixels come off each side, so a 40 pixel circle holds a 20 pixel glyph.
                pintarIcono(p, glifo, c.adjusted(10, 10, -10, -10), color);
            }));
        fila->addWidget(avatar, 0, Qt::AlignVCenter);

        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* nombre = new TituloRecortado(conocido.nombre, this);
        nombre->setObjectName(clave + QStringLiteral("-nombre"));
        nombre->setFont(tema.textStyle(TextStyle::titleMedium, nombre->font()));
        textos->addWidget(nombre);
        if (!subtitulo.isEmpty()) {
            auto* linea = new TituloRecortado(subtitulo, this);
            linea->setObjectName(clave + QStringLiteral("-subtitulo"));
            linea->setProperty("rol", QStringLiteral("apagado"));
            linea->setFont(tema.textStyle(TextStyle::bodySmall, linea->font()));
            textos->addWidget(linea);
        }
        fila->addLayout(textos, 1);
    }

protected:
    // Draws just the background states; the child labels paint themselves on top. Pressed wins
    // over hover, while the focus ring is independent and can appear over either.
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The focus pen is 2 wide and centred on the outline, so it reaches 1 pixel outwards;
        // without this inset the widget's edge would clip it.
        const QRectF caja = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        if (isDown()) {
            p.setBrush(conOpacidad(tema.onSurface, 0.10));
            p.drawRoundedRect(caja, 12, 12);
        } else if (underMouse()) {
            p.setBrush(conOpacidad(tema.onSurface, 0.05));
            p.drawRoundedRect(caja, 12, 12);
        }
        if (hasFocus()) {
            p.setPen(QPen(tema.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(caja, 12, 12);
        }
    }

    // The tint is read from underMouse() while painting, so entering and leaving must each ask for
    // a repaint.
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Accepted before the click so that Enter does not travel on to the sheet. Nothing is
            // done after click(), because picking a contact closes the sheet that holds this row.
            event->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

// The picker's content: the search field over the answer for it. Owns the search: the empty
// one at once, then one 300 ms after the last edit; an answer is shown only while no newer
// search was started.
class ElegirPaciente final : public QWidget {
public:
    ElegirPaciente(AgendaRemoteDataSource& agenda, Clock& reloj, QWidget* parent)
        : QWidget(parent), agenda_(agenda), reloj_(reloj) {
        setObjectName(QStringLiteral("elegir-paciente-contenido"));
        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(8);

        buscar_ = new QLineEdit(this);
        buscar_->setObjectName(QStringLiteral("elegir-paciente-buscar"));
        buscar_->setPlaceholderText(QStringLiteral("Nombre, cédula o teléfono"));
        buscar_->setAccessibleName(QStringLiteral("Buscar paciente"));
        buscar_->addAction(icono(Icono::buscarPersona, AppTheme::of(parent).onSurfaceVariant),
                           QLineEdit::LeadingPosition);
        // The field has no Enter action: left alone, Enter would press the sheet's button.
        buscar_->installEventFilter(this);
        // Every edit replaces the pending wait, so keys pressed at 0, 100 and 200 ms lead to a
        // single search at about 500 ms.
        connect(buscar_, &QLineEdit::textChanged, this, [this] {
            espera_ = reloj_.singleShot(kPausaDeBusqueda, this, [this] { cargar(); });
        });
        columna->addWidget(buscar_);

        zona_ = new QWidget(this);
        zona_->setObjectName(QStringLiteral("elegir-paciente-zona"));
        auto* dentro = new QVBoxLayout(zona_);
        dentro->setContentsMargins(0, 0, 0, 0);
        columna->addWidget(zona_, 1);
        // Comes last because cargar runs at once up to its first wait: it reads the field and puts
        // a piece in the area's layout, so both must exist.
        cargar();
    }

    QLineEdit* buscar() const { return buscar_; }
    // What a click on a row does with its contact.
    void alElegir(std::function<void(const Conocido&)> elegir) { alElegir_ = std::move(elegir); }

    // The content area: 480 x 440 where there is room, less on a short window.
    QSize sizeHint() const override { return {480, 440}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

protected:
    bool eventFilter(QObject* vigilado, QEvent* event) override {
        if (vigilado == buscar_ && event->type() == QEvent::KeyPress) {
            const int tecla = static_cast<QKeyEvent*>(event)->key();
            if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
                return true;
            }
        }
        return QWidget::eventFilter(vigilado, event);
    }

private:
    // The starting value ninguna is never returned by vista(), so the first call to pintar always
    // sees a change and builds something.
    enum class Vista { ninguna, cargando, error, vacia, lista };

    // Picks what to show from the state, in order of priority. Loading shows only while there are
    // no contacts to keep on screen; with a list already there, it stays visible until the new
    // answer arrives. An error hides that list without discarding it, so the next search, which
    // clears the error, brings it back while it waits.
    Vista vista() const {
        if (cargando_ && conocidos_.empty()) {
            return Vista::cargando;
        }
        if (error_) {
            return Vista::error;
        }
        return conocidos_.empty() ? Vista::vacia : Vista::lista;
    }

    // Runs one search from start to display. Several may be in flight at once, since starting one
    // does not stop those before it; each takes a number and only the latest may write to the
    // members.
    QCoro::Task<void> cargar() {
        const QPointer<ElegirPaciente> vivo(this);
        // If search 1 for "" is still out when search 2 for "an" starts, pedidos_ becomes 2 and
        // the answer to 1 is dropped, whichever arrives first.
        const int pedido = ++pedidos_;
        cargando_ = true;
        error_.reset();
        pintar(false);
        // Kept apart from the field, whose text may change during the wait, so that buscado_ later
        // matches the answer it came with.
        const QString buscado = buscar_->text().trimmed();
        std::vector<Conocido> leidos;
        std::optional<QString> fallo;
        try {
            std::vector<Conocido> respuesta = co_await agenda_.conocidos(buscado);
            leidos = std::move(respuesta);
        } catch (const ApiException& e) {
            fallo = e.message();
        }
        // The pointer must be tested first: pedidos_ is a member and cannot be read once the
        // widget is gone.
        if (!vivo || pedido != pedidos_) {
            co_return;
        }
        cargando_ = false;
        if (fallo) {
            error_ = fallo;
        } else {
            // List and search text change together. After a failure both keep their earlier
            // values, so they still belong to each other.
            conocidos_ = std::move(leidos);
            buscado_ = buscado;
        }
        // Forced, because a new answer often falls in the same case as the old one, a list after a
        // list, with different rows.
        pintar(true);
    }

    // Shows the first case that holds; the same case again is rebuilt only when `nueva`.
    void pintar(bool nueva) {
        const Vista ahora = vista();
        if (ahora == vista_ && !nueva) {
            return;
        }
        vista_ = ahora;
        if (pieza_) {
            retirar(pieza_);
            pieza_ = nullptr;
        }
        switch (ahora) {
            // Listed so that the switch covers the whole enum; vista() does not produce it.
            case Vista::ninguna:
            case Vista::cargando:
                pieza_ = cargandoCentrado(QStringLiteral("elegir-paciente-cargando"), zona_);
                break;
            case Vista::error:
                pieza_ = centrado(*error_, QStringLiteral("elegir-paciente-error"));
                break;
            case Vista::vacia:
                // Quotes the search that was answered, not the field, which may already hold newer
                // text. An empty search without results means there is no one to list, hence the
                // other wording.
                pieza_ = centrado(
                    buscado_.isEmpty()
                        ? QStringLiteral("Todavía no hay pacientes registrados.")
                        : QStringLiteral("Nadie coincide con «") + buscado_ + QStringLiteral("»."),
                    QStringLiteral("elegir-paciente-vacio"));
                break;
            case Vista::lista:
                pieza_ = lista();
                break;
        }
        // Each case above has set pieza_, so the area holds one current piece at a time.
        zona_->layout()->addWidget(pieza_);
    }

    QWidget* centrado(const QString& texto, const QString& clave) {
        auto* lugar = new QWidget(zona_);
        auto* columna = new QVBoxLayout(lugar);
        auto* linea = rotulo(texto, lugar, "apagado");
        linea->setObjectName(clave);
        linea->setAlignment(Qt::AlignCenter);
        columna->addStretch();
        columna->addWidget(linea);
        columna->addStretch();
        return lugar;
    }

    // Builds a row per contact with a divider between neighbours, so 3 contacts get 2 dividers.
    // The canvas starts without a parent and is handed to the scroll area.
    QWidget* lista() {
        auto* lienzo = new QWidget;
        auto* columna = new QVBoxLayout(lienzo);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        for (std::size_t i = 0; i < conocidos_.size(); ++i) {
            if (i > 0) {
                auto* divisor = new QFrame(lienzo);
                divisor->setProperty("rol", QStringLiteral("divisor"));
                columna->addWidget(divisor);
            }
            auto* fila = new FilaDeConocido(conocidos_[i], int(i), lienzo);
            // The index stays valid because cargar replaces conocidos_ and rebuilds the rows
            // without waiting in between.
            connect(fila, &QAbstractButton::clicked, this, [this, i] {
                // A copy: picking closes the sheet, which takes this list with it.
                const Conocido elegido = conocidos_[i];
                if (alElegir_) {
                    alElegir_(elegido);
                }
            });
            columna->addWidget(fila);
        }
        // Keeps a short list at the top instead of spreading its rows over the height.
        columna->addStretch();
        QScrollArea* desplazable = desplazableSinMarco(lienzo, zona_);
        desplazable->setObjectName(QStringLiteral("elegir-paciente-lista"));
        desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // On the sheet's own surface, not the page's colour.
        desplazable->viewport()->setAutoFillBackground(false);
        lienzo->setAutoFillBackground(false);
        return desplazable;
    }

    AgendaRemoteDataSource& agenda_;
    Clock& reloj_;
    std::function<void(const Conocido&)> alElegir_;
    TimerHandle espera_;
    // The last answer that succeeded, kept through later searches and failures until another one
    // replaces it.
    std::vector<Conocido> conocidos_;
    bool cargando_ = true;
    std::optional<QString> error_;
    // Number of the latest search started; an answer with a lower one is stale.
    int pedidos_ = 0;
    // The search the list answers.
    QString buscado_;

    QLineEdit* buscar_ = nullptr;
    QWidget* zona_ = nullptr;
    QWidget* pieza_ = nullptr;
    Vista vista_ = Vista::ninguna;
};

// The add dialog's scrollable column, which owns the form's state and the save.
class AltaPacienteDialog final : public QScrollArea {
public:
    // Builds the fields, the phone hint and the error box, but paints no state: that waits for
    // usar, which supplies the buttons.
    AltaPacienteDialog(GuardarAlta guardar, const QString& nombreInicial, QWidget* parent)
        : QScrollArea(parent), guardar_(std::move(guardar)) {
        setObjectName(QStringLiteral("alta-paciente-columna"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const AppTheme& tema = AppTheme::of(parent);

        auto* lienzo = new QWidget;
        // Must exist before the first call to campo, which appends to it; the order of those calls
        // is the order on screen.
        columna_ = new QVBoxLayout(lienzo);
        columna_->setContentsMargins(0, 0, 0, 0);
        columna_->setSpacing(14);

        nombre_ = campo(QStringLiteral("Nombre y apellido"), Icono::persona,
                        QStringLiteral("alta-nombre"), lienzo);
        nombre_.linea->setText(nombreInicial);
        cedula_ =
            campo(QStringLiteral("Cédula"), Icono::huella, QStringLiteral("alta-cedula"), lienzo);
        // Hints guide on-screen keyboards and do not filter what is typed, so the checks on saving
        // are still needed.
        cedula_.linea->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        telefono_ = campo(QStringLiteral("Teléfono / WhatsApp (opcional)"), Icono::telefono,
                          QStringLiteral("alta-telefono"), lienzo);
        telefono_.linea->setPlaceholderText(QStringLiteral("099 123 4567"));
        telefono_.linea->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        // Under its field, where the check's text takes its place once there is one.
        ayudaTelefono_ =
            notaPequena(QStringLiteral("Con él se le puede escribir por WhatsApp."), lienzo);
        ayudaTelefono_->setObjectName(QStringLiteral("alta-telefono-ayuda"));
        telefono_.bloque->addWidget(ayudaTelefono_);

        caja_ = new QFrame(lienzo);
        caja_->setObjectName(QStringLiteral("alta-error-caja"));
        caja_->setProperty("rol", QStringLiteral("caja-error"));
        auto* dentro = new QVBoxLayout(caja_);
        dentro->setContentsMargins(12, 10, 12, 6);
        dentro->setSpacing(4);
        auto* fila = new QHBoxLayout;
        fila->setSpacing(10);
        auto* signo = new QLabel(caja_);
        signo->setPixmap(icono(Icono::errorContorno, tema.error).pixmap(20, 20));
        fila->addWidget(signo, 0, Qt::AlignTop);
        mensajeLinea_ = rotulo(QString(), caja_);
        mensajeLinea_->setObjectName(QStringLiteral("alta-error"));
        fila->addWidget(mensajeLinea_, 1);
        dentro->addLayout(fila);
        abrirFicha_ = new QPushButton(icono(Icono::carpetaCompartida, tema.primary),
                                      QStringLiteral("Abrir su ficha"), caja_);
        abrirFicha_->setObjectName(QStringLiteral("alta-abrir-ficha"));
        abrirFicha_->setProperty("variante", QStringLiteral("text"));
        // A push button in a dialog is auto-default unless told otherwise, and Enter in a field
        // could then press this one.
        abrirFicha_->setAutoDefault(false);
        connect(abrirFicha_, &QPushButton::clicked, this, [this] {
            // Set only after a save was refused because the patient exists; the dialog then
            // finishes with that patient's id, just as if it had been added.
            if (existente_) {
                terminar(ResultadoAlta{.id = *existente_});
            }
        });
        dentro->addWidget(abrirFicha_, 0, Qt::AlignRight);
        columna_->addWidget(caja_);
        columna_->addStretch();
        setWidget(lienzo);
        // On the sheet's own surface, not the page's colour.
        viewport()->setAutoFillBackground(false);
        lienzo->setAutoFillBackground(false);

        // Connected last, so setting the initial name above does not trigger a paint while the
        // widgets it touches are still missing.
        for (const Campo* c : {&nombre_, &cedula_, &telefono_}) {
            connect(c->linea, &QLineEdit::textChanged, this, [this] { pintar(); });
        }
    }

    QLineEdit* nombre() const { return nombre_.linea; }

    // The buttons of the sheet's row, and what ends the dialog with a patient.
    void usar(QPushButton* cancelar, QPushButton* agregar,
              std::function<void(ResultadoAlta)> terminar) {
        cancelar_ = cancelar;
        agregar_ = agregar;
        terminar_ = std::move(terminar);
        agregar_->setIcon(icono(Icono::personaMas, AppTheme::of(this).onPrimary));
        giro_ = giroEnBoton(agregar_, QSize(16, 4));
        // The spinner's stretching layout would hand the button half the row's free width.
        agregar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        giro_->setObjectName(QStringLiteral("alta-guardando"));
        connect(agregar_, &QPushButton::clicked, this, [this] { guardar(); });
        pintar();
    }

    // As tall as the fields want at the sheet's width: the sheet scrolls only past its limit.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        // Qt answers -1 when the content's height does not depend on its width; the size hint
        // serves then.
        const int alto = widget()->heightForWidth(ancho);
        return alto >= 0 ? alto : widget()->sizeHint().height();
    }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {200, 120}; }

private:
    // A field with its label above and its check's line below.
    struct Campo {
        QLineEdit* linea = nullptr;
        QLabel* error = nullptr;
        QVBoxLayout* bloque = nullptr;
    };

    Campo campo(const QString& etiqueta, Icono glifo, const QString& clave, QWidget* lienzo) {
        auto* bloque = new QVBoxLayout;
        bloque->setSpacing(6);
        auto* campo = new QLineEdit(lienzo);
        campo->setObjectName(clave);
        campo->setAccessibleName(etiqueta);
        campo->addAction(icono(glifo, AppTheme::of(lienzo).onSurfaceVariant),
                         QLineEdit::LeadingPosition);
        auto* rotuloDelCampo = textoPlano(etiqueta, lienzo);
        rotuloDelCampo->setBuddy(campo);
        bloque->addWidget(rotuloDelCampo);
        bloque->addWidget(campo);
        QLabel* error = lineaDeError(lienzo);
        error->setObjectName(clave + QStringLiteral("-error"));
        bloque->addWidget(error);
        columna_->addLayout(bloque);
        return {.linea = campo, .error = error, .bloque = bloque};
    }

    // What is sent, cleaned: a cédula typed as "12-34" goes as "1234", whereas the phone keeps its
    // inner spaces and signs and loses just the outer blanks. A blank phone is sent as absent, not
    // as empty text.
    DatosAltaPaciente datos() const {
        const QString telefono = telefono_.linea->text().trimmed();
        return {.nombre = nombre_.linea->text().trimmed(),
                .cedula = soloDigitos(cedula_.linea->text()),
                .telefono = telefono.isEmpty() ? std::nullopt : std::optional<QString>(telefono)};
    }

    // Checks the fields whether or not their errors are being shown, so the first save is stopped
    // too.
    bool hayErrores() const {
        return errorNombre(nombre_.linea->text()) || errorCedula(cedula_.linea->text()) ||
               errorTelefono(telefono_.linea->text());
    }

    // Brings every visible part in line with the state members. Whoever changes mostrarErrores_,
    // mensaje_, existente_ or guardando_ must call it afterwards; edits in the fields call it as
    // well, which keeps the error lines current.
    void pintar() {
        // Hides errors until the first attempt to save, so an untouched form is not full of
        // complaints. It returns what was really shown, which the phone hint depends on.
        const auto mostrar = [this](const Campo& c, std::optional<QString> error) {
            const std::optional<QString> visible = mostrarErrores_ ? error : std::nullopt;
            mostrarError(c.error, c.linea, visible);
            return visible;
        };
        mostrar(nombre_, errorNombre(nombre_.linea->text()));
        mostrar(cedula_, errorCedula(cedula_.linea->text()));
        const std::optional<QString> delTelefono =
            mostrar(telefono_, errorTelefono(telefono_.linea->text()));
        ayudaTelefono_->setVisible(!delTelefono);
        mensajeLinea_->setText(mensaje_.value_or(QString()));
        caja_->setVisible(mensaje_.has_value());
        abrirFicha_->setVisible(existente_.has_value());
        abrirFicha_->setEnabled(!guardando_);
        // The buttons and the spinner arrive together in usar, so testing one of them covers all
        // three.
        if (agregar_) {
            cancelar_->setEnabled(!guardando_);
            agregar_->setEnabled(!guardando_);
            // The spinner takes the icon's place; a blank one keeps the button's width.
            QPixmap hueco(agregar_->iconSize());
            hueco.fill(Qt::transparent);
            agregar_->setIcon(guardando_ ? QIcon(hueco)
                                         : icono(Icono::personaMas, AppTheme::of(this).onPrimary));
            giro_->setVisible(guardando_);
        }
        // Error lines and the box change the height the form wants, so the layout around it has to
        // ask again.
        updateGeometry();
    }

    // Checks the form, runs the save action and either ends the dialog or shows why it failed. The
    // guard at the top lets one save run at a time, even if a second click gets through.
    QCoro::Task<void> guardar() {
        if (guardando_) {
            co_return;
        }
        // Never goes back to false: after one attempt, each edit updates the error lines at once.
        mostrarErrores_ = true;
        // The previous failure goes before the checks, so an old message or a link to another
        // patient's record does not outlast a new attempt.
        mensaje_.reset();
        existente_.reset();
        if (hayErrores()) {
            pintar();
            co_return;
        }
        guardando_ = true;
        pintar();
        // The sheet may close during the wait; past that point this pointer decides whether the
        // members can still be used.
        const QPointer<AltaPacienteDialog> vivo(this);
        // Copies: the action must outlive this dialog while it runs.
        const GuardarAlta guardar = guardar_;
        const DatosAltaPaciente enviados = datos();
        // Either id or fallo is set after the attempt, and yaExiste only alongside a fallo.
        std::optional<QString> id;
        std::optional<QString> fallo;
        std::optional<QString> yaExiste;
        try {
            const QString dado = co_await guardar(enviados);
            id = dado;
        } catch (const ApiException& e) {
            fallo = e.message();
            // A 409 is a conflict: the error carries the id of the patient already registered, and
            // keeping it is what makes the "Abrir su ficha" button appear.
            if (e.statusCode() == 409) {
                yaExiste = e.errors().value(u"id");
            }
        } catch (const std::exception& e) {
            // Not a server error: the action's own failure (the offline store, say).
            qCWarning(lcUi) << "new patient not saved:" << e.what();
            fallo = QStringLiteral("No se pudo agregar el paciente.");
        }
        if (!vivo) {
            co_return;
        }
        if (id) {
            // guardando_ stays true on success, so the buttons remain disabled while the sheet
            // closes.
            terminar(ResultadoAlta{.id = *id});
            co_return;
        }
        // The typed text is left as it was, so the user can correct it and try again.
        guardando_ = false;
        mensaje_ = fallo;
        existente_ = yaExiste;
        pintar();
    }

    // Common end for a saved patient and for opening an existing one; it does nothing until usar
    // has supplied the callback.
    void terminar(ResultadoAlta resultado) {
        if (terminar_) {
            terminar_(std::move(resultado));
        }
    }

    GuardarAlta guardar_;
    std::function<void(ResultadoAlta)> terminar_;
    bool mostrarErrores_ = false;
    bool guardando_ = false;
    std::optional<QString> mensaje_;
    std::optional<QString> existente_;

    QVBoxLayout* columna_ = nullptr;
    Campo nombre_;
    Campo cedula_;
    Campo telefono_;
    QLabel* ayudaTelefono_ = nullptr;
    QFrame* caja_ = nullptr;
    QLabel* mensajeLinea_ = nullptr;
    QPushButton* abrirFicha_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* agregar_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

}  // namespace

// Returns the contact picked, or nullopt when the sheet is cancelled or otherwise rejected.
QCoro::Task<std::optional<Conocido>> elegirPacienteRegistrado(QWidget* contexto,
                                                              AgendaRemoteDataSource& agenda,
                                                              Clock& reloj) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Elegir paciente registrado"));
    auto* contenido = new ElegirPaciente(agenda, reloj, h.raiz);
    h.columna->addWidget(contenido, 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("elegir-paciente-cancelar"), "text");
    // The content area and the column's padding on either side.
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("elegir-paciente"), 480 + 48);
    // Read once accepted: the sheet and its list go when it finishes.
    auto elegido = std::make_shared<std::optional<Conocido>>();
    // Stores before accepting, so the result is in place when the waiting coroutine resumes. The
    // shared pointer lets the value outlive the content widget that holds this callback.
    contenido->alElegir([hoja, elegido](const Conocido& c) {
        *elegido = c;
        hoja->accept();
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Opened first and awaited later, which leaves room to put the focus in the search field once
    // the sheet is up.
    QCoro::Task<int> fin = hoja->abrir();
    contenido->buscar()->setFocus(Qt::PopupFocusReason);
    const int resultado = co_await fin;
    // The return code decides, not the optional alone.
    co_return resultado == QDialog::Accepted ? *elegido : std::nullopt;
}

// Returns the id of the patient added, or of the existing one whose record the user chose to open;
// nullopt when cancelled. Failures to save never leave this function as a result: the form shows
// them and stays open.
QCoro::Task<std::optional<ResultadoAlta>> agregarPaciente(QWidget* contexto, GuardarAlta guardar,
                                                          QString nombreInicial) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Agregar paciente"));
    auto* formulario = new AltaPacienteDialog(std::move(guardar), nombreInicial, h.raiz);
    h.columna->addWidget(formulario, 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("alta-cancelar"), "text");
    QPushButton* agregar =
        h.boton(QStringLiteral("Agregar"), QStringLiteral("alta-agregar"), "filled");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("alta-paciente"), 440 + 48);
    // Read once accepted: the sheet and its form go when it finishes.
    auto resultado = std::make_shared<std::optional<ResultadoAlta>>();
    // Wired before the sheet opens, since the form cannot save or finish without its buttons and
    // this callback. As in the picker, the result is written before accept().
    formulario->usar(cancelar, agregar, [hoja, resultado](ResultadoAlta r) {
        *resultado = std::move(r);
        hoja->accept();
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QCoro::Task<int> fin = hoja->abrir();
    // Focus goes to the name even when it came filled in, as it is the first field to check.
    formulario->nombre()->setFocus(Qt::PopupFocusReason);
    const int cierre = co_await fin;
    co_return cierre == QDialog::Accepted ? *resultado : std::nullopt;
}
