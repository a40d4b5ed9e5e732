/*
 * Builds a read-only panel of figures about one client business. The Metricas constructor does all
 * the work: it reads the Client once, turns each figure into text, an explanation and a warning
 * flag, and makes a Casilla from them. grupoDeCasillas() then puts the tiles under a section
 * heading in a row. Nothing is kept for updating, so other data or another `ahora` needs a new
 * Metricas.
 */
#include "presentation/screens/clientes/client_metricas.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/fila_que_se_parte.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kAnchoDeCasilla = 150;
constexpr qint64 kSegundosDelDia = 86'400;

// The tiles arrive without a parent and are handed to the row in list order, so the order in the
// braces at the call is the order in which they are added.
QWidget* grupoDeCasillas(const QString& titulo, std::initializer_list<Casilla*> casillas,
                         QWidget* parent) {
    auto* grupo = new QWidget(parent);
    auto* columna = new QVBoxLayout(grupo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(6);
    columna->addWidget(rotulo(titulo, grupo, "seccion"));
    auto* fila = new FilaQueSeParte(grupo, 8);
    for (Casilla* casilla : casillas) {
        fila->agregar(casilla);
    }
    columna->addWidget(fila);
    return grupo;
}

}  // namespace

QString desdeElUltimoMensaje(const std::optional<QDateTime>& ultimo, const QDateTime& ahora) {
    if (!ultimo) {
        return QStringLiteral("nunca");
    }
    // Counts whole 24-hour periods, not calendar dates: 23 hours ago is still 0 ("hoy") even
    // across midnight, and 47 hours is 169,200 / 86,400 = 1 ("ayer").
    const qint64 dias = ultimo->secsTo(ahora) / kSegundosDelDia;
    if (dias == 0) {
        return QStringLiteral("hoy");
    }
    if (dias == 1) {
        return QStringLiteral("ayer");
    }
    // Has to come before the plain day form, which would otherwise take every longer gap. 29 days
    // stays "hace 29 d", while 65 days gives 65 / 30 = 2, "hace 2 m".
    if (dias >= 30) {
        return QStringLiteral("hace %1 m").arg(dias / 30);
    }
    return QStringLiteral("hace %1 d").arg(dias);
}

Casilla::Casilla(const QString& valor, const QString& etiqueta, const QString& explicacion,
                 bool aviso, QWidget* parent)
    : QFrame(parent), aviso_(aviso) {
    setProperty("rol", QStringLiteral("casilla"));
    // Qt style sheets match dynamic properties when a widget is polished, so changing this
    // property on a tile already shown would not restyle it by itself.
    setProperty("aviso", aviso);
    setFixedWidth(kAnchoDeCasilla);
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(12, 10, 12, 10);
    columna->setSpacing(2);
    valor_ = textoPlano(valor, this);
    QFont fuente = AppTheme::of(this).textStyle(TextStyle::headlineSmall, valor_->font());
    fuente.setWeight(QFont::Bold);
    valor_->setFont(fuente);
    if (aviso) {
        valor_->setProperty("rol", QStringLiteral("espera"));
    }
    columna->addWidget(valor_);
    columna->addWidget(notaPequena(etiqueta, this));
    ponerAyuda(this, explicacion);
}

// The width comes from the same constant the constructor fixes, so the hint and the real width
// cannot drift apart.
QSize Casilla::sizeHint() const {
    return {kAnchoDeCasilla, QFrame::sizeHint().height()};
}

Metricas::Metricas(const Client& c, const QDateTime& ahora, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cliente-metricas"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    // An empty resolutionRate means there is no rate yet and shows a dash, which keeps it apart
    // from a real rate of 0, shown as "0%". The explanation below tests the same field, so figure
    // and tooltip agree.
    const QString resuelto =
        c.resolutionRate ? QStringLiteral("%1%").arg(*c.resolutionRate) : QStringLiteral("—");
    const QString porQue = c.resolutionRate
                               ? QStringLiteral(
                                     "%1 de %2 mensajes acabaron derivando a alguien del "
                                     "equipo.")
                                     .arg(c.handedOver)
                                     .arg(c.botMessages)
                               : QStringLiteral("Su bot todavía no ha atendido a nadie.");
    auto* tasa = new Casilla(resuelto, QStringLiteral("resuelto sin persona"), porQue, false);
    tasa->setObjectName(QStringLiteral("casilla-resuelto"));
    auto* semana =
        new Casilla(QString::number(c.conversationsLast7Days), QStringLiteral("chats esta semana"),
                    QStringLiteral("%1 en total desde el alta.").arg(c.conversations), false);
    semana->setObjectName(QStringLiteral("casilla-semana"));
    // The explanation depends only on whether a last message exists, but the amber needs all three
    // conditions: a business that is switched off, or whose bot has no messages, shows its figure
    // without a warning.
    auto* ultimo = new Casilla(
        desdeElUltimoMensaje(c.lastMessageAt, ahora), QStringLiteral("último mensaje"),
        c.lastMessageAt ? QStringLiteral("Dos semanas sin actividad suele significar que lo "
                                         "quitaron de su web.")
                        : QStringLiteral("Nadie ha escrito a este bot todavía."),
        c.isActive && c.botMessages > 0 && c.isDormant(ahora));
    ultimo->setObjectName(QStringLiteral("casilla-ultimo"));
    columna->addWidget(grupoDeCasillas(QStringLiteral("Cómo le va"), {tasa, semana, ultimo}, this));

    // With no answers loaded the explanation says so for any business, but only an active one
    // turns amber.
    auto* respuestas = new Casilla(
        QString::number(c.faqs), QStringLiteral("respuestas"),
        c.faqs != 0 ? QStringLiteral("Base de conocimiento del cliente.")
                    : QStringLiteral("Sin conocimiento cargado su bot no puede responder nada."),
        c.isActive && c.faqs == 0);
    respuestas->setObjectName(QStringLiteral("casilla-respuestas"));
    auto* porAprobar = new Casilla(
        QString::number(c.faqsPending), QStringLiteral("por aprobar"),
        QStringLiteral("Respuestas que generó Claude y esperan que alguien del cliente las "
                       "valide. Hasta entonces el bot no las usa."),
        c.faqsPending > 0);
    porAprobar->setObjectName(QStringLiteral("casilla-por-aprobar"));
    auto* usuarios =
        new Casilla(QString::number(c.users),
                    c.users == 1 ? QStringLiteral("usuario") : QStringLiteral("usuarios"),
                    QStringLiteral("Personas del cliente con acceso a su panel."), false);
    usuarios->setObjectName(QStringLiteral("casilla-usuarios"));
    columna->addWidget(grupoDeCasillas(QStringLiteral("Qué tiene montado"),
                                       {respuestas, porAprobar, usuarios}, this));

    // Without channels the whole row is left out, its "Le escriben por: " label included.
    if (!c.channels.isEmpty()) {
        auto* canales = new FilaQueSeParte(this, 6);
        canales->setObjectName(QStringLiteral("cliente-le-escriben"));
        canales->agregar(notaPequena(QStringLiteral("Le escriben por: "), canales));
        for (const QString& canal : c.channels) {
            canales->agregar(new ChannelChip(canal, false, canales));
        }
        columna->addWidget(canales);
    }
}
