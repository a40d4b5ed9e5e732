/*
 * Lets the user enter or change an issuer's billing data in a sheet and sends it to the server.
 * abrirEmisor puts an EditorEmisor in the sheet and waits for its answer. Stored data enters
 * through ValoresDelEmisor::de, lives in the text fields and a few members while the form is open,
 * is gathered by valores and becomes the request in cuerpoDelEmisor. Choices that alter the look
 * of the form change a member and then call pintar, which brings the widgets into line with the
 * state. The two waits, for a date and for the write, check afterwards that the editor still
 * exists.
 */
#include "presentation/screens/facturacion/emisor_editor.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "domain/entities/facturacion.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/elegir_fecha.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/par_de_campos.h"
#include "presentation/widgets/plegable.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The regime that shows the sales-note section, and the one for which cuerpoDelEmisor sends its
// data.
const QString kNegocioPopular = QStringLiteral("rimpe_negocio_popular");

// The trimmed text, none when blank.
std::optional<QString> siNoEstaEnBlanco(const QString& texto) {
    const QString limpio = texto.trimmed();
    // For example, "  12 " gives "12" and a text of spaces gives none.
    return limpio.isEmpty() ? std::nullopt : std::optional(limpio);
}

// Who a new issuer may be for: `valor` is empty for the practice, else the professional's id.
struct DuenoDelEmisor {
    QString nombre;
    QString valor;
};

// Lists who can still receive an issuer: the practice first, when it qualifies, and then the
// professionals. It may be empty, and the form then cannot save a new issuer.
std::vector<DuenoDelEmisor> duenosPosibles(const FactConfig& config) {
    // Holds an entry without value for an issuer of the practice, which matches no professional's
    // id in the search below.
    std::vector<std::optional<QString>> conEmisor;
    bool consultorioConEmisor = false;
    for (const FactEmisor& e : config.emisores) {
        conEmisor.push_back(e.profesionalId);
        consultorioConEmisor = consultorioConEmisor || !e.profesionalId;
    }
    std::vector<DuenoDelEmisor> opciones;
    // The practice needs all three: permission to edit it, a mode that is not limited to
    // professionals, and no issuer yet.
    if (config.puedeEditarConsultorio && config.modo != u"profesional" && !consultorioConEmisor) {
        opciones.push_back({QStringLiteral("El consultorio"), QString()});
    }
    // In this mode the professionals are left out, whether or not they have an issuer.
    if (config.modo == u"consultorio") {
        return opciones;
    }
    for (const FactProfesional& p : config.profesionales) {
        // With professionals A and B and an issuer already set for A, just B is offered.
        if (std::find(conEmisor.begin(), conEmisor.end(), std::optional(p.id)) == conEmisor.end()) {
            opciones.push_back({p.nombre, p.id});
        }
    }
    return opciones;
}

QString notaDelRegimen(const QString& regimen) {
    if (regimen == u"rimpe_emprendedor") {
        return QStringLiteral("La factura lleva la leyenda «CONTRIBUYENTE RÉGIMEN RIMPE».");
    }
    if (regimen == kNegocioPopular) {
        return QStringLiteral(
            "Puede entregar notas de venta del talonario impreso. Si el "
            "paciente pide factura, se le hace electrónica.");
    }
    // Also the answer for a regime code that is not known here.
    return QStringLiteral("Factura electrónica con todos sus datos.");
}

// No issuer means a new one, and an issuer without a professional belongs to the practice. A
// professional whose name is missing or blank falls back to the general title.
QString tituloDelEditor(const std::optional<FactEmisor>& emisor) {
    if (!emisor) {
        return QStringLiteral("Datos de facturación");
    }
    if (!emisor->profesionalId) {
        return QStringLiteral("Datos del consultorio");
    }
    const std::optional<QString> nombre =
        siNoEstaEnBlanco(emisor->profesionalNombre.value_or(QString()));
    // `nombre` has a value just when the stored name exists and is not blank, so it can be
    // dereferenced here.
    return nombre ? QStringLiteral("Datos de ") + *emisor->profesionalNombre
                  : QStringLiteral("Datos de facturación");
}

// Digits only, at most `maximo` of them (0: any number); the numeric keyboard.
void soloCifras(QLineEdit* campo, int maximo) {
    const QString patron =
        maximo > 0 ? QStringLiteral("[0-9]{0,%1}").arg(maximo) : QStringLiteral("[0-9]*");
    // The field is the validator's parent and deletes it with itself.
    campo->setValidator(new QRegularExpressionValidator(QRegularExpression(patron), campo));
    campo->setInputMethodHints(Qt::ImhDigitsOnly);
}

// The collapsed section of the special resolutions.
class ResolucionesDelEmisor final : public Plegable {
public:
    using Plegable::columnaDelCuerpo;
    using Plegable::Plegable;
};

// The form of one issuer. Its own state is what is not in a text field; the fields hold the
// rest.
class EditorEmisor final : public QWidget {
public:
    EditorEmisor(FacturacionRemoteDataSource& datos, FactConfig config, bool paraConsultorio,
                 std::optional<FactEmisor> emisor)
        : datos_(datos),
          config_(std::move(config)),
          emisor_(std::move(emisor)),
          inicial_(ValoresDelEmisor::de(emisor_)) {
        // These four have no text field, so they are copied into members the handlers can change.
        // inicial_ stays as it was loaded.
        vence_ = inicial_.vence;
        regimen_ = inicial_.regimen;
        contabilidad_ = inicial_.contabilidad;
        ambiente_ = inicial_.ambiente;
        // An existing issuer keeps its owner, so dueno_ stays unset. elegirDueno needs at least
        // one option, hence the second test.
        if (!emisor_ && !opciones().empty()) {
            dueno_ = elegirDueno(paraConsultorio);
        }

        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        QLabel* titulo = rotulo(tituloDelEditor(emisor_), this);
        titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo->font()));
        titulo->setContentsMargins(24, 16, 24, 8);
        columna->addWidget(titulo);

        auto* lienzo = new QWidget;
        auto* cuerpo = new QVBoxLayout(lienzo);
        cuerpo->setContentsMargins(24, 4, 24, 16);
        cuerpo->setSpacing(6);
        // The sections appear in the order of these calls. They must all run before pintar, which
        // uses most of their widgets without checking for null.
        construirDueno(cuerpo, lienzo);
        construirDatos(cuerpo, lienzo);
        construirRegimen(cuerpo, lienzo);
        construirAmbiente(cuerpo, lienzo);
        construirTalonario(cuerpo, lienzo);
        construirResoluciones(cuerpo, lienzo);
        // A new issuer gets no switch: enUso_ stays null, and pintar and valores allow for that.
        if (emisor_) {
            enUso_ = new SwitchRow(
                QStringLiteral("En uso"),
                QStringLiteral("Apágalo si este RUC ya no factura aquí. Lo emitido se conserva."),
                lienzo);
            enUso_->setChecked(true);
            cuerpo->addWidget(enUso_);
        }
        error_ = rotulo(QString(), lienzo, "error");
        error_->hide();
        cuerpo->addWidget(error_);
        cuerpo->addStretch();
        // The sections scroll and take the spare height; the title above and the buttons below are
        // outside and stay in view.
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);
        construirPie(columna);
        pintar();
    }

private:
    // Computed once, and only of use for a new issuer.
    const std::vector<DuenoDelEmisor>& opciones() {
        // config_ is constant, so the list cannot go stale, and the reference returned stays valid
        // while the editor lives.
        if (!opciones_) {
            opciones_ = duenosPosibles(config_);
        }
        return *opciones_;
    }

    // Picks the first option of the kind asked for, or the first of all if there is none. Asked
    // for the practice when just professionals A and B are left, it gives A. The list must not be
    // empty.
    QString elegirDueno(bool paraConsultorio) {
        for (const DuenoDelEmisor& o : opciones()) {
            if (o.valor.isEmpty() == paraConsultorio) {
                return o.valor;
            }
        }
        return opciones().front().valor;
    }

    // Production opens after a success in testing, and stays open for an issuer already in it
    // (ambiente 2), which would otherwise see its own choice locked. A new issuer has neither.
    bool puedeProduccion() const {
        return emisor_ && (emisor_->probadoEnPruebas || emisor_->ambiente == 2);
    }

    // A field under its label, with its explanation under it when there is one.
    QLineEdit* campo(QVBoxLayout* cuerpo, QWidget* lienzo, const QString& etiqueta,
                     const QString& valor, const char* clave = nullptr,
                     const QString& explicacion = QString()) {
        cuerpo->addSpacing(6);
        cuerpo->addWidget(etiquetaDeCampo(etiqueta, lienzo));
        auto* linea = new QLineEdit(valor, lienzo);
        linea->setAccessibleName(etiqueta);
        // A long value is shown from its beginning; otherwise the cursor would rest at the end and
        // the start could be scrolled out of sight.
        linea->setCursorPosition(0);
        if (clave) {
            linea->setObjectName(QString::fromLatin1(clave));
        }
        cuerpo->addWidget(linea);
        if (!explicacion.isEmpty()) {
            cuerpo->addWidget(notaPequena(explicacion, lienzo));
        }
        return linea;
    }

    // The owner is chosen once, on creation. With an existing issuer, or with nobody left to
    // choose, para_ stays null.
    void construirDueno(QVBoxLayout* cuerpo, QWidget* lienzo) {
        if (emisor_) {
            return;
        }
        if (opciones().empty()) {
            cuerpo->addWidget(
                rotulo(QStringLiteral("Todos ya tienen sus datos de facturación."), lienzo));
            return;
        }
        cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Para quién"), lienzo));
        para_ = new DesplegableRecortado(lienzo);
        para_->setObjectName(QStringLiteral("fact-emisor-para"));
        para_->setAccessibleName(QStringLiteral("Para quién"));
        for (const DuenoDelEmisor& o : opciones()) {
            para_->addItem(o.nombre, o.valor);
            if (dueno_ == o.valor) {
                // The matching entry is the one just added, so its index is the count less one.
                // The list then shows the same owner that dueno_ holds.
                para_->setCurrentIndex(para_->count() - 1);
            }
        }
        connect(para_, &QComboBox::activated, this,
                [this](int i) { dueno_ = para_->itemData(i).toString(); });
        cuerpo->addWidget(para_);
        cuerpo->addSpacing(8);
    }

    void construirDatos(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addWidget(notaPequena(
            QStringLiteral("Cópialos tal como están en el certificado del RUC."), lienzo));
        ruc_ = campo(cuerpo, lienzo, QStringLiteral("RUC"), inicial_.ruc, "fact-emisor-ruc",
                     QStringLiteral("Persona natural: su cédula seguida de 001."));
        // Ten digits of the identity card plus the three of 001 make 13.
        soloCifras(ruc_, 13);
        razon_ = campo(cuerpo, lienzo, QStringLiteral("Razón social"), inicial_.razon,
                       "fact-emisor-razon",
                       QStringLiteral("Apellidos y nombres, o el nombre de la sociedad."));
        razon_->setInputMethodHints(Qt::ImhUppercaseOnly);
        comercial_ = campo(cuerpo, lienzo, QStringLiteral("Nombre comercial (si tiene)"),
                           inicial_.comercial);
        matriz_ = campo(cuerpo, lienzo, QStringLiteral("Dirección de la matriz"), inicial_.matriz,
                        "fact-emisor-matriz");
        local_ = campo(cuerpo, lienzo, QStringLiteral("Dirección del establecimiento (si es otra)"),
                       inicial_.local);

        // Wraps a labelled field in a block of its own, so that two can stand side by side in
        // ParDeCampos. The field comes back through the reference `linea`, which is how estab_ and
        // ptoEmi_ are set.
        auto serie = [&](const QString& etiqueta, const QString& valor, const char* clave,
                         QLineEdit*& linea) {
            auto* bloque = new QWidget;
            auto* filas = new QVBoxLayout(bloque);
            filas->setContentsMargins(0, 0, 0, 0);
            filas->setSpacing(6);
            linea = campo(filas, bloque, etiqueta, valor, clave);
            soloCifras(linea, 3);
            return bloque;
        };
        QWidget* estab =
            serie(QStringLiteral("Establecimiento"), inicial_.estab, "fact-emisor-estab", estab_);
        QWidget* pto =
            serie(QStringLiteral("Punto de emisión"), inicial_.ptoEmi, "fact-emisor-pto", ptoEmi_);
        cuerpo->addWidget(new ParDeCampos(estab, pto, lienzo));
        cuerpo->addWidget(notaPequena(
            QStringLiteral("Establecimiento: el del local registrado en el RUC (001 si es uno). "
                           "Punto de emisión: uno distinto por cada persona o equipo que factura "
                           "con este mismo RUC."),
            lienzo));
        desde_ = campo(cuerpo, lienzo, QStringLiteral("Primer número de factura en Velarix"),
                       inicial_.desde, "fact-emisor-desde",
                       QStringLiteral("Si ya facturaste con este RUC y esta serie (en el "
                                      "facturador del SRI, por ejemplo), el siguiente al último "
                                      "que emitiste. Si no, 1."));
        // Nine digits fit well within the 64-bit number that cuerpoDelEmisor reads from this text.
        soloCifras(desde_, 9);
    }

    void construirRegimen(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(6);
        cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Régimen"), lienzo));
        listaDeRegimen_ = new DesplegableRecortado(lienzo);
        listaDeRegimen_->setObjectName(QStringLiteral("fact-emisor-regimen"));
        listaDeRegimen_->setAccessibleName(QStringLiteral("Régimen"));
        for (const auto& [codigo, etiqueta] : config_.regimenes) {
            listaDeRegimen_->addItem(etiqueta, codigo);
        }
        // A regime not in the catalogue selects nothing here, while regimen_ keeps the stored code
        // and sends it back unless the user chooses another.
        listaDeRegimen_->setCurrentIndex(listaDeRegimen_->findData(regimen_));
        connect(listaDeRegimen_, &QComboBox::activated, this, [this](int i) {
            regimen_ = listaDeRegimen_->itemData(i).toString();
            // The note and the sales-note section both depend on the regime, so the form is
            // painted again.
            pintar();
        });
        cuerpo->addWidget(listaDeRegimen_);
        notaDelRegimen_ = notaPequena(QString(), lienzo);
        cuerpo->addWidget(notaDelRegimen_);

        filaDeContabilidad_ = new SwitchRow(
            QStringLiteral("Obligado a llevar contabilidad"),
            QStringLiteral("Lo dice el RUC. La mayoría de médicos independientes no lo está."),
            lienzo);
        filaDeContabilidad_->setChecked(contabilidad_);
        // Nothing else in the form depends on this, so there is no repaint.
        connect(filaDeContabilidad_, &SwitchRow::toggled, this,
                [this](bool si) { contabilidad_ = si; });
        cuerpo->addWidget(filaDeContabilidad_);
    }

    void construirAmbiente(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(10);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Ambiente del SRI"), lienzo));
        // The keys are the numbers of ambiente_ as text: "1" and "2" here, converted on the way in
        // by QString::number and on the way out by toLongLong.
        segmentosDeAmbiente_ =
            new SegmentedButton({{QStringLiteral("1"), QStringLiteral("Pruebas"), QString()},
                                 {QStringLiteral("2"), QStringLiteral("Producción"), QString()}},
                                false, lienzo);
        segmentosDeAmbiente_->setObjectName(QStringLiteral("fact-emisor-ambiente"));
        segmentosDeAmbiente_->setSeleccion(QString::number(ambiente_));
        // Segments count from zero, so 1 is Producción.
        QPushButton* produccion = segmentosDeAmbiente_->segmento(1);
        produccion->setEnabled(puedeProduccion());
        if (!puedeProduccion()) {
            produccion->setIcon(icono(Icono::candado, AppTheme::of(this).onSurfaceVariant));
            produccion->setIconSize(QSize(14, 14));
        }
        connect(segmentosDeAmbiente_, &SegmentedButton::cambiado, this,
                [this](int, const QString& valor) { ambiente_ = valor.toLongLong(); });
        cuerpo->addWidget(segmentosDeAmbiente_);
        QLabel* ayuda = notaPequena(
            puedeProduccion()
                ? QStringLiteral("Este RUC ya tiene una factura autorizada en Pruebas: puede pasar "
                                 "a Producción. Desde ahí cada factura tiene validez tributaria.")
                : QStringLiteral("Empieza en Pruebas. Producción se desbloquea cuando este RUC "
                                 "tenga una factura autorizada por el SRI en Pruebas: así se sabe "
                                 "que la firma y los datos están bien."),
            lienzo);
        ayuda->setObjectName(QStringLiteral("fact-emisor-ambiente-ayuda"));
        cuerpo->addWidget(ayuda);
    }

    // Everything goes inside one box so that pintar can show or hide it whole. Hiding keeps what
    // was typed: changing the regime and coming back loses nothing, and cuerpoDelEmisor leaves the
    // data out for other regimes.
    void construirTalonario(QVBoxLayout* cuerpo, QWidget* lienzo) {
        talonarioCaja_ = new QWidget(lienzo);
        auto* filas = new QVBoxLayout(talonarioCaja_);
        filas->setContentsMargins(0, 10, 0, 0);
        filas->setSpacing(6);
        filas->addWidget(
            tituloDeSeccion(QStringLiteral("Talonario de notas de venta"), talonarioCaja_));
        filas->addWidget(notaPequena(QStringLiteral("Los datos impresos en las notas de venta (los "
                                                    "pone la imprenta autorizada)."),
                                     talonarioCaja_));
        talonario_ =
            campo(filas, talonarioCaja_, QStringLiteral("Número de autorización de la imprenta"),
                  inicial_.talonario, "fact-emisor-talonario");
        soloCifras(talonario_, 10);
        botonDeVence_ = new QPushButton(talonarioCaja_);
        botonDeVence_->setObjectName(QStringLiteral("fact-emisor-vence"));
        botonDeVence_->setProperty("variante", QStringLiteral("outlined"));
        botonDeVence_->setIcon(icono(Icono::calendario, AppTheme::of(this).primary));
        connect(botonDeVence_, &QPushButton::clicked, this, [this] { elegirVence(); });
        filas->addSpacing(4);
        filas->addWidget(botonDeVence_, 0, Qt::AlignLeft);
        cuerpo->addWidget(talonarioCaja_);
    }

    void construirResoluciones(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(8);
        auto* seccion =
            new ResolucionesDelEmisor(QStringLiteral("Si el SRI le asignó una resolución"),
                                      QStringLiteral("resoluciones-del-emisor"), lienzo);
        QVBoxLayout* filas = seccion->columnaDelCuerpo();
        filas->setContentsMargins(0, 0, 0, 0);
        filas->setSpacing(6);
        // The section's own inner widget is the parent of the fields, so they fold away with it.
        QWidget* dentro = filas->parentWidget();
        especial_ =
            campo(filas, dentro, QStringLiteral("Contribuyente especial (n.º de resolución)"),
                  inicial_.especial);
        // 0 sets no limit on the number of digits.
        soloCifras(especial_, 0);
        retencion_ = campo(filas, dentro, QStringLiteral("Agente de retención (n.º de resolución)"),
                           inicial_.retencion);
        soloCifras(retencion_, 0);
        cuerpo->addWidget(seccion);
    }

    void construirPie(QVBoxLayout* columna) {
        columna->addWidget(lineaDivisoria(this));
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(24, 12, 24, 16);
        fila->setSpacing(8);
        fila->addStretch();
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setProperty("variante", QStringLiteral("text"));
        // Ends the sheet with false, which abrirEmisor hands to its caller as nothing saved.
        connect(cancelar_, &QPushButton::clicked, this,
                [this] { terminarHojaDeFormulario(this, false); });
        fila->addWidget(cancelar_);
        guardar_ = new QPushButton(this);
        guardar_->setObjectName(QStringLiteral("fact-emisor-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setDefault(true);
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        fila->addWidget(guardar_);
        columna->addLayout(fila);
    }

    // Brings the widgets into line with the members: busy state, regime, expiry and error. It can
    // be called as often as needed, and must be called after any of those members change.
    void pintar() {
        const bool libre = !guardando_;
        if (para_) {
            para_->setEnabled(libre);
        }
        listaDeRegimen_->setEnabled(libre);
        notaDelRegimen_->setText(notaDelRegimen(regimen_));
        filaDeContabilidad_->setEnabled(libre);
        segmentosDeAmbiente_->setEnabled(libre);
        talonarioCaja_->setVisible(regimen_ == kNegocioPopular);
        botonDeVence_->setText(vence_ ? QStringLiteral("Vale hasta ") + *vence_
                                      : QStringLiteral("Vale hasta…"));
        botonDeVence_->setEnabled(libre);
        if (enUso_) {
            enUso_->setEnabled(libre);
        }
        error_->setText(textoDeError_.value_or(QString()));
        error_->setVisible(textoDeError_.has_value());
        cancelar_->setEnabled(libre);
        guardar_->setText(guardando_ ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
        // The same conditions that guardar tests on entry, so the button is not offered when it
        // would do nothing.
        guardar_->setEnabled(libre && (emisor_ || !opciones().empty()));
    }

    // Gathers fields and members as they stand, without trimming or checking; cuerpoDelEmisor does
    // the trimming.
    ValoresDelEmisor valores() const {
        return ValoresDelEmisor{.dueno = dueno_,
                                .ruc = ruc_->text(),
                                .razon = razon_->text(),
                                .comercial = comercial_->text(),
                                .matriz = matriz_->text(),
                                .local = local_->text(),
                                .estab = estab_->text(),
                                .ptoEmi = ptoEmi_->text(),
                                .desde = desde_->text(),
                                .talonario = talonario_->text(),
                                .especial = especial_->text(),
                                .retencion = retencion_->text(),
                                .vence = vence_,
                                .regimen = regimen_,
                                .contabilidad = contabilidad_,
                                .ambiente = ambiente_,
                                .enUso = enUso_ ? enUso_->isChecked() : true};
    }

    // Asks for the expiry day of the printed sales notes. Cancelling leaves the stored one
    // untouched.
    QCoro::Task<void> elegirVence() {
        const QPointer<EditorEmisor> vivo(this);
        // The offered range hangs on today in local time: from the first day of last year to the
        // first day of the year ten years ahead, starting one year from today when no valid day is
        // stored.
        const QDate hoy = datos_.reloj().ahora().toLocalTime().date();
        const QDate guardada = vence_ ? QDate::fromString(vence_->trimmed(), Qt::ISODate) : QDate();
        // A stored day before the first one offered starts on that first day.
        const RangoDeFechas rango{.primera = QDate(hoy.year() - 1, 1, 1),
                                  .inicial = guardada.isValid() ? guardada : hoy.addYears(1),
                                  .ultima = QDate(hoy.year() + 10, 1, 1)};
        const QString ayuda = QStringLiteral("El talonario vale hasta");
        const QString clave = QStringLiteral("fact-emisor-vence-fecha");
        const std::optional<QDate> elegida = co_await elegirFecha(this, ayuda, rango, clave);
        if (!vivo || !elegida) {
            co_return;
        }
        // Written as year-month-day with two digits each for month and day, so month 3 and day 5
        // become 03 and 05. That is the form QDate::fromString reads above when the picker opens
        // again.
        vence_ = QStringLiteral("%1-%2-%3")
                     .arg(elegida->year())
                     .arg(elegida->month(), 2, 10, QLatin1Char('0'))
                     .arg(elegida->day(), 2, 10, QLatin1Char('0'));
        pintar();
    }

    // Sends the form and either ends the sheet with true or shows the error and leaves everything
    // typed in place for another try.
    QCoro::Task<void> guardar() {
        // A second click during a write does nothing, and neither does saving a new issuer that
        // nobody can own.
        if (guardando_ || (!emisor_ && opciones().empty())) {
            co_return;
        }
        // Set and painted before the wait, so the buttons are already off while the request runs.
        guardando_ = true;
        textoDeError_.reset();
        pintar();
        const QPointer<EditorEmisor> vivo(this);
        // Locals: the editor may go while the write runs.
        FacturacionRemoteDataSource& datos = datos_;
        // None for a new issuer; the same call serves for creating and changing.
        const std::optional<QString> id =
            emisor_ ? std::optional(emisor_->id) : std::optional<QString>();
        // Built before the wait, so the request carries the values of the moment of the click,
        // whatever is typed while it runs.
        const Json cuerpo = cuerpoDelEmisor(emisor_, valores());
        std::optional<QString> fallo;
        try {
            const FactEmisor guardado = co_await datos.guardarEmisor(id, cuerpo);
            // The saved issuer is not used: the caller learns just that something was saved.
            static_cast<void>(guardado);
        } catch (const ApiException& e) {
            fallo = e.message();
        } catch (const ErrorDeFormato&) {
            fallo = QStringLiteral("No se pudo guardar.");
        }
        // Without this check, a sheet closed during the write would lead to writing in destroyed
        // members.
        if (!vivo) {
            co_return;
        }
        if (!fallo) {
            // The sheet goes; the busy state stays until it does.
            terminarHojaDeFormulario(this, true);
            co_return;
        }
        textoDeError_ = fallo;
        // Released before painting, or the form would stay disabled with the error on show.
        guardando_ = false;
        pintar();
    }

    // Held by reference, so the data source must outlive the editor and any write it has started.
    FacturacionRemoteDataSource& datos_;
    const FactConfig config_;
    const std::optional<FactEmisor> emisor_;
    // Declared after emisor_ because it is built from it, and members are initialised in the order
    // of declaration.
    const ValoresDelEmisor inicial_;

    // Without value until opciones first runs, which tells "not computed" apart from "nobody
    // left".
    std::optional<std::vector<DuenoDelEmisor>> opciones_;
    // Three states: none for an existing issuer or when nobody is left, an empty text for the
    // practice, and otherwise a professional's id.
    std::optional<QString> dueno_;
    // Text and not a date; elegirVence parses it when the picker opens.
    std::optional<QString> vence_;
    QString regimen_;
    bool contabilidad_ = false;
    qint64 ambiente_ = 1;
    // True from the click on save until a failure; after a success it stays true.
    bool guardando_ = false;
    std::optional<QString> textoDeError_;

    QComboBox* para_ = nullptr;
    QLineEdit* ruc_ = nullptr;
    QLineEdit* razon_ = nullptr;
    QLineEdit* comercial_ = nullptr;
    QLineEdit* matriz_ = nullptr;
    QLineEdit* local_ = nullptr;
    QLineEdit* estab_ = nullptr;
    QLineEdit* ptoEmi_ = nullptr;
    QLineEdit* desde_ = nullptr;
    QComboBox* listaDeRegimen_ = nullptr;
    QLabel* notaDelRegimen_ = nullptr;
    SwitchRow* filaDeContabilidad_ = nullptr;
    SegmentedButton* segmentosDeAmbiente_ = nullptr;
    QWidget* talonarioCaja_ = nullptr;
    QLineEdit* talonario_ = nullptr;
    QPushButton* botonDeVence_ = nullptr;
    QLineEdit* especial_ = nullptr;
    QLineEdit* retencion_ = nullptr;
    SwitchRow* enUso_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* guardar_ = nullptr;
};

}  // namespace

// Turns a stored issuer into what the form shows. Missing optional texts become empty ones, as a
// text field cannot tell the two apart; siNoEstaEnBlanco turns them back into none when saving.
// Without an issuer the defaults of the struct apply.
ValoresDelEmisor ValoresDelEmisor::de(const std::optional<FactEmisor>& emisor) {
    if (!emisor) {
        return {};
    }
    return ValoresDelEmisor{.ruc = emisor->ruc,
                            .razon = emisor->razonSocial,
                            .comercial = emisor->nombreComercial.value_or(QString()),
                            .matriz = emisor->dirMatriz,
                            .local = emisor->dirEstablecimiento.value_or(QString()),
                            .estab = emisor->estab,
                            .ptoEmi = emisor->ptoEmi,
                            .desde = QString::number(emisor->facturaDesde),
                            .talonario = emisor->notaVentaAutorizacion.value_or(QString()),
                            .especial = emisor->contribuyenteEspecial.value_or(QString()),
                            .retencion = emisor->agenteRetencion.value_or(QString()),
                            .vence = emisor->notaVentaVence,
                            .regimen = emisor->regimen,
                            .contabilidad = emisor->obligadoContabilidad,
                            .ambiente = emisor->ambiente};
}

// Builds the request from the form's values alone, with no widgets involved. Required texts are
// trimmed and sent even if empty; optional ones go as none when blank.
Json cuerpoDelEmisor(const std::optional<FactEmisor>& emisor, const ValoresDelEmisor& v) {
    std::optional<QString> profesionalId;
    // An existing issuer keeps its owner whatever `v.dueno` says. For a new one, an empty owner
    // means the practice and leaves the id without value.
    if (emisor) {
        profesionalId = emisor->profesionalId;
    } else if (v.dueno && !v.dueno->isEmpty()) {
        profesionalId = v.dueno;
    }
    const bool popular = v.regimen == kNegocioPopular;
    // Sales-note data left over from another regime is dropped here, although the hidden field
    // still holds it.
    const std::optional<QString> talonario = popular ? siNoEstaEnBlanco(v.talonario) : std::nullopt;
    // The expiry goes with the authorisation number: a date without a number is sent as none.
    const std::optional<QString> vence =
        talonario && v.vence ? std::optional(v.vence->trimmed()) : std::nullopt;
    bool esNumero = false;
    // A blank or unreadable text leaves `esNumero` false, and 1 is sent below. So " 120 " gives
    // 120 and a text of spaces gives 1.
    const qint64 desde = v.desde.trimmed().toLongLong(&esNumero);

    Json cuerpo = Json::object();
    cuerpo["profesionalId"] = aJson(profesionalId);
    cuerpo["ruc"] = aJson(v.ruc.trimmed());
    cuerpo["razonSocial"] = aJson(v.razon.trimmed());
    cuerpo["nombreComercial"] = aJson(siNoEstaEnBlanco(v.comercial));
    cuerpo["dirMatriz"] = aJson(v.matriz.trimmed());
    cuerpo["dirEstablecimiento"] = aJson(siNoEstaEnBlanco(v.local));
    cuerpo["estab"] = aJson(v.estab.trimmed());
    cuerpo["ptoEmi"] = aJson(v.ptoEmi.trimmed());
    cuerpo["obligadoContabilidad"] = v.contabilidad;
    cuerpo["regimen"] = aJson(v.regimen);
    cuerpo["contribuyenteEspecial"] = aJson(siNoEstaEnBlanco(v.especial));
    cuerpo["agenteRetencion"] = aJson(siNoEstaEnBlanco(v.retencion));
    cuerpo["ambiente"] = v.ambiente;
    cuerpo["notaVentaAutorizacion"] = aJson(talonario);
    cuerpo["notaVentaVence"] = aJson(vence);
    // Only an existing issuer can be switched off.
    cuerpo["activo"] = emisor ? v.enUso : true;
    cuerpo["facturaDesde"] = esNumero ? desde : qint64(1);
    return cuerpo;
}

// Opens the form over `contexto` and tells whether something was saved, so the caller knows when
// to reload. The configuration is copied into the editor, but `datos` is kept by reference and
// must outlive it. Passing no issuer creates a new one, and `paraConsultorio` then suggests its
// owner.
QCoro::Task<bool> abrirEmisor(QWidget* contexto, const FactConfig& config, bool paraConsultorio,
                              FacturacionRemoteDataSource& datos,
                              std::optional<FactEmisor> emisor) {
    auto* editor = new EditorEmisor(datos, config, paraConsultorio, std::move(emisor));
    auto* hoja =
        new AppSheet(contexto, editor, SheetOptions{.maxWidth = 560, .dismissible = false});
    hoja->setObjectName(QStringLiteral("hoja-emisor"));
    const std::optional<bool> respuesta = co_await abrirHojaDeFormulario(hoja);
    // A sheet that ends without an answer counts as not saved.
    co_return respuesta.value_or(false);
}
