/*
 * Reads, shows and changes the bot's pause through one API path. The constructor draws nothing
 * yet; `mirar` fetches the state and `construir` draws a card from the fields. `pausar` asks for a
 * duration and hands it to `guardar`, which sends it and then calls `mirar`, so the card follows
 * the server's answer and not the choice made. Each coroutine keeps a QPointer to the widget and
 * tests it after waiting, because the widget can be destroyed while it is suspended.
 */
#include "presentation/screens/avisos/pausa_del_bot.h"

#include "core/network/api_client.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/registro.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kRuta = QStringLiteral("/api/admin/settings/pausa");

// Pads with zeros on the left to two digits: 5 gives "05", 18 stays "18".
QString dosCifras(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The choices of the dialog; the endless one last, only where it is allowed.
std::vector<EleccionDePausa> elecciones(bool sinFin) {
    // The minutes are fixed spans, whatever the time of day: 960 is 16 hours and 2880 is 48.
    // `pausar` identifies a choice by its position in this list.
    std::vector<EleccionDePausa> todas = {
        {QStringLiteral("30 minutos"), 30},         {QStringLiteral("1 hora"), 60},
        {QStringLiteral("3 horas"), 180},           {QStringLiteral("Hasta mañana"), 960},
        {QStringLiteral("El fin de semana"), 2880},
    };
    if (sinFin) {
        todas.push_back({QStringLiteral("Hasta que lo vuelva a encender"), std::nullopt});
    }
    return todas;
}

}  // namespace

QString hastaCuando(const QDateTime& fin, const QDateTime& ahora) {
    const QDate dia = fin.date();
    const QString hora =
        dosCifras(fin.time().hour()) + QLatin1Char(':') + dosCifras(fin.time().minute());
    if (dia.day() == ahora.date().day() && dia.month() == ahora.date().month()) {
        return QStringLiteral("hasta las ") + hora;
    }
    // Only other dates get here, and the division drops the part hour. From 3/7 18:00, an end at
    // 4/7 10:00 is 16 hours away and reads "hasta mañana a las 10:00"; one at 5/7 18:00 is 48 away
    // and reads "hasta el 5/7 a las 18:00".
    const qint64 horas = ahora.secsTo(fin) / 3600;
    if (horas <= 35) {
        return QStringLiteral("hasta mañana a las ") + hora;
    }
    return QStringLiteral("hasta el ") + QString::number(dia.day()) + QLatin1Char('/') +
           QString::number(dia.month()) + QStringLiteral(" a las ") + hora;
}

PausaDelBot::PausaDelBot(ApiClient& api, Clock& reloj, bool sinFinPermitido, QWidget* parent)
    : QWidget(parent), api_(api), reloj_(reloj), sinFinPermitido_(sinFinPermitido) {
    setObjectName(QStringLiteral("pausa-del-bot"));
    lugar_ = new QVBoxLayout(this);
    lugar_->setContentsMargins(0, 0, 0, 0);
    construir();
    // The read waits for the event loop, so the creator can connect to `leida` first. The timer is
    // dropped if the widget dies before it fires.
    QTimer::singleShot(0, this, [this] { mirar(); });
}

// Refreshes the fields from the server, redraws and emits `leida`. An ApiException is only logged:
// the fields keep their last values, and the redraw and signal still happen.
QCoro::Task<void> PausaDelBot::mirar() {
    const QPointer<PausaDelBot> vivo(this);
    try {
        OpcionesDeGet opciones;
        opciones.guardar = false;
        const Json respuesta = co_await api_.get(kRuta, opciones);
        if (!vivo) {
            co_return;
        }
        const Json& data = miembro(respuesta, "data");
        if (data.is_object()) {
            pausado_ = booleano(data, "pausado", false);
            // Cleared first so that a missing or unreadable end doesn't leave the previous one in
            // place. A pause without an end is drawn as lasting until it is resumed.
            hasta_.reset();
            if (const std::optional<QString> hasta = comoTextoOpcional(data, "hasta")) {
                const QDateTime fin = QDateTime::fromString(*hasta, Qt::ISODateWithMs);
                if (fin.isValid()) {
                    hasta_ = fin.toLocalTime();
                }
            }
            motivo_ = comoTextoOpcional(data, "motivo");
            quien_ = comoTextoOpcional(data, "quien");
        }
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se leyó la pausa del bot:" << e.message();
    }
    // The check inside the try is skipped when the request throws, so the widget is tested again
    // before it is touched.
    if (!vivo) {
        co_return;
    }
    // Never set back to true, so later reads leave the current card up while they wait.
    cargando_ = false;
    construir();
    Q_EMIT leida();
}

// Replaces the whole card instead of updating it, so it must be called after a change to any field
// it shows, and pointers to the card's children don't outlast the next call.
void PausaDelBot::construir() {
    retirar(tarjeta_);
    tarjeta_ = nullptr;
    if (cargando_) {
        return;
    }
    const AppTheme& tema = AppTheme::of(this);
    auto* cuerpo = new QWidget;
    auto* columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto* cabeza = new QHBoxLayout;
    auto* glifo = new QLabel;
    glifo->setPixmap(
        icono(pausado_ ? Icono::pausa : Icono::robot, pausado_ ? tema.error : tema.primary)
            .pixmap(24, 24));
    cabeza->addWidget(glifo);
    auto* titulo = textoPlano(pausado_ ? QStringLiteral("El bot está callado")
                                       : QStringLiteral("El bot está contestando"));
    titulo->setObjectName(QStringLiteral("pausa-titulo"));
    titulo->setFont(tema.textStyle(TextStyle::titleMedium, font()));
    cabeza->addWidget(titulo, 1);
    columna->addLayout(cabeza);
    QPushButton* boton = nullptr;
    if (pausado_) {
        const QString estado = hasta_ ? QStringLiteral("No contesta ") +
                                            hastaCuando(*hasta_, reloj_.ahora().toLocalTime()) +
                                            QStringLiteral(". Luego vuelve solo.")
                                      : QStringLiteral("No contesta hasta que lo reanudes.");
        auto* texto = rotulo(estado, nullptr);
        texto->setObjectName(QStringLiteral("pausa-estado"));
        columna->addWidget(texto);
        if (motivo_ && !motivo_->isEmpty()) {
            columna->addWidget(rotulo(QStringLiteral("Motivo: ") + *motivo_, nullptr));
        }
        if (quien_ && !quien_->isEmpty()) {
            columna->addWidget(rotulo(QStringLiteral("Lo pausó ") + *quien_, nullptr, "apagado"));
        }
        columna->addWidget(rotulo(QStringLiteral("Los mensajes siguen llegando y quedan guardados. "
                                                 "Los ves en Chats, esperando respuesta."),
                                  nullptr));
        boton = new QPushButton(icono(Icono::reproducir, tema.onPrimary),
                                QStringLiteral("Que vuelva a contestar"));
        boton->setObjectName(QStringLiteral("pausa-reanudar"));
        boton->setProperty("variante", QStringLiteral("filled"));
        // No minutes, with `sinFin` left false, means resume. The returned task can be dropped: a
        // QCoro coroutine starts at once and runs on without it.
        connect(boton, &QPushButton::clicked, this, [this] { guardar(std::nullopt); });
    } else {
        columna->addWidget(
            rotulo(QStringLiteral("Si prefieres atender tú un rato —una promoción, un precio que "
                                  "cambió, o algo que el "
                                  "bot no sabe— puedes callarlo sin desconectar nada."),
                   nullptr));
        columna->addWidget(
            rotulo(QStringLiteral("Los mensajes te siguen llegando igual."), nullptr, "apagado"));
        boton = new QPushButton(icono(Icono::pausa, tema.primary),
                                QStringLiteral("Pausar el bot un rato"));
        boton->setObjectName(QStringLiteral("pausa-pausar"));
        connect(boton, &QPushButton::clicked, this, [this] { pausar(); });
    }
    // Applies to whichever button was built above, so neither a pause nor a resume can be started
    // from the card while a change is being saved.
    boton->setEnabled(!guardando_);
    columna->addSpacing(4);
    columna->addWidget(boton, 0, Qt::AlignLeft);
    auto* tarjeta = new AppCard(cuerpo);
    tarjeta->setObjectName(QStringLiteral("pausa-tarjeta"));
    tarjeta_ = tarjeta;
    lugar_->addWidget(tarjeta);
}

QCoro::Task<void> PausaDelBot::pausar() {
    const QPointer<PausaDelBot> vivo(this);
    const std::vector<EleccionDePausa> opciones = elecciones(sinFinPermitido_);
    auto* dialogo = new QDialog(window());
    dialogo->setObjectName(QStringLiteral("pausa-opciones"));
    dialogo->setWindowTitle(QStringLiteral("¿Cuánto rato se calla?"));
    // The dialog deletes itself once closed, so it isn't used after the wait below.
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    auto* columna = new QVBoxLayout(dialogo);
    auto* titulo = textoPlano(QStringLiteral("¿Cuánto rato se calla?"));
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, font()));
    columna->addWidget(titulo);
    for (size_t i = 0; i < opciones.size(); ++i) {
        auto* opcion = new QPushButton(opciones[i].etiqueta);
        opcion->setProperty("variante", QStringLiteral("text"));
        opcion->setObjectName(opciones[i].minutos
                                  ? QStringLiteral("pausa-") + QString::number(*opciones[i].minutos)
                                  : QStringLiteral("pausa-sin-fin"));
        // Codes start at 1 because a dismissed QDialog returns 0: "30 minutos" gives 1, "1 hora"
        // gives 2.
        const int codigo = int(i) + 1;
        connect(opcion, &QPushButton::clicked, dialogo,
                [dialogo, codigo] { dialogo->done(codigo); });
        columna->addWidget(opcion);
    }
    auto* divisor = new QFrame;
    divisor->setProperty("rol", QStringLiteral("divisor"));
    columna->addWidget(divisor);
    auto* nota = rotulo(QStringLiteral("Mientras tanto los mensajes siguen llegando y quedan "
                                       "guardados. Lo único que cambia es que contestas tú."),
                        nullptr, "apagado");
    columna->addWidget(nota);
    const int elegido = co_await esperarDialogo(dialogo);
    if (!vivo || elegido < 1 || elegido > int(opciones.size())) {
        co_return;
    }
    const std::optional<int> minutos = opciones[size_t(elegido - 1)].minutos;
    // An endless pause and a resume both carry no minutes; this flag is what tells them apart in
    // `guardar`.
    const bool sinFin = !minutos.has_value();
    co_await guardar(minutos, sinFin);
}

// Sends the change, reads the state back, reports the outcome in a snack and emits `guardada`.
QCoro::Task<void> PausaDelBot::guardar(std::optional<int> minutos, bool sinFin) {
    const QPointer<PausaDelBot> vivo(this);
    guardando_ = true;
    // Redrawn before the request so that the button shows as disabled during it.
    construir();
    // One hour sends `minutos` 60; a resume sends `minutos` null; an endless pause sends null plus
    // `sinFin` true.
    Json cuerpo = {{"minutos", minutos ? Json(*minutos) : Json(nullptr)}};
    if (sinFin) {
        cuerpo["sinFin"] = true;
    }
    try {
        const Json respuesta = co_await api_.put(kRuta, cuerpo);
        Q_UNUSED(respuesta);
        if (!vivo) {
            co_return;
        }
        // `mirar` handles its own ApiException, so a failed read after a successful change still
        // ends in the success message. It redraws while `guardando_` is true, so the button stays
        // disabled until the end.
        co_await mirar();
        if (!vivo) {
            co_return;
        }
        // `sinFin` is tested first: an endless pause has no minutes either and would otherwise be
        // announced as the bot answering again.
        showAppSnack(this, sinFin     ? QStringLiteral("El bot se calla hasta que lo vuelvas a "
                                                           "encender. Los mensajes te siguen llegando.")
                           : !minutos ? QStringLiteral("El bot vuelve a contestar.")
                                      : QStringLiteral("El bot se calla. Los mensajes te siguen "
                                                       "llegando."));
    } catch (const ApiException& e) {
        qCInfo(lcNetwork) << "No se cambió la pausa del bot:" << e.message();
        if (vivo) {
            showAppSnack(this, QStringLiteral("No se pudo cambiar."), true);
        }
    }
    if (!vivo) {
        co_return;
    }
    // Reached after success and after an ApiException alike, so the button comes back in both
    // cases. The signal goes last, when the card already shows the final state.
    guardando_ = false;
    construir();
    Q_EMIT guardada();
}
