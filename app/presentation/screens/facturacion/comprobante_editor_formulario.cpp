// The invoice editor's form: building it, the tax state once issued, the issuer and the buyer.
#include "presentation/screens/facturacion/comprobante_editor.h"
#include "presentation/screens/facturacion/comprobante_editor_partes.h"
#include "presentation/screens/facturacion/facturacion_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "domain/entities/agenda.h"
#include "presentation/widgets/alta_paciente_dialog.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/par_de_campos.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The identification codes that take digits only: 13 for "04" and 10 for "05", both in the buyer's
// field and when a patient is picked.
const QString kRuc = QStringLiteral("04");
const QString kCedula = QStringLiteral("05");

// The text of an issuer in the list. One without a professional goes by its business name after
// "Consultorio"; one with a professional shows the person's name, or the business name if that is
// missing, and the RUC.
QString entradaDelEmisor(const FactEmisor& e) {
    if (!e.profesionalId) {
        return QStringLiteral("Consultorio · ") + e.razonSocial;
    }
    return e.profesionalNombre.value_or(e.razonSocial) + QStringLiteral(" · RUC ") + e.ruc;
}

// Only the digits 0 to 9. QChar::isDigit would also let through digits of other scripts.
bool esCifra(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The state of an issued document as a card on its tone, 70 % opaque, with the mark at the
// left of the texts.
class EstadoSri final : public QWidget {
public:
    // Starts from the look of a signed invoice not yet sent, and the branches below change what
    // differs for the other states. A state without a branch of its own therefore shows as signed.
    EstadoSri(const FactComprobante& c, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("fact-estado-sri"));
        const AppTheme& tema = AppTheme::of(parent);
        Icono marca = Icono::envioProgramado;
        QString titulo = QStringLiteral("Firmada: falta enviarla al SRI");
        tono_ = tema.tertiaryContainer;
        QColor tinta = tema.onTertiaryContainer;
        const bool autorizado = c.estado == u"autorizado";
        if (autorizado) {
            marca = Icono::checkCirculo;
            titulo = QStringLiteral("Autorizada por el SRI");
            // The primary container: a light tint of the primary on the surface.
            tono_ = QColor::fromRgbF(tema.surface.redF() * 0.8 + tema.primary.redF() * 0.2,
                                     tema.surface.greenF() * 0.8 + tema.primary.greenF() * 0.2,
                                     tema.surface.blueF() * 0.8 + tema.primary.blueF() * 0.2);
            tinta = tema.primary;
        } else if (c.estado == u"no_autorizado") {
            marca = Icono::errorContorno;
            titulo = QStringLiteral("El SRI no la autorizó");
            tono_ = tema.errorContainer;
            tinta = tema.error;
        } else if (c.estado == u"anulado") {
            marca = Icono::prohibido;
            titulo = QStringLiteral("Anulada");
            tono_ = tema.inputFill;
            tinta = tema.onSurfaceVariant;
        } else if (c.estado == u"enviado") {
            // Only the title changes: a received invoice is still waiting, so it keeps the mark
            // and the colours of a signed one.
            titulo = QStringLiteral("El SRI la recibió: falta que la autorice");
        }

        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(14, 12, 14, 12);
        fila->setSpacing(12);
        auto* signo = new QLabel(this);
        signo->setPixmap(icono(marca, tinta).pixmap(24, 24));
        fila->addWidget(signo, 0, Qt::AlignTop);
        auto* columna = new QVBoxLayout;
        columna->setSpacing(4);
        QLabel* cabeza = rotulo(titulo, this);
        cabeza->setFont(tema.textStyle(TextStyle::labelLarge, cabeza->font()));
        columna->addWidget(cabeza);
        // Adds a line under the title. The lines show in the order of the calls below.
        auto nota = [&](const QString& texto) {
            QLabel* l = rotulo(texto, this);
            columna->addWidget(l);
            return l;
        };
        if (c.ambiente == 1) {
            nota(QStringLiteral("Ambiente de PRUEBAS: no tiene validez tributaria."));
        }
        if (autorizado) {
            // The date line is left out when there is none, while the number line always shows for
            // an authorized invoice, if need be with nothing after the colon.
            if (c.autorizadoAt) {
                nota(QStringLiteral("El ") + fechaHora(*c.autorizadoAt));
            }
            QLabel* numero = nota(QStringLiteral("Número de autorización: ") +
                                  c.numeroAutorizacion.value_or(QString()));
            numero->setObjectName(QStringLiteral("fact-numero-autorizacion"));
            // Lets the long number be selected and copied instead of typed again.
            numero->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
        }
        if (c.firmante) {
            nota(QStringLiteral("Firmó: ") + *c.firmante);
        }
        // The last error is shown only while the invoice is pending; it explains why the sending
        // is being repeated.
        if (c.pendiente) {
            nota(QStringLiteral(
                "Se reintenta sola. La regla del SRI pide enviarla el mismo día: si no hay "
                "internet, conéctate antes de que termine el día."));
            if (c.sri && c.sri->error) {
                nota(QStringLiteral("Último intento: ") + *c.sri->error);
            }
        }
        // An authorized invoice leaves out the messages of the SRI, even when the answer carried
        // some.
        if (!autorizado && c.sri) {
            for (const MensajeSri& m : c.sri->mensajes) {
                nota(QStringLiteral("• ") + m.texto());
            }
        }
        if (c.estado == u"no_autorizado") {
            nota(QStringLiteral("Corrígela en un borrador nuevo; esta se queda como constancia."));
        }
        fila->addLayout(columna, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(forma, conOpacidad(tono_, 0.7));
    }

private:
    // Chosen once in the constructor and only read when painting; another state needs a new card.
    QColor tono_;
};

}  // namespace

// Builds the whole form from the current state, from top to bottom in the order of the calls. The
// widget has no parent when it is returned, so the caller has to place it or delete it.
QWidget* EditorComprobante::construirFormulario() {
    auto* lienzo = new QWidget;
    lienzo->setObjectName(QStringLiteral("fact-formulario"));
    auto* columna = new QVBoxLayout(lienzo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    // No state means a document not saved yet. Like a draft, it gets no card.
    if (estado_ && *estado_ != kBorrador) {
        if (esFactura() && comprobante_) {
            columna->addWidget(new EstadoSri(*comprobante_, lienzo));
        } else if (!esFactura()) {
            // A sales note has no SRI state to show, only the day and the number it was registered
            // with.
            QLabel* registrada =
                rotulo(QStringLiteral("Registrada el ") + fechaEmision_.value_or(QString()) +
                           QStringLiteral(" con el número ") + numero_.value_or(QString()) +
                           QStringLiteral(" del talonario. No se puede cambiar."),
                       lienzo, "primario");
            registrada->setObjectName(QStringLiteral("fact-registrada"));
            columna->addWidget(registrada);
        }
    }
    construirEmisor(columna, lienzo);
    construirComprador(columna, lienzo);
    construirDetalle(columna, lienzo);
    construirPie(columna, lienzo);

    // Has to come after the four sections are built: findChildren only finds fields that already
    // exist, at any depth below the form. A combo box has no read-only mode, so it is disabled
    // instead. Buttons are not touched here, so each section must leave out those that edit.
    if (!editable()) {
        // Issued: everything shows, nothing edits.
        for (QLineEdit* l : lienzo->findChildren<QLineEdit*>()) {
            l->setReadOnly(true);
        }
        for (QPlainTextEdit* t : lienzo->findChildren<QPlainTextEdit*>()) {
            t->setReadOnly(true);
        }
        for (QComboBox* c : lienzo->findChildren<QComboBox*>()) {
            c->setEnabled(false);
        }
    }
    return lienzo;
}

// Offers the issuers this document may use and keeps the chosen one's id in formulario_. With none
// to offer, an error line takes the place of the list.
void EditorComprobante::construirEmisor(QVBoxLayout* columna, QWidget* lienzo) {
    columna->addWidget(tituloDelFormulario(QStringLiteral("Quién la emite"), lienzo));
    const std::vector<FactEmisor> ofrecidos = emisores();
    if (ofrecidos.empty()) {
        QLabel* sin =
            rotulo(QStringLiteral("No hay un RUC con el que puedas emitir esto."), lienzo, "error");
        sin->setObjectName(QStringLiteral("fact-sin-emisor"));
        columna->addWidget(sin);
    } else {
        auto* lista = new DesplegableRecortado;
        lista->setObjectName(QStringLiteral("fact-emisor"));
        for (const FactEmisor& e : ofrecidos) {
            lista->addItem(entradaDelEmisor(e), e.id);
        }
        // An issuer that is not on the list gives -1, which leaves the list with nothing chosen.
        // That way the first one does not pass for the choice when the form holds another.
        lista->setCurrentIndex(lista->findData(formulario_.emisorId.value_or(QString())));
        // `activated` fires only when the user picks an entry, so the selection set above does not
        // count as a change.
        connect(lista, &QComboBox::activated, this, [this, lista](int i) {
            formulario_.emisorId = lista->itemData(i).toString();
            // The test-environment notice follows the issuer.
            reconstruir();
            cambio();
        });
        columna->addWidget(campoConEtiqueta(QStringLiteral("RUC"), lista, lienzo));
    }
    // The notice is for invoices only; a sales note from the same issuer does not show it.
    const FactEmisor* elegido = emisor();
    if (esFactura() && elegido && elegido->ambiente == 1) {
        QLabel* pruebas = rotulo(QStringLiteral("Este RUC está en ambiente de PRUEBAS: lo que "
                                                "emita no tendrá validez tributaria."),
                                 lienzo, "apagado");
        pruebas->setObjectName(QStringLiteral("fact-aviso-pruebas"));
        columna->addWidget(pruebas);
    }
}

// Lays out the buyer according to the type of identification, which comes first because it decides
// the rest: a final consumer gets a fixed note and no fields, the others get number, name, contact
// and address.
void EditorComprobante::construirComprador(QVBoxLayout* columna, QWidget* lienzo) {
    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(tituloDelFormulario(QStringLiteral("A quién"), lienzo), 1);
    // Left out once issued, because the read-only pass in construirFormulario does not reach
    // buttons.
    if (editable()) {
        auto* elegir = new QPushButton(QStringLiteral("Elegir paciente"), lienzo);
        elegir->setObjectName(QStringLiteral("fact-elegir-paciente"));
        elegir->setProperty("variante", QStringLiteral("text"));
        elegir->setIcon(icono(Icono::buscarPersona, AppTheme::of(this).primary));
        connect(elegir, &QPushButton::clicked, this, [this] { elegirPaciente(); });
        cabeza->addWidget(elegir);
    }
    columna->addLayout(cabeza);

    DesplegableRecortado* tipos =
        eleccion(config_.tiposId, formulario_.tipoId, QStringLiteral("Identificación"),
                 QStringLiteral("fact-tipo-id"), nullptr);
    connect(tipos, &QComboBox::activated, this,
            [this, tipos](int i) { elegirTipoId(tipos->itemData(i).toString()); });
    columna->addWidget(campoConEtiqueta(QStringLiteral("Identificación"), tipos, lienzo));

    // Returning here means that no field of the buyer exists for a final consumer, so code that
    // looks them up by name must expect none.
    if (consumidor()) {
        QString texto = QStringLiteral("CONSUMIDOR FINAL · 9999999999999. Solo hasta $50. ");
        if (esFactura()) {
            texto += QStringLiteral(
                "No se puede anular ni corregir, y el paciente no podrá deducir el gasto.");
        }
        // The first sentence ends in a space meant for the invoice's second one; trimming drops it
        // on a sales note.
        QLabel* nota = notaPequena(texto.trimmed(), lienzo);
        nota->setObjectName(QStringLiteral("fact-consumidor-final"));
        columna->addWidget(nota);
        return;
    }

    // A text field of the buyer that only marks the form as changed.
    auto enlazar = [this](QLineEdit* campo, QString FormularioDeFactura::*miembro) {
        // The pointer to member lets one lambda serve every text field of the buyer. Each edit
        // goes straight into formulario_, so saving reads the form's data and not the widgets.
        connect(campo, &QLineEdit::textChanged, this, [this, miembro](const QString& texto) {
            formulario_.*miembro = texto;
            cambio();
        });
    };

    const QString tipo = formulario_.tipoId;
    // Created empty, so that the limits are in place before the text goes in.
    QLineEdit* ident = lineaDeTexto(QString(), QStringLiteral("fact-ident"));
    if (tipo == kRuc || tipo == kCedula) {
        // A RUC takes up to 13 digits and a cédula up to 10. Other types take any characters, up
        // to 20, since a foreign document may have letters.
        soloCaracteres(ident, esCifra, tipo == kRuc ? 13 : 10);
        ident->setInputMethodHints(Qt::ImhDigitsOnly);
    } else {
        ident->setMaxLength(20);
    }
    // Filled before it is connected, so putting in the stored number does not mark the form as
    // changed.
    ident->setText(formulario_.ident);
    // What the field could not hold is not kept either.
    formulario_.ident = ident->text();
    enlazar(ident, &FormularioDeFactura::ident);
    // The label is the name of the chosen type, or a plain "Número" when the configuration does
    // not know the code.
    auto* bloque = campoConEtiqueta(
        etiquetaDe(config_.tiposId, tipo).value_or(QStringLiteral("Número")), ident, lienzo);
    QLabel* ayuda = notaPequena(
        QStringLiteral("Para que deduzca el gasto: la cédula del paciente o de quien lo "
                       "mantiene (padres, hijos, cónyuge)."),
        bloque);
    // Keeps the note to two lines of its font, with 2 pixels to spare.
    ayuda->setMaximumHeight(2 * ayuda->fontMetrics().lineSpacing() + 2);
    bloque->layout()->addWidget(ayuda);
    columna->addWidget(bloque);

    QLineEdit* nombre = lineaDeTexto(formulario_.nombre, QStringLiteral("fact-nombre"));
    // Only a hint for on-screen keyboards: letters typed in lower case on a physical keyboard stay
    // as they are.
    nombre->setInputMethodHints(Qt::ImhUppercaseOnly);
    enlazar(nombre, &FormularioDeFactura::nombre);
    columna->addWidget(campoConEtiqueta(QStringLiteral("Nombre o razón social"), nombre, lienzo));

    QLineEdit* correo = lineaDeTexto(formulario_.correo, QStringLiteral("fact-correo"));
    correo->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    enlazar(correo, &FormularioDeFactura::correo);
    QLineEdit* telefono = lineaDeTexto(formulario_.telefono, QStringLiteral("fact-telefono"));
    telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    enlazar(telefono, &FormularioDeFactura::telefono);
    columna->addWidget(new ParDeCampos(
        campoConEtiqueta(QStringLiteral("Correo (para enviársela)"), correo, nullptr),
        campoConEtiqueta(QStringLiteral("Teléfono"), telefono, nullptr), lienzo));

    QLineEdit* direccion = lineaDeTexto(formulario_.direccion, QStringLiteral("fact-direccion"));
    enlazar(direccion, &FormularioDeFactura::direccion);
    columna->addWidget(campoConEtiqueta(QStringLiteral("Dirección (opcional)"), direccion, lienzo));
}

// Changes the type alone. The number stays in formulario_, and construirComprador fits it to the
// limits of the new type when the form is drawn again.
void EditorComprobante::elegirTipoId(const QString& codigo) {
    formulario_.tipoId = codigo;
    // The buyer's fields follow the type.
    reconstruir();
    cambio();
}

// Waits for a registered patient to be picked, works out the type of identification from the
// number and fills in the buyer. Cancelling changes nothing.
QCoro::Task<void> EditorComprobante::elegirPaciente() {
    const QPointer<EditorComprobante> vivo(this);
    AgendaRemoteDataSource& agenda = agenda_;
    Clock& reloj = datos_.reloj();
    const std::optional<Conocido> paciente = co_await elegirPacienteRegistrado(this, agenda, reloj);
    if (!vivo || !paciente) {
        co_return;
    }
    const QString n = paciente->cedula.value_or(QString()).trimmed();
    // True for an empty number as well, which is why the length is compared too before a type is
    // chosen.
    const bool soloCifras = std::all_of(n.begin(), n.end(), esCifra);
    // Thirteen digits make it a RUC and ten a cédula. Anything else, such as "AB1234" or no
    // number, keeps the current type, except for a final consumer: that type has no fields to show
    // the patient in, so it becomes a cédula.
    if (soloCifras && n.size() == 13) {
        formulario_.tipoId = kRuc;
    } else if ((soloCifras && n.size() == 10) || formulario_.tipoId == kConsumidorFinal) {
        formulario_.tipoId = kCedula;
    }
    formulario_.ident = n;
    formulario_.nombre = paciente->nombre.toUpper();
    // The patient has a single contact: with an "@" it goes to the mail, otherwise to the
    // telephone. An empty one changes neither.
    const QString c = paciente->contacto.value_or(QString()).trimmed();
    if (c.contains(u'@')) {
        formulario_.correo = c;
    } else if (!c.isEmpty()) {
        formulario_.telefono = c;
    }
    // Marked before the redraw, so the save button is already drawn as enabled.
    cambiado_ = true;
    reconstruir();
}
