/*
 * Turns the JSON of a medical certificate into wording and then into an A4 PDF.
 * `parrafosDelCertificado` only builds text; `Armado` lets that text flow down the sheet, moving
 * its current y and opening a page with a repeated header when the room ends. Footers, signature
 * and annulment stamp come in a second pass over the finished pages, since the page count is
 * unknown before. Only then is a `DocumentoPdf` made and its bytes returned.
 */
#include "core/pdf/certificado_pdf.h"

#include "core/pdf/campos_medicos.h"
#include "core/pdf/hoja.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros_en_letras.h"

#include <QRegularExpression>

namespace {

// A4 in points, y growing downward. The body spans x 50 to 545, which leaves 50 on either side.
// The signature rule at 724 and the footer at 796 do not move with the text, so the limit must
// stay above them.
constexpr double kAnchoDelCertificado = 595;
constexpr double kAltoDelCertificado = 842;
constexpr double kIzquierda = 50;
constexpr double kCuerpo = 495;
constexpr double kArriba = 126;  // where the body starts under the header
constexpr double kLimite = 658;  // the body ends here; below stand the stamp and the signature

// An unknown or missing type falls to the neutral word, so the sentence around it still reads.
QString documentoDe(const QString& tipo) {
    if (tipo == u"cedula") {
        return QStringLiteral("cédula de identidad");
    }
    if (tipo == u"pasaporte") {
        return QStringLiteral("pasaporte");
    }
    if (tipo == u"refugiado") {
        return QStringLiteral("carné de refugiado");
    }
    return QStringLiteral("documento");
}

// A code outside the table comes back unchanged and is printed as it is.
QString contingenciaDe(const QString& codigo) {
    static const std::pair<const char16_t*, const char16_t*> nombres[] = {
        {u"enfermedad_general", u"enfermedad general"},
        {u"accidente_trabajo", u"accidente de trabajo"},
        {u"enfermedad_profesional", u"enfermedad profesional"},
        {u"accidente_no_laboral", u"accidente no laboral"},
    };
    for (const auto& [clave, nombre] : nombres) {
        if (codigo == clave) {
            return QString::fromUtf16(nombre);
        }
    }
    return codigo;
}

bool esAtencion(const Json& datos) {
    return campo(datos, "tipo") == u"atencion";
}

// One certificate build: the builder, the data and the current y of the body.
class Armado {
public:
    // The fonts come in as bold, regular and go to the sheet as regular, bold; both are byte
    // arrays, so a swap would compile unnoticed. Where `emitido` yields no instant, `ahora` takes
    // its place in the date line and the footer.
    Armado(const Json& datos, const QByteArray& negrita, const QByteArray& regular,
           const QDateTime& ahora)
        : datos_(datos),
          hoja_(regular, negrita),
          tipo_(campo(datos, "tipo")),
          numero_(campo(datos, "numero")),
          emitido_(instanteDe(campo(datos, "emitido")).value_or(ahora)) {}

    // The body pass adds pages as needed; the second pass goes back over them with `setActual`.
    // The footer needs the final count, the signature has to know which page is last, and the
    // stamp goes on top of what each page already holds.
    QByteArray armar(const std::optional<Json>& anulado, bool copia) {
        const ParrafosDelCertificado p = parrafosDelCertificado(datos_);
        y_ = encabezado(false);
        hoja_.linea(campo(datos_, "ciudad") + QStringLiteral(", ") + fechaLarga(emitido_),
                    estilo(10, false, std::nullopt, Alineacion::derecha), kIzquierda, y_, kCuerpo);
        y_ += 34;
        parrafo(p.saludo, estilo(10.5, true), 0, 16);
        for (const QString& t : p.apertura) {
            parrafo(t);
        }
        if (!p.diagnosticos.isEmpty()) {
            // Keeps the heading with its first line: from a y above 628 the 30 points no longer
            // fit before 658, and both move to a new page. `pasar` only returns the new y, so it
            // has to be assigned.
            if (y_ + 30 > kLimite) {
                y_ = pasar();
            }
            hoja_.linea(QStringLiteral("DIAGNÓSTICO (CIE-10)"), estilo(7.5, true, tonoMarca()),
                        kIzquierda, y_, kCuerpo);
            y_ += 14;
            for (const QString& t : p.diagnosticos) {
                parrafo(t, estilo(10), 12, 4);
            }
            // The 4 after the last diagnosis and these 8 make 12, the usual gap after a paragraph.
            y_ += 8;
        }
        if (p.reposo) {
            parrafo(*p.reposo, estilo(10.5, true));
        }
        for (const QString& t : p.extras) {
            parrafo(t);
        }
        parrafo(p.cierre);

        const int n = int(hoja_.paginas().size());
        for (int i = 0; i < n; ++i) {
            hoja_.setActual(i);
            pie(i, n, copia);
            if (i == n - 1) {
                firma();
            }
            if (anulado) {
                sello(*anulado);
            }
        }

        const QString titulo = (esAtencion(datos_) ? QStringLiteral("Constancia de atención")
                                                   : QStringLiteral("Certificado de reposo")) +
                               QStringLiteral(" N.º ") + numero_;
        DocumentoPdf documento({titulo, campo(objeto(datos_, "prescriptor"), "nombre"),
                                QStringLiteral("Certificado médico"),
                                QStringLiteral("certificado ") + numero_});
        hoja_.escribirEn(documento, kAnchoDelCertificado, kAltoDelCertificado);
        return documento.bytes();
    }

private:
    // The indent shifts the left edge and narrows the width by the same amount, so the right edge
    // stays at 545: an indent of 12 gives x 62 and a width of 483. When the text passes the limit,
    // the callback to `pasar` supplies the next page. The gap `despues` is added once, after the
    // whole text.
    void parrafo(const QString& texto, const Estilo& e = estilo(10.5), double sangria = 0,
                 double despues = 12) {
        fluirTexto(hoja_, texto.trimmed(), e, kIzquierda + sangria, kCuerpo - sangria, y_, kLimite,
                   kArriba, [this] { return pasar(); });
        y_ += despues;
    }

    double pasar() {
        hoja_.nueva();
        return encabezado(true);
    }

    // Draws at fixed heights without touching `y_`; the return value is where the body may start.
    // Inside the band the name has x 64 to 329 and the title 331 to 531, so the two columns do not
    // overlap.
    double encabezado(bool continua) {
        const Json& lugar = objeto(datos_, "establecimiento");
        hoja_.caja(tonoMarca(), 50, 44, 495, 58);
        hoja_.linea(campo(lugar, "nombre"), estilo(13, true, tonoBlanco()), 64, 55, 265);
        const QString direccion = campo(lugar, "direccion");
        if (!direccion.isEmpty()) {
            hoja_.linea(direccion, estilo(8, false, tonoMarcaClara()), 64, 77, 265);
        }
        const QString titulo = tipo_ == u"atencion" ? QStringLiteral("CONSTANCIA DE ATENCIÓN")
                               : tipo_ == u"reposo" ? QStringLiteral("CERTIFICADO DE REPOSO")
                                                    : QStringLiteral("CERTIFICADO");
        hoja_.linea(titulo, estilo(10.5, true, tonoBlanco(), Alineacion::derecha), 331, 55, 200);
        hoja_.linea(QStringLiteral("N.º ") + numero_ +
                        (continua ? QStringLiteral(" · continúa") : QString()),
                    estilo(9, false, tonoMarcaClara(), Alineacion::derecha), 331, 76, 200);
        return kArriba;
    }

    // The rule is 260 wide and centred on the page: 167.5 and 427.5 lie 130 either side of 297.5,
    // half of 595. All its heights lie under `kLimite`, so it needs no check for room.
    void firma() {
        const Json& quien = objeto(datos_, "prescriptor");
        auto centrada = [this](const QString& t, const Estilo& e, double y) {
            hoja_.linea(t, e, kIzquierda, y, kCuerpo);
        };
        hoja_.raya(tonoTinta(), 167.5, 427.5, 724);
        centrada(campo(quien, "nombre"), estilo(10.5, true, std::nullopt, Alineacion::centro), 730);
        const Estilo detalle = estilo(8.5, false, tonoSuave(), Alineacion::centro);
        centrada(profesionDe(quien), detalle, 745);
        centrada(registroDe(quien), detalle, 757);
        centrada(QStringLiteral("Firma y sello"),
                 estilo(7.5, false, tonoSuave(), Alineacion::centro), 769);
    }

    void pie(int pagina, int paginas, bool copia) {
        const bool atencion = esAtencion(datos_);
        // `arg` binds only to the literal with the page numbers, so a percent sign in the
        // certificate number is left alone. `pagina` counts from 0: index 1 of 3 prints "página 2
        // de 3".
        const QString texto =
            (atencion ? QStringLiteral("Constancia") : QStringLiteral("Certificado")) +
            QStringLiteral(" N.º ") + numero_ + QStringLiteral(" · ") +
            (atencion ? QStringLiteral("emitida") : QStringLiteral("emitido")) +
            QStringLiteral(" el ") + fechaLarga(emitido_) +
            QStringLiteral(" · página %1 de %2").arg(pagina + 1).arg(paginas) +
            (copia ? QStringLiteral(" · copia armada sin conexión") : QString());
        hoja_.linea(texto, estilo(7, false, tonoSuave(), Alineacion::centro), kIzquierda, 796,
                    kCuerpo);
    }

    // Runs after the page's text, footer and signature. The white box is drawn before the line
    // with the date and the reason, which would otherwise be mixed with the body text beneath.
    void sello(const Json& anulado) {
        const Estilo grande = estilo(96, true, tonoRojo());
        hoja_.poner(palabraGirada(hoja_, QStringLiteral("ANULADO"), grande, 0.18,
                                  QRectF(0, 341, kAnchoDelCertificado, hoja_.altoDeTexto(grande)), 0.52));
        hoja_.caja(tonoBlanco(), 70, 501, 455, 34, tonoRojo(), 5);
        const std::optional<QDateTime> cuando = momentoDeLaAnulacion(anulado);
        hoja_.linea(QStringLiteral("Anulado el ") + (cuando ? fechaLarga(*cuando) : QString()) +
                        QStringLiteral(": ") + campo(anulado, "motivo"),
                    estilo(9, true, tonoRojo(), Alineacion::centro), 80, 512, 435);
    }

    // Only a reference: the JSON must outlive the `Armado`.
    const Json& datos_;
    HojaDeCertificado hoja_;
    QString tipo_;
    QString numero_;
    QDateTime emitido_;
    double y_ = 0;
};

}  // namespace

QString diasEnLetras(qint64 dias) {
    QString t = numeroEnLetras(dias);
    // "veintiuno" also ends in "uno", so it is tested first: dropping "uno" and adding "ún" puts
    // the accent in "veintiún". The other branch only drops the final "o", "treinta y uno" to
    // "treinta y un".
    if (t.endsWith(QStringLiteral("veintiuno"))) {
        t.chop(3);
        t += QStringLiteral("ún");
    } else if (t.endsWith(QStringLiteral("uno"))) {
        t.chop(1);
    }
    return t;
}

QString fechaDeIso(const QString& texto) {
    static const QRegularExpression clave(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = clave.match(texto);
    // Without a match the month is 0 and fails the range test below, so one condition covers both
    // a wrong shape and a month such as 13, and `nombreDeMes` gets only 1 to 12.
    const int mes = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (mes < 1 || mes > 12) {
        return texto;
    }
    return QStringLiteral("%1 de %2 de %3")
        .arg(m.captured(3).toInt())
        .arg(nombreDeMes(mes), m.captured(1));
}

ParrafosDelCertificado parrafosDelCertificado(const Json& datos) {
    const Json& quien = objeto(datos, "prescriptor");
    const Json& paciente = objeto(datos, "paciente");
    const Json& atencion = objeto(datos, "atencion");

    const QString especialidad = campo(quien, "especialidad");
    const QString prescriptor =
        campo(quien, "nombre") + QStringLiteral(", ") + campo(quien, "profesion") +
        (especialidad.isEmpty() ? QString() : QStringLiteral(" (") + especialidad + u')') +
        QStringLiteral(", con registro del ACESS N.º ") + campo(quien, "registro");
    const QString edad = campo(paciente, "edad");
    const QString persona = campo(paciente, "nombre") + QStringLiteral(", con ") +
                            documentoDe(campo(paciente, "tipoDocumento")) +
                            QStringLiteral(" N.º ") + campo(paciente, "documento") +
                            (edad.isEmpty() ? QString() : QStringLiteral(", de ") + edad);
    const QString desde = campo(atencion, "desde");
    const QString hasta = campo(atencion, "hasta");
    // Both times give ", de 09:00 a 09:30", a start alone ", a las 09:00"; an end without a start
    // is left out.
    const QString horas = !desde.isEmpty() && !hasta.isEmpty()
                              ? QStringLiteral(", de ") + desde + QStringLiteral(" a ") + hasta
                          : !desde.isEmpty() ? QStringLiteral(", a las ") + desde
                                             : QString();
    const QString visita = QStringLiteral("acudió a consulta en ") +
                           campo(objeto(datos, "establecimiento"), "nombre") +
                           QStringLiteral(" el ") + fechaDeIso(campo(atencion, "fecha")) + horas;
    const QString destinatario = campo(datos, "destinatario");
    const QString observaciones = campo(datos, "observaciones");

    ParrafosDelCertificado p;
    p.saludo =
        (destinatario.isEmpty() ? QStringLiteral("A quien corresponda") : destinatario) + u':';
    // A list of none or one, so that appending it adds no blank paragraph when there are no
    // observations.
    QStringList observacion;
    if (!observaciones.isEmpty()) {
        observacion << QStringLiteral("Observaciones: ") + observaciones;
    }

    const Json& reposo = miembro(datos, "reposo");
    // This branch leaves `diagnosticos` empty and `reposo` unset, which is how `armar` knows to
    // skip the diagnosis heading and the rest paragraph.
    if (esAtencion(datos) || !reposo.is_object()) {
        p.apertura = {QStringLiteral("Yo, ") + prescriptor + QStringLiteral(", hago constar que ") +
                      persona + QStringLiteral(", ") + visita + u'.'};
        p.extras = observacion;
        p.cierre = QStringLiteral(
            "Se extiende la presente constancia a petición del interesado, para los fines que "
            "estime convenientes.");
        return p;
    }

    // With 3 days the text is "3 (tres) días" and the period names both ends; with 1 it is "1 (un)
    // día" and the period is the start day alone, without reading `hasta`.
    const qint64 n = numeroTruncado(miembro(reposo, "dias"));
    const QString dias = QStringLiteral("%1 (%2) ").arg(n).arg(diasEnLetras(n)) +
                         (n == 1 ? QStringLiteral("día") : QStringLiteral("días"));
    const QString periodo =
        n == 1 ? QStringLiteral("el ") + fechaDeIso(campo(reposo, "desde"))
               : QStringLiteral("desde el ") + fechaDeIso(campo(reposo, "desde")) +
                     QStringLiteral(" hasta el ") + fechaDeIso(campo(reposo, "hasta")) +
                     QStringLiteral(", ambos inclusive");
    p.apertura = {QStringLiteral("Yo, ") + prescriptor + QStringLiteral(", certifico que ") +
                  persona + QStringLiteral(", ") + visita +
                  QStringLiteral(", con el diagnóstico que se detalla.")};
    for (const Json& d : lista(reposo, "diagnosticos")) {
        if (d.is_object()) {
            p.diagnosticos << campo(d, "codigo") + QStringLiteral("  ") + campo(d, "descripcion");
        }
    }
    p.reposo = QStringLiteral("Por lo que requiere reposo ") + campo(reposo, "tipo") +
               QStringLiteral(" de ") + dias + QStringLiteral(", ") + periodo + u'.';
    const QString contingencia = campo(reposo, "contingencia");
    if (!contingencia.isEmpty()) {
        p.extras << QStringLiteral("Tipo de contingencia: ") + contingenciaDe(contingencia) + u'.';
    }
    const QString justificacion = campo(reposo, "justificacion");
    if (!justificacion.isEmpty()) {
        p.extras << QStringLiteral("Inicio del reposo anterior a la atención: ") + justificacion;
    }
    p.extras << observacion;
    p.cierre = QStringLiteral(
        "Es todo cuanto puedo certificar en honor a la verdad. El interesado puede hacer uso del "
        "presente certificado como estime conveniente.");
    return p;
}

// The parameters are taken by value so that they live in the coroutine's frame for as long as
// `armado` refers to them. There is no `co_await`, so the build runs through without a pause; an
// exception from it is kept in the task and reaches whoever awaits it.
QCoro::Task<QByteArray> armarCertificadoPdf(Json datos, QByteArray negrita, QByteArray regular,
                                            QDateTime ahora, std::optional<Json> anulado,
                                            bool copia) {
    Armado armado(datos, negrita, regular, ahora);
    co_return armado.armar(anulado, copia);
}
