/*
 * Builds the dialog that registers a new patient or edits the identification of an existing one,
 * and turns its form into the JSON that is sent. editarIdentificacion and altaDePacienteMsp both
 * run abrirIdentificacion, which places a DialogoDeIdentificacion in a sheet and waits for the
 * sheet to close; whether a HcFicha was passed decides between editing and creating. The form
 * copies its state into a FormularioDeIdentificacion, and the free functions normalise, validate
 * and compare that copy, so what pintar shows and what guardarDatos accepts follow the same rules.
 * Changing a value the record already held requires a reason, which travels with the edit. The
 * form learns its buttons and its way to finish through usar, which has to be called before the
 * sheet opens.
 */
#include "presentation/screens/historia/identificacion_dialog.h"

#include "core/errors/api_exception.h"
#include "core/pediatria/pediatria.h"
#include "core/theme/app_theme.h"
#include "core/utils/cedula.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/registro.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/preguntar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

// The table is built on first use and lives until the program ends, so the returned reference
// stays valid. The first text of a row is the code that is stored, sent and compared, and it also
// ends the chip's object name, as in "id-sexo-mujer"; the second is only what the user reads.
// Changing a code would stop records that hold it from matching their chip.
const std::vector<CodigoDeIdentificacion>& sexosBiologicos() {
    static const std::vector<CodigoDeIdentificacion> sexos = {
        {QStringLiteral("hombre"), QStringLiteral("Hombre")},
        {QStringLiteral("mujer"), QStringLiteral("Mujer")},
        {QStringLiteral("intersexual"), QStringLiteral("Intersexual")},
    };
    return sexos;
}

// Codes and labels as for the sexes; here the code is the item data of the combo box. A record
// holding a code that is not in this list selects no item, yet the form keeps that code and sends
// it back unless another is chosen.
const std::vector<CodigoDeIdentificacion>& etniasMsp() {
    static const std::vector<CodigoDeIdentificacion> etnias = {
        {QStringLiteral("indigena"), QStringLiteral("Indígena")},
        {QStringLiteral("afroecuatoriano"), QStringLiteral("Afroecuatoriano/a o afrodescendiente")},
        {QStringLiteral("negro"), QStringLiteral("Negro/a")},
        {QStringLiteral("mulato"), QStringLiteral("Mulato/a")},
        {QStringLiteral("montubio"), QStringLiteral("Montubio/a")},
        {QStringLiteral("mestizo"), QStringLiteral("Mestizo/a")},
        {QStringLiteral("blanco"), QStringLiteral("Blanco/a")},
        {QStringLiteral("otro"), QStringLiteral("Otro/a")},
    };
    return etnias;
}

namespace {

// A typed name part as sent: trimmed, none when blank.
std::optional<QString> parteEscrita(const QString& texto) {
    const QString limpio = texto.trimmed();
    // Text made of spaces alone counts as not written: "  Ana " gives "Ana" and "   " gives none.
    return limpio.isEmpty() ? std::nullopt : std::optional<QString>(limpio);
}

bool esCedula(const QString& tipo) {
    return tipo == u"cedula";
}

// The second surname as sent: none for a patient who has none.
std::optional<QString> segundoApellidoEnviado(const FormularioDeIdentificacion& f) {
    // The flag wins over the text. The constructor ticks the box before its handler is connected,
    // so a surname loaded from the record can still stand in the disabled field, and it must not
    // be sent.
    return f.sinSegundoApellido ? std::nullopt : parteEscrita(f.segundoApellido);
}

}  // namespace

// Gives the form of the number that is validated, compared and sent. For kinds other than the
// cédula it drops spaces, dots and hyphens and raises the rest to capitals, so "ab-12.3 4" becomes
// "AB1234". Other symbols stay in, which lets errorDelDocumento reject them instead of silently
// losing them.
QString documentoNormalizado(const QString& tipo, const QString& escrito) {
    if (esCedula(tipo)) {
        return soloDigitos(escrito);
    }
    QString limpio;
    for (const QChar c : escrito) {
        if (!c.isSpace() && c != u'.' && c != u'-') {
            limpio += c;
        }
    }
    return limpio.toUpper();
}

// None means the number is acceptable. Emptiness is tested on the normalised text, so "- ." is
// reported as a missing number and not as a malformed one. The cédula has its own check; for the
// other kinds the length counts after the separators are gone: "ab-12" passes as "AB12", while
// "a-12" fails with three characters.
std::optional<QString> errorDelDocumento(const QString& tipo, const QString& escrito) {
    const QString normal = documentoNormalizado(tipo, escrito);
    if (normal.isEmpty()) {
        return QStringLiteral("Falta el número del documento.");
    }
    if (esCedula(tipo)) {
        return errorDeCedula(escrito);
    }
    // The pattern is compiled once, and \A and \z make it cover the whole text. It has capitals
    // only because the normalised text is already in capitals; letters outside A to Z, such as
    // "Ñ", are refused.
    static const QRegularExpression kForma(QStringLiteral("\\A[A-Z0-9]{4,20}\\z"));
    if (!kForma.match(normal).hasMatch()) {
        return QStringLiteral("Solo letras y números, de 4 a 20.");
    }
    return std::nullopt;
}

// None stands both for no stored date and for stored text that does not read as one. Callers that
// must tell the two apart test fechaNacimiento itself as well.
std::optional<QDate> diaDeNacimiento(const std::optional<QString>& guardado) {
    return guardado ? leerFechaDeNacimiento(*guardado) : std::nullopt;
}

// The part of the body that creating and editing share. The birth date is left out on purpose:
// crearPaciente takes it as a separate argument, and cuerpoDeIdentificacion adds it under its own
// rule for an edit.
Json mapaDeIdentificacion(const FormularioDeIdentificacion& f) {
    Json mapa = Json::object();
    mapa["tipoDocumento"] = utf8(f.tipo);
    mapa["documento"] = utf8(documentoNormalizado(f.tipo, f.documento));
    mapa["primerNombre"] = aJson(parteEscrita(f.primerNombre));
    mapa["segundoNombre"] = aJson(parteEscrita(f.segundoNombre));
    mapa["primerApellido"] = aJson(parteEscrita(f.primerApellido));
    mapa["segundoApellido"] = aJson(segundoApellidoEnviado(f));
    mapa["sinSegundoApellido"] = f.sinSegundoApellido;
    mapa["sexo"] = aJson(f.sexo);
    mapa["etnia"] = aJson(f.etnia);
    return mapa;
}

// Decides whether an edit needs a reason. The form uses it to show and demand the reason field and
// cuerpoDeIdentificacion uses it to add motivoCambio, so the two cannot disagree about the same
// form.
bool corrigeLaIdentificacion(const HcFicha& ficha, const FormularioDeIdentificacion& f) {
    // Only a value the file held can be corrected; filling one in is no correction.
    const auto cambia = [](const std::optional<QString>& tenia, const std::optional<QString>& va) {
        // Emptying a held value counts as a change too: "Ana" to none is a correction, while none
        // to "Ana" is not.
        return tenia.has_value() && tenia != va;
    };
    // The typed number is compared in its normalised form, so separators and lower case do not
    // pass for a correction: with "AB1234" stored, typing "ab-1234" changes nothing.
    if (documentoNormalizado(f.tipo, f.documento) != ficha.cedula ||
        f.tipo != ficha.tipoDocumento) {
        return true;
    }
    if (cambia(ficha.primerNombre, parteEscrita(f.primerNombre)) ||
        cambia(ficha.segundoNombre, parteEscrita(f.segundoNombre)) ||
        cambia(ficha.primerApellido, parteEscrita(f.primerApellido)) ||
        cambia(ficha.segundoApellido, segundoApellidoEnviado(f))) {
        return true;
    }
    // A stored date that does not read stays as it is until another is picked.
    if (ficha.fechaNacimiento && f.nacimiento != diaDeNacimiento(ficha.fechaNacimiento)) {
        return true;
    }
    return cambia(ficha.sexo, f.sexo) || cambia(ficha.etnia, f.etnia);
}

// Builds the body of an edit from the shared map, the birth date and, for a correction, the
// reason. The caller has to make sure the reason is not blank; guardarDatos does so through
// faltaMotivo before it gets here.
Json cuerpoDeIdentificacion(const HcFicha& ficha, const FormularioDeIdentificacion& f,
                            const QString& motivo) {
    Json cuerpo = mapaDeIdentificacion(f);
    // The stored text goes back as it came while the date is unchanged: rewriting it (or
    // sending null for one that does not read) would change what the file holds.
    if (ficha.fechaNacimiento && f.nacimiento == diaDeNacimiento(ficha.fechaNacimiento)) {
        cuerpo["fechaNacimiento"] = utf8(*ficha.fechaNacimiento);
    } else {
        // Reached when the record had no date or the form's date differs from the stored one. With
        // no date stored and none picked, an explicit null is sent.
        cuerpo["fechaNacimiento"] = f.nacimiento ? Json(utf8(claveDeDia(*f.nacimiento))) : Json();
    }
    if (corrigeLaIdentificacion(ficha, f)) {
        cuerpo["motivoCambio"] = utf8(motivo.trimmed());
    }
    return cuerpo;
}

namespace {

constexpr int kAnchoDeIdentificacion = 520;

// A field with its label above and, for a required one, its error line below.
struct CampoDeIdentificacion {
    QWidget* bloque = nullptr;
    QLineEdit* linea = nullptr;
    // Null for a field made without an error line. pintar therefore writes errors only to the
    // number, the first name and the first surname, the three made with one.
    QLabel* error = nullptr;
};

// Uses parteEscrita, so a required field counts as blank exactly when its value would be sent as
// none.
std::optional<QString> errorObligatorio(const QString& texto) {
    return parteEscrita(texto) ? std::nullopt : std::optional(QStringLiteral("Obligatorio."));
}

// The form's column, which owns what is typed and chosen and the save. What depends on the
// typing (errors, the reason field) is updated in place: a field is never made anew.
class DialogoDeIdentificacion final : public QWidget {
public:
    // Creates the fields, loads the stored values and only then connects the signals, so that
    // loading sets off neither repaints nor the clearing of the second surname. The closing pintar
    // brings errors, reason field and button texts in line with what was loaded. Both references
    // are kept, not copied, so the data source and the clock must outlive the form.
    DialogoDeIdentificacion(HistoriaRemoteDataSource& historia, const Clock& reloj,
                            std::optional<HcFicha> ficha, const QString& nombreSugerido,
                            QWidget* parent)
        : QWidget(parent), historia_(historia), reloj_(reloj), ficha_(std::move(ficha)) {
        setObjectName(QStringLiteral("identificacion-formulario"));
        const AppTheme& tema = AppTheme::of(parent);
        columna_ = new QVBoxLayout(this);
        columna_->setContentsMargins(0, 0, 0, 0);
        columna_->setSpacing(14);

        QLabel* nota = notaPequena(QStringLiteral("Lo pide el MSP: sin estos datos no se "
                                                  "finaliza una consulta ni se emite una receta."),
                                   this);
        nota->setObjectName(QStringLiteral("id-nota"));
        columna_->addWidget(nota);

        // Kind and number.
        tipo_ = ficha_ ? ficha_->tipoDocumento : QStringLiteral("cedula");
        auto* bloqueDelTipo = new QWidget(this);
        auto* columnaDelTipo = new QVBoxLayout(bloqueDelTipo);
        columnaDelTipo->setContentsMargins(0, 0, 0, 0);
        columnaDelTipo->setSpacing(6);
        QLabel* rotuloDelTipo = etiquetaDeCampo(QStringLiteral("Documento"), bloqueDelTipo);
        tipoCombo_ = new Desplegable(bloqueDelTipo);
        tipoCombo_->setObjectName(QStringLiteral("id-tipo"));
        tipoCombo_->setAccessibleName(QStringLiteral("Documento"));
        for (const TipoDeDocumento& tipo : tiposDeDocumento()) {
            tipoCombo_->addItem(tipo.nombre, tipo.clave);
        }
        // A kind that is not in the list leaves nothing selected while tipo_ keeps the stored
        // value. The form listens to activated, which only a choice by the user emits, so this
        // call does not overwrite tipo_.
        tipoCombo_->setCurrentIndex(tipoCombo_->findData(tipo_));
        rotuloDelTipo->setBuddy(tipoCombo_);
        columnaDelTipo->addWidget(rotuloDelTipo);
        columnaDelTipo->addWidget(tipoCombo_);
        documento_ = campo(QStringLiteral("Número *"), QStringLiteral("id-documento"), true);
        documento_.linea->setText(ficha_ ? ficha_->cedula : QString());
        columna_->addWidget(new ParDeCampos(bloqueDelTipo, documento_.bloque, this));

        // Names and surnames.
        primerNombre_ =
            campo(QStringLiteral("Primer nombre *"), QStringLiteral("id-primer-nombre"), true);
        const std::optional<QString> nombreGuardado = ficha_ ? ficha_->primerNombre : std::nullopt;
        // The stored first name comes first, then the first word of the suggestion: "  Ana María
        // Pérez" fills in "Ana". The remaining words are not spread over the other fields, since
        // nothing tells a second name from a surname.
        primerNombre_.linea->setText(
            nombreGuardado.value_or(nombreSugerido.simplified().section(u' ', 0, 0)));
        segundoNombre_ =
            campo(QStringLiteral("Segundo nombre"), QStringLiteral("id-segundo-nombre"), false);
        columna_->addWidget(new ParDeCampos(primerNombre_.bloque, segundoNombre_.bloque, this));
        primerApellido_ =
            campo(QStringLiteral("Primer apellido *"), QStringLiteral("id-primer-apellido"), true);
        segundoApellido_ =
            campo(QStringLiteral("Segundo apellido"), QStringLiteral("id-segundo-apellido"), false);
        columna_->addWidget(new ParDeCampos(primerApellido_.bloque, segundoApellido_.bloque, this));
        if (ficha_) {
            segundoNombre_.linea->setText(ficha_->segundoNombre.value_or(QString()));
            primerApellido_.linea->setText(ficha_->primerApellido.value_or(QString()));
            segundoApellido_.linea->setText(ficha_->segundoApellido.value_or(QString()));
        }

        sinSegundo_ = new QCheckBox(QStringLiteral("No tiene segundo apellido"), this);
        sinSegundo_->setObjectName(QStringLiteral("id-sin-segundo"));
        // Set before toggled is connected, so loading a ticked box does not clear the surname
        // field.
        sinSegundo_->setChecked(ficha_ && ficha_->sinSegundoApellido);
        // As wide as its text: only the box and its text take the click.
        columna_->addWidget(sinSegundo_, 0, Qt::AlignLeft);

        // Birth date, sex and ethnicity.
        nacimiento_ = ficha_ ? diaDeNacimiento(ficha_->fechaNacimiento) : std::nullopt;
        nacimientoBoton_ = new QPushButton(this);
        nacimientoBoton_->setObjectName(QStringLiteral("id-nacimiento"));
        nacimientoBoton_->setIcon(icono(Icono::pastel, tema.primary));
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in a
        // text field could then press this one and open the date picker.
        nacimientoBoton_->setAutoDefault(false);
        columna_->addWidget(nacimientoBoton_, 0, Qt::AlignLeft);

        auto* bloqueDelSexo = new QVBoxLayout;
        bloqueDelSexo->setSpacing(6);
        bloqueDelSexo->addWidget(etiquetaDeCampo(QStringLiteral("Sexo biológico"), this));
        QList<Opcion> sexos;
        for (const CodigoDeIdentificacion& sexo : sexosBiologicos()) {
            sexos.append({.valor = sexo.clave,
                          .etiqueta = sexo.etiqueta,
                          .clave = QStringLiteral("id-sexo-") + sexo.clave});
        }
        sexoChips_ = new ChoiceChips(sexos, false, this);
        sexoChips_->partirEnLineas();
        sexo_ = ficha_ ? ficha_->sexo : std::nullopt;
        sexoChips_->setSeleccion(sexo_.value_or(QString()));
        bloqueDelSexo->addWidget(sexoChips_);
        columna_->addLayout(bloqueDelSexo);

        auto* bloqueDeEtnia = new QVBoxLayout;
        bloqueDeEtnia->setSpacing(6);
        const QString etiquetaDeEtnia = QStringLiteral("Autoidentificación étnica");
        QLabel* rotuloDeEtnia = etiquetaDeCampo(etiquetaDeEtnia, this);
        etniaCombo_ = new Desplegable(this);
        etniaCombo_->setObjectName(QStringLiteral("id-etnia"));
        etniaCombo_->setAccessibleName(etiquetaDeEtnia);
        etniaCombo_->setPlaceholderText(QStringLiteral("Sin elegir"));
        // Its longest label would hold the form wider than a phone; the list still opens
        // wide enough to read them.
        etniaCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        etniaCombo_->setMinimumContentsLength(8);
        for (const CodigoDeIdentificacion& etnia : etniasMsp()) {
            etniaCombo_->addItem(etnia.etiqueta, etnia.clave);
        }
        etnia_ = ficha_ ? ficha_->etnia : std::nullopt;
        // Index -1 shows the placeholder, both for no stored value and, through findData, for a
        // code the list lacks.
        etniaCombo_->setCurrentIndex(etnia_ ? etniaCombo_->findData(*etnia_) : -1);
        rotuloDeEtnia->setBuddy(etniaCombo_);
        bloqueDeEtnia->addWidget(rotuloDeEtnia);
        bloqueDeEtnia->addWidget(etniaCombo_);
        columna_->addLayout(bloqueDeEtnia);

        // The phone is asked only for a new patient. In an edit telefono_ keeps null pointers, so
        // code that reads it must first know that a patient is being created.
        if (!ficha_) {
            telefono_ = campo(QStringLiteral("Teléfono / WhatsApp (opcional)"),
                              QStringLiteral("id-telefono"), false);
            telefono_.linea->setPlaceholderText(QStringLiteral("0991234567"));
            telefono_.linea->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            columna_->addWidget(telefono_.bloque);
        }

        // The reason, only while a held value is being changed.
        motivoBloque_ = new QWidget(this);
        motivoBloque_->setObjectName(QStringLiteral("id-motivo-bloque"));
        auto* columnaDelMotivo = new QVBoxLayout(motivoBloque_);
        columnaDelMotivo->setContentsMargins(0, 0, 0, 0);
        columnaDelMotivo->setSpacing(6);
        QLabel* rotuloDelMotivo =
            etiquetaDeCampo(QStringLiteral("Motivo del cambio *"), motivoBloque_);
        rotuloDelMotivo->setObjectName(QStringLiteral("id-motivo-etiqueta"));
        motivo_ = new QLineEdit(motivoBloque_);
        motivo_->setObjectName(QStringLiteral("id-motivo"));
        motivo_->setAccessibleName(QStringLiteral("Motivo del cambio"));
        rotuloDelMotivo->setBuddy(motivo_);
        QLabel* explicacion = rotulo(QStringLiteral("Estás corrigiendo datos que ya estaban: "
                                                    "queda en el registro de cambios."),
                                     motivoBloque_, "apagado");
        explicacion->setObjectName(QStringLiteral("id-motivo-ayuda"));
        explicacion->setFont(tema.textStyle(TextStyle::bodySmall, explicacion->font()));
        motivoError_ = lineaDeError(motivoBloque_);
        motivoError_->setObjectName(QStringLiteral("id-motivo-error"));
        columnaDelMotivo->addWidget(rotuloDelMotivo);
        columnaDelMotivo->addWidget(motivo_);
        columnaDelMotivo->addWidget(explicacion);
        columnaDelMotivo->addWidget(motivoError_);
        motivoBloque_->hide();
        columna_->addWidget(motivoBloque_);

        // The failure of the last save.
        caja_ = new CajaDeError(this);
        caja_->setObjectName(QStringLiteral("id-error"));
        columna_->addWidget(caja_);
        abrirFicha_ = new QPushButton(icono(Icono::carpetaCompartida, tema.primary),
                                      QStringLiteral("Abrir su ficha"), this);
        abrirFicha_->setObjectName(QStringLiteral("id-abrir-ficha"));
        abrirFicha_->setProperty("variante", QStringLiteral("text"));
        abrirFicha_->setAutoDefault(false);
        abrirFicha_->hide();
        // Ends the dialog with the id of the patient who already holds the number, by the same
        // route as a successful save, so the caller receives an ordinary result.
        connect(abrirFicha_, &QPushButton::clicked, this, [this] {
            if (idExistente_ && terminar_) {
                terminar_(ResultadoAlta{.id = *idExistente_});
            }
        });
        columna_->addWidget(abrirFicha_, 0, Qt::AlignRight);
        columna_->addStretch();

        ponerTeclado();
        // These texts take part in the errors or in the comparison with the record, so each edit
        // repaints. The phone does neither and is left out.
        for (const CampoDeIdentificacion* c :
             {&documento_, &primerNombre_, &segundoNombre_, &primerApellido_, &segundoApellido_}) {
            connect(c->linea, &QLineEdit::textChanged, this, [this] { pintar(); });
        }
        connect(motivo_, &QLineEdit::textChanged, this, [this] { pintar(); });
        // activated answers to the user's choice alone. Changing the kind changes the rule for the
        // number already typed, so its error is worked out again along with the keyboard.
        connect(tipoCombo_, &QComboBox::activated, this, [this](int indice) {
            tipo_ = tipoCombo_->itemData(indice).toString();
            if (tipo_.isEmpty()) {
                tipo_ = QStringLiteral("cedula");
            }
            ponerTeclado();
            pintar();
        });
        connect(sinSegundo_, &QCheckBox::toggled, this, [this](bool sinSegundo) {
            // Unticking the box later does not bring the cleared surname back. The pintar below is
            // still needed when the field was already empty: clear() then emits no textChanged,
            // and the field would not be disabled.
            if (sinSegundo) {
                segundoApellido_.linea->clear();
            }
            pintar();
        });
        connect(nacimientoBoton_, &QPushButton::clicked, this, [this] { elegirNacimiento(); });
        connect(sexoChips_, &ChoiceChips::seleccionCambiada, this, [this](const QString& sexo) {
            sexo_ = sexo;
            pintar();
        });
        connect(etniaCombo_, &QComboBox::activated, this, [this](int indice) {
            etnia_ = etniaCombo_->itemData(indice).toString();
            pintar();
        });
        pintar();
    }

    // The sheet's buttons, and what ends the dialog with the patient's id.
    void usar(QPushButton* cancelar, QPushButton* guardar,
              std::function<void(ResultadoAlta)> terminar) {
        // Both buttons are set together, which is why pintar tests only guardar_ before touching
        // either of them.
        cancelar_ = cancelar;
        guardar_ = guardar;
        terminar_ = std::move(terminar);
        connect(guardar_, &QPushButton::clicked, this, [this] { guardarDatos(); });
        pintar();
    }

    QLineEdit* primerNombre() const { return primerNombre_.linea; }

private:
    // Makes the block but leaves placing it to the caller, which pairs blocks in a row or adds one
    // to the column. The key becomes the object name of the input, and the error line's name
    // derives from it: "id-documento" gives "id-documento-error".
    CampoDeIdentificacion campo(const QString& etiqueta, const QString& clave, bool conError) {
        auto* bloque = new QWidget(this);
        auto* columna = new QVBoxLayout(bloque);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(6);
        QLabel* rotuloDelCampo = etiquetaDeCampo(etiqueta, bloque);
        auto* linea = new QLineEdit(bloque);
        linea->setObjectName(clave);
        linea->setAccessibleName(etiqueta);
        rotuloDelCampo->setBuddy(linea);
        columna->addWidget(rotuloDelCampo);
        columna->addWidget(linea);
        QLabel* error = nullptr;
        if (conError) {
            error = lineaDeError(bloque);
            error->setObjectName(clave + QStringLiteral("-error"));
            columna->addWidget(error);
        }
        return {.bloque = bloque, .linea = linea, .error = error};
    }

    // A number pad for a cédula, capitals for the other kinds (on a keyboard on the screen).
    void ponerTeclado() {
        // Hints only steer a keyboard on the screen and filter nothing: letters or lower case can
        // still arrive, and documentoNormalizado and errorDelDocumento deal with them.
        documento_.linea->setInputMethodHints(esCedula(tipo_) ? Qt::ImhFormattedNumbersOnly
                                                              : Qt::ImhUppercaseOnly);
    }

    // A copy of the form as it stands, with the texts raw. Trimming and normalising are left to
    // the free functions, so painting, validating and sending all start from the same input.
    FormularioDeIdentificacion formulario() const {
        return {.tipo = tipo_,
                .documento = documento_.linea->text(),
                .primerNombre = primerNombre_.linea->text(),
                .segundoNombre = segundoNombre_.linea->text(),
                .primerApellido = primerApellido_.linea->text(),
                .segundoApellido = segundoApellido_.linea->text(),
                .sinSegundoApellido = sinSegundo_->isChecked(),
                .nacimiento = nacimiento_,
                .sexo = sexo_,
                .etnia = etnia_};
    }

    // False for a new patient, who has no stored values to correct; the reason field then stays
    // hidden and is not required.
    bool corrige(const FormularioDeIdentificacion& f) const {
        return ficha_ && corrigeLaIdentificacion(*ficha_, f);
    }

    bool faltaMotivo(const FormularioDeIdentificacion& f) const {
        return corrige(f) && motivo_->text().trimmed().isEmpty();
    }

    // Recomputes what the form shows from its current state, and is to be called after each change
    // of that state. It does not write into the text fields, so it cannot set off the textChanged
    // signals that lead here.
    void pintar() {
        const FormularioDeIdentificacion f = formulario();
        const auto mostrar = [this](const CampoDeIdentificacion& c,
                                    const std::optional<QString>& error) {
            // Errors are worked out from the start but held back until the first attempt to save,
            // so an untouched form does not open full of them.
            mostrarError(c.error, c.linea, intentado_ ? error : std::nullopt);
        };
        mostrar(documento_, errorDelDocumento(f.tipo, f.documento));
        mostrar(primerNombre_, errorObligatorio(f.primerNombre));
        mostrar(primerApellido_, errorObligatorio(f.primerApellido));
        motivoBloque_->setVisible(corrige(f));
        mostrarError(motivoError_, motivo_,
                     intentado_ && faltaMotivo(f)
                         ? std::optional(QStringLiteral("Di por qué se corrige."))
                         : std::nullopt);
        segundoApellido_.linea->setEnabled(!f.sinSegundoApellido);
        nacimientoBoton_->setText(nacimiento_ ? QStringLiteral("Nació el ") +
                                                    formatearFecha(*nacimiento_, u"d/M/y")
                                              : QStringLiteral("Fecha de nacimiento"));
        caja_->setTexto(error_);
        abrirFicha_->setVisible(error_.has_value() && idExistente_.has_value());
        abrirFicha_->setEnabled(!ocupado_);
        // The constructor paints before usar has handed over the buttons, so they may still be
        // null here.
        if (guardar_) {
            cancelar_->setEnabled(!ocupado_);
            guardar_->setEnabled(!ocupado_);
        }
        // Error lines and the reason block come and go, so the surrounding layout is told to ask
        // for the size again.
        updateGeometry();
    }

    // Opens the date picker and keeps the chosen day. Cancelling leaves the earlier date as it
    // was, so a date can be replaced here but not removed. The form may be destroyed while the
    // picker is open, so the pointer is tested before any member is touched.
    QCoro::Task<void> elegirNacimiento() {
        const QPointer<DialogoDeIdentificacion> vivo(this);
        // The upper limit is today in local time. At 20:00 in a zone five hours behind UTC, the
        // UTC date is already tomorrow, which would allow a birth date in the future.
        const QDate hoy = reloj_.ahora().toLocalTime().date();
        const RangoDeFechas rango{.primera = QDate(1900, 1, 1),
                                  .inicial = nacimiento_.value_or(QDate(1990, 1, 1)),
                                  .ultima = hoy};
        const QString ayuda = QStringLiteral("Fecha de nacimiento");
        const QString clave = QStringLiteral("id-nacimiento-fecha");
        const std::optional<QDate> elegida = co_await elegirFecha(this, ayuda, rango, clave);
        if (!vivo || !elegida) {
            co_return;
        }
        nacimiento_ = *elegida;
        pintar();
    }

    // Validates, writes and then either ends the dialog or shows the failure. What is sent is read
    // before the wait, and results are gathered in locals until the form is known to be still
    // there.
    QCoro::Task<void> guardarDatos() {
        // A second press while a write is running is ignored, so one form does not create the same
        // patient twice.
        if (ocupado_) {
            co_return;
        }
        intentado_ = true;
        // The previous failure goes first; otherwise its message and the button to the existing
        // patient would still show during the new attempt.
        error_.reset();
        idExistente_.reset();
        const FormularioDeIdentificacion f = formulario();
        if (errorDelDocumento(f.tipo, f.documento) || errorObligatorio(f.primerNombre) ||
            errorObligatorio(f.primerApellido) || faltaMotivo(f)) {
            pintar();
            co_return;
        }
        // Set and painted before the first wait, so the buttons are already disabled when control
        // returns to the event loop.
        ocupado_ = true;
        pintar();
        const QPointer<DialogoDeIdentificacion> vivo(this);
        // Locals: the dialog may go while the write runs.
        HistoriaRemoteDataSource& historia = historia_;
        // Copied to a local because the handler below reads it after the wait, when ficha_ may no
        // longer exist.
        const bool creando = !ficha_;
        std::optional<QString> id;
        std::optional<QString> fallo;
        std::optional<QString> yaExiste;
        try {
            if (creando) {
                const std::optional<QString> telefono = parteEscrita(telefono_.linea->text());
                const std::optional<QString> fecha =
                    f.nacimiento ? std::optional(claveDeDia(*f.nacimiento)) : std::nullopt;
                Json mapa = mapaDeIdentificacion(f);
                const QString creado =
                    co_await historia.crearPaciente(telefono, fecha, std::move(mapa));
                id = creado;
            } else {
                // A copy of its own, since it is used again after the wait and ficha_ goes with
                // the form.
                const QString pacienteId = ficha_->id;
                Json cuerpo = cuerpoDeIdentificacion(*ficha_, f, motivo_->text());
                co_await historia.identificacion(pacienteId, std::move(cuerpo));
                id = pacienteId;
            }
        } catch (const ApiException& e) {
            fallo = e.message();
            // Status 409 is a conflict. When creating, the answer's "id" names the patient to
            // offer through the open button; an edit shows the message alone.
            if (creando && e.statusCode() == 409) {
                yaExiste = e.errors().value(u"id");
            }
        } catch (const std::exception& e) {
            // Not the server's: the store's own failure. The dialog keeps the typed data.
            qCWarning(lcUi) << "identification not saved:" << e.what();
            fallo = QStringLiteral("No se pudieron guardar los datos.");
        }
        // The first place after the wait where members are used. If the form has gone, the outcome
        // is dropped and nobody is told.
        if (!vivo) {
            co_return;
        }
        // On success ocupado_ stays true, so the buttons remain disabled while the sheet closes.
        // Calling terminar_ accepts the sheet that holds this form, so no member is touched
        // afterwards.
        if (id) {
            if (terminar_) {
                terminar_(ResultadoAlta{.id = *id});
            }
            co_return;
        }
        // After a failure the form becomes usable again with everything typed still in place,
        // ready for another try.
        ocupado_ = false;
        error_ = fallo;
        idExistente_ = yaExiste;
        pintar();
    }

    HistoriaRemoteDataSource& historia_;
    const Clock& reloj_;
    // The record as it was when the dialog opened. It is const because corrections are measured
    // against it, and its absence is what marks the creation of a patient.
    const std::optional<HcFicha> ficha_;
    std::function<void(ResultadoAlta)> terminar_;

    QString tipo_;
    std::optional<QDate> nacimiento_;
    std::optional<QString> sexo_;
    // Can hold a stored code that the combo box does not list, so this member and not the box's
    // selection is what gets sent.
    std::optional<QString> etnia_;
    // Set by the first press of the save button: from then on the errors show.
    bool intentado_ = false;
    bool ocupado_ = false;
    std::optional<QString> error_;
    // The patient that already holds the number, after a conflict.
    std::optional<QString> idExistente_;

    QVBoxLayout* columna_ = nullptr;
    QComboBox* tipoCombo_ = nullptr;
    CampoDeIdentificacion documento_;
    CampoDeIdentificacion primerNombre_;
    CampoDeIdentificacion segundoNombre_;
    CampoDeIdentificacion primerApellido_;
    CampoDeIdentificacion segundoApellido_;
    CampoDeIdentificacion telefono_;
    QCheckBox* sinSegundo_ = nullptr;
    QPushButton* nacimientoBoton_ = nullptr;
    ChoiceChips* sexoChips_ = nullptr;
    QComboBox* etniaCombo_ = nullptr;
    QWidget* motivoBloque_ = nullptr;
    QLineEdit* motivo_ = nullptr;
    QLabel* motivoError_ = nullptr;
    CajaDeError* caja_ = nullptr;
    QPushButton* abrirFicha_ = nullptr;
    // This button and the next belong to the sheet and are null until usar is called.
    QPushButton* cancelar_ = nullptr;
    QPushButton* guardar_ = nullptr;
};

// Both paths: the file's id once saved (a new patient's, or the holder's of the number).
QCoro::Task<std::optional<ResultadoAlta>> abrirIdentificacion(QWidget* contexto,
                                                              HistoriaRemoteDataSource& historia,
                                                              const Clock& reloj,
                                                              std::optional<HcFicha> ficha,
                                                              QString nombreSugerido) {
    // Taken before ficha is moved into the form; the texts and the focus below go by this flag.
    const bool creando = !ficha;
    HojaDeDialogo h = hojaDeDialogo(creando ? QStringLiteral("Agregar paciente")
                                            : QStringLiteral("Datos del paciente"));
    auto* formulario =
        new DialogoDeIdentificacion(historia, reloj, std::move(ficha), nombreSugerido, h.raiz);
    h.columna->addWidget(new DesplazableAMedida(formulario, h.raiz), 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("id-cancelar"), "text");
    QPushButton* guardar = h.boton(creando ? QStringLiteral("Agregar") : QStringLiteral("Guardar"),
                                   QStringLiteral("id-guardar"), "filled");
    AppSheet* hoja = h.hoja(contexto, QStringLiteral("identificacion"), kAnchoDeIdentificacion);
    // Read once accepted: the sheet and its form go when it finishes.
    auto resultado = std::make_shared<std::optional<ResultadoAlta>>();
    formulario->usar(cancelar, guardar, [hoja, resultado](ResultadoAlta r) {
        *resultado = std::move(r);
        // The result is stored before accept(), because accepting lets the wait below continue and
        // read it.
        hoja->accept();
    });
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // A QCoro task starts running when it is called, so the sheet is already open when the focus
    // is set below. Awaiting it right here would put off the focus until the sheet had closed.
    QCoro::Task<int> fin = hoja->abrir();
    if (creando) {
        formulario->primerNombre()->setFocus(Qt::PopupFocusReason);
    }
    const int cierre = co_await fin;
    // Any other way of closing gives none.
    co_return cierre == QDialog::Accepted ? *resultado : std::nullopt;
}

}  // namespace

// Gives true once the data were saved and none when the dialog was closed without saving; false is
// not used.
QCoro::Task<std::optional<bool>> editarIdentificacion(QWidget* contexto,
                                                      HistoriaRemoteDataSource& historia,
                                                      HcFicha ficha, const Clock& reloj) {
    std::optional<HcFicha> editada(std::move(ficha));
    // With no suggestion, a record that lacks a first name opens with that field blank.
    const QString sinNombre;
    const std::optional<ResultadoAlta> hecho =
        co_await abrirIdentificacion(contexto, historia, reloj, std::move(editada), sinNombre);
    co_return hecho ? std::optional<bool>(true) : std::nullopt;
}

// The id returned is not necessarily that of a new patient: after a conflict the user may choose
// to open the one who already holds the number, and that id comes back in the same way. None means
// the dialog was closed without either.
QCoro::Task<std::optional<ResultadoAlta>> altaDePacienteMsp(QWidget* contexto,
                                                            HistoriaRemoteDataSource& historia,
                                                            QString nombreSugerido,
                                                            const Clock& reloj) {
    std::optional<HcFicha> sinFicha;
    const std::optional<ResultadoAlta> alta = co_await abrirIdentificacion(
        contexto, historia, reloj, std::move(sinFicha), nombreSugerido);
    co_return alta;
}
