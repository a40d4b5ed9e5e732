/*
 * Turns the prescriptions and certificates of a loaded patient file into two lists of cards. Both
 * kinds run through the same helpers: a table of words supplies the gender, one function decides
 * the state line, another joins it with the date, the professional and a detail, and a third picks
 * glyph and colour. States are tested in the same order for text and look: draft, then annulled,
 * then the rest. The tab constructors walk the file's rows once and give each card's tap handler
 * its own copy of the row.
 */
#include "presentation/screens/historia/recetas_y_certificados.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "domain/entities/ficha_clinica.h"
#include "domain/entities/receta_certificado.h"
#include "presentation/screens/historia/certificado_editor.h"
#include "presentation/screens/historia/ficha_etapa2.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_que_se_parte.h"
#include "presentation/widgets/iconos.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

// A prescription's words are feminine, a certificate's masculine; the rules are the same.
struct PalabrasDeEmitido {
    // Not shown to the user: this is the state value the rows are compared with, so it has to
    // match the stored word exactly. The capitalised form below is what the card displays.
    const char16_t* anulado;
    const char16_t* anuladoEnMayusculas;
    const char16_t* electronica;
    const char16_t* manuscrita;
    const char16_t* emitido;
};

// The values go by position, in the order of the fields; the compiler would not notice two of them
// swapped, as all are the same type.
constexpr PalabrasDeEmitido kDeReceta{u"anulada", u"ANULADA", u"Firmada con firma electrónica",
                                      u"Firmada a mano", u"Emitida · sin la firmada subida"};
constexpr PalabrasDeEmitido kDeCertificado{u"anulado", u"ANULADO", u"Firmado con firma electrónica",
                                           u"Firmado a mano", u"Emitido"};

// A missing text and one of nothing but spaces count the same, so a blank reason adds no dangling
// ": " after the annulled word.
bool conTextoEmitido(const std::optional<QString>& texto) {
    return texto && !texto->trimmed().isEmpty();
}

// The order of the checks decides which fact wins. A prescription signed electronically and later
// annulled for "Duplicada" reads "ANULADA: Duplicada", and its signature is no longer mentioned. A
// draft reads as not issued whatever its signature fields hold.
QString textoDeEstadoEmitido(const QString& estado, const std::optional<QString>& firmaModo,
                             const std::optional<QString>& motivo, const PalabrasDeEmitido& p) {
    if (estado == u"borrador") {
        return QStringLiteral("Sin emitir");
    }
    if (estado == QStringView(p.anulado)) {
        const QString anulado = QString::fromUtf16(p.anuladoEnMayusculas);
        return conTextoEmitido(motivo) ? anulado + QStringLiteral(": ") + *motivo : anulado;
    }
    // An empty optional equals no text, so a row without a signature mode passes both comparisons,
    // as does one with an unknown mode, and ends at the plain issued wording.
    if (firmaModo == u"electronica") {
        return QString::fromUtf16(p.electronica);
    }
    if (firmaModo == u"manuscrita") {
        return QString::fromUtf16(p.manuscrita);
    }
    return QString::fromUtf16(p.emitido);
}

// What the line under a row's title is made of; `detalle` is left out when empty.
struct LineaDeEmitido {
    // The first three fields are references into the row, which saves copying but ties this struct
    // to the row's life; it is meant to be built as a call argument and not stored. The detail and
    // the state are computed on the spot, so they are held by value.
    const std::optional<QDateTime>& emitido;
    const std::optional<QDateTime>& creado;
    const QString& profesional;
    QString detalle;
    QString estado;
    bool pendiente;
};

// Collects the pieces in display order and joins them at the end, so a piece left out takes its
// separator with it. A one-day rest certificate still waiting to go up gives date, professional,
// "1 día", state and the offline note.
QString subtituloDeEmitido(const LineaDeEmitido& l) {
    QStringList partes;
    // The condition tests the optional that was picked, not the choice itself: with neither date
    // known, the line simply starts at the professional.
    if (const std::optional<QDateTime>& cuando = l.emitido ? l.emitido : l.creado) {
        // Converted before formatting because the day can differ: 02:00 UTC is still the previous
        // day in a zone five hours behind.
        partes << formatearFecha(cuando->toLocalTime(), u"d MMM y");
    }
    // The professional always takes its place, named or not.
    partes << l.profesional;
    if (!l.detalle.isEmpty()) {
        partes << l.detalle;
    }
    partes << l.estado;
    if (l.pendiente) {
        partes << QStringLiteral("sin conexión, se sube al volver");
    }
    return partes.join(u" · ");
}

// How a row looks: a draft in amber, an annulled one struck through in red, the rest as the
// caller says.
struct AspectoDeEmitido {
    Icono glifo;
    QColor tinta;
    bool tachado = false;
};

// The caller always works out the look for a normally issued row and passes it in; it is used only
// when the state is neither draft nor annulled. That keeps the signature colours out of this
// function.
AspectoDeEmitido aspectoDeEmitido(const QString& estado, const PalabrasDeEmitido& p,
                                  AspectoDeEmitido emitido) {
    if (estado == u"borrador") {
        return {Icono::lapiz, QColor::fromRgba(AppColors::kAmbar)};
    }
    if (estado == QStringView(p.anulado)) {
        return {Icono::prohibido, QColor::fromRgba(AppColors::kRojo), true};
    }
    return emitido;
}

void ponerTarjetaDeEmitido(QVBoxLayout* columna, const QString& clave,
                           const AspectoDeEmitido& aspecto, const QString& titulo,
                           const QString& subtitulo, std::function<void()> alPulsar) {
    // Made without a parent and handed to tarjetaClinica together with the glyph, which is created
    // inside it.
    auto* dentro = new QWidget;
    QLabel* glifo = glifoDelKit(aspecto.glifo, aspecto.tinta, dentro);
    ponerConEspacio(
        columna,
        tarjetaClinica(
            {.clave = clave, .titulo = titulo, .tachado = aspecto.tachado, .subtitulo = subtitulo},
            glifo, std::move(alPulsar), nullptr, dentro));
}

// The icon is tinted once, here, with the primary colour of the parent's theme.
QPushButton* botonTonal(const QString& texto, Icono glifo, const QString& clave, QWidget* parent) {
    auto* boton = new QPushButton(textoDeBoton(texto), parent);
    boton->setObjectName(clave);
    boton->setProperty("variante", QStringLiteral("tonal"));
    boton->setIcon(icono(glifo, AppTheme::of(parent).primary));
    return boton;
}

void ponerListaVacia(QVBoxLayout* columna, const QString& texto, const QString& clave,
                     QWidget* parent) {
    auto* vacia = new ListaVacia(texto, parent);
    vacia->setObjectName(clave);
    columna->addWidget(vacia);
}

}  // namespace

QString estadoDeReceta(const HcRecetaResumen& receta) {
    return textoDeEstadoEmitido(receta.estado, receta.firmaModo, receta.motivoAnulacion, kDeReceta);
}

QString estadoDeCertificado(const HcCertificadoResumen& certificado) {
    return textoDeEstadoEmitido(certificado.estado, certificado.firmaModo,
                                certificado.motivoAnulacion, kDeCertificado);
}

// The draft check comes first, so a number on a draft row is never shown. An issued row with no
// number still gets the "Receta N.º " lead, unlike a certificate, which falls back to its kind
// alone.
QString tituloDeReceta(const HcRecetaResumen& receta) {
    if (receta.estado == u"borrador") {
        return QStringLiteral("Borrador de receta");
    }
    return QStringLiteral("Receta N.º ") + receta.numero.value_or(QString());
}

QString tituloDeCertificado(const HcCertificadoResumen& certificado) {
    const QString nombre = nombreDeTipoDeCertificado(certificado.tipo);
    // A draft has no number yet, whatever its row says.
    if (certificado.estado == u"borrador" || !conTextoEmitido(certificado.numero)) {
        return nombre;
    }
    return nombre + QStringLiteral(" N.º ") + *certificado.numero;
}

// An empty medicine list joins into an empty string, which the subtitle then leaves out.
QString subtituloDeReceta(const HcRecetaResumen& receta) {
    return subtituloDeEmitido({.emitido = receta.emitidaAt,
                               .creado = receta.creadaAt,
                               .profesional = receta.profesional,
                               .detalle = receta.medicamentos.join(u", "),
                               .estado = estadoDeReceta(receta),
                               .pendiente = receta.pendiente});
}

// Days are shown only for a rest certificate that has them: 1 gives "1 día", while 0 and 3 give "0
// días" and "3 días". For other kinds the detail stays empty and drops out of the line.
QString subtituloDeCertificado(const HcCertificadoResumen& certificado) {
    QString dias;
    if (certificado.tipo == u"reposo" && certificado.reposoDias) {
        const qint64 n = *certificado.reposoDias;
        dias = QString::number(n) + (n == 1 ? QStringLiteral(" día") : QStringLiteral(" días"));
    }
    return subtituloDeEmitido({.emitido = certificado.emitidoAt,
                               .creado = certificado.creadoAt,
                               .profesional = certificado.profesional,
                               .detalle = dias,
                               .estado = estadoDeCertificado(certificado),
                               .pendiente = certificado.pendiente});
}

RecetasTab::RecetasTab(const HcFicha& ficha, std::function<void()> nuevaReceta,
                       std::function<void(const HcRecetaResumen&)> abrir, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("recetas"));
    QVBoxLayout* columna = cuerpoDePestana(this);
    auto* cabecera = new EncabezadoDeLista(
        QStringLiteral("Nueva receta"), std::move(nuevaReceta),
        QStringLiteral("Con todo lo que pide la norma. Se descargan para firmarlas a mano o con "
                       "FirmaEC; subir la firmada es opcional."),
        this);
    cabecera->boton()->setObjectName(QStringLiteral("receta-nueva"));
    cabecera->boton()->setIcon(icono(Icono::maletinMedico, AppTheme::of(this).primary));
    columna->addWidget(cabecera);
    // No early return: with no rows the loop below runs zero times and the closing stretch is
    // still added.
    if (ficha.recetas.empty()) {
        ponerListaVacia(columna, QStringLiteral("Todavía no hay recetas."),
                        QStringLiteral("recetas-vacia"), this);
    }
    const AppTheme& tema = AppTheme::of(this);
    for (const HcRecetaResumen& r : ficha.recetas) {
        // Worked out for every row, even drafts and annulled ones, because aspectoDeEmitido
        // overrides it where the state matters more. A signed row gets the green check, an
        // unsigned one the receipt in the theme's colour.
        const bool firmada = r.firmaModo == u"electronica" || r.firmaModo == u"manuscrita";
        const AspectoDeEmitido emitida =
            firmada ? AspectoDeEmitido{Icono::checkCirculo, QColor::fromRgba(AppColors::kVerde)}
                    : AspectoDeEmitido{Icono::recibo, tema.primary};
        // The handler keeps its own copies of the callback and the row, as both constructor
        // parameters may be gone when the card is tapped. The test inside matters because calling
        // an empty std::function throws.
        ponerTarjetaDeEmitido(columna, QStringLiteral("receta-") + r.id,
                              aspectoDeEmitido(r.estado, kDeReceta, emitida), tituloDeReceta(r),
                              subtituloDeReceta(r), [abrir, r] {
                                  if (abrir) {
                                      abrir(r);
                                  }
                              });
    }
    // Takes up the spare height, so a short list stays at the top.
    columna->addStretch(1);
}

CertificadosTab::CertificadosTab(const HcFicha& ficha,
                                 std::function<void(const QString& tipo)> nuevoCertificado,
                                 std::function<void(const HcCertificadoResumen&)> abrir,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("certificados"));
    QVBoxLayout* columna = cuerpoDePestana(this);
    QLabel* nota = notaPequena(QStringLiteral("Salen de una consulta. El PDF deja el espacio para "
                                              "firmarlo a mano; subir el firmado es opcional."),
                               this);
    nota->setObjectName(QStringLiteral("certificados-nota"));
    nota->setWordWrap(true);
    columna->addWidget(nota);
    columna->addSpacing(8);

    // No bed among the kit's glyphs: the calendar page stands for the days of rest, and the
    // plain person for the person who was seen.
    auto* botones = new FilaQueSeParte(this, 8);
    botones->setObjectName(QStringLiteral("certificados-nuevos"));
    // The kind is plain ASCII and doubles as the end of the button's object name. The caption has
    // accents, so it must be read as UTF-8; read as Latin-1, "atención" would come out garbled.
    const struct {
        const char* tipo;
        const char* texto;
        Icono glifo;
    } nuevos[] = {{"atencion", "Constancia de atención", Icono::persona},
                  {"reposo", "Certificado de reposo", Icono::calendario}};
    for (const auto& n : nuevos) {
        const QString tipo = QString::fromLatin1(n.tipo);
        QPushButton* boton = botonTonal(QString::fromUtf8(n.texto), n.glifo,
                                        QStringLiteral("certificado-nuevo-") + tipo, botones);
        // The tab is the context object, so the connection ends with it. The kind is captured by
        // value because the string belongs to one turn of the loop.
        connect(boton, &QPushButton::clicked, this, [nuevoCertificado, tipo] {
            if (nuevoCertificado) {
                nuevoCertificado(tipo);
            }
        });
        botones->agregar(boton);
    }
    columna->addWidget(botones);
    if (ficha.certificados.empty()) {
        ponerListaVacia(columna, QStringLiteral("Todavía no hay certificados."),
                        QStringLiteral("certificados-vacia"), this);
    }
    const AppTheme& tema = AppTheme::of(this);
    for (const HcCertificadoResumen& c : ficha.certificados) {
        // Only the kind chooses the glyph here. Unlike a prescription, a signed certificate looks
        // the same as an unsigned one, and the signature shows just in the state line.
        const AspectoDeEmitido emitido{c.tipo == u"reposo" ? Icono::calendario : Icono::persona,
                                       tema.primary};
        ponerTarjetaDeEmitido(columna, QStringLiteral("certificado-") + c.id,
                              aspectoDeEmitido(c.estado, kDeCertificado, emitido),
                              tituloDeCertificado(c), subtituloDeCertificado(c), [abrir, c] {
                                  if (abrir) {
                                      abrir(c);
                                  }
                              });
    }
    columna->addStretch(1);
}
