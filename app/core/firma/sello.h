#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The kind of document being signed: it decides the default stamp places and whether a copy
// without marked places is refused.
enum class SelloVisible { receta, certificado, historia };

// "SelloVisible." and the value's name.
QString textoDe(SelloVisible tipo);

// A signature place in a page's default user space (points, origin at the lower left), with
// x1 < x2 and y1 < y2.
struct CajaDeFirma {
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    bool operator==(const CajaDeFirma&) const = default;
};

// Where "VALIDAR CON: " sends the reader of the QR code.
inline constexpr char kSitioDeValidacion[] = "www.firmadigital.gob.ec";

// The default places of a fixed-layout document on a page of that media-box size, relative to
// the media box's lower-left corner; none on a page the kind does not lay out.
QList<CajaDeFirma> cajasDelSello(SelloVisible tipo, double ancho, double alto);

// The content stream of one stamp in its box's own coordinates: the QR code of `textoQr` at the
// left, the validation lines, the holder's name and the date beside it, in the fonts /FR
// (Courier) and /FB (Courier-Bold).
QString dibujoDelSello(const QDateTime& momento, const QString& textoQr, const QString& titular,
                       double alto, double ancho);

// The text as WinAnsi bytes in upper-case hexadecimal; what WinAnsi lacks becomes "?".
QString _winAnsi(const QString& texto);
// Local date and time with the local offset: 2026-03-05T09:07:03-05:00.
QString _fechaIso(const QDateTime& momento);
// Local day, month, year, hour and minute: 05/03/2026 09:07.
QString _fechaCorta(const QDateTime& momento);
// The name as one line, or split between words so that the longer line is shortest.
QStringList _enDosLineas(const QString& nombre);
// Two decimals without trailing zeros: 12.5, 12, 0.
QString _n(double valor);
QString _dos(int valor);
