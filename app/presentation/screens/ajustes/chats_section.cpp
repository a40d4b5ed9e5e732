/*
 * Shows one switch for the order of the inbox and saves it as soon as it is toggled, with no save
 * button. refrescar draws the switch from the settings holder, on its changed signal and around
 * each save. cambiar sends the new value, and after a successful save it also reloads the
 * conversations. guardando_ marks a save started here: it locks the switch and shows the bar.
 */
#include "presentation/screens/ajustes/chats_section.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/bot_settings_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/screens/ajustes/bot_settings_section.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/opciones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString subtituloDelOrden(bool porEspera) {
    return porEspera ? QStringLiteral(
                           "Arriba va quien lleva más tiempo sin que le atienda una persona, "
                           "y debajo el resto por fecha. Es una cola de trabajo: sirve cuando "
                           "hay gente colgada y lo que importa es que nadie se quede atrás.")
                     : QStringLiteral(
                           "Arriba va lo último que ha entrado, como en cualquier bandeja de "
                           "mensajes. Quien lleva esperando sigue señalado en su fila "
                           "—«Pidió una persona · hace 28 min»— y el aviso al móvil no "
                           "cambia.");
}

}  // namespace

ChatsSection::ChatsSection(AuthProvider& auth, BotSettingsProvider& settings,
                           ConversationProvider& conversaciones, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      conversaciones_(conversaciones),
      editable_(gestionaElNegocio(auth)) {
    setObjectName(QStringLiteral("ajustes-chats"));
    const AppTheme& tema = AppTheme::of(this);
    auto* dentro = new QWidget;
    auto* columna = new QVBoxLayout(dentro);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);

    auto* cabeza = new QHBoxLayout;
    cabeza->setSpacing(10);
    auto* foro = new QLabel(dentro);
    foro->setPixmap(icono(Icono::foro, tema.primary).pixmap(22, 22));
    cabeza->addWidget(foro);
    cabeza->addWidget(tituloDeTarjeta(QStringLiteral("Chats"), dentro), 1);
    columna->addLayout(cabeza);
    columna->addWidget(
        notaPequena(QStringLiteral("Cómo se ordenan las conversaciones en la bandeja."), dentro));

    fila_ = new SwitchRow(QStringLiteral("Primero los que llevan más tiempo esperando"), QString(),
                          dentro);
    fila_->setObjectName(QStringLiteral("ajustes-chats-por-espera"));
    columna->addWidget(fila_);
    // refrescar moves this same switch from code, so it has to block the signal; otherwise each
    // redraw that changed the value would start a save.
    connect(fila_, &SwitchRow::toggled, this, [this](bool valor) { cambiar(valor); });

    barra_ = new QProgressBar(dentro);
    barra_->setObjectName(QStringLiteral("ajustes-chats-guardando"));
    barra_->setRange(0, 0);
    barra_->setTextVisible(false);
    barra_->setFixedHeight(3);
    barra_->hide();
    columna->addWidget(barra_);

    if (!editable_) {
        auto* nota = notaPequena(
            QStringLiteral("Solo el propietario o un administrador puede cambiarlo."), dentro);
        nota->setObjectName(QStringLiteral("ajustes-chats-solo-lectura"));
        columna->addWidget(nota);
    }

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new AppCard(dentro, QMargins(20, 20, 20, 20)));

    connect(&settings_, &SessionNotifier::changed, this, &ChatsSection::refrescar);
    refrescar();
}

// The holder's value wins over what the switch shows. During a save the switch therefore goes back
// to the stored order, and after a failed one it is left at whatever the holder has.
void ChatsSection::refrescar() {
    const bool porEspera = settings_.settings().bandejaPorEspera;
    {
        const QSignalBlocker callado(fila_);
        fila_->setChecked(porEspera);
    }
    // Set by hand, because no toggled signal gets out of the block above.
    fila_->setSubtitulo(subtituloDelOrden(porEspera));
    // Only over settings that came from the server.
    const bool cargados = settings_.state() == LoadState::ready;
    // Any save on the holder locks the switch, but the bar below shows only for one started here.
    fila_->setEnabled(editable_ && cargados && !guardando_ && !settings_.saving());
    barra_->setVisible(guardando_);
}

// porEspera carries the user's choice through the whole save, since the first refrescar may
// already have moved the switch back.
QCoro::Task<void> ChatsSection::cambiar(bool porEspera) {
    // Has to be set before refrescar, which reads it to lock the switch and show the bar.
    guardando_ = true;
    refrescar();
    // Changes one value over the holder's current settings, so those of the bot's form go back as
    // they are.
    const BotSettings nuevos = settings_.settings().copyWith({.bandejaPorEspera = porEspera});
    const QPointer<ChatsSection> vivo(this);
    const std::optional<QString> error = co_await settings_.save(nuevos);
    // The section may be gone after the wait; no member is touched before this test.
    if (!vivo) {
        co_return;
    }
    guardando_ = false;
    refrescar();
    if (error) {
        showAppSnack(this, *error, true);
    } else {
        conversaciones_.loadConversations();
        showAppSnack(this, porEspera ? QStringLiteral("Listo. Primero quien lleva más esperando.")
                                     : QStringLiteral("Listo. Primero lo más reciente."));
    }
    Q_EMIT guardado();
}
