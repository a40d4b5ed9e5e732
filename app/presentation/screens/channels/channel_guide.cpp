/*
 * Builds the foldable foot of a channel card: the numbered steps that connect that channel. The
 * Spanish texts sit in one function as unnumbered lists chosen by the channel's id; pasos puts the
 * numbers in front, and the constructor turns each numbered text into a label inside the folding
 * body inherited from Plegable. Data runs one way, from id to texts to labels. No holder is
 * listened to, so a guide shows the same steps for as long as it lives.
 */
#include "presentation/screens/channels/channel_guide.h"

#include "presentation/widgets/campos.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The texts carry no numbers because pasos gives them by position, so a step can be added, moved
// or dropped without touching the others. Within a step, adjacent literals are joined with nothing
// between them: the space at a break belongs to the text, and without it two words would run
// together. The id is compared exactly, so "Telegram" or an empty id ends in the last return.
QStringList guiaPasosSinNumero(const QString& canal) {
    if (canal == u"telegram") {
        return {
            QStringLiteral("Abre Telegram y busca @BotFather, la cuenta oficial verificada."),
            QStringLiteral("Escribe /newbot. Elige el nombre y un usuario que termine en bot. "
                           "BotFather te dará un token: guárdalo como una contraseña."),
            QStringLiteral("En este panel, pulsa Conectar en Telegram, pega el token y guarda. "
                           "Velarix comprueba que sea válido."),
            QStringLiteral("Abre el bot que creaste y pulsa Iniciar o envía /start. Los "
                           "clientes deben escribirle a ese bot, no a tu número personal."),
            QStringLiteral("Añade respuestas en Conocimiento y revisa el mensaje en Chats. Para "
                           "configurar botones, entra en Conocimiento → Botones."),
        };
    }
    // The three values of the first step each have a check in comprobar: idDelNumero,
    // tokenDeWhatsApp and secretoDeWhatsApp. The account id, which the step tells apart from the
    // number's id, is the one that may be left empty there.
    if (canal == u"whatsapp") {
        return {
            QStringLiteral("En Meta, consigue el identificador del número, el token de acceso y "
                           "el secreto de la aplicación. El identificador no es el número de "
                           "teléfono ni el identificador de la cuenta Business."),
            QStringLiteral("Pulsa Conectar en esta tarjeta y guarda esos datos. No compartas el "
                           "token ni el secreto por chat."),
            QStringLiteral("Configura en Meta la URL pública del webhook que muestra el panel. "
                           "Pide al administrador el token de verificación y suscribe el campo "
                           "messages."),
            QStringLiteral("Envía un mensaje desde un teléfono autorizado en tu configuración de "
                           "prueba de Meta. Revisa la respuesta y la conversación en Chats."),
            QStringLiteral("Si falla, revisa la vigencia del token, la suscripción messages y la "
                           "conexión del servidor. Los estados de WhatsApp se publican "
                           "manualmente desde Estados; este conector atiende mensajes."),
        };
    }
    // «paso 1» and «Paso 2» in the third and fourth texts are steps of Meta's own Messenger page,
    // not of this guide: on screen they read "3. En Configuración…, paso 1" and "4. Paso 2: …".
    // Reordering the guide must leave those words alone. The order counts too, since the fifth
    // step pastes the token and the ID that the fourth obtains.
    if (canal == u"facebook") {
        return {
            QStringLiteral("Necesitas una página de Facebook del negocio y una app en "
                           "developers.facebook.com. Si ya conectaste WhatsApp, usa la misma "
                           "app."),
            QStringLiteral("En la app, pulsa Agregar casos de uso y añade el de Messenger. Con "
                           "eso vienen los permisos pages_messaging y pages_manage_metadata, que "
                           "son los únicos que hacen falta."),
            QStringLiteral("En Configuración de la API de Messenger, paso 1: pon la URL del "
                           "webhook que ves en esta tarjeta y el token de verificación que te dé "
                           "el administrador. Pega solo el valor, sin el nombre de la variable "
                           "delante."),
            QStringLiteral("Paso 2: pulsa Conectar, elige tu página y genera el token. Copia "
                           "también el número que sale bajo el nombre de la página: ese es el "
                           "ID."),
            QStringLiteral("Vuelve aquí, pulsa Conectar en esta tarjeta y pega el token, el ID "
                           "de la página y el secreto de la app (Configuración → Básica). "
                           "Velarix lo comprueba con Meta y suscribe la página antes de guardar "
                           "nada."),
            QStringLiteral("Escríbele a tu página desde Messenger. Mientras la app esté en "
                           "desarrollo solo contesta a cuentas con un rol en ella: si quieres "
                           "que lo pruebe otra persona, añádela en Roles de la app como "
                           "evaluadora. Si no, no le responderá y no dará ningún error."),
            QStringLiteral("La revisión de Meta solo hace falta para atender páginas de otras "
                           "personas. Con la tuya funciona sin esperar aprobaciones."),
        };
    }
    // These texts lean on one another: «Ese tercero» in the third is the last permission named in
    // the second, so the two must stay together with the permissions in that order. The sixth
    // describes ChannelsScreen::conectarInstagram, which goes without the sheet when Facebook is
    // connected, and the ID typed by hand in the third is the soloId sheet of that same method. A
    // change there has to be carried over here.
    if (canal == u"instagram") {
        return {
            QStringLiteral("Tu cuenta de Instagram tiene que ser profesional (de empresa o de "
                           "creador) y estar vinculada a la página de Facebook del negocio. Se "
                           "hace desde Configuración de la página, en Cuentas vinculadas. Si "
                           "esto falta, Meta contesta que la página no tiene ninguna cuenta de "
                           "Instagram, sin decir cuál de las dos cosas es."),
            QStringLiteral("Usa la misma app de Meta que Messenger. En Permisos y funciones "
                           "añade instagram_basic, instagram_manage_messages y "
                           "pages_read_engagement: los de Messenger no bastan."),
            QStringLiteral("Ese tercero, pages_read_engagement, es el que nos deja averiguar "
                           "sola cuál es tu cuenta de Instagram. Sin él todo funciona igual, "
                           "pero tendrás que buscar el ID de tu cuenta y escribirlo a mano, y "
                           "ese número no sale en ninguna pantalla fácil."),
            QStringLiteral("Después de añadir permisos hay que GENERAR UN TOKEN NUEVO. Un token "
                           "no gana permisos hacia atrás: el que ya tienes se emitió antes y "
                           "seguirá sin poder."),
            QStringLiteral("En la app, dentro de Webhooks, elige el objeto Instagram, pon la URL "
                           "que ves en esta tarjeta con el token de verificación que te dé el "
                           "administrador, y suscribe los campos messages y "
                           "messaging_postbacks."),
            QStringLiteral("Si ya conectaste Facebook, aquí solo hay que pulsar Conectar: la "
                           "cuenta cuelga de esa misma página y reutilizamos su token y su "
                           "secreto. Si no, te pedimos el token de la página, su ID y el secreto "
                           "de la app."),
            QStringLiteral("Al conectar averiguamos cuál es tu cuenta de Instagram y suscribimos "
                           "la página. Ese paso es el que se olvida siempre y deja el canal "
                           "conectado pero mudo, así que lo hacemos nosotros."),
            QStringLiteral("Escríbele un mensaje directo a tu cuenta desde otro perfil. Mientras "
                           "la app esté en desarrollo solo contesta a cuentas con un rol en "
                           "ella: si quieres que lo pruebe otra persona, añádela en Roles de la "
                           "app como evaluadora."),
            QStringLiteral("Las menciones en historias, los corazones y los avisos de lectura no "
                           "se contestan a propósito: quien te pone un corazón no ha preguntado "
                           "nada."),
        };
    }
    // No step speaks of pulling in credentials through Conectar, unlike the lists above:
    // ChannelsScreen::tarjeta gives this id no action to connect, and what the user carries over
    // is the widget's code.
    if (canal == u"web") {
        return {
            QStringLiteral("Comprueba que el bot de tu negocio esté activo y añade sus "
                           "respuestas en Conocimiento."),
            QStringLiteral("Copia el código del widget mostrado en esta tarjeta."),
            QStringLiteral("Pégalo en tu página antes del cierre de body, o entrégalo a quien "
                           "administra tu web. La dirección de la API debe ser accesible para "
                           "tus visitantes."),
            QStringLiteral("Abre la página como visitante, envía una pregunta y comprueba que "
                           "aparezca en Chats de tu negocio."),
        };
    }
    // Still a list, though of one text, so that pasos numbers it like the rest and the guide is
    // never empty.
    return {
        QStringLiteral("La conexión de este canal todavía no está implementada en esta "
                       "versión.")};
}

}  // namespace

// The id only chooses the texts and is not stored, so another channel needs another guide.
// Plegable's constructor has finished by the time this body runs, which is why cuerpo() and
// columnaDelCuerpo() can be used in it.
ChannelGuide::ChannelGuide(const QString& channelId, QWidget* parent)
    : Plegable(QStringLiteral("Cómo conectarlo, paso a paso"), QStringLiteral("guia"), parent) {
    setObjectName(QStringLiteral("guia-canal"));
    // Under the title's text, past the glyph.
    columnaDelCuerpo()->setContentsMargins(8, 0, 0, 8);
    // Every label is made now, whether or not the guide is ever unfolded.
    const QStringList textos = pasos(channelId);
    for (qsizetype i = 0; i < textos.size(); ++i) {
        QLabel* paso = rotulo(textos[i], cuerpo());
        // Counted from one, so the name matches the number on screen: i = 0 gives "guia-paso-1" to
        // the text that begins with "1. ".
        paso->setObjectName(QStringLiteral("guia-paso-%1").arg(i + 1));
        columnaDelCuerpo()->addWidget(paso);
    }
}

// Static and free of widgets, so the texts can be read without building a guide.
QStringList ChannelGuide::pasos(const QString& channelId) {
    QStringList numerados;
    const QStringList textos = guiaPasosSinNumero(channelId);
    for (qsizetype i = 0; i < textos.size(); ++i) {
        // The + binds tighter than <<, so number and text are joined first and appended as one
        // entry. For telegram, i = 0 yields "1. Abre Telegram y busca…" and i = 4, the last, "5.
        // Añade respuestas…".
        numerados << QString::number(i + 1) + QStringLiteral(". ") + textos[i];
    }
    return numerados;
}
