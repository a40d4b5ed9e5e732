/*
 * Runs the form that edits one consultation in a sheet and hands the result back to the awaiting
 * caller. editarConsulta lays the scrolling form and its buttons in the sheet, waits for it to
 * close and returns what the form's guardar produced. Typed text stays in the fields, while the
 * duration, the modality and the error messages are members; handlers change those members and
 * then call mostrar, which brings the widgets in line with them. enCentavos turns the typed price
 * into cents, and a price it refuses keeps the sheet open.
 */
#include "presentation/screens/citas/dialogo_consulta.h"

#include "core/theme/app_theme.h"
#include "core/utils/decimal.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"
#include "presentation/widgets/texto_recortado.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// In dollars.
constexpr qint64 kPrecioMaximoDeConsulta = 100000;
// Kept in ascending order, since duracionesDeConsulta sorts only when it has to add a value.
constexpr qint64 kDuracionesDeConsulta[] = {15, 20, 30, 40, 45, 60, 90};
// The morning the duration note slices: 9 to 12.
constexpr qint64 kMananaEnMinutos = 180;
constexpr int kAnchoDelDialogoDeConsulta = 520;

// The same text is the segment's value, the form's state and the modality given back, so changing
// it changes what callers receive.
const QString kConsultaPresencial = QStringLiteral("presencial");
const QString kConsultaVirtual = QStringLiteral("virtual");

// The standard choices, with `elegida` among them in its place when it is none of them.
std::vector<qint64> duracionesDeConsulta(qint64 elegida) {
    std::vector<qint64> duraciones(std::begin(kDuracionesDeConsulta),
                                   std::end(kDuracionesDeConsulta));
    if (std::find(duraciones.begin(), duraciones.end(), elegida) == duraciones.end()) {
        // With 25 the list ends in 90, 25 until the sort moves 25 between 20 and 30. A standard
        // value skips this, so it is not listed twice.
        duraciones.push_back(elegida);
        std::sort(duraciones.begin(), duraciones.end());
    }
    return duraciones;
}

// The link goes to every patient of the type, so it must be an https address.
bool enlaceDeVideollamadaValido(const QString& enlace) {
    static const QRegularExpression kEnlace(
        QRegularExpression::anchoredPattern(QStringLiteral("https://\\S+")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return kEnlace.match(enlace).hasMatch();
}

// Callers pass trimmed text, so a field holding only spaces becomes none rather than an empty
// string.
std::optional<QString> textoDeConsulta(const QString& texto) {
    return texto.isEmpty() ? std::nullopt : std::optional<QString>(texto);
}

// Shows `prefijo` at the start of the field, before what is typed.
void prefijoDeConsulta(QLineEdit* campo, const QString& prefijo, const QString& clave) {
    // The layout sits on the line edit itself, so the label stays inside the field and centred in
    // its height with no resize handling.
    auto* dentro = new QHBoxLayout(campo);
    // The style sheet's border and padding: the typed text starts there too.
    dentro->setContentsMargins(15, 0, 0, 0);
    auto* delante = textoPlano(prefijo, campo);
    delante->setObjectName(clave);
    delante->setProperty("rol", QStringLiteral("apagado"));
    // A click on the prefix reaches the field beneath and places the cursor there.
    delante->setAttribute(Qt::WA_TransparentForMouseEvents);
    dentro->addWidget(delante, 0, Qt::AlignVCenter);
    dentro->addStretch();
    // Moves the typed text right by the prefix's width in the field's font; without it the text
    // would start underneath the label.
    campo->setTextMargins(campo->fontMetrics().horizontalAdvance(prefijo), 0, 0, 0);
}

// The scrolling column of the dialog, which holds the form's state and its checks.
class DialogoConsulta final : public QScrollArea {
public:
    // Builds the groups in the order they appear from top to bottom. The line edits use
    // textEdited, which fires for the user's typing and not for setText, so filling a field from
    // code does not clear its message.
    DialogoConsulta(const ConsultaAEditar& datos, QWidget* parent)
        : QScrollArea(parent),
          esTipo_(datos.esTipo),
          nombreDado_(datos.nombre),
          // The note divides a morning by it: a stored 0 starts as a new type does.
          duracion_(datos.consulta.duracionMin > 0 ? datos.consulta.duracionMin : 30),
          modalidad_(datos.modalidad) {
        setObjectName(QStringLiteral("consulta-columna"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const AppTheme& tema = AppTheme::of(parent);

        auto* lienzo = new QWidget;
        columna_ = new QVBoxLayout(lienzo);
        columna_->setContentsMargins(0, 0, 0, 0);
        columna_->setSpacing(14);

        // For the default consultation nombre_ and errorDelNombre_ stay null, so code that uses
        // them has to test first, as mostrar and guardar do.
        if (esTipo_) {
            nombre_ = new QLineEdit(datos.nombre, lienzo);
            nombre_->setObjectName(QStringLiteral("consulta-nombre"));
            nombre_->setPlaceholderText(QStringLiteral("Primera vez, Control, Revisión…"));
            nombre_->setMaxLength(40);
            QVBoxLayout* grupo = grupoDeCampo(QStringLiteral("Nombre"), nombre_, lienzo, columna_);
            QLabel* ayuda = nota(QStringLiteral("Es lo que ve el paciente en el botón."),
                                 QStringLiteral("consulta-nombre-ayuda"), grupo, lienzo);
            errorDelNombre_ = mensajeDe(QStringLiteral("consulta-nombre"), grupo, lienzo, ayuda);
            connect(nombre_, &QLineEdit::textEdited, this, [this] { borrar(nombreError_); });
        }

        duraciones_ = new Desplegable(lienzo);
        duraciones_->setObjectName(QStringLiteral("consulta-duracion"));
        QVBoxLayout* grupoDeDuracion =
            grupoDeCampo(QStringLiteral("¿Cuánto dura?"), duraciones_, lienzo, columna_);
        citas_ = nota(QString(), QStringLiteral("consulta-citas"), grupoDeDuracion, lienzo);
        // activated comes from the user's choice, not from changes made in code. The number is
        // read from the entry's data because its label also carries " minutos". mostrar then
        // rebuilds the list around the new value, so an added 25 drops out once 30 is chosen.
        connect(duraciones_, &QComboBox::activated, this, [this](int indice) {
            duracion_ = duraciones_->itemData(indice).toLongLong();
            mostrar();
        });

        // A price of 0 starts as an empty field, the counterpart of enCentavos reading an empty
        // text as 0.
        precio_ = new QLineEdit(
            datos.consulta.precioCents >= 1 ? datos.consulta.enDolares() : QString(), lienzo);
        precio_->setObjectName(QStringLiteral("consulta-precio"));
        precio_->setPlaceholderText(QStringLiteral("Déjalo vacío si prefieres no decirlo"));
        precio_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        prefijoDeConsulta(precio_, QStringLiteral("$ "), QStringLiteral("consulta-precio-prefijo"));
        QVBoxLayout* grupoDelPrecio =
            grupoDeCampo(QStringLiteral("¿Cuánto cuesta?"), precio_, lienzo, columna_);
        errorDelPrecio_ = mensajeDe(QStringLiteral("consulta-precio"), grupoDelPrecio, lienzo);
        nota(QStringLiteral("Si lo pones, el bot se lo dice al paciente al confirmarle la cita. "
                            "Si lo dejas vacío, no lo menciona."),
             QStringLiteral("consulta-precio-nota"), grupoDelPrecio, lienzo);
        connect(precio_, &QLineEdit::textEdited, this, [this] { borrar(precioError_); });

        modalidadElegida_ =
            new SegmentedButton({Opcion{kConsultaPresencial, QStringLiteral("En consulta"),
                                        QStringLiteral("consulta-presencial")},
                                 Opcion{kConsultaVirtual, QStringLiteral("Videollamada"),
                                        QStringLiteral("consulta-virtual")}},
                                false, lienzo);
        modalidadElegida_->setObjectName(QStringLiteral("consulta-modalidad"));
        modalidadElegida_->segmento(0)->setIcon(icono(Icono::ubicacion, tema.onSurfaceVariant));
        modalidadElegida_->segmento(1)->setIcon(icono(Icono::camara, tema.onSurfaceVariant));
        columna_->addWidget(modalidadElegida_);
        // The link's text stays in its field when the modality changes, so going back to a video
        // call finds it again.
        connect(modalidadElegida_, &SegmentedButton::cambiado, this,
                [this](int, const QString& valor) {
                    modalidad_ = valor;
                    mostrar();
                });

        // Hidden as a whole while the consultation is in person.
        enlaceBloque_ = new QWidget(lienzo);
        enlaceBloque_->setObjectName(QStringLiteral("consulta-enlace-bloque"));
        auto* dentroDelEnlace = new QVBoxLayout(enlaceBloque_);
        dentroDelEnlace->setContentsMargins(0, 0, 0, 0);
        enlace_ = new QLineEdit(datos.enlace.value_or(QString()), enlaceBloque_);
        enlace_->setObjectName(QStringLiteral("consulta-enlace"));
        enlace_->setPlaceholderText(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        enlace_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
        QVBoxLayout* grupoDelEnlace =
            grupoDeCampo(QStringLiteral("Enlace de la videollamada (opcional)"), enlace_,
                         enlaceBloque_, dentroDelEnlace);
        auto* ayudaDelEnlace = new TextoRecortado(
            QStringLiteral("Vacío, al paciente se le dice que el enlace le llega antes de la "
                           "cita, y lo mandas tú desde la app que prefieras. Si pones uno fijo, "
                           "les llega el mismo a todos: que tenga sala de espera."),
            4, enlaceBloque_);
        ayudaDelEnlace->setObjectName(QStringLiteral("consulta-enlace-ayuda"));
        ayudaDelEnlace->setProperty("rol", QStringLiteral("apagado"));
        ayudaDelEnlace->setFont(tema.textStyle(TextStyle::bodySmall, ayudaDelEnlace->font()));
        grupoDelEnlace->addWidget(ayudaDelEnlace);
        errorDelEnlace_ = mensajeDe(QStringLiteral("consulta-enlace"), grupoDelEnlace,
                                    enlaceBloque_, ayudaDelEnlace);
        columna_->addWidget(enlaceBloque_);
        connect(enlace_, &QLineEdit::textEdited, this, [this] { borrar(enlaceError_); });

        indicaciones_ = campoDeVariasLineas(2, 4, 400, lienzo);
        indicaciones_->setObjectName(QStringLiteral("consulta-indicaciones"));
        indicaciones_->setPlaceholderText(
            QStringLiteral("Ven en ayunas. Trae tus exámenes anteriores."));
        indicaciones_->setPlainText(datos.indicaciones.value_or(QString()));
        QVBoxLayout* grupoDeIndicaciones =
            grupoDeCampo(QStringLiteral("Indicaciones para el paciente (opcional)"), indicaciones_,
                         lienzo, columna_);
        nota(QStringLiteral("Salen en la confirmación y en el recordatorio."),
             QStringLiteral("consulta-indicaciones-ayuda"), grupoDeIndicaciones, lienzo);

        columna_->addStretch();
        // The column's layout is already set, as QScrollArea needs for the content to show. The
        // scroll area owns the canvas from here on.
        setWidget(lienzo);
        // Keeps the fields off the scroll bar while it shows.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximo) {
            columna_->setContentsMargins(0, 0, maximo > 0 ? 10 : 0, 0);
        });
        // On the sheet's own surface, not the page's colour.
        viewport()->setAutoFillBackground(false);
        // setWidget turns this property on, so it has to be turned off after that call.
        lienzo->setAutoFillBackground(false);
        // Comes last because it touches the widgets built above.
        mostrar();
    }

    QLineEdit* nombre() const { return nombre_; }

    // The checks of "Guardar", in order: the first that fails shows its message and gives none.
    std::optional<ConsultaEditada> guardar() {
        const std::optional<qint64> centavos = enCentavos(precio_->text());
        const QString nombre = nombre_ ? nombre_->text().trimmed() : nombreDado_.trimmed();
        const QString enlace = enlace_->text().trimmed();
        // Tests whether there is a value, not whether it is 0, so an empty price passes. The chain
        // sets one message at a time; messages of other fields are left alone, since typing in a
        // field clears its own through borrar.
        if (!centavos) {
            precioError_ = QStringLiteral("Escribe solo el número, por ejemplo 25 o 25,50.");
        } else if (esTipo_ && nombre.size() < 2) {
            nombreError_ = QStringLiteral("Ponle un nombre, como «Control».");
        } else if (modalidad_ == kConsultaVirtual && !enlace.isEmpty() &&
                   !enlaceDeVideollamadaValido(enlace)) {
            enlaceError_ = QStringLiteral("Tiene que empezar por https://. O déjalo vacío.");
        } else {
            return ConsultaEditada{
                .consulta = ConsultaDe{.duracionMin = duracion_, .precioCents = *centavos},
                .enlaceVirtual = textoDeConsulta(enlace),
                .indicaciones = textoDeConsulta(indicaciones_->toPlainText().trimmed()),
                .modalidad = modalidad_,
                .nombre = nombre};
        }
        // Reached only when a check failed: the sheet stays open, and the none returned tells the
        // button's handler not to accept.
        mostrar();
        return std::nullopt;
    }

    // As tall as the fields want at the sheet's width: the column scrolls only past its limit.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        // Wrapped notes make the height depend on the width. A negative answer means the content
        // has no such dependence, and its size hint is used instead.
        const int alto = widget()->heightForWidth(ancho);
        return alto >= 0 ? alto : widget()->sizeHint().height();
    }
    // QScrollArea caps its own hint by the font's height, which would ask for less room than a
    // long form needs.
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {200, 120}; }

private:
    // The label above its field, in a group laid at the end of `en`.
    QVBoxLayout* grupoDeCampo(const QString& etiqueta, QWidget* campo, QWidget* lienzo,
                              QVBoxLayout* en) {
        auto* grupo = new QVBoxLayout;
        grupo->setSpacing(6);
        auto* arriba = textoPlano(etiqueta, lienzo);
        arriba->setBuddy(campo);
        campo->setAccessibleName(etiqueta);
        grupo->addWidget(arriba);
        grupo->addWidget(campo);
        en->addLayout(grupo);
        return grupo;
    }

    // Returns the label so that the caller can rewrite it later, as mostrar does with citas_, or
    // pair it with a message line through mensajeDe.
    QLabel* nota(const QString& texto, const QString& clave, QVBoxLayout* grupo, QWidget* lienzo) {
        QLabel* pequena = notaPequena(texto, lienzo);
        pequena->setObjectName(clave);
        grupo->addWidget(pequena);
        return pequena;
    }

    // The field's message line `clave` + "-error", hidden until there is a message; `ayuda`
    // gives it its place while it shows.
    QLabel* mensajeDe(const QString& clave, QVBoxLayout* grupo, QWidget* lienzo,
                      QLabel* ayuda = nullptr) {
        QLabel* error = lineaDeError(lienzo);
        error->setObjectName(clave + QStringLiteral("-error"));
        grupo->addWidget(error);
        if (ayuda) {
            ayudas_.push_back({ayuda, error});
        }
        return error;
    }

    // Takes the message of the field being edited. It redraws only when there was one, so ordinary
    // typing does not rebuild the duration list.
    void borrar(std::optional<QString>& error) {
        if (error) {
            error.reset();
            mostrar();
        }
    }

    // Shows the state: the duration's choices and note, the modality, the link while it is a
    // video call, and the messages.
    void mostrar() {
        const std::vector<qint64> duraciones = duracionesDeConsulta(duracion_);
        {
            // Emptying and refilling the list would emit index changes for choices nobody made.
            // The inner block ends the silence as soon as the selection is back.
            const QSignalBlocker callado(duraciones_);
            duraciones_->clear();
            for (const qint64 minutos : duraciones) {
                duraciones_->addItem(QString::number(minutos) + QStringLiteral(" minutos"),
                                     minutos);
            }
            // findData finds the entry because duracionesDeConsulta puts duracion_ in the list
            // when it is missing.
            duraciones_->setCurrentIndex(duraciones_->findData(duracion_));
        }
        // Whole division, so only complete appointments count: 40 minutes gives 4 and leaves 20
        // over, and anything above 180 gives 0.
        citas_->setText(QStringLiteral("De aquí salen las horas que ofrece el bot: una mañana de "
                                       "9 a 12 da %1 citas de %2 minutos.")
                            .arg(kMananaEnMinutos / duracion_)
                            .arg(duracion_));
        modalidadElegida_->setSeleccion(modalidad_);
        enlaceBloque_->setVisible(modalidad_ == kConsultaVirtual);
        if (nombre_) {
            mostrarError(errorDelNombre_, nombre_, nombreError_);
        }
        mostrarError(errorDelPrecio_, precio_, precioError_);
        mostrarError(errorDelEnlace_, enlace_, enlaceError_);
        // Runs after the messages are set, as it reads their state. isHidden is used because
        // isVisible is also false while the sheet is not open yet or the link's block is hidden,
        // which would bring the help back beside its message.
        for (const AyudaDeCampo& a : ayudas_) {
            a.ayuda->setVisible(a.error->isHidden());
        }
        // Lines that appear or go change the wanted height, so the enclosing layout has to ask for
        // it again.
        updateGeometry();
    }

    const bool esTipo_;
    // The name of the default consultation, which has no field.
    const QString nombreDado_;
    // In minutes and above 0: the constructor replaces anything lower and the list offers only
    // positive values. mostrar divides by it.
    qint64 duracion_;
    QString modalidad_;
    // Each message is none while its field has nothing to report; guardar sets it and borrar
    // clears it.
    std::optional<QString> nombreError_;
    std::optional<QString> precioError_;
    std::optional<QString> enlaceError_;

    QVBoxLayout* columna_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    QLabel* errorDelNombre_ = nullptr;
    QComboBox* duraciones_ = nullptr;
    QLabel* citas_ = nullptr;
    QLineEdit* precio_ = nullptr;
    QLabel* errorDelPrecio_ = nullptr;
    SegmentedButton* modalidadElegida_ = nullptr;
    QWidget* enlaceBloque_ = nullptr;
    QLineEdit* enlace_ = nullptr;
    QLabel* errorDelEnlace_ = nullptr;
    QPlainTextEdit* indicaciones_ = nullptr;
    struct AyudaDeCampo {
        QLabel* ayuda;
        QLabel* error;
    };
    std::vector<AyudaDeCampo> ayudas_;
};

}  // namespace

// Tidies the text, reads it as an exact decimal and rounds to cents only then: "$25,50" becomes
// "25.50" and gives 2550.
std::optional<qint64> enCentavos(const QString& texto) {
    QString limpio = texto.trimmed();
    limpio.replace(u',', u'.');
    limpio.remove(u'$');
    // A lone "$" ends here too and counts as no price.
    if (limpio.isEmpty()) {
        return 0;
    }
    try {
        const std::optional<Decimal> numero = Decimal::leer(limpio);
        // The sign is checked before rounding, so -0,001 is refused instead of becoming 0.
        if (!numero || numero->negativo()) {
            return std::nullopt;
        }
        const qint64 centavos = numero->redondeado(2);
        const qint64 tope = kPrecioMaximoDeConsulta * 100;
        // 100000,004 rounds down to the limit but lies above it.
        if (centavos > tope) {
            return std::nullopt;
        }
        // Only a result exactly at the limit can hide an excess lost in rounding. 100000,004
        // leaves 0,004 over and is refused, while 99999,996, which rounds up to the limit, leaves
        // a negative rest and passes.
        if (centavos == tope) {
            const Decimal exceso = *numero + Decimal(-kPrecioMaximoDeConsulta);
            if (!exceso.negativo() && !exceso.cero()) {
                return std::nullopt;
            }
        }
        return centavos;
    } catch (const NumeroFueraDeRango&) {
        // A number out of the decimal's range becomes none like any other refused text, so callers
        // have one kind of failure to handle.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<ConsultaEditada>> editarConsulta(QWidget* sobre, ConsultaAEditar datos) {
    // `sobre` can be destroyed while the sheet is open; this pointer then reads null and the
    // answer is none. `datos` is taken by value so that it lives in the coroutine across the wait.
    const QPointer<QWidget> vivo(sobre);
    const QString titulo = !datos.esTipo ? QStringLiteral("Consulta de ") + datos.profesional
                           : datos.nombre.isEmpty() ? QStringLiteral("Nuevo tipo de consulta")
                                                    : datos.nombre;
    HojaDeDialogo h = hojaDeDialogo(titulo);
    // Relies on the title being the first item of the sheet's column.
    h.columna->itemAt(0)->widget()->setObjectName(QStringLiteral("consulta-titulo"));
    auto* formulario = new DialogoConsulta(datos, h.raiz);
    h.columna->addWidget(formulario, 1);
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("consulta-cancelar"), "text");
    QPushButton* guardar =
        h.boton(QStringLiteral("Guardar"), QStringLiteral("consulta-guardar"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("consulta"), kAnchoDelDialogoDeConsulta);

    // Read once accepted: the sheet and its form go when it finishes.
    auto resultado = std::make_shared<std::optional<ConsultaEditada>>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // A failed check stores none and leaves the sheet open with its message. The sheet is the
    // connection's context, so the handler goes with it.
    QObject::connect(guardar, &QPushButton::clicked, hoja, [formulario, hoja, resultado] {
        *resultado = formulario->guardar();
        if (*resultado) {
            hoja->accept();
        }
    });
    // A QCoro task starts running at the call, so the sheet is being opened before the focus is
    // set; the wait for its end comes further down.
    QCoro::Task<int> fin = hoja->abrir();
    // Only a new type starts in the name field: the default consultation has none, and an existing
    // type already has its name.
    if (formulario->nombre() && datos.nombre.isEmpty()) {
        formulario->nombre()->setFocus(Qt::PopupFocusReason);
    }
    // From here on the form and the sheet must not be touched, only the shared result.
    const int cierre = co_await fin;
    if (!vivo || cierre != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return std::optional<ConsultaEditada>(*resultado);
}
