/*
 * Shows a checklist of setup steps and hides it when it does not apply. pasosDeLaGuia derives the
 * steps from the channel, FAQ, account and, for a medical profile, agenda holders; construir turns
 * them into a card or hides the widget. The constructor listens to the holders and queues cargar,
 * which starts the loads that have not begun and reads the user's stored choice to hide the list.
 * Every later change of a holder comes back to construir through a queued call. The card stays
 * hidden until the preference is read and all the needed holders are ready.
 */
#include "presentation/screens/dashboard/primeros_pasos.h"

#include "core/theme/app_theme.h"
#include "core/theme/responsive.h"
#include "core/utils/registro.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/retirar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Width threshold for keeping a step's button beside its text; fila adds 64 to it before comparing
// it with the screen width.
constexpr int kAnchoDeUnaFila = 460;

// Accepts just the ready state, so idle, loading or failed holders all count as not ready and keep
// the guide away.
bool listo(const SessionNotifier& holder) {
    return holder.loadState() == LoadState::ready;
}

// The number of an open step in its ring, or the check of a done one.
class Marca : public QWidget {
public:
    // hecho wins over siguiente when painting: a done step shows the check whatever the other flag
    // says.
    Marca(int numero, bool hecho, bool siguiente, QWidget* parent = nullptr)
        : QWidget(parent), numero_(numero), hecho_(hecho), siguiente_(siguiente) {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 2 px pen is centred on its path, so insetting the circle by 1 px keeps the whole ring
        // inside the 28 px widget.
        const QRectF caja(1, 1, 26, 26);
        if (hecho_) {
            p.setPen(Qt::NoPen);
            p.setBrush(tema.secondary);
            p.drawEllipse(caja);
            pintarIcono(p, Icono::visto, caja.adjusted(6, 6, -6, -6), tema.onPrimary);
            return;
        }
        const QColor color = siguiente_ ? tema.primary : tema.line;
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(caja);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(siguiente_ ? tema.primary : tema.onSurfaceVariant);
        p.drawText(rect(), Qt::AlignCenter, QString::number(numero_));
    }

private:
    int numero_;
    bool hecho_;
    bool siguiente_;
};

// The next step's tinted, bordered box; the other rows are plain.
class CajaDelPaso : public QWidget {
public:
    // Every row uses this class, so they share one structure; resaltada decides whether anything
    // is painted behind the content.
    CajaDelPaso(bool resaltada, QWidget* parent = nullptr)
        : QWidget(parent), resaltada_(resaltada) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!resaltada_) {
            return;
        }
        const QColor primario = AppTheme::of(this).primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(conOpacidad(primario, 0.25), 1));
        p.setBrush(conOpacidad(primario, 0.06));
        // The half-pixel inset keeps the 1 px border, which is drawn centred on the outline,
        // within the widget instead of half cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool resaltada_;
};

// The share of steps done, filled over a rounded track.
class BarraDeAvance : public QWidget {
public:
    // The share is clamped to 0 to 1, so the filled part cannot run past the track.
    explicit BarraDeAvance(double parte, QWidget* parent = nullptr)
        : QWidget(parent), parte_(std::clamp(parte, 0.0, 1.0)) {
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& tema = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tema.line);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // At zero just the track is drawn. Otherwise the fill follows the current width: 2 of 5
        // steps on a 300 px bar fill 120 px.
        if (parte_ > 0) {
            p.setBrush(tema.secondary);
            p.drawRoundedRect(QRectF(0, 0, width() * parte_, height()), 4, 4);
        }
    }

private:
    double parte_;
};

}  // namespace

// Works out the steps and whether each is done from live data, keeping no record of its own, so a
// step opens again if its condition stops holding. None means that a needed holder is not ready,
// which differs from a list with open steps: judging too early would show finished work as
// pending.
std::optional<std::vector<Paso>> pasosDeLaGuia(const FuentesDeLosPasos& fuentes,
                                               const AdminUser& usuario) {
    const bool medicina = usuario.perfil == QLatin1String("medicina");
    if (!listo(fuentes.canales) || !listo(fuentes.faqs) || !listo(fuentes.cuentas)) {
        return std::nullopt;
    }
    // The agenda is requested for the medical profile alone; for others the pointer stays null,
    // which later leaves out the two agenda steps.
    AgendaProvider* agenda = medicina ? &fuentes.agenda() : nullptr;
    if (agenda && !listo(*agenda)) {
        return std::nullopt;
    }
    // Kept in a local so that begin and end below belong to the same vector.
    const std::vector<Channel> canales = fuentes.canales.channels();
    std::vector<Paso> pasos;
    // Done when a single channel is both configurable and connected; one that is connected but not
    // configurable does not count.
    pasos.push_back({QStringLiteral("Conectar tu WhatsApp u otro canal"),
                     QStringLiteral("Por ahí te escriben y por ahí contesta el bot."),
                     std::any_of(canales.begin(), canales.end(),
                                 [](const Channel& c) { return c.configurable && c.isConnected; }),
                     QStringLiteral("Conectar"), QStringLiteral("/channels")});
    pasos.push_back(
        {QStringLiteral("Enseñarle al bot lo que más te preguntan"),
         QStringLiteral("Precios, horarios, ubicación: lo que el bot sabe, lo contesta solo."),
         !fuentes.faqs.faqs().empty(), QStringLiteral("Agregar preguntas"),
         QStringLiteral("/faqs")});
    // Gives a medical profile five steps in all; the others have three.
    if (agenda) {
        pasos.push_back({QStringLiteral("Poner tu horario de atención"),
                         QStringLiteral("Sin horario, el bot no puede ofrecer citas ni tú "
                                        "apuntarlas en la agenda."),
                         agenda->hayHorario(), QStringLiteral("Poner horario"),
                         QStringLiteral("/citas")});
        const std::vector<Sede> sedes = agenda->sedes();
        // all_of is true for an empty list, so the check for at least one site is what keeps the
        // step open when there are none. One site without an address, or with just spaces in it,
        // is enough to leave it pending.
        const bool conDireccion =
            !sedes.empty() && std::all_of(sedes.begin(), sedes.end(), [](const Sede& s) {
                return s.direccion && !s.direccion->trimmed().isEmpty();
            });
        pasos.push_back({QStringLiteral("Poner la dirección de tu consultorio"),
                         QStringLiteral("El bot se la manda al paciente cuando le confirma la "
                                        "cita."),
                         conDireccion, QStringLiteral("Agregar dirección"),
                         QStringLiteral("/citas")});
    }
    // One account alone leaves this step open; it is done from the second on.
    pasos.push_back({QStringLiteral("Invitar a tu equipo"),
                     QStringLiteral("Recepción u otros profesionales, cada uno con su propio "
                                    "acceso."),
                     fuentes.cuentas.users().size() >= 2, QStringLiteral("Invitar"),
                     QStringLiteral("/users")});
    return pasos;
}

// Connects the holders before anything is loaded, so their answers are not missed. Building first
// settles the widget's visibility at once; cargar runs on the next event loop turn, after
// construction is over.
PrimerosPasos::PrimerosPasos(FuentesDeLosPasos fuentes, QWidget* parent)
    : QWidget(parent), fuentes_(std::move(fuentes)) {
    setObjectName(QStringLiteral("primeros-pasos-lugar"));
    columna_ = new QVBoxLayout(this);
    columna_->setContentsMargins(0, 0, 0, 0);
    // Queues a rebuild instead of doing it inside the signal. If three holders notify in one turn,
    // the first sets pendiente_ and the other two find it set, so construir runs once.
    const auto reconstruir = [this] {
        // One build per turn, however many holders spoke.
        if (!pendiente_) {
            pendiente_ = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before building, so a change notified during the build queues another
                // one instead of being lost.
                pendiente_ = false;
                construir();
            });
        }
    };
    connect(&fuentes_.auth, &SessionNotifier::changed, this, reconstruir);
    connect(&fuentes_.canales, &SessionNotifier::changed, this, reconstruir);
    connect(&fuentes_.faqs, &SessionNotifier::changed, this, reconstruir);
    connect(&fuentes_.cuentas, &SessionNotifier::changed, this, reconstruir);
    const std::optional<AdminUser> usuario = fuentes_.auth.user();
    // The agenda is connected under the same profile test that pasosDeLaGuia applies, so it is not
    // requested for a user whose guide has no agenda steps.
    if (usuario && usuario->perfil == QLatin1String("medicina")) {
        connect(&fuentes_.agenda(), &SessionNotifier::changed, this, reconstruir);
    }
    construir();
    QTimer::singleShot(0, this, &PrimerosPasos::cargar);
}

// Starts what the guide needs and reads the hidden flag. Without a user, or for one who cannot
// manage knowledge, it loads nothing and leaves oculta_ as it was.
void PrimerosPasos::cargar() {
    const std::optional<AdminUser> usuario = fuentes_.auth.user();
    if (!usuario || !usuario->canManageKnowledge()) {
        return;
    }
    // Loads a holder just when it is idle; one that is loading, ready or failed is not asked again
    // by the guide. The same test guards the other holders.
    if (fuentes_.canales.loadState() == LoadState::idle) {
        fuentes_.canales.load(false);
    }
    if (fuentes_.faqs.loadState() == LoadState::idle) {
        fuentes_.faqs.loadFaqs(false);
    }
    if (fuentes_.cuentas.loadState() == LoadState::idle) {
        fuentes_.cuentas.loadUsers(false);
    }
    if (usuario->perfil == QLatin1String("medicina")) {
        AgendaProvider& agenda = fuentes_.agenda();
        if (agenda.loadState() == LoadState::idle) {
            agenda.load(false);
        }
    }
    QSettings& preferencias = fuentes_.preferencias;
    const QVariant valor = preferencias.value(clave(usuario->id));
    // Ends in a definite true or false. A missing key or a settings error gives false, so the
    // guide is shown rather than lost; a stored value counts as hidden when it converts to true.
    oculta_ = preferencias.status() == QSettings::NoError && valor.isValid() &&
              valor.typeId() != QMetaType::UnknownType && valor.toBool();
    // Reading the preference emits no signal, so the build is called here; if the holders are
    // already ready, no other call might follow.
    construir();
}

// Hides the list first and saves the choice after, so the click takes effect even if storage
// fails. It runs from a button inside the card that construir retires, so that card must outlive
// the click being handled.
void PrimerosPasos::ocultar() {
    oculta_ = true;
    construir();
    const std::optional<AdminUser> usuario = fuentes_.auth.user();
    QSettings& preferencias = fuentes_.preferencias;
    // The key is built from the user's id, which keeps one person's choice from hiding the guide
    // for another on the same device.
    preferencias.setValue(clave(usuario ? usuario->id : QString()), true);
    // Forces the write now, so that the status checked next tells whether it succeeded. On failure
    // just a log line is left, and the list stays hidden for as long as this widget lives.
    preferencias.sync();
    if (preferencias.status() != QSettings::NoError) {
        qCInfo(lcStorage) << "No se guardó que la guía quedó oculta";
    }
}

// Rebuilds the card from scratch, or hides the whole widget so that it takes no room in the page.
// The old card is retired before any early return, so a stale one cannot remain.
void PrimerosPasos::construir() {
    retirar(tarjeta_);
    const std::optional<AdminUser> usuario = fuentes_.auth.user();
    // The comparison asks for a present false: an empty optional differs from it too, so the guide
    // does not flash up before the preference has been read.
    if (!usuario || !usuario->canManageKnowledge() || oculta_ != std::optional<bool>(false)) {
        hide();
        return;
    }
    const std::optional<std::vector<Paso>> pasos = pasosDeLaGuia(fuentes_, *usuario);
    if (!pasos) {
        hide();
        return;
    }
    const int total = int(pasos->size());
    const int hechos =
        int(std::count_if(pasos->begin(), pasos->end(), [](const Paso& p) { return p.hecho; }));
    // With every step done the list removes itself. Past this point at least one step is open.
    if (hechos == total) {
        hide();
        return;
    }
    // Zero-based position of the first open step, which surely exists after the check above. For
    // done, open, done it is 1, and the row numbered 2 is highlighted.
    const int siguiente =
        int(std::find_if(pasos->begin(), pasos->end(), [](const Paso& p) { return !p.hecho; }) -
            pasos->begin());

    auto* cuerpo = new QWidget;
    auto* vertical = new QVBoxLayout(cuerpo);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(0);
    auto* cabeza = new QHBoxLayout;
    auto* textos = new QVBoxLayout;
    auto* titulo = textoPlano(QStringLiteral("Primeros pasos"));
    titulo->setFont(AppTheme::of(this).textStyle(TextStyle::titleMedium, font()));
    auto* explicacion = textoPlano(
        QStringLiteral("Deja Velarix listo para atender. Esta lista se quita sola cuando "
                       "terminas."));
    explicacion->setProperty("rol", QStringLiteral("apagado"));
    explicacion->setWordWrap(true);
    textos->addWidget(titulo);
    textos->addWidget(explicacion);
    cabeza->addLayout(textos, 1);
    auto* cuenta = textoPlano(QString::number(hechos) + QStringLiteral(" de ") +
                              QString::number(total) + QStringLiteral(" listos"));
    cuenta->setObjectName(QStringLiteral("primeros-pasos-cuenta"));
    cuenta->setProperty("rol", QStringLiteral("etiqueta-secundaria"));
    cabeza->addWidget(cuenta, 0, Qt::AlignTop);
    vertical->addLayout(cabeza);
    vertical->addSpacing(12);
    // The list has at least three steps, so the divisor is not zero.
    auto* barra = new BarraDeAvance(double(hechos) / double(total));
    barra->setObjectName(QStringLiteral("primeros-pasos-progreso"));
    vertical->addWidget(barra);
    vertical->addSpacing(4);
    for (int i = 0; i < total; ++i) {
        vertical->addSpacing(8);
        vertical->addWidget(fila((*pasos)[size_t(i)], i + 1, i == siguiente));
    }
    vertical->addSpacing(8);
    auto* boton = new QPushButton(QStringLiteral("Ocultar esta lista"));
    boton->setObjectName(QStringLiteral("primeros-pasos-ocultar"));
    boton->setProperty("variante", QStringLiteral("text"));
    connect(boton, &QPushButton::clicked, this, &PrimerosPasos::ocultar);
    vertical->addWidget(boton, 0, Qt::AlignRight);

    auto* tarjeta = new AppCard(cuerpo);
    tarjeta->setObjectName(QStringLiteral("primeros-pasos"));
    // Remembered so that the next construir can retire this card before adding another.
    tarjeta_ = tarjeta;
    columna_->addWidget(tarjeta);
    // Undoes the hide() of an earlier build; without it the guide would stay invisible once the
    // data arrived.
    show();
}

// Builds one row: the mark, the texts, and either the word "Listo" or a button. numero starts at 1
// and also forms the object names; siguiente gives the row its tinted box, wider margins and a
// filled button.
QWidget* PrimerosPasos::fila(const Paso& paso, int numero, bool siguiente) {
    auto* caja = new CajaDelPaso(siguiente);
    caja->setObjectName(QStringLiteral("primeros-pasos-paso-") + QString::number(numero));
    caja->setProperty("hecho", paso.hecho);
    caja->setProperty("siguiente", siguiente);
    const int margen = siguiente ? 12 : 4;
    // Below 460 + 64 = 524 px of screen width the button moves under the text and the mark aligns
    // to the top. At 500 px the row is narrow, at 524 it no longer is.
    const bool angosta = ResponsiveContext::screenWidth(this) < kAnchoDeUnaFila + 64;
    auto* fila = new QHBoxLayout(caja);
    fila->setContentsMargins(margen, margen, margen, margen);
    fila->setSpacing(12);
    fila->addWidget(new Marca(numero, paso.hecho, siguiente), 0,
                    angosta ? Qt::AlignTop : Qt::AlignVCenter);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* titulo = textoPlano(paso.titulo);
    titulo->setWordWrap(true);
    QFont f = font();
    if (paso.hecho) {
        titulo->setProperty("rol", QStringLiteral("apagado"));
    } else {
        f.setWeight(QFont::DemiBold);
    }
    titulo->setFont(f);
    textos->addWidget(titulo);
    if (!paso.hecho) {
        auto* descripcion = textoPlano(paso.descripcion);
        descripcion->setWordWrap(true);
        descripcion->setProperty("rol", QStringLiteral("apagado"));
        textos->addWidget(descripcion);
    }
    fila->addLayout(textos, 1);
    // A done step ends here: it has no description and no button, so nothing in it leads to its
    // page.
    if (paso.hecho) {
        auto* listo = textoPlano(QStringLiteral("Listo"));
        listo->setProperty("rol", QStringLiteral("listo"));
        fila->addWidget(listo);
        return caja;
    }
    auto* boton = new QPushButton(paso.accion);
    boton->setObjectName(QStringLiteral("primeros-pasos-ir-") + QString::number(numero));
    boton->setProperty("variante",
                       siguiente ? QStringLiteral("filled") : QStringLiteral("outlined"));
    // Copied for the lambda because paso belongs to a list local to construir, which is gone by
    // the time the button is clicked.
    const QString ruta = paso.ruta;
    connect(boton, &QPushButton::clicked, this, [this, ruta] {
        // Calling an empty std::function throws, so without a navigation callback the click does
        // nothing.
        if (fuentes_.ir) {
            fuentes_.ir(ruta);
        }
    });
    // When narrow, the button joins the text column and the text gets the row's full remaining
    // width; otherwise it closes the row on the right.
    if (angosta) {
        textos->addSpacing(8);
        textos->addWidget(boton, 0, Qt::AlignLeft);
    } else {
        fila->addWidget(boton);
    }
    return caja;
}
