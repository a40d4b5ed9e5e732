/*
 * Shows a card where the user mutes notices and calls for the whole account, and sends a test
 * notice. Construction starts cargar, which reads the preferences, builds the card in construir
 * and then emits listo. From then on, avisos_ and llamadas_ hold the last known server state, and
 * marcar copies them to the switches. A save and a test share the ocupado_ flag, so one cannot
 * start while the other waits. The coroutines keep a QPointer to their widget and check it after
 * waiting, since the widget may be destroyed meanwhile. A second widget asks about browser notices
 * and then hides itself.
 */
#include "presentation/screens/avisos/silenciar_avisos.h"

#include "core/avisos/avisos_en_escritorio.h"
#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kPreferencias = QStringLiteral("/api/admin/push/preferencias");

}  // namespace

SilenciarAvisos::SilenciarAvisos(ApiClient& client, QWidget* parent)
    : QWidget(parent), client_(client) {
    setObjectName(QStringLiteral("silenciar-avisos-lugar"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    // The task is not awaited. The layout stays empty until the answer arrives and construir fills
    // it, so the row and button pointers are null until then.
    cargar();
}

QCoro::Task<void> SilenciarAvisos::cargar() {
    const QPointer<SilenciarAvisos> vivo(this);
    ApiClient& client = client_;
    const std::optional<PreferenciasDeAvisos> preferencias =
        co_await AvisosEnEscritorio::cargarPreferencias(client);
    // The coroutine can outlive the widget. When the QPointer is null, no member may be touched
    // and listo is not emitted.
    if (!vivo) {
        co_return;
    }
    // With no preferences both values become false, so a failed read still gives a usable card
    // with both switches off.
    avisos_ = preferencias && preferencias->avisos;
    llamadas_ = preferencias && preferencias->llamadas;
    construir();
    Q_EMIT listo();
}

void SilenciarAvisos::construir() {
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* titulo = textoPlano(QStringLiteral("Silenciar"));
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, font()));
    columna->addWidget(titulo);
    auto* nota = textoPlano(QStringLiteral(
        "Vale en todos tus aparatos: el navegador, el celular y la app de Windows. Los mensajes "
        "siguen llegando a la bandeja; solo deja de sonar."));
    nota->setWordWrap(true);
    nota->setProperty("rol", QStringLiteral("apagado"));
    columna->addWidget(nota);
    filaAvisos_ = new SwitchRow(QStringLiteral("Silenciar los avisos"),
                                QStringLiteral("Mensajes, quien espera, citas, pedidos e "
                                               "inventario."));
    filaAvisos_->setObjectName(QStringLiteral("silenciar-avisos"));
    filaLlamadas_ = new SwitchRow(QStringLiteral("Silenciar las llamadas"),
                                  QStringLiteral("No te suena la llamada de WhatsApp ni el aviso "
                                                 "de llamada perdida."));
    filaLlamadas_->setObjectName(QStringLiteral("silenciar-llamadas"));
    columna->addWidget(filaAvisos_);
    columna->addWidget(filaLlamadas_);
    probar_ = new QPushButton(icono(Icono::campanaSonando, AppTheme::of(this).primary),
                              QStringLiteral("Enviar un aviso de prueba"));
    probar_->setObjectName(QStringLiteral("probar-aviso"));
    probar_->setProperty("variante", QStringLiteral("text"));
    columna->addWidget(probar_, 0, Qt::AlignLeft);
    // marcar uses both rows and the button, so it must come after all three exist. Here it sets
    // the positions that cargar read.
    marcar();
    // The switches ask; they move only when the server's answer says so (marcar).
    connect(filaAvisos_, &SwitchRow::toggled, this, [this](bool valor) {
        // The click has already moved the switch, so marcar first puts it back to avisos_. With
        // avisos_ false, a click gives valor true, the switch returns to off, and guardar sends
        // true. It turns on once the answer carries true.
        marcar();
        guardar(Cual::avisos, valor);
    });
    connect(filaLlamadas_, &SwitchRow::toggled, this, [this](bool valor) {
        marcar();
        guardar(Cual::llamadas, valor);
    });
    connect(probar_, &QPushButton::clicked, this, [this] { probar(); });
    auto* tarjeta = new AppCard(cuerpo);
    tarjeta->setObjectName(QStringLiteral("silenciar"));
    // The card is created without a parent. Adding it to the layout makes this widget its owner.
    lugar_->addWidget(tarjeta);
}

void SilenciarAvisos::marcar() {
    for (auto [fila, valor] :
         {std::pair{filaAvisos_, avisos_}, std::pair{filaLlamadas_, llamadas_}}) {
        // setChecked would emit toggled when the value differs, and that would start another
        // guardar. The blocker silences the row for this one pass of the loop.
        const QSignalBlocker quieto(fila);
        fila->setChecked(valor);
        fila->setEnabled(!ocupado_);
    }
    probar_->setEnabled(!ocupado_);
}

// Saves one switch, then shows what the server answered rather than what was asked. The
// destroyed-widget checks return before touching any member, so terminado is emitted only by a
// living card.
QCoro::Task<void> SilenciarAvisos::guardar(Cual cual, bool valor) {
    if (ocupado_) {
        co_return;
    }
    const QPointer<SilenciarAvisos> vivo(this);
    // Set before the first wait, so that a second click during the request finds the flag and
    // returns. marcar then greys out both rows and the button.
    ocupado_ = true;
    marcar();
    // Only the changed preference is sent, so the request says nothing about the other one.
    const Json cuerpo = cual == Cual::avisos ? Json{{"avisosSilenciados", valor}}
                                             : Json{{"llamadasSilenciadas", valor}};
    try {
        const Json respuesta = co_await client_.put(kPreferencias, cuerpo);
        if (!vivo) {
            co_return;
        }
        const Json& data = miembro(respuesta, "data");
        // Both values are taken from the answer, and a key missing from the object counts as
        // false. If data is not an object, the old values stay and the switch remains where it
        // was.
        if (data.is_object()) {
            avisos_ = booleano(data, "avisosSilenciados", false);
            llamadas_ = booleano(data, "llamadasSilenciadas", false);
        }
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se guardó el silencio de avisos:" << e.message();
        if (vivo) {
            showAppSnack(this, QStringLiteral("No se pudo guardar el cambio. Revisa la conexión."),
                         true);
        }
    }
    // The failure path does not return, so it also comes through here and needs its own check
    // before the members are used.
    if (!vivo) {
        co_return;
    }
    // The flag must drop before marcar, which enables the controls from it.
    ocupado_ = false;
    marcar();
    Q_EMIT terminado();
}

QCoro::Task<void> SilenciarAvisos::probar() {
    if (ocupado_) {
        co_return;
    }
    const QPointer<SilenciarAvisos> vivo(this);
    ocupado_ = true;
    marcar();
    try {
        const QString ruta = QStringLiteral("/api/admin/push/probar");
        // The content of the reply is not used. Getting here without an ApiException is what
        // counts as sent.
        const Json respuesta = co_await client_.post(ruta);
        Q_UNUSED(respuesta);
        if (!vivo) {
            co_return;
        }
        ocupado_ = false;
        marcar();
        // The test is sent even when notices are muted. avisos_ only chooses the message, so that
        // a silent device is not taken for a failed test.
        if (avisos_) {
            showAppSnack(this, QStringLiteral("Tienes los avisos silenciados: no te sonará."),
                         true);
        } else {
            showAppSnack(this, QStringLiteral("Aviso enviado: debería sonarte en unos segundos "
                                              "en tus aparatos."));
        }
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se envió el aviso de prueba:" << e.message();
        if (vivo) {
            // The failure path releases the controls itself, because the exception skipped the
            // same two steps above.
            ocupado_ = false;
            marcar();
            showAppSnack(this, QStringLiteral("No se pudo enviar la prueba."), true);
        }
    }
    if (vivo) {
        Q_EMIT terminado();
    }
}

AvisosNavegador::AvisosNavegador(ApiClient& client, QWidget* parent)
    : QWidget(parent), client_(client) {
    setObjectName(QStringLiteral("avisos-navegador"));
    revisar();
}

// Asks for the key first and then for the subscription. An ApiException at either step is only
// logged at debug level, and both paths end by hiding the widget if it still exists.
QCoro::Task<void> AvisosNavegador::revisar() {
    const QPointer<AvisosNavegador> vivo(this);
    try {
        const QString ruta = QStringLiteral("/api/admin/push/clave");
        const Json respuesta = co_await client_.get(ruta);
        const Json& data = miembro(respuesta, "data");
        const bool disponible = booleano(data, "disponible", false);
        const std::optional<QString> clave = comoTextoOpcional(data, "clave");
        const bool suscrito = co_await AvisosWeb::yaSuscrito();
        Q_UNUSED(disponible);
        Q_UNUSED(clave);
        Q_UNUSED(suscrito);
    } catch (const ApiException& e) {
        qCDebug(lcNetwork) << "Sin clave de avisos del navegador:" << e.message();
    }
    // Nothing to show on the desktop, whatever the answers.
    if (vivo) {
        hide();
    }
}
