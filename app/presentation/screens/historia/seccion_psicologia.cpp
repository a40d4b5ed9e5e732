/*
 * Builds the psychology block of a consultation, either as a form that reports its changes or as
 * read-only text of what is stored. What the user types goes through escrito() into textos_, while
 * drop-down codes and scale answers go through elegir() into elegido_. Both end in avisar(), which
 * merges the two into one map, compares it with avisado_, and only on a real difference refreshes
 * the widgets and calls alCambiar_. The scale dialog is a coroutine that edits its own copy of the
 * answers and hands back one text when it closes. The private note keeps to a separate path, with
 * its own field, comparison and callback, and is not part of the map.
 */
#include "presentation/screens/historia/seccion_psicologia.h"

#include "core/psicologia/psicologia.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/historia/piezas_de_seccion.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable_recortado.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/preguntar.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <utility>

// Texts are trimmed here and nowhere earlier, so "  ansioso " is reported as "ansioso" and a text
// of blanks alone gets no entry. Comparisons in avisar() and the read-only view both rely on a
// blank text having no key.
MapaDeTextos mapaPsicologico(const MapaDeTextos& textos, const MapaDeTextos& elegidos) {
    MapaDeTextos mapa;
    for (const QString& clave : textosPsicologicos()) {
        const QString limpio = textos.value(clave).trimmed();
        if (!limpio.isEmpty()) {
            mapa.insert(clave, limpio);
        }
    }
    // Choices are copied without a check because eleccionesGuardadas() and elegir() already keep
    // empty values out. They go in after the texts, so a choice would win if both maps held the
    // same key.
    for (auto it = elegidos.cbegin(); it != elegidos.cend(); ++it) {
        mapa.insert(it.key(), it.value());
    }
    return mapa;
}

// Keeps only the keys that eleccionesPsicologicas() lists and treats an empty value as no choice.
// The value is not compared with the options on offer: an unlisted code stays in the map, although
// its drop-down finds no item to select.
MapaDeTextos eleccionesGuardadas(const MapaDeTextos& valores) {
    MapaDeTextos elegidos;
    for (const EleccionPsicologica& eleccion : eleccionesPsicologicas()) {
        const QString valor = valores.value(eleccion.clave);
        if (!valor.isEmpty()) {
            elegidos.insert(eleccion.clave, valor);
        }
    }
    return elegidos;
}

// 17 still counts as a minor and 18 does not. An unknown age gives false, so
// notaDeConsentimiento() then shows the general text and not the one about parents.
bool esMenorDeEdad(std::optional<int> edad) {
    return edad && *edad <= 17;
}

QString notaDeConsentimiento(std::optional<int> edad) {
    return esMenorDeEdad(edad)
               ? u"Es menor de edad: lo dan sus padres o su representante, y se le escucha (Ley "
                 u"Orgánica de Salud Mental, arts. 12 y 14)."_qs
               : u"Sin él no se finaliza la consulta (Ley Orgánica de Salud Mental, art. 12)."_qs;
}

// A part holding only blanks counts as unwritten, in line with the trimming in mapaPsicologico().
// The keys come back in the order of the exam, as a list of their own, so the caller may change
// `textos` while walking it.
QStringList examenSinEscribir(const MapaDeTextos& textos) {
    QStringList claves;
    for (const ParteDelExamen& parte : examenMental()) {
        if (textos.value(parte.clave).trimmed().isEmpty()) {
            claves.append(parte.clave);
        }
    }
    return claves;
}

QString tituloDeFilaDeEscala(const EscalaPsicologica& escala) {
    return escala.nombre + u" ("_qs + escala.mide + u')';
}

QString estadoDeEscala(const EscalaPsicologica& escala, const std::optional<QString>& respuestas) {
    return textoDeEscala(escala, respuestas).value_or(u"Sin aplicar"_qs);
}

// The answers are first turned into their stored form and then read back by the function that
// estadoDeEscala() also uses. The running result in the dialog therefore reads the same as the row
// will after saving.
QString resultadoEnCurso(const EscalaPsicologica& escala,
                         const QList<std::optional<int>>& respuestas) {
    return textoDeEscala(escala, guardarRespuestas(respuestas)).value_or(u"Sin respuestas"_qs);
}

namespace {

// The usual ceiling for the private note; cajaDeNota() raises it when the stored note is already
// longer.
constexpr int kTopeDeLaNotaPrivada = 10000;
constexpr int kAnchoDelDialogoDeEscala = 660;

// A stored text longer than the limit is not cut by showing it. Characters count as the
// clinical rules count them: an emoji is one, not the two UTF-16 units a QString holds for it.
qsizetype topeDelCampo(const QString& clave, const QString& valor) {
    // With a limit of 500 and a stored text of 620 characters, the field takes 620. The value is
    // worked out once, when the field is built, so shortening the text later does not lower it.
    return std::max<qsizetype>(topePsicologico(clave), caracteresVistos(valor));
}

// Makes one row per warning, with the icon held at the top so it stays level with the start of a
// tall text. An empty list gives a widget without rows. Both the editable and the read-only
// section use it.
QWidget* lineasDeAvisoDeRiesgo(const QStringList& avisos, QWidget* parent) {
    auto* lineas = new QWidget(parent);
    auto* capa = new QVBoxLayout(lineas);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    const QPixmap glifo =
        icono(Icono::advertencia, QColor::fromRgba(AppColors::kRojo)).pixmap(20, 20);
    for (const QString& aviso : avisos) {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(10);
        auto* signo = new QLabel(lineas);
        signo->setPixmap(glifo);
        fila->addWidget(signo, 0, Qt::AlignTop);
        fila->addWidget(rotulo(aviso, lineas), 1);
        capa->addLayout(fila);
    }
    return lineas;
}

const QList<QString>& opcionesDeFrecuencia() {
    static const QList<QString> opciones = {u"Ningún día"_qs, u"Varios días"_qs,
                                            u"Más de la mitad de los días"_qs,
                                            u"Casi todos los días"_qs};
    return opciones;
}

// The dialog that applies `escala` item by item, starting from `iniciales`. Gives the answers
// text to store, the empty text to remove the stored answers ("Borrar", or "Guardar" with
// nothing answered), or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> pedirRespuestasDeEscala(QWidget* sobre,
                                                            EscalaPsicologica escala,
                                                            QList<std::optional<int>> iniciales) {
    HojaDeDialogo h = hojaDeDialogo(escala.nombre + u" · "_qs + escala.mide);
    // Shared because the chip handlers write this list while the result line and "Guardar" read
    // it. It must hold one entry per question, since the handlers index it directly by question
    // number.
    auto respuestas = std::make_shared<QList<std::optional<int>>>(std::move(iniciales));

    auto* lienzo = new QWidget;
    auto* capa = new QVBoxLayout(lienzo);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    QLabel* instruccion = rotulo(
        u"Durante las últimas 2 semanas, ¿con qué frecuencia le han "
        u"molestado los siguientes problemas?"_qs,
        lienzo);
    QFont cursiva = instruccion->font();
    cursiva.setItalic(true);
    instruccion->setFont(cursiva);
    capa->addWidget(instruccion);

    // Created before the questions because each chip handler captures it, but added to the column
    // after the scrolling area, so the result stays in view while the questions scroll.
    QLabel* resultado = etiquetaDeCampo(resultadoEnCurso(escala, *respuestas), h.raiz);
    resultado->setObjectName(u"escala-resultado"_qs);
    for (int i = 0; i < escala.preguntas.size(); ++i) {
        capa->addSpacing(6);
        capa->addWidget(rotulo(QString::number(i + 1) + u". "_qs + escala.preguntas[i], lienzo));
        QList<Opcion> opciones;
        for (int n = 0; n < opcionesDeFrecuencia().size(); ++n) {
            opciones.append({QString::number(n),
                             opcionesDeFrecuencia()[n] + u" ("_qs + QString::number(n) + u')',
                             u"escala-"_qs + escala.clave + u'-' + QString::number(i) + u'-' +
                                 QString::number(n)});
        }
        // Each chip toggles on its own, so the chosen one can be taken back; one per item is
        // kept by hand.
        auto* fichas = new ChoiceChips(opciones, true, lienzo);
        fichas->partirEnLineas();
        // The test is on the optional and not on its number, so a stored answer of 0 still marks
        // the first chip.
        if (const auto r = respuestas->value(i)) {
            fichas->setSeleccion(QString::number(*r));
        }
        QObject::connect(fichas, &ChoiceChips::seleccionCambiada, fichas,
                         [fichas, respuestas, resultado, escala, i](const QString& valor) {
                             const int pulsada = valor.toInt();
                             std::optional<int>& r = (*respuestas)[i];
                             // An empty optional equals no number. With 2 stored, pressing 2 again
                             // empties the answer, and pressing 1 replaces it with 1; with nothing
                             // stored, pressing 0 stores 0.
                             r = r == pulsada ? std::nullopt : std::optional(pulsada);
                             // The selection is written back from the stored answer. The chips
                             // allow several marks at once, so without this the previously chosen
                             // one would stay marked beside the new one.
                             fichas->setSeleccion(r ? valor : QString());
                             resultado->setText(resultadoEnCurso(escala, *respuestas));
                         });
        capa->addWidget(fichas);
    }
    h.columna->addWidget(new DesplazableAMedida(lienzo, h.raiz), 1);
    h.columna->addWidget(resultado);

    auto* borrar = new QPushButton(u"Borrar"_qs, h.raiz);
    borrar->setObjectName(u"escala-borrar"_qs);
    borrar->setProperty("variante", u"text"_qs);
    h.botones->insertWidget(0, borrar);
    QPushButton* cancelar = h.boton(u"Cancelar"_qs, u"escala-cancelar"_qs, "text");
    QPushButton* guardar = h.boton(u"Guardar"_qs, u"escala-guardar"_qs, "filled");
    // The content is 660 wide inside the sheet's padding of 24 on each side.
    AppSheet* hoja = h.hoja(sobre, u"escala-"_qs + escala.clave, kAnchoDelDialogoDeEscala + 48);
    // Read once accepted: the sheet and its chips go when it finishes.
    auto cierre = std::make_shared<QString>();
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    // Accepts with an empty text, which the caller reads as "remove the answers". Rejecting would
    // instead mean "leave them as they are".
    QObject::connect(borrar, &QPushButton::clicked, hoja, [hoja, cierre] {
        cierre->clear();
        hoja->accept();
    });
    QObject::connect(guardar, &QPushButton::clicked, hoja, [hoja, cierre, respuestas] {
        *cierre = guardarRespuestas(*respuestas).value_or(QString());
        hoja->accept();
    });
    QCoro::Task<int> fin = hoja->abrir();
    // The coroutine is suspended here while the sheet is open. Afterwards it uses only the code
    // and `cierre`, and none of the sheet's widgets.
    const int codigo = co_await fin;
    co_return codigo == QDialog::Accepted ? std::optional<QString>(*cierre) : std::nullopt;
}

// Opens the dialog over `sobre` and hands its answer to `luego` while `sobre` is still there.
QCoro::Task<void> abrirDialogoDeEscala(QPointer<QWidget> sobre, EscalaPsicologica escala,
                                       QList<std::optional<int>> iniciales,
                                       std::function<void(std::optional<QString>)> luego) {
    // The scale and the answers are taken by value because this coroutine outlives the call that
    // started it; references to the caller's locals would dangle after the first suspension.
    std::optional<QString> cierre = co_await pedirRespuestasDeEscala(sobre, escala, iniciales);
    // `sobre` may have been destroyed while the dialog was open. The callback from aplicarEscala()
    // holds a bare `this`, so this check is what keeps it from running on a section that no longer
    // exists.
    if (sobre && luego) {
        luego(std::move(cierre));
    }
}

}  // namespace

// The stored values are loaded into the members before any widget exists, because the field
// builders read them from there. notaAvisada_ is initialised from nota_, so nota_ must stay
// declared ahead of it in the class. A missing note and an empty one are the same to the editable
// form.
SeccionPsicologica::SeccionPsicologica(MapaDeTextos valores, std::optional<QString> notaPrivada,
                                       bool editable, std::optional<int> edad,
                                       std::function<void(MapaDeTextos)> alCambiar,
                                       std::function<void(QString)> alCambiarNota, QWidget* parent)
    : QWidget(parent),
      alCambiar_(std::move(alCambiar)),
      alCambiarNota_(std::move(alCambiarNota)),
      elegido_(eleccionesGuardadas(valores)),
      nota_(notaPrivada.value_or(QString())),
      notaAvisada_(nota_) {
    // Every text key gets an entry, empty when nothing is stored, and the text is kept untrimmed
    // so the field shows it exactly as it was saved.
    for (const QString& clave : textosPsicologicos()) {
        textos_.insert(clave, valores.value(clave));
    }
    // The starting point for comparisons is the stored values after trimming and filtering. Merely
    // opening a consultation with stray blanks in its texts is therefore not taken for a change.
    avisado_ = mapaPsicologico(textos_, elegido_);

    // The kit has no glyph of a mind; the person stands for the patient being listened to.
    const CuerpoDeSeccion cuerpo =
        cuerpoDeSeccion(this, u"Psicología"_qs, Icono::persona, u"psicologia"_qs, editable);
    // The builders leave the warnings, the scale states, the scale buttons and the drop-down
    // selections blank, so actualizar() has to run after them to fill these in from the stored
    // values.
    if (editable) {
        armarEditable(cuerpo.columna, edad);
        actualizar();
    } else {
        armarSoloLectura(cuerpo.columna, notaPrivada);
    }
    // Given more height than it needs, the section keeps its lines together at the top.
    cuerpo.raiz->addStretch(1);
}

// Builds a one-line field and files it in lineas_ under its key. The text is set before the signal
// is connected, so loading the stored value does not pass through escrito() as if the user had
// typed it.
QWidget* SeccionPsicologica::campoCorto(const QString& clave, const QString& nombre, int ancho,
                                        QWidget* parent) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, parent);
    const QString valor = textos_.value(clave);
    QLineEdit* linea = lineaCorta(bloque, u"psicologia-"_qs + clave, nombre, ancho);
    // Set before the text goes in, with a limit that is at least the stored length, so a long
    // stored value is not shortened on loading.
    cortarEnCaracteres(linea, topeDelCampo(clave, valor));
    linea->setText(valor);
    lineas_.insert(clave, linea);
    connect(linea, &QLineEdit::textChanged, this,
            [this, clave](const QString& texto) { escrito(clave, texto); });
    return bloque.bloque;
}

// The multi-line counterpart of campoCorto(), with the same order of limit, text and connection.
// QPlainTextEdit's change signal carries no text, so the handler captures the box and reads it.
QWidget* SeccionPsicologica::campoLargo(const QString& clave, int lineas, const QString& nombre,
                                        QWidget* parent) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, parent, false);
    const QString valor = textos_.value(clave);
    QPlainTextEdit* caja =
        cajaConTope(lineas, lineas + 6, topeDelCampo(clave, valor), bloque.bloque);
    caja->setPlainText(valor);
    ponerEnBloque(bloque, caja, u"psicologia-"_qs + clave, nombre);
    cajas_.insert(clave, caja);
    connect(caja, &QPlainTextEdit::textChanged, this,
            [this, caja, clave] { escrito(clave, caja->toPlainText()); });
    return bloque.bloque;
}

// Each item shows the label and carries the code as its data, and the code is what elegir()
// receives. The stored choice is not selected here: actualizar() does that for all the lists. A
// key missing from eleccionesPsicologicas() gives a list without items.
QWidget* SeccionPsicologica::desplegable(const QString& clave, const QString& nombre, int ancho,
                                         QWidget* parent) {
    const BloqueDeCampo bloque = bloqueDeCampo(nombre, parent);
    auto* lista = new DesplegableRecortado(bloque.bloque);
    lista->setPlaceholderText(u"Elegir"_qs);
    for (const EleccionPsicologica& eleccion : eleccionesPsicologicas()) {
        if (eleccion.clave == clave) {
            for (const OpcionPsicologica& opcion : eleccion.opciones) {
                lista->addItem(opcion.etiqueta, opcion.valor);
                // The longest choices are wider than their box.
                lista->setItemData(lista->count() - 1, opcion.etiqueta, Qt::ToolTipRole);
            }
        }
    }
    ponerEnBloque(bloque, lista, u"psicologia-"_qs + clave, nombre, ancho);
    listas_.insert(clave, lista);
    // Only a choice the user makes: the list offers no empty entry to clear it with.
    connect(lista, &QComboBox::activated, this, [this, lista, clave](int indice) {
        elegir(clave, lista->itemData(indice).toString());
    });
    return bloque.bloque;
}

// Builds the row with an empty state label and a button without text; actualizar() writes both. It
// finds them by the scale's key in the two maps filled below, while botones_ serves setOcupado().
QWidget* SeccionPsicologica::filaDeEscala(const EscalaPsicologica& escala, QWidget* parent) {
    auto* fila = new QWidget(parent);
    fila->setObjectName(u"psicologia-escala-"_qs + escala.clave);
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(12);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(rotulo(tituloDeFilaDeEscala(escala), fila));
    QLabel* estado = notaPequena(QString(), fila);
    estado->setObjectName(u"psicologia-escala-"_qs + escala.clave + u"-estado"_qs);
    textos->addWidget(estado);
    capa->addLayout(textos, 1);
    auto* boton = new QPushButton(fila);
    boton->setObjectName(u"psicologia-escala-"_qs + escala.clave + u"-abrir"_qs);
    boton->setProperty("variante", u"outlined"_qs);
    capa->addWidget(boton, 0, Qt::AlignVCenter);
    estadosDeEscala_.insert(escala.clave, estado);
    botonesDeEscala_.insert(escala.clave, boton);
    botones_.append(boton);
    // The handler keeps a reference to the scale and not a copy, so `escala` must live at least as
    // long as the row.
    connect(boton, &QPushButton::clicked, this, [this, &escala] { aplicarEscala(escala); });
    return fila;
}

// Setting avisos_ also switches on actualizar(), which returns at once while there is no such box.
QFrame* SeccionPsicologica::cajaDeAvisos(QWidget* parent) {
    // The section's one alarm: a light red box with a red border.
    avisos_ = cajaDeSeccion(u"psicologia-avisos"_qs, u"caja-riesgo"_qs, parent);
    return avisos_;
}

// The read-only form shows `nota`, whereas the editable one works on the member nota_ and ignores
// the argument. Only the editable form creates campoDeNota_.
QFrame* SeccionPsicologica::cajaDeNota(const std::optional<QString>& nota, bool editable,
                                       QWidget* parent) {
    QFrame* caja = cajaDeSeccion(u"psicologia-nota"_qs, u"caja-tenida"_qs, parent);
    // The box has to come with a QVBoxLayout: the cast gives null for a layout of another class,
    // and the next line uses the result directly.
    auto* capa = qobject_cast<QVBoxLayout*>(caja->layout());
    capa->setSpacing(8);
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    auto* candado = new QLabel(caja);
    candado->setPixmap(icono(Icono::candado, AppTheme::of(this).primary).pixmap(20, 20));
    cabeza->addWidget(candado, 0, Qt::AlignVCenter);
    QLabel* titulo = etiquetaDeCampo(u"Nota privada de la sesión"_qs, caja);
    cabeza->addWidget(titulo, 1);
    capa->addLayout(cabeza);
    capa->addWidget(
        notaPequena(u"Solo la ves tú. No sale en el PDF, ni en la exportación, ni la "
                    u"ve el resto del equipo (secreto profesional, Ley Orgánica de "
                    u"Salud Mental, art. 48)."_qs,
                    caja));
    if (!editable) {
        QLabel* texto = textoSeleccionable(nota.value_or(QString()), caja);
        texto->setObjectName(u"psicologia-nota-privada"_qs);
        capa->addWidget(texto);
        return caja;
    }
    campoDeNota_ = cajaConTope(
        3, 14, std::max<qsizetype>(kTopeDeLaNotaPrivada, caracteresVistos(nota_)), caja);
    campoDeNota_->setPlainText(nota_);
    campoDeNota_->setObjectName(u"psicologia-nota-privada"_qs);
    campoDeNota_->setAccessibleName(titulo->text());
    campoDeNota_->setPlaceholderText(u"Lo que contó en la sesión, tus hipótesis…"_qs);
    capa->addWidget(campoDeNota_);
    // The note is reported exactly as typed, so a space added at the end counts as a change here,
    // unlike in the other fields. The comparison drops signals that leave the text the same, and
    // notaAvisada_ is updated before the callback so a nested signal does not report twice.
    connect(campoDeNota_, &QPlainTextEdit::textChanged, this, [this] {
        nota_ = campoDeNota_->toPlainText();
        if (nota_ != notaAvisada_) {
            notaAvisada_ = nota_;
            if (alCambiarNota_) {
                alCambiarNota_(nota_);
            }
        }
    });
    return caja;
}

// Lays out the form from top to bottom in the order of the session. Each builder also registers
// its widget under its key, so a field has to be built before it can be looked up in lineas_,
// cajas_ or listas_.
void SeccionPsicologica::armarEditable(QVBoxLayout* columna, std::optional<int> edad) {
    QWidget* dentro = columna->parentWidget();

    auto* fila = new FilaQueSeParte(dentro, 12);
    fila->agregar(campoCorto(u"sesion"_qs, u"Sesión n.º"_qs, 150, fila));
    // This is a hint to the input method, such as an on-screen keyboard; it does not itself reject
    // other characters.
    lineas_.value(u"sesion"_qs)->setInputMethodHints(Qt::ImhDigitsOnly);
    fila->agregar(desplegable(u"modalidad"_qs, u"Modalidad"_qs, 190, fila));
    fila->agregar(campoCorto(u"enfoque"_qs, u"Enfoque"_qs, 240, fila));
    columna->addWidget(fila);

    auto* consentimiento = new QVBoxLayout;
    consentimiento->setSpacing(4);
    consentimiento->addWidget(etiquetaDeCampo(u"Consentimiento informado *"_qs, dentro));
    QLabel* nota = notaPequena(notaDeConsentimiento(edad), dentro);
    nota->setObjectName(u"psicologia-consentimiento-nota"_qs);
    consentimiento->addWidget(nota);
    columna->addLayout(consentimiento);
    fila = new FilaQueSeParte(dentro, 12);
    fila->agregar(desplegable(u"consentimiento"_qs, u"Cómo consta"_qs, 280, fila));
    fila->agregar(desplegable(u"consentimientoDe"_qs, u"Lo da"_qs, 220, fila));
    columna->addWidget(fila);

    auto* cabeza = new QHBoxLayout;
    cabeza->addWidget(etiquetaDeCampo(u"Examen del estado mental"_qs, dentro), 1);
    auto* sinAlteracionesBoton = new QPushButton(u"Lo que falta, sin alteraciones"_qs, dentro);
    sinAlteracionesBoton->setObjectName(u"psicologia-sin-alteraciones"_qs);
    sinAlteracionesBoton->setProperty("variante", u"text"_qs);
    sinAlteracionesBoton->setProperty("compacto", true);
    botones_.append(sinAlteracionesBoton);
    connect(sinAlteracionesBoton, &QPushButton::clicked, this, [this] { sinAlteraciones(); });
    cabeza->addWidget(sinAlteracionesBoton, 0, Qt::AlignVCenter);
    columna->addLayout(cabeza);
    columna->addWidget(notaPequena(u"Hace de examen físico en el formulario 002."_qs, dentro));
    // The boxes are registered under the keys of the exam's parts, which is how sinAlteraciones()
    // finds the ones to fill.
    for (const ParteDelExamen& parte : examenMental()) {
        columna->addWidget(campoLargo(parte.clave, 1, parte.nombre, dentro));
    }

    columna->addWidget(etiquetaDeCampo(u"Escalas"_qs, dentro));
    for (const EscalaPsicologica& escala : EscalaPsicologica::todas()) {
        columna->addWidget(filaDeEscala(escala, dentro));
    }

    columna->addWidget(etiquetaDeCampo(u"Riesgo"_qs, dentro));
    columna->addWidget(cajaDeAvisos(dentro));
    fila = new FilaQueSeParte(dentro, 12);
    fila->agregar(desplegable(u"ideacion"_qs, u"Ideación suicida"_qs, 300, fila));
    fila->agregar(desplegable(u"intentoPrevio"_qs, u"Intento previo"_qs, 190, fila));
    fila->agregar(desplegable(u"autolesiones"_qs, u"Autolesiones"_qs, 180, fila));
    fila->agregar(desplegable(u"riesgoTerceros"_qs, u"Riesgo para terceros"_qs, 240, fila));
    fila->agregar(desplegable(u"nivelRiesgo"_qs, u"Nivel de riesgo"_qs, 210, fila));
    columna->addWidget(fila);

    columna->addWidget(campoLargo(u"planSeguridad"_qs, 2, u"Plan de seguridad"_qs, dentro));

    columna->addWidget(etiquetaDeCampo(u"Plan terapéutico"_qs, dentro));
    for (const ParteDelPlanTerapeutico& parte : planTerapeutico()) {
        columna->addWidget(campoLargo(parte.clave, parte.lineas, parte.nombre, dentro));
    }

    columna->addWidget(cajaDeNota(nota_, true, dentro));
}

// Works from avisado_, already trimmed and without blank texts, so a heading is added only when
// there is something to put under it.
void SeccionPsicologica::armarSoloLectura(QVBoxLayout* columna,
                                          const std::optional<QString>& nota) {
    QWidget* dentro = columna->parentWidget();
    const MapaDeTextos mapa = avisado_;

    if (const QStringList avisos = avisosDeRiesgo(mapa); !avisos.isEmpty()) {
        // A call's object expression is evaluated before its arguments since C++17, so
        // cajaDeAvisos() has already set avisos_ when it is read as the parent of the rows.
        cajaDeAvisos(dentro)->layout()->addWidget(lineasDeAvisoDeRiesgo(avisos, avisos_));
        columna->addWidget(avisos_);
    }

    const QList<LineaDeResumen> resumen = resumenPsicologico(mapa);
    if (!resumen.isEmpty()) {
        QWidget* lineas = lineasDeResumen(resumen, false, dentro);
        lineas->setObjectName(u"psicologia-resumen"_qs);
        columna->addWidget(lineas);
    }

    textoBajoSuRotulo(columna, mapa, u"planSeguridad"_qs, u"Plan de seguridad"_qs,
                      u"psicologia-"_qs);
    if (tieneExamenMental(mapa)) {
        columna->addWidget(etiquetaDeCampo(u"Examen del estado mental"_qs, dentro));
        for (const ParteDelExamen& parte : examenMental()) {
            // Being in the map is enough to know there is text, because mapaPsicologico() leaves
            // blank ones out.
            if (!mapa.contains(parte.clave)) {
                continue;
            }
            QLabel* nombre = etiquetaDeRenglon(parte.nombre, dentro);
            QLabel* texto = textoSeleccionable(mapa.value(parte.clave), dentro);
            texto->setObjectName(u"psicologia-"_qs + parte.clave);
            ponerRenglon(columna, nombre, texto);
        }
    }
    for (const ParteDelPlanTerapeutico& parte : planTerapeutico()) {
        textoBajoSuRotulo(columna, mapa, parte.clave, parte.nombre, u"psicologia-"_qs);
    }

    // Without a note the whole box is left out, including its line on professional secrecy.
    if (nota && !nota->isEmpty()) {
        columna->addWidget(cajaDeNota(nota, false, dentro));
    }
}

// Stores the text untrimmed; only the reported map is trimmed. The field is not rewritten while
// the user types, so the cursor and a space just typed stay where they are. The store comes first
// because avisar() rebuilds the map from textos_.
void SeccionPsicologica::escrito(const QString& clave, const QString& texto) {
    textos_.insert(clave, texto);
    avisar();
}

// No value and an empty value both remove the key, which keeps empty choices out of the map.
void SeccionPsicologica::elegir(const QString& clave, const std::optional<QString>& valor) {
    if (valor && !valor->isEmpty()) {
        elegido_.insert(clave, *valor);
    } else {
        elegido_.remove(clave);
    }
    // avisar() refreshes the widgets itself when the map changed and returns early when it did
    // not. Refreshing here only in the second case gives one refresh either way and brings the
    // widgets back in line with elegido_.
    if (!avisar()) {
        actualizar();
    }
}

// Starts the dialog from the answers stored under the scale's key, or from none. The key is copied
// because the callback runs later, once the dialog has closed.
void SeccionPsicologica::aplicarEscala(const EscalaPsicologica& escala) {
    const QString clave = escala.clave;
    const std::optional<QString> guardadas =
        elegido_.contains(clave) ? std::optional(elegido_.value(clave)) : std::nullopt;
    QList<std::optional<int>> iniciales = respuestasDe(escala, guardadas);
    std::function<void(std::optional<QString>)> luego = [this,
                                                         clave](std::optional<QString> cierre) {
        // Nothing when cancelled; the empty text takes the stored answers away.
        if (cierre) {
            elegir(clave, cierre->isEmpty() ? std::nullopt : cierre);
        }
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. This function therefore returns while the dialog is still open, and the result
    // arrives only through `luego`.
    abrirDialogoDeEscala(QPointer<QWidget>(this), escala, std::move(iniciales), std::move(luego));
}

// The list of blank parts is taken once, before any box is filled. With three parts blank,
// alCambiar_ is called three times, each with one more part in the map; parts already written are
// left alone.
void SeccionPsicologica::sinAlteraciones() {
    // Each filled field reports through its own edit, as if typed.
    for (const QString& clave : examenSinEscribir(textos_)) {
        if (QPlainTextEdit* caja = cajas_.value(clave)) {
            caja->setPlainText(u"Sin alteraciones."_qs);
        }
    }
}

// Returns whether the map changed. Typing a space after "Ansioso" reports nothing, as the trimmed
// text is the same; the next letter after it does.
bool SeccionPsicologica::avisar() {
    MapaDeTextos mapa = valores();
    // Blanks at the end of a text, or a choice made again, change nothing.
    if (mapa == avisado_) {
        return false;
    }
    // Recorded before the refresh and the callback, so a nested call that finds the same map stops
    // at the comparison above. The map is copied here because it is moved into the callback below.
    avisado_ = mapa;
    actualizar();
    if (alCambiar_) {
        alCambiar_(std::move(mapa));
    }
    return true;
}

// Brings everything derived from the values up to date: warnings, scale rows and drop-downs. It
// does not touch the text fields, and it does nothing until the warnings box exists.
void SeccionPsicologica::actualizar() {
    if (!avisos_) {
        return;
    }
    const MapaDeTextos mapa = valores();
    const QStringList avisos = avisosDeRiesgo(mapa);
    // The warnings are labels only, so they are made again whole.
    delete lineasDeAvisos_;
    // Deleting the old rows also takes them out of the layout, and on the first run there are none
    // to delete. The pointer is replaced straight away so it does not refer to the deleted widget.
    lineasDeAvisos_ = lineasDeAvisoDeRiesgo(avisos, avisos_);
    avisos_->layout()->addWidget(lineasDeAvisos_);
    // Shown now: a layout shows a widget it takes only on a later turn of the event loop.
    lineasDeAvisos_->show();
    avisos_->setVisible(!avisos.isEmpty());

    for (const EscalaPsicologica& escala : EscalaPsicologica::todas()) {
        // A scale counts as applied when its key is present, which is why elegir() removes the key
        // and does not store an empty text.
        const bool aplicada = elegido_.contains(escala.clave);
        if (QLabel* estado = estadosDeEscala_.value(escala.clave)) {
            estado->setText(estadoDeEscala(
                escala, aplicada ? std::optional(elegido_.value(escala.clave)) : std::nullopt));
        }
        if (QPushButton* boton = botonesDeEscala_.value(escala.clave)) {
            boton->setText(aplicada ? u"Revisar"_qs : u"Aplicar"_qs);
        }
    }
    for (auto it = listas_.cbegin(); it != listas_.cend(); ++it) {
        // With no matching item findData() gives -1, which clears the selection and shows "Elegir"
        // again. Setting the index from code does not emit activated(), so this does not come back
        // into elegir().
        it.value()->setCurrentIndex(it.value()->findData(elegido_.value(it.key())));
    }
}

void SeccionPsicologica::setOcupado(bool ocupado) {
    // The note's box is added by hand because cajas_ holds only the boxes whose text goes into the
    // map.
    ocuparCampos(ocupado, lineas_.values(), cajas_.values() + QList{campoDeNota_}, listas_.values(),
                 botones_);
}

// Builds a new map from the current state on each call, whereas avisado_ holds the last one
// reported; avisar() depends on that difference.
MapaDeTextos SeccionPsicologica::valores() const {
    return mapaPsicologico(textos_, elegido_);
}
