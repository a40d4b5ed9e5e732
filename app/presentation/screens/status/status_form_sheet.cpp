/*
 * Shows the sheet where a status post is created, or an existing one has its text and schedule
 * edited, and returns how the sheet ended. The form copies the post, or its defaults, into plain
 * members; widgets are filled from those once, and user choices then change the members, while the
 * name and caption are read from their fields on saving. Whether a post was passed in decides the
 * mode: an edit has no file picker, a new post no active switch. Saving checks the form, builds
 * the payload, waits for the provider and ends the sheet only on success. Both waits, for the file
 * picker and for the provider, can outlive the form, so the code after them checks that it still
 * exists.
 */
#include "presentation/screens/status/status_form_sheet.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "core/theme/app_theme.h"
#include "core/utils/numeros.h"
#include "core/utils/registro.h"
#include "presentation/providers/status_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Both the field's maximum length and the total in the counter below it, so the two cannot
// disagree.
constexpr int kLargoDelNombreDelEstado = 120;
// The frequency value that shows the day chips, makes at least one day compulsory and fills the
// weekday on saving.
const QString kFrecuenciaSemanalDelEstado = QStringLiteral("weekly");

// The limit in whole MB, halves away from zero.
QString megasDelEstado(qint64 maxBytes) {
    // For messages only: 16777216 bytes give "16", while elegir() compares the exact byte count.
    return QString::number(qint64(redondear(double(maxBytes) / (1024.0 * 1024.0), 0)));
}

// An unknown key is returned as it came, so a target added by the provider still gets a readable
// chip.
QString etiquetaDelDestino(const QString& clave) {
    if (clave == u"whatsapp") {
        return QStringLiteral("WhatsApp (aviso)");
    }
    if (clave == u"instagram") {
        return QStringLiteral("Instagram");
    }
    if (clave == u"facebook") {
        return QStringLiteral("Facebook");
    }
    if (clave == u"tiktok") {
        return QStringLiteral("TikTok");
    }
    return clave;
}

// The comparison is exact, so the extension must come in lower case and without the full stop.
// Whatever does not match, "jpg" and "jpeg" included, becomes image/jpeg.
QString tipoDelEstado(const QString& extension) {
    if (extension == u"png") {
        return QStringLiteral("image/png");
    }
    if (extension == u"webp") {
        return QStringLiteral("image/webp");
    }
    if (extension == u"mp4") {
        return QStringLiteral("video/mp4");
    }
    return QStringLiteral("image/jpeg");
}

// "vacaciones.verano.jpg" gives "vacaciones.verano"; a name without a full stop stays whole.
QString nombreDelEstadoSinExtension(const QString& nombre) {
    // Cutting at the last full stop removes just the extension. A name such as ".jpg" gives an
    // empty string.
    const qsizetype punto = nombre.lastIndexOf(u'.');
    return punto < 0 ? nombre : nombre.left(punto);
}

// Pads to two digits, so 7 gives "07"; a larger number is not cut.
QString dosCifrasDelEstado(int valor) {
    return QStringLiteral("%1").arg(valor, 2, 10, QLatin1Char('0'));
}

// Adds `valor` at the end, or takes it out: the order is the order of choosing.
template <class Lista, class Valor>
void alternarEnElEstado(Lista& lista, const Valor& valor) {
    // Works on both the QStringList of targets and the vector of days. Only the first match is
    // removed, so a value held twice would stay once.
    const auto donde = std::find(lista.begin(), lista.end(), valor);
    if (donde == lista.end()) {
        lista.push_back(valor);
    } else {
        lista.erase(donde);
    }
}

// A 24 px glyph in the muted text colour.
QLabel* signoDelEstado(Icono glifo, QWidget* parent) {
    auto* signo = new QLabel(parent);
    signo->setPixmap(icono(glifo, AppTheme::of(parent).onSurfaceVariant).pixmap(24, 24));
    return signo;
}

// The content of the status sheet. Its state is what will be sent; the widgets show it.
class FormularioDeEstado final : public QWidget {
public:
    using Terminar = std::function<void(bool)>;

    // Without a post the member defaults stand: WhatsApp, weekly, Monday, 9:00. `selector` may be
    // null, which leaves the file button disabled; `estados` is kept by reference and has to
    // outlive the form.
    FormularioDeEstado(StatusProvider& estados, FileSelector* selector,
                       std::optional<StatusPost> post)
        : estados_(estados), selector_(selector), post_(std::move(post)) {
        setObjectName(QStringLiteral("estado-form"));
        // The copy comes before the construir… calls because they read these members to set the
        // initial state of their widgets.
        if (post_) {
            destinos_ = post_->targets;
            frecuencia_ = post_->frequency;
            hora_ = post_->hour;
            minuto_ = post_->minute;
            dias_ = post_->effectiveWeekdays();
            activo_ = post_->isActive;
        }

        auto* columna = new QVBoxLayout(this);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->setSpacing(0);
        construirCabeza(columna);

        // Only this middle part scrolls. The head and the foot are added to the outer column, so
        // the title and the buttons stay in view however long the form gets.
        auto* lienzo = new QWidget;
        auto* cuerpo = new QVBoxLayout(lienzo);
        cuerpo->setContentsMargins(24, 4, 24, 16);
        cuerpo->setSpacing(6);
        construirMedio(cuerpo, lienzo);
        construirTextos(cuerpo, lienzo);
        construirDestinos(cuerpo, lienzo);
        construirCuando(cuerpo, lienzo);
        cuerpo->addStretch();
        columna->addWidget(new DesplazableAMedida(lienzo, this), 1);

        construirPie(columna);
        // Connected once the foot exists, because mostrarOcupado() uses its buttons without a null
        // check. With `this` as context the connection ends with the form.
        connect(&estados_, &SessionNotifier::changed, this, [this] { mostrarOcupado(); });
        mostrarArchivo();
        mostrarOcupado();
    }

    // Until this is called, terminar() does nothing, so it has to be set before the sheet is
    // opened.
    void alTerminar(Terminar terminar) { terminar_ = std::move(terminar); }

private:
    void construirCabeza(QVBoxLayout* columna) {
        auto* cabeza = new QHBoxLayout;
        cabeza->setContentsMargins(24, 16, 12, 8);
        QLabel* titulo =
            rotulo(post_ ? QStringLiteral("Editar estado") : QStringLiteral("Nuevo estado"), this);
        titulo->setObjectName(QStringLiteral("estado-form-titulo"));
        titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleLarge, titulo->font()));
        cabeza->addWidget(titulo, 1);
        QToolButton* cruz = botonDeIcono(Icono::cerrar, QStringLiteral("Cerrar"),
                                         QStringLiteral("estado-form-cerrar"), this,
                                         AppTheme::of(this).onSurfaceVariant);
        // The cross is not disabled while saving, unlike Cancel, so guardar() has to cope with the
        // form disappearing during its wait.
        connect(cruz, &QToolButton::clicked, this, [this] { terminar(false); });
        cabeza->addWidget(cruz, 0, Qt::AlignTop);
        columna->addLayout(cabeza);
    }

    void construirMedio(QVBoxLayout* cuerpo, QWidget* lienzo) {
        // In this branch elegir_ and the widgets of the chosen file stay null; mostrarArchivo()
        // takes a null elegir_ as the sign of an edit.
        if (post_) {
            // The media stays on the server: only its settings change.
            auto* conservada = new QWidget(lienzo);
            conservada->setObjectName(QStringLiteral("estado-form-conservada"));
            auto* fila = new QHBoxLayout(conservada);
            fila->setContentsMargins(0, 4, 0, 4);
            fila->setSpacing(16);
            fila->addWidget(signoDelEstado(Icono::imagen, conservada), 0, Qt::AlignVCenter);
            auto* textos = new QVBoxLayout;
            textos->setSpacing(2);
            textos->addWidget(rotulo(QStringLiteral("Se conserva la foto o vídeo"), conservada));
            textos->addWidget(rotulo(QStringLiteral("Puedes modificar el texto y la programación."),
                                     conservada, "apagado"));
            fila->addLayout(textos, 1);
            cuerpo->addWidget(conservada);
        } else {
            elegir_ = new QPushButton(QStringLiteral("Elegir foto o vídeo"), lienzo);
            elegir_->setObjectName(QStringLiteral("estado-form-elegir"));
            elegir_->setProperty("variante", QStringLiteral("outlined"));
            elegir_->setIcon(icono(Icono::camara, AppTheme::of(this).primary));
            elegir_->setEnabled(selector_ != nullptr);
            connect(elegir_, &QPushButton::clicked, this, [this] { elegir(); });
            cuerpo->addWidget(elegir_);

            // Takes the place of the button above once there is a file; mostrarArchivo() swaps the
            // two.
            elegido_ = new QFrame(lienzo);
            elegido_->setObjectName(QStringLiteral("estado-form-archivo"));
            elegido_->setProperty("rol", QStringLiteral("caja-tenida"));
            auto* fila = new QHBoxLayout(elegido_);
            fila->setContentsMargins(14, 8, 6, 8);
            fila->setSpacing(12);
            signoDelArchivo_ = new QLabel(elegido_);
            fila->addWidget(signoDelArchivo_, 0, Qt::AlignVCenter);
            nombreDelArchivo_ = new TituloRecortado(QString(), elegido_);
            nombreDelArchivo_->setObjectName(QStringLiteral("estado-form-archivo-nombre"));
            fila->addWidget(nombreDelArchivo_, 1);
            QToolButton* cambiar = botonDeIcono(Icono::lapiz, QStringLiteral("Cambiar"),
                                                QStringLiteral("estado-form-cambiar"), elegido_);
            // Runs the same path as the first choice. Cancelling, or picking a file over the
            // limit, leaves the earlier file in place.
            connect(cambiar, &QToolButton::clicked, this, [this] { elegir(); });
            fila->addWidget(cambiar, 0, Qt::AlignVCenter);
            cuerpo->addWidget(elegido_);
        }
        // Created empty: mostrarOcupado() writes the text, and does so again on each provider
        // change, so a new limit reaches the label.
        limite_ = rotulo(QString(), lienzo, "apagado");
        limite_->setObjectName(QStringLiteral("estado-form-limite"));
        limite_->setFont(AppTheme::of(this).textStyle(TextStyle::bodySmall, limite_->font()));
        cuerpo->addWidget(limite_);
    }

    void construirTextos(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(10);
        cuerpo->addWidget(etiquetaDeCampo(QStringLiteral("Nombre"), lienzo));
        nombre_ = new QLineEdit(lienzo);
        nombre_->setObjectName(QStringLiteral("estado-form-nombre"));
        nombre_->setAccessibleName(QStringLiteral("Nombre"));
        nombre_->setPlaceholderText(QStringLiteral("Promo de los lunes"));
        // Also cuts text set from code: a 150-character file name proposed by elegir() keeps its
        // first 120.
        nombre_->setMaxLength(kLargoDelNombreDelEstado);
        cuerpo->addWidget(nombre_);
        errorDelNombre_ = lineaDeError(lienzo);
        errorDelNombre_->setObjectName(QStringLiteral("estado-form-nombre-error"));
        cuerpo->addWidget(errorDelNombre_);
        auto* pie = new QHBoxLayout;
        pie->setSpacing(12);
        pie->addWidget(
            notaPequena(QStringLiteral("Solo para reconocerlo aquí. No se publica."), lienzo), 1);
        QLabel* cuenta = notaPequena(QString(), lienzo);
        cuenta->setObjectName(QStringLiteral("estado-form-nombre-cuenta"));
        cuenta->setWordWrap(false);
        pie->addWidget(cuenta, 0, Qt::AlignTop);
        cuerpo->addLayout(pie);
        // The label is captured by value since it is local to this method, and it is also the
        // context of the connection. Twelve characters read "12/120".
        const auto contar = [this, cuenta] {
            cuenta->setText(
                QStringLiteral("%1/%2").arg(nombre_->text().size()).arg(kLargoDelNombreDelEstado));
        };
        connect(nombre_, &QLineEdit::textChanged, cuenta, contar);

        cuerpo->addSpacing(10);
        cuerpo->addWidget(
            etiquetaDeCampo(QStringLiteral("Texto que lo acompaña (opcional)"), lienzo));
        texto_ = campoDeVariasLineas(1, 3, std::numeric_limits<int>::max(), lienzo);
        texto_->setObjectName(QStringLiteral("estado-form-texto"));
        texto_->setAccessibleName(QStringLiteral("Texto que lo acompaña (opcional)"));
        cuerpo->addWidget(texto_);
        if (post_) {
            nombre_->setText(post_->title);
            // Puts the cursor at the start so that a long title shows its beginning instead of its
            // end.
            nombre_->setCursorPosition(0);
            texto_->setPlainText(post_->caption.value_or(QString()));
        }
        // Called by hand because a new post sets no text, so textChanged would not fire and the
        // counter would start blank.
        contar();
    }

    void construirDestinos(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(14);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Dónde"), lienzo));
        QList<Opcion> opciones;
        // The chips are built once, from the targets offered at this moment; later provider
        // changes do not rebuild them. The key "instagram" gives the object name
        // "estado-destino-instagram".
        for (const QString& clave : estados_.targets()) {
            opciones.append(
                {clave, etiquetaDelDestino(clave), QStringLiteral("estado-destino-") + clave});
        }
        auto* destinos = new ChoiceChips(opciones, true, lienzo);
        destinos->setObjectName(QStringLiteral("estado-form-destinos"));
        destinos->partirEnLineas();
        // A target the board no longer offers has no chip, and stays.
        destinos->setSeleccionados(destinos_);
        // Connected after the initial selection, so setting that selection cannot toggle targets
        // out of destinos_.
        connect(destinos, &ChoiceChips::seleccionCambiada, this,
                [this](const QString& clave) { alternarEnElEstado(destinos_, clave); });
        cuerpo->addWidget(destinos);
    }

    void construirCuando(QVBoxLayout* cuerpo, QWidget* lienzo) {
        cuerpo->addSpacing(14);
        cuerpo->addWidget(tituloDeSeccion(QStringLiteral("Cuándo"), lienzo));
        // Only an edit has this switch, and guardar() sends activo_ only in that case.
        if (post_) {
            filaActiva_ = new SwitchRow(QStringLiteral("Avisos activos"), QString(), lienzo);
            filaActiva_->setObjectName(QStringLiteral("estado-form-activo"));
            filaActiva_->setChecked(activo_);
            connect(filaActiva_, &SwitchRow::toggled, this, [this](bool si) { activo_ = si; });
            cuerpo->addWidget(filaActiva_);
        }
        auto* frecuencias =
            new ChoiceChips({{QStringLiteral("once"), QStringLiteral("Una vez"),
                              QStringLiteral("estado-frecuencia-once")},
                             {QStringLiteral("daily"), QStringLiteral("Cada día"),
                              QStringLiteral("estado-frecuencia-daily")},
                             {kFrecuenciaSemanalDelEstado, QStringLiteral("Cada semana"),
                              QStringLiteral("estado-frecuencia-weekly")}},
                            false, lienzo);
        frecuencias->setObjectName(QStringLiteral("estado-form-frecuencia"));
        frecuencias->partirEnLineas();
        frecuencias->setSeleccion(frecuencia_);
        // cajaDeDias_ is still null here. The lambda reads the member when a chip is chosen, by
        // which time the box exists, so nothing may trigger this signal before the box is built.
        // Hiding the box leaves dias_ untouched: going from weekly to daily and back keeps the
        // chosen days.
        connect(frecuencias, &ChoiceChips::seleccionCambiada, this, [this](const QString& valor) {
            frecuencia_ = valor;
            cajaDeDias_->setVisible(frecuencia_ == kFrecuenciaSemanalDelEstado);
        });
        cuerpo->addWidget(frecuencias);

        cajaDeDias_ = new QWidget(lienzo);
        cajaDeDias_->setObjectName(QStringLiteral("estado-form-semana"));
        auto* semana = new QVBoxLayout(cajaDeDias_);
        semana->setContentsMargins(0, 6, 0, 0);
        semana->setSpacing(6);
        semana->addWidget(rotulo(QStringLiteral("Días de la semana (puedes elegir varios)"),
                                 cajaDeDias_, "apagado"));
        // The order matters: the position plus one is the day number that is stored and sent, so
        // Lunes is 1 and Domingo is 7.
        const QStringList nombres = {QStringLiteral("Lunes"),     QStringLiteral("Martes"),
                                     QStringLiteral("Miércoles"), QStringLiteral("Jueves"),
                                     QStringLiteral("Viernes"),   QStringLiteral("Sábado"),
                                     QStringLiteral("Domingo")};
        QList<Opcion> dias;
        QStringList elegidos;
        for (int i = 0; i < nombres.size(); ++i) {
            const QString numero = QString::number(i + 1);
            dias.append({numero, nombres[i], QStringLiteral("estado-dia-") + numero});
        }
        for (const qint64 dia : dias_) {
            elegidos << QString::number(dia);
        }
        auto* chipsDeDias = new ChoiceChips(dias, true, cajaDeDias_);
        chipsDeDias->setObjectName(QStringLiteral("estado-form-dias"));
        chipsDeDias->partirEnLineas();
        chipsDeDias->setSeleccionados(elegidos);
        // The chip's key is the day number as text, so "3" adds or removes Wednesday.
        connect(chipsDeDias, &ChoiceChips::seleccionCambiada, this,
                [this](const QString& dia) { alternarEnElEstado(dias_, dia.toLongLong()); });
        semana->addWidget(chipsDeDias);
        // Sets the starting visibility, which the handler above cannot do because it was connected
        // after the initial selection.
        cajaDeDias_->setVisible(frecuencia_ == kFrecuenciaSemanalDelEstado);
        cuerpo->addWidget(cajaDeDias_);

        cuerpo->addSpacing(8);
        auto* horario = new QHBoxLayout;
        horario->setSpacing(16);
        listaDeHoras_ =
            listaDeHorario(QStringLiteral("Hora"), "estado-form-hora", 24, hora_, horario, lienzo);
        // `activated` fires for the user's choice and not for setCurrentIndex(), so a stored hour
        // outside the list stays in hora_ until another one is picked.
        connect(listaDeHoras_, &QComboBox::activated, this, [this](int i) {
            const QVariant valor = listaDeHoras_->itemData(i);
            // An item without data falls back to 9, the starting hour of a new post.
            hora_ = valor.isValid() ? valor.toLongLong() : 9;
        });
        listaDeMinutos_ = listaDeHorario(QStringLiteral("Minutos"), "estado-form-minuto", 60,
                                         minuto_, horario, lienzo);
        connect(listaDeMinutos_, &QComboBox::activated, this, [this](int i) {
            const QVariant valor = listaDeMinutos_->itemData(i);
            minuto_ = valor.isValid() ? valor.toLongLong() : 0;
        });
        cuerpo->addLayout(horario);
    }

    // A labelled drop-down of 0 to `cuantos` - 1 in two digits, on `actual` when it is one.
    static QComboBox* listaDeHorario(const QString& etiqueta, const char* clave, int cuantos,
                                     qint64 actual, QHBoxLayout* fila, QWidget* lienzo) {
        auto* bloque = new QVBoxLayout;
        bloque->setSpacing(4);
        bloque->addWidget(etiquetaDeCampo(etiqueta, lienzo));
        auto* lista = new Desplegable(lienzo);
        lista->setObjectName(QString::fromLatin1(clave));
        lista->setAccessibleName(etiqueta);
        for (int i = 0; i < cuantos; ++i) {
            // The padded text is for reading; the plain number goes in as item data, which is what
            // the handlers store.
            lista->addItem(dosCifrasDelEstado(i), i);
        }
        // The range is checked on the 64-bit value before narrowing it to int. With 24 entries, 23
        // selects the last one, while 24 or -1 leave the list with no selection.
        lista->setCurrentIndex(actual >= 0 && actual < cuantos ? int(actual) : -1);
        bloque->addWidget(lista);
        fila->addLayout(bloque, 1);
        return lista;
    }

    void construirPie(QVBoxLayout* columna) {
        auto* divisor = new QFrame(this);
        divisor->setProperty("rol", QStringLiteral("divisor"));
        columna->addWidget(divisor);
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(24, 12, 24, 16);
        fila->setSpacing(8);
        fila->addStretch();
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("estado-form-cancelar"));
        cancelar_->setProperty("variante", QStringLiteral("text"));
        connect(cancelar_, &QPushButton::clicked, this, [this] { terminar(false); });
        fila->addWidget(cancelar_);
        guardar_ = new QPushButton(this);
        guardar_->setObjectName(QStringLiteral("estado-form-guardar"));
        guardar_->setProperty("variante", QStringLiteral("filled"));
        guardar_->setDefault(true);
        giro_ = giroEnBoton(guardar_, QSize(16, 4));
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        fila->addWidget(guardar_);
        columna->addLayout(fila);
    }

    // `guardado` is true only after the provider accepted the save; the cross and Cancel pass
    // false.
    void terminar(bool guardado) {
        if (terminar_) {
            terminar_(guardado);
        }
    }

    // Runs once at construction and then on every provider change, so the buttons follow the
    // provider's own saving state and guardar() never has to set or restore them.
    void mostrarOcupado() {
        const bool ocupado = estados_.guardando();
        guardar_->setText(ocupado             ? QStringLiteral("Guardando…")
                          : post_.has_value() ? QStringLiteral("Guardar cambios")
                                              : QStringLiteral("Programar"));
        guardar_->setIcon(ocupado ? QIcon() : icono(Icono::visto, AppTheme::of(this).onPrimary));
        giro_->setVisible(ocupado);
        guardar_->setEnabled(!ocupado);
        cancelar_->setEnabled(!ocupado);
        limite_->setText(QStringLiteral("JPG, PNG, WEBP o MP4. Hasta ") +
                         megasDelEstado(estados_.maxBytes()) + QStringLiteral(" MB."));
    }

    void mostrarArchivo() {
        // An edit has no file widgets, so there is nothing to refresh.
        if (!elegir_) {
            return;
        }
        // Exactly one of the two is visible: the button without a file, the box with one.
        elegir_->setVisible(!archivo_);
        elegido_->setVisible(archivo_.has_value());
        if (archivo_) {
            signoDelArchivo_->setPixmap(
                icono(archivo_->extension == u"mp4" ? Icono::pelicula : Icono::imagen,
                      AppTheme::of(this).onSurfaceVariant)
                    .pixmap(24, 24));
            nombreDelArchivo_->setTexto(archivo_->nombre);
        }
    }

    // The click handlers drop the returned task. A QCoro task starts at once and carries on
    // without its handle, so errors have to be dealt with in here.
    QCoro::Task<void> elegir() {
        // eligiendo_ stops a second picker from opening while the first is still waiting.
        if (!selector_ || eligiendo_) {
            co_return;
        }
        // Turns null when the form is destroyed. After the wait no member may be touched before
        // checking it.
        const QPointer<FormularioDeEstado> vivo(this);
        eligiendo_ = true;
        const ElegirArchivo picker(*selector_);
        const QStringList extensiones = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("png"), QStringLiteral("webp"),
                                         QStringLiteral("mp4")};
        std::optional<ArchivoElegido> elegido;
        try {
            // Three outcomes: an exception when the file cannot be read, an empty optional when
            // there is no file to use, or the file with its bytes.
            elegido = co_await picker.pedir(extensiones);
        } catch (const ErrorDeArchivo& e) {
            qCWarning(lcUi) << "status media not read:" << e.mensaje();
            // The log line above uses no member and is written either way; the flag and the
            // message need a living form.
            if (vivo) {
                eligiendo_ = false;
                showAppSnack(this, e.mensaje(), true);
            }
            co_return;
        }
        if (!vivo) {
            co_return;
        }
        // Cleared before the remaining checks, so each early return below leaves the picker usable
        // again.
        eligiendo_ = false;
        if (!elegido) {
            co_return;
        }
        // Read after the wait, so the limit in force now applies. A file of exactly the limit
        // passes; one byte more is refused and archivo_ keeps what it had.
        const qint64 limite = estados_.maxBytes();
        if (elegido->bytes.size() > limite) {
            showAppSnack(this,
                         QStringLiteral("El archivo pasa de ") + megasDelEstado(limite) +
                             QStringLiteral(" MB."),
                         true);
            co_return;
        }
        archivo_ = std::move(elegido);
        // Only a blank name is filled in, so what the user typed is kept. Choosing "playa.mp4" and
        // then "promo.png" leaves the name "playa".
        if (nombre_->text().trimmed().isEmpty()) {
            nombre_->setText(nombreDelEstadoSinExtension(archivo_->nombre));
        }
        mostrarArchivo();
    }

    // Reports the first check that fails, in the order the user reads them; true when all pass.
    bool comprobar() {
        const bool sinNombre = nombre_->text().trimmed().isEmpty();
        // Called on every attempt, also with no error, so that a message from an earlier try goes
        // away once the name is filled in.
        mostrarError(errorDelNombre_, nombre_,
                     sinNombre ? std::optional(QStringLiteral("Ponle un nombre")) : std::nullopt);
        if (sinNombre) {
            return false;
        }
        std::optional<QString> falta;
        // An edit keeps the media it has, so only a new post needs a file. guardar() relies on
        // this check when it reads archivo_.
        if (!post_ && !archivo_) {
            falta = QStringLiteral("Elige la foto o el vídeo");
        } else if (destinos_.isEmpty()) {
            falta = QStringLiteral("Elige dónde se publica");
        } else if (frecuencia_ == kFrecuenciaSemanalDelEstado && dias_.empty()) {
            falta = QStringLiteral("Elige al menos un día");
        }
        if (falta) {
            showAppSnack(this, *falta, true);
        }
        return !falta;
    }

    QCoro::Task<void> guardar() {
        // The saving state is tested first, so a second press during a save neither repeats the
        // checks nor shows messages.
        if (estados_.guardando() || !comprobar()) {
            co_return;
        }
        // Sorts a copy, leaving dias_ in the order of choosing: days picked as 5, 1, 3 are sent as
        // 1, 3, 5.
        std::vector<qint64> dias = dias_;
        std::sort(dias.begin(), dias.end());
        const bool semanal = frecuencia_ == kFrecuenciaSemanalDelEstado;
        // The lowest chosen day, 1 in that example, and empty for the other frequencies. front()
        // needs a non-empty list, which comprobar() has ensured for the weekly case.
        const std::optional<qint64> primero = semanal ? std::optional(dias.front()) : std::nullopt;
        const QPointer<FormularioDeEstado> vivo(this);
        StatusProvider& estados = estados_;
        std::optional<QString> error;
        if (post_) {
            // Starts from the whole post, so the fields this form does not edit go back unchanged.
            // The copy lives in the coroutine and remains valid through the wait even if the form
            // is closed.
            StatusPost editado = *post_;
            editado.title = nombre_->text();
            editado.caption = texto_->toPlainText();
            editado.targets = destinos_;
            editado.frequency = frecuencia_;
            editado.hour = hora_;
            editado.minute = minuto_;
            editado.weekday = primero;
            editado.weekdays = dias;
            editado.isActive = activo_;
            error = co_await estados.update(editado);
        } else {
            // The bytes are copied and not moved, so after a failed save the file is still there
            // for another try.
            StatusUpload nuevo{.bytes = archivo_->bytes,
                               .caption = texto_->toPlainText(),
                               .mediaType = tipoDelEstado(archivo_->extension),
                               .frequency = frecuencia_,
                               .hour = hora_,
                               .minute = minuto_,
                               .targets = destinos_,
                               .title = nombre_->text(),
                               .weekday = primero,
                               .weekdays = semanal ? std::optional(dias) : std::nullopt};
            error = co_await estados.create(nuevo);
        }
        // The save itself has finished by now; only the message and the closing depend on the
        // form.
        if (!vivo) {
            co_return;
        }
        // On an error the sheet stays open with everything the user entered.
        if (error) {
            showAppSnack(this, *error, true);
            co_return;
        }
        terminar(true);
    }

    StatusProvider& estados_;
    FileSelector* selector_;
    // Empty for a new post. This decides the mode throughout the form.
    std::optional<StatusPost> post_;
    Terminar terminar_;

    // Holds only a file that passed the size check; stays empty in an edit.
    std::optional<ArchivoElegido> archivo_;
    // In the order they were chosen.
    QStringList destinos_{QStringLiteral("whatsapp")};
    QString frecuencia_ = kFrecuenciaSemanalDelEstado;
    qint64 hora_ = 9;
    qint64 minuto_ = 0;
    // From 1 (Monday) to 7 (Sunday), in the order of choosing; kept even while another frequency
    // hides the chips.
    std::vector<qint64> dias_{1};
    bool activo_ = true;
    // True from opening the picker until its result arrives.
    bool eligiendo_ = false;

    // This and the next three pointers stay null in an edit.
    QPushButton* elegir_ = nullptr;
    QFrame* elegido_ = nullptr;
    QLabel* signoDelArchivo_ = nullptr;
    TituloRecortado* nombreDelArchivo_ = nullptr;
    QLabel* limite_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    QLabel* errorDelNombre_ = nullptr;
    QPlainTextEdit* texto_ = nullptr;
    // Null for a new post.
    SwitchRow* filaActiva_ = nullptr;
    QWidget* cajaDeDias_ = nullptr;
    QComboBox* listaDeHoras_ = nullptr;
    QComboBox* listaDeMinutos_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QProgressBar* giro_ = nullptr;
};

}  // namespace

// An empty `post` opens the sheet for a new one. `estados` and `selector` are not copied, so both
// have to live until the returned task finishes.
QCoro::Task<std::optional<bool>> showStatusFormSheet(QWidget* contexto, StatusProvider& estados,
                                                     FileSelector* selector,
                                                     std::optional<StatusPost> post) {
    auto* formulario = new FormularioDeEstado(estados, selector, std::move(post));
    auto* hoja =
        new AppSheet(contexto, formulario,
                     SheetOptions{.maxWidth = 560, .maxHeight = 780, .mobileHeightFactor = 0.94});
    hoja->setObjectName(QStringLiteral("hoja-estado"));
    // Set after the sheet is built and before it opens. The raw pointer is enough because the form
    // itself holds this callback, so it cannot be called through a form that is gone.
    formulario->alTerminar(
        [formulario](bool guardado) { terminarHojaDeFormulario(formulario, guardado); });
    co_return co_await abrirHojaDeFormulario(hoja);
}
