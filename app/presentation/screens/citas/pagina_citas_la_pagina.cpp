// The booking page tab's first card: the page, its name and its address.
#include "presentation/screens/citas/pagina_citas_tab.h"

#include "core/navegador/abrir_navegador.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/citas/pagina_citas_tab_partes.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

// Builds the card where the page is switched on, named and described, and checks a page name while
// it is typed. The line edits belong to the tab and are just placed here, while the switch, the
// error labels and the availability line are created here and kept in members for later updates.
// Typing runs alEscribirNombre(), which waits on a timer before revisar() asks the server; the
// answer goes to revisado_ and refrescar() shows it. The address row is a separate piece, so that
// ponerCargados() can replace it when new settings arrive.
QWidget* PaginaCitasTab::laPagina() {
    auto* caja = new QWidget;
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    auto* encendida = new SwitchRow(
        QStringLiteral("Página encendida"),
        QStringLiteral("Tus pacientes sacan su cita solos, a cualquier hora. Cada cita entra en "
                       "tu Agenda."),
        caja);
    encendida->setObjectName(QStringLiteral("pagina-citas-encendida"));
    encendida->setChecked(encendida_);
    connect(encendida, &SwitchRow::toggled, this, [this](bool si) { encendida_ = si; });
    // This pointer doubles as the sign that the cards exist: refrescar() and ponerCargados()
    // return early while it is null.
    encendidaFila_ = encendida;
    columna->addWidget(encendida);

    errorDeSubdominio_ = lineaDeError(caja);
    errorDeSubdominio_->setObjectName(QStringLiteral("pagina-citas-subdominio-error"));
    auto* nombre = campoDePaginaConEtiqueta(QStringLiteral("Nombre de la página"), subdominio_,
                                            errorDeSubdominio_);
    auto* disponible = textoPlano(QString(), nombre);
    disponible->setObjectName(QStringLiteral("pagina-citas-disponible"));
    disponible->setWordWrap(true);
    // Hidden until revisado_ holds an answer; refrescar() then sets its text and shows it.
    disponible->hide();
    nombre->layout()->addWidget(disponible);
    disponibilidad_ = disponible;
    columna->addWidget(nombre);

    columna->addWidget(cajaDePaginaConPieza(lugarDeDireccion_, direccion_, direccion()));

    errorDeWhatsapp_ = lineaDeError(caja);
    errorDeWhatsapp_->setObjectName(QStringLiteral("pagina-citas-whatsapp-error"));
    columna->addWidget(campoDePaginaConEtiqueta(
        QStringLiteral("WhatsApp del consultorio"), whatsapp_, errorDeWhatsapp_,
        rotulo(QStringLiteral("El que está conectado a Velarix: ahí llega el mensaje con que el "
                              "paciente confirma."),
               nullptr, "apagado")));

    errorDeNombre_ = lineaDeError(caja);
    errorDeNombre_->setObjectName(QStringLiteral("pagina-citas-nombre-error"));
    // The placeholder is the name the preview falls back to when this field is left empty.
    nombrePropio_->setPlaceholderText(cargados_ ? cargados_->nombre : QString());
    columna->addWidget(campoDePaginaConEtiqueta(QStringLiteral("Nombre que sale en la página"),
                                                nombrePropio_, errorDeNombre_));
    columna->addWidget(
        campoDePaginaConEtiqueta(QStringLiteral("Debajo del nombre (si quieres)"), lema_, nullptr));
    return caja;
}

// Shows the address the server has saved, not the name being typed, so it changes when
// ponerCargados() runs and not on each keystroke.
QWidget* PaginaCitasTab::direccion() {
    auto* caja = new QWidget;
    caja->setObjectName(QStringLiteral("pagina-citas-direccion"));
    auto* columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    // With no saved name or address the piece is an empty box of height 0. The slot still gets a
    // widget that a later call can replace.
    if (!cargados_ || !cargados_->subdominio || !cargados_->direccion) {
        caja->setFixedHeight(0);
        return caja;
    }
    const QString direccion = *cargados_->direccion;
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    auto* texto = textoPlano(direccion, caja);
    texto->setObjectName(QStringLiteral("pagina-citas-direccion-texto"));
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fila->addWidget(texto, 1);
    auto* copiar = new QPushButton(QStringLiteral("Copiar"), caja);
    copiar->setObjectName(QStringLiteral("pagina-citas-copiar"));
    copiar->setProperty("variante", QStringLiteral("text"));
    copiar->setProperty("compacto", true);
    connect(copiar, &QPushButton::clicked, this, [this, direccion] {
        QGuiApplication::clipboard()->setText(direccion);
        showAppSnack(this, QStringLiteral("Dirección copiada."));
    });
    fila->addWidget(copiar);
    // This reads the saved state, not encendida_: turning the switch on brings no "Abrir" button
    // until the change is saved.
    if (cargados_->encendida) {
        auto* abrir = new QPushButton(icono(Icono::abrirFuera, AppTheme::of(this).primary),
                                      QStringLiteral("Abrir"), caja);
        abrir->setObjectName(QStringLiteral("pagina-citas-abrir"));
        abrir->setProperty("variante", QStringLiteral("text"));
        abrir->setProperty("compacto", true);
        connect(abrir, &QPushButton::clicked, this, [this, direccion] {
            if (!servicios_.lanzador) {
                return;
            }
            const AbrirNavegador navegador(*servicios_.lanzador);
            // abrir() gives back a text when it could not open the address, and nothing otherwise.
            if (const std::optional<QString> error = navegador.abrir(direccion)) {
                showAppSnack(this, *error, true);
            }
        });
        fila->addWidget(abrir);
    }
    columna->addLayout(fila);
    columna->addWidget(notaPequena(
        QStringLiteral("Ponla en tu Instagram, en Google Maps y en tu estado de WhatsApp."), caja));
    return caja;
}

// The name check.

void PaginaCitasTab::alEscribirNombre() {
    // The pending check and the last answer go first, so that a verdict on the old text does not
    // stay beside the new one.
    revision_.cancel();
    revisado_.reset();
    refrescar();
    const QString nombre = subdominio_->text().trimmed().toLower();
    // An empty name has nothing to check, and the saved one already belongs to this page.
    if (nombre.isEmpty() || (cargados_ && cargados_->subdominio == nombre)) {
        return;
    }
    // Assigning a new timer after the cancel makes the wait start again with each edit. Typing
    // "aurora" with less than 450 ms between letters asks the server once, 450 ms after the last
    // letter.
    revision_ = servicios_.reloj.singleShot(std::chrono::milliseconds(450), this,
                                            [this, nombre] { revisar(nombre); });
}

// The name is taken by value because the coroutine goes on after the timer's lambda has returned.
QCoro::Task<void> PaginaCitasTab::revisar(QString nombre) {
    const QPointer<PaginaCitasTab> vivo(this);
    try {
        const NombreRevisado r = co_await fuente_.revisarNombre(nombre);
        // The tab may be gone or the text changed while the server answered. The test of vivo must
        // come first, as the second one reads a member. Both sides are trimmed and lowercased
        // alike, so " Aurora" still matches "aurora".
        if (!vivo || subdominio_->text().trimmed().toLower() != nombre) {
            co_return;
        }
        // The name is stored with its answer, so the line shows the name that was checked.
        revisado_ = std::pair{nombre, r};
        refrescar();
    } catch (const ApiException&) {
        // No line for a check that failed.
    }
}
