/*
 * Puts together the dialogs and the closing message around the removal of a staff account; the
 * removal itself is left to the caller. confirmarBaja is a coroutine that lays out the question,
 * the box of loQueSeCae and the hand-over selectors, then waits for the sheet and returns the
 * choices. The selectors write into one shared Traspasos through ponerTraspaso while the sheet is
 * open, and the list is handed over only when the removal is accepted. From the summary of a
 * removal, comoQuedo makes a single sentence and mostrarHayQueLlamar a list of people to phone.
 * Both dialogs put their long content in the same column of limited height.
 */
#include "presentation/screens/equipo/baja_de_cuenta.h"

#include "core/theme/app_theme.h"
#include "presentation/screens/equipo/user_form_sheet.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/desplazable_a_medida.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/preguntar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The weight is changed on a copy of the label's own font, taken after rotulo has made it, so
// whatever size and family the label reports at that point are kept. Leaving out `rol` passes a
// null pointer on to rotulo.
QLabel* lineaFuerteDeLaBaja(const QString& texto, QWidget* parent, const char* rol = nullptr) {
    QLabel* linea = rotulo(texto, parent, rol);
    QFont fuerte = linea->font();
    fuerte.setWeight(QFont::DemiBold);
    linea->setFont(fuerte);
    return linea;
}

// A column that scrolls once it passes `alto`.
QWidget* cuerpoAcotadoDeLaBaja(QWidget* contenido, int ancho, int alto, QWidget* parent) {
    // The third argument is held to `alto`, so it never exceeds the maximum height set below. Both
    // dialogs here pass more than 180 (460 and 360), so they get 180; a call with 120 would get
    // 120.
    auto* desplazable = new DesplazableAMedida(contenido, parent, std::min(alto, 180));
    desplazable->setMaximumSize(ancho, alto);
    return desplazable;
}

// Keeps at most one hand-over per speciality. A professional replaces the earlier choice in place
// or is added at the end, and nullopt takes the entry out. After A to Ana, B to Luis and A to Eva,
// the list is still A, B; setting A to nobody and then to Ana again leaves B, A.
void ponerTraspaso(Traspasos& traspasos, const QString& especialidad,
                   const std::optional<QString>& profesional) {
    const auto hallado = std::find_if(traspasos.begin(), traspasos.end(), [&](const Traspaso& t) {
        return t.especialidadId == especialidad;
    });
    // Nobody chosen is stored as the absence of an entry, never as an empty id. Clearing a
    // speciality that had no entry changes nothing.
    if (!profesional) {
        if (hallado != traspasos.end()) {
            traspasos.erase(hallado);
        }
    } else if (hallado != traspasos.end()) {
        hallado->profesionalId = *profesional;
    } else {
        traspasos.push_back({.especialidadId = especialidad, .profesionalId = *profesional});
    }
}

}  // namespace

// The count of told patients is given only after a count of cancellations, so a missing summary
// and one with zero cancellations read the same. With 3 cancelled and 1 told the text is "Cuenta
// eliminada · 3 citas canceladas, 1 paciente avisado"; with none told it ends in "0 pacientes
// avisados".
QString comoQuedo(const std::optional<ResumenDeLaBaja>& resumen) {
    if (!resumen || resumen->canceladas == 0) {
        return QStringLiteral("Cuenta eliminada");
    }
    const int c = resumen->canceladas;
    const int a = resumen->avisados;
    return QStringLiteral("Cuenta eliminada · ") +
           (c == 1 ? QStringLiteral("1 cita cancelada")
                   : QString::number(c) + QStringLiteral(" citas canceladas")) +
           (a == 1 ? QStringLiteral(", 1 paciente avisado")
                   : QStringLiteral(", ") + QString::number(a) +
                         QStringLiteral(" pacientes avisados"));
}

// Builds the box from two counts: citasFuturas sets the wording of the title and the explanation,
// and hayQueLlamar adds a last line only when above zero. It does not test for zero appointments,
// so confirmarBaja calls it only when there is at least one.
QWidget* loQueSeCae(const BajaPrevista& prevista, QWidget* parent) {
    const int n = prevista.citasFuturas;
    const int m = prevista.hayQueLlamar;
    auto* caja = new QFrame(parent);
    caja->setObjectName(QStringLiteral("baja-lo-que-se-cae"));
    caja->setProperty("rol", QStringLiteral("caja-ambar"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(14, 12, 14, 12);
    columna->setSpacing(6);
    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(8);
    auto* glifo = new QLabel(caja);
    glifo->setPixmap(icono(Icono::calendario, AppTheme::of(parent).espera).pixmap(18, 18));
    cabeza->addWidget(glifo, 0, Qt::AlignTop);
    QLabel* titulo = lineaFuerteDeLaBaja(n == 1 ? QStringLiteral("Tiene 1 cita por delante")
                                                : QStringLiteral("Tiene ") + QString::number(n) +
                                                      QStringLiteral(" citas por delante"),
                                         caja, "aviso-ambar");
    titulo->setObjectName(QStringLiteral("baja-citas"));
    // lineaFuerteDeLaBaja leaves the title at DemiBold; this raises it to Bold, so that it stands
    // out from the phone line below, which stays at DemiBold.
    QFont negrita = titulo->font();
    negrita.setWeight(QFont::Bold);
    titulo->setFont(negrita);
    cabeza->addWidget(titulo, 1);
    columna->addLayout(cabeza);
    QLabel* texto = rotulo(
        n == 1 ? QStringLiteral("Se cancelará, y al paciente se le avisará por su chat con la "
                                "oferta de otra hora con otra persona de la misma especialidad.")
               : QStringLiteral("Se cancelarán todas, y a cada paciente se le avisará por su chat "
                                "con la oferta de otra hora con otra persona de la misma "
                                "especialidad."),
        caja);
    texto->setObjectName(QStringLiteral("baja-cancelacion"));
    columna->addWidget(texto);
    // These patients have no conversation to be written to, so the promise of a chat message above
    // does not hold for them and the line says so before the user accepts.
    if (m > 0) {
        QLabel* llamar = lineaFuerteDeLaBaja(
            m == 1 ? QStringLiteral("A 1 de ellos habrá que llamarle por teléfono: su cita no "
                                    "salió de ninguna conversación, así que no hay a dónde "
                                    "escribirle.")
                   : QStringLiteral("A ") + QString::number(m) +
                         QStringLiteral(" de ellos habrá que llamarles por teléfono: sus citas "
                                        "no salieron de ninguna conversación, así que no hay a "
                                        "dónde escribirles."),
            caja);
        llamar->setObjectName(QStringLiteral("baja-llamar"));
        columna->addWidget(llamar);
    }
    return caja;
}

// The result tells two cases apart: nullopt means the removal was not accepted, while an empty
// list means it was accepted with nobody taking over. A caller must test the optional itself, not
// whether the list is empty.
QCoro::Task<std::optional<Traspasos>> confirmarBaja(QWidget* sobre, QString nombre, QString email,
                                                    std::optional<BajaPrevista> prevista) {
    HojaDeDialogo h = hojaDeDialogo(QStringLiteral("Eliminar cuenta"));
    auto* contenido = new QWidget;
    auto* columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(10);
    QLabel* pregunta =
        rotulo(QStringLiteral("¿Eliminar la cuenta de ") + nombre + QStringLiteral(" (") + email +
                   QStringLiteral(")?\n\nEsta "
                                  "persona perderá el acceso al panel inmediatamente."),
               contenido);
    pregunta->setObjectName(QStringLiteral("baja-pregunta"));
    columna->addWidget(pregunta);
    // Decides both the amber box and the text of the accept button, so "Eliminar y avisar" appears
    // only together with the box that explains it.
    const bool conCitas = prevista && prevista->citasFuturas > 0;
    // Three cases: no preview shows the warning that it could not be checked, a preview with
    // appointments shows the box, and a preview with none adds nothing. A missing preview must not
    // look like zero appointments.
    if (!prevista) {
        QLabel* sinPrevia =
            lineaFuerteDeLaBaja(QString::fromUtf8(kSinPreviaDeCitas), contenido, "aviso-ambar");
        sinPrevia->setObjectName(QStringLiteral("baja-sin-previa"));
        columna->addWidget(sinPrevia);
    } else if (conCitas) {
        columna->addWidget(loQueSeCae(*prevista, contenido));
    }
    // Shared between this coroutine and the handler of each selector, so the list lives as long as
    // any of them still holds it.
    auto traspasos = std::make_shared<Traspasos>();
    if (prevista && prevista->hayQueTraspasar()) {
        columna->addSpacing(4);
        QLabel* encabezado =
            lineaFuerteDeLaBaja(QStringLiteral("Nadie más atiende lo suyo"), contenido);
        encabezado->setObjectName(QStringLiteral("baja-traspaso"));
        columna->addWidget(encabezado);
        columna->addWidget(
            rotulo(QStringLiteral("Si se la pasas a alguien, a sus pacientes se les ofrecerá otra "
                                  "hora con esa persona. Si no, se les dirá que lo sentimos y ahí "
                                  "se acaba."),
                   contenido, "apagado"));
        for (const Companero& especialidad : prevista->especialidadesSolas) {
            columna->addWidget(etiquetaDeCampo(especialidad.nombre, contenido));
            auto* eleccion = new Desplegable(contenido);
            eleccion->setObjectName(QStringLiteral("baja-traspaso-") + especialidad.id);
            eleccion->setAccessibleName(especialidad.nombre);
            // Added without data, which is how the handler recognises it: itemData gives an
            // invalid QVariant and the choice becomes nullopt. The teammates below carry their id
            // as data.
            eleccion->addItem(QStringLiteral("Nadie, por ahora"));
            for (const Companero& companero : prevista->equipo) {
                eleccion->addItem(companero.nombre, companero.id);
            }
            const QString id = especialidad.id;
            // Connected after the items are in, because adding the first one to an empty combo box
            // already moves the current index. A selector left untouched therefore writes nothing,
            // which equals "Nadie, por ahora".
            QObject::connect(eleccion, &QComboBox::currentIndexChanged, eleccion,
                             [eleccion, traspasos, id](int indice) {
                                 const QVariant valor = eleccion->itemData(indice);
                                 ponerTraspaso(*traspasos, id,
                                               valor.isValid()
                                                   ? std::optional<QString>(valor.toString())
                                                   : std::nullopt);
                             });
            columna->addWidget(eleccion);
            columna->addWidget(
                notaPequena(QStringLiteral("Quién la atiende a partir de ahora"), contenido));
        }
    }
    columna->addStretch();
    h.columna->addWidget(cuerpoAcotadoDeLaBaja(contenido, 460, 460, h.raiz));
    QPushButton* cancelar =
        h.boton(QStringLiteral("Cancelar"), QStringLiteral("baja-cancelar"), "text");
    QPushButton* eliminar =
        h.boton(conCitas ? QStringLiteral("Eliminar y avisar") : QStringLiteral("Eliminar"),
                QStringLiteral("baja-eliminar"), "peligro");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("confirmar-baja"), 520);
    QObject::connect(cancelar, &QPushButton::clicked, hoja, &QDialog::reject);
    QObject::connect(eliminar, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // Anything but Accepted counts as a refusal, so the choices made so far are dropped and the
    // account is not to be removed.
    if (fin != QDialog::Accepted) {
        co_return std::nullopt;
    }
    // A copy, since the selectors' handlers may still hold the shared list.
    co_return Traspasos(*traspasos);
}

// Takes the summary by value, so the coroutine has its own copy however long the sheet stays open.
// Each patient gets a row with name, time and contact.
QCoro::Task<void> mostrarHayQueLlamar(QWidget* sobre, ResumenDeLaBaja resumen) {
    const auto k = qsizetype(resumen.hayQueLlamar.size());
    HojaDeDialogo h = hojaDeDialogo(k == 1 ? QStringLiteral("Hay 1 paciente al que llamar")
                                           : QStringLiteral("Hay ") + QString::number(k) +
                                                 QStringLiteral(" pacientes a los que llamar"));
    h.columna->addWidget(notaPequena(
        QStringLiteral("Sus citas no salieron de ninguna conversación, así que no hay a dónde "
                       "escribirles. Los tienes también en Citas → Agenda."),
        h.raiz));
    auto* lista = new QWidget;
    auto* filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(8);
    const AppTheme& tema = AppTheme::of(sobre);
    int n = 0;
    for (const PacienteSinAvisar& p : resumen.hayQueLlamar) {
        // The divider goes before each row except the first, so none is left hanging at the end of
        // the list.
        if (n > 0) {
            filas->addWidget(lineaDivisoria(lista));
        }
        auto* fila = new QWidget(lista);
        // The increment happens here, after the divider test, so rows are named from zero:
        // "llamar-0", "llamar-1". The contact label has the same name in each row and has to be
        // looked up inside its row.
        fila->setObjectName(QStringLiteral("llamar-") + QString::number(n++));
        auto* dentro = new QHBoxLayout(fila);
        dentro->setContentsMargins(0, 0, 0, 0);
        dentro->setSpacing(10);
        auto* glifo = new QLabel(fila);
        glifo->setPixmap(icono(Icono::telefono, tema.onSurfaceVariant).pixmap(18, 18));
        dentro->addWidget(glifo, 0, Qt::AlignTop);
        auto* datos = new QVBoxLayout;
        datos->setSpacing(2);
        datos->addWidget(rotulo(p.paciente, fila));
        datos->addWidget(notaPequena(p.cuando, fila));
        dentro->addLayout(datos, 1);
        QLabel* contacto =
            lineaFuerteDeLaBaja(p.contacto.value_or(QStringLiteral("sin teléfono")), fila);
        contacto->setObjectName(QStringLiteral("llamar-contacto"));
        // Lets the user select the number with the mouse and copy it. Wrapping is turned off below
        // so that a number is not split over two lines; the name and time column takes the
        // remaining width.
        contacto->setTextInteractionFlags(Qt::TextSelectableByMouse);
        contacto->setWordWrap(false);
        dentro->addWidget(contacto, 0, Qt::AlignTop);
        filas->addWidget(fila);
    }
    filas->addStretch();
    h.columna->addWidget(cuerpoAcotadoDeLaBaja(lista, 420, 360, h.raiz));
    QPushButton* entendido =
        h.boton(QStringLiteral("Entendido"), QStringLiteral("llamar-entendido"), "filled");
    AppSheet* hoja = h.hoja(sobre, QStringLiteral("hay-que-llamar"), 480);
    QObject::connect(entendido, &QPushButton::clicked, hoja, &QDialog::accept);
    const int fin = co_await hoja->abrir();
    // The sheet only informs, so closing it by any route means the same and the result is not
    // used.
    Q_UNUSED(fin);
}
