/*
 * Supplies shared colours, styles and text for medical documents, reading the text from JSON
 * fields. Values pass through campo, which trims them, before being joined into prescriber lines
 * or parsed as instants.
 */
#include "core/pdf/campos_medicos.h"

#include "core/utils/fechas.h"

#include <QStringList>

const Tono& tonoMarca() {
    static const Tono tono(0x0e, 0x74, 0x90);
    return tono;
}

const Tono& tonoMarcaClara() {
    static const Tono tono(0xec, 0xfe, 0xff);
    return tono;
}

const Tono& tonoSuave() {
    static const Tono tono(0x6b, 0x72, 0x80);
    return tono;
}

const Tono& tonoRojo() {
    static const Tono tono(0xb9, 0x1c, 0x1c);
    return tono;
}

const Tono& tonoBlanco() {
    static const Tono tono(0xff, 0xff, 0xff);
    return tono;
}

Estilo estilo(double tam, bool negrita, std::optional<Tono> color, Alineacion alineacion) {
    return {tam, negrita, std::move(color), alineacion};
}

QString campo(const Json& datos, std::string_view clave) {
    return textoDeValor(miembro(datos, clave)).trimmed();
}

// Shifts the instant before taking the day, so the date is the local one: with an offset of five
// hours behind UTC, 03:00 UTC on 2 May prints as 1 May.
QString fechaLarga(const QDateTime& instante) {
    const QDate dia = instante.toUTC().addSecs(kDesfaseEcuador).date();
    return QStringLiteral("%1 de %2 de %3")
        .arg(dia.day())
        .arg(nombreDeMes(dia.month()))
        .arg(dia.year());
}

std::optional<QDateTime> instanteDe(const QString& texto) {
    return leerInstanteIso(texto, kDesfaseEcuador);
}

std::optional<QDateTime> momentoDeLaAnulacion(const Json& anulado) {
    // A "fecha" that is present but blank is still chosen; "at" is read only when "fecha" is null.
    const bool conFecha = !miembro(anulado, "fecha").is_null();
    return instanteDe(campo(anulado, conFecha ? "fecha" : "at"));
}

namespace {

QString unidos(QStringList partes) {
    // Removes empty parts so no separator is left dangling: "A" and "" give "A".
    partes.removeAll(QString());
    return partes.join(QStringLiteral(" · "));
}

}  // namespace

QString profesionDe(const Json& prescriptor) {
    return unidos({campo(prescriptor, "profesion"), campo(prescriptor, "especialidad")});
}

QString registroDe(const Json& prescriptor) {
    return unidos({QStringLiteral("Reg. ACESS ") + campo(prescriptor, "registro"),
                   campo(prescriptor, "contacto")});
}
