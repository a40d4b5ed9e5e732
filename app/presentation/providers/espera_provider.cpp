/*
 * Polls the list of waiting customers for the current session and turns it into a count and
 * alerts. cambiarSesion resets the state, runs a first silent check and starts the timer that
 * repeats revisar. Each check reads the list, updates the count, forgets the entries that are gone
 * and alerts for the new ones. generacion_ ties a check to its session: cambiarSesion and dispose
 * move it, and a suspended check that finds it changed stops.
 */
#include "presentation/providers/espera_provider.h"

#include "data/datasources/conversation_remote_datasource.h"

#include <QPointer>

#include <utility>

namespace {

// Worded to follow "Escribió por "; an unknown channel is shown by its raw key, so "sms" gives
// "Escribió por sms".
QString nombreDelCanal(const QString& canal) {
    if (canal == u"web") {
        return QStringLiteral("el chat de la web");
    }
    if (canal == u"telegram") {
        return QStringLiteral("Telegram");
    }
    if (canal == u"whatsapp") {
        return QStringLiteral("WhatsApp");
    }
    return canal;
}

struct Aviso {
    QString titulo;
    QString texto;
};

Aviso enEspera(const EnEspera& e) {
    return {e.contacto + QStringLiteral(" quiere hablar con una persona"),
            QStringLiteral("Escribió por ") + nombreDelCanal(e.canal) +
                QStringLiteral(". Ábrelo en Conversaciones para contestarle.")};
}

Aviso sinRespuesta(const EnEspera& e) {
    return {QStringLiteral("El bot no supo contestarle a ") + e.contacto,
            QStringLiteral("Escribió por ") + nombreDelCanal(e.canal) +
                QStringLiteral(". Ábrelo en Conversaciones y escríbele.")};
}

}  // namespace

EsperaProvider::EsperaProvider(ConversationRemoteDataSource& source, Clock& reloj,
                               AvisoDelAparato aviso, QObject* parent)
    : SessionNotifier(parent), source_(source), reloj_(reloj), aviso_(std::move(aviso)) {}

void EsperaProvider::cambiarSesion(std::optional<QString> clave) {
    if (disposed() || clave == clave_) {
        return;
    }
    // Moved before anything else changes, so a check still reading for the old key cannot write
    // into the new session.
    ++generacion_;
    clave_ = std::move(clave);
    conocidos_.clear();
    timer_.cancel();
    if (count_ != 0) {
        count_ = 0;
        notifyListeners();
    }
    if (clave_) {
        revisar(true);
        timer_ = reloj_.periodic(kCadaCuanto, this, [this] { revisar(); });
    }
}

QCoro::Task<void> EsperaProvider::revisar(bool primera) {
    if (disposed() || !clave_) {
        co_return;
    }
    const QPointer<EsperaProvider> vivo(this);
    const quint64 generacion = generacion_;
    // `vivo` must be tested first: the other two conditions read members of an object that may be
    // gone after an await.
    const auto sigue = [&] {
        return vivo && !disposed() && generacion_ == generacion;
    };
    ListaDeEspera lista;
    try {
        lista = co_await source_.esperando();
    } catch (const ApiException& e) {
        qCInfo(lcSession).noquote() << "No se leyó la lista de espera:" << e.message();
        co_return;
    }
    if (!sigue()) {
        co_return;
    }
    // Only those waiting for a person count: 2 in conversaciones and 1 in sinRespuesta give 2.
    const int cuantos = int(lista.conversaciones.size());
    if (cuantos != count_) {
        count_ = cuantos;
        notifyListeners();
    }

    // The prefixes keep the two reasons apart, so one id present in both lists makes two keys and
    // can alert once for each.
    QSet<QString> actuales;
    for (const EnEspera& e : lista.conversaciones) {
        actuales.insert(QStringLiteral("espera:") + e.id);
    }
    for (const EnEspera& e : lista.sinRespuesta) {
        actuales.insert(QStringLiteral("sin-respuesta:") + e.id);
    }
    // Whoever stopped waiting is alerted again when they wait again.
    conocidos_.intersect(actuales);
    // Returning here leaves new entries out of conocidos_, so they still count as new at a later
    // check.
    if (!lista.avisar) {
        co_return;
    }

    struct Grupo {
        const std::vector<EnEspera>* entradas;
        const char* prefijo;
        Aviso (*aviso)(const EnEspera&);
    };
    const Grupo grupos[] = {{&lista.conversaciones, "espera:", &enEspera},
                            {&lista.sinRespuesta, "sin-respuesta:", &sinRespuesta}};
    for (const Grupo& grupo : grupos) {
        for (const EnEspera& e : *grupo.entradas) {
            // Checked on every turn because the alert awaited below may outlast the session or the
            // holder.
            if (!sigue()) {
                co_return;
            }
            const QString clave = QString::fromLatin1(grupo.prefijo) + e.id;
            const bool nueva = !conocidos_.contains(clave);
            // Recorded before the alert is awaited, so a timer check that overlaps it does not
            // alert for the same entry again.
            conocidos_.insert(clave);
            if (nueva && !primera && aviso_) {
                const Aviso aviso = grupo.aviso(e);
                co_await aviso_(aviso.titulo, aviso.texto);
            }
        }
    }
}

void EsperaProvider::dispose() {
    ++generacion_;
    clave_.reset();
    timer_.cancel();
    SessionNotifier::dispose();
}
